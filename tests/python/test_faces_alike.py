# SPDX-License-Identifier: MIT
"""One table of cases, run against the C library (ctypes), the Python module and the
client alike, each against the simulated adapter on a pseudo-terminal: every face must
give the same answer, since the rule behind each is written once, in link/.

The client runs one command per process, so it can send no command while a frame of its
series is on its way: it takes the rows it can (a series stopped and started again is two
runs), and the rows it cannot are marked so."""

import ctypes
import errno
import os
import re
import subprocess

import numpy
import pytest

import skarvelo
from c_structures import Error, Holder, Spot
from support import CLI, FRAME_BYTES, WAIT, rendered

LIBRARY = os.environ.get("SKARVELO_C_LIBRARY", "libskarvelo.so.1")
OK = 0


def spot_of(index):
    """Frame `index`'s spot as (brightness, threshold, y, x)."""
    brightness, y, x, threshold = rendered(index)[0][1]
    return (brightness, threshold, y, x)


def frame_numbers(frames, first=0, count=8):
    """Which of the adapter's frames each one is; None for one that is none of them."""
    known = [want for want, _ in rendered(first, count)]
    return [next((first + i for i, want in enumerate(known) if numpy.array_equal(got, want)), None)
            for got in frames]


class Refused(Exception):
    """A face's refusal, as the answer a case compares: the errno value, the message, and
    for a busy port its holders as (pid, program, lock file)."""


class CFace:
    name = "C"

    def __init__(self, device, speed=115200, data_bits=8):
        self.lib = ctypes.CDLL(LIBRARY)
        self.lib.skarvelo_open.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(Error)]
        self.lib.skarvelo_close.argtypes = [ctypes.c_void_p]
        for name in ("skarvelo_grab", "skarvelo_receive_frame"):
            getattr(self.lib, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                                ctypes.POINTER(Error)]
        self.lib.skarvelo_request_frame.argtypes = [ctypes.c_void_p, ctypes.POINTER(Error)]
        self.lib.skarvelo_read_spot.argtypes = [ctypes.c_void_p, ctypes.POINTER(Spot), ctypes.POINTER(Error)]
        self.lib.skarvelo_open_holders.argtypes = [ctypes.POINTER(Holder), ctypes.c_size_t]
        self.lib.skarvelo_open_holders.restype = ctypes.c_size_t
        self.handle, self.error = ctypes.c_void_p(), Error()
        status = self.lib.skarvelo_open(device.encode(), speed, data_bits, 0, ctypes.byref(self.handle),
                                        ctypes.byref(self.error))
        if status != OK:
            raise Refused(self.error.errno_code, self.error.message.decode(), self.open_holders())

    def open_holders(self):
        holders = (Holder * self.lib.skarvelo_open_holders(None, 0))()
        count = self.lib.skarvelo_open_holders(holders, len(holders))
        return [(one.pid, one.program.decode(), one.lock_file.decode()) for one in holders[:count]]

    def check(self, status):
        if status != OK:
            raise Refused(self.error.errno_code, self.error.message.decode())

    def frame(self, call):
        buffer = (ctypes.c_uint8 * FRAME_BYTES)()
        self.check(call(self.handle, buffer, FRAME_BYTES, ctypes.byref(self.error)))
        return numpy.frombuffer(bytes(buffer), numpy.uint8).reshape(120, 128)

    def series(self, count, inside=None):
        """Frames of a series, the next requested before one is handed on; `inside` runs
        after the first frame, while the second is on its way."""
        frames, other = [], None
        self.check(self.lib.skarvelo_request_frame(self.handle, ctypes.byref(self.error)))
        for index in range(count):
            frames.append(self.frame(self.lib.skarvelo_receive_frame))
            if index + 1 < count:
                self.check(self.lib.skarvelo_request_frame(self.handle, ctypes.byref(self.error)))
            if index == 0 and inside:
                other = inside()
        return frames, other

    def spot(self):
        spot = Spot()
        self.check(self.lib.skarvelo_read_spot(self.handle, ctypes.byref(spot), ctypes.byref(self.error)))
        return (spot.brightness, spot.threshold, spot.y, spot.x)

    def grab(self):
        return self.frame(self.lib.skarvelo_grab)

    def close(self):
        self.lib.skarvelo_close(self.handle)


class PythonFace:
    name = "Python"

    def __init__(self, device, speed=115200, data_bits=8):
        try:
            self.camera = skarvelo.Camera(device, speed, data_bits=data_bits)
        except (skarvelo.LineError, ValueError) as error:
            held_by = [tuple(holder) for holder in getattr(error, "held_by", ())]
            raise Refused(getattr(error, "errno", None), str(error), held_by) from None

    def series(self, count, inside=None):
        frames, other = [], None
        for index, got in enumerate(self.camera.series(count)):
            frames.append(got)
            if index == 0 and inside:
                other = inside()
        return frames, other

    def spot(self):
        return tuple(self.camera.spot())

    def grab(self):
        return self.camera.grab()

    def close(self):
        self.camera.close()


