# SPDX-License-Identifier: MIT
"""The C library's series against a stray row or byte wherever the adapter puts it: the
frame it would shift is never handed out, the series ends with SKARVELO_ERROR_PROTOCOL.
Each case runs two series on one handle, the stray falling into the second: a series
of its own, which looks at its first frame afresh."""

import errno

import pytest

from strays import SPEED, STRAY_CASES, series_length, wrong_frames
from test_ctypes import ERROR_PROTOCOL, OK, Camera, lib  # noqa: F401

FIRST_SERIES = 2


def run_series(camera, count):
    """Frames until `count` or the first failure: (frames, the failing status or OK)."""
    frames = []
    if camera.request() != OK:
        return frames, camera.error.status
    for n in range(count):
        status, frame = camera.receive()
        if status != OK:
            return frames, status
        if n + 1 < count and camera.request() != OK:
            return frames + [frame], camera.error.status
        frames.append(frame)
    return frames, OK


@pytest.mark.parametrize("name, after, options", STRAY_CASES, ids=lambda v: v if isinstance(v, str) else "")
def test_series_hands_out_only_exact_frames(lib, start_adapter, name, after, options):  # noqa: F811
    adapter = start_adapter(*options)
    camera = Camera(lib, adapter.device, int(SPEED))
    assert camera.status == OK, camera.error.message
    try:
        first, status = run_series(camera, FIRST_SERIES)
        assert status == OK, camera.error.message
        second, status = run_series(camera, series_length(after) - FIRST_SERIES)
        frames = first + second
        assert wrong_frames(frames) == [], name
        assert status == ERROR_PROTOCOL, camera.error.message
        assert camera.error.errno_code == errno.EPROTO
        assert len(frames) <= after
    finally:
        camera.close()
