# SPDX-License-Identifier: MIT
"""The camera from Python against the simulated adapter: frames, spot values, register
uploads, the arguments and line settings checked before anything is sent, and a closed
camera. Threads and two cameras: test_camera_threads.py; the ports and the module itself:
test_camera_ports_and_module.py."""

import contextlib
import fractions
import gc
import glob
import os
import pathlib
import re
import time

import numpy
import pytest

import skarvelo
from support import DEFAULT_REGISTERS, frame, rendered


def test_grab_is_byte_exact_and_owns_its_data(adapter):
    expected = rendered(0, 2)
    with skarvelo.Camera(adapter.device) as cam:
        first = cam.grab()
        second = cam.grab()
    assert first.shape == (120, 128) and first.dtype == numpy.uint8
    assert first.flags.c_contiguous and first.flags.writeable
    assert first.flags.owndata and first.base is None
    numpy.testing.assert_array_equal(first, expected[0][0])
    numpy.testing.assert_array_equal(second, expected[1][0])
    assert adapter.received_in_all(2) == b"**"

    # The frames outlive the camera and its link.
    del cam
    gc.collect()
    first[0, 0] = 255 - first[0, 0]
    assert first[0, 0] != expected[0][0][0, 0]
    numpy.testing.assert_array_equal(second, expected[1][0])


def test_spot_names_the_values_of_the_reply(adapter):
    (frame0, (brightness, y, x, threshold)), (_, spot1) = rendered(0, 2)
    with skarvelo.Camera(adapter.device) as cam:
        # Before the first grab: about the frame the next grab sends.
        before = cam.spot()
        cam.grab()
        after = cam.spot()
        cam.grab()
        later = cam.spot()
    assert before == after == skarvelo.Spot(brightness, threshold, y, x)
    assert after.brightness == frame0.max() and after.threshold == threshold and (after.y, after.x) == (y, x)
    assert later == skarvelo.Spot(spot1[0], spot1[3], spot1[1], spot1[2])
    assert adapter.received_in_all(5) == b"&*&*&"


@pytest.mark.parametrize("call, sent", [
    ("upload([128, 14, 6, 0, 1, 0, 1, 7])", [128, 14, 6, 0, 1, 0, 1, 7]),
    ("upload(preset='Nacht')", [160, 14, 255, 255, 1, 0, 1, 71]),
    ("upload(preset='extr')", [63, 230, 10, 0, 1, 0, 1, 243]),
    # The window's integer rules: each text's low eight bits.
    ("upload(['256', '-1', '$1F', '0x1f', ' 12', '014', '-128', '-2147483648'])", [0, 255, 31, 31, 12, 14, 128, 0]),
    ("upload(['x2A', 'X26', '+43', '$FFFFFFFF', '0X0', '0', '$80', '7'])", [42, 38, 43, 255, 0, 0, 128, 7]),
    ("upload([0, 255, numpy.uint8(255), numpy.int16(0), 42, 38, 43, 0])", [0, 255, 255, 0, 42, 38, 43, 0]),
    ("upload(numpy.array([1, 2, 3, 4, 5, 6, 7, 8], numpy.uint8))", [1, 2, 3, 4, 5, 6, 7, 8]),
    ("upload((numpy.int64(200), '201', 202, 203, 204, 205, 206, 207))", [200, 201, 202, 203, 204, 205, 206, 207]),
    ("upload(range(100, 108))", [100, 101, 102, 103, 104, 105, 106, 107]),
])
def test_upload_puts_the_register_bytes_on_the_wire(adapter, call, sent):
    with skarvelo.Camera(adapter.device) as cam:
        eval("cam." + call, {"cam": cam, "numpy": numpy})
        assert adapter.wait_received(9) == bytes([0x2B] + sent)
        # The adapter took them: the next frame shows them.
        numpy.testing.assert_array_equal(cam.grab(), frame(0, sent))


def test_presets_are_the_windows():
    assert dict(skarvelo.PRESETS) == {
        "Tag": (128, 2, 1, 0, 1, 0, 3, 6),
        "Nacht": (160, 14, 255, 255, 1, 0, 1, 71),
        "Extr": (63, 230, 10, 0, 1, 0, 1, 243),
        "Raum": (128, 2, 20, 0, 1, 0, 3, 6),
    }
    with pytest.raises(TypeError):
        skarvelo.PRESETS["Tag"] = DEFAULT_REGISTERS