class ClientFace:
    """skarvelo-cli, a process per command."""
    name = "client"

    def __init__(self, device, speed=115200, data_bits=8):
        self.line = ["--port", device, "--speed", str(speed), "--data-bits", str(data_bits)]
        # The client checks its line before it opens anything: a run shows it.
        run = subprocess.run([CLI, "spot", *self.line], capture_output=True, timeout=WAIT)
        if run.returncode != 0:
            message = run.stderr.decode().strip().splitlines()[0].removeprefix("skarvelo-cli: ")
            raise Refused(errno.EBUSY if "busy" in message else None, message, holders_named(message))

    @staticmethod
    def spot():
        pytest.skip("the client sends no other command while its series runs")

    grab = spot

    def series(self, count, inside=None):
        if inside:
            inside()
        run = subprocess.run([CLI, "series", "-o", "-", "--count", str(count), *self.line], capture_output=True,
                             timeout=WAIT, check=True)
        data = numpy.frombuffer(run.stdout, numpy.uint8)
        return [data[i:i + FRAME_BYTES].reshape(120, 128) for i in range(0, len(data), FRAME_BYTES)], None

    def close(self):
        pass


FACES = [CFace, PythonFace, ClientFace]


def spot_during_a_series(face):
    # The spot answers for the frame on its way, which the series still gets whole.
    frames, spot = face.series(2, inside=face.spot)
    return frame_numbers(frames), spot


def grab_during_a_series(face):
    # The grab gets a frame of its own, asked for after the series' frame on its way.
    frames, grabbed = face.series(2, inside=face.grab)
    return frame_numbers(frames), frame_numbers([grabbed])


def series_stopped_and_started_again(face):
    first, _ = face.series(2)
    second, _ = face.series(2)
    return frame_numbers(first), frame_numbers(second)


# Frames are numbered as the adapter sends them.
CASES = [
    (spot_during_a_series, ([0, 1], spot_of(1))),
    (grab_during_a_series, ([0, 1], [2])),
    (series_stopped_and_started_again, ([0, 1], [2, 3])),
]


@pytest.mark.parametrize("face", FACES, ids=lambda face: face.name)
@pytest.mark.parametrize("case, answer", CASES, ids=[case.__name__ for case, _ in CASES])
def test_the_same_answer_from_every_face(adapter, face, case, answer):
    opened = face(adapter.device)
    try:
        assert case(opened) == answer, f"{face.name}: {case.__name__}"
    finally:
        opened.close()


def holder_named(message):
    """The holder a busy port's line names: its process id and program."""
    found = re.search(r"process (\d+) \(([^)]*)\)", message)
    return found and (int(found.group(1)), found.group(2))


def holders_named(message):
    """Every holder a busy port's line names, as (pid, program, lock file): the client
    gives its holders as text only."""
    notes = re.finditer(r"process (\d+)(?: \(([^)]*)\))?(?:, lock file ([^\s;]+))?", message)
    return [(int(note.group(1)), note.group(2) or "", note.group(3) or "") for note in notes]


@pytest.mark.parametrize("face", FACES, ids=lambda face: face.name)
@pytest.mark.parametrize("mode, locked", [((), True), (("--plain",), False)], ids=["lock file", "bare open"])
def test_a_busy_port_names_its_holder_alike(adapter, hold, face, mode, locked):
    holder = hold(adapter.device, *mode)
    with pytest.raises(Refused) as refused:
        face(adapter.device)
    code, message = refused.value.args[:2]
    assert code == errno.EBUSY, message
    assert holder_named(message) == (holder.pid, "hold_port"), message
    # Every face hands the same holder out as data, with the lock file its line names.
    held_by = refused.value.args[2]
    assert [(pid, program) for pid, program, _ in held_by] == [(holder.pid, "hold_port")], face.name
    lock_file = held_by[0][2]
    assert bool(lock_file) == locked and lock_file in message, message


@pytest.mark.parametrize("face", FACES, ids=lambda face: face.name)
@pytest.mark.parametrize("line, field, words", [
    (dict(data_bits=9), "databits", "9 is not 5, 6, 7 or 8"),
    (dict(data_bits=4), "databits", "4 is not 5, 6, 7 or 8"),
])
def test_a_bad_line_setting_names_its_field_alike(adapter, hold, face, line, field, words):
    with pytest.raises(Refused) as refused:
        face(adapter.device, **line)
    message = refused.value.args[1]
    named, said = message.split(": ", 1)
    assert (re.sub(r"[^a-z]", "", named.lower()), said) == (field, words), message
    # Nothing was opened: the port is free.
    hold(adapter.device).release()
