#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page of a skarvelo-web that runs elsewhere (under Wine): connect, one frame, and
the canvas must hold exactly the adapter's first frame.

usage: wine_page.py URL RENDER_FRAME
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_fixture import Browser, rendered  # noqa: E402


def main():
    url, render_frame = sys.argv[1:3]
    browser = Browser(url)
    try:
        browser.connect(port="COM1")
        browser.click("grab")
        browser.wait(lambda: browser.frame_number() == 1, "the first frame", timeout=120)
        (frame, spot), = rendered(render_frame, 0, 1)
        canvas = browser.canvas_bytes()
        if canvas != frame:
            raise AssertionError("the canvas is not the adapter's frame")
        browser.wait(lambda: browser.value("spotBrightness") == str(spot[0]), "the spot values", timeout=60)
        print("the page shows the adapter's frame, byte for byte; spot values", list(spot))
    finally:
        browser.quit()


if __name__ == "__main__":
    main()
