# SPDX-License-Identifier: MIT
"""The Skarvelo camera from Python: frames as NumPy arrays.

    import skarvelo

    with skarvelo.Camera("/dev/ttyUSB0", 115200) as cam:  # or "COM1"; data_bits=, parity=, timeout=
        frame = cam.grab()                          # numpy.ndarray, (120, 128), uint8
        spot = cam.spot()                           # Spot(brightness, threshold, y, x)
        cam.upload(preset="Nacht")                  # or eight ints 0..255, or texts such as "$80"
        for frame in cam.series(count=100):         # or duration=2.5, or neither; or `for frame in cam:`
            ...
        for index, arrived, frame in cam.series(count=5, stamped=True):
            ...                                     # index from 0, arrived: time.monotonic()
        for frame, spot in cam.series(count=5, spot=True):
            ...                                     # each frame with its own spot
        run = list(cam.spots(duration=2.0))         # SpotReading(time, wall_time, brightness, threshold, y, x)
        table = skarvelo.spot_records(run)          # numpy record array: table.x, table.time, ...

The camera adapter is spoken to through the serial link and protocol code of the
Skarvelo window and of skarvelo-cli, with their time-outs: a reply's first byte must
come within a second of its command, and every later byte within a second of the one
before (timeout= sets another). A frame is exactly 15,360 bytes, one grey byte per pixel,
rows top first.

Failures of the port or the line raise LineError, an OSError with the system's error
code; as with open(), a missing port is also a FileNotFoundError, a refused one a
PermissionError, and an adapter that does not answer a TimeoutError. Arguments that make no sense raise ValueError or TypeError before anything is sent.
While a call waits on the line, other Python threads run; Ctrl+C ends the wait within a
tenth of a second with KeyboardInterrupt. A camera takes one call at a time: a call that
comes in while another waits (from another thread or a signal handler) raises
RuntimeError; any thread may use a camera, one call at a time.
"""

import collections
import collections.abc
import contextlib
import errno
import math
import numbers
import os
import threading
import time
import types
import weakref

import numpy

from . import _skarvelo

__all__ = ["Camera", "Spot", "SeriesFrame", "SeriesSpotFrame", "SpotReading", "spot_records", "SPOT_DTYPE", "LineError", "Holder", "Port", "Ports",
           "ports", "PRESETS", "FRAME_SHAPE"]
__version__ = _skarvelo.VERSION

FRAME_SHAPE = (_skarvelo.FRAME_ROWS, _skarvelo.FRAME_WIDTH)
REGISTER_COUNT = _skarvelo.REGISTER_COUNT
_FRAME_BYTES = FRAME_SHAPE[0] * FRAME_SHAPE[1]
_SERIES_WINDOW_EVERY = _skarvelo.SERIES_WINDOW_EVERY
_SPOT_WINDOW_EVERY = _skarvelo.SPOT_WINDOW_EVERY_MS / 1000
_DEFAULT_TIMEOUT = _skarvelo.DEFAULT_TIMEOUT_MS / 1000
# pyserial's spellings of the parities.
_PARITY_LETTERS = {"N": "None", "O": "Odd", "E": "Even"}
# Beyond a day a time-out is no longer a time-out; it also lengthens the quiet a settling
# line waits for.
_LONGEST_TIMEOUT = 86400.0


class Spot(collections.namedtuple("Spot", "brightness threshold y x")):
    """The adapter's four spot values about the frame it sent last (0 to 255 each).

    brightness -- the brightest grey level
    threshold  -- the adapter's threshold for the spot
    y, x       -- row and column of the spot, as the adapter counts them
    """

    __slots__ = ()


class SeriesFrame(collections.namedtuple("SeriesFrame", "index time frame")):
    """A frame of a series with what a log or a sync needs, from series(stamped=True).

    index -- 0 for the series' first frame, counting up
    time  -- when its last byte came, in time.monotonic() seconds
    frame -- the numpy.ndarray (120, 128) uint8
    """

    __slots__ = ()


class SeriesSpotFrame(collections.namedtuple("SeriesSpotFrame", "index time frame spot")):
    """A frame of series(stamped=True, spot=True): SeriesFrame's fields and the frame's own
    Spot, asked for right after it."""

    __slots__ = ()


