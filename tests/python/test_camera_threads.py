# SPDX-License-Identifier: MIT
"""The camera from Python in threads: two cameras, other threads running while a call
waits, one call at a time, and a call into a waiting camera refused."""

import contextlib
import os
import signal
import subprocess
import threading
import time

import numpy
import pytest

import skarvelo
from support import frame, python_child, rendered


def test_two_cameras_in_one_process(start_adapter):
    first, second = start_adapter("--unpaced", "--seed", "1"), start_adapter("--unpaced", "--seed", "7")
    with skarvelo.Camera(first.device) as one, skarvelo.Camera(second.device) as two:
        frames = [one.grab(), two.grab(), one.grab(), two.grab()]
        one.upload(preset="Raum")
        series = list(two.series(count=2))
        spot = one.spot()
    for got, (index, seed) in zip(frames, [(0, 1), (0, 7), (1, 1), (1, 7)]):
        numpy.testing.assert_array_equal(got, frame(index, seed=seed))
    for got, index in zip(series, [2, 3]):
        numpy.testing.assert_array_equal(got, frame(index, seed=7))
    brightness, y, x, threshold = rendered(1)[0][1]
    assert spot == (brightness, threshold, y, x)
    assert first.received_in_all(12) == b"**+" + bytes(skarvelo.PRESETS["Raum"]) + b"&"
    assert second.received_in_all(4) == b"****"


def test_two_cameras_in_two_threads(start_adapter):
    # In a child process, so that the first camera opens on a thread that is not the
    # main thread, as a program's worker may.
    adapters = [start_adapter("--seed", str(seed)) for seed in (3, 4)]
    code = """
import sys, threading, numpy, skarvelo
frames = {}
def take(device):
    with skarvelo.Camera(device, speed=1000000) as cam:
        frames[device] = list(cam.series(count=3))
threads = [threading.Thread(target=take, args=(device,)) for device in sys.argv[1:]]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
for device in sys.argv[1:]:
    sys.stdout.buffer.write(b"".join(f.tobytes() for f in frames[device]))
"""
    child = python_child(code, *(a.device for a in adapters), stdout=subprocess.PIPE)
    out, _ = child.communicate(timeout=60)
    assert child.returncode == 0
    assert len(out) == 6 * 120 * 128
    for n, seed in enumerate((3, 4)):
        expected = b"".join(frame(i, seed=seed).tobytes() for i in range(3))
        assert out[n * 3 * 15360:(n + 1) * 3 * 15360] == expected


def test_other_threads_run_while_a_call_waits(start_adapter):
    adapter = start_adapter("--deaf-to-grab")
    counted = []
    done = threading.Event()

    def count():
        n = 0
        while not done.is_set():
            n += 1
            time.sleep(0.001)
        counted.append(n)

    with skarvelo.Camera(adapter.device) as cam:
        counter = threading.Thread(target=count)
        counter.start()
        start = time.monotonic()
        with pytest.raises(skarvelo.LineError):
            cam.grab()
        waited = time.monotonic() - start
        done.set()
        counter.join()
    assert waited >= 0.9
    # Held the GIL for the whole wait, the counter would not have counted at all.
    assert counted[0] > 100


def test_any_thread_may_use_a_camera_one_call_at_a_time(adapter):
    # As pyserial programs do: one thread opens the port, workers use it in turn.
    (frame0, _), (frame1, (brightness, y, x, threshold)), (frame2, _) = rendered(0, 3)
    outcome = {}

    def in_a_thread(name, call):
        def run():
            try:
                outcome[name] = call()
            except Exception as error:  # shown by the assertion below
                outcome[name] = error
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()

    in_a_thread("opened", lambda: skarvelo.Camera(adapter.device))
    cam = outcome["opened"]
    assert isinstance(cam, skarvelo.Camera), outcome
    with cam:
        in_a_thread("grab", cam.grab)
        in_a_thread("series", lambda: next(cam.series(count=1)))
        in_a_thread("spot", cam.spot)
        last = cam.grab()
    assert not any(isinstance(value, Exception) for value in outcome.values()), outcome
    numpy.testing.assert_array_equal(outcome["grab"], frame0)
    numpy.testing.assert_array_equal(outcome["series"], frame1)
    assert outcome["spot"] == (brightness, threshold, y, x)
    numpy.testing.assert_array_equal(last, frame2)
    assert adapter.received_in_all(4) == b"**&*"


