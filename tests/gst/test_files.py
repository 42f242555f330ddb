# SPDX-License-Identifier: MIT
"""What users make of skarvelosrc's frames: a lossless video file that decodes back to the
adapter's bytes, an H.264 file a player takes, OpenCV's reading of them, and the README's
pipelines and scripts as they stand."""

import os
import re
import subprocess

import numpy

from pipelines import Run, as_frame, launch
from support import README, WAIT, rendered

OPENCV_READER = """
import sys
import cv2
camera = cv2.VideoCapture(f"skarvelosrc port={sys.argv[1]} speed=1000000 num-buffers=3 ! appsink", cv2.CAP_GSTREAMER)
assert camera.isOpened(), "OpenCV did not open the pipeline"
while True:
    ok, frame = camera.read()
    if not ok:
        break
    assert frame.shape == (120, 128) and frame.dtype.name == "uint8", (frame.shape, frame.dtype)
    sys.stdout.buffer.write(frame.tobytes())
"""


def sent(count, first=0):
    return [picture.tobytes() for picture, _ in rendered(first, count)]


def test_a_lossless_file_decodes_to_the_exact_frames(adapter, tmp_path):
    video = tmp_path / "frames.mkv"
    status, output = launch(f"-e skarvelosrc port={adapter.device} speed=1000000 num-buffers=5 ! avenc_ffv1 ! "
                            f"matroskamux ! filesink location={video}")
    assert status == 0, output
    with Run(f"filesrc location={video} ! matroskademux ! avdec_ffv1 ! videoconvert ! "
             "video/x-raw,format=GRAY8 ! appsink name=out sync=false") as run:
        frames = [data for _, data in run.frames()]
    assert len(frames) == 5
    for index, (got, expected) in enumerate(zip(frames, sent(5))):
        numpy.testing.assert_array_equal(as_frame(got), as_frame(expected), f"frame {index}")


def test_an_h264_file_plays(adapter, tmp_path):
    video = tmp_path / "frames.mp4"
    status, output = launch(f"-e skarvelosrc port={adapter.device} speed=1000000 num-buffers=8 ! videoconvert ! "
                            f"video/x-raw,format=I420 ! x264enc ! mp4mux ! filesink location={video}")
    assert status == 0, output
    found = subprocess.run(["gst-discoverer-1.0", "-v", str(video)], capture_output=True, text=True, timeout=WAIT)
    assert found.returncode == 0, found.stdout + found.stderr
    assert re.search(r"video/x-h264, .*width=\(int\)128, height=\(int\)120", found.stdout), found.stdout
    duration = re.search(r"Duration: (\d+):(\d+):([\d.]+)", found.stdout)
    assert duration and float(duration.group(3)) > 0, found.stdout


def test_opencv_reads_the_exact_frames(adapter):
    done = subprocess.run(["/usr/bin/python3", "-c", OPENCV_READER, adapter.device], capture_output=True,
                          timeout=WAIT * 2)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"".join(sent(3)), f"{len(done.stdout)} bytes; {done.stderr.decode()}"


def readme_section():
    with open(README, encoding="utf-8") as file:
        text = file.read()
    return text.split("\n## In GStreamer pipelines\n", 1)[1].split("\n## ", 1)[0]


def on_the_adapter(text, device):
    """The README's /tmp/camera made the adapter's device, at 1 Mbit/s and a few frames."""
    text = text.replace("port=/tmp/camera", f"port={device} speed=1000000")
    return re.sub(r"num-buffers=\d+", "num-buffers=3", text)


def test_the_readme_pipelines_make_their_files(adapter, tmp_path):
    lines = re.search(r"```sh\n(.*?)```", readme_section(), re.S).group(1).splitlines()
    pipelines = [line for line in lines if line.startswith("gst-launch-1.0")]
    files = [line for line in pipelines if "location=" in line]
    assert len(files) == 3 and any("autovideosink" in line for line in pipelines)
    for line in files:
        done = subprocess.run(on_the_adapter(line, adapter.device), shell=True, cwd=tmp_path, capture_output=True,
                              text=True, timeout=WAIT * 2)
        assert done.returncode == 0, f"{line}\n{done.stdout}{done.stderr}"
    assert sorted(os.listdir(tmp_path)) == ["frame-000.png", "frame-001.png", "frame-002.png", "frames.mkv",
                                            "frames.mp4"]


def test_the_readme_scripts_run(adapter, tmp_path):
    scripts = re.findall(r"```python\n(.*?)```", readme_section(), re.S)
    assert len(scripts) == 2
    outputs = []
    for script in scripts:
        path = tmp_path / "example.py"
        path.write_text(on_the_adapter(script, adapter.device), encoding="utf-8")
        done = subprocess.run(["/usr/bin/python3", str(path)], capture_output=True, text=True, timeout=WAIT * 2)
        assert done.returncode == 0, done.stderr
        outputs.append(done.stdout.splitlines())
    means = [float(line.split()[-1]) for line in outputs[0]]
    assert means == [float(as_frame(frame).mean()) for frame in sent(3)]
    spots = [tuple(int(word) for word in line.split()[3::2]) for line in outputs[1]]
    assert spots == [(values[0], values[1], values[2], values[3]) for _, values in rendered(3, 3)], outputs[1]
