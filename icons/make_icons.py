#!/usr/bin/env python3
"""Draws the Mirvane logo (a floating dock: a rounded bar holding three buttons) and writes the
icon set beside this script: 32x32.png, 128x128.png, 128x128@2x.png (256 px) and icon.ico; and
the desktop's icons in the hicolor theme's layout under packaging/icons/hicolor: the app icon
com.mirvane.app as PNG at 16 to 512 px and as a scalable SVG drawn from the same shapes.

Pure Python (zlib only), so the images can be redrawn on any machine: python3 icons/make_icons.py
The images are committed; the build only reads them.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
HICOLOR = os.path.join(HERE, "..", "packaging", "icons", "hicolor")
ICON_NAME = "com.mirvane.app"
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SUPERSAMPLE = 4


def rounded_rect_coverage(x, y, left, top, right, bottom, radius):
    """1.0 inside the rounded rectangle, 0.0 outside (sample point x, y in unit coordinates)."""
    if x < left or x > right or y < top or y > bottom:
        return 0.0
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 else 0.0


def over(dst, src, alpha):
    """Straight-alpha 'over' of colour src with coverage alpha onto dst (r, g, b, a)."""
    sr, sg, sb = src
    dr, dg, db, da = dst
    out_a = alpha + da * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * da * (1 - alpha)) / out_a
    return (mix(sr, dr), mix(sg, dg), mix(sb, db), out_a)


# Shapes in unit coordinates (0..1), painted in order.
BAR = (0.06, 0.28, 0.94, 0.72, 0.14)
BUTTONS = [
    ((0.14, 0.36, 0.36, 0.64, 0.06), (0.98, 0.45, 0.35)),
    ((0.39, 0.36, 0.61, 0.64, 0.06), (0.99, 0.78, 0.30)),
    ((0.64, 0.36, 0.86, 0.64, 0.06), (0.36, 0.72, 0.98)),
]


def sample(u, v):
    px = (0.0, 0.0, 0.0, 0.0)
    if rounded_rect_coverage(u, v, *BAR):
        # A slight vertical gradient on the bar.
        shade = 0.16 + 0.10 * (1 - (v - BAR[1]) / (BAR[3] - BAR[1]))
        px = over(px, (shade, shade, shade + 0.04), 1.0)
    for rect, colour in BUTTONS:
        if rounded_rect_coverage(u, v, *rect):
            px = over(px, colour, 1.0)
    return px


def render(size):
    rows = []
    n = SUPERSAMPLE
    for y in range(size):
        row = bytearray()
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    pr, pg, pb, pa = sample((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    r += pr * pa
                    g += pg * pa
                    b += pb * pa
                    a += pa
            if a > 0:
                r, g, b = r / a, g / a, b / a
            a /= n * n
            row += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in (r, g, b, a))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose entries are PNG images (size, png bytes)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + entries + data


def svg():
    """The logo as SVG in a 512-unit square: the same rounded rectangles, the bar's gradient as a
    linear gradient between the shades at its top and bottom edges."""
    unit = 512

    def rect(shape, fill):
        left, top, right, bottom, radius = (round(v * unit, 2) for v in shape)
        return (f'  <rect x="{left:g}" y="{top:g}" width="{right - left:g}" height="{bottom - top:g}" '
                f'rx="{radius:g}" fill="{fill}"/>\n')

    def hex_colour(rgb):
        return "#" + "".join(f"{int(round(max(0.0, min(1.0, c)) * 255)):02x}" for c in rgb)

    top, bottom = 0.26, 0.16  # the shade at the bar's top and bottom edges (see sample)
    out = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{unit}" height="{unit}" '
           f'viewBox="0 0 {unit} {unit}">\n'
           '  <defs>\n'
           '    <linearGradient id="bar" x1="0" y1="0" x2="0" y2="1">\n'
           f'      <stop offset="0" stop-color="{hex_colour((top, top, top + 0.04))}"/>\n'
           f'      <stop offset="1" stop-color="{hex_colour((bottom, bottom, bottom + 0.04))}"/>\n'
           '    </linearGradient>\n'
           '  </defs>\n')
    out += rect(BAR, "url(#bar)")
    for shape, colour in BUTTONS:
        out += rect(shape, hex_colour(colour))
    return out + "</svg>\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    cache = {}

    def png_of(size):
        if size not in cache:
            cache[size] = png(size, render(size))
        return cache[size]

    outputs = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}
    for name, size in outputs.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(png_of(size))
    with open(os.path.join(HERE, "icon.ico"), "wb") as f:
        f.write(ico([(s, png_of(s)) for s in (16, 32, 48, 256)]))
    for size in HICOLOR_SIZES:
        write(os.path.join(HICOLOR, f"{size}x{size}", "apps", ICON_NAME + ".png"), png_of(size))
    write(os.path.join(HICOLOR, "scalable", "apps", ICON_NAME + ".svg"), svg().encode())


if __name__ == "__main__":
    main()
