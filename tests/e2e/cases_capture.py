# SPDX-License-Identifier: MIT
"""Input during a capture and ESC: clicks, keys and AT-SPI presses wait for the capture to
end, and ESC ends a series, on an error box too, but never the next frame."""

import time

from fixture import WAIT, wait_until
from window_steps import NACHT, HINT, connect, spot_fields, grabs, check_during_capture, tap_escape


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
