# SPDX-License-Identifier: MIT
"""The fixtures of support.py for every test here."""

import os

import pytest

from support import adapter, hold, start_adapter  # noqa: F401


@pytest.fixture(autouse=True, scope="session")
def _notes_of_replies_given_up(tmp_path_factory):
    """A camera closed inside a reply leaves a note for the next open of its port; here
    the notes go to a folder of the session's own, and no note outlives the tests."""
    before = os.environ.get("XDG_RUNTIME_DIR")
    os.environ["XDG_RUNTIME_DIR"] = str(tmp_path_factory.mktemp("runtime"))
    yield
    if before is None:
        del os.environ["XDG_RUNTIME_DIR"]
    else:
        os.environ["XDG_RUNTIME_DIR"] = before
