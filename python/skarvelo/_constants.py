# SPDX-License-Identifier: MIT
"""The numbers the package shares with its compiled part, and the limits it sets itself."""

from . import _skarvelo


FRAME_SHAPE = (_skarvelo.FRAME_ROWS, _skarvelo.FRAME_WIDTH)
REGISTER_COUNT = _skarvelo.REGISTER_COUNT
_FRAME_BYTES = FRAME_SHAPE[0] * FRAME_SHAPE[1]
_SERIES_WINDOW_EVERY = _skarvelo.SERIES_WINDOW_EVERY
_SPOT_WINDOW_EVERY = _skarvelo.SPOT_WINDOW_EVERY_MS / 1000
_DEFAULT_TIMEOUT = _skarvelo.DEFAULT_TIMEOUT_MS / 1000
# pyserial's spellings of the parities.
_PARITY_LETTERS = {"N": "None", "O": "Odd", "E": "Even"}
# Beyond a day a time-out is no longer a time-out; it also lengthens the quiet a settling
# line waits for.
_LONGEST_TIMEOUT = 86400.0
