# SPDX-License-Identifier: MIT
"""The window's own ways: closing and signals during a series, the settings window from the
keyboard, and another Qt platform."""

import os
import time

from fixture import wait_until
from window_steps import connect, grabs, tap_escape


def closing_during_series_ends_program_after_it(desktop, adapter, program):
    connect(program)
    program.click("but_series")
    adapter.wait_for(lambda: grabs(adapter) >= 2, "the series")
    program.ask_to_close()
    at_close = grabs(adapter)
    adapter.wait_for(lambda: grabs(adapter) >= at_close + 2, "the series to go on after the close request")
    assert not program.ended()
    tap_escape(desktop)
    wait_until(program.ended, "the program to end after the series")
    assert program.process.returncode == 0


def enter_on_focused_settings_button_opens_settings(desktop, adapter, program):
    wait_until(lambda: program.has_focus("einstell."), "the focus on einstell.")
    assert not program.settings_window_shown()
    desktop.xdotool("key", "Return")
    wait_until(program.settings_window_shown, "the settings window")


def typed_completion_keeps_case_and_text(desktop, adapter, program):
    """Real keys into the parity box: "e" over the selected text completes to the item as
    it is written, "Even", with the part not typed selected; "none", made by editing,
    stays "none" when the field is left, and connect shows it as typed."""
    program.click("Button4")
    wait_until(program.settings_window_shown, "the settings window")
    program.focus_window("Einstellungen")
    field = program.settings_field("Parity")
    program.click_on(field)
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "e")
    wait_until(lambda: program.field_text(field) == ("Even", "ven"),
               "Even with ven selected, not %r" % (program.field_text(field),))
    desktop.xdotool("key", "ctrl+a")
    desktop.xdotool("type", "--delay", "30", "xnone")
    desktop.xdotool("key", "--delay", "30", "Home", "Delete", "Tab")
    wait_until(lambda: program.field_text(field)[0] == "none", "the text none")
    time.sleep(0.3)  # the field has been left: nothing may change it now
    assert program.field_text(field)[0] == "none", program.field_text(field)
    program.click_on(program.settings_button("ok"))
    wait_until(lambda: not program.settings_window_shown(), "the settings window to close")
    program.focus()
    connect(program)
    assert program.status()[3] == "none", program.status()


def offscreen_platform_starts(desktop, adapter, program):
    """Qt's own option is Qt's: the program runs, off the screen, and reports nothing."""
    time.sleep(3)  # well past start-up, where a rejected command line ends it
    assert not program.ended(), "the program ended with %s" % program.process.returncode
    assert program.x_windows() == [], "the program opened a window on the X server"
    assert "skarvelo:" not in program.error_output(), program.error_output()


LOCK_FOLDERS = ("/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                "/var/lock/lockdev", "/run/lock", os.environ.get("TMPDIR") or "/tmp")


def lock_file_of(device):
    """The lock file serial programs keep for `device` ("/dev/pts/3": LCK..pts_3), if any."""
    resolved = os.path.realpath(device)
    name = "LCK.." + (resolved[5:] if resolved.startswith("/dev/") else resolved).replace("/", "_")
    for folder in LOCK_FOLDERS:
        if os.path.exists(os.path.join(folder, name)):
            return os.path.join(folder, name)
    return None


def signal_ends_like_close(number):
    """The system asks the program to end during a series: the series stops, the port
    closes with its lock file, and the program ends as a closed window does, with 0."""
    def case(desktop, adapter, program):
        connect(program)
        lock = wait_until(lambda: lock_file_of(adapter.device), "the port's lock file")
        with open(lock) as file:
            assert file.readline().strip() == str(program.process.pid), "the lock is not the program's"
        program.click("but_series")
        adapter.wait_for(lambda: grabs(adapter) >= 2, "the series")
        program.process.send_signal(number)
        wait_until(program.ended, "the program to end on signal %d" % number)
        assert program.process.returncode == 0, program.process.returncode
        assert lock_file_of(adapter.device) is None, "the lock file was left behind"
        ended_at = grabs(adapter)
        time.sleep(0.5)
        assert grabs(adapter) == ended_at, "frames went on after the program had ended"
    return case
