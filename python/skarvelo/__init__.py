# SPDX-License-Identifier: MIT
"""The Skarvelo camera from Python: frames as NumPy arrays.

    import skarvelo

    with skarvelo.Camera("/dev/ttyUSB0", 115200) as cam:  # or "COM1"; data_bits=, parity=, timeout=
        frame = cam.grab()                          # numpy.ndarray, (120, 128), uint8
        spot = cam.spot()                           # Spot(brightness, threshold, y, x)
        cam.upload(preset="Nacht")                  # or eight ints 0..255, or texts such as "$80"
        for frame in cam.series(count=100):         # or duration=2.5, or neither; or `for frame in cam:`
            ...
        for index, arrived, frame in cam.series(count=5, stamped=True):
            ...                                     # index from 0, arrived: time.monotonic()
        for frame, spot in cam.series(count=5, spot=True):
            ...                                     # each frame with its own spot
        run = list(cam.spots(duration=2.0))         # SpotReading(time, wall_time, brightness, threshold, y, x)
        table = skarvelo.spot_records(run)          # numpy record array: table.x, table.time, ...

The camera adapter is spoken to through the serial link and protocol code of the
Skarvelo window and of skarvelo-cli, with their time-outs: a reply's first byte must
come within a second of its command, and every later byte within a second of the one
before (timeout= sets another). A frame is exactly 15,360 bytes, one grey byte per pixel,
rows top first.

Failures of the port or the line raise LineError, an OSError with the system's error
code; as with open(), a missing port is also a FileNotFoundError, a refused one a
PermissionError, and an adapter that does not answer a TimeoutError. Arguments that make no sense raise ValueError or TypeError before anything is sent.
While a call waits on the line, other Python threads run; Ctrl+C ends the wait within a
tenth of a second with KeyboardInterrupt. A camera takes one call at a time: a call that
comes in while another waits (from another thread or a signal handler) raises
RuntimeError; any thread may use a camera, one call at a time.
"""

from . import _skarvelo
from ._arguments import PRESETS
from ._camera import Camera
from ._constants import FRAME_SHAPE, REGISTER_COUNT
from ._errors import LineError
from ._ports import Port, Ports, ports
from ._records import SPOT_DTYPE, Holder, SeriesFrame, SeriesSpotFrame, Spot, SpotReading, spot_records

__all__ = ["Camera", "Spot", "SeriesFrame", "SeriesSpotFrame", "SpotReading", "spot_records", "SPOT_DTYPE", "LineError", "Holder", "Port", "Ports",
           "ports", "PRESETS", "FRAME_SHAPE"]
__version__ = _skarvelo.VERSION

# The package's own names are its, not those of the modules that hold them.
for _public in (Camera, LineError, Port, Ports, ports, Holder, SeriesFrame, SeriesSpotFrame, Spot, SpotReading,
                spot_records):
    _public.__module__ = __name__
del _public
