# SPDX-License-Identifier: MIT
"""libskarvelo.so.1 from a language that has only a C FFI: Python's ctypes, against the
simulated adapter. The library exports its C functions and nothing else."""

import ctypes
import errno
import os
import re
import subprocess
import threading
import time

import numpy
import pytest

from c_structures import Error, Holder, Spot
from support import DEFAULT_REGISTERS, FRAME_BYTES, rendered

LIBRARY = os.environ["SKARVELO_C_LIBRARY"]
HEADER = os.path.join(os.path.dirname(os.environ["SKARVELO_README"]), "include", "skarvelo.h")

OK, ERROR_ARGUMENT, ERROR_OPEN, ERROR_LINE, ERROR_TIMEOUT, ERROR_PROTOCOL, ERROR_STOPPED, ERROR_STATE = range(8)
STEP_NONE, STEP_OPEN, STEP_SETTINGS, STEP_TIMEOUTS, STEP_READ, STEP_WRITE, STEP_DISCARD = range(7)


class SpotReading(ctypes.Structure):
    _fields_ = [("spot", Spot), ("monotonic_ns", ctypes.c_int64), ("wall_time_ns", ctypes.c_int64)]


class Port(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 8), ("device", ctypes.c_char * 1024), ("details", ctypes.c_char * 1024),
                ("vendor_id", ctypes.c_int32), ("product_id", ctypes.c_int32)]


Frame = ctypes.c_uint8 * FRAME_BYTES


@pytest.fixture(scope="module")
def lib():
    lib = ctypes.CDLL(LIBRARY)
    lib.skarvelo_version.restype = ctypes.c_char_p
    lib.skarvelo_open.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int, ctypes.c_int,
                                  ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(Error)]
    lib.skarvelo_close.argtypes = [ctypes.c_void_p]
    lib.skarvelo_stop.argtypes = [ctypes.c_void_p]
    lib.skarvelo_resume.argtypes = [ctypes.c_void_p]
    lib.skarvelo_set_reply_timeout.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(Error)]
    lib.skarvelo_reply_timeout.argtypes = [ctypes.c_void_p]
    lib.skarvelo_reply_timeout.restype = ctypes.c_int32
    for name in ("skarvelo_grab", "skarvelo_receive_frame"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Error)]
    lib.skarvelo_request_frame.argtypes = [ctypes.c_void_p, ctypes.POINTER(Error)]
    lib.skarvelo_read_spot.argtypes = [ctypes.c_void_p, ctypes.POINTER(Spot), ctypes.POINTER(Error)]
    lib.skarvelo_read_spots.argtypes = [ctypes.c_void_p, ctypes.POINTER(SpotReading), ctypes.c_size_t,
                                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(Error)]
    lib.skarvelo_read_frame_spot.argtypes = [ctypes.c_void_p, ctypes.POINTER(Spot), ctypes.POINTER(Error)]
    lib.skarvelo_upload.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint8), ctypes.POINTER(Error)]
    lib.skarvelo_ports.argtypes = [ctypes.POINTER(Port), ctypes.POINTER(Error)]
    lib.skarvelo_list_ports.argtypes = [ctypes.POINTER(Port), ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t),
                                        ctypes.POINTER(Error)]
    lib.skarvelo_open_holders.argtypes = [ctypes.POINTER(Holder), ctypes.c_size_t]
    lib.skarvelo_open_holders.restype = ctypes.c_size_t
    return lib


class Camera:
    def __init__(self, lib, port, speed=115200, data_bits=8, parity=0):
        self.lib, self.handle, self.error = lib, ctypes.c_void_p(), Error()
        self.status = lib.skarvelo_open(port.encode(), speed, data_bits, parity, ctypes.byref(self.handle),
                                        ctypes.byref(self.error))

    def grab(self, size=FRAME_BYTES):
        buffer = (ctypes.c_uint8 * size)()
        status = self.lib.skarvelo_grab(self.handle, buffer, size, ctypes.byref(self.error))
        return status, numpy.frombuffer(bytes(buffer), numpy.uint8)

    def receive(self):
        buffer = Frame()
        status = self.lib.skarvelo_receive_frame(self.handle, buffer, FRAME_BYTES, ctypes.byref(self.error))
        return status, numpy.frombuffer(bytes(buffer), numpy.uint8).reshape(120, 128)

    def request(self):
        return self.lib.skarvelo_request_frame(self.handle, ctypes.byref(self.error))

    def close(self):
        self.lib.skarvelo_close(self.handle)


