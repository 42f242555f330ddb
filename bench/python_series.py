# SPDX-License-Identifier: MIT
"""A series from the Python module (import skarvelo), each frame written to stdout as it
is handed to the loop, as `skarvelo-cli series -o -` writes its frames: the benchmarks
time both alike.

usage: python_series.py MODULE_DIR DEVICE SPEED FRAMES
MODULE_DIR "-": the module as installed in this Python's environment.
"""
import sys


def main():
    module_dir, device, speed, frames = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    if module_dir != "-":
        sys.path.insert(0, module_dir)
    import skarvelo

    output = sys.stdout.buffer
    with skarvelo.Camera(device, speed=speed) as cam:
        for frame in cam.series(count=frames):
            output.write(frame.tobytes())
            output.flush()


if __name__ == "__main__":
    main()
