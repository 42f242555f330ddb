# SPDX-License-Identifier: MIT
"""A stray row or byte anywhere in a series, from an adapter that sends in bursts or
late, ends the series with the error; no frame that is not exactly the adapter's is
handed out, by the client (to stdout or to pattern files) or by the Python module."""

import errno
import os
import subprocess

import pytest

import skarvelo
from strays import LATE_CASES, SPEED, STRAY_CASES, series_length, split_frames, wrong_frames
from support import CLI, WAIT


def run_client_series(device, count, output):
    return subprocess.run([CLI, "series", "-o", output, "--count", str(count), "--port", device, "--speed", SPEED],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10 * WAIT)


def assert_ended_on_the_stray(exit_code, stderr, kept, after):
    assert exit_code == 1, f"the series did not fail: {stderr}"
    assert "more than the frame's" in stderr, stderr
    assert kept <= after, f"{kept} frames kept, the stray came after frame {after}"


@pytest.mark.parametrize("name, after, options", STRAY_CASES + LATE_CASES, ids=lambda v: v if isinstance(v, str) else "")
def test_client_to_stdout_hands_out_only_exact_frames(start_adapter, name, after, options):
    adapter = start_adapter(*options)
    done = run_client_series(adapter.device, series_length(after), "-")
    frames = split_frames(done.stdout)
    assert wrong_frames(frames) == [], name
    assert len(done.stdout) % (128 * 120) == 0, "a cut frame went out"
    assert_ended_on_the_stray(done.returncode, done.stderr.decode(errors="replace"), len(frames), after)


@pytest.mark.parametrize("name, after, options", STRAY_CASES[::2],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_client_keeps_no_wrong_file(start_adapter, tmp_path, name, after, options):
    adapter = start_adapter(*options)
    done = run_client_series(adapter.device, series_length(after), str(tmp_path / "f-%05d.raw"))
    files = sorted(os.listdir(tmp_path))
    assert files == [f"f-{n:05d}.raw" for n in range(1, len(files) + 1)], files
    frames = [(tmp_path / f).read_bytes() for f in files]
    assert all(len(f) == 128 * 120 for f in frames), [len(f) for f in frames]
    assert wrong_frames(split_frames(b"".join(frames))) == [], name
    assert_ended_on_the_stray(done.returncode, done.stderr.decode(errors="replace"), len(frames), after)


@pytest.mark.parametrize("name, after, options", STRAY_CASES, ids=lambda v: v if isinstance(v, str) else "")
def test_python_series_hands_out_only_exact_frames(start_adapter, name, after, options):
    adapter = start_adapter(*options)
    frames = []
    with skarvelo.Camera(adapter.device, int(SPEED)) as cam:
        with pytest.raises(skarvelo.LineError) as raised:
            for frame in cam.series(count=series_length(after)):
                frames.append(frame.copy())
    assert wrong_frames(frames) == [], name
    assert raised.value.errno == errno.EPROTO, raised.value
    assert len(frames) <= after


def test_each_python_series_looks_whole_at_its_first_frame(start_adapter):
    """A second series on one camera is a series of its own: an overlong first frame
    fails it as it fails the first."""
    adapter = start_adapter("--extra", "1", "--burst-gap", "2")
    with skarvelo.Camera(adapter.device, int(SPEED)) as cam:
        for _ in range(2):
            with pytest.raises(skarvelo.LineError) as raised:
                list(cam.series(count=2))
            assert raised.value.errno == errno.EPROTO
