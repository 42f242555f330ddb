# SPDX-License-Identifier: MIT
"""The steps the end-to-end cases share on the main window: connecting, the spot fields,
the grabs the adapter heard, and the frames it sends."""

import subprocess

from fixture import wait_until


SPOT_FIELDS = ("Edit11", "Edit9", "Edit10", "Edit12")
NACHT = bytes([160, 14, 255, 255, 1, 0, 1, 71])
HINT = "ESC zum Abbrechen drücken"


def connect(program):
    program.click("Button2")
    wait_until(lambda: program.status()[0] == "connected...", "the link to open")


def spot_fields(program):
    return [program.text_of(name) for name in SPOT_FIELDS]


def grabs(adapter):
    return adapter.received.count(ord("*"))


def check_during_capture(program, what, condition):
    """`condition` holds while the capture still runs. On a silent adapter a single frame
    takes five read time-outs and empties the spot fields one after the other, the last
    one at its end: while that one still reads "0", the capture is running."""
    assert condition(), what
    if program.text_of("Edit12") != "0":
        raise AssertionError("inconclusive: the capture was over before '%s' could be checked" % what)


def hold_escape(desktop):
    desktop.xdotool("keydown", "Escape", "sleep", "0.1", "keyup", "Escape")


def tap_escape(desktop):
    # Press and release back to back, quicker than the program looks at its input.
    desktop.xdotool("key", "--delay", "0", "Escape")


def release_escape_elsewhere(desktop, program):
    """ESC pressed here, released while another program has the focus."""
    desktop.xdotool("keydown", "Escape")
    program.lose_focus()
    desktop.xdotool("keyup", "Escape")
    program.focus()


def camera_frame(seed, index):
    """Frame `index` of the simulated adapter's scene, as it goes over the line."""
    output = subprocess.run([OPTIONS.render_frame, str(seed), str(index), "1"], capture_output=True, check=True).stdout
    return output[:128 * 120]


# The command line, for the cases that keep screenshots or render frames.
OPTIONS = None
