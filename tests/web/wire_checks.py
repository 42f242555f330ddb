# SPDX-License-Identifier: MIT
"""What the checks of the browser tier read: the commands the adapter hears, a PNG's grey
pixels, and where two frames differ."""

import zlib

GRAB = 0x2A
SPOT = 0x26
REGISTERS = 0x2B


def png_grey_bytes(data):
    """The pixels of an 8-bit grey PNG, unfiltered: enough of a reader to check that a
    file gives the frame's bytes back."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    position, idat, width, height = 8, b"", 0, 0
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] == 0, "not 8-bit grey"
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        kind = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            left = line[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    return b"".join(rows)


def first_difference(got, expected):
    for i, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return "byte %d (row %d, column %d): %d instead of %d" % (i, i // 128, i % 128, a, b)
    return "lengths %d and %d" % (len(got), len(expected))
