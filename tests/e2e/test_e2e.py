#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""End-to-end cases: the real program on a private X server, driven by real input and
read over AT-SPI, with the simulated adapter on the other end of the line.

    test_e2e.py --program P --adapter A --layout Unit1.ui CASE
"""

import argparse
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from fixture import WAIT, Adapter, Desktop, Layout, wait_until
from program import Program
from x_display import Screenshot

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


# --- cases -------------------------------------------------------------------------------

def clicks_during_capture_land_after_it_in_order(desktop, adapter, program):
    """"Tag", "Nacht", "lösche" and "Konf->" clicked during a capture: each takes effect
    after it, in the order clicked."""
    connect(program)
    program.click("but_shot")
    adapter.wait_received("*")
    for name in ("Button5", "Button6", "but_clear", "Button1"):
        program.click(name)
    check_during_capture(program, "no preset ran inside the capture", lambda: program.text_of("Edit3") == "6")
    # The capture empties the spot fields, then "lösche" zeroes them, then the Nacht
    # values (after Tag's) go out.
    adapter.wait_received("*&+" + NACHT.decode("latin-1"))
    wait_until(lambda: spot_fields(program) == ["0"] * 4, "lösche to take effect after the capture")


def keys_typed_during_capture_arrive_after_it(desktop, adapter, program):
    connect(program)
    program.click("but_shot")
    adapter.wait_received("*")
    program.click("Edit1")
    desktop.xdotool("key", "ctrl+a", "BackSpace")
    desktop.xdotool("type", "--delay", "30", "42")
    program.click("Button1")
    check_during_capture(program, "no key reached the field during the capture",
                         lambda: program.text_of("Edit1") == "128")
    adapter.wait_received("*&+" + bytes([42, 14, 6, 0, 1, 0, 1, 7]).decode("latin-1"))
    assert program.text_of("Edit1") == "42"


def accessibility_press_waits_for_capture(desktop, adapter, program):
    """A screen reader pressing "trenne" during a grab: the port closes after it."""
    connect(program)
    program.button("trenne")
    program.click("but_shot")
    adapter.wait_received("*")
    program.press("trenne")
    time.sleep(0.3)  # the press acts after its short animation, if it acts at once at all
    check_during_capture(program, "trenne did not run inside the capture",
                         lambda: program.status()[0] == "connected...")
    wait_until(lambda: program.status()[0] == "disconnected...", "trenne after the capture", timeout=WAIT)
    assert spot_fields(program) == [""] * 4
    assert program.message_boxes() == [], "an error box came up"
    assert adapter.received_text() == "*&"


def escape_ends_series(key_action):
    def case(desktop, adapter, program):
        connect(program)
        program.click("but_series")
        wait_until(lambda: program.status()[5] == HINT, "the hint")
        adapter.wait_for(lambda: grabs(adapter) >= 3, "a few frames")
        key_action(desktop)
        wait_until(lambda: program.status()[5] == "", "the series to end")
        ended_at = grabs(adapter)
        time.sleep(0.5)
        assert grabs(adapter) == ended_at, "frames went on after the series had ended"
    return case


def escape_on_error_box_ends_series(desktop, adapter, program):
    """The line goes away during a series: the boxes of the failing calls of that frame
    are closed with ESC, and that ESC ends the series before the next frame."""
    connect(program)
    program.click("but_series")
    boxes = []
    deadline = time.monotonic() + WAIT
    while program.status()[5] != "":
        assert time.monotonic() < deadline, "the series did not end"
        if program.box_windows():
            box = program.focus_box()
            tap_escape(desktop)
            boxes.append(box)
            wait_until(lambda: box not in program.box_windows(), "the box to close")
        assert len(boxes) <= 3, "the series went on after ESC had closed a box"
        time.sleep(0.05)
    assert boxes, "no box came up"
    assert program.box_windows() == []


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


def stale_escape_does_not_cut_next_frame(make_stale):
    def case(desktop, adapter, program):
        connect(program)
        # The X server keeps the order: the program sees the key before the click.
        make_stale(desktop, program)
        grab_whole_frame(adapter, program)
    return case


def grab_whole_frame(adapter, program):
    program.click("but_shot")
    adapter.wait_received("*&")
    events = adapter.events()
    whole_frame = "sent 2a 15360"
    assert whole_frame in events and events.index(whole_frame) < events.index("recv 26"), \
        "the grab was cut short: " + repr(events)
    adapter.wait_for(lambda: len(adapter.replies) == 2, "the spot reply")
    wait_until(lambda: spot_fields(program) != ["0"] * 4, "the spot values")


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


# --- the windows at the scales a desktop offers ----------------------------------------------

REGISTER_LABELS = ["Label%d" % n for n in range(1, 9)]  # "Reg 0" .. "Reg 7"


def luminance(rgb):
    red, green, blue = rgb
    return (299 * red + 587 * green + 114 * blue) // 1000


def register_label_text(program, shot):
    """The ink of the register panel's labels: the height of the tallest label's text, in
    rows, and the count of text pixels (darker than half the ground's brightness). The
    area of a label reaches to the panel's edge, so text spilling past it counts too."""
    panel_x, _, panel_width, _ = program.device_rect("GroupBox1")
    tallest, pixels = 0, 0
    for name in REGISTER_LABELS:
        x, y, _, height = program.device_rect(name)
        right = panel_x + panel_width - round(2 * program.scale)
        area = [[luminance(shot.rgb(column, row)) for column in range(x, right)] for row in range(y, y + height)]
        ground = max(max(row) for row in area)
        inked = [sum(1 for value in row if value < ground // 2) for row in area]
        rows = [index for index, count in enumerate(inked) if count]
        assert rows, "no text in %s" % name
        tallest = max(tallest, rows[-1] - rows[0] + 1)
        pixels += sum(inked)
    return tallest, pixels


def text_grows_with_scale(scale):
    """At scale 1 the layout's font; at `scale` the text is drawn larger, not spread out:
    its height grows with the scale and its pixels with the square of it."""
    def case(desktop, adapter, program):
        height_at_one, pixels_at_one = register_label_text(program, program.screenshot())
        program = program.again(scale)
        shot = program.screenshot()
        height, pixels = register_label_text(program, shot)
        if OPTIONS.screenshots:
            keep_settings_window(program)
        measured = "height %d -> %d, pixels %d -> %d" % (height_at_one, height, pixels_at_one, pixels)
        print(measured)
        assert 0.8 * scale <= height / height_at_one <= 1.25 * scale, measured
        assert 0.6 * scale ** 2 <= pixels / pixels_at_one <= 1.6 * scale ** 2, measured
    return case


def keep_settings_window(program):
    program.click("Button4")
    wait_until(program.settings_window_shown, "the settings window")
    window = int(wait_until(lambda: program.x_windows("^Einstellungen$"), "the settings window on the X server")[0])
    time.sleep(0.5)  # its first paint
    Screenshot(program.desktop.display, window).save_png(
        os.path.join(OPTIONS.screenshots, "settings-window@%sx.png" % program.scale))


def camera_frame(seed, index):
    """Frame `index` of the simulated adapter's scene, as it goes over the line."""
    output = subprocess.run([OPTIONS.render_frame, str(seed), str(index), "1"], capture_output=True, check=True).stdout
    return output[:128 * 120]


def frame_mismatches(program, shot, frame):
    """Pixels of the frame view that show no camera pixel near them. Each camera pixel is
    a 2 x 2 block at the layout's scale; a screen pixel may take the grey of any camera
    pixel it touches within one screen pixel, and nothing else: no blend of two (blur),
    no colour of what lies beneath (a seam or a gap)."""
    scale = program.scale
    left, top, _, _ = program.layout.rects["PaintBox1"]
    wrong = []
    for row in range(round(top * scale), round((top + 240) * scale)):
        rows = _camera_span(row, top, scale, 120)
        for column in range(round(left * scale), round((left + 256) * scale)):
            red, green, blue = shot.rgb(column, row)
            if red == green == blue and any(frame[r * 128 + c] == red
                                            for r in rows for c in _camera_span(column, left, scale, 128)):
                continue
            wrong.append((column, row, (red, green, blue)))
    return wrong


def _camera_span(pixel, origin, scale, count):
    """The camera pixels a screen pixel lies on, give or take one screen pixel."""
    first = int(((pixel - 1) / scale - origin) // 2)
    last = int(((pixel + 2) / scale - origin) // 2)
    return range(max(first, 0), min(last, count - 1) + 1)


def frame_blocks_stay_sharp(desktop, adapter, program):
    """At every scale a desktop offers, the grabbed frame fills the view with clean blocks
    of its own greys, to the view's edge."""
    for scale in (1, 1.25, 1.5, 1.75, 2):
        if scale != 1:
            program = program.again(scale)
        connect(program)
        replies = len(adapter.replies)
        frame = camera_frame(1, grabs(adapter))
        program.click("but_shot")
        adapter.wait_for(lambda: len(adapter.replies) >= replies + 2, "the frame and its spot")
        wrong = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            wrong = frame_mismatches(program, program.screenshot(), frame)
            if not wrong:
                break
            time.sleep(0.2)
        assert not wrong, "scale %s: %d pixels off, first %r" % (scale, len(wrong), wrong[:5])
        if OPTIONS.screenshots and scale != 1:
            program.screenshot().save_png(os.path.join(OPTIONS.screenshots, "main-window@%sx.png" % scale))


# --- the view of the frame ------------------------------------------------------------------

VIEW_TITLE = "Skarvelo – Ansicht"


class View:
    """The view window of the running program, found over AT-SPI and on the X server."""

    def __init__(self, program, place):
        """`place`: where the view's window goes on the screen, clear of the main window's
        controls (there is no window manager to place it)."""
        self.program = program
        program.focus()
        program.desktop.xdotool("key", "ctrl+shift+a")
        self.x_window = int(wait_until(lambda: program.x_windows("^%s$" % VIEW_TITLE), "the view window")[0])
        program.desktop.xdotool("windowmove", "--sync", self.x_window, *place)
        program.desktop.xdotool("windowfocus", "--sync", self.x_window)
        pyatspi = program.pyatspi
        self.window = wait_until(lambda: pyatspi.findDescendant(program.app, lambda a: a is not None and
                                                                a.name == VIEW_TITLE), "the view")
        self.canvas = wait_until(lambda: pyatspi.findDescendant(self.window, lambda a: a is not None and a.name == "Bild"),
                                 "the picture")
        self._readout = wait_until(lambda: self._label("Bildpunkt unter der Maus"), "the readout")
        self._figures = wait_until(lambda: self._label("Serie"), "the series figures")

    def _label(self, description):
        pyatspi = self.program.pyatspi
        return pyatspi.findDescendant(self.window, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL
                                      and a.description == description)

    def readout(self):
        self._readout.clear_cache()
        return self._readout.name

    def figures(self):
        self._figures.clear_cache()
        return self._figures.name

    def canvas_origin(self):
        """The picture's top-left corner on the X screen, in the screen's pixels."""
        pyatspi, scale = self.program.pyatspi, self.program.scale
        cx, cy, _, _ = self.canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if scale == 1:
            return cx, cy
        wx, wy, _, _ = self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        output = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.x_window)],
                                env=self.program.desktop.env, capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in output.split())
        return int(values["X"]) + round((cx - wx) * scale), int(values["Y"]) + round((cy - wy) * scale)

    def canvas_size(self):
        """Width and height of the picture's area, in the program's units."""
        _, _, width, height = self.canvas.queryComponent().getExtents(self.program.pyatspi.DESKTOP_COORDS)
        return width, height

    def key(self, *keys):
        self.program.desktop.xdotool("key", "--delay", "20", *keys)

    def hover(self, dx, dy):
        x, y = self.canvas_origin()
        self.program.desktop.xdotool("mousemove", "--sync", x + dx, y + dy)

    def screenshot(self):
        return Screenshot(self.program.desktop.display, self.x_window)

    def picture_mismatches(self, frame, factor):
        """Screen pixels of the picture that are not exactly the grey of their camera pixel,
        each camera pixel a `factor` x `factor` block; the spot's coloured cross aside. The
        bus gives the picture's place in the program's units, rounded: the best fit within
        a pixel or two of it counts."""
        shot = self.screenshot()
        pyatspi, scale = self.program.pyatspi, self.program.scale
        cx, cy, _, _ = self.canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        wx, wy, _, _ = self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        left, top = round((cx - wx) * scale), round((cy - wy) * scale)
        fits = [self._mismatches_at(shot, frame, factor, left + dx, top + dy) for dx in range(-2, 3)
                for dy in range(-2, 3) if left + dx >= 0 and top + dy >= 0]
        return min(fits, key=lambda fit: len(fit[0]))

    @staticmethod
    def _mismatches_at(shot, frame, factor, left, top):
        wrong, coloured = [], 0
        for row in range(120 * factor):
            for column in range(128 * factor):
                red, green, blue = shot.rgb(left + column, top + row)
                if not red == green == blue:
                    coloured += 1
                elif red != frame[(row // factor) * 128 + column // factor]:
                    wrong.append((column, row, red))
                    if len(wrong) > 20:
                        return wrong, coloured
        return wrong, coloured


def readout_text(frame, x, y):
    return "x %d  y %d  Wert %d" % (x, y, frame[y * 128 + x])


def grab_frame(adapter, program):
    replies = len(adapter.replies)
    frame = camera_frame(1, grabs(adapter))
    program.click("but_shot")
    adapter.wait_for(lambda: len(adapter.replies) >= replies + 2, "the frame and its spot")
    wait_until(lambda: program.text_of("Edit12") not in ("0", ""), "the spot values")
    return frame


def view_readout_and_zoom(desktop, adapter, program):
    """Real mouse and keys on the view: the readout names the camera pixel under the mouse
    and its grey at every zoom, and nothing outside the picture."""
    connect(program)
    frame = grab_frame(adapter, program)
    view = View(program, (1000, 0))
    view.key(*["ctrl+minus"] * 20)  # down to 1x, the least
    view.hover(10, 20)
    wait_until(lambda: view.readout() == readout_text(frame, 10, 20), "the readout at 1x, not %r" % view.readout())
    view.key("ctrl+plus")
    wait_until(lambda: view.readout() == readout_text(frame, 5, 10), "the readout at 2x, not %r" % view.readout())
    desktop.xdotool("click", "4")  # the wheel, away from the user
    wait_until(lambda: view.readout() == readout_text(frame, 3, 6), "the readout at 3x, not %r" % view.readout())
    view.hover(3 * 128 + 5, 5)
    wait_until(lambda: view.readout() == "", "an empty readout beside the picture, not %r" % view.readout())
    view.hover(3 * 127 + 1, 3 * 119 + 1)
    wait_until(lambda: view.readout() == readout_text(frame, 127, 119), "the last pixel")
    wrong, coloured = view.picture_mismatches(frame, 3)
    assert not wrong and coloured < 3 * 3 * 40, "at 3x: %d pixels off, first %r" % (len(wrong), wrong[:5])
    view.key("ctrl+0")
    width, height = wait_until(lambda: view.canvas_size() if view.canvas_size()[0] > 3 * 128 else None,
                               "the picture to fit the window")
    factor = min(width // 128, height // 120)
    view.hover(factor * 100 + factor // 2, factor * 50 + factor // 2)
    wait_until(lambda: view.readout() == readout_text(frame, 100, 50),
               "the readout at fit (%dx), not %r" % (factor, view.readout()))
    wrong, coloured = view.picture_mismatches(frame, factor)
    assert not wrong, "at fit: %d pixels off, first %r" % (len(wrong), wrong[:5])
    if OPTIONS.screenshots:
        view.screenshot().save_png(os.path.join(OPTIONS.screenshots, "view.png"))


def view_sharp_at_scale_2(desktop, adapter, program):
    """At display scale 2 each camera pixel at 1x is a clean 2 x 2 block, at 3x 6 x 6."""
    program = program.again(2)
    connect(program)
    frame = grab_frame(adapter, program)
    view = View(program, (0, 0))
    view.key(*["ctrl+minus"] * 20)
    for zoom, factor in ((1, 2), (3, 6)):
        if zoom == 3:
            view.key("ctrl+plus", "ctrl+plus")
        # Inside a camera pixel's block, on an even screen pixel: the mouse's place reaches
        # the program in its own units, whole ones, which are two screen pixels here.
        view.hover((factor * 10 + factor // 2) & ~1, (factor * 20 + factor // 2) & ~1)
        wait_until(lambda: view.readout() == readout_text(frame, 10, 20),
                   "the readout at %dx, not %r" % (zoom, view.readout()))
        wrong, coloured = view.picture_mismatches(frame, factor)
        assert not wrong, "%dx at scale 2: %d pixels off, first %r" % (zoom, len(wrong), wrong[:5])
    if OPTIONS.screenshots:
        view.screenshot().save_png(os.path.join(OPTIONS.screenshots, "view@2x.png"))


def view_follows_series(desktop, adapter, program):
    """The view shows a running series as it comes, with its frame count and rate, and
    its zoom and readout work meanwhile."""
    connect(program)
    view = View(program, (1000, 0))
    view.key(*["ctrl+minus"] * 20)
    program.focus()
    program.click("but_series")
    adapter.wait_for(lambda: grabs(adapter) >= 2, "the series")
    wait_until(lambda: view.figures().startswith("Serie: ") and "Bilder/s (Leitung höchstens" in view.figures(),
               "the series figures, not %r" % view.figures())
    counts = set()
    pictures = set()
    deadline = time.monotonic() + WAIT
    while (len(counts) < 3 or len(pictures) < 3) and time.monotonic() < deadline:
        counts.add(view.figures().split()[1])
        shot = view.screenshot()
        pictures.add(bytes(shot._data[:shot._stride * 200]))
        time.sleep(0.2)
    assert len(counts) >= 3, "the frame count did not go up: %r" % counts
    assert len(pictures) >= 3, "the picture did not change during the series"
    # The view takes the wheel while the series runs.
    view.hover(30, 30)
    desktop.xdotool("click", "4")
    wait_until(lambda: view.readout().startswith("x 15  y 15  Wert"), "2x during the series, not %r" % view.readout())
    program.focus()
    tap_escape(desktop)
    wait_until(lambda: program.status()[5] == "", "the series to end")


TRACKER_TITLE = "Skarvelo – Lichtpunkt"
# The adapter's spot turns around (60, 50) at radius 20 every 23 ms: a pause of the
# program on a loaded machine then misses at most part of a turn, and over a few seconds
# the mean of X and Y is the centre to well within a pixel.
TRACKER_CIRCLE = ["--unpaced", "--spot-circle", "20:23:60:50"]
# Once a second, for the pictures: the strip chart shows the waves.
TRACKER_SLOW_CIRCLE = ["--unpaced", "--spot-circle", "20:1000:60:50"]


class Tracker:
    """The spot tracker of the running program, opened from the frame menu."""

    def __init__(self, program, place):
        self.program = program
        desktop = program.desktop
        program.focus()
        x, y = program.point("PaintBox1")
        desktop.xdotool("mousemove", "--sync", x, y, "click", "3")
        time.sleep(0.3)
        desktop.xdotool("key", "--delay", "50", "Up", "Return")  # the menu's last entry
        self.x_window = int(wait_until(lambda: program.x_windows("^%s$" % TRACKER_TITLE), "the tracker window")[0])
        desktop.xdotool("windowmove", "--sync", self.x_window, *place)
        desktop.xdotool("windowfocus", "--sync", self.x_window)
        pyatspi = program.pyatspi
        self.window = wait_until(lambda: pyatspi.findDescendant(program.app, lambda a: a is not None and
                                                                a.name == TRACKER_TITLE), "the tracker")
        self._found = {}

    def _find(self, role, test, what):
        if what not in self._found:
            pyatspi = self.program.pyatspi
            self._found[what] = wait_until(
                lambda: pyatspi.findDescendant(self.window, lambda a: a is not None and a.getRole() == role and test(a)),
                what)
        found = self._found[what]
        found.clear_cache()
        return found

    def button(self, name):
        return self._find(self.program.pyatspi.ROLE_PUSH_BUTTON, lambda a: a.name == name, "button " + name)

    def click(self, name):
        """A real click on the button, at its place on the screen (scale 1)."""
        x, y, w, h = self.button(name).queryComponent().getExtents(self.program.pyatspi.DESKTOP_COORDS)
        self.program.desktop.xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", "1")

    def enabled(self, name):
        return self.program.has_state(self.button(name), self.program.pyatspi.STATE_ENABLED)

    def figure(self, description):
        """A figure's label, found as a screen reader finds it: by its description."""
        return self._find(self.program.pyatspi.ROLE_LABEL, lambda a: a.description == description,
                          "figure " + description).name

    def screenshot(self):
        return Screenshot(self.program.desktop.display, self.x_window)


def main_window_texts(program):
    return program.status(), spot_fields(program)


def run_tracker_for(tracker, seconds):
    tracker.click("Start")
    wait_until(lambda: tracker.enabled("Stopp"), "the run to start")
    time.sleep(seconds)
    assert int(tracker.figure("Messwerte")) > 0, "no readings while it ran"


def tracker_follows_moving_spot(desktop, adapter, program):
    """Start follows the circling spot until Stopp, and again until ESC: its figures match
    the path, the CSV holds the readings in time order, the main window stays as it was."""
    connect(program)
    before = main_window_texts(program)
    tracker = Tracker(program, (0, 560))
    run_tracker_for(tracker, 4.0)
    tracker.click("Stopp")
    wait_until(lambda: tracker.enabled("Start") and not tracker.enabled("Stopp"), "Stopp to end the run")
    readings = int(tracker.figure("Messwerte"))
    mean_x, mean_y = float(tracker.figure("Mittelwert X")), float(tracker.figure("Mittelwert Y"))
    assert abs(mean_x - 60) <= 1 and abs(mean_y - 50) <= 1, "mean %.2f, %.2f off the centre" % (mean_x, mean_y)
    assert (tracker.figure("Minimum X"), tracker.figure("Maximum X")) == ("40", "80")
    assert (tracker.figure("Minimum Y"), tracker.figure("Maximum Y")) == ("30", "70")
    assert float(tracker.figure("Rate in Hz")) > 0
    deviation = float(tracker.figure("Standardabweichung X"))
    assert abs(deviation - 20 / math.sqrt(2)) < 1.5, deviation
    time.sleep(0.3)
    assert int(tracker.figure("Messwerte")) == readings, "readings went on after Stopp"

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "lauf.csv")
        tracker.click("CSV speichern…")
        dialog = wait_until(lambda: program.x_windows("^CSV speichern$"), "the save dialog")[0]
        desktop.xdotool("windowfocus", "--sync", dialog)
        time.sleep(0.3)
        desktop.xdotool("key", "ctrl+a")
        desktop.xdotool("type", "--delay", "10", path)
        desktop.xdotool("key", "Return")
        wait_until(lambda: os.path.exists(path), "the CSV file")
        with open(path, encoding="utf-8") as csv:
            lines = csv.read().splitlines()
    assert lines[0] == "time_s,wall_time,brightness,y,x,threshold", lines[0]
    rows = [line.split(",") for line in lines[1:]]
    assert len(rows) == readings, "%d rows for %d readings" % (len(rows), readings)
    times = [float(row[0]) for row in rows]
    assert times == sorted(times) and times[-1] > times[0], "the times do not increase"
    assert all(abs(math.hypot(int(r[4]) - 60, int(r[3]) - 50) - 20) <= 1 for r in rows), "a reading off the circle"

    run_tracker_for(tracker, 0.5)
    desktop.xdotool("windowfocus", "--sync", tracker.x_window)
    tap_escape(desktop)
    wait_until(lambda: tracker.enabled("Start") and not tracker.enabled("Stopp"), "ESC to end the run")
    assert main_window_texts(program) == before, "the main window changed: %r" % (main_window_texts(program),)
    assert program.message_boxes() == []


def tracker_at_scale(scale):
    def case(desktop, adapter, program):
        """The tracker at a display scale, its plots drawn at the screen's pixels (the
        pictures for the README)."""
        if scale != 1:
            program = program.again(scale)
        connect(program)
        tracker = Tracker(program, (0, 0))
        tracker.button("Start").queryAction().doAction(0)
        wait_until(lambda: int(tracker.figure("Messwerte")) > 100, "readings at scale %s" % scale)
        time.sleep(3.5)
        tracker.button("Stopp").queryAction().doAction(0)
        wait_until(lambda: tracker.enabled("Start"), "Stopp to end the run")
        assert tracker.figure("Minimum X") == "40" and tracker.figure("Maximum X") == "80"
        if OPTIONS.screenshots:
            time.sleep(0.3)
            name = "tracker.png" if scale == 1 else "tracker@%sx.png" % scale
            tracker.screenshot().save_png(os.path.join(OPTIONS.screenshots, name))
    return case


# name: (adapter options, program arguments, needs the X window, case)
CASES = {
    "click_during_capture": (["--silent"], [], True, clicks_during_capture_land_after_it_in_order),
    "keys_during_capture": (["--silent"], [], True, keys_typed_during_capture_arrive_after_it),
    "accessibility_press_during_capture": (["--silent"], [], True, accessibility_press_waits_for_capture),
    "escape_held_ends_series": (["--unpaced", "--rows", "128"], [], True, escape_ends_series(hold_escape)),
    "escape_tapped_ends_series": (["--unpaced", "--rows", "128"], [], True, escape_ends_series(tap_escape)),
    "escape_on_error_box_ends_series": (["--unpaced", "--hangup", "1000"], [], True,
                                        escape_on_error_box_ends_series),
    "stale_escape_tapped": ([], [], True, stale_escape_does_not_cut_next_frame(lambda d, p: tap_escape(d))),
    "stale_escape_released_elsewhere": ([], [], True, stale_escape_does_not_cut_next_frame(release_escape_elsewhere)),
    "close_during_series": (["--unpaced", "--rows", "128"], [], True, closing_during_series_ends_program_after_it),
    "sigterm_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGTERM)),
    "sigint_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGINT)),
    "sighup_ends_like_close": (["--unpaced", "--rows", "128"], [], True, signal_ends_like_close(signal.SIGHUP)),
    "view_readout_and_zoom": ([], [], True, view_readout_and_zoom),
    "view_sharp_at_scale_2": ([], [], True, view_sharp_at_scale_2),
    "view_follows_series": (["--unpaced"], [], True, view_follows_series),
    "enter_opens_settings": ([], [], True, enter_on_focused_settings_button_opens_settings),
    "platform_offscreen": ([], ["-platform", "offscreen"], False, offscreen_platform_starts),
    "typed_completion": ([], [], True, typed_completion_keeps_case_and_text),
    "text_at_scale_1_5": ([], [], True, text_grows_with_scale(1.5)),
    "text_at_scale_2": ([], [], True, text_grows_with_scale(2)),
    "frame_sharp_at_every_scale": ([], [], True, frame_blocks_stay_sharp),
    "tracker_follows_moving_spot": (TRACKER_CIRCLE, [], True, tracker_follows_moving_spot),
    "tracker_at_scale_1": (TRACKER_SLOW_CIRCLE, [], True, tracker_at_scale(1)),
    "tracker_at_scale_2": (TRACKER_SLOW_CIRCLE, [], True, tracker_at_scale(2)),
}
OPTIONS = None  # the command line


def run(case_name, paths):
    adapter_options, arguments, on_x, case = CASES[case_name]
    desktop = Desktop()
    adapter = program = None
    try:
        adapter = Adapter(desktop, paths.adapter, adapter_options)
        program = Program(desktop, paths.program, ["--com1", adapter.device] + arguments, Layout(paths.layout),
                          on_x=on_x)
        case(desktop, adapter, program)
    except BaseException:
        if program is not None:
            sys.stderr.write("program's stderr:\n" + program.error_output())
        if adapter is not None:
            sys.stderr.write("adapter's record: %r\n" % adapter.events()[:40])
        raise
    finally:
        desktop.stop()
    print("PASS " + case_name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--layout", required=True)
    parser.add_argument("--render-frame", default="render_frame", help="tests/support/render_frame")
    parser.add_argument("--screenshots", metavar="DIR", help="keep the windows at scale as PNG files in DIR")
    parser.add_argument("case", choices=sorted(CASES))
    arguments = parser.parse_args()
    global OPTIONS
    OPTIONS = arguments
    run(arguments.case, arguments)


if __name__ == "__main__":
    main()
