# SPDX-License-Identifier: MIT
"""Arguments checked before anything is sent: registers, presets, the line, times."""

import collections
import collections.abc
import math
import numbers
import types

import numpy

from . import _skarvelo
from ._constants import REGISTER_COUNT, _LONGEST_TIMEOUT


def _shown(value):
    """A number as an error message shows it; a huge one by its length alone."""
    try:
        text = str(value)
    except ValueError:  # more digits than Python turns into text
        return "a number too long to show"
    return text if len(text) <= 24 else f"a number {len(text)} characters long"


def _register_byte(index, value):
    """Reg `index`'s byte: an integer from 0 to 255, as bytes() takes it, or a text by the
    window's integer rules, narrowed to its low eight bits."""
    if isinstance(value, str):
        try:
            return _skarvelo.register_byte_of_text(value)
        except ValueError as error:
            raise ValueError(f"Reg {index}: {error}; nothing was sent") from None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"Reg {index}: {type(value).__name__} is neither an integer nor a text; nothing was sent")
    value = int(value)
    if not 0 <= value <= 255:
        raise ValueError(f"Reg {index}: {_shown(value)} is outside 0 to 255; nothing was sent")
    return value


PRESETS = types.MappingProxyType({
    name: tuple(_register_byte(i, text) for i, text in enumerate(texts))
    for name, texts in _skarvelo.PRESET_TEXTS
})


def _preset_named(name):
    if not isinstance(name, str):
        raise TypeError(f"preset: a name is a text, not {type(name).__name__}")
    for candidate, registers in PRESETS.items():
        if candidate.casefold() == name.casefold():
            return registers
    raise ValueError(f"preset: {name!r} is none of {', '.join(PRESETS)}")


# Texts and bytes are sequences too, of characters and of bytes: never eight values.
_NOT_REGISTERS = (str, bytes, bytearray, memoryview)


def _is_register_sequence(registers):
    """A list, tuple or other sequence, or a one-dimensional array; a dict or set has no
    order of registers, and an iterator may be half used."""
    if isinstance(registers, numpy.ndarray):
        return registers.ndim == 1
    return isinstance(registers, collections.abc.Sequence) and not isinstance(registers, _NOT_REGISTERS)


def _kind(value):
    if isinstance(value, numpy.ndarray):
        return f"a {value.ndim}-dimensional ndarray"
    return type(value).__name__


def _register_bytes(registers, preset):
    if (registers is None) == (preset is None):
        raise TypeError("upload() takes the registers or preset=, one of them")
    if preset is not None:
        return bytes(_preset_named(preset))
    if not _is_register_sequence(registers):
        raise TypeError(f"upload() takes a sequence of eight values, not {_kind(registers)}; nothing was sent")
    values = list(registers)
    if len(values) != REGISTER_COUNT:
        raise ValueError(f"upload(): {len(values)} values given, the camera has {REGISTER_COUNT} registers")
    return bytes(_register_byte(i, value) for i, value in enumerate(values))


def _check_integer(name, value, low, high, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: an integer, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: {_shown(value)} is not {what}")
    return int(value)


def _check_type(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name}: an integer, not {type(value).__name__}")
    return int(value)


# Where the package has always said it in its own words.
_OWN_LINE_WORDS = {"speed": "{} is not a line speed"}


def _check_line(speed, data_bits):
    """The link's one check of a line, the field at fault named as the argument."""
    problem = _skarvelo.line_problem(speed, data_bits, 0)
    if problem is not None:
        field, words = problem
        value = speed if field == "speed" else data_bits
        words = _OWN_LINE_WORDS.get(field, words)
        raise ValueError(f"{field}: " + words.replace("{}", _shown(value), 1))


def _check_seconds(name, value, longest=math.inf):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}: a number of seconds, not {type(value).__name__}")
    try:
        seconds = float(value)
    except OverflowError:  # an integer or fraction beyond a float
        seconds = math.inf
    if not 0.0 < seconds <= longest or seconds == math.inf:
        bound = f"at most {longest:g}" if longest < math.inf else "below 1.8e308"
        raise ValueError(f"{name}: {_shown(value)} is not a number of seconds above 0 and {bound}")
    return seconds


def _timeout_ms(timeout):
    """The reply's time-out in whole milliseconds, at least one."""
    return max(1, round(_check_seconds("timeout", timeout, _LONGEST_TIMEOUT) * 1000))


def _series_limits(count, duration):
    if count is not None and duration is not None:
        raise TypeError("series() takes count= or duration=, not both")
    if count is not None:
        count = _check_integer("count", count, 1, 2**63 - 1, "a number of frames from 1")
    if duration is not None:
        duration = _check_seconds("duration", duration)
    return count, duration
