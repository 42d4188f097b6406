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


def footprint_outline(shape, phase=0.0):
    """Counter-clockwise outline (seen from +z) of the convex footprint, found along rays
    from its centre; phase turns the rays by that fraction of the angle between two."""
    half_width, v_min, v_max, _ = shape
    centre_v = 0.5 * (v_min + v_max)
    reach = 2.0 * max(half_width, v_max - v_min)
    outline = []
    for i in range(OUTLINE_SAMPLES):
        angle = 2.0 * math.pi * (i + phase) / OUTLINE_SAMPLES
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


def clipped(outline, axis, limit, keep_below):
    """The part of a convex counter-clockwise outline on one side of the line
    coordinate[axis] = limit: convex, still counter-clockwise. A crossing point is computed
    from its edge's ends in outline order, so both sides of one cut get the same point."""
    def inside(p):
        return p[axis] <= limit if keep_below else p[axis] >= limit

    result = []
    n = len(outline)
    for i in range(n):
        a, b = outline[i], outline[(i + 1) % n]
        if inside(a):
            result.append(a)
        if inside(a) != inside(b):
            t = (limit - a[axis]) / (b[axis] - a[axis])
            point = [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])]
            point[axis] = limit
            result.append(tuple(point))
    return result


def slotted_prism(outline, half_width, slot_end, z0, z1):
    """Triangles of one closed prism over the convex counter-clockwise outline with a slot
    |x| < half_width, y < slot_end cut into it from its low-y side, normals outward. The
    outline is split into two cheeks beside the slot and the far end beyond it, each convex
    and fanned from its centre; edges shared by two pieces get no wall."""
    far = clipped(outline, 1, slot_end, False)
    # The far end's edge along the slot's end takes the slot's corners, where the cheeks meet it.
    k = next(i for i in range(len(far)) if far[i][1] == slot_end and far[(i + 1) % len(far)][1] == slot_end)
    far = far[:k + 1] + [(-half_width, slot_end), (half_width, slot_end)] + far[k + 1:]
    pieces = [clipped(clipped(outline, 0, -half_width, True), 1, slot_end, True),
              clipped(clipped(outline, 0, half_width, False), 1, slot_end, True), far]
    edges = set()
    for piece in pieces:
        for i in range(len(piece)):
            edges.add((piece[i], piece[(i + 1) % len(piece)]))
    triangles = []
    for piece in pieces:
        cx = sum(p[0] for p in piece) / len(piece)
        cy = sum(p[1] for p in piece) / len(piece)
        for i in range(len(piece)):
            (ax, ay), (bx, by) = piece[i], piece[(i + 1) % len(piece)]
            triangles.append(((cx, cy, z1), (ax, ay, z1), (bx, by, z1)))
            triangles.append(((cx, cy, z0), (bx, by, z0), (ax, ay, z0)))
            if ((bx, by), (ax, ay)) not in edges:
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
    # plate with the slot standing on it (its outline set in a little, so no face of the two
    # lies in another's plane, and sampled between the base's rays, so the base's top
    # triangles are not cut next to the plate's corners) and, beyond the slot, the housing
    # the key locks into.
    half_width, v_min, v_max, corner = FRAME_PLATE
    inset = 0.1
    plate = footprint_outline((half_width - inset, v_min + inset, v_max - inset, corner - inset), 0.5)
    slot_half_width = KEY_HALF_WIDTH + SLOT_CLEARANCE
    slot_end = KEY_HALF_DEPTH + SLOT_CLEARANCE
    return (prism(footprint_outline(FRAME_PLATE), FRAME_UNDERSIDE, SLOT_FLOOR)
            + slotted_prism(plate, slot_half_width, slot_end, 0.0, 1.5)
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
