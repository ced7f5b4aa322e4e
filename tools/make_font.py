#!/usr/bin/env python3
"""Writes resources/font_builtin.cpp and resources/icons.cpp.

Character glyphs 0x21-0x7E and 0xA1-0xFF come from the 8x16 glyphs of GNU
Unifont (Debian package "unifont", /usr/share/unifont/unifont.hex). The bar
of the control codes and '_', the hollow box at 0x7F, the eighteen two-cell
symbols and the 16x16 icon are drawn here.

    tools/make_font.py [unifont.hex] [output folder]
"""
import math
import sys

HEX = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unifont/unifont.hex"
OUT = sys.argv[2] if len(sys.argv) > 2 else "resources"


def read_unifont(path):
    glyphs = {}
    with open(path) as f:
        for line in f:
            code, _, bits = line.strip().partition(":")
            c = int(code, 16)
            if c < 256 and len(bits) == 32:
                glyphs[c] = bytes.fromhex(bits)
    return glyphs


BAR = bytes([0] * 12 + [0xFF, 0xFF] + [0] * 2)
BLANK = bytes(16)
BOX = bytes([0, 0, 0x7E] + [0x42] * 10 + [0x7E, 0, 0])


# ---- the symbols: 16 x 16 pictures, drawn from shapes ------------------------
def canvas():
    return [[0] * 16 for _ in range(16)]


def disc(c, cx, cy, r, on=1):
    for y in range(16):
        for x in range(16):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                c[y][x] = on


def ring(c, cx, cy, r, w):
    disc(c, cx, cy, r)
    disc(c, cx, cy, r - w, 0)


def rect(c, x0, y0, x1, y1, on=1):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            c[y][x] = on


def frame(c, x0, y0, x1, y1):
    rect(c, x0, y0, x1, y1)
    rect(c, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 0)


def polygon(c, pts, on=1):
    """Fills the pixels whose centres lie inside the polygon."""
    n = len(pts)
    for y in range(16):
        for x in range(16):
            px, py = x + 0.5, y + 0.5
            inside = False
            for i in range(n):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
                if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            if inside:
                c[y][x] = on


