# SPDX-License-Identifier: MIT
"""The README's C example, built as a C user builds it (cc and `pkg-config --cflags --libs
skarvelo`, the build tree's skarvelo.pc), run against the simulated adapter."""

import os
import re
import shlex
import subprocess

import numpy
import pytest

from support import FRAME_BYTES, WAIT, rendered

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "grab_frame.c")
README = os.environ.get("SKARVELO_README", os.path.join(HERE, "..", "..", "README.md"))
PKG_CONFIG_PATH = os.environ["SKARVELO_PKG_CONFIG_PATH"]


def readme_c_block():
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    section = text.split("## From C and other languages", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```c\n(.*?)```", section, re.S)[0]


def test_the_readme_shows_the_example_the_tests_build():
    with open(EXAMPLE, encoding="utf-8") as example:
        source = example.read()
    # The file's licence line stays in the repository.
    assert readme_c_block() == source.split("\n", 1)[1]


@pytest.fixture(scope="module")
def grab_frame(tmp_path_factory):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "skarvelo"], check=True, text=True,
                           stdout=subprocess.PIPE, env=dict(os.environ, PKG_CONFIG_PATH=PKG_CONFIG_PATH)).stdout
    program = str(tmp_path_factory.mktemp("c") / "grab_frame")
    subprocess.run(["cc", "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", EXAMPLE, *shlex.split(flags),
                    "-o", program], check=True)
    return program


def run(program, *args):
    # The library is found as an installed one would be: by its soname, on the loader's path.
    libdir = os.path.dirname(PKG_CONFIG_PATH.rstrip("/"))
    return subprocess.run([program, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=WAIT, env=dict(os.environ, LD_LIBRARY_PATH=libdir))


def test_grabs_a_frame_and_the_spot_values(grab_frame, start_adapter, tmp_path):
    adapter = start_adapter()
    output = tmp_path / "frame.raw"
    result = run(grab_frame, adapter.device, str(output))
    assert result.returncode == 0, result.stderr
    expected, (brightness, y, x, threshold) = rendered(0)[0]
    got = numpy.frombuffer(output.read_bytes(), numpy.uint8)
    assert got.size == FRAME_BYTES
    assert numpy.array_equal(got.reshape(120, 128), expected)
    assert result.stdout == f"brightness={brightness} threshold={threshold} y={y} x={x}\n"


@pytest.mark.parametrize("options, message", [
    ((), "cannot open {port}: no such device; is the adapter plugged in? (skarvelo_ports() lists the ports)"),
    (("--silent",), "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"),
])
def test_a_failure_is_one_line_and_exit_status_1(grab_frame, start_adapter, tmp_path, options, message):
    port = str(tmp_path / "no-such-port")
    if options:
        port = start_adapter(*options).device
    result = run(grab_frame, port, str(tmp_path / "frame.raw"))
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == "grab_frame: " + message.format(port=port) + "\n"
    assert not (tmp_path / "frame.raw").exists()
