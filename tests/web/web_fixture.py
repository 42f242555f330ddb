# SPDX-License-Identifier: MIT
"""The browser tier's fixture: the simulated adapter on a pseudo-terminal, the real
skarvelo-web against it, and Debian's Chromium driven headless through Selenium.

Everything started here is ended here, also when a case fails."""

import base64
import contextlib
import http.client
import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time

# Generous: the machine may be loaded by parallel builds.
WAIT = 40.0
FRAME_BYTES = 128 * 120


class Timeout(AssertionError):
    pass


def wait_until(condition, what, timeout=WAIT, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


class Adapter:
    """The simulated adapter; every byte it receives and every reply it finishes is kept,
    in order, from its trace."""

    def __init__(self, program, options=()):
        self.process = subprocess.Popen([program, "--trace", "--seed", "1"] + list(options),
                                        stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            raise RuntimeError("the simulated adapter did not start")
        self.received = []
        self.replies = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            with self._changed:
                if words and words[0] == "recv":
                    self.received.append(int(words[1], 16))
                elif words and words[0] == "sent":
                    self.replies.append((int(words[1], 16), int(words[2])))
                self._changed.notify_all()

    def received_bytes(self):
        with self._changed:
            return bytes(self.received)

    def frames_sent(self):
        with self._changed:
            return sum(1 for command, count in self.replies if command == 0x2A and count == FRAME_BYTES)

    def wait_for(self, condition, what, timeout=WAIT):
        with self._changed:
            if not self._changed.wait_for(condition, timeout):
                raise Timeout("timed out waiting for the adapter: " + what)

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def rendered(render_frame, first, count, registers=None):
    """What the adapter sends for grab `first` .. `first + count - 1` (seed 1): each frame's
    bytes and the spot values after it."""
    arguments = [render_frame, "1", str(first), str(count)]
    if registers is not None:
        arguments.append(",".join(str(r) for r in registers))
    output = subprocess.run(arguments, check=True, stdout=subprocess.PIPE).stdout
    step = FRAME_BYTES + 4
    return [(output[i:i + FRAME_BYTES], output[i + FRAME_BYTES:i + step]) for i in range(0, len(output), step)]


class WebServer:
    """skarvelo-web on a free port, without a browser of its own."""

    def __init__(self, program, arguments, address="127.0.0.1"):
        self.process = subprocess.Popen([program, "--no-browser", "--listen", address + ":0"] + list(arguments),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"open (http://(\S+?)/\S*)", line)
        if not found:
            self.stop()
            raise RuntimeError("skarvelo-web did not start: " + line + self.process.stderr.read())
        self.url = found.group(1)
        self.host = found.group(2)
        self.address, self.port = self.host.rsplit(":", 1)
        self.port = int(self.port)
        token = re.search(r"token=(\w+)", self.url)
        self.token = token.group(1) if token else None

    def request(self, path, headers=None, method="GET", body=None):
        """One request on a connection of its own: (status, body bytes)."""
        connection = http.client.HTTPConnection(self.address, self.port, timeout=WAIT)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        status = self.process.returncode
        if status not in (0, -signal.SIGTERM):
            raise AssertionError("skarvelo-web ended with status %s: %s" % (status, self.process.stderr.read()))


def websocket_handshake(address, port, host, origin, path="/ws", extra=b""):
    """A WebSocket upgrade by hand, as any script could send it: the socket and the
    server's answer up to the end of its headers."""
    sock = socket.create_connection((address, port), timeout=WAIT)
    key = base64.b64encode(os.urandom(16))
    request = (b"GET " + path.encode() + b" HTTP/1.1\r\nHost: " + host.encode() +
               b"\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
               b"\r\nSec-WebSocket-Version: 13\r\n")
    if origin is not None:
        request += b"Origin: " + origin.encode() + b"\r\n"
    sock.sendall(request + extra + b"\r\n")
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = sock.recv(4096)
        if not chunk:
            break
        answer += chunk
    return sock, answer.split(b"\r\n\r\n")[0].decode("latin-1")


def websocket_send_text(sock, text):
    """One masked text frame, as a client must send it."""
    payload = text.encode()
    mask = os.urandom(4)
    header = bytes([0x81])
    if len(payload) < 126:
        header += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        header += bytes([0x80 | 126]) + len(payload).to_bytes(2, "big")
    else:
        header += bytes([0x80 | 127]) + len(payload).to_bytes(8, "big")
    sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))


class Browser:
    """Headless Chromium through chromedriver, with the languages it prefers."""

    def __init__(self, url, language="de", scale=1, size=(1000, 720)):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        self.profile = tempfile.TemporaryDirectory(prefix="skarvelo-web-browser-")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=%d,%d" % size, "--force-device-scale-factor=%s" % scale,
                         "--user-data-dir=" + self.profile.name, "--lang=" + language):
            options.add_argument(argument)
        options.add_experimental_option("prefs", {"intl.accept_languages": language})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_script_timeout(WAIT)
        self.driver.get(url)
        self.wait(lambda: self.driver.execute_script(
            "return document.getElementById('port').options.length > 0"), "the page's port list")

    def element(self, name):
        return self.driver.find_element("id", name)

    def click(self, name):
        self.element(name).click()

    def text(self, name):
        return self.element(name).text

    def value(self, name):
        return self.element(name).get_attribute("value")

    def script(self, code, *arguments):
        return self.driver.execute_script(code, *arguments)

    def wait(self, condition, what, timeout=WAIT):
        return wait_until(condition, what + " (page says: %r)" % self._message(), timeout)

    def _message(self):
        try:
            return self.driver.find_element("id", "message").text
        except Exception:  # noqa: BLE001 - only for the failure's text
            return "?"

    def connect(self, port=None, speed=None):
        if port is not None:
            self.script("document.getElementById('port').value = arguments[0]", port)
        if speed is not None:
            self.script("document.getElementById('speed').value = arguments[0]", str(speed))
        self.click("connect")
        self.wait(lambda: self.script("return document.body.dataset.connected") == "yes", "connected")

    def frame_number(self):
        return int(self.script("return Number(document.getElementById('frame').dataset.number)"))

    def canvas_bytes(self):
        """The canvas's pixels as the page's own pixel data gives them: the grey of each,
        checked to be grey and opaque."""
        pixels = self.script(
            "const c = document.getElementById('frame');"
            "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);")
        grey = bytes(pixels[0::4])
        if bytes(pixels[1::4]) != grey or bytes(pixels[2::4]) != grey or set(pixels[3::4]) != {255}:
            raise AssertionError("the canvas holds colours or transparency, not grey levels")
        return grey

    def quit(self):
        self.driver.quit()
        self.profile.cleanup()


@contextlib.contextmanager
def running(factory, stop):
    thing = factory()
    try:
        yield thing
    finally:
        stop(thing)
