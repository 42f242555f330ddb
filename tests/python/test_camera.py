# SPDX-License-Identifier: MIT
"""The camera from Python against the simulated adapter: frames, spot values, register
uploads, the arguments checked before anything is sent, threads and two cameras."""

import contextlib
import fractions
import gc
import glob
import json
import os
import pathlib
import re
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest

import skarvelo
from support import CLI, DEFAULT_REGISTERS, WAIT, WITH_SYSFS, frame, python_child, rendered, run_python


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


def test_ports_maps_the_com_names():
    ports = skarvelo.ports()
    assert list(ports) == ["COM1", "COM2", "COM3", "COM4"]
    assert all(port.com == name for name, port in ports.items())
    assert all(port.device is None or port.device.startswith("/") for port in ports.values())


def on_known_machine(*command):
    """The output of `command` on the serial ports of tests/support/with_sysfs.sh."""
    done = subprocess.run([WITH_SYSFS, *command], capture_output=True, text=True, timeout=WAIT)
    if done.returncode == 77:
        pytest.skip(done.stderr.strip())
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_ports_are_the_systems_records_and_read_as_the_client_prints_them():
    code = "import json, skarvelo; ports = skarvelo.ports(); print(json.dumps(ports)); print(*ports.values(), sep='\\n')"
    records, *lines = on_known_machine(sys.executable, "-c", code).splitlines()
    assert json.loads(records) == {
        "COM1": ["COM1", "/dev/ttyACM0", "Pico", 0x2e8a, 0x000a, None, "Raspberry Pi", "Pico", "1-3:1.0"],
        "COM2": ["COM2", "/dev/ttyUSB0", "FT232R USB UART", 0x0403, 0x6001, "A1B2C3", "FTDI", "FT232R USB UART",
                 "1-2:1.0"],
        "COM3": ["COM3", "/dev/ttyS0", None, None, None, None, None, None, None],
        "COM4": ["COM4", None, None, None, None, None, None, None, None],
    }
    assert lines == on_known_machine(CLI, "ports").splitlines()
    assert lines[1] == "COM2  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)"


@pytest.mark.parametrize("port, line", [
    (skarvelo.Port("COM3", None, *[None] * 7), "COM3  (no device)"),
    (skarvelo.Port("COM2", "/dev/cam\udcff", *[None] * 7), "COM2  /dev/cam\udcff"),
    (skarvelo.Port("COM1", "/dev/ttyUSB0", None, 0x1a86, 0x7523, None, None, None, None),
     "COM1  /dev/ttyUSB0  (USB 1a86:7523)"),
    (skarvelo.Port("COM1", "/dev/ttyUSB0", "Cam\udce4", 0x0403, 0x6001, "A1", None, None, None),
     "COM1  /dev/ttyUSB0  Cam\udce4 (USB 0403:6001, serial A1)"),
])
def test_a_port_reads_as_its_line(port, line):
    assert str(port) == line


@pytest.mark.parametrize("fields, error", [
    (dict(vid=0x10000, pid=1), ValueError),
    (dict(vid=-1, pid=1), ValueError),
    (dict(vid="0403", pid=1), TypeError),
    (dict(description=b"FT232R"), TypeError),
])
def test_a_port_made_by_hand_with_wrong_fields_says_which(fields, error):
    port = skarvelo.Port("COM1", "/dev/ttyUSB0", *[None] * 7)._replace(**fields)
    with pytest.raises(error, match=next(iter(fields))):
        str(port)


def test_the_module_reads_well():
    assert skarvelo.FRAME_SHAPE == (120, 128)
    assert "grab" in skarvelo.Camera.grab.__doc__
    text = __import__("pydoc").render_doc(skarvelo.Camera, renderer=__import__("pydoc").plaintext)
    for name in ("grab", "spot", "upload", "series", "close", "ports()"):
        assert name in text
    code, out, err = run_python("import skarvelo; print(skarvelo.ports())")
    assert code == 0 and out.startswith("COM1  ") and len(out.splitlines()) == 4 and err == ""


def test_opening_keeps_the_programs_locale(adapter):
    # Python takes only the character type from the environment; Qt's application object
    # would take every category (a decimal comma for numbers, in some).
    code = """
import locale, sys, skarvelo
before = locale.setlocale(locale.LC_ALL)
with skarvelo.Camera(sys.argv[1]) as cam:
    print(before == locale.setlocale(locale.LC_ALL), locale.setlocale(locale.LC_NUMERIC))
"""
    child = python_child(code, adapter.device, stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    out, _ = child.communicate(timeout=30)
    assert (child.returncode, out) == (0, "True C\n")
