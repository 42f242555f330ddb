# SPDX-License-Identifier: MIT
"""The end-to-end fixture: a private X server (Xvfb), a private D-Bus session with the
accessibility bus, the simulated adapter on a pseudo-terminal and the real program.

Input goes in as a person gives it (xdotool, through the X server's XTest extension);
texts and states come back over AT-SPI, the way a screen reader reads them. Places of
controls come from the window's layout file, not from the screen.
"""

import contextlib
import ctypes
import functools
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import struct
import time
import xml.etree.ElementTree as ElementTree
import zlib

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


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


@functools.cache
def _xlib():
    """libX11, with the calls the fixture makes declared once."""
    xlib = ctypes.CDLL("libX11.so.6")
    display, window = ctypes.c_void_p, ctypes.c_ulong
    xlib.XOpenDisplay.restype = display
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XCloseDisplay.argtypes = [display]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [display, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [display, window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XFlush.argtypes = [display]
    xlib.XSetInputFocus.argtypes = [display, window, ctypes.c_int, ctypes.c_ulong]
    xlib.XSync.argtypes = [display, ctypes.c_int]
    xlib.XGetGeometry.argtypes = [display, window] + [ctypes.c_void_p] * 7
    xlib.XGetImage.restype = ctypes.POINTER(_XImage)
    xlib.XGetImage.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                               ctypes.c_ulong, ctypes.c_int]
    xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    return xlib


@contextlib.contextmanager
def _x_display(display_name):
    """A connection of our own to the X server, closed again whatever happens."""
    xlib = _xlib()
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display " + display_name)
    try:
        yield xlib, display
    finally:
        xlib.XCloseDisplay(display)


def ask_window_to_close(display_name, window):
    """What a window manager's close box does: sends the window WM_DELETE_WINDOW."""
    with _x_display(display_name) as (xlib, display):
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", False)
        event.xclient.data[1] = 0  # CurrentTime
        xlib.XSendEvent(display, window, False, 0, ctypes.byref(event))
        xlib.XFlush(display)


def _x_reachable(display_name):
    try:
        with _x_display(display_name):
            return True
    except RuntimeError:
        return False


def focus_nothing(display_name):
    """Takes the keyboard focus from every window, as switching to another program does."""
    with _x_display(display_name) as (xlib, display):
        none, revert_to_none, current_time = 0, 0, 0
        xlib.XSetInputFocus(display, none, revert_to_none, current_time)
        xlib.XSync(display, False)


class Screenshot:
    """A window's pixels as the X server has them (24-bit true colour, as Xvfb runs here)."""

    def __init__(self, display_name, window):
        with _x_display(display_name) as (xlib, display):
            root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            xlib.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
            all_planes, z_pixmap = 0xFFFFFFFF, 2
            image = xlib.XGetImage(display, window, 0, 0, width.value, height.value, all_planes, z_pixmap)
            if not image or image.contents.bits_per_pixel != 32:
                raise RuntimeError("no 32-bit picture of window %s" % window)
            self.width, self.height = image.contents.width, image.contents.height
            self._stride = image.contents.bytes_per_line
            self._data = ctypes.string_at(image.contents.data, self._stride * self.height)
            xlib.XDestroyImage(image)

    def rgb(self, x, y):
        offset = y * self._stride + 4 * x
        blue, green, red = self._data[offset:offset + 3]
        return red, green, blue

    def save_png(self, path):
        rows = bytearray()
        for y in range(self.height):
            row = self._data[y * self._stride:y * self._stride + 4 * self.width]
            rgb = bytearray(3 * self.width)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
            rows += b"\0" + rgb

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                       + chunk(b"IEND", b""))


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
            wait_until(lambda: server.poll() is not None or _x_reachable(display), "Xvfb on " + display)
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


def _accessibility():
    # Imported once the fixture's bus address is in the environment.
    import pyatspi
    return pyatspi


