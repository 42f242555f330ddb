# SPDX-License-Identifier: MIT
"""The notebook in docs/, executed headless by `jupyter nbconvert --execute` against the
simulated adapter: the grab shows inline, and the live view updates its picture in place."""

import json
import os
import shutil
import subprocess

import pytest

from support import WAIT

NOTEBOOK = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "skarvelo.ipynb")


def sources(notebook):
    return ["".join(cell["source"]) for cell in notebook["cells"] if cell["cell_type"] == "code"]


def test_the_notebook_runs_headless(start_adapter, tmp_path):
    if shutil.which("jupyter") is None or subprocess.run(["jupyter", "nbconvert", "--version"],
                                                         capture_output=True).returncode != 0:
        pytest.skip("needs jupyter nbconvert (Debian's jupyter-nbconvert, python3-ipykernel)")
    link = str(tmp_path / "camera")
    adapter = start_adapter("--link", link)  # paced at the line's rate, as a camera is
    with open(NOTEBOOK, encoding="utf-8") as file:
        notebook = json.load(file)
    assert all(not cell.get("outputs") for cell in notebook["cells"]), "the notebook is kept without outputs"
    for cell in notebook["cells"]:
        text = "".join(cell["source"])
        text = text.replace('"/tmp/camera"', repr(link)).replace("duration=10", "duration=3")
        cell["source"] = text
    given = tmp_path / "given.ipynb"
    given.write_text(json.dumps(notebook), encoding="utf-8")
    done = subprocess.run(["jupyter", "nbconvert", "--to", "notebook", "--execute", "--output", "ran.ipynb",
                           "--ExecutePreprocessor.timeout=120", str(given)],
                          cwd=tmp_path, capture_output=True, text=True, timeout=WAIT * 8)
    assert done.returncode == 0, done.stderr
    ran = json.loads((tmp_path / "ran.ipynb").read_text(encoding="utf-8"))
    code_cells = [cell for cell in ran["cells"] if cell["cell_type"] == "code"]
    outputs = [[kind for output in cell["outputs"] for kind in output.get("data", {"text": None})]
               for cell in code_cells]
    # The port list, the grab as an inline picture, the live view's picture and caption.
    assert "COM1  " in "".join(code_cells[0]["outputs"][0]["text"])
    assert "image/png" in outputs[1]
    live = code_cells[2]["outputs"]
    assert [output["output_type"] for output in live] == ["display_data", "display_data"]
    assert "image/png" in live[0]["data"]
    caption = "".join(live[1]["data"]["text/plain"])
    # Updated in place: the last frame's caption; about two frames in three seconds.
    assert caption.startswith("'frame ") and "mean grey" in caption, caption
    frames = int(caption.split()[1].rstrip(":")) + 1
    assert frames >= 1
    assert adapter.received_in_all(2 + frames).startswith(b"*&*")
