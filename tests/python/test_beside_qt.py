# SPDX-License-Identifier: MIT
"""The module beside a Qt program in one process: it makes no application object of its
own, so a program's QApplication comes before or after a camera, and Matplotlib's Qt
backend draws a frame a camera took."""

import os
import shutil
import subprocess
import sys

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
