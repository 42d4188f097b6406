#!/usr/bin/env python3
"""Writes leg_scan_small.ply: a closed, scan-sized surface (an ellipsoid 80 x 80 x 240 mm, an
icosphere of 642 points stretched along z) for the shell's end-to-end test. Deterministic;
run from this folder."""

import math

def icosphere(subdivisions):
    t = (1.0 + 5 ** 0.5) / 2.0
    points = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
              (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    points = [tuple(c / math.sqrt(sum(x * x for x in p)) for c in p) for p in points]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
             (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
             (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(subdivisions):
        cache = {}

        def midpoint(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                m = [(points[a][i] + points[b][i]) / 2 for i in range(3)]
                n = math.sqrt(sum(c * c for c in m))
                points.append(tuple(c / n for c in m))
                cache[key] = len(points) - 1
            return cache[key]

        refined = []
        for a, b, c in faces:
            ab, bc, ca = midpoint(a, b), midpoint(b, c), midpoint(c, a)
            refined += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = refined
    return points, faces


points, faces = icosphere(3)
lines = ["ply", "format ascii 1.0", "comment end-to-end fixture: ellipsoid 80 x 80 x 240 mm",
         "element vertex %d" % len(points), "property float x", "property float y", "property float z",
         "element face %d" % len(faces), "property list uchar int vertex_indices", "end_header"]
lines += ["%.4f %.4f %.4f" % (40 * x, 40 * y, 120 * z) for x, y, z in points]
lines += ["3 %d %d %d" % face for face in faces]
with open("leg_scan_small.ply", "w") as out:
    out.write("\n".join(lines) + "\n")
