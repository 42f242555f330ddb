# SPDX-License-Identifier: MIT
"""The fixtures of support.py for every test here."""

from support import adapter, hold, start_adapter  # noqa: F401
