# SPDX-License-Identifier: MIT
"""A live view in a PyQt6 window. A worker thread owns the camera and hands each frame to
the window, so the window stays responsive while a frame is on its way (1.3 s at
115200 bit/s). Esc, or closing the window, ends it.

usage: python3 live_view_qt.py [PORT [SPEED]]     (Debian's python3-pyqt6)
"""
import sys
import threading

from PyQt6.QtCore import QObject, Qt, pyqtSignal
from PyQt6.QtGui import QImage, QKeySequence, QPixmap, QShortcut
from PyQt6.QtWidgets import QApplication, QLabel

import skarvelo


class Feed(QObject):
    """The camera's series on a worker thread; its signals reach the window's thread."""

    arrived = pyqtSignal(object, int)  # frame, index
    failed = pyqtSignal(str)

    def __init__(self, port, speed):
        super().__init__()
        self.cam = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, args=(port, speed))

    def run(self, port, speed):
        try:
            with skarvelo.Camera(port, speed) as self.cam:
                if not self.stopping.is_set():
                    for index, _, frame in self.cam.series(stamped=True):
                        self.arrived.emit(frame, index)
        except (skarvelo.LineError, ValueError) as error:  # ValueError: closed meanwhile
            if not self.stopping.is_set():
                self.failed.emit(str(error))

    def stop(self):
        self.stopping.set()
        if self.cam is not None:
            self.cam.close()  # any thread may close: the worker's wait ends at once
        self.thread.join()


def main():
    port = sys.argv[1] if len(sys.argv) > 1 else "/tmp/camera"
    speed = int(sys.argv[2]) if len(sys.argv) > 2 else 115200
    app = QApplication(sys.argv)
    view = QLabel("waiting for the first frame")
    view.setWindowTitle(f"Skarvelo live view: {port}")
    view.setAlignment(Qt.AlignmentFlag.AlignCenter)
    view.resize(2 * 128, 2 * 120)
    feed = Feed(port, speed)

    def show(frame, index):
        image = QImage(frame.tobytes(), 128, 120, 128, QImage.Format.Format_Grayscale8)
        view.setPixmap(QPixmap.fromImage(image).scaled(view.size(), Qt.AspectRatioMode.KeepAspectRatio))
        print(f"frame {index}: mean grey {frame.mean():.1f}", flush=True)

    feed.arrived.connect(show)
    feed.failed.connect(view.setText)
    QShortcut(QKeySequence("Esc"), view, view.close)
    app.aboutToQuit.connect(feed.stop)
    view.show()
    feed.thread.start()
    sys.exit(app.exec())


if __name__ == "__main__":
    main()
