# SPDX-License-Identifier: MIT
"""The spot tracker ("Lichtpunkt"): following the moving spot, and at the scales a
desktop offers."""

import math
import os
import tempfile
import time

import window_steps
from fixture import wait_until
from x_display import Screenshot
from window_steps import connect, spot_fields, tap_escape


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
    assert abs(mean_x - 60) <= 1 and abs(mean_y - 50) <= 1, \
        "mean %.2f, %.2f off the centre over %d readings" % (mean_x, mean_y, readings)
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
        if window_steps.OPTIONS.screenshots:
            time.sleep(0.3)
            name = "tracker.png" if scale == 1 else "tracker@%sx.png" % scale
            tracker.screenshot().save_png(os.path.join(window_steps.OPTIONS.screenshots, name))
    return case
