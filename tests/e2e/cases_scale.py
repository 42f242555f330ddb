# SPDX-License-Identifier: MIT
"""The windows at the scales a desktop offers: text that grows and a frame that stays sharp."""

import os
import time

import window_steps
from fixture import wait_until
from x_display import Screenshot
from window_steps import connect, grabs, camera_frame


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
        if window_steps.OPTIONS.screenshots:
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
        os.path.join(window_steps.OPTIONS.screenshots, "settings-window@%sx.png" % program.scale))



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
        if window_steps.OPTIONS.screenshots and scale != 1:
            program.screenshot().save_png(os.path.join(window_steps.OPTIONS.screenshots, "main-window@%sx.png" % scale))
