# SPDX-License-Identifier: MIT
"""What users of pyserial and of Python's camera modules expect: the speed by position,
timeout= in seconds, `for frame in cam`, frames with their index and arrival time,
register integers held to 0..255, the OSError subclasses open() raises, a port busy
with a Camera of this very process said so, a readable port list, and a plain script
that imports nothing but skarvelo."""

import errno
import os
import pickle
import shutil
import subprocess
import sys
import time

import numpy
import pytest

import skarvelo
from support import WAIT, frame, rendered, run_python


def test_speed_by_position(start_adapter):
    adapter = start_adapter("--unpaced")
    with skarvelo.Camera(adapter.device, 230400) as cam:
        assert (cam.speed, cam.timeout) == (230400, 1.0)
        numpy.testing.assert_array_equal(cam.grab(), frame(0))


def test_a_short_timeout_ends_a_silent_grab_sooner(start_adapter):
    adapter = start_adapter("--unpaced", "--deaf-to-grab")
    with skarvelo.Camera(adapter.device, timeout=0.3) as cam:
        start = time.monotonic()
        with pytest.raises(TimeoutError) as raised:
            cam.grab()
        waited = time.monotonic() - start
    assert str(raised.value) == "time-out: nothing came within 0.3 s (0 of the 15360 bytes of the frame)"
    assert 0.25 <= waited < 0.9


def test_a_long_timeout_waits_out_a_pause_in_the_frame(start_adapter):
    # The frame stops for 1.5 s after 100 bytes: past the default, within 2.5 s.
    adapter = start_adapter("--unpaced", "--pause", "100:1500")
    with skarvelo.Camera(adapter.device, timeout=2.5) as cam:
        numpy.testing.assert_array_equal(cam.grab(), frame(0))
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(TimeoutError, match="short frame: 100 of 15360 bytes came, then nothing for 1 s"):
            cam.grab()


@pytest.mark.parametrize("timeout, error, message", [
    (0, ValueError, "timeout: 0 is not a number of seconds above 0 and at most 86400"),
    (-1.5, ValueError, "timeout: -1.5 is not"),
    (86401, ValueError, "at most 86400"),
    (float("nan"), ValueError, "timeout"),
    ("1", TypeError, "timeout: a number of seconds, not str"),
    (True, TypeError, "timeout: a number of seconds, not bool"),
])
def test_a_timeout_that_makes_no_sense_opens_nothing(adapter, hold, timeout, error, message):
    with pytest.raises(error, match=message):
        skarvelo.Camera(adapter.device, timeout=timeout)
    hold(adapter.device).release()