@pytest.mark.parametrize("call, error, message", [
    ("upload([128, 14, 6, '12 ', 1, 0, 1, 7])", ValueError, "Reg 3: '12 ' is not a valid integer value; nothing was sent"),
    ("upload([128, 14, 6, 0, 1, '', 1, 7])", ValueError, "Reg 5: '' is not a valid integer value"),
    ("upload(['2147483648', 14, 6, 0, 1, 0, 1, 7])", ValueError, "Reg 0: '2147483648' is not a valid integer"),
    ("upload([1, 2, 3, 4, 5, 6, 7, '-$10'])", ValueError, "Reg 7: '-$10' is not a valid integer value"),
    ("upload([1, 2, 3, 4, 5, 6, 7, 2**31])", ValueError, "Reg 7: 2147483648 is outside 0 to 255"),
    ("upload([1, 2, 3, 4, 5, 6, 7])", ValueError, "7 values given, the camera has 8 registers"),
    ("upload([1, 2, 3, 4, 5, 6, 7, 8, 9])", ValueError, "9 values given"),
    ("upload([1, 2, 3, 4.0, 5, 6, 7, 8])", TypeError, "Reg 3: float is neither an integer nor a text"),
    ("upload([1, 2, 3, True, 5, 6, 7, 8])", TypeError, "Reg 3: bool"),
    ("upload([1, 2, 3, b'4', 5, 6, 7, 8])", TypeError, "Reg 3: bytes"),
    ("upload('128,14,6,0,1,0,1,7')", TypeError, "not str"),
    ("upload(8)", TypeError, "not int"),
    # Only a sequence says which value is which register.
    ("upload(dict(enumerate(DEFAULT_REGISTERS)))", TypeError,
     "upload() takes a sequence of eight values, not dict; nothing was sent"),
    ("upload(set(range(8)))", TypeError, "upload() takes a sequence of eight values, not set"),
    ("upload(iter(DEFAULT_REGISTERS))", TypeError, "not tuple_iterator"),
    ("upload(value for value in DEFAULT_REGISTERS)", TypeError, "not generator"),
    ("upload(bytes(DEFAULT_REGISTERS))", TypeError, "not bytes"),
    ("upload(memoryview(bytes(DEFAULT_REGISTERS)))", TypeError, "not memoryview"),
    ("upload(numpy.array([DEFAULT_REGISTERS]))", TypeError, "not a 2-dimensional ndarray"),
    ("upload(numpy.int64(8))", TypeError, "not int64"),
    # Numbers beyond any range: ValueError, whatever their size.
    ("upload([1, 2, 3, 4, 5, 6, 7, 10**400])", ValueError, "Reg 7: a number 401 characters long is outside"),
    ("upload([1, 2, 3, 4, 5, 6, 7, -10**5000])", ValueError, "Reg 7: a number too long to show is outside"),
    ("series(count=10**5000)", ValueError, "count: a number too long to show is not a number of frames from 1"),
    ("series(duration=10**400)", ValueError,
     "duration: a number 401 characters long is not a number of seconds above 0 and below 1.8e308"),
    ("series(duration=-10**400)", ValueError, "duration: a number 402 characters long is not"),
    ("series(duration=Fraction(10**400, 3))", ValueError, "duration: a number 403 characters long"),
    ("upload()", TypeError, "the registers or preset="),
    ("upload(DEFAULT_REGISTERS, preset='Tag')", TypeError, "one of them"),
    ("upload(preset='Morgen')", ValueError, "'Morgen' is none of Tag, Nacht, Extr, Raum"),
    ("upload(preset=1)", TypeError, "preset"),
    ("series(count=0)", ValueError, "count: 0"),
    ("series(count=2.0)", TypeError, "count: an integer"),
    ("series(duration=0)", ValueError, "duration"),
    ("series(duration=float('nan'))", ValueError, "duration"),
    ("series(duration=float('inf'))", ValueError, "duration"),
    ("series(duration='1')", TypeError, "duration"),
    ("series(count=1, duration=1)", TypeError, "not both"),
])
def test_bad_arguments_raise_before_anything_is_sent(adapter, call, error, message):
    with skarvelo.Camera(adapter.device) as cam:
        with pytest.raises(error, match=re.escape(message)):
            eval("cam." + call, {"cam": cam, "DEFAULT_REGISTERS": DEFAULT_REGISTERS, "numpy": numpy,
                                 "Fraction": fractions.Fraction})
        # Whatever the series would have sent goes only when it runs; nothing went out.
        time.sleep(0.2)
        assert adapter.received() == b""
        assert cam.spot()
    assert adapter.received_in_all(1) == b"&"


