#!/usr/bin/env python3
"""Draws orvanta.ico: a rounded box with a lid and a white arrow going down into
it, at 16, 24, 32, 48 and 256 pixels. The small sizes are 32-bit BMP images, the
large one a PNG image, as Windows expects them inside an icon file. Only the
standard library is used, and the output is the same on every run.

    python3 explorer/resources/make_icon.py [output]   (default: orvanta.ico beside this script)
"""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4  # per axis and pixel, for smooth edges

BODY = (0x1F, 0x4E, 0x8C)   # deep blue
LID = (0x2F, 0x80, 0xC8)    # lighter blue
ARROW = (0xFF, 0xFF, 0xFF)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    # A shaft from the top down to the head, and a head pointing down.
    if 0.43 <= x <= 0.57 and 0.12 <= y <= 0.56:
        return True
    if 0.52 <= y <= 0.80:
        half = 0.24 * (0.80 - y) / 0.28
        return abs(x - 0.5) <= half
    return False


def colour_at(x, y):
    """Colour (r, g, b) or None for transparent, at a point of the unit square."""
    if inside_arrow(x, y):
        return ARROW
    if inside_rounded_rect(x, y, 0.06, 0.30, 0.94, 0.94, 0.12):
        # The lid: a band across the top of the box.
        return LID if y < 0.46 else BODY
    return None


def render(size):
    """Rows of RGBA pixels, top row first."""
    rows = []
    step = 1.0 / (size * SAMPLES)
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px * SAMPLES + sx + 0.5) * step, (py * SAMPLES + sy + 0.5) * step)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        covered += 1
            if covered:
                row.append((r // covered, g // covered, b // covered, 255 * covered // (SAMPLES * SAMPLES)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_image(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    # The AND mask: transparency comes from the alpha channel, so it is all zero.
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png_image(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    images = [png_image(render(s)) if s >= 256 else bmp_image(render(s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        edge = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                   "orvanta.ico")
    data = icon_file()
    temporary = target + ".partial"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, target)
    print(f"wrote {target} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
