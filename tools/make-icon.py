#!/usr/bin/env python3
"""Draws Doravel's icon (a page with a run button): 32 x 32 into
ui/qt/doravel.xpm and help/images/doravel.png, 32 x 32 and 48 x 48 PNGs and a
scalable SVG into data/icons, and the Windows icon (16, 32, 48 and 256 pixels)
into ui/win32/doravel.ico. Run it again after a change."""
import math
import pathlib
import struct
import zlib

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


def draw(size):
    k = size / 32
    grid = [[" "] * size for _ in range(size)]
    left, top, right, bottom, fold = round(4 * k), round(1 * k), round(23 * k), round(29 * k), round(6 * k)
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
        for dy in range(max(1, round(k))):
            for x in range(left + round(3 * k), left + round((3 + length) * k)):
                grid[round(y * k) + dy][x] = "b"
    cx, cy, r = 22.5 * k, 22.5 * k, 7.5 * k
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r:
                grid[y][x] = "d" if d > r - 1.2 * k else "g"
    for y in range(size):  # the arrow: a triangle pointing right
        for x in range(size):
            px, py = (x + 0.5) / k, (y + 0.5) / k
            if 20 <= px <= 25.5 and abs(py - 22.5) <= 4.5 - (px - 20) * 4.5 / 5.5:
                grid[y][x] = "t"
    return grid


def write_svg(path):
    """The same drawing as vectors, on a 32-unit grid."""
    colour = {k: "#%02x%02x%02x" % v for k, v in PALETTE.items() if v is not None}
    path.write_text(f"""<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <path d="M4.5 1.5 H17.5 L23.5 7.5 V29.5 H4.5 Z" fill="{colour['w']}" stroke="{colour['o']}"/>
  <path d="M17.5 1.5 V7.5 H23.5" fill="{colour['f']}" stroke="{colour['o']}"/>
""" + "".join(f"""  <rect x="7" y="{y}" width="{w}" height="1" fill="{colour['b']}" stroke="none"/>
""" for y, w in ((9, 13), (12, 11), (15, 13), (18, 8), (21, 6))) + f"""  <circle cx="22.5" cy="22.5" r="6.9" fill="{colour['g']}" stroke="{colour['d']}" stroke-width="1.2"/>
  <path d="M20 18 L25.5 22.5 L20 27 Z" fill="{colour['t']}" stroke="none"/>
</svg>
""")


def write_xpm(grid, path):
    size = len(grid)
    keys = [k for k in PALETTE]
    lines = ["/* XPM */", "static const char* const doravel_xpm[] = {",
             f'"{size} {size} {len(keys)} 1",']
    for k in keys:
        colour = PALETTE[k]
        lines.append(f'"{k} c None",' if colour is None else f'"{k} c #{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}",')
    rows = ['"' + "".join(row) + '"' for row in grid]
    lines.append(",\n".join(rows))
    lines.append("};")
    path.write_text("\n".join(lines) + "\n")


def png_bytes(grid):
    size = len(grid)
    raw = b""
    for row in grid:
        raw += b"\x00"
        for k in row:
            colour = PALETTE[k]
            raw += bytes((0, 0, 0, 0)) if colour is None else bytes(colour + (255,))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return png


def write_png(grid, path):
    path.write_bytes(png_bytes(grid))


def write_ico(sizes, path):
    """An icon file whose images are PNGs, one for each size."""
    images = [png_bytes(draw(size)) for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    path.write_bytes(data + b"".join(images))


if __name__ == "__main__":
    root = pathlib.Path(__file__).resolve().parent.parent
    icons = root / "data" / "icons"
    icons.mkdir(parents=True, exist_ok=True)
    small = draw(32)
    write_xpm(small, root / "ui" / "qt" / "doravel.xpm")
    write_png(small, root / "help" / "images" / "doravel.png")
    write_png(small, icons / "32x32.png")
    write_png(draw(48), icons / "48x48.png")
    write_svg(icons / "scalable.svg")
    write_ico((16, 32, 48, 256), root / "ui" / "win32" / "doravel.ico")