class SpotReading(collections.namedtuple("SpotReading", "time wall_time brightness threshold y x")):
    """One reading of Camera.spots(): the spot values and when their reply came whole.

    time      -- time.monotonic() then, for rates and intervals
    wall_time -- time.time() then, for files and other machines
    brightness, threshold, y, x -- as in Spot
    """

    __slots__ = ()


SPOT_DTYPE = numpy.dtype([("time", "f8"), ("wall_time", "f8"), ("brightness", "u1"), ("threshold", "u1"),
                          ("y", "u1"), ("x", "u1")])


def spot_records(readings):
    """A run of SpotReading (a list, or cam.spots() itself) as a NumPy record array of
    SPOT_DTYPE: run.x, run.time, numpy.mean(run.y) ..."""
    return numpy.rec.array(numpy.array([tuple(r) for r in readings], dtype=SPOT_DTYPE))


class Holder(collections.namedtuple("Holder", "pid program lock_file")):
    """Who holds a busy port (LineError.held_by): a process id, its program's name, and
    the lock file it holds ("" for a process that has the device open)."""

    __slots__ = ()


class LineError(OSError):
    """A failure of the serial port or of the line to the camera adapter.

    errno and strerror are the system's error code and message; str() says what failed
    in a line. Where Python has an OSError subclass for the code, the error is one too,
    as open()'s are: a missing port (ENOENT) is a FileNotFoundError, a refused one
    (EACCES) a PermissionError, an adapter that did not answer in time (ETIMEDOUT) a
    TimeoutError. Besides:

    filename -- the device
    step     -- what failed: "open", "settings", "timeouts", "read", "write", "discard"
    received -- for a reply that did not come whole: how many of its bytes came
    expected -- ... and how many it has (15360 for a frame, 4 for the spot reply)
    holders  -- for a busy port (EBUSY): who holds it, where that can be told
                ("/dev/ttyUSB0 is in use by process 4242 (cat)")
    held_by  -- the same as data: Holder(pid, program, lock_file) records (pid 0 and
                program "" where not known, lock_file "" for a process that has the
                device open)

    A reply that stopped part way is never handed out: a frame is whole or an error.
    """

    def __new__(cls, code, strerror, device=None, *, step, message=None, received=None, expected=None,
                holders=(), held_by=()):
        if cls is LineError:
            cls = _line_error_for(code)
        return super().__new__(cls, code, strerror, device)

    def __init__(self, code, strerror, device=None, *, step, message=None, received=None, expected=None,
                 holders=(), held_by=()):
        super().__init__(code, strerror, device)
        self.held_by = [Holder._make(holder) for holder in held_by]
        self.step = step
        self.received = received
        self.expected = expected
        self.holders = list(holders)
        self._message = message

    def __str__(self):
        return self._message or super().__str__()

    def __reduce__(self):
        return (_rebuild_line_error, ((self.errno, self.strerror), self.filename, self.step, self._message,
                                      self.received, self.expected, self.holders, self.held_by))


def _rebuild_line_error(args, device, step, message, received, expected, holders, held_by=()):
    return LineError(*args, device, step=step, message=message, received=received, expected=expected,
                     holders=holders, held_by=held_by)


_line_errors = {}


def _line_error_for(code):
    """LineError joined with the OSError subclass Python raises for `code`, if any
    (FileNotFoundError for ENOENT ...). Named LineError too: a traceback shows the
    package's error."""
    kind = _line_errors.get(code)
    if kind is None:
        builtin = type(OSError(code, ""))
        kind = LineError if builtin is OSError else type(
            "LineError", (LineError, builtin), {"__module__": __name__, "__qualname__": "LineError", "__doc__":
                                                 f"LineError that is also a {builtin.__name__}."})
        _line_errors[code] = kind
    return kind


def _shown(value):
    """A number as an error message shows it; a huge one by its length alone."""
    try:
        text = str(value)
    except ValueError:  # more digits than Python turns into text
        return "a number too long to show"
    return text if len(text) <= 24 else f"a number {len(text)} characters long"