CALLS = {
    "grab()": lambda cam: cam.grab(),
    "spot()": lambda cam: cam.spot(),
    "upload()": lambda cam: cam.upload(preset="Tag"),
    "series()": lambda cam: next(cam.series(count=1)),
}


@contextlib.contextmanager
def calling_in(adapter, call, caller):
    """`call` comes in from a signal handler or from another thread once the adapter has
    the block's first command, while the block waits for the reply; gives the messages of
    the RuntimeErrors it raised."""
    refusals = []

    def attempt(*_):
        try:
            call()
        except RuntimeError as error:
            refusals.append(str(error))

    def come_in():
        adapter.wait_received(1)
        if caller == "a signal handler":
            os.kill(os.getpid(), signal.SIGUSR1)
        else:
            attempt()

    previous = signal.signal(signal.SIGUSR1, attempt)
    thread = threading.Thread(target=come_in)
    thread.start()
    try:
        yield refusals
    finally:
        thread.join()
        signal.signal(signal.SIGUSR1, previous)


ONE_AT_A_TIME = "{calling} while {waiting} waits: a Camera takes one call at a time; nothing was sent"


CALLS_IN = [
    ("a signal handler", "grab()", "spot()", ONE_AT_A_TIME),
    ("a signal handler", "grab()", "grab()", ONE_AT_A_TIME),
    ("a signal handler", "grab()", "upload()", ONE_AT_A_TIME),
    ("a signal handler", "grab()", "series()", ONE_AT_A_TIME),
    ("a signal handler", "series()", "spot()", ONE_AT_A_TIME),
    ("a signal handler", "series()", "series()", ONE_AT_A_TIME),
    ("another thread", "grab()", "spot()", ONE_AT_A_TIME),
    ("another thread", "grab()", "grab()", ONE_AT_A_TIME),
    ("another thread", "series()", "upload()", ONE_AT_A_TIME),
    ("another thread", "series()", "series()", ONE_AT_A_TIME),
]


@pytest.mark.parametrize("caller, waiting, calling, refusal", CALLS_IN,
                         ids=[f"{calling} from {caller} in {waiting}" for caller, waiting, calling, _ in CALLS_IN])
def test_a_call_into_a_waiting_camera_is_refused(start_adapter, caller, waiting, calling, refusal):
    # Paced at the line speed: the frame takes 1.3 s, the call comes in at its start.
    adapter = start_adapter()
    (frame0, (brightness, y, x, threshold)), = rendered(0)
    with skarvelo.Camera(adapter.device) as cam:
        with calling_in(adapter, lambda: CALLS[calling](cam), caller) as refusals:
            got = CALLS[waiting](cam)
        assert refusals == [refusal.format(calling=calling, waiting=waiting)]
        numpy.testing.assert_array_equal(got, frame0)
        # The waiting call gave the line back.
        assert cam.spot() == (brightness, threshold, y, x)
    assert adapter.received_in_all(2) == b"*&"


def test_a_series_refused_a_step_goes_on_as_it_was(start_adapter):
    adapter = start_adapter()
    with skarvelo.Camera(adapter.device) as cam:
        series = cam.series(count=2)
        with calling_in(adapter, lambda: next(series), "a signal handler") as refusals:
            grabbed = cam.grab()
        assert refusals == [ONE_AT_A_TIME.format(calling="series()", waiting="grab()")]
        taken = list(series)
    for got, index in zip([grabbed, *taken], range(3)):
        numpy.testing.assert_array_equal(got, frame(index))
    assert len(taken) == 2
    assert adapter.received_in_all(3) == b"***"
