#!/usr/bin/env python3
"""Writes the strap slot's add part as a binary STL file: src/resources/splint_slot_add.stl.
A loaf: a profile in the y-z plane (a flat base from y = -10 to -5 at z = 0, straight walls up
to z = 3.5 and a half circle of radius 2.5 reaching z = 6) swept along x from -15 to 1 through
4 stations, closed by two end caps fanned from the profile's centroid. 73 profile points x 4
stations + 2 cap centres = 294 points, 2 x 73 x 4 = 584 triangles, every edge used twice,
normals outward. The tool scales it to each slot (x: length, y: width, z: extrusion), so
only its shape matters. Run from anywhere: python3 scripts/generate-strap-slot-part.py
"""

import math
import os
import struct

ARC_POINTS = 71
STATIONS = 4
X0, X1 = -15.0, 1.0
Y0, Y1 = -10.0, -5.0
WALL = 3.5
RADIUS = 2.5


def profile():
    """Counter-clockwise (seen from +x) outline in (y, z)."""
    centre_y = 0.5 * (Y0 + Y1)
    points = [(Y0, 0.0), (Y1, 0.0)]
    for i in range(ARC_POINTS):
        angle = math.pi * i / (ARC_POINTS - 1)
        points.append((centre_y + RADIUS * math.cos(angle), WALL + RADIUS * math.sin(angle)))
    return points


def triangles():
    outline = profile()
    n = len(outline)
    xs = [X0 + (X1 - X0) * k / (STATIONS - 1) for k in range(STATIONS)]
    ring = [[(x, y, z) for (y, z) in outline] for x in xs]
    tris = []
    for k in range(STATIONS - 1):
        for i in range(n):
            a, b = ring[k][i], ring[k][(i + 1) % n]
            c, d = ring[k + 1][(i + 1) % n], ring[k + 1][i]
            # The outline runs counter-clockwise seen from +x, so (a, b, c) faces outward.
            tris.append((a, b, c))
            tris.append((a, c, d))
    cy = sum(p[0] for p in outline) / n
    cz = sum(p[1] for p in outline) / n
    first, last = (X0, cy, cz), (X1, cy, cz)
    for i in range(n):
        tris.append((first, ring[0][(i + 1) % n], ring[0][i]))
        tris.append((last, ring[-1][i], ring[-1][(i + 1) % n]))
    return tris


def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    ux, uy, uz = bx - ax, by - ay, bz - az
    vx, vy, vz = cx - ax, cy - ay, cz - az
    nx, ny, nz = uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx
    length = math.sqrt(nx * nx + ny * ny + nz * nz) or 1.0
    return nx / length, ny / length, nz / length


def main():
    tris = triangles()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "src", "resources", "splint_slot_add.stl")
    with open(path, "wb") as out:
        out.write(b"strap slot add part".ljust(80, b" "))
        out.write(struct.pack("<I", len(tris)))
        for t in tris:
            out.write(struct.pack("<3f", *normal(t)))
            for p in t:
                out.write(struct.pack("<3f", *p))
            out.write(struct.pack("<H", 0))
    print(path, len(tris), "triangles")


if __name__ == "__main__":
    main()
