#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""skarvelo-web end to end: the real server on the simulated adapter's line, the page in
headless Chromium, scripts and intruders as plain sockets. One case per run:

    test_web.py --program skarvelo-web --adapter skarvelo-adapter \
                --render-frame render_frame --hold-port hold_port CASE
"""

import argparse
import contextlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases_frames  # noqa: E402
import cases_server  # noqa: E402
from web_fixture import Adapter, Browser, WebServer  # noqa: E402


class Case:
    def __init__(self, arguments):
        self.arguments = arguments
        self.stack = contextlib.ExitStack()

    def adapter(self, *options):
        adapter = Adapter(self.arguments.adapter, options)
        self.stack.callback(adapter.stop)
        return adapter

    def server(self, *arguments, address="127.0.0.1"):
        server = WebServer(self.arguments.program, arguments, address)
        self.stack.callback(server.stop)
        return server

    def browser(self, url, language="de", **options):
        browser = Browser(url, language, **options)
        self.stack.callback(browser.quit)
        return browser


CASES = {name[len("case_"):]: function
         for module in (cases_frames, cases_server)
         for name, function in vars(module).items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--adapter", required=True)
    parser.add_argument("--render-frame", required=True)
    parser.add_argument("--hold-port", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    arguments = parser.parse_args()
    case = Case(arguments)
    with case.stack:
        CASES[arguments.case](case)
    print("ok: " + arguments.case)


if __name__ == "__main__":
    main()
