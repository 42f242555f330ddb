#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""skarvelo-web end to end: the real server on the simulated adapter's line, the page in
headless Chromium, scripts and intruders as plain sockets. One case per run:

    test_web.py --program skarvelo-web --adapter skarvelo-adapter \
                --render-frame render_frame --hold-port hold_port CASE
"""

import argparse
import contextlib
import os
import socket
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_fixture import (FRAME_BYTES, WAIT, Adapter, Browser, WebServer, rendered,  # noqa: E402
                         wait_until, websocket_handshake, websocket_send_text)

GRAB = 0x2A
SPOT = 0x26
REGISTERS = 0x2B


def png_grey_bytes(data):
    """The pixels of an 8-bit grey PNG, unfiltered: enough of a reader to check that a
    file gives the frame's bytes back."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    position, idat, width, height = 8, b"", 0, 0
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] == 0, "not 8-bit grey"
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    return b"".join(rows)


def first_difference(got, expected):
    for i, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return "byte %d (row %d, column %d): %d instead of %d" % (i, i // 128, i % 128, a, b)
    return "lengths %d and %d" % (len(got), len(expected))


class Case:
    def __init__(self, arguments):
        self.arguments = arguments
        self.stack = contextlib.ExitStack()

    def adapter(self, *options):
        adapter = Adapter(self.arguments.adapter, options)
        self.stack.callback(adapter.stop)
        return adapter

    def server(self, *arguments, address="127.0.0.1"):
        server = WebServer(self.arguments.program, arguments, address)
        self.stack.callback(server.stop)
        return server

    def browser(self, url, language="de", **options):
        browser = Browser(url, language, **options)
        self.stack.callback(browser.quit)
        return browser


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


def case_port_failures(case):
    """A busy port names its holder, a missing one says so: each one line on the page."""
    adapter = case.adapter()
    missing = "/tmp/skarvelo-web-no-such-port-%d" % os.getpid()
    server = case.server("--port", adapter.device, "--com2", missing)
    holder = subprocess.Popen([case.arguments.hold_port, adapter.device], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)

    def let_go():
        holder.stdin.close()
        holder.wait(timeout=10)

    case.stack.callback(let_go)
    assert holder.stdout.readline().strip() == "held", "hold_port did not take the port"
    browser = case.browser(server.url)
    table = [
        (adapter.device, "cannot open %s: the port is busy" % adapter.device, "(hold_port)"),
        ("COM2", "cannot open COM2 (%s): no such device" % missing, "the page lists the ports"),
    ]
    for port, start, part in table:
        browser.script("document.getElementById('message').textContent = ''")
        browser.script("document.getElementById('port').value = arguments[0]", port)
        browser.click("connect")
        line = browser.wait(lambda: browser.text("message"), "the failure of " + port)
        assert line.startswith(start) and part in line and "\n" not in line, "for %s the page says %r" % (port, line)
        assert browser.script("return document.body.dataset.connected") == "no"
        height = browser.script("return document.getElementById('message').getBoundingClientRect().height")
        line_height = browser.script(
            "return parseFloat(getComputedStyle(document.getElementById('message')).lineHeight) || 20")
        assert height <= line_height * 1.5, "the failure takes more than one line: %s px" % height
    # Scripts get the same words with a status, for the port chosen last.
    status, body = server.request("/frame.png")
    assert status == 503 and body.decode().startswith(table[-1][1]), "GET /frame.png: %d %r" % (status, body)
    assert adapter.received_bytes() == b"", "the busy port was written to"


def case_slow_viewer(case):
    """A viewer that stops reading loses frames for itself; the camera and the other
    viewer go on."""
    adapter = case.adapter("--unpaced")
    server = case.server("--port", adapter.device)
    stalled = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.settimeout(WAIT)
    stalled.connect((server.address, server.port))
    case.stack.callback(stalled.close)
    key = b"dGhlIHNhbXBsZSBub25jZQ=="
    stalled.sendall(b"GET /ws HTTP/1.1\r\nHost: " + server.host.encode() + b"\r\nUpgrade: websocket\r\n"
                    b"Connection: Upgrade\r\nSec-WebSocket-Key: " + key + b"\r\nSec-WebSocket-Version: 13\r\n"
                    b"Origin: http://" + server.host.encode() + b"\r\n\r\n")
    answer = stalled.recv(200)
    assert answer.startswith(b"HTTP/1.1 101"), answer
    # From here on it reads nothing.
    browser = case.browser(server.url)
    browser.connect()
    browser.click("series")
    # Far more frames than the stalled viewer's buffers hold (a few MB on the loopback).
    goal = 600
    adapter.wait_for(lambda: sum(1 for c, n in adapter.replies if c == GRAB) >= goal,
                     "%d frames from the camera while one viewer reads nothing" % goal, timeout=180)
    browser.wait(lambda: browser.frame_number() >= goal - 5, "the reading viewer to keep up", timeout=60)
    browser.click("stop")
    browser.wait(lambda: browser.script("return document.body.dataset.series") == "stopped", "the stop")
    grabs = adapter.received_bytes().count(GRAB)
    browser.wait(lambda: browser.frame_number() == grabs, "the reading viewer to get the last frame")


def case_refusals(case):
    """Another site, another name, no token, too much: each refused, the camera
    untouched."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device)
    own = "http://" + server.host
    table = [
        # what, path, headers, status
        ("a foreign Host", "/frame.png", {"Host": "rebound.example:%d" % server.port}, 421),
        ("a foreign Host", "/", {"Host": "127.0.0.1:%d" % (server.port + 1)}, 421),
        ("a foreign page's image", "/frame.png", {"Sec-Fetch-Site": "cross-site"}, 403),
        ("a foreign page's fetch", "/spot.json", {"Origin": "http://evil.example"}, 403),
        ("a huge header", "/", {"X-Filler": "x" * 20000}, 413),
    ]
    for what, path, headers, status in table:
        got, body = server.request(path, headers)
        assert got == status, "%s: status %d (%r), expected %d" % (what, got, body, status)
    got, _ = server.request("/", {"Content-Length": "100000"}, method="POST", body=b"x" * 100000)
    assert got == 413, "a huge body: status %d" % got

    sockets = [
        ("a foreign Origin", server.host, "http://evil.example"),
        ("no Origin", server.host, None),
        ("a foreign Host", "rebound.example:%d" % server.port, "http://rebound.example:%d" % server.port),
    ]
    for what, host, origin in sockets:
        sock, answer = websocket_handshake(server.address, server.port, host, origin)
        sock.close()
        assert not answer.startswith("HTTP/1.1 101"), "%s: the WebSocket was accepted" % what

    # A message beyond the bound ends the connection; nothing of it reaches the camera.
    sock, answer = websocket_handshake(server.address, server.port, server.host, own)
    assert answer.startswith("HTTP/1.1 101"), "the page's own WebSocket was refused: " + answer
    websocket_send_text(sock, '{"type": "grab", "pad": "' + "x" * 8000 + '"}')
    sock.settimeout(WAIT)
    ended = False
    with contextlib.suppress(ConnectionError):
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                ended = True
                break
            if chunk[0] == 0x88:  # the server's close frame
                ended = True
                break
    sock.close()
    assert ended, "an oversized message did not end the WebSocket"
    # The camera was never asked for anything; the server still serves.
    assert server.request("/")[0] == 200
    assert adapter.received_bytes() == b"", "the camera was driven: %r" % adapter.received_bytes()


def case_token_beyond_loopback(case):
    """Listening beyond 127.0.0.1 makes a token; without it, or with a wrong one, nothing
    is served."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device, address="127.0.0.2")
    assert server.token and len(server.token) >= 32, "no token made: " + server.url
    own = "http://" + server.host
    wrong = "0" * len(server.token)
    for path in ("/", "/?token=" + wrong, "/frame.png", "/spot.json?token=" + wrong, "/app.js"):
        status, _ = server.request(path)
        assert status == 403, "%s: status %d without the token" % (path, status)
    for path in ("/ws", "/ws?token=" + wrong):
        sock, answer = websocket_handshake(server.address, server.port, server.host, own, path)
        sock.close()
        assert not answer.startswith("HTTP/1.1 101"), "%s: WebSocket accepted without the token" % path
    assert adapter.received_bytes() == b"", "the camera was driven without the token"
    # With it, the page works, its files come by the cookie, and the camera answers.
    browser = case.browser(server.url)
    browser.connect()
    browser.click("grab")
    browser.wait(lambda: browser.frame_number() == 1, "a frame through the token's connection")


def case_languages(case):
    """The window's German words, and English for a browser that prefers it."""
    adapter = case.adapter()
    server = case.server("--port", adapter.device)
    table = [
        ("de-DE", {"connect": "verbinde", "disconnect": "trenne", "grab": "ein Bild", "series": "Serie",
                   "clear": "lösche", "upload": "Konf->", "save": "Bild speichern"}),
        ("en-GB", {"connect": "connect", "disconnect": "disconnect", "grab": "one frame", "series": "Series",
                   "clear": "clear", "upload": "Upload", "save": "Save frame"}),
    ]
    for language, words in table:
        browser = case.browser(server.url, language)
        for name, word in words.items():
            assert browser.text(name) == word, "%s: %s says %r, not %r" % (language, name, browser.text(name), word)
        presets = [browser.text("preset-" + name) for name in ("Tag", "Nacht", "Extr", "Raum")]
        assert presets == ["Tag", "Nacht", "Extr", "Raum"], presets
        labels = browser.script("return Array.from(document.querySelectorAll('#registers label'), l => l.textContent)")
        assert labels == ["Reg %d" % i for i in range(8)], labels
        ports = browser.script("return Array.from(document.getElementById('port').options, o => o.value)")
        assert ports[:1] == [adapter.device] and "COM1" in ports, ports


def case_command_line(case):
    """Options it cannot run with: a usage error (status 2) and one line that says why;
    nothing listens, no port is opened."""
    table = [
        (["--listen", "1.2.3:8128"], "--listen: '1.2.3' is no IP address"),
        (["--listen", "localhost:8128"], "--listen: 'localhost' is no IP address"),
        (["--listen", "127.0.0.1:65536"], "--listen: port 65536 is not 0 (any free one) to 65535"),
        (["--listen", "::1:8128"], "--listen: write an IPv6 address in brackets: [::1:8128]:PORT"),
        (["--token", ""], "--token: an empty token protects nothing"),
        (["--speed", "12a"], "--speed: '12a' is not a valid integer value"),
        (["--speed", "0"], "--speed: 0 is no line speed"),
        (["--data-bits", "9"], "--data-bits: 9 is not 5, 6, 7 or 8"),
        (["--parity", "Mark"], "--parity: 'Mark' is none of None, Odd, Even"),
    ]
    for arguments, line in table:
        run = subprocess.run([case.arguments.program, "--no-browser"] + arguments, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=WAIT)
        assert run.returncode == 2 and run.stderr == "skarvelo-web: " + line + "\n" and run.stdout == "", \
            "%s: exit %d, %r" % (arguments, run.returncode, run.stderr)


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--render-frame", required=True)
    parser.add_argument("--hold-port", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    arguments = parser.parse_args()
    case = Case(arguments)
    with case.stack:
        CASES[arguments.case](case)
    print("ok: " + arguments.case)


if __name__ == "__main__":
    main()