@pytest.fixture
def open_camera(lib):
    cameras = []

    def open_(port, **line):
        camera = Camera(lib, port, **line)
        cameras.append(camera)
        return camera

    yield open_
    for camera in cameras:
        camera.close()


def test_version(lib):
    assert lib.skarvelo_version() == b"1.0.0"
    with open(HEADER, encoding="utf-8") as header:
        macros = dict(re.findall(r"#define SKARVELO_VERSION_(MAJOR|MINOR|PATCH) (\d+)", header.read()))
    assert "{MAJOR}.{MINOR}.{PATCH}".format(**macros).encode() == lib.skarvelo_version()


def test_exports_only_its_c_functions_under_its_soname():
    dynamic = subprocess.run(["objdump", "-p", "-T", LIBRARY], check=True, text=True, stdout=subprocess.PIPE).stdout
    assert "SONAME               libskarvelo.so.1" in dynamic
    exported = sorted(line.split()[-1] for line in dynamic.splitlines() if " .text" in line and " g " in line)
    assert exported == sorted(["skarvelo_close", "skarvelo_grab", "skarvelo_list_ports", "skarvelo_open",
                               "skarvelo_open_holders", "skarvelo_ports", "skarvelo_read_frame_spot", "skarvelo_read_spot",
                               "skarvelo_read_spots", "skarvelo_receive_frame", "skarvelo_reply_timeout",
                               "skarvelo_request_frame", "skarvelo_resume", "skarvelo_set_reply_timeout",
                               "skarvelo_stop", "skarvelo_upload", "skarvelo_version"])


def test_grab_spot_upload_and_a_series_come_byte_exact(open_camera, start_adapter):
    adapter = start_adapter("--unpaced")
    camera = open_camera(adapter.device)
    assert camera.status == OK, camera.error.message
    status, frame = camera.grab()
    assert status == OK and numpy.array_equal(frame.reshape(120, 128), rendered(0)[0][0])

    spot = Spot()
    assert camera.lib.skarvelo_read_spot(camera.handle, ctypes.byref(spot), ctypes.byref(camera.error)) == OK
    brightness, y, x, threshold = rendered(0)[0][1]
    assert (spot.brightness, spot.threshold, spot.y, spot.x) == (brightness, threshold, y, x)

    night = (200, 3, 9, 1, 0, 1, 0, 2)
    assert night != DEFAULT_REGISTERS
    registers = (ctypes.c_uint8 * 8)(*night)
    assert camera.lib.skarvelo_upload(camera.handle, registers, ctypes.byref(camera.error)) == OK

    # The next grab goes out before a frame is handed on, as a series runs at the line's rate.
    expected = rendered(1, 3, night)
    assert camera.request() == OK
    for index in range(3):
        status, frame = camera.receive()
        assert status == OK, camera.error.message
        if index < 2:
            assert camera.request() == OK
        assert numpy.array_equal(frame, expected[index][0]), f"frame {index}"
    assert camera.receive()[0] == ERROR_STATE


def text(field):
    return field.decode()


