# SPDX-License-Identifier: MIT
"""The ports on offer, and which of them a camera of this process holds."""

import collections
import collections.abc
import os
import weakref

from . import _skarvelo
from ._errors import LineError


class Port(collections.namedtuple(
        "Port", "com device description vid pid serial_number manufacturer product location")):
    """A COM name, the device behind it and what the system tells of that device; None
    where it tells nothing (a legacy port has no USB details, a pseudo-terminal none at all).

    com           -- "COM1" to "COM4"
    device        -- its path ("/dev/ttyUSB0"), or None when no device stands behind it
    description   -- for a person: a USB adapter's product ("FT232R USB UART")
    vid, pid      -- a USB adapter's vendor and product ids (0x0403, 0x6001)
    serial_number -- a USB adapter's serial number
    manufacturer, product -- a USB adapter's own texts
    location      -- the USB port path and interface ("1-1.4:1.0")

    str() gives the line skarvelo-cli ports prints:
    "COM1  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)".
    """

    __slots__ = ()

    def __str__(self):
        if self.device is None:
            return f"{self.com}  (no device)"
        details = _skarvelo.port_details(self.description, self.vid, self.pid, self.serial_number)
        return f"{self.com}  {self.device}  {details}" if details else f"{self.com}  {self.device}"


class Ports(dict):
    """Port records by COM name, in the mapping's order; print() shows them as
    skarvelo-cli ports does, a line each."""

    __slots__ = ()

    def __str__(self):
        return "\n".join(map(str, self.values()))


def ports():
    """Which device stands behind "COM1" to "COM4", as the window and skarvelo-cli map
    them: USB and ACM adapters first, then the other serial ports, each in natural name
    order. A dict of Port records by COM name, in that order:

    >>> skarvelo.ports()["COM1"].device
    '/dev/ttyUSB0'
    >>> print(skarvelo.ports())
    COM1  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)
    COM2  /dev/ttyS0
    COM3  (no device)
    COM4  (no device)
    """
    return Ports((port.com, port) for port in map(Port._make, _skarvelo.ports()))


# The cameras this process has open, so that a port refused as busy can be told apart
# when the holder is ourselves (a notebook cell that opens a camera, run twice).
_open_cameras = weakref.WeakSet()


def _same_device(a, b):
    return a is not None and b is not None and os.path.realpath(a) == os.path.realpath(b)


def _device_of(port):
    """The device a port names: a COM name by the mapping, anything else as it is."""
    by_com = {com.casefold(): record.device for com, record in ports().items()}
    return by_com.get(port.casefold(), port)


def _held_here(port):
    device = _device_of(port)
    return any(not camera.closed and _same_device(camera.device, device) for camera in list(_open_cameras))


def _busy_here(error, port):
    """The open's EBUSY said plainly, where the holder is an open Camera of ours."""
    return LineError(error.errno, error.strerror, error.filename, step=error.step,
                     message=(f"cannot open {port}: the port is busy, held by this process: an earlier Camera on it "
                              "is still open; close() it first, or open cameras in a with statement"),
                     holders=error.holders, held_by=error.held_by)