def outline(c, pts):
    """A polygon one pixel thick: the filled shape less its shrunk interior."""
    big = canvas()
    polygon(big, pts)
    for y in range(16):
        for x in range(16):
            if big[y][x]:
                edge = any(
                    not (0 <= y + dy < 16 and 0 <= x + dx < 16 and big[y + dy][x + dx])
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                if edge:
                    c[y][x] = 1


def line(c, x0, y0, x1, y1, w=1.0):
    for y in range(16):
        for x in range(16):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= w:
                c[y][x] = 1


def arrow_points(direction, x0, x1, y0, y1):
    """An arrow with a head and a shaft inside the box, pointing direction."""
    pts = [(0.5, 0.0), (1.0, 0.5), (0.75, 0.5), (0.75, 1.0), (0.25, 1.0), (0.25, 0.5), (0.0, 0.5)]
    out = []
    for u, v in pts:  # pointing up in unit space
        if direction == "down":
            u, v = u, 1 - v
        elif direction == "left":
            u, v = v, u
        elif direction == "right":
            u, v = 1 - v, u
        out.append((x0 + u * (x1 - x0), y0 + v * (y1 - y0)))
    return out


def folder(c):
    polygon(c, [(1, 3), (6, 3), (8, 5), (15, 5), (15, 14), (1, 14)])


def page(c):
    polygon(c, [(3, 1), (10, 1), (14, 5), (14, 15), (3, 15)])
    polygon(c, [(10, 1), (10, 5), (14, 5)], 0)
    line(c, 10, 1, 14, 5, 0.5)


def symbols():
    s = []
    c = canvas(); ring(c, 8, 8, 6.8, 1.8); s.append(c)                     # 0 circle
    c = canvas(); line(c, 2.5, 2.5, 13.5, 13.5, 1.1); line(c, 13.5, 2.5, 2.5, 13.5, 1.1); s.append(c)  # 1 cross
    c = canvas(); frame(c, 2, 2, 13, 13); rect(c, 3, 3, 12, 12, 0); frame(c, 2, 2, 13, 13); rect(c, 3, 3, 12, 3); rect(c, 3, 12, 12, 12); rect(c, 3, 3, 3, 12); rect(c, 12, 3, 12, 12); s.append(c)  # 2 square
    c = canvas(); line(c, 8, 2, 2, 13, 0.9); line(c, 8, 2, 14, 13, 0.9); line(c, 2, 13, 14, 13, 0.9); s.append(c)  # 3 triangle
    c = canvas(); rect(c, 3, 3, 12, 12); s.append(c)                       # 4 filled square
    c = canvas(); polygon(c, [(1, 8), (7, 2), (7, 14)]); polygon(c, [(15, 8), (9, 2), (9, 14)]); s.append(c)  # 5 outward triangles
    c = canvas(); polygon(c, arrow_points("up", 0, 7, 2, 14)); polygon(c, arrow_points("down", 9, 16, 2, 14)); s.append(c)  # 6 up, down
    c = canvas(); polygon(c, arrow_points("left", 0, 8, 3, 13)); polygon(c, arrow_points("right", 8, 16, 3, 13)); s.append(c)  # 7 left, right
    c = canvas(); rect(c, 2, 2, 3, 13); line(c, 7, 6, 14, 13, 1.0); polygon(c, [(6, 3), (12, 3), (6, 9)]); s.append(c)  # 8 bar, up-left arrow
    c = canvas(); polygon(c, [(8, 2), (15, 14), (1, 14)]); s.append(c)     # 9 filled triangle up
    for d in ("right", "down", "left", "up"):                               # 10-13 outlined arrows
        c = canvas(); outline(c, arrow_points(d, 1, 15, 1, 15)); s.append(c)
    c = canvas(); folder(c); s.append(c)                                    # 14 folder
    c = canvas(); folder(c); disc(c, 8, 9.5, 3, 0); s.append(c)             # 15 folder with a hole
    c = canvas(); page(c); s.append(c)                                      # 16 page
    c = canvas(); page(c); disc(c, 8.5, 9.5, 3, 0); s.append(c)            # 17 page with a hole
    return s


def cells(pic):
    left, right = [], []
    for row in pic:
        l = r = 0
        for x in range(8):
            l |= row[x] << (7 - x)
            r |= row[x + 8] << (7 - x)
        left.append(l)
        right.append(r)
    return bytes(left), bytes(right)


def icon():
    """A blue folder, RGBA, alpha 0x80 opaque and 0 clear."""
    c = canvas()
    folder(c)
    px = []
    for y in range(16):
        for x in range(16):
            if not c[y][x]:
                px += [0, 0, 0, 0]
            elif y <= 5 or x == 1 or x == 14 or y == 13:
                px += [0x30, 0x60, 0xD0, 0x80]
            else:
                px += [0x50, 0x90, 0xF0, 0x80]
    return bytes(px)


def c_array(data, per_line):
    lines = []
    for i in range(0, len(data), per_line):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    uni = read_unifont(HEX)
    glyphs = []
    for c in range(256):
        if c < 0x20 or 0x80 <= c < 0xA0 or c == 0x5F:
            glyphs.append(BAR)
        elif c in (0x20, 0xA0, 0xB8):
            glyphs.append(BLANK)
        elif c == 0x7F:
            glyphs.append(BOX)
        elif c == 0xAD:  # soft hyphen: Unifont's is not 8 wide
            glyphs.append(uni.get(c, uni[0x2D]))
        else:
            glyphs.append(uni[c])
    for pic in symbols():
        glyphs.extend(cells(pic))
    assert len(glyphs) == 292
    with open(OUT + "/font_builtin.cpp", "w") as f:
        f.write("// Generated by tools/make_font.py; the character glyphs are GNU Unifont's\n")
        f.write("// (see font_builtin.LICENSE). One glyph a line.\n")
        f.write('#include "resources/font_builtin.h"\n\n')
        f.write("extern const unsigned char builtinFont[292 * 16] = {\n")
        f.write(c_array(b"".join(glyphs), 16))
        f.write("\n};\n")
    with open(OUT + "/icons.cpp", "w") as f:
        f.write("// Generated by tools/make_font.py: a blue folder, one pixel row a line.\n")
        f.write('#include "resources/icons.h"\n\n')
        f.write("extern const unsigned char builtinIcon[16 * 16 * 4] = {\n")
        f.write(c_array(icon(), 64))
        f.write("\n};\n")


main()