@pytest.mark.parametrize("case, status, step, code, message", [
    ("missing", ERROR_OPEN, STEP_OPEN, errno.ENOENT,
     "cannot open {port}: no such device; is the adapter plugged in? (skarvelo_ports() lists the ports)"),
    ("busy", ERROR_OPEN, STEP_OPEN, errno.EBUSY, "cannot open {port}: the port is busy: "),
    ("silent", ERROR_TIMEOUT, STEP_READ, errno.ETIMEDOUT,
     "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"),
    ("short", ERROR_TIMEOUT, STEP_READ, errno.ETIMEDOUT, "short frame: 1000 of 15360 bytes came, then nothing for 1 s"),
    ("hang-up", ERROR_LINE, STEP_READ, errno.EIO,
     "the line went away after 1000 of the 15360 bytes of the frame: Input/output error"),
])
def test_each_failure_names_its_step_code_and_the_clients_line(open_camera, start_adapter, hold, tmp_path, case,
                                                               status, step, code, message):
    port = str(tmp_path / "no-such-port")
    if case == "busy":
        port = start_adapter("--unpaced").device
        hold(port)
    elif case in ("silent", "short", "hang-up"):
        options = {"silent": ["--silent"], "short": ["--short", "1000"], "hang-up": ["--hangup", "1000"]}[case]
        port = start_adapter(*options).device
    camera = open_camera(port)
    error = camera.error
    if camera.status == OK:
        before = numpy.full(FRAME_BYTES, 7, numpy.uint8)
        buffer = Frame.from_buffer_copy(before.tobytes())
        assert camera.lib.skarvelo_grab(camera.handle, buffer, FRAME_BYTES, ctypes.byref(error)) == status
        assert bytes(buffer) == before.tobytes(), "a frame that did not come whole is never handed out"
    # On Linux the system's own code and words are errno's, whoever found the failure.
    assert (error.status, error.step, error.errno_code, error.system_code) == (status, step, code, code)
    assert text(error.message).startswith(message.format(port=port))
    assert text(error.system_message) == os.strerror(code)


def open_holders(lib, room):
    """How many holders the thread's last open named, and the first `room` of them as
    (pid, program, lock file)."""
    holders = (Holder * room)()
    count = lib.skarvelo_open_holders(holders if room else None, room)
    return count, [(one.pid, text(one.program), text(one.lock_file)) for one in holders[:min(room, count)]]


@pytest.mark.parametrize("mode, locked", [((), True), (("--plain",), False)], ids=["lock file", "bare open"])
def test_a_busy_ports_holders_come_as_data(lib, open_camera, start_adapter, hold, mode, locked):
    adapter = start_adapter("--unpaced")
    holder = hold(adapter.device, *mode)
    camera = open_camera(adapter.device)
    assert (camera.status, camera.error.errno_code) == (ERROR_OPEN, errno.EBUSY), camera.error.message
    assert open_holders(lib, 0) == (1, [])
    count, [(pid, program, lock_file)] = open_holders(lib, 4)
    assert (count, pid, program) == (1, holder.pid, "hold_port")
    # The message names the same holder, and its lock file where it has one.
    assert f"process {pid} (hold_port)" in text(camera.error.message)
    assert bool(lock_file) == locked and lock_file in text(camera.error.message)

    # Another thread has its own: none, as it opened nothing.
    elsewhere = []
    thread = threading.Thread(target=lambda: elsewhere.append(open_holders(lib, 4)))
    thread.start()
    thread.join()
    assert elsewhere == [(0, [])]

    # The next open replaces them.
    holder.release()
    assert open_camera(adapter.device).status == OK
    assert open_holders(lib, 4) == (0, [])


def test_arguments_are_checked_before_the_line(lib, open_camera, start_adapter):
    adapter = start_adapter("--unpaced")
    assert Camera(lib, adapter.device, data_bits=9).status == ERROR_ARGUMENT
    camera = open_camera(adapter.device)
    status, _ = camera.grab(size=FRAME_BYTES - 1)
    assert (status, text(camera.error.message)) == (ERROR_ARGUMENT, "the frame buffer must hold 15,360 bytes")
    assert lib.skarvelo_grab(None, Frame(), FRAME_BYTES, None) == ERROR_ARGUMENT
    assert adapter.received() == b""


def test_stop_from_another_thread_ends_a_wait_at_once(open_camera, start_adapter):
    camera = open_camera(start_adapter("--deaf-to-grab").device)
    assert camera.status == OK
    stopper = threading.Timer(0.3, camera.lib.skarvelo_stop, [camera.handle])
    started = time.monotonic()
    stopper.start()
    status, _ = camera.grab()
    took = time.monotonic() - started
    stopper.join()
    assert status == ERROR_STOPPED
    assert took < 0.9, "within the reply's one-second time-out"
    assert camera.grab()[0] == ERROR_STOPPED


