# SPDX-License-Identifier: MIT
"""The X server seen through libX11 itself (ctypes): a window asked to close as a window
manager asks it, the keyboard focus taken away, and a window's pixels."""

import contextlib
import ctypes
import functools
import struct
import zlib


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


def x_reachable(display_name):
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

