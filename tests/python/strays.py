# SPDX-License-Identifier: MIT
"""Where an adapter puts bytes nobody asked for into a series, as the simulated adapter's
timing options make it: the table the client, the Python module and the C library are
each run against. Every case shifts the frames after the stray if a series misses it.
"""

import numpy

from support import FRAME_BYTES, rendered

SPEED = "1000000"

# (name, after which frame (from 1), the adapter's options). Each shifts the frames after
# the stray unless the look past every frame sees it: a glance at what already waits
# does not.
STRAY_CASES = [
    ("row in a burst gap after frame 5", 5, ["--burst-gap", "2", "--stray-row", "5", "--stray-delay", "1"]),
    ("row long after frame 5, bursts", 5, ["--burst-gap", "2", "--stray-row", "5", "--stray-delay", "12"]),
    ("byte in a gap after frame 5, last byte late", 5, ["--late-last", "3", "--stray-byte", "5", "--stray-delay", "1"]),
    ("byte long after frame 5, last byte late", 5,
     ["--late-last", "3", "--stray-byte", "5", "--stray-delay", "12"]),
]
# Strays later in a series, for the client only: they take a while.
LATE_CASES = [
    ("byte in a gap after frame 50, last byte late", 50,
     ["--late-last", "3", "--stray-byte", "50", "--stray-delay", "1"]),
    ("byte in a gap after frame 200, last byte late", 200,
     ["--late-last", "3", "--stray-byte", "200", "--stray-delay", "1"]),
]

def series_length(after):
    """Long enough for the stray to shift frames, were it missed."""
    return after + 3


def wrong_frames(frames):
    """The numbers (from 0) of the frames handed out that are not the adapter's."""
    frames = list(frames)
    if not frames:
        return []
    expected = rendered(0, len(frames))
    return [i for i, (got, (want, _)) in enumerate(zip(frames, expected))
            if not numpy.array_equal(numpy.asarray(got, numpy.uint8).reshape(want.shape), want)]


def split_frames(data):
    """Whole frames from a byte stream; a cut last one is a frame too (and wrong)."""
    return [numpy.frombuffer(data[i:i + FRAME_BYTES].ljust(FRAME_BYTES, b"\0"), numpy.uint8)
            for i in range(0, len(data), FRAME_BYTES)]
