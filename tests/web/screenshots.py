#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the README's pictures of the page, at scale 1 and 2: docs/web.png and
docs/web@2x.png, with the simulated adapter on the line.

    screenshots.py build/web/skarvelo-web build/sim/skarvelo-adapter docs
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_fixture import Adapter, Browser, WebServer  # noqa: E402


def main():
    program, adapter_program, folder = sys.argv[1:4]
    adapter = Adapter(adapter_program)
    server = WebServer(program, ["--port", adapter.device, "--speed", "1000000"])
    try:
        for scale, name in ((1, "web.png"), (2, "web@2x.png")):
            browser = Browser(server.url, "de", scale=scale, size=(900, 760))
            try:
                browser.connect()
                browser.click("grab")
                number = browser.frame_number
                browser.wait(lambda: number() > 0 and browser.value("spotBrightness") != "0", "a frame")
                browser.driver.save_screenshot(os.path.join(folder, name))
            finally:
                browser.quit()
            browser = None
    finally:
        server.stop()
        adapter.stop()


if __name__ == "__main__":
    main()