def test_after_a_stop_resume_goes_on_with_an_exact_frame(open_camera, start_adapter):
    # Paced: a frame takes over a second at 115200 bit/s, and the stop cuts it.
    adapter = start_adapter()
    camera = open_camera(adapter.device)
    assert camera.status == OK
    adapter.wait_for(lambda: True, "start")
    stopper = threading.Timer(0.3, camera.lib.skarvelo_stop, [camera.handle])
    stopper.start()
    assert camera.grab()[0] == ERROR_STOPPED
    stopper.join()
    assert camera.grab()[0] == ERROR_STOPPED, "a stop holds until resumed"
    camera.lib.skarvelo_resume(camera.handle)
    status, frame = camera.grab()
    assert status == OK, text(camera.error.message)
    # The cut frame was thrown away: the next is the adapter's second, whole.
    assert numpy.array_equal(frame.reshape(120, 128), rendered(1)[0][0])
    # A stop while no call runs holds for the next call alone, until resumed.
    camera.lib.skarvelo_stop(camera.handle)
    assert camera.grab()[0] == ERROR_STOPPED
    camera.lib.skarvelo_resume(camera.handle)
    assert camera.grab()[0] == OK


def test_the_reply_time_out_is_set_per_handle(lib, open_camera, start_adapter):
    camera = open_camera(start_adapter("--silent").device)
    assert lib.skarvelo_reply_timeout(camera.handle) == 1000
    error = Error()
    for wrong in (0, -1, 86_400_001):
        assert lib.skarvelo_set_reply_timeout(camera.handle, wrong, ctypes.byref(error)) == ERROR_ARGUMENT, wrong
        assert text(error.message) == "the reply time-out must be 1 to 86,400,000 ms"
    assert lib.skarvelo_set_reply_timeout(None, 300, ctypes.byref(error)) == ERROR_ARGUMENT
    assert lib.skarvelo_set_reply_timeout(camera.handle, 300, ctypes.byref(error)) == OK
    assert lib.skarvelo_reply_timeout(camera.handle) == 300
    assert camera.grab()[0] == ERROR_TIMEOUT
    assert text(camera.error.message) == "time-out: nothing came within 0.3 s (0 of the 15360 bytes of the frame)"


def test_after_a_hang_up_every_call_reports_the_line(open_camera, start_adapter):
    camera = open_camera(start_adapter("--unpaced", "--hangup", "1000").device)
    assert camera.grab()[0] == ERROR_LINE
    error = camera.error
    later = [
        ("grab", lambda: camera.grab()[0]),
        ("request", camera.request),
        ("spot", lambda: camera.lib.skarvelo_read_spot(camera.handle, ctypes.byref(Spot()), ctypes.byref(error))),
        ("upload", lambda: camera.lib.skarvelo_upload(camera.handle, (ctypes.c_uint8 * 8)(*DEFAULT_REGISTERS),
                                                      ctypes.byref(error))),
    ]
    for name, call in later:
        assert (call(), error.errno_code) == (ERROR_LINE, errno.EIO), f"{name}: {text(error.message)}"
        assert "the line went away" in text(error.message) or "Input/output error" in text(error.message), name


