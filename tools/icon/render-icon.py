#!/usr/bin/env python3
"""Renders resources/kelvane.svg into the committed icon files.

Writes resources/icons/hicolor/SIZExSIZE/apps/kelvane.png for the seven sizes
and resources/kelvane-64.rgba, the 64 x 64 window icon as 16384 bytes of
straight-alpha RGBA, rows from the top. Needs rsvg-convert (librsvg2-bin);
the build itself only reads the committed outputs.
"""

import pathlib
import struct
import subprocess
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE = ROOT / "resources" / "kelvane.svg"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def render(size: int) -> bytes:
    return subprocess.run(
        ["rsvg-convert", "--width", str(size), "--height", str(size), str(SOURCE)],
        check=True, capture_output=True).stdout


def paeth(a: int, b: int, c: int) -> int:
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rgba_pixels(png: bytes) -> bytes:
    """Decodes an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, data, width, height = 8, b"", 0, 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "expected 8-bit RGBA"
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    raw = zlib.decompress(data)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return b"".join(rows)


def main() -> None:
    for size in SIZES:
        folder = ROOT / "resources" / "icons" / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        png = render(size)
        (folder / "kelvane.png").write_bytes(png)
        if size == 64:
            pixels = rgba_pixels(png)
            assert len(pixels) == 16384
            (ROOT / "resources" / "kelvane-64.rgba").write_bytes(pixels)


if __name__ == "__main__":
    main()