class Program:
    """The real program on the desktop, read over AT-SPI."""

    def __init__(self, desktop, program, arguments, layout, on_x=True, scale=1):
        """`on_x`: the program shows its windows on the fixture's X server (and so on the
        accessibility bus); otherwise it is only started. `scale`: the display scale the
        program runs at (QT_SCALE_FACTOR), as a desktop on a high-resolution screen sets it."""
        self.desktop = desktop
        self.layout = layout
        self.scale = scale
        self._command = (program, list(arguments), layout, on_x)
        self._found = {}
        env = dict(desktop.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        self.stderr = tempfile.TemporaryFile()
        self.process = desktop.spawn([program] + list(arguments), env=env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)
        if not on_x:
            return
        try:
            self._attach()
        except Exception as error:
            raise RuntimeError("%s\nthe program's stderr:\n%s" % (error, self.error_output())) from error

    def _attach(self):
        self.pyatspi = _accessibility()
        self.app = wait_until(self._find_application, "the program on the accessibility bus")
        self.window = wait_until(lambda: self._find(self.app, self.pyatspi.ROLE_FRAME, "Skarvelo"), "the main window")
        # No window manager: give the window the keyboard focus as a click would.
        self.focus()
        self.status()
        for name in ("Edit1", "Edit3", "Edit9", "Edit10", "Edit11", "Edit12"):
            self.accessible_at(name, self.pyatspi.ROLE_TEXT)

    def _find_application(self):
        if self.process.poll() is not None:
            raise RuntimeError("the program ended early with %s" % self.process.returncode)
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _find(self, root, role, name=None):
        return self.pyatspi.findDescendant(
            root, lambda a: a is not None and a.getRole() == role and (name is None or a.name == name))

    def has_state(self, accessible, state):
        accessible.clear_cache()
        return accessible.getState().contains(state)

    def origin(self):
        """The top-left corner of the main window's client area on the screen."""
        x, y = self.window.queryComponent().getPosition(self.pyatspi.DESKTOP_COORDS)
        return x, y

    def point(self, name):
        """The centre of a control on the screen, in the screen's pixels. The accessibility
        bus gives places in the program's own units, which a display scale enlarges."""
        if self.scale == 1:
            x, y = self.origin()
        else:
            x, y = self.x_geometry()[:2]
        dx, dy = self.layout.centre(name)
        return x + round(dx * self.scale), y + round(dy * self.scale)

    def x_geometry(self):
        """Left, top, width and height of the main window on the X server."""
        output = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.x_window())],
                                env=self.desktop.env, capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in output.split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def screenshot(self):
        """What the X server shows of the main window, pixel for pixel."""
        return Screenshot(self.desktop.display, self.x_window())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=WAIT)

    def again(self, scale):
        """Ends this program and starts it anew, with the same command line, at `scale`."""
        self.stop()
        program, arguments, layout, on_x = self._command
        return Program(self.desktop, program, arguments, layout, on_x, scale)

    def device_rect(self, name):
        """A control's rectangle in the window's pixels: its layout place at the scale."""
        return tuple(round(v * self.scale) for v in self.layout.rects[name])

    def click(self, name):
        x, y = self.point(name)
        self.desktop.xdotool("mousemove", "--sync", x, y, "click", "1")

    def accessible_at(self, name, role):
        """The control of `role` that the layout puts at `name`'s place. Kept: each look-up
        walks the tree, one call over the bus for every node, and while a capture runs
        the program answers only between its waits on the line."""
        key = (name, role)
        if key not in self._found:
            self._found[key] = self._accessible_at(name, role)
        return self._found[key]

    def _accessible_at(self, name, role):
        # The bus gives places in the program's units, as the layout does.
        x, y = self.origin()
        dx, dy = self.layout.centre(name)
        x, y = x + dx, y + dy
        for candidate in self.pyatspi.findAllDescendants(self.window, lambda a: a is not None and a.getRole() == role):
            cx, cy, w, h = candidate.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            if cx <= x < cx + w and cy <= y < cy + h:
                return candidate
        raise AssertionError("no %s at the place of %s" % (role, name))

    def text_of(self, name):
        text = self.accessible_at(name, self.pyatspi.ROLE_TEXT).queryText()
        return text.getText(0, -1)

    def button(self, name):
        key = (name, self.pyatspi.ROLE_PUSH_BUTTON)
        if key not in self._found:
            self._found[key] = wait_until(lambda: self._find(self.window, self.pyatspi.ROLE_PUSH_BUTTON, name),
                                          "button " + name)
        return self._found[key]

    def enabled(self, button_name):
        return self.has_state(self.button(button_name), self.pyatspi.STATE_ENABLED)

    def has_focus(self, button_name):
        return self.has_state(self.button(button_name), self.pyatspi.STATE_FOCUSED)

    def message_boxes(self):
        """The texts of the message boxes on the screen."""
        roles = (self.pyatspi.ROLE_ALERT, self.pyatspi.ROLE_DIALOG)
        return [child.name for child in self.app
                if child is not None and child.getRole() in roles and self.has_state(child, self.pyatspi.STATE_SHOWING)]

    def press(self, button_name):
        """The accessibility action "press", as a screen reader gives it."""
        action = self.button(button_name).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                return
        raise AssertionError(button_name + " has no press action")

    def status(self):
        if "status" not in self._found:
            bar = self._find(self.window, self.pyatspi.ROLE_STATUS_BAR)
            self._found["status"] = [label for label in bar
                                     if label is not None and label.getRole() == self.pyatspi.ROLE_LABEL]
        labels = self._found["status"]
        for label in labels:
            label.clear_cache()
        return [label.name for label in labels]

    def settings_window_shown(self):
        for child in self.app:
            if child is not None and child.name == "Einstellungen":
                return self.has_state(child, self.pyatspi.STATE_SHOWING)
        return False

    def settings_window(self):
        def find():
            for child in self.app:
                if child is not None and child.name == "Einstellungen":
                    return child
            return None
        return wait_until(find, "the settings window on the accessibility bus")

    def settings_field(self, group_name):
        """The text field of the combo box in the settings window's group `group_name`
        ("Parity"). A combo box is named by the text it shows, so it is found by its group."""
        key = ("settings field", group_name)
        if key not in self._found:
            window = self.settings_window()
            group = wait_until(lambda: self._find(window, self.pyatspi.ROLE_PANEL, group_name), "the group " + group_name)
            box = wait_until(lambda: self._find(group, self.pyatspi.ROLE_COMBO_BOX), "the box in " + group_name)
            self._found[key] = wait_until(lambda: self._find(box, self.pyatspi.ROLE_TEXT),
                                          "the text field in " + group_name)
        return self._found[key]

    def settings_button(self, name):
        key = ("settings button", name)
        if key not in self._found:
            window = self.settings_window()
            self._found[key] = wait_until(lambda: self._find(window, self.pyatspi.ROLE_PUSH_BUTTON, name),
                                          "the settings button " + name)
        return self._found[key]

    def click_on(self, accessible):
        """A click in the middle of a control, wherever its window is."""
        x, y, w, h = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        self.desktop.xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", "1")

    @staticmethod
    def field_text(field):
        """A text field's text and the part of it selected."""
        text = field.queryText()
        whole = text.getText(0, -1)
        if text.getNSelections() == 0:
            return whole, ""
        start, end = text.getSelection(0)
        return whole, whole[start:end]

    def focus_window(self, title):
        """What a window manager does when a window comes up or is clicked: gives it the
        keyboard focus."""
        window = wait_until(lambda: self.x_windows("^%s$" % title), "the window " + title)[0]
        self.desktop.xdotool("windowfocus", "--sync", window)

    def x_windows(self, title="^Skarvelo$"):
        """The program's windows shown on the X server whose title matches."""
        return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name", title],
                              env=self.desktop.env, capture_output=True, text=True).stdout.split()

    def box_windows(self):
        """The X windows of the boxes the program shows."""
        return [w for w in self.x_windows(".") if w not in self.x_windows()]

    def focus_box(self):
        """What a window manager does for a new box: gives it the keyboard focus. Returns
        the box's X window."""
        box = wait_until(self.box_windows, "a box window")[-1]
        self.desktop.xdotool("windowfocus", "--sync", box)
        return box

    def x_window(self):
        return int(wait_until(self.x_windows, "the main window on the X server")[0])

    def focus(self):
        self.desktop.xdotool("windowfocus", "--sync", self.x_window())
        wait_until(lambda: self.has_state(self.window, self.pyatspi.STATE_ACTIVE), "the main window to be active")

    def lose_focus(self):
        focus_nothing(self.desktop.display)
        wait_until(lambda: not self.has_state(self.window, self.pyatspi.STATE_ACTIVE), "the main window to lose the focus")

    def ask_to_close(self):
        ask_window_to_close(self.desktop.display, self.x_window())

    def ended(self):
        return self.process.poll() is not None

    def error_output(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")
