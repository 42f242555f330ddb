# SPDX-License-Identifier: MIT
"""The page and the scripts with frames: the canvas holds the adapter's frame, paints while
its bytes arrive, follows a series for two viewers, and uploads the registers."""

from web_fixture import FRAME_BYTES, rendered
from wire_checks import GRAB, SPOT, REGISTERS, png_grey_bytes, first_difference


def case_canvas_holds_frame(case):
    """A grab from the page: the canvas holds exactly the adapter's frame, the spot
    values are the adapter's, the pointer reads the grey level, and the saved PNG gives
    the same bytes back."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device, "--speed", "1000000")
    browser = case.browser(server.url)
    browser.connect()
    browser.click("grab")
    browser.wait(lambda: browser.frame_number() == 1, "the first frame")
    browser.wait(lambda: browser.value("spotBrightness") != "0", "the spot values")
    (frame, spot), = rendered(case.arguments.render_frame, 0, 1)
    canvas = browser.canvas_bytes()
    assert canvas == frame, "the canvas is not the adapter's frame: " + first_difference(canvas, frame)
    shown = [int(browser.value(name)) for name in ("spotBrightness", "spotY", "spotX", "spotThreshold")]
    assert shown == list(spot), "spot values %s, the adapter sent %s" % (shown, list(spot))
    assert adapter.received_bytes() == bytes([GRAB, SPOT]), "on the wire: %r" % adapter.received_bytes()

    # The grey level under the pointer, at column 70, row 33 of the frame.
    from selenium.webdriver.common.action_chains import ActionChains
    canvas_element = browser.element("frame")
    width = canvas_element.size["width"]
    height = canvas_element.size["height"]
    x, y = 70, 33
    ActionChains(browser.driver).move_to_element_with_offset(
        canvas_element, int((x + 0.5) * width / 128 - width / 2), int((y + 0.5) * height / 120 - height / 2)).perform()
    readout = browser.wait(lambda: browser.text("readout"), "the readout")
    expected = "x %d, y %d: Grauwert %d" % (x, y, frame[y * 128 + x])
    assert readout == expected, "readout %r, expected %r" % (readout, expected)

    # "Bild speichern" offers the frame shown, as PNG with the very bytes.
    link = browser.element("save")
    assert link.get_attribute("download") is not None, "the save link downloads nothing"
    href = link.get_attribute("href")
    assert href.endswith("/frames/1.png"), href
    status, png = server.request("/frames/1.png")
    assert status == 200, "saving answered %d" % status
    assert png_grey_bytes(png) == frame, "the saved PNG is not the frame"

    # Scripts: a fresh frame (the next the adapter renders) and the spot values.
    status, png = server.request("/frame.png")
    (second, second_spot), = rendered(case.arguments.render_frame, 1, 1)
    assert status == 200 and png_grey_bytes(png) == second, "GET /frame.png: %d, not the next frame" % status
    status, body = server.request("/spot.json")
    expected_json = '{"brightness": %d, "threshold": %d, "y": %d, "x": %d}\n' % (
        second_spot[0], second_spot[3], second_spot[1], second_spot[2])
    assert status == 200 and body.decode() == expected_json, "GET /spot.json: %d %r" % (status, body)
    # The viewer saw the script's frame too.
    browser.wait(lambda: browser.frame_number() == 2, "the script's frame on the page")


def case_paints_while_bytes_arrive(case):
    """At a slow line the canvas shows the head of the frame over what it showed before
    while the rest is still coming; then the whole exact frame, or, for a frame found
    wrong, the error line and the old content again."""
    old = bytes(FRAME_BYTES)  # the page starts black; no frame pixel is black
    (frame, _), = rendered(case.arguments.render_frame, 0, 1)
    table = [
        # what, adapter options, what follows the partial paint: the frame, or an error line
        ("a whole frame", (), None),
        ("a frame that runs long", ("--extra", "100"), "100 bytes more than the frame's 15,360"),
    ]
    for what, options, failure in table:
        adapter = case.adapter(*options)
        server = case.server("--port", adapter.device)
        browser = case.browser(server.url)
        browser.connect(speed=19200)  # a frame takes eight seconds
        browser.click("grab")

        def partly_painted():
            canvas = browser.canvas_bytes()
            painted = next((i for i, (a, b) in enumerate(zip(canvas, frame)) if a != b), FRAME_BYTES)
            return 128 <= painted < FRAME_BYTES and canvas[painted:] == old[painted:]

        browser.wait(partly_painted, what + ": the frame's first rows on the old content")
        assert browser.frame_number() == 0, what + ": complete before any part of it was seen"
        if failure is None:
            browser.wait(lambda: browser.frame_number() == 1, "the whole frame")
            expected = frame
        else:
            browser.wait(lambda: failure in browser.text("message"), what + ": the error line %r" % failure)
            expected = old
        canvas = browser.canvas_bytes()
        assert canvas == expected, what + ": afterwards " + first_difference(canvas, expected)


def case_series_two_viewers(case):
    """A series started in one browser runs live in both, also in one that joins while it
    runs; a stop from the one that joined ends it after the frame on its way, with no grab
    left unanswered."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device, "--speed", "1000000")
    first = case.browser(server.url)
    first.connect()
    first.click("series")
    first.wait(lambda: first.frame_number() >= 3, "the series' first frames")
    second = case.browser(server.url)
    second.wait(lambda: second.script("return document.body.dataset.series") == "running", "the running series")
    joined_at = first.frame_number()
    second.wait(lambda: second.frame_number() > joined_at, "a frame after joining")
    for browser in (first, second):
        browser.wait(lambda b=browser: b.frame_number() >= 8, "eight frames of the series")
        browser.wait(lambda b=browser: "Bilder/s (Leitung höchstens 6,51 Bilder/s)" in b.text("seriesLine"),
                     "the series' figures against the line's limit")
    second.click("stop")
    for browser in (first, second):
        browser.wait(lambda b=browser: b.script("return document.body.dataset.series") == "stopped",
                     "the series to end")
    grabs = adapter.received_bytes().count(GRAB)
    adapter.wait_for(lambda: sum(1 for c, n in adapter.replies if c == GRAB) == grabs, "every grab answered")
    # The last frame that came is on both pages.
    for browser in (first, second):
        browser.wait(lambda b=browser: b.frame_number() == grabs, "the last frame of the series")
    index = grabs - 1
    (frame, _), = rendered(case.arguments.render_frame, index, 1)
    for browser in (first, second):
        canvas = browser.canvas_bytes()
        assert canvas == frame, "the last frame differs: " + first_difference(canvas, frame)


