#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A series in the browser: skarvelo-web on the paced simulated adapter at 1 Mbit/s, its
page in headless Chromium. Prints one line of figures:

    painted_fps=6.49 limit_fps=6.51 ratio=0.997 latency_ms_median=9.1 latency_ms_max=21.0
    server_cpu_ms_per_frame=0.41 client_cpu_ms_per_frame=0.35 frames=60

painted_fps: frames painted per second in the page (from the first paint to the last);
latency: from the trace line that says a frame's last byte went out on the line to the
page's next animation frame after that frame was put on its canvas (both on the system's
clock); CPU: user and system time of skarvelo-web over the series, and of
`skarvelo-cli series -o -` for as many frames, each per frame.

usage: web_series.py SKARVELO_WEB SKARVELO_ADAPTER SKARVELO_CLI [FRAMES]
"""

import os
import resource
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

from web_fixture import Adapter, Browser, WebServer, wait_until  # noqa: E402

SPEED = 1000000
FRAME_BYTES = 128 * 120

# Notes when each whole frame is put on the canvas and when the browser next paints (the
# bytes of a frame painted as they come are not counted: the canvas says "partial").
PAINT_PROBE = """
window.__paints = [];
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (...args) {
  put.apply(this, args);
  if (this.canvas.dataset.partial === '0')
    requestAnimationFrame(() => window.__paints.push([Date.now(), performance.now()]));
};
"""


class TracedAdapter(Adapter):
    """Notes the system time at which each frame's "sent" line came."""

    def __init__(self, program):
        self.sent_times = []
        super().__init__(program)

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            now = time.time()
            with self._changed:
                if words and words[0] == "recv":
                    self.received.append(int(words[1], 16))
                elif words and words[0] == "sent":
                    self.replies.append((int(words[1], 16), int(words[2])))
                    if int(words[1], 16) == 0x2A:
                        self.sent_times.append(now)
                self._changed.notify_all()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def client_cpu_per_frame(cli, adapter_program, frames):
    adapter = Adapter(adapter_program)
    try:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([cli, "series", "-o", "-", "--count", str(frames),
                        "--port", adapter.device, "--speed", str(SPEED)], check=True, stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    finally:
        adapter.stop()
    return (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) / frames


def main():
    web, adapter_program, cli = sys.argv[1:4]
    frames = int(sys.argv[4]) if len(sys.argv) > 4 else 60
    adapter = TracedAdapter(adapter_program)
    server = WebServer(web, ["--port", adapter.device, "--speed", str(SPEED)])
    browser = None
    try:
        browser = Browser(server.url)
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAINT_PROBE})
        browser.driver.refresh()
        browser.wait(lambda: browser.script("return document.getElementById('port').options.length > 0"), "the page")
        browser.connect()
        cpu_before = cpu_seconds(server.process.pid)
        browser.click("series")
        browser.wait(lambda: browser.frame_number() >= frames, "%d frames" % frames, timeout=frames)
        browser.click("stop")
        browser.wait(lambda: browser.script("return document.body.dataset.series") == "stopped", "the stop")
        cpu_after = cpu_seconds(server.process.pid)
        shown = browser.frame_number()
        wait_until(lambda: len(browser.script("return window.__paints")) >= shown, "the last paint")
        paints = browser.script("return window.__paints")
    finally:
        if browser is not None:
            browser.quit()
        server.stop()
        adapter.stop()
    count = min(len(paints), len(adapter.sent_times))
    paint_times = [p[0] / 1000.0 for p in paints[:count]]
    latencies = [(paint_times[i] - adapter.sent_times[i]) * 1000.0 for i in range(count)]
    painted_fps = (count - 1) / (paint_times[count - 1] - paint_times[0])
    limit = SPEED / 10 / FRAME_BYTES
    server_cpu = (cpu_after - cpu_before) / count
    client_cpu = client_cpu_per_frame(cli, adapter_program, count)
    line_fps = (count - 1) / (adapter.sent_times[count - 1] - adapter.sent_times[0])
    print("line_fps=%.3f " % line_fps, end="")
    print("painted_fps=%.3f limit_fps=%.3f ratio=%.4f latency_ms_median=%.1f latency_ms_max=%.1f "
          "server_cpu_ms_per_frame=%.2f client_cpu_ms_per_frame=%.2f frames=%d" % (
              painted_fps, limit, painted_fps / limit, statistics.median(latencies), max(latencies),
              server_cpu * 1000, client_cpu * 1000, count))


if __name__ == "__main__":
    main()
