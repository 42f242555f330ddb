# SPDX-License-Identifier: MIT
"""LineError: a failure of the port or the line, with the system's code and the step."""

from ._records import Holder


class LineError(OSError):
    """A failure of the serial port or of the line to the camera adapter.

    errno and strerror are the system's error code and message; str() says what failed
    in a line. Where Python has an OSError subclass for the code, the error is one too,
    as open()'s are: a missing port (ENOENT) is a FileNotFoundError, a refused one
    (EACCES) a PermissionError, an adapter that did not answer in time (ETIMEDOUT) a
    TimeoutError. Besides:

    filename -- the device
    step     -- what failed: "open", "settings", "timeouts", "read", "write", "discard"
    received -- for a reply that did not come whole: how many of its bytes came
    expected -- ... and how many it has (15360 for a frame, 4 for the spot reply)
    holders  -- for a busy port (EBUSY): who holds it, where that can be told
                ("/dev/ttyUSB0 is in use by process 4242 (cat)")
    held_by  -- the same as data: Holder(pid, program, lock_file) records (pid 0 and
                program "" where not known, lock_file "" for a process that has the
                device open)

    A reply that stopped part way is never handed out: a frame is whole or an error.
    """

    def __new__(cls, code, strerror, device=None, *, step, message=None, received=None, expected=None,
                holders=(), held_by=()):
        if cls is LineError:
            cls = _line_error_for(code)
        return super().__new__(cls, code, strerror, device)

    def __init__(self, code, strerror, device=None, *, step, message=None, received=None, expected=None,
                 holders=(), held_by=()):
        super().__init__(code, strerror, device)
        self.held_by = [Holder._make(holder) for holder in held_by]
        self.step = step
        self.received = received
        self.expected = expected
        self.holders = list(holders)
        self._message = message

    def __str__(self):
        return self._message or super().__str__()

    def __reduce__(self):
        return (_rebuild_line_error, ((self.errno, self.strerror), self.filename, self.step, self._message,
                                      self.received, self.expected, self.holders, self.held_by))


def _rebuild_line_error(args, device, step, message, received, expected, holders, held_by=()):
    return LineError(*args, device, step=step, message=message, received=received, expected=expected,
                     holders=holders, held_by=held_by)


_line_errors = {}


def _line_error_for(code):
    """LineError joined with the OSError subclass Python raises for `code`, if any
    (FileNotFoundError for ENOENT ...). Named LineError too: a traceback shows the
    package's error."""
    kind = _line_errors.get(code)
    if kind is None:
        builtin = type(OSError(code, ""))
        kind = LineError if builtin is OSError else type(
            "LineError", (LineError, builtin), {"__module__": __name__, "__qualname__": "LineError", "__doc__":
                                                 f"LineError that is also a {builtin.__name__}."})
        _line_errors[code] = kind
    return kind