def _register_byte(index, value):
    """Reg `index`'s byte: an integer from 0 to 255, as bytes() takes it, or a text by the
    window's integer rules, narrowed to its low eight bits."""
    if isinstance(value, str):
        try:
            return _skarvelo.register_byte_of_text(value)
        except ValueError as error:
            raise ValueError(f"Reg {index}: {error}; nothing was sent") from None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"Reg {index}: {type(value).__name__} is neither an integer nor a text; nothing was sent")
    value = int(value)
    if not 0 <= value <= 255:
        raise ValueError(f"Reg {index}: {_shown(value)} is outside 0 to 255; nothing was sent")
    return value


PRESETS = types.MappingProxyType({
    name: tuple(_register_byte(i, text) for i, text in enumerate(texts))
    for name, texts in _skarvelo.PRESET_TEXTS
})


def _preset_named(name):
    if not isinstance(name, str):
        raise TypeError(f"preset: a name is a text, not {type(name).__name__}")
    for candidate, registers in PRESETS.items():
        if candidate.casefold() == name.casefold():
            return registers
    raise ValueError(f"preset: {name!r} is none of {', '.join(PRESETS)}")


# Texts and bytes are sequences too, of characters and of bytes: never eight values.
_NOT_REGISTERS = (str, bytes, bytearray, memoryview)


def _is_register_sequence(registers):
    """A list, tuple or other sequence, or a one-dimensional array; a dict or set has no
    order of registers, and an iterator may be half used."""
    if isinstance(registers, numpy.ndarray):
        return registers.ndim == 1
    return isinstance(registers, collections.abc.Sequence) and not isinstance(registers, _NOT_REGISTERS)


def _kind(value):
    if isinstance(value, numpy.ndarray):
        return f"a {value.ndim}-dimensional ndarray"
    return type(value).__name__


def _register_bytes(registers, preset):
    if (registers is None) == (preset is None):
        raise TypeError("upload() takes the registers or preset=, one of them")
    if preset is not None:
        return bytes(_preset_named(preset))
    if not _is_register_sequence(registers):
        raise TypeError(f"upload() takes a sequence of eight values, not {_kind(registers)}; nothing was sent")
    values = list(registers)
    if len(values) != REGISTER_COUNT:
        raise ValueError(f"upload(): {len(values)} values given, the camera has {REGISTER_COUNT} registers")
    return bytes(_register_byte(i, value) for i, value in enumerate(values))


