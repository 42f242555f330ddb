# SPDX-License-Identifier: MIT
"""An adapter that does not keep to the protocol, and a camera closed under a wait: every
frame handed out is exactly the one the adapter rendered, or an error says why."""

import errno
import os
import signal
import threading
import time

import numpy
import pytest

import skarvelo
from support import frame, rendered


def test_grab_after_an_interrupted_one_waits_out_a_pause_in_the_reply(start_adapter):
    # Each frame pauses 600 ms after 4,096 bytes; Ctrl+C comes inside that pause. The
    # next grab must not take the pause for the end of the old frame.
    adapter = start_adapter("--pause", "4096:600")
    with skarvelo.Camera(adapter.device, speed=115200) as cam:
        timer = threading.Timer(0.45, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            cam.grab()
        timer.join()
        numpy.testing.assert_array_equal(cam.grab(), frame(1))


@pytest.mark.parametrize("call", ["grab", "series"])
def test_a_frame_that_runs_long_is_an_error(start_adapter, call):
    adapter = start_adapter("--unpaced", "--extra", "100")
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError) as caught:
            if call == "grab":
                cam.grab()
            else:
                next(iter(cam.series(count=3)))
        assert caught.value.errno == errno.EPROTO
        assert str(caught.value).endswith("100 bytes more than the frame's 15,360")


def test_spot_after_a_long_frame_is_the_adapters(start_adapter):
    adapter = start_adapter("--unpaced", "--extra", "100")
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError):
            cam.grab()
        spot = cam.spot()
    # The spot reply of the frame the adapter sent last, not frame bytes (its
    # rows below the picture move the spot's position, not its brightness or threshold).
    brightness, _, _, threshold = rendered(0)[0][1]
    assert (spot.brightness, spot.threshold) == (brightness, threshold)


def test_bytes_nobody_asked_for_stop_the_open(start_adapter):
    adapter = start_adapter("--chatter")
    # The open looks for a few milliseconds of quiet. On a loaded machine the simulated
    # adapter itself may stall that long between two chunks, which no real chattering
    # adapter does; an open that passes then is not this case (the first reply's own
    # check guards it), so it is tried again, a few times at most.
    refusals = []
    for _ in range(3):
        try:
            skarvelo.Camera(adapter.device, speed=115200).close()
        except skarvelo.LineError as error:
            refusals.append(error)
            break
    assert refusals, "three opens on a chattering line were all let through"
    assert "the line does not fall quiet" in str(refusals[0])


def test_close_from_another_thread_ends_the_wait(start_adapter):
    adapter = start_adapter("--silent")
    cam = skarvelo.Camera(adapter.device)
    watchdog = threading.Timer(0.2, cam.close)
    started = time.monotonic()
    watchdog.start()
    with pytest.raises(skarvelo.LineError) as caught:
        cam.grab()
    waited = time.monotonic() - started
    watchdog.join()
    assert caught.value.errno == errno.EBADF
    assert "the port was closed" in str(caught.value)
    assert waited < 0.9  # not the second of the read time-out
    assert cam.closed
    # The port is free again.
    with skarvelo.Camera(adapter.device):
        pass
