# SPDX-License-Identifier: MIT
"""A handle closed from another thread while a call waits, alone and right after a stop,
run under AddressSanitizer: any touch of the freed handle ends the program with a report."""

import os
import subprocess

from support import WAIT

PROGRAM = os.environ["SKARVELO_CLOSE_DURING_CALL"]


def test_close_alone_and_stop_then_close_touch_no_freed_handle(start_adapter):
    adapter = start_adapter("--deaf-to-grab", "--unpaced")
    result = subprocess.run([PROGRAM, adapter.device, "2"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=10 * WAIT,
                            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=99"))
    assert result.returncode == 0, result.stderr[-6000:]
