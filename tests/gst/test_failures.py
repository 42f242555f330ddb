# SPDX-License-Identifier: MIT
"""Every failure of skarvelosrc is an element error of its GStreamer kind with the core's
words, and an adapter that breaks the protocol gives an error or exact frames, never a
wrong one."""

import os

import pytest

from pipelines import Gst, Run, launch
from support import rendered

R = Gst.ResourceError


def error_of(description):
    with Run(description) as run:
        error, details = run.error()
    return error, details


@pytest.mark.parametrize("options, properties, kind, words", [
    (("--unpaced", "--deaf-to-grab"), "", R.READ,
     "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"),
    (("--unpaced", "--short", "1000"), "", R.READ, "short frame: 1000 of 15360 bytes came, then nothing for 1 s"),
    (("--unpaced", "--hangup", "5000"), "", R.READ,
     "the line went away after 5000 of the 15360 bytes of the frame"),
    (("--unpaced", "--extra", "100"), "", R.READ, "100 bytes more than the frame's 15,360"),
    (("--chatter",), "", R.READ, "the line does not fall quiet"),
    (("--unpaced",), "registers=1,2,3", R.SETTINGS, "registers: 3 texts given, the camera has 8 registers"),
    (("--unpaced",), "registers=1,2,3,4,5,6,7,12a", R.SETTINGS,
     "registers: Reg 7: '12a' is not a valid integer value; nothing was sent"),
    (("--unpaced",), "registers=day", R.SETTINGS, "'day' is none of Tag, Nacht, Extr, Raum"),
])
def test_a_failing_line_is_an_element_error_of_its_kind(start_adapter, options, properties, kind, words):
    adapter = start_adapter(*options)
    error, details = error_of(f"skarvelosrc port={adapter.device} speed=1000000 {properties} ! fakesink")
    assert error.matches(R.quark(), kind), f"{error.message} ({details}) is not {kind.value_nick}"
    assert words in error.message, error.message
    if properties:
        assert adapter.received_in_all(0) == b"", "nothing may go out after a bad registers text"


def test_a_missing_port_is_not_found(tmp_path):
    error, _ = error_of(f"skarvelosrc port={tmp_path}/none ! fakesink")
    assert error.matches(R.quark(), R.NOT_FOUND), error.message
    assert error.message.startswith(f"cannot open {tmp_path}/none: no such device"), error.message
    # The session's line, with the element's own word on where the port is named.
    assert error.message.endswith("; is the adapter plugged in? (the port property takes a device or COM1 to COM4)"), \
        error.message


def test_a_busy_port_is_busy_and_names_its_holder(adapter, hold):
    holder = hold(adapter.device)
    error, _ = error_of(f"skarvelosrc port={adapter.device} ! fakesink")
    assert error.matches(R.quark(), R.BUSY), error.message
    assert f"process {holder.pid} (hold_port)" in error.message, error.message


def test_gst_launch_names_the_error(tmp_path):
    status, output = launch(f"skarvelosrc port={tmp_path}/none ! fakesink")
    assert status != 0
    assert f"cannot open {tmp_path}/none: no such device" in output, output


@pytest.mark.parametrize("options", [
    ("--extra", "100"),
    ("--pause", "5000:400"),
    ("--pause", "5000:1300"),
    ("--hangup", "40000"),
    ("--short", "15000"),
])
def test_a_hostile_adapter_gives_exact_frames_or_an_error(start_adapter, options):
    adapter = start_adapter("--unpaced", *options)
    with Run(f"skarvelosrc port={adapter.device} speed=1000000 num-buffers=4 ! appsink name=out") as run:
        frames = [data for _, data in run.frames()]
        end = run.wait_end()
    sent = [picture.tobytes() for picture, _ in rendered(0, 8)]
    wrong = [index for index, data in enumerate(frames) if data not in sent]
    assert not wrong, f"frames {wrong} are none the adapter rendered"
    if len(frames) < 4:
        assert end.type == Gst.MessageType.ERROR, "fewer frames, and no error"
        error, _ = end.parse_error()
        assert error.matches(R.quark(), R.READ), error.message