@pytest.mark.parametrize("arguments, error, message", [
    (dict(port=3), TypeError, "port: a device or COM1..COM4, not int"),
    (dict(port=""), ValueError, "port: no device given"),
    (dict(speed=0), ValueError, "speed: 0 is not a line speed"),
    (dict(speed=2**31), ValueError, "speed"),
    (dict(speed="115200"), TypeError, "speed: an integer, not str"),
    (dict(speed=True), TypeError, "speed: an integer, not bool"),
    (dict(speed=10**5000), ValueError, "speed: a number too long to show is not a line speed"),
    (dict(data_bits=9), ValueError, "data_bits: 9 is not 5, 6, 7 or 8"),
    (dict(data_bits=4), ValueError, "data_bits"),
    (dict(data_bits=-10**400), ValueError, "data_bits: a number 402 characters long is not 5, 6, 7 or 8"),
    (dict(parity="Mark"), ValueError, "parity: 'Mark' is none of None, Odd, Even"),
    (dict(parity="Odd "), ValueError, "parity: 'Odd ' is none of None, Odd, Even"),
    (dict(parity="M"), ValueError, "parity: 'M' is none of None, Odd, Even (or N, O, E)"),
    (dict(parity="NE"), ValueError, "parity: 'NE' is none of None, Odd, Even (or N, O, E)"),
    (dict(parity="\udcff"), ValueError, "parity: '\\udcff' is none of None, Odd, Even"),
    (dict(parity=None), TypeError, "parity: a text"),
])
def test_bad_line_settings_open_nothing(adapter, hold, arguments, error, message):
    arguments.setdefault("port", adapter.device)
    with pytest.raises(error, match=re.escape(message)):
        skarvelo.Camera(**arguments)
    # The port was not taken.
    hold(adapter.device).release()


@pytest.mark.parametrize("given, parity", [("N", "None"), ("o", "Odd"), ("E", "Even"), ("EVEN", "Even")])
def test_parity_by_pyserial_letter_or_by_name(adapter, given, parity):
    with skarvelo.Camera(adapter.device, parity=given) as cam:
        assert cam.parity == parity
        numpy.testing.assert_array_equal(cam.grab(), frame(0))


def test_line_settings_in_any_case_and_as_paths(adapter):
    import pathlib
    with skarvelo.Camera(pathlib.Path(adapter.device), speed=230400, data_bits=8, parity="none") as cam:
        assert (cam.speed, cam.data_bits, cam.parity, cam.device) == (230400, 8, "None", adapter.device)
        assert "open" in repr(cam)
    assert cam.closed and "closed" in repr(cam)
    with skarvelo.Camera(adapter.device.encode()) as cam:
        numpy.testing.assert_array_equal(cam.grab(), frame(0))


# Where serial programs, ours among them, may put a port's lock file.
LOCK_FOLDERS = ("/var/lock", "/run/lock", "/var/lock/lockdev", "/tmp", "/var/tmp")


def own_lock_files():
    """The lock files that name this process as their holder."""
    found = set()
    for path in {os.path.realpath(p) for folder in LOCK_FOLDERS for p in glob.glob(f"{folder}/LCK..*")}:
        with contextlib.suppress(OSError), open(path, "rb") as file:
            if file.readline().strip() == str(os.getpid()).encode():
                found.add(path)
    return found


@pytest.fixture
def new_lock_files():
    """The lock files of this process made since the test began; removed after it."""
    before = own_lock_files()
    yield lambda: own_lock_files() - before
    for path in own_lock_files() - before:
        os.unlink(path)


@pytest.mark.parametrize("port", [
    lambda device: device + "\0junk",
    lambda device: (device + "\0").encode(),
    lambda device: pathlib.Path(device + "\0junk"),
    lambda device: "\0",
    lambda device: "COM1\0",
], ids=["str", "bytes", "path", "nul alone", "com name"])
def test_a_nul_in_the_port_opens_nothing(adapter, new_lock_files, port):
    # The system reads a name only up to a NUL: the device before it would open.
    with pytest.raises(ValueError, match="port: .* holds a NUL character, which no device name has"):
        skarvelo.Camera(port(adapter.device))
    assert new_lock_files() == set()


def test_a_closed_camera_says_so(adapter):
    cam = skarvelo.Camera(adapter.device)
    cam.close()
    cam.close()
    for call in (cam.grab, cam.spot, lambda: cam.upload(preset="Tag"), cam.series, cam.__enter__):
        with pytest.raises(ValueError, match="the camera is closed"):
            call()
    assert adapter.received() == b""
