# SPDX-License-Identifier: MIT
"""The end-to-end fixture: a private X server (Xvfb), a private D-Bus session with the
accessibility bus and the simulated adapter on a pseudo-terminal. The real program on it
is program.py's Program; the calls to the X server itself are x_display.py's.

Input goes in as a person gives it (xdotool, through the X server's XTest extension);
texts and states come back over AT-SPI, the way a screen reader reads them. Places of
controls come from the window's layout file, not from the screen.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree

from x_display import x_reachable

# Generous: the machine may be loaded by parallel builds.
WAIT = 30.0


class Timeout(AssertionError):
    pass


def wait_until(condition, what, timeout=WAIT, interval=0.02):
    """Polls `condition` until it gives a true value. A call over the accessibility bus may
    fail while the program starts up or changes its windows; such a failure counts as
    "not yet" and is raised only if it still happens at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
            failure = None
        except (AssertionError, RuntimeError):
            raise
        except Exception as error:  # noqa: BLE001 - a bus error, see above
            value, failure = None, error
        if value:
            return value
        if time.monotonic() > deadline:
            if failure is not None:
                raise failure
            raise Timeout("timed out waiting for " + what)
        time.sleep(interval)


class Layout:
    """Where each named control of a window lies, relative to its client area."""

    def __init__(self, ui_file):
        root = ElementTree.parse(ui_file).getroot().find("widget")
        self.rects = {}
        for child in root.findall("widget"):
            self._walk(child, 0, 0)

    def _walk(self, widget, left, top):
        rect = widget.find("property[@name='geometry']/rect")
        if rect is not None:
            x, y, w, h = (int(rect.find(k).text) for k in ("x", "y", "width", "height"))
            left, top = left + x, top + y
            self.rects[widget.get("name")] = (left, top, w, h)
        for child in widget.findall("widget"):
            self._walk(child, left, top)

    def centre(self, name):
        x, y, w, h = self.rects[name]
        return x + w // 2, y + h // 2


class Adapter:
    """The simulated adapter as a program; every byte it receives and every reply it
    finishes is kept, in order, as it happens."""

    def __init__(self, desktop, program, options):
        self.process = desktop.spawn([program, "--trace"] + list(options), stdout=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()
        if not self.device:
            raise RuntimeError("the simulated adapter did not start")
        self.received = []
        self.replies = []
        self._lines = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            with self._changed:
                self._lines.append(line.strip())
                if words[0] == "recv":
                    self.received.append(int(words[1], 16))
                elif words[0] == "sent":
                    self.replies.append((int(words[1], 16), int(words[2])))
                self._changed.notify_all()

    def events(self):
        """Every line of the adapter's trace so far, in order ("recv 2a", "sent 2a 15360")."""
        with self._changed:
            return list(self._lines)

    def received_text(self):
        with self._changed:
            return bytes(self.received).decode("latin-1")

    def wait_for(self, condition, what, timeout=WAIT):
        with self._changed:
            if not self._changed.wait_for(condition, timeout):
                raise Timeout("timed out waiting for the adapter: " + what)

    def wait_received(self, text, timeout=WAIT):
        self.wait_for(lambda: bytes(self.received).decode("latin-1").startswith(text) and
                      len(self.received) >= len(text), "to receive " + repr(text), timeout)



class Desktop:
    """A private X server and D-Bus session with the accessibility bus."""

    def __init__(self, screen="2048x1536"):
        """`screen`: the X server's screen size, large enough for the windows at scale 2."""
        self.screen = screen
        self.processes = []
        self.home = tempfile.mkdtemp(prefix="skarvelo-e2e-")
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            self.env.pop(name, None)
        self.env.update({"XDG_RUNTIME_DIR": self.home, "HOME": self.home})
        os.chmod(self.home, 0o700)
        try:
            self._start_x()
            self._start_bus()
        except BaseException:
            self.stop()
            raise

    def spawn(self, arguments, env=None, **options):
        """Starts a process that stop() ends, whatever happens to the test."""
        process = subprocess.Popen(arguments, env=env or self.env, **options)
        self.processes.append(process)
        return process

    def _start_x(self):
        # A display number of our own, away from the low ones other X servers on the
        # machine take first. No reset when the last client leaves: a server in the middle
        # of its reset turns new clients away, the program among them.
        for _ in range(20):
            number = random.randint(100, 999)
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            display = ":%d" % number
            server = self.spawn(["Xvfb", display, "-screen", "0", self.screen + "x24", "-nolisten", "tcp", "-noreset"],
                                stderr=subprocess.DEVNULL)
            wait_until(lambda: server.poll() is not None or x_reachable(display), "Xvfb on " + display)
            if server.poll() is None:
                self.display = display
                self.env["DISPLAY"] = display
                return
        raise RuntimeError("Xvfb did not start")

    def _start_bus(self):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
        # This process reads the program over the same bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.display

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.env, check=True)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        remove_locks_left_by(process.pid for process in self.processes)
        shutil.rmtree(self.home, ignore_errors=True)


def remove_locks_left_by(pids, folder="/var/lock"):
    """Serial lock files whose holder is one of `pids` and has ended are removed, each
    named on stderr: a program that ended so left them, and no test may."""
    pids = {str(pid) for pid in pids}
    try:
        names = [name for name in os.listdir(folder) if name.startswith("LCK..")]
    except OSError:
        return
    for name in names:
        path = os.path.join(folder, name)
        try:
            with open(path) as lock:
                holder = lock.readline().strip()
        except OSError:
            continue
        if holder in pids and not os.path.exists("/proc/" + holder):
            print(f"removed {path}, left by process {holder} that ended without giving it back", file=sys.stderr)
            try:
                os.remove(path)
            except OSError:
                pass

