# SPDX-License-Identifier: MIT
"""The GStreamer element's tests share the Python module's helpers: the simulated adapter as
a program, frames rendered apart from it, a second program holding a port."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python"))

from support import adapter, hold, start_adapter  # noqa: E402,F401
