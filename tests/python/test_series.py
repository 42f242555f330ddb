# SPDX-License-Identifier: MIT
"""Series from Python: by count, by duration, until break or Ctrl+C; the next grab goes
out the moment a frame is complete, and the line is ready after whatever ended it."""

import errno
import os
import signal
import subprocess
import threading
import time

import numpy
import pytest

import skarvelo
from support import frame, python_child, rendered

# A frame at 1,000,000 bit/s takes about 0.154 s.
FAST = 1000000


def assert_frames(frames, first, seed=1):
    expected = rendered(first, len(frames), seed=seed)
    for got, (want, _) in zip(frames, expected):
        numpy.testing.assert_array_equal(got, want)


def test_count_takes_that_many_frames_and_no_more(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        frames = list(cam.series(count=3))
        time.sleep(0.2)
        assert adapter.received_in_all(3) == b"***"
        assert len(frames) == 3
        assert_frames(frames, 0)
        numpy.testing.assert_array_equal(cam.grab(), frame(3))


def test_the_next_grab_goes_out_before_a_frame_is_handed_on(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        for n, _ in enumerate(cam.series(count=2)):
            # The loop has the first frame; the grab for the second is already out.
            if n == 0:
                assert adapter.received_in_all(2) == b"**"


def test_duration_starts_no_frame_after_it(start_adapter):
    adapter = start_adapter()
    with skarvelo.Camera(adapter.device, speed=FAST) as cam:
        start = time.monotonic()
        frames = list(cam.series(duration=0.5))
        elapsed = time.monotonic() - start
        time.sleep(0.3)
        # Every grab sent was read: none is left on its way.
        assert adapter.received_in_all(len(frames)) == b"*" * len(frames)
    assert elapsed >= 0.5
    assert len(frames) >= 2
    assert_frames(frames, 0)


def test_break_leaves_the_line_ready(start_adapter):
    adapter = start_adapter()
    with skarvelo.Camera(adapter.device, speed=FAST) as cam:
        for first in cam.series():
            break
        # The frame on its way when the loop ended is taken off the line, not spliced
        # into the next.
        numpy.testing.assert_array_equal(cam.grab(), frame(2))
        assert cam.spot()
    numpy.testing.assert_array_equal(first, frame(0))
    assert adapter.received_in_all(4) == b"***&"


def test_commands_inside_a_series_keep_its_frames(adapter):
    spots = []
    with skarvelo.Camera(adapter.device) as cam:
        frames = []
        for got in cam.series(count=3):
            frames.append(got)
            spots.append(cam.spot())
    assert_frames(frames, 0)
    # The spot describes the frame sent last: the one on its way, then the last frame.
    expected = [rendered(i)[0][1] for i in (1, 2, 2)]
    assert [(s.brightness, s.y, s.x, s.threshold) for s in spots] == expected


def test_two_series_on_one_camera_take_turns(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        a, b = cam.series(count=2), cam.series(count=2)
        taken = [next(a), next(b), next(a), next(b)]
        assert list(a) == [] and list(b) == []
    assert_frames([taken[0], taken[2], taken[1], taken[3]], 0)


def test_unplugged_mid_series_keeps_the_frames_yielded(start_adapter):
    adapter = start_adapter("--unpaced", "--hangup", str(2 * 15360 + 5000))
    frames = []
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError) as raised:
            for got in cam.series():
                frames.append(got)
    assert len(frames) == 2
    assert_frames(frames, 0)
    error = raised.value
    assert (error.errno, error.step, error.received, error.expected) == (errno.EIO, "read", 5000, 15360)
    assert str(error) == "the line went away after 5000 of the 15360 bytes of the frame: Input/output error"


def test_an_interrupted_frame_is_never_spliced_into_the_next(start_adapter):
    adapter = start_adapter()
    with skarvelo.Camera(adapter.device, speed=230400) as cam:
        # The frame takes 0.67 s; Ctrl+C comes in the middle of it.
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            cam.grab()
        timer.join()
        numpy.testing.assert_array_equal(cam.grab(), frame(1))
    assert adapter.received_in_all(2) == b"**"


CTRL_C = """
import sys, time, skarvelo
with skarvelo.Camera(sys.argv[1], speed=9600) as cam:
    print("open")
    try:
        if sys.argv[2] == "grab":
            cam.grab()
        else:
            for frame in cam.series():
                pass
    except KeyboardInterrupt:
        print("interrupted", time.monotonic())
print("closed")
"""


@pytest.mark.parametrize("call", ["grab", "series"])
def test_ctrl_c_ends_a_grab_or_series_within_the_read_time_out(start_adapter, hold, call):
    # At 9600 bit/s a frame takes 16 s: only a wait that asks for Ctrl+C ends sooner.
    adapter = start_adapter()
    child = python_child(CTRL_C, adapter.device, call, stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "open\n"
        adapter.wait_received(1)
        time.sleep(0.3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        words = child.stdout.readline().split()
        assert words[0] == "interrupted"
        assert float(words[1]) - sent < 2.0
        assert child.stdout.readline() == "closed\n"
        assert child.wait(timeout=10) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
    # The port was closed cleanly: another program may have it now.
    hold(adapter.device).release()
    assert adapter.received_in_all(1) == b"*"