def _check_integer(name, value, low, high, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: an integer, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: {_shown(value)} is not {what}")
    return int(value)


def _check_type(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: an integer, not {type(value).__name__}")
    return int(value)


# Where the package has always said it in its own words.
_OWN_LINE_WORDS = {"speed": "{} is not a line speed"}


def _check_line(speed, data_bits):
    """The link's one check of a line, the field at fault named as the argument."""
    problem = _skarvelo.line_problem(speed, data_bits, 0)
    if problem is not None:
        field, words = problem
        value = speed if field == "speed" else data_bits
        words = _OWN_LINE_WORDS.get(field, words)
        raise ValueError(f"{field}: " + words.replace("{}", _shown(value), 1))


def _check_seconds(name, value, longest=math.inf):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: a number of seconds, not {type(value).__name__}")
    try:
        seconds = float(value)
    except OverflowError:  # an integer or fraction beyond a float
        seconds = math.inf
    if not 0.0 < seconds <= longest or seconds == math.inf:
        bound = f"at most {longest:g}" if longest < math.inf else "below 1.8e308"
        raise ValueError(f"{name}: {_shown(value)} is not a number of seconds above 0 and {bound}")
    return seconds


def _timeout_ms(timeout):
    """The reply's time-out in whole milliseconds, at least one."""
    return max(1, round(_check_seconds("timeout", timeout, _LONGEST_TIMEOUT) * 1000))


def _series_limits(count, duration):
    if count is not None and duration is not None:
        raise TypeError("series() takes count= or duration=, not both")
    if count is not None:
        count = _check_integer("count", count, 1, 2**63 - 1, "a number of frames from 1")
    if duration is not None:
        duration = _check_seconds("duration", duration)
    return count, duration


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


class Camera:
    """The camera adapter on one serial port, opened exclusively.

    port      -- a device ("/dev/ttyUSB0", a /dev/serial/by-id/... link, a
                 pseudo-terminal; str, bytes or os.PathLike), or "COM1" to "COM4" by the
                 program's mapping (see ports()); a NUL character in it is a ValueError
    speed     -- bits per second (115200), by position too: Camera("COM1", 230400)
    data_bits -- 5 to 8; the camera's bytes need 8
    parity    -- "None", "Odd" or "Even", or pyserial's "N", "O", "E", in any case;
                 always one stop bit
    timeout   -- seconds the first byte of a reply, and each later one, may take (1 s,
                 the adapter's; up to a day). A longer one also makes the line's
                 settling wait that much longer for quiet.

    `for frame in cam:` is a series without end, as cam.series() is.

    Use it in a with statement, or call close(): the port is closed on the way out,
    also after Ctrl+C or an error. Opening discards whatever waits on the line, and the
    first command waits until the line is quiet, so that no frame is spliced from the
    rest of an earlier one.

    Any thread may use a Camera, one call at a time: one thread may open it and another
    take its frames. A call that comes in while another waits on the line (from another
    thread or a signal handler) raises RuntimeError and sends nothing; a series asked
    for its next frame that way goes on as before. Two cameras on two ports work side
    by side, in one thread or in two. close() is the exception: any thread may call it
    (a watchdog, a "Stop" button), also while a call waits on the line; that call then
    raises LineError (EBADF, "the port was closed").

    Raises LineError when the port does not open (no such device: also a
    FileNotFoundError; permission denied: also a PermissionError; busy: the error names
    the holder, or says that an earlier Camera of this process still has the port),
    ValueError or TypeError for arguments that make no sense.
    """

    def __init__(self, port="COM1", speed=115200, *, data_bits=8, parity="None", timeout=_DEFAULT_TIMEOUT):
        if isinstance(port, (bytes, os.PathLike)):
            port = os.fsdecode(port)
        if not isinstance(port, str):
            raise TypeError(f"port: a device or COM1..COM4, not {type(port).__name__}")
        if not port:
            raise ValueError("port: no device given")
        if "\0" in port:
            # The system would read the name only up to it.
            raise ValueError(f"port: {port!r} holds a NUL character, which no device name has")
        speed = _check_type("speed", speed)
        data_bits = _check_type("data_bits", data_bits)
        _check_line(speed, data_bits)
        if not isinstance(parity, str):
            raise TypeError(f"parity: a text, not {type(parity).__name__}")
        named = _skarvelo.parity_named(_PARITY_LETTERS.get(parity.upper(), parity))
        if named is None:
            raise ValueError(f"parity: {parity!r} is none of None, Odd, Even (or N, O, E)")
        parity_code, parity_name = named
        timeout_ms = _timeout_ms(timeout)
        self._port = port
        self._line = (speed, data_bits, parity_name)
        self._timeout = timeout_ms / 1000
        # Held by the call that has the line; a call that finds it taken is refused.
        self._line_taken = threading.Lock()
        self._busy = None  # the call that has the line, while it waits
        self._closed = False
        self._link = None
        try:
            self._link = _skarvelo.Link(port, speed, data_bits, parity_code, timeout_ms)
        except LineError as error:
            if error.errno == errno.EBUSY and error.step == "open" and _held_here(port):
                raise _busy_here(error, port) from None
            raise
        _open_cameras.add(self)

    def __repr__(self):
        speed, data_bits, parity = self._line
        state = "closed" if self.closed else "open"
        return (f"<skarvelo.Camera {self._port!r} device={self.device!r} speed={speed} data_bits={data_bits} "
                f"parity={parity!r} {state}>")

    def __enter__(self):
        self._check_usable()
        return self

    def __exit__(self, *exc_info):
        self.close()

    def __iter__(self):
        """A series without end: `for frame in cam:` is `for frame in cam.series():`."""
        return self.series()

    @property
    def port(self):
        """The port as given."""
        return self._port

    @property
    def device(self):
        """The device the port stands for ("COM1" mapped to its device)."""
        return self._link.device if self._link is not None else None

    @property
    def speed(self):
        """Bits per second."""
        return self._line[0]

    @property
    def data_bits(self):
        """Data bits per byte on the line."""
        return self._line[1]

    @property
    def parity(self):
        """"None", "Odd" or "Even"."""
        return self._line[2]

    @property
    def timeout(self):
        """Seconds a reply's first byte, and each later one, may take."""
        return self._timeout

    @property
    def closed(self):
        """True once the camera is closed. A line that went away leaves it open: its
        calls then raise LineError (EIO) until it is closed."""
        return self._link is None or self._closed

    def close(self):
        """Closes the port; a frame on its way is left to the line. Closing twice is
        harmless."""
        self._closed = True
        if self._link is not None:
            self._link.close()

    def grab(self):
        """One frame: sends the grab command and returns the frame as a new
        numpy.ndarray of shape (120, 128) and dtype uint8 (row 0 at the top, 0 black,
        255 white) that owns its data.

        Raises LineError when the frame does not come whole within the time-outs (its
        `received` says how many bytes came) or the line went away.
        """
        with self._one_call("grab()"):
            return self._link.grab()

    def spot(self):
        """The adapter's spot values about the frame it sent last, as a Spot(brightness,
        threshold, y, x) named tuple. Raises LineError when the four bytes do not come."""
        with self._one_call("spot()"):
            brightness, y, x, threshold = self._link.spot()
        return Spot(brightness, threshold, y, x)

    def upload(self, registers=None, *, preset=None):
        """Sends the camera's eight registers, Reg 0 first, each as its low eight bits.

        registers -- a sequence of eight values (a list, a tuple, a one-dimensional
                     NumPy array; not a dict, set, iterator, bytes or memoryview):
                     integers from 0 to 255, as bytes() takes them, or texts by the
                     Skarvelo window's integer rules, each going out as its low eight
                     bits: decimal ("12", "-1" goes out as 255, "256" as 0) or
                     hexadecimal ("$1F", "0x1f", "x1F")
        preset    -- instead: "Tag", "Nacht", "Extr" or "Raum" (in any case); see PRESETS

        Every value is converted before anything is sent: one that does not convert, or
        an integer outside 0 to 255, raises ValueError (or TypeError) naming its
        register, and the line stays as it was. The adapter
        does not confirm an upload.
        """
        with self._one_call("upload()"):
            values = _register_bytes(registers, preset)
            self._link.upload(values)

    def spots(self, count=None, duration=None):
        """The spot over time: readings back to back at the line's rate, as an iterator of
        SpotReading(time, wall_time, brightness, threshold, y, x).

        count    -- this many readings
        duration -- start no exchange after this many seconds
        neither  -- until the loop stops (break), close() or Ctrl+C

        The spot commands go out in batches of about 10 ms of line time, which the
        adapter answers in order; a batch is handed out only when every byte of it came
        and nothing more, each reading stamped when its reply was whole. Leaving the loop
        early leaves the line ready for the next command. A failure raises LineError from
        the loop. spot_records() makes a NumPy record array of a run.
        """
        self._check_usable()
        count, duration = _series_limits(count, duration)
        return _Steps(self, self._spot_readings(count, duration), "spots()")

    def _spot_readings(self, count, duration):
        start = time.monotonic()
        taken = 0
        last_window = None
        while count is None or taken < count:
            if duration is not None and time.monotonic() - start >= duration:
                return
            self._check_usable()
            now = time.monotonic()
            window = last_window is None or now - last_window >= _SPOT_WINDOW_EVERY
            if window:
                last_window = now
            most = 1 << 20 if count is None else count - taken
            values, ages = self._link.spots(most, window)
            now, wall = time.monotonic(), time.time()
            for i, age in enumerate(ages):
                brightness, y, x, threshold = values[4 * i:4 * i + 4]
                taken += 1
                yield SpotReading(now - age, wall - age, brightness, threshold, y, x)

    def series(self, count=None, *, duration=None, stamped=False, spot=False):
        """Frames one after the other, as an iterator of numpy.ndarray (120, 128) uint8.

        count    -- this many frames
        duration -- start no frame after this many seconds
        neither  -- until the loop stops (break) or Ctrl+C
        stamped  -- hand out SeriesFrame(index, time, frame) records instead of bare
                    arrays: the frame's number from 0 and when its last byte came
                    (time.monotonic()), for a log or to sync with other devices:

                        for index, arrived, frame in cam.series(stamped=True): ...

        spot     -- also ask for each frame's spot right after it, before the next grab
                    goes out, so that it belongs to that frame (one short exchange per
                    frame): hands out (frame, Spot) pairs, or with stamped=True
                    SeriesFrame records with their spot as a fourth field

        The next grab command goes out the moment a frame is complete, before the frame
        is handed to the loop, so a series runs at the line's limit. Leaving the loop
        early leaves the line ready for the next command (the frame then on its way is
        taken off the line before that command goes out).

        Other calls may come inside the loop, and the frame on its way is never lost:
        the camera receives it first and keeps it for the series' next step, then makes
        the call. So spot() there answers for that frame (the adapter's last), and grab()
        returns a frame of its own, asked for after it. With spot=True a kept frame has
        its own spot asked with it. The C library and skarvelo-cli keep the same rule.

        A failure raises LineError from the loop; every frame yielded before it stays
        valid. The arguments are checked when series() is called.
        """
        self._check_usable()
        count, duration = _series_limits(count, duration)
        return _Series(self, self._frames(count, duration, bool(spot)), bool(stamped), bool(spot))

    def _frames(self, count, duration, spot=False):
        # The session owns the series (FrameSeries): a call that comes while its frame is
        # on its way receives that frame first and keeps it, and its spot with spot=True,
        # for the series' next step. Each series learns the adapter's pauses afresh: its
        # first frame waits the whole window.
        series = _skarvelo.FrameSeries(self._link, spot)
        start = time.monotonic()
        taken = 0
        try:
            self._check_usable()
            self._link.request_series_frame(series)
            while True:
                self._check_usable()
                frame, age = self._link.receive_series_frame(series)
                arrived = time.monotonic() - age
                frame_spot = Spot._make(self._spot_fields(self._link.spot_of_frame(series))) if spot else None
                index = taken
                taken += 1
                more = not ((count is not None and taken >= count) or
                            (duration is not None and time.monotonic() - start >= duration))
                if more:
                    self._check_usable()
                    self._link.request_series_frame(series)
                if spot:
                    yield SeriesSpotFrame(index, arrived, frame, frame_spot)
                else:
                    yield SeriesFrame(index, arrived, frame)
                if not more:
                    return
        finally:
            series.end()

    @staticmethod
    def _spot_fields(reply):
        """brightness, threshold, y, x of a reply as it comes: brightness, Y, X, threshold."""
        brightness, y, x, threshold = reply
        return brightness, threshold, y, x

    @contextlib.contextmanager
    def _one_call(self, call):
        """The line for one call at a time: another thread or a signal handler that calls
        in while a call waits would splice its command into the reply on its way."""
        self._check_usable()
        if not self._line_taken.acquire(blocking=False):
            waiting = self._busy or "another call"
            raise RuntimeError(f"{call} while {waiting} waits: a Camera takes one call at a time; nothing was sent")
        self._busy = call
        try:
            yield
        finally:
            self._busy = None
            self._line_taken.release()

    def _check_usable(self):
        if self.closed:
            raise ValueError("the camera is closed")


class _Series:
    """The iterator Camera.series() returns: each step has the line as a call does, and a
    step refused for that leaves the series as it was."""

    def __init__(self, camera, frames, stamped, spot=False):
        self._camera = camera
        self._frames = frames
        self._stamped = stamped
        self._spot = spot

    def __iter__(self):
        return self

    def __next__(self):
        if self._frames.gi_frame is None:  # ended: nothing more to ask the camera
            raise StopIteration
        with self._camera._one_call("series()"):
            frame = next(self._frames, None)
        if frame is None:
            raise StopIteration
        if self._stamped:
            return frame
        return (frame.frame, frame.spot) if self._spot else frame.frame

    def close(self):
        """Ends the series; the line is ready for the next command."""
        self._frames.close()


class _Steps:
    """The iterator Camera.spots() returns: each step has the line as a call does."""

    def __init__(self, camera, steps, call):
        self._camera = camera
        self._steps = steps
        self._call = call

    def __iter__(self):
        return self

    def __next__(self):
        if self._steps.gi_frame is None:
            raise StopIteration
        with self._camera._one_call(self._call):
            step = next(self._steps, None)
        if step is None:
            raise StopIteration
        return step

    def close(self):
        """Ends the run; the line is ready for the next command."""
        self._steps.close()
