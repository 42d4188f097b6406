#!/usr/bin/env python3
"""Writes the lid lock's three rigid parts (frame, key, keeper) as binary STL files into
src/resources/models/hsd/. Millimetres, lock-local coordinates: x along the seam, y across it
(the seam lies at y = -5), z along the outward surface normal. Each part is made of closed,
outward-oriented prisms: a plate whose outline is the part's rounded-rectangle footprint (the
frame's cut by the slot the key runs through) and the blocks standing on it. Run from
anywhere: python3 scripts/generate-lid-lock-parts.py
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


def signed_area(polygon):
    n = len(polygon)
    return 0.5 * sum(polygon[i][0] * polygon[(i + 1) % n][1] - polygon[(i + 1) % n][0] * polygon[i][1]
                     for i in range(n))


def ear_triangles(polygon):
    """Index triples of a simple counter-clockwise polygon, by ear clipping."""
    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    remaining = list(range(len(polygon)))
    triples = []
    while len(remaining) > 3:
        for k in range(len(remaining)):
            i, j, l = remaining[k - 1], remaining[k], remaining[(k + 1) % len(remaining)]
            a, b, c = polygon[i], polygon[j], polygon[l]
            if cross(a, b, c) <= 1e-12:
                continue
            if any(cross(a, b, polygon[m]) >= 0 and cross(b, c, polygon[m]) >= 0 and cross(c, a, polygon[m]) >= 0
                   for m in remaining if m not in (i, j, l)):
                continue
            triples.append((i, j, l))
            del remaining[k]
            break
        else:
            raise ValueError("polygon is not simple")
    triples.append(tuple(remaining))
    return triples


def notched_prism(outline, z0, z1):
    """Triangles of a closed prism over a simple counter-clockwise outline, normals outward."""
    assert signed_area(outline) > 0.0
    triangles = []
    for i, j, k in ear_triangles(outline):
        (ax, ay), (bx, by), (cx, cy) = outline[i], outline[j], outline[k]
        triangles.append(((ax, ay, z1), (bx, by, z1), (cx, cy, z1)))
        triangles.append(((ax, ay, z0), (cx, cy, z0), (bx, by, z0)))
    n = len(outline)
    for i in range(n):
        (ax, ay), (bx, by) = outline[i], outline[(i + 1) % n]
        triangles.append(((ax, ay, z0), (bx, by, z0), (bx, by, z1)))
        triangles.append(((ax, ay, z0), (bx, by, z1), (ax, ay, z1)))
    return triangles


def with_slot(outline, half_width, slot_end):
    """The convex outline with a slot |x| < half_width, y < slot_end cut into it from its
    low-y side, which the slot must cross; still counter-clockwise."""
    def in_slot(p):
        return abs(p[0]) < half_width and p[1] < slot_end

    n = len(outline)
    first = next(i for i in range(n) if in_slot(outline[i]) and not in_slot(outline[i - 1]))
    run = 0
    while in_slot(outline[(first + run) % n]):
        run += 1

    def crossing(a, b, x):
        t = (x - a[0]) / (b[0] - a[0])
        return (x, a[1] + t * (b[1] - a[1]))

    before, after = outline[first - 1], outline[(first + run) % n]
    entry = crossing(before, outline[first], -half_width)
    leave = crossing(outline[(first + run - 1) % n], after, half_width)
    kept = [outline[(first + run + i) % n] for i in range(n - run)]  # from `after` round to `before`
    return kept + [entry, (-half_width, slot_end), (half_width, slot_end), leave]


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


KEY_HALF_WIDTH = 3.0
KEY_HALF_DEPTH = 2.5
KEY_BOTTOM = 0.35
# The key runs through a slot in the frame plate, open towards the seam, with this much room
# on every side; the slot's floor stays under the key's underside by KEY_BOTTOM - SLOT_FLOOR.
SLOT_CLEARANCE = 0.3
SLOT_FLOOR = 0.2
# The frame's underside reaches below the top of the fill it stands on (0.5 mm under the
# lock's base plane), so the fill, and through it the wall, and the frame are one body.
FRAME_UNDERSIDE = -1.0


def frame_part():
    # The base (the whole plate outline, from the underside up to the slot's floor), the
    # plate with the slot standing on it (its outline set in by a hair, so no face of the two
    # lies in another's plane) and, beyond the slot, the housing the key locks into.
    half_width, v_min, v_max, corner = FRAME_PLATE
    inset = 0.02
    plate = footprint_outline((half_width - inset, v_min + inset, v_max - inset, corner - inset))
    slot_half_width = KEY_HALF_WIDTH + SLOT_CLEARANCE
    slot_end = KEY_HALF_DEPTH + SLOT_CLEARANCE
    return (prism(footprint_outline(FRAME_PLATE), FRAME_UNDERSIDE, SLOT_FLOOR)
            + notched_prism(with_slot(plate, slot_half_width, slot_end), 0.0, 1.5)
            + prism(rectangle(-4.0, 4.0, slot_end + 0.2, 10.0), 1.0, 4.5))


def key_part():
    return prism(rectangle(-KEY_HALF_WIDTH, KEY_HALF_WIDTH, -KEY_HALF_DEPTH, KEY_HALF_DEPTH), KEY_BOTTOM, 21.35)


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
