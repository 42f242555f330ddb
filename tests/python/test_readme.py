# SPDX-License-Identifier: MIT
"""The README's "From Python" examples, run as they stand, as plain scripts, against the
simulated adapter, so that the README never goes stale. The adapter is paced at the line speed, as a user
would meet it, and stands behind the examples' /tmp/camera (a link of the test's own)."""

import re
import sys

import matplotlib.image
import pytest

import skarvelo
from support import frame, readme_examples, rendered, run_script

EXAMPLES = readme_examples()


@pytest.fixture
def camera_link(start_adapter, tmp_path):
    link = str(tmp_path / "camera")
    adapter = start_adapter("--link", link)
    return adapter, link


def run_example(title, link, cwd):
    return run_script(sys.executable, EXAMPLES[title], link, str(cwd))


def test_the_readme_has_its_three_examples():
    assert list(EXAMPLES) == ["save a frame with Matplotlib", "follow the bright spot over a series",
                              "set a preset and compare two frames"]


def test_save_a_frame_with_matplotlib(camera_link, tmp_path):
    adapter, link = camera_link
    run_example("save a frame with Matplotlib", link, tmp_path)
    picture = matplotlib.image.imread(str(tmp_path / "frame.png"))
    assert picture.ndim == 3 and picture.shape[0] > 120
    assert adapter.received_in_all(2) == b"*&"


def test_follow_the_bright_spot(camera_link, tmp_path):
    adapter, link = camera_link
    lines = run_example("follow the bright spot over a series", link, tmp_path).splitlines()
    # About four frames in five seconds at 115200 bit/s.
    assert len(lines) >= 3
    assert adapter.received_in_all(len(lines)) == b"*" * len(lines)
    for n, ((_, (brightness, y, x, threshold)), line) in enumerate(zip(rendered(0, len(lines)), lines)):
        found = re.fullmatch(rf"frame {n}: spot at x=(\d+\.\d), y=(\d+\.\d)", line)
        assert found, line
        # Near where the adapter puts the spot: the centre of its brightest pixels.
        assert abs(float(found.group(1)) - x) <= 3 and abs(float(found.group(2)) - y) <= 3, (line, x, y)


def test_set_a_preset_and_compare_two_frames(camera_link, tmp_path):
    adapter, link = camera_link
    lines = run_example("set a preset and compare two frames", link, tmp_path).splitlines()
    before, after = frame(0), frame(1, skarvelo.PRESETS["Raum"])
    assert lines[0] == f"mean grey {before.mean():.1f} -> {after.mean():.1f}"
    changed = int((abs(after.astype(int) - before) > 32).sum())
    assert lines[1] == f"{changed} of 15360 pixels changed by more than 32 levels"
    assert adapter.received_in_all(11) == b"*+" + bytes(skarvelo.PRESETS["Raum"]) + b"*"
