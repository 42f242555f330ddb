# SPDX-License-Identifier: MIT
"""What the server itself answers: failing ports, a viewer that does not read, requests it
refuses, its token beyond loopback, the page's languages and its command line."""

import contextlib
import os
import socket
import subprocess

from web_fixture import WAIT, websocket_handshake, websocket_send_text
from wire_checks import GRAB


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