def case_register_upload(case):
    """The eight texts go out by the integer rules, all or nothing, byte for byte."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device, "--speed", "1000000")
    browser = case.browser(server.url)
    browser.connect()
    table = [
        # texts, bytes on the wire (None: refused, nothing sent)
        (["$FF", "0x10", "-1", "  42", "X7f", "0", "256", "-128"], [255, 16, 255, 42, 127, 0, 0, 128]),
        (["128", "14", "6", "0", "1", "0", "1", "12a"], None),
        (["1", "2", "3", "", "5", "6", "7", "8"], None),
        (["1", "2", "3", "4", "5", "6", "7", "8"], [1, 2, 3, 4, 5, 6, 7, 8]),
    ]
    sent = b""
    for texts, wire in table:
        for i, text in enumerate(texts):
            browser.script("document.getElementById(arguments[0]).value = arguments[1]", "reg%d" % i, text)
        browser.script("document.getElementById('message').textContent = ''")
        browser.click("upload")
        if wire is None:
            bad = next(i for i, t in enumerate(texts) if t in ("12a", ""))
            expected = "Reg %d: '%s' is not a valid integer value; nothing was sent" % (bad, texts[bad])
            browser.wait(lambda: browser.text("message") == expected, "the refusal %r" % expected)
        else:
            sent += bytes([REGISTERS] + wire)
            adapter.wait_for(lambda: bytes(adapter.received) == sent, "the upload %r" % wire)
            browser.wait(lambda: browser.text("message") == "Register gesendet", "the upload's confirmation")
    # A preset fills the fields as the window's button does, and goes out as they say.
    browser.click("preset-Nacht")
    texts = [browser.value("reg%d" % i) for i in range(8)]
    assert texts == ["160", "14", "255", "255", "1", "0", "1", "71"], texts
    browser.click("upload")
    sent += bytes([REGISTERS, 160, 14, 255, 255, 1, 0, 1, 71])
    adapter.wait_for(lambda: bytes(adapter.received) == sent, "the preset's upload")
