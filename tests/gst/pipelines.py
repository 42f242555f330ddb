# SPDX-License-Identifier: MIT
"""Pipelines with skarvelosrc, run in this process through GStreamer's Python binding or as
gst-launch-1.0; ctest points GST_PLUGIN_PATH at the built plugin."""

import subprocess
import time

import gi
import numpy

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

from support import WAIT  # noqa: E402

Gst.init(None)

FRAME_NS = {115200: 1_333_333_333, 1000000: 153_600_000}


class Run:
    """A pipeline from a gst-launch-1.0 description; its appsink named `out`, if any, is
    read buffer by buffer, and its bus kept."""

    def __init__(self, description):
        self.pipeline = Gst.parse_launch(description)
        self.bus = self.pipeline.get_bus()
        self.sink = self.pipeline.get_by_name("out")
        self.messages = []

    def __enter__(self):
        self.pipeline.set_state(Gst.State.PLAYING)
        return self

    def __exit__(self, *failure):
        self.pipeline.set_state(Gst.State.NULL)

    def pull(self, timeout=WAIT):
        """The next buffer as (pts, bytes), or None at the end of the stream or an error."""
        sample = self.sink.emit("try-pull-sample", int(timeout * Gst.SECOND))
        if sample is None:
            return None
        buffer = sample.get_buffer()
        return buffer.pts, buffer.extract_dup(0, buffer.get_size())

    def frames(self, timeout=WAIT):
        """Every buffer up to the end of the stream or an error."""
        got = []
        while (item := self.pull(timeout)) is not None:
            got.append(item)
        return got

    def wait_end(self, timeout=WAIT):
        """The message that ended the stream: EOS or an error; element messages on the way
        are kept."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            message = self.bus.timed_pop(int(0.1 * Gst.SECOND))
            if message is None:
                continue
            self.messages.append(message)
            if message.type in (Gst.MessageType.EOS, Gst.MessageType.ERROR):
                return message
        raise AssertionError(f"the pipeline did not end within {timeout} s")

    def error(self, timeout=WAIT):
        message = self.wait_end(timeout)
        assert message.type == Gst.MessageType.ERROR, "the pipeline ended without an error"
        return message.parse_error()


def launch(description, timeout=WAIT * 2):
    """gst-launch-1.0 with the description's words; its exit status and output."""
    done = subprocess.run(["gst-launch-1.0", "-q", *description.split()], capture_output=True, text=True,
                          timeout=timeout)
    return done.returncode, done.stdout + done.stderr


def as_frame(data):
    return numpy.frombuffer(data, numpy.uint8).reshape(120, 128)
