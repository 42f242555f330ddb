# SPDX-License-Identifier: MIT
"""Reads series frames from the camera adapter with pyserial, one byte per read() call,
the way a straightforward Python tool would, and reports its rate.

usage: pyserial_reader.py DEVICE FRAME_BYTES SECONDS
prints: frames N bytes B seconds S
"""
import sys
import time

import serial


def read_frame(port, frame_bytes):
    """Sends the grab command and reads the frame; returns the bytes that came."""
    port.write(b'*')
    count = 0
    for _ in range(frame_bytes):
        if not port.read(1):
            break
        count += 1
    return count


def main():
    device, frame_bytes, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    port = serial.Serial(device, 115200, timeout=1)
    frames = 0
    received = 0
    start = time.perf_counter()
    elapsed = 0.0
    while elapsed < seconds:
        received += read_frame(port, frame_bytes)
        frames += 1
        elapsed = time.perf_counter() - start
    port.close()
    print(f"frames {frames} bytes {received} seconds {elapsed:.6f}")


if __name__ == "__main__":
    main()
