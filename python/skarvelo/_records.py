# SPDX-License-Identifier: MIT
"""What calls hand back: spots, frames of a series, spot readings and port holders."""

import collections
import collections.abc

import numpy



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