def test_a_camera_iterates_as_a_series(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        frames = []
        for got in cam:
            frames.append(got)
            if len(frames) == 3:
                break
        # The series left the line ready: a grab gets the next frame after the one on its way.
        numpy.testing.assert_array_equal(cam.grab(), frame(4))
    for got, (want, _) in zip(frames, rendered(0, 3)):
        numpy.testing.assert_array_equal(got, want)


def test_a_stamped_series_gives_index_and_arrival_time(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        before = time.monotonic()
        stamped = list(cam.series(count=3, stamped=True))
        after = time.monotonic()
        plain = next(iter(cam.series(count=1)))
    assert [item.index for item in stamped] == [0, 1, 2]
    times = [item.time for item in stamped]
    assert before < times[0] < times[1] < times[2] < after
    for (index, _, got), (want, _) in zip(stamped, rendered(0, 3)):
        numpy.testing.assert_array_equal(got, want)
    # Plain arrays stay the default.
    assert type(plain) is numpy.ndarray


def test_a_stamped_frame_kept_for_the_series_keeps_its_arrival(adapter):
    with skarvelo.Camera(adapter.device) as cam:
        series = cam.series(count=2, stamped=True)
        first = next(series)
        # The spot command takes the next frame off the line first and keeps it.
        cam.spot()
        asked = time.monotonic()
        second = next(series)
    assert first.index == 0 and second.index == 1
    assert first.time < second.time <= asked


@pytest.mark.parametrize("registers, message", [
    ([300] * 8, "Reg 0: 300 is outside 0 to 255; nothing was sent"),
    ([1, 2, 3, 4, 5, 6, 7, -1], "Reg 7: -1 is outside 0 to 255"),
    ([1, 2, 256, 4, 5, 6, 7, 8], "Reg 2: 256 is outside 0 to 255"),
    ([1, 2, 3, numpy.int16(-1), 5, 6, 7, 8], "Reg 3: -1 is outside 0 to 255"),
    (numpy.array([1, 2, 3, 4, 5, 1000, 7, 8]), "Reg 5: 1000 is outside 0 to 255"),
])
def test_upload_integers_lie_in_a_byte(adapter, registers, message):
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(ValueError, match=message):
            cam.upload(registers)
        # Texts keep the window's rules: their low eight bits.
        cam.upload(["256", "-1", "300", "0", "255", "$1FF", "1", "2"])
    assert adapter.received_in_all(9) == bytes([0x2B, 0, 255, 44, 0, 255, 255, 1, 2])


def test_line_errors_are_the_os_errors_open_raises(tmp_path, start_adapter):
    missing = str(tmp_path / "ttyUSB9")
    with pytest.raises(FileNotFoundError) as raised:
        skarvelo.Camera(missing)
    error = raised.value
    assert isinstance(error, skarvelo.LineError)
    assert (error.errno, error.filename, error.step) == (errno.ENOENT, missing, "open")
    assert str(error).startswith(f"cannot open {missing}: no such device")

    adapter = start_adapter("--unpaced", "--silent")
    with skarvelo.Camera(adapter.device, timeout=0.2) as cam:
        with pytest.raises(TimeoutError) as raised:
            cam.spot()
    error = raised.value
    assert isinstance(error, skarvelo.LineError) and not isinstance(error, FileNotFoundError)
    assert (error.step, error.received, error.expected) == ("read", 0, 4)
    # A copy, say to another process, is still both.
    copy = pickle.loads(pickle.dumps(error))
    assert isinstance(copy, TimeoutError) and isinstance(copy, skarvelo.LineError)
    assert (str(copy), copy.received, copy.expected) == (str(error), 0, 4)
    # Codes Python has no subclass for stay plain LineErrors.
    busy = skarvelo.LineError(errno.EBUSY, "Device or resource busy", "/dev/ttyUSB0", step="open")
    assert type(busy) is skarvelo.LineError and type(busy).__name__ == "LineError"


def test_a_refused_port_is_a_permission_error(adapter):
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root and setpriv, to run as another user")
    code = """
import sys, skarvelo
try:
    skarvelo.Camera(sys.argv[1])
except PermissionError as error:
    print(type(error).__name__, isinstance(error, skarvelo.LineError), error.step)
"""
    status, out, err = run_python(code, adapter.device,
                                  user=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
    assert (status, out, err) == (0, "LineError True open\n", "")


def test_a_port_held_by_an_earlier_camera_of_this_process_says_so(adapter):
    # A notebook cell that opens a camera, run twice.
    earlier = skarvelo.Camera(adapter.device)
    try:
        with pytest.raises(skarvelo.LineError) as raised:
            skarvelo.Camera(adapter.device)
        error = raised.value
        assert (error.errno, error.step, error.filename) == (errno.EBUSY, "open", adapter.device)
        assert "held by this process: an earlier Camera on it is still open" in str(error)
        assert str(os.getpid()) not in str(error)
        # Also under another name of the device.
        link = os.path.join(os.path.dirname(adapter.device), ".") + "/" + os.path.basename(adapter.device)
        with pytest.raises(skarvelo.LineError, match="held by this process"):
            skarvelo.Camera(link)
    finally:
        earlier.close()
    with skarvelo.Camera(adapter.device) as cam:
        numpy.testing.assert_array_equal(cam.grab(), frame(0))


def test_ports_print_as_the_client_prints_them():
    ports = skarvelo.ports()
    assert str(ports) == "\n".join(str(port) for port in ports.values())
    assert str(ports).splitlines()[0].startswith("COM1  ")
    assert ports == dict(ports) and isinstance(ports, dict)


# The script the issue found failing: nothing imported but skarvelo, as a user runs it.
PLAIN_SCRIPT = """
import sys
import skarvelo
with skarvelo.Camera(sys.argv[1]) as cam:
    cam.upload(["1", "2", "3", "4", "5", "6", "7", "8"])
    cam.upload([1, 2, 3, 4, 5, 6, 7, 8])
print("uploaded")
"""


# NumPy imports collections.abc today; one that does not must not break the module.
WITHOUT_COLLECTIONS_ABC = """
import collections, sys
import numpy
del collections.abc, sys.modules["collections.abc"]
sys.argv = sys.argv[1:]
with open(sys.argv[0]) as script:
    exec(compile(script.read(), sys.argv[0], "exec"), {"__name__": "__main__"})
"""


def test_a_plain_script_that_only_imports_skarvelo(adapter, tmp_path):
    # Run as a user runs it, in an interpreter of its own: pytest imports more first.
    script = tmp_path / "upload.py"
    script.write_text(PLAIN_SCRIPT)
    for command in ([sys.executable, str(script), adapter.device],
                    [sys.executable, "-c", WITHOUT_COLLECTIONS_ABC, str(script), adapter.device]):
        done = subprocess.run(command, capture_output=True, text=True, timeout=WAIT)
        assert (done.returncode, done.stdout, done.stderr) == (0, "uploaded\n", "")
    assert adapter.received_in_all(36) == bytes([0x2B, *range(1, 9)]) * 4
