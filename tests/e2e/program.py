# SPDX-License-Identifier: MIT
"""The real program on the fixture's desktop, driven through the X server and read over
AT-SPI, the way a screen reader reads it."""

import subprocess
import tempfile

from fixture import WAIT, wait_until
from x_display import Screenshot, ask_window_to_close, focus_nothing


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
