# SPDX-License-Identifier: MIT
"""Type hints for skarvelo: the Skarvelo camera from Python, frames as NumPy arrays."""

import os
from collections.abc import Iterable, Iterator, Mapping
from types import TracebackType
from typing import Any, Literal, NamedTuple, SupportsIndex, overload

import numpy
import numpy.typing

__version__: str
__all__: list[str]

FRAME_SHAPE: tuple[int, int]
"""(120, 128): rows, columns."""

REGISTER_COUNT: int

PRESETS: Mapping[str, tuple[int, int, int, int, int, int, int, int]]
"""The four register presets by name: "Tag", "Nacht", "Extr", "Raum"."""

Frame = numpy.typing.NDArray[numpy.uint8]
"""A frame: shape (120, 128), row 0 at the top, 0 black, 255 white."""

RegisterValue = SupportsIndex | str
"""An integer from 0 to 255, or a text by the window's integer rules (its low eight bits)."""

Registers = (
    list[int]
    | list[str]
    | list[int | str]
    | list[RegisterValue]
    | tuple[RegisterValue, ...]
    | range
    | numpy.typing.NDArray[numpy.integer[Any]]
)
"""Eight register values in order: a list, a tuple or a one-dimensional integer array.
Not bytes, bytearray, memoryview or a text, although those are sequences too: upload()
refuses them."""

Step = Literal["open", "settings", "timeouts", "read", "write", "discard"]

class Spot(NamedTuple):
    """The adapter's four spot values about the frame it sent last, 0 to 255 each."""

    brightness: int
    threshold: int
    y: int
    x: int

class SeriesFrame(NamedTuple):
    """A frame of series(stamped=True): its number from 0 and when its last byte came."""

    index: int  # type: ignore[assignment]  # the field hides tuple.index(), as at run time
    time: float
    """time.monotonic() seconds."""
    frame: Frame

class SeriesSpotFrame(NamedTuple):
    """A frame of series(stamped=True, spot=True): SeriesFrame's fields and its own spot."""

    index: int  # type: ignore[assignment]  # the field hides tuple.index(), as at run time
    time: float
    frame: Frame
    spot: Spot

class SpotReading(NamedTuple):
    """One reading of Camera.spots(), with when its reply came whole."""

    time: float
    """time.monotonic() seconds."""
    wall_time: float
    """time.time() seconds."""
    brightness: int
    threshold: int
    y: int
    x: int

SPOT_DTYPE: numpy.dtype[numpy.void]
"""time, wall_time (float64), brightness, threshold, y, x (uint8)."""

def spot_records(readings: Iterable[SpotReading]) -> numpy.recarray[Any, numpy.dtype[numpy.void]]:
    """A run of readings as a NumPy record array of SPOT_DTYPE."""

class Holder(NamedTuple):
    """Who holds a busy port: its process id (0 when not known), its program, the lock file."""

    pid: int
    program: str
    lock_file: str

class LineError(OSError):
    """A failure of the serial port or of the line to the camera adapter; errno and
    strerror are the system's. Also a FileNotFoundError (ENOENT), PermissionError
    (EACCES) or TimeoutError (ETIMEDOUT), as Python's own OSError for the code is."""

    errno: int
    strerror: str
    filename: str | None
    step: Step
    received: int | None
    expected: int | None
    holders: list[str]
    held_by: list[Holder]
    def __init__(
        self,
        code: int,
        strerror: str,
        device: str | None = ...,
        *,
        step: Step,
        message: str | None = ...,
        received: int | None = ...,
        expected: int | None = ...,
        holders: Iterable[str] = ...,
        held_by: Iterable[tuple[int, str, str]] = ...,
    ) -> None: ...

class Port(NamedTuple):
    """A COM name, the device behind it and what the system tells of that device; None
    where it tells nothing. str() gives the line skarvelo-cli ports prints."""

    com: str
    device: str | None
    description: str | None
    vid: int | None
    pid: int | None
    serial_number: str | None
    manufacturer: str | None
    product: str | None
    location: str | None

class Ports(dict[str, Port]):
    """Port records by COM name; str() is a line for each, as skarvelo-cli ports prints."""

def ports() -> Ports:
    """Which device stands behind "COM1" to "COM4", and what it is: a Port by COM name."""

class Camera:
    """The camera adapter on one serial port, opened exclusively; one call at a time, from
    any thread (RuntimeError for a call while another waits)."""

    def __init__(
        self,
        port: str | bytes | os.PathLike[str] | os.PathLike[bytes] = "COM1",
        speed: int = 115200,
        *,
        data_bits: int = 8,
        parity: str = "None",
        timeout: float = 1.0,
    ) -> None:
        """timeout: seconds a reply's first byte, and each later one, may take."""
    def __iter__(self) -> Iterator[Frame]:
        """A series without end, as series() is."""
    def __enter__(self) -> Camera: ...
    def __exit__(
        self,
        exc_type: type[BaseException] | None,
        exc_value: BaseException | None,
        traceback: TracebackType | None,
    ) -> None: ...
    @property
    def port(self) -> str: ...
    @property
    def device(self) -> str | None: ...
    @property
    def speed(self) -> int: ...
    @property
    def data_bits(self) -> int: ...
    @property
    def parity(self) -> Literal["None", "Odd", "Even"]: ...
    @property
    def timeout(self) -> float: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def grab(self) -> Frame:
        """One frame, a new (120, 128) uint8 array that owns its data."""
    def spot(self) -> Spot:
        """The adapter's spot values about the frame it sent last."""
    def upload(
        self,
        registers: Registers | None = ...,
        *,
        preset: str | None = ...,
    ) -> None:
        """Sends the eight registers, a sequence of values (no dict, set, iterator, bytes or
        memoryview; integers from 0 to 255), or a preset's; every value is converted first."""
    def spots(self, count: int | None = ..., duration: float | None = ...) -> Iterator[SpotReading]:
        """Spot readings back to back at the line's rate, each with its time."""
    @overload
    def series(
        self,
        count: int | None = ...,
        *,
        duration: float | None = ...,
        stamped: Literal[False] = ...,
        spot: Literal[False] = ...,
    ) -> Iterator[Frame]:
        """Frames one after the other, the next grab sent the moment a frame is complete.

        A call inside the loop never loses the frame on its way: the camera receives it
        first and keeps it for the series; spot() then answers for that frame, grab()
        returns a frame of its own."""
    @overload
    def series(
        self, count: int | None = ..., *, duration: float | None = ..., stamped: Literal[True], spot: Literal[False] = ...
    ) -> Iterator[SeriesFrame]:
        """The same, each frame with its index and its arrival time (time.monotonic())."""
    @overload
    def series(
        self, count: int | None = ..., *, duration: float | None = ..., stamped: Literal[False] = ..., spot: Literal[True]
    ) -> Iterator[tuple[Frame, Spot]]:
        """Each frame with its own spot, asked for right after it."""
    @overload
    def series(
        self, count: int | None = ..., *, duration: float | None = ..., stamped: Literal[True], spot: Literal[True]
    ) -> Iterator[SeriesSpotFrame]:
        """Each frame with its index, arrival time and own spot."""
