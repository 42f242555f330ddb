# SPDX-License-Identifier: MIT
"""The type stubs say what the code takes: mypy accepts the calls that work at run time
and flags the ones that raise TypeError."""

import os
import re
import subprocess
import sys

import pytest

from support import WAIT

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Each works at run time (against no camera: the stubs alone are checked).
ACCEPTED = [
    "cam.upload([1, 2, 3, 4, 5, 6, 7, 8])",
    "cam.upload((1, '2', '$3', 4, 5, 6, 7, 8))",
    "cam.upload(['1', '2', '3', '4', '5', '6', '7', '8'])",
    "cam.upload(numpy.zeros(8, numpy.uint8))",
    "cam.upload(range(8))",
    "cam.upload(preset='Tag')",
    "skarvelo.Camera('/dev/null', parity='E')",
]
# Each raises TypeError at run time (test_camera.py checks that).
REFUSED = [
    "cam.upload(b'12345678')",
    "cam.upload(bytearray(8))",
    "cam.upload(memoryview(b'12345678'))",
    "cam.upload('12345678')",
    "cam.upload({0: 1})",
]


def test_the_stubs_match_what_upload_takes(tmp_path):
    pytest.importorskip("mypy")
    lines = ["import numpy", "import skarvelo", "cam = skarvelo.Camera('/dev/null')"]
    first = len(lines) + 1
    lines += ACCEPTED + REFUSED
    (tmp_path / "calls.py").write_text("\n".join(lines) + "\n")
    cache = os.environ.get("SKARVELO_MYPY_CACHE") or str(tmp_path / "cache")
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-error-summary", "--cache-dir", cache, "calls.py"],
        cwd=tmp_path, env=dict(os.environ, MYPYPATH=os.path.join(SOURCE, "python")),
        capture_output=True, text=True, timeout=WAIT * 10)
    flagged = {int(n) for n in re.findall(r"^calls\.py:(\d+): error", done.stdout, re.M)}
    others = [line for line in done.stdout.splitlines() if line and not line.startswith("calls.py:")]
    assert not others, "mypy finds fault with the stubs themselves:\n" + done.stdout + done.stderr
    wrong = [(line, lines[line - 1]) for line in range(first, len(lines) + 1)
             if (line in flagged) != (lines[line - 1] in REFUSED)]
    assert not wrong, f"flagged wrongly (line, call): {wrong}\n{done.stdout}{done.stderr}"

