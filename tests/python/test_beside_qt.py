# SPDX-License-Identifier: MIT
"""The module beside a Qt program in one process: it makes no application object of its
own, so a program's QApplication comes before or after a camera, and Matplotlib's Qt
backend draws a frame a camera took. And the live view example of docs/, a PyQt6 window
fed by a worker thread, on a private X server."""

import os
import shutil
import subprocess
import sys
import time

import pytest

from support import WAIT

pytest.importorskip("PyQt6.QtWidgets")

CASES = {
    "camera first, then QApplication": """
import sys, skarvelo
with skarvelo.Camera(sys.argv[1]) as cam:
    frame = cam.grab()
from PyQt6.QtWidgets import QApplication, QLabel
app = QApplication.instance() or QApplication(sys.argv)
label = QLabel(f"mean {frame.mean():.1f}")
label.show()
app.processEvents()
print("ok", type(QApplication.instance()).__name__)
""",
    "QApplication first, then a camera": """
import sys
from PyQt6.QtWidgets import QApplication
app = QApplication(sys.argv)
import skarvelo
with skarvelo.Camera(sys.argv[1]) as cam:
    frame = cam.grab()
print("ok", type(QApplication.instance()).__name__)
""",
    "Matplotlib's Qt backend": """
import sys
import matplotlib
matplotlib.use("QtAgg")
import matplotlib.pyplot as plt, skarvelo
with skarvelo.Camera(sys.argv[1]) as cam:
    frame = cam.grab()
plt.imshow(frame, cmap="gray")
plt.pause(0.1)
print("ok", matplotlib.get_backend())
""",
    "a window fed by a worker thread that owns the camera": """
import sys, threading
from PyQt6.QtCore import QObject, pyqtSignal
from PyQt6.QtWidgets import QApplication, QLabel
import skarvelo

class Frames(QObject):
    arrived = pyqtSignal(float)

app = QApplication(sys.argv)
label = QLabel("waiting")
frames = Frames()
seen = []
def show(mean):
    label.setText(f"mean {mean:.1f}")
    seen.append(mean)
    if len(seen) == 2:
        app.quit()
frames.arrived.connect(show)

def work():
    with skarvelo.Camera(sys.argv[1]) as cam:
        for frame in cam.series(count=2):
            frames.arrived.emit(float(frame.mean()))

worker = threading.Thread(target=work)
worker.start()
label.show()
app.exec()
worker.join()
print("ok", len(seen))
""",
}


@pytest.fixture(scope="module")
def display():
    """A private X server for this module's programs. Xvfb picks a free display number
    itself and names it once it takes clients, so nothing races another server that is
    still going away (xvfb-run reuses a number whose server may still be ending)."""
    if shutil.which("Xvfb") is None:
        pytest.skip("needs Xvfb (Debian's xvfb)")
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                               "-noreset"], pass_fds=(writer,), stderr=subprocess.DEVNULL)
    os.close(writer)
    with os.fdopen(reader) as announced:
        number = announced.readline().strip()
    try:
        if not number:
            pytest.fail("Xvfb did not start")
        yield ":" + number
    finally:
        server.terminate()
        server.wait(timeout=WAIT)


def run_on_a_display(display, code, *args):
    """Runs `code` in a Python child on the private X server, as a desktop program runs."""
    environment = dict(os.environ, PYTHONUNBUFFERED="1", QT_QPA_PLATFORM="xcb", DISPLAY=display)
    environment.pop("WAYLAND_DISPLAY", None)
    child = subprocess.run([sys.executable, "-c", code, *args], env=environment, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=WAIT)
    return child.returncode, child.stdout, child.stderr


@pytest.mark.parametrize("code", CASES.values(), ids=CASES.keys())
def test_beside_a_qt_program(display, adapter, code):
    status, out, err = run_on_a_display(display, code, adapter.device)
    assert status == 0, err
    assert out.startswith("ok"), out + err
    assert "Cannot create a QWidget" not in err


LIVE_VIEW = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "live_view_qt.py")


def test_the_live_view_stays_responsive_while_a_frame_is_on_its_way(display, start_adapter):
    if shutil.which("xdotool") is None:
        pytest.skip("needs xdotool")
    # Paced at 38400 bit/s: four seconds a frame.
    adapter = start_adapter()
    environment = dict(os.environ, PYTHONUNBUFFERED="1", QT_QPA_PLATFORM="xcb", DISPLAY=display)
    environment.pop("WAYLAND_DISPLAY", None)
    child = subprocess.Popen([sys.executable, LIVE_VIEW, adapter.device, "38400"], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first = child.stdout.readline()
        assert first.startswith("frame 0: mean grey "), first + child.stderr.read()
        # The second frame is on its way; Esc closes the window at once all the same.
        adapter.wait_received(2)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "Skarvelo live view"], env=environment,
                                capture_output=True, text=True, timeout=WAIT).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", window], env=environment, check=True, timeout=WAIT)
        time.sleep(0.2)
        pressed = time.monotonic()
        subprocess.run(["xdotool", "key", "Escape"], env=environment, check=True, timeout=WAIT)
        child.wait(timeout=WAIT)
        closed_after = time.monotonic() - pressed
        rest, err = child.communicate()
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode == 0, err
    assert all(line.startswith("frame ") for line in rest.splitlines()) and "Traceback" not in err, rest + err
    # Well within the 4 s the frame on its way needs: the worker's wait ended at once.
    assert closed_after < 2.0
    assert set(adapter.received()) == {ord("*")}
