#!/usr/bin/env python3
"""Writes the lid lock's three rigid parts (frame, key, keeper) as binary STL files into
src/resources/models/hsd/. Millimetres, lock-local coordinates: x along the seam, y across it
(the seam lies at y = -5), z along the outward surface normal. Each part is made of closed,
outward-oriented prisms: a plate whose outline is the part's rounded-rectangle footprint and
the blocks standing on it. Run from anywhere: python3 scripts/generate-lid-lock-parts.py
"""

import math
import os
import struct

OUTLINE_SAMPLES = 96  # a multiple of 4, so the outline passes through its four extreme points


def rounded_rect_distance(shape, u, v):
    half_width, v_min, v_max, corner = shape
    qx = abs(u) - (half_width - corner)
    qy = abs(v - 0.5 * (v_min + v_max)) - (0.5 * (v_max - v_min) - corner)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - corner


def footprint_outline(shape):
    """Counter-clockwise outline (seen from +z) of the convex footprint, found along rays
    from its centre."""
    half_width, v_min, v_max, _ = shape
    centre_v = 0.5 * (v_min + v_max)
    reach = 2.0 * max(half_width, v_max - v_min)
    outline = []
    for i in range(OUTLINE_SAMPLES):
        angle = 2.0 * math.pi * i / OUTLINE_SAMPLES
        du, dv = math.cos(angle), math.sin(angle)
        inside, outside = 0.0, reach
        for _ in range(60):
            middle = 0.5 * (inside + outside)
            if rounded_rect_distance(shape, middle * du, centre_v + middle * dv) <= 0.0:
                inside = middle
            else:
                outside = middle
        outline.append((inside * du, centre_v + inside * dv))
    return outline


def rectangle(x0, x1, y0, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def prism(outline, z0, z1):
    """Triangles of a closed prism over a convex counter-clockwise outline, normals outward."""
    cx = sum(p[0] for p in outline) / len(outline)
    cy = sum(p[1] for p in outline) / len(outline)
    triangles = []
    n = len(outline)
    for i in range(n):
        (ax, ay), (bx, by) = outline[i], outline[(i + 1) % n]
        triangles.append(((cx, cy, z1), (ax, ay, z1), (bx, by, z1)))
        triangles.append(((cx, cy, z0), (bx, by, z0), (ax, ay, z0)))
        triangles.append(((ax, ay, z0), (bx, by, z0), (bx, by, z1)))
        triangles.append(((ax, ay, z0), (bx, by, z1), (ax, ay, z1)))
    return triangles


def facet_normal(a, b, c):
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return [x / length for x in n]


def write_binary_stl(path, triangles, title):
    header = title.encode("ascii")[:80].ljust(80, b" ")
    with open(path, "wb") as out:
        out.write(header)
        out.write(struct.pack("<I", len(triangles)))
        for a, b, c in triangles:
            out.write(struct.pack("<3f", *facet_normal(a, b, c)))
            for vertex in (a, b, c):
                out.write(struct.pack("<3f", *vertex))
            out.write(b"\0\0")


FRAME_PLATE = (7.0, -1.65, 24.6, 6.5)
KEEPER_PLATE = (7.0, -24.6, -16.0, 6.5)


def frame_part():
    # The plate (its underside at z = 0), the collar under it around the key and, on it, the
    # housing the key locks into.
    return (prism(footprint_outline(FRAME_PLATE), 0.0, 1.5)
            + prism(rectangle(-2.0, 2.0, -1.0, 2.5), -1.0, 0.2)
            + prism(rectangle(-4.0, 4.0, 2.0, 10.0), 1.0, 4.5))


def key_part():
    return prism(rectangle(-3.0, 3.0, -2.5, 2.5), 0.35, 21.35)


def keeper_part():
    # The plate (its underside at z = 0), the grip tab under its far end and the bar the key
    # hooks behind, as wide as the lock.
    return (prism(footprint_outline(KEEPER_PLATE), 0.0, 1.5)
            + prism(rectangle(-2.0, 2.0, -24.0, -22.0), -1.0, 0.2)
            + prism(rectangle(-7.0, 7.0, -20.5, -17.5), 1.0, 4.5))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "src", "resources", "models", "hsd")
    os.makedirs(folder, exist_ok=True)
    for name, triangles in (("frame", frame_part()), ("key", key_part()), ("keeper", keeper_part())):
        write_binary_stl(os.path.join(folder, "vudivo_v5_%s.stl" % name), triangles,
                         "lid lock %s, mm, lock-local frame" % name)


if __name__ == "__main__":
    main()
