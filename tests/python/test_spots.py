# SPDX-License-Identifier: MIT
"""The spot over time from Python: readings on the simulated adapter's circle with their
times, a run as a NumPy record array, the ends by count, duration and break, and a series
whose frames each carry their own spot."""

import math
import time

import numpy

import skarvelo
from support import rendered

FAST = 1000000
CIRCLE = "20:500:60:50"


def on_circle(reading):
    return abs(math.hypot(reading.x - 60, reading.y - 50) - 20) <= 1


def test_readings_follow_the_path_in_time_order(start_adapter):
    adapter = start_adapter("--unpaced", "--spot-circle", CIRCLE)
    before = time.time()
    with skarvelo.Camera(adapter.device, FAST) as cam:
        run = list(cam.spots(count=300))
    assert len(run) == 300
    assert all(isinstance(r, skarvelo.SpotReading) and on_circle(r) and r.threshold == 128 for r in run), run[:3]
    times = [r.time for r in run]
    assert times == sorted(times)
    assert before <= run[0].wall_time <= run[-1].wall_time <= time.time()

    table = skarvelo.spot_records(run)
    assert table.dtype == skarvelo.SPOT_DTYPE
    assert table.shape == (300,)
    numpy.testing.assert_array_equal(table.x, [r.x for r in run])
    numpy.testing.assert_array_equal(table.time, times)


def test_duration_and_break_end_it_and_leave_the_line_ready(start_adapter):
    adapter = start_adapter("--unpaced", "--spot-circle", CIRCLE)
    with skarvelo.Camera(adapter.device, FAST) as cam:
        run = list(cam.spots(duration=0.6))
        assert run and all(on_circle(r) for r in run)
        assert len({(r.x, r.y) for r in run}) > 5, "the spot moves over a turn"
        for n, _ in enumerate(cam.spots()):
            if n == 10:
                break
        spot = cam.spot()
        assert abs(math.hypot(spot.x - 60, spot.y - 50) - 20) <= 1


def test_limits_are_checked_when_asked(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        for bad in ({"count": 0}, {"duration": -1.0}):
            try:
                cam.spots(**bad)
            except ValueError:
                continue
            raise AssertionError(f"{bad} was taken")


def test_each_series_frame_carries_its_own_spot(adapter):
    expected = rendered(0, 5)
    with skarvelo.Camera(adapter.device, FAST) as cam:
        pairs = list(cam.series(count=3, spot=True))
        stamped = list(cam.series(count=2, stamped=True, spot=True))
    for (got, spot), (want, want_spot) in zip(pairs, expected[:3]):
        numpy.testing.assert_array_equal(got, want)
        assert (spot.brightness, spot.y, spot.x, spot.threshold) == want_spot
    assert [s.index for s in stamped] == [0, 1]
    for record, (want, want_spot) in zip(stamped, expected[3:]):
        assert isinstance(record, skarvelo.SeriesSpotFrame)
        numpy.testing.assert_array_equal(record.frame, want)
        assert (record.spot.brightness, record.spot.y, record.spot.x, record.spot.threshold) == want_spot


def test_a_command_inside_the_loop_keeps_each_frames_own_spot(adapter):
    # cam.spot() inside the loop takes the frame on its way off the line; its own spot is
    # asked for then and kept with it.
    expected = rendered(0, 3)
    with skarvelo.Camera(adapter.device, FAST) as cam:
        for n, (got, spot) in enumerate(cam.series(count=3, spot=True)):
            cam.spot()
            numpy.testing.assert_array_equal(got, expected[n][0])
            assert (spot.brightness, spot.y, spot.x, spot.threshold) == expected[n][1]
