# SPDX-License-Identifier: MIT
"""Failures of the port and the line as skarvelo.LineError: the system's error code and
message, the holder of a busy port, the bytes that came of a reply that did not come
whole; and the line ready again where it can be."""

import errno
import os
import pickle
import shutil
import time

import numpy
import pytest

import skarvelo
from support import frame, run_python


def test_a_missing_device(tmp_path):
    device = str(tmp_path / "ttyUSB9")
    with pytest.raises(skarvelo.LineError) as raised:
        skarvelo.Camera(device)
    error = raised.value
    assert isinstance(error, OSError)
    assert (error.errno, error.strerror, error.filename, error.step) == (
        errno.ENOENT, "No such file or directory", device, "open")
    assert str(error) == (f"cannot open {device}: no such device; is the adapter plugged in? "
                          "(skarvelo.ports() lists the ports)")


@pytest.mark.parametrize("mode, note", [
    ((), "{device} is locked by process {pid} (hold_port), lock file "),
    (("--plain",), "{device} is in use by process {pid} (hold_port)"),
])
def test_a_busy_port_names_its_holder(adapter, hold, mode, note):
    holder = hold(adapter.device, *mode)
    with pytest.raises(skarvelo.LineError) as raised:
        skarvelo.Camera(adapter.device)
    error = raised.value
    assert (error.errno, error.step, error.filename) == (errno.EBUSY, "open", adapter.device)
    expected = note.format(device=adapter.device, pid=holder.pid)
    assert len(error.holders) == 1 and error.holders[0].startswith(expected)
    assert str(error) == f"cannot open {adapter.device}: the port is busy: {error.holders[0]}"
    holder.release()
    with skarvelo.Camera(adapter.device) as cam:
        numpy.testing.assert_array_equal(cam.grab(), frame(0))
    assert adapter.received_in_all(1) == b"*"


def test_permission_denied_names_the_group(adapter):
    # The adapter's device belongs to root, readable by nobody else: run as another user.
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root and setpriv, to run as another user")
    code = """
import sys, skarvelo
try:
    skarvelo.Camera(sys.argv[1])
except skarvelo.LineError as error:
    print(error.errno, error.step)
    print(error)
"""
    status, out, err = run_python(code, adapter.device,
                                  user=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
    assert status == 0, err
    assert out.splitlines() == [
        f"{errno.EACCES} open",
        f"cannot open {adapter.device}: permission denied; your user needs to be in the dialout group "
        "(sudo adduser $USER dialout, then log in again)"]
    assert adapter.received() == b""


def test_a_grab_that_nothing_answers_times_out(start_adapter):
    adapter = start_adapter("--unpaced", "--deaf-to-grab")
    with skarvelo.Camera(adapter.device) as cam:
        start = time.monotonic()
        with pytest.raises(skarvelo.LineError) as raised:
            cam.grab()
        waited = time.monotonic() - start
        error = raised.value
        assert (error.errno, error.step, error.received, error.expected) == (errno.ETIMEDOUT, "read", 0, 15360)
        assert error.strerror == os.strerror(errno.ETIMEDOUT)
        assert str(error) == "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"
        assert 0.9 <= waited < 5.0
        # The line is ready for the next command.
        assert cam.spot()


def test_a_short_frame_is_never_returned_as_whole(start_adapter):
    adapter = start_adapter("--unpaced", "--short", "1000")
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError) as raised:
            cam.grab()
        error = raised.value
        assert (error.errno, error.received, error.expected) == (errno.ETIMEDOUT, 1000, 15360)
        assert str(error) == "short frame: 1000 of 15360 bytes came, then nothing for 1 s"
        frames = []
        with pytest.raises(skarvelo.LineError):
            for got in cam.series():
                frames.append(got)
        assert frames == []
        # Pickled, say to another process, it keeps what it says.
        copy = pickle.loads(pickle.dumps(error))
        assert isinstance(copy, skarvelo.LineError) and isinstance(copy, TimeoutError)
        assert (copy.errno, str(copy), copy.received) == (error.errno, str(error), 1000)


def test_a_spot_reply_that_does_not_come(start_adapter):
    adapter = start_adapter("--unpaced", "--silent")
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError) as raised:
            cam.spot()
    error = raised.value
    assert (error.errno, error.received, error.expected) == (errno.ETIMEDOUT, 0, 4)
    assert str(error) == "time-out: nothing came within 1 s (0 of the 4 bytes of the spot reply)"


def test_an_adapter_unplugged_mid_frame(start_adapter):
    adapter = start_adapter("--unpaced", "--hangup", "5000")
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(skarvelo.LineError) as raised:
            cam.grab()
        error = raised.value
        assert (error.errno, error.step, error.received, error.expected) == (errno.EIO, "read", 5000, 15360)
        # Every later command says the line is gone, at once.
        start = time.monotonic()
        with pytest.raises(skarvelo.LineError) as again:
            cam.spot()
        assert again.value.errno == errno.EIO
        assert time.monotonic() - start < 1.0


def test_line_error_is_an_os_error_with_the_code(adapter):
    code, out, err = run_python("""
import errno, skarvelo
try:
    skarvelo.Camera("COM9")
except OSError as error:
    print(type(error).__name__, errno.errorcode[error.errno])
""")
    assert (code, out, err) == (0, "LineError ENOENT\n", "")
