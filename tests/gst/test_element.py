# SPDX-License-Identifier: MIT
"""skarvelosrc against the simulated adapter: exact frames at the line's rate, stamped with
the running time of their grab, the registers first, each frame's spot on the bus, and a
pipeline that stops at once and gives the port back."""

import os
import re
import subprocess
import time

import numpy
import pytest

from pipelines import FRAME_NS, Gst, Run, as_frame, launch
from support import Holder, rendered

GRAB = ord("*")
# How long a line must be quiet to count as settled.
SETTLE_QUIET_NS = 1_100_000_000


def source(adapter, *properties, speed=1000000):
    return " ".join([f"skarvelosrc name=cam port={adapter.device} speed={speed}", *properties])


def test_gst_launch_writes_exactly_the_frames_asked_for(adapter, tmp_path):
    status, output = launch(f"{source(adapter, 'num-buffers=3')} ! multifilesink location={tmp_path}/frame-%d.raw")
    assert status == 0, output
    assert sorted(os.listdir(tmp_path)) == ["frame-0.raw", "frame-1.raw", "frame-2.raw"]
    for index, (expected, _) in enumerate(rendered(0, 3)):
        got = as_frame((tmp_path / f"frame-{index}.raw").read_bytes())
        numpy.testing.assert_array_equal(got, expected, f"frame {index}")
    # No grab beyond the last buffer asked for.
    assert adapter.received_in_all(3).count(GRAB) == 3


@pytest.mark.parametrize("speed", [1000000, 115200])
def test_buffers_are_stamped_at_the_line_rate(start_adapter, speed):
    adapter = start_adapter()
    count = 4 if speed == 1000000 else 2
    with Run(f"{source(adapter, f'num-buffers={count}', speed=speed)} ! appsink name=out sync=false") as run:
        frames = run.frames()
        query = Gst.Query.new_latency()
        assert run.pipeline.get_by_name("cam").query(query)
        live, low, high = query.parse_latency()
    assert [data for _, data in frames] == [expected.tobytes() for expected, _ in rendered(0, count)]
    frame_ns = FRAME_NS[speed]
    assert live and abs(low - frame_ns) < 1000, f"latency {low} ns, a frame takes {frame_ns} ns"
    stamps = [pts for pts, _ in frames]
    steps = numpy.diff(stamps)
    # A frame cannot come faster than the line carries it; a paced adapter sends no faster.
    assert all(step >= frame_ns * 0.99 for step in steps), f"stamps {stamps}"
    # The next grab goes out the moment a frame is complete, with no settling of the line
    # (a second's quiet) in between; how close the rate comes to the line's is measured
    # in bench/, not here, where the machine may be loaded.
    assert numpy.median(steps) < frame_ns + SETTLE_QUIET_NS, f"stamps {stamps}"


@pytest.mark.parametrize("registers, values", [
    ("Nacht", (160, 14, 255, 255, 1, 0, 1, 71)),
    ("extr", (63, 230, 10, 0, 1, 0, 1, 243)),
    ("0x80,14,$10,0, 1,0,1,-249", (128, 14, 16, 0, 1, 0, 1, 7)),
])
def test_registers_go_out_before_the_first_grab(adapter, registers, values):
    with Run(f"{source(adapter, 'num-buffers=1')} registers=\"{registers}\" ! appsink name=out") as run:
        frames = run.frames()
    assert adapter.received_in_all(10) == bytes([ord("+"), *values, GRAB])
    numpy.testing.assert_array_equal(as_frame(frames[0][1]), rendered(0, 1, values)[0][0])


def test_each_frame_posts_its_own_spot_with_its_timestamp(adapter):
    with Run(f"{source(adapter, 'num-buffers=3 spot=true')} ! appsink name=out") as run:
        frames = run.frames()
        run.wait_end()
    spots = [message.get_structure() for message in run.messages
             if message.type == Gst.MessageType.ELEMENT and message.get_structure().get_name() == "skarvelo-spot"]
    got = [(spot["frame"], spot["timestamp"], (spot["brightness"], spot["y"], spot["x"], spot["threshold"]))
           for spot in spots]
    expected = [(index, frames[index][0], values) for index, (_, values) in enumerate(rendered(0, 3))]
    assert got == expected
    assert [data for _, data in frames] == [picture.tobytes() for picture, _ in rendered(0, 3)]


def test_null_mid_frame_stops_at_once_and_frees_the_port(start_adapter):
    # Two bytes a second: the frame would take hours, and no byte is ever late enough to
    # time out. Only unlock() ends the wait.
    adapter = start_adapter("--trickle", "500")
    run = Run(f"{source(adapter, speed=115200)} ! fakesink")
    run.pipeline.set_state(Gst.State.PLAYING)
    adapter.wait_for(lambda: GRAB in adapter.received(), "the grab")
    time.sleep(0.3)
    started = time.monotonic()
    run.pipeline.set_state(Gst.State.NULL)
    stopped_after = time.monotonic() - started
    assert stopped_after < 5, f"NULL took {stopped_after:.1f} s"
    Holder(adapter.device).release()


def test_pause_and_play_again_goes_on_with_exact_frames(start_adapter):
    # Paced: the pause comes while the second frame is on its way.
    adapter = start_adapter()
    with Run(f"{source(adapter, 'num-buffers=3')} ! appsink name=out") as run:
        first = run.pull()
        adapter.wait_for(lambda: adapter.received().count(GRAB) >= 2, "the second grab")
        run.pipeline.set_state(Gst.State.PAUSED)
        run.pipeline.set_state(Gst.State.PLAYING)
        rest = run.frames()
    frames = [first[1]] + [data for _, data in rest]
    assert len(frames) == 3
    # A grab stopped by the pause is lost; every frame handed out is one the adapter sent.
    sent = [picture.tobytes() for picture, _ in rendered(0, 8)]
    assert all(data in sent for data in frames)
    assert [sent.index(data) for data in frames] == sorted(sent.index(data) for data in frames)


def test_a_pipeline_runs_again_after_null(adapter):
    with Run(f"{source(adapter, 'num-buffers=2')} ! appsink name=out") as run:
        first = [data for _, data in run.frames()]
        run.pipeline.set_state(Gst.State.NULL)
        run.pipeline.set_state(Gst.State.PLAYING)
        again = [data for _, data in run.frames()]
    assert first + again == [picture.tobytes() for picture, _ in rendered(0, 4)]


@pytest.mark.parametrize("name, shown", [
    ("port", 'String. Default: "COM1"'),
    ("speed", "Integer. Range: 1 - 2147483647 Default: 115200"),
    ("data-bits", "Integer. Range: 5 - 8 Default: 8"),
    ("parity", 'Enum "GstSkarveloParity" Default: 0, "none"'),
    ("timeout", "Integer. Range: 1 - 600000 Default: 1000"),
    ("registers", "String. Default: null"),
    ("spot", "Boolean. Default: false"),
    ("num-buffers", "Integer. Range: -1 - 2147483647 Default: -1"),
])
def test_gst_inspect_shows_each_property_with_its_range_and_default(name, shown):
    done = subprocess.run(["gst-inspect-1.0", "skarvelosrc"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and done.stderr == "", done.stderr
    assert re.search(r"License\s+MIT/X11", done.stdout) and "Source/Video/Hardware" in done.stdout
    block = re.search(rf"\n  {re.escape(name)} +:(.*?)\n  [a-z]", done.stdout + "\n  z", re.S)
    assert block and shown in block.group(1), done.stdout
