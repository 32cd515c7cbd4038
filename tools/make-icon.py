#!/usr/bin/env python3
"""Draws Doravel's 32 x 32 icon (a page with a run button) into
ui/doravel.xpm and help/images/doravel.png. Run it again after a change."""
import math
import pathlib
import struct
import zlib

SIZE = 32
PALETTE = {
    " ": None,
    "o": (0x3a, 0x3f, 0x4a),  # page outline
    "w": (0xff, 0xff, 0xff),  # page
    "f": (0xd5, 0xdb, 0xe5),  # folded corner
    "b": (0x2f, 0x6f, 0xc0),  # lines of text
    "g": (0x1f, 0x9d, 0x55),  # run button
    "d": (0x14, 0x6b, 0x3a),  # its rim
    "t": (0xf4, 0xf8, 0xf4),  # its arrow
}


def draw():
    grid = [[" "] * SIZE for _ in range(SIZE)]
    left, top, right, bottom, fold = 4, 1, 23, 29, 6
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:
                continue  # cut away for the fold
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            grid[y][x] = "o" if edge else "w"
    for y in range(top, top + fold + 1):
        for x in range(right - fold, right + 1):
            if x - (right - fold) <= y - top and (x == right - fold or y == top + fold):
                grid[y][x] = "o"
            elif x - (right - fold) < y - top:
                grid[y][x] = "f"
    for y, length in ((9, 13), (12, 11), (15, 13), (18, 8), (21, 6)):
        for x in range(left + 3, left + 3 + length):
            grid[y][x] = "b"
    cx, cy, r = 22.5, 22.5, 7.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r:
                grid[y][x] = "d" if d > r - 1.2 else "g"
    for y in range(18, 27):  # the arrow: a triangle pointing right
        for x in range(20, 20 + 5 - abs(y - 22) + 1):
            grid[y][x] = "t"
    return grid


def write_xpm(grid, path):
    keys = [k for k in PALETTE]
    lines = ["/* XPM */", "static const char* const doravel_xpm[] = {",
             f'"{SIZE} {SIZE} {len(keys)} 1",']
    for k in keys:
        colour = PALETTE[k]
        lines.append(f'"{k} c None",' if colour is None else f'"{k} c #{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}",')
    rows = ['"' + "".join(row) + '"' for row in grid]
    lines.append(",\n".join(rows))
    lines.append("};")
    path.write_text("\n".join(lines) + "\n")


def write_png(grid, path):
    raw = b""
    for row in grid:
        raw += b"\x00"
        for k in row:
            colour = PALETTE[k]
            raw += bytes((0, 0, 0, 0)) if colour is None else bytes(colour + (255,))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


if __name__ == "__main__":
    root = pathlib.Path(__file__).resolve().parent.parent
    grid = draw()
    write_xpm(grid, root / "ui" / "doravel.xpm")
    write_png(grid, root / "help" / "images" / "doravel.png")
