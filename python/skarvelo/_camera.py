# SPDX-License-Identifier: MIT
"""The camera: one open port, its frames, spots, uploads and series."""

import contextlib
import errno
import os
import threading
import time

from . import _skarvelo
from ._arguments import _check_line, _check_type, _register_bytes, _series_limits, _timeout_ms
from ._constants import _DEFAULT_TIMEOUT, _PARITY_LETTERS, _SPOT_WINDOW_EVERY
from ._errors import LineError
from ._ports import _busy_here, _held_here, _open_cameras
from ._records import SeriesFrame, SeriesSpotFrame, Spot, SpotReading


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