def test_handles_on_separate_threads_are_independent(open_camera, start_adapter):
    adapters = [start_adapter("--unpaced") for _ in range(3)]
    cameras = [open_camera(adapter.device) for adapter in adapters]
    results = [None] * len(cameras)

    def grab_three(index):
        results[index] = [cameras[index].grab() for _ in range(3)]

    threads = [threading.Thread(target=grab_three, args=(i,)) for i in range(len(cameras))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    expected = rendered(0, 3)
    for grabs in results:
        assert [status for status, _ in grabs] == [OK] * 3
        for (_, frame), (want, _) in zip(grabs, expected):
            assert numpy.array_equal(frame.reshape(120, 128), want)


def test_ports_lists_com1_to_com4(lib):
    ports = (Port * 4)()
    error = Error()
    assert lib.skarvelo_ports(ports, ctypes.byref(error)) == OK
    assert [port.name for port in ports] == [b"COM1", b"COM2", b"COM3", b"COM4"]


def port_fields(port):
    return (port.name, port.device, port.details, port.vendor_id, port.product_id)


def test_list_ports_gives_what_ports_gives_however_much_room_there_is(lib):
    fixed = (Port * 4)()
    error = Error()
    assert lib.skarvelo_ports(fixed, ctypes.byref(error)) == OK
    count = ctypes.c_size_t(99)
    assert lib.skarvelo_list_ports(None, 0, ctypes.byref(count), ctypes.byref(error)) == OK
    assert count.value == 4
    for room in (2, 4, 6):
        ports = (Port * room)()
        count = ctypes.c_size_t(0)
        assert lib.skarvelo_list_ports(ports, room, ctypes.byref(count), ctypes.byref(error)) == OK, error.message
        assert count.value == 4
        filled = min(room, 4)
        assert [port_fields(p) for p in ports[:filled]] == [port_fields(p) for p in fixed[:filled]]
        # Nothing is written past the ports there are.
        assert all(port_fields(p) == (b"", b"", b"", 0, 0) for p in ports[filled:])


@pytest.mark.parametrize("ports, room, count, message", [
    (None, 0, None, b"no place for the count"),
    (None, 3, ctypes.c_size_t(), b"no place for the ports"),
])
def test_list_ports_without_a_place_is_an_argument_error(lib, ports, room, count, message):
    error = Error()
    status = lib.skarvelo_list_ports(ports, room, ctypes.byref(count) if count is not None else None,
                                     ctypes.byref(error))
    assert (status, error.status) == (ERROR_ARGUMENT, ERROR_ARGUMENT)
    assert message in error.message, error.message


def test_spot_readings_come_with_their_times(open_camera, start_adapter):
    adapter = start_adapter("--unpaced", "--spot-circle", "20:500:60:50")
    camera = open_camera(adapter.device, speed=1000000)
    assert camera.status == OK, camera.error.message
    readings, filled = (SpotReading * 1000)(), ctypes.c_size_t()
    taken = []
    before = time.time_ns()
    while len(taken) < 300:
        status = camera.lib.skarvelo_read_spots(camera.handle, readings, 1000, ctypes.byref(filled),
                                                ctypes.byref(camera.error))
        assert status == OK, camera.error.message
        assert 1 <= filled.value <= 256, "about 10 ms of the line per call"
        taken += [(r.spot.x, r.spot.y, r.monotonic_ns, r.wall_time_ns) for r in readings[:filled.value]]
    assert all(abs(((x - 60) ** 2 + (y - 50) ** 2) ** 0.5 - 20) <= 1 for x, y, _, _ in taken)
    monotonic = [m for _, _, m, _ in taken]
    assert monotonic == sorted(monotonic)
    assert before - 10**9 <= taken[0][3] <= taken[-1][3] <= time.time_ns() + 10**9
    status = camera.lib.skarvelo_read_spots(camera.handle, readings, 0, ctypes.byref(filled),
                                            ctypes.byref(camera.error))
    assert status == ERROR_ARGUMENT


def test_a_series_frame_with_its_own_spot(open_camera, start_adapter):
    camera = open_camera(start_adapter("--unpaced").device)
    assert camera.status == OK, camera.error.message
    expected = rendered(0, 3)
    spot = Spot()
    assert camera.request() == OK
    for n in range(3):
        status, frame = camera.receive()
        assert status == OK, camera.error.message
        assert camera.lib.skarvelo_read_frame_spot(camera.handle, ctypes.byref(spot), ctypes.byref(camera.error)) == OK
        if n < 2:
            assert camera.request() == OK
        assert numpy.array_equal(frame, expected[n][0])
        assert (spot.brightness, spot.y, spot.x, spot.threshold) == expected[n][1]
