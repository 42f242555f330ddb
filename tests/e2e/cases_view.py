# SPDX-License-Identifier: MIT
"""The view of the frame ("Ansicht…"): its readout, its zoom and its series."""

import os
import subprocess
import time

import window_steps
from fixture import WAIT, wait_until
from x_display import Screenshot
from window_steps import connect, grabs, tap_escape, camera_frame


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
    if window_steps.OPTIONS.screenshots:
        view.screenshot().save_png(os.path.join(window_steps.OPTIONS.screenshots, "view.png"))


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
    if window_steps.OPTIONS.screenshots:
        view.screenshot().save_png(os.path.join(window_steps.OPTIONS.screenshots, "view@2x.png"))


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
