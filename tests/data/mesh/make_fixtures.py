#!/usr/bin/env python3
"""Writes the small mesh files the mesh tests read. Run from this folder; the output is
deterministic, so the files are kept in the repository and regenerated only when this
script changes."""

import random
import struct

# A tetrahedron of 50 mm: in millimetre range, so no unit scaling applies.
POINTS = [(0.0, 0.0, 0.0), (50.0, 0.0, 0.0), (0.0, 50.0, 0.0), (0.0, 0.0, 50.0)]
FACES = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]


def binary_stl(header_text, points=POINTS, faces=FACES, count=None):
    header = header_text.encode("ascii").ljust(80, b" ")
    body = b""
    for a, b, c in faces:
        body += struct.pack("<3f", 0.0, 0.0, 0.0)
        for index in (a, b, c):
            body += struct.pack("<3f", *points[index])
        body += struct.pack("<H", 0)
    return header + struct.pack("<I", len(faces) if count is None else count) + body


def ascii_stl():
    lines = ["solid tetra"]
    for a, b, c in FACES:
        lines.append("  facet normal 0 0 0")
        lines.append("    outer loop")
        for index in (a, b, c):
            lines.append("      vertex %g %g %g" % POINTS[index])
        lines.append("    endloop")
        lines.append("  endfacet")
    lines.append("endsolid tetra")
    return ("\n".join(lines) + "\n").encode("ascii")


def ply_header(encoding, vertices, faces):
    return ("ply\nformat %s 1.0\ncomment fixture\nelement vertex %d\nproperty float x\nproperty float y\n"
            "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
            % (encoding, vertices, faces)).encode("ascii")


def ascii_ply(points=POINTS, faces=FACES, promised_vertices=None, number="%g"):
    body = "".join(" ".join([number] * 3) % p + "\n" for p in points)
    body += "".join("%d%s\n" % (len(f), "".join(" %d" % i for i in f)) for f in faces)
    vertices = len(points) if promised_vertices is None else promised_vertices
    return ply_header("ascii", vertices, len(faces)) + body.encode("ascii")


def binary_ply(points=POINTS, faces=FACES, promised_vertices=None):
    body = b"".join(struct.pack("<3f", *p) for p in points)
    body += b"".join(struct.pack("<B3i", 3, *f) for f in faces)
    vertices = len(points) if promised_vertices is None else promised_vertices
    return ply_header("binary_little_endian", vertices, len(faces)) + body


def obj(points=POINTS, faces=FACES):
    text = "".join("v %g %g %g\n" % p for p in points)
    text += "".join("f" + "".join(" %d" % (i + 1) for i in f) + "\n" for f in faces)
    return text.encode("ascii")


def vtp_cells(tag, cells):
    connectivity = " ".join(" ".join(str(i) for i in cell) for cell in cells)
    ends, end = [], 0
    for cell in cells:
        end += len(cell)
        ends.append(str(end))
    return ("      <%s>\n"
            "        <DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">%s</DataArray>\n"
            "        <DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">%s</DataArray>\n"
            "      </%s>\n" % (tag, connectivity, " ".join(ends), tag))


def vtp(points=POINTS, faces=FACES, strips=()):
    coords = " ".join("%g %g %g" % p for p in points)
    return ("<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
            "  <PolyData>\n"
            "    <Piece NumberOfPoints=\"%d\" NumberOfVerts=\"0\" NumberOfLines=\"0\" NumberOfStrips=\"%d\" NumberOfPolys=\"%d\">\n"
            "      <Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">%s</DataArray></Points>\n"
            "%s%s"
            "    </Piece>\n"
            "  </PolyData>\n"
            "</VTKFile>\n" % (len(points), len(strips), len(faces), coords,
                              vtp_cells("Strips", strips) if strips else "", vtp_cells("Polys", faces))).encode("ascii")


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


metres = [tuple(c / 1000.0 * 4.2 for c in p) for p in POINTS]  # largest side 0.21 m

write("tetra_binary.stl", binary_stl("fixture tetrahedron"))
write("tetra_ascii.stl", ascii_stl())
write("tetra_binary.ply", binary_ply())
write("tetra_ascii.ply", ascii_ply())
write("tetra.obj", obj())
write("tetra.vtp", vtp())
write("TETRA_UPPER_CASE.STL", binary_stl("upper case extension"))
write("binary_stl_header_starts_with_solid.stl", binary_stl("solid but binary, recognised by its size"))
write("binary_stl_without_extension", binary_stl("no extension"))
write("ascii_ply_named_as.stl", ascii_ply())
write("vtp_named_as.vtp.bak", vtp())
write("obj_comments_only.obj", b"# exported by hand\n# nothing but comments\n")
write("obj_long_comment_header_without_extension",
      b"".join(b"# comment line %03d padding the header past the first 512 bytes\n" % i for i in range(12)) + obj())
write("head_in_metres.ply", binary_ply(points=metres))
write("empty.stl", b"")
rng = random.Random(20240611)
write("random_bytes.stl", bytes(rng.randrange(256) for _ in range(3000)))
write("binary_stl_count_exceeds_file.stl", binary_stl("claims a thousand triangles", count=1000))
write("ascii_ply_fewer_vertices_than_header.ply", ascii_ply(promised_vertices=8))
write("binary_ply_fewer_vertices_than_header.ply", binary_ply(promised_vertices=8))
write("binary_ply_huge_vertex_count.ply", binary_ply(promised_vertices=2000000000))
write("ply_face_index_out_of_range.ply", ascii_ply(faces=FACES + [(0, 1, 9)]))

# Cells with too few corners, alone or among good faces: every reader refuses the whole file.
TWO_CORNER_FACES = [(0, 1), (1, 2), (2, 3), (3, 0)]
write("vtp_polygons_of_two_corners.vtp", vtp(faces=TWO_CORNER_FACES))
write("vtp_one_corner_polygon_among_good_ones.vtp", vtp(faces=FACES[:2] + [(3,)] + FACES[2:]))
write("vtp_empty_polygon_among_good_ones.vtp", vtp(faces=FACES[:2] + [()] + FACES[2:]))
write("vtp_strip_of_two_points.vtp", vtp(strips=[(0, 1)]))
# Decimals, so that the body of short faces still reaches the size the header's counts need.
write("ply_faces_of_two_corners.ply", ascii_ply(faces=TWO_CORNER_FACES, number="%.3f"))
write("ply_one_corner_face_among_good_ones.ply", ascii_ply(faces=FACES[:2] + [(3,)] + FACES[2:], number="%.3f"))
write("ply_empty_face_among_good_ones.ply", ascii_ply(faces=FACES[:2] + [()] + FACES[2:], number="%.3f"))
write("obj_faces_of_two_corners.obj", obj(faces=TWO_CORNER_FACES))
write("obj_one_corner_face_among_good_ones.obj", obj(faces=FACES[:2] + [(3,)] + FACES[2:]))
write("obj_empty_face_among_good_ones.obj", obj(faces=FACES[:2] + [()] + FACES[2:]))

# Valid text files in other dress: a UTF-8 byte order mark, lines ending in a lone CR.
BOM = b"\xef\xbb\xbf"
write("tetra_ascii_with_byte_order_mark.ply", BOM + ascii_ply())
write("tetra_with_byte_order_mark.obj", BOM + obj())
write("tetra_ascii_with_byte_order_mark.stl", BOM + ascii_stl())
write("tetra_ascii_cr_line_ends.ply", ascii_ply().replace(b"\n", b"\r"))
write("tetra_cr_line_ends.obj", obj().replace(b"\n", b"\r"))
write("tetra_ascii_cr_line_ends.stl", ascii_stl().replace(b"\n", b"\r"))

# A thousand triangles on three thousand points that are all at one place.
write("ply_many_identical_points.ply",
      ascii_ply(points=[(7.0, 7.0, 7.0)] * 3000, faces=[(3 * t, 3 * t + 1, 3 * t + 2) for t in range(1000)]))


def base64_vtp(appended, declared_bytes, point_bytes=48):
    """The tetrahedron with its points as one base64 array, inline or appended, whose size
    word declares declared_bytes while point_bytes of the 48 bytes of coordinates follow."""
    import base64
    data = struct.pack("<I", declared_bytes) + b"".join(struct.pack("<3f", *p) for p in POINTS)[:point_bytes]
    encoded = base64.b64encode(data).decode("ascii")
    points = ("<DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"appended\" offset=\"0\"/>" if appended
              else "<DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"binary\">%s</DataArray>" % encoded)
    text = vtp().decode("ascii")
    start = text.index("<DataArray type=\"Float32\"")
    end = text.index("</DataArray>", start) + len("</DataArray>")
    text = text[:start] + points + text[end:]
    text = text.replace("byte_order=\"LittleEndian\"", "byte_order=\"LittleEndian\" header_type=\"UInt32\"")
    if appended:
        text = text.replace("</VTKFile>", "  <AppendedData encoding=\"base64\">\n   _%s\n  </AppendedData>\n</VTKFile>"
                            % encoded)
    return text.encode("ascii")


# Size words promising more bytes than follow, inline and appended; a well-formed pair beside them.
write("vtp_inline_base64.vtp", base64_vtp(False, 48))
write("vtp_appended_base64.vtp", base64_vtp(True, 48))
write("vtp_inline_base64_cut_short.vtp", base64_vtp(False, 48, 24))
write("vtp_appended_base64_cut_short.vtp", base64_vtp(True, 48, 24))
# XML nested deeper than any mesh file: refused before VTK builds its tree of elements.
write("vtp_nested_too_deep.vtp", vtp().replace(b"</PolyData>", b"</PolyData>" + b"<a>" * 300 + b"</a>" * 300))
# Float64 coordinates beyond float range.
write("vtp_float64_beyond_float.vtp", vtp().replace(b"type=\"Float32\"", b"type=\"Float64\"").replace(
    b"format=\"ascii\">0 0 0 50", b"format=\"ascii\">0 0 0 2e300"))
# Connectivity of a floating-point type: VTK would cut 0.5, 1.2 and 3.7 down to point ids.
write("vtp_float32_connectivity.vtp", vtp().replace(b"type=\"Int64\" Name=\"connectivity\"",
                                                    b"type=\"Float32\" Name=\"connectivity\"").replace(
    b">0 2 1 0 1 3", b">0 2 1 0.5 1.2 3.7"))
# OBJ statements that go on on the next line after a backslash, with LF and CR LF line ends.
write("tetra_with_line_continuations.obj",
      b"v 0 0 0\nv 50 \\\n  0 0\nv 0 50 0\nv 0 0 50\nf 1 3 \\\n 2\nf 1 2\\\n4\nf 1 4 \\\r\n 3\r\nf 2 3 4\n")
# A PLY element that names one property twice, the second time far down a long list.
write("ply_repeated_property_name.ply", ascii_ply().replace(
    b"property float z\n", b"property float z\n" + b"".join(b"property uchar p%d\n" % i for i in range(2000)) +
    b"property uchar p1234\n"))
# Half a millimetre tall in metres, but 3e37 from the origin: scaling it to millimetres would
# leave float range.
write("stl_far_from_the_origin_in_metres.stl", binary_stl(
    "far from the origin", points=[(3e37, 0.0, 0.0), (3e37, 0.5, 0.0), (3e37, 0.0, 0.5), (3e37, 0.5, 0.5)],
    faces=[(0, 1, 2), (3, 2, 1)]))
# The shapes that sent later stages' work or memory running away, small enough to fuzz from
# (the stages' own tests build the large ones in code).
# 300 copies of one face beside the tetrahedron, some turned: smoothing and normals once ran
# for minutes on such piles.
write("ply_copies_of_one_face.ply", binary_ply(faces=FACES + [FACES[0] if i % 3 else FACES[0][::-1] for i in range(300)]))
# 200 triangles on three points each, all at one position: hole filling was quadratic in them.
write("obj_coincident_triangles.obj", obj(points=[(7.0, 7.0, 7.0)] * 600,
                                          faces=[(3 * t, 3 * t + 1, 3 * t + 2) for t in range(200)]))
# A row of 200 unit squares: one border loop of 402 edges round no other hole.
STRIP_POINTS = [(float(x), float(y), 0.0) for x in range(201) for y in (0, 1)]
STRIP_FACES = [f for x in range(200) for f in ((2 * x, 2 * x + 2, 2 * x + 3), (2 * x, 2 * x + 3, 2 * x + 1))]
write("stl_one_loop_band.stl", binary_stl("one border loop", points=STRIP_POINTS, faces=STRIP_FACES))
# Points of one byte per coordinate with one face, as the 100 MB file that loaded 33 million
# points no face used.
UCHAR_HEADER = (b"ply\nformat binary_little_endian 1.0\nelement vertex 1000\nproperty uchar x\nproperty uchar y\n"
                b"property uchar z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n")
write("ply_uchar_points_one_face.ply", UCHAR_HEADER + bytes((v * k) % 256 for v in range(1000) for k in (1, 7, 13)) +
      struct.pack("<B3i", 3, 0, 1, 2))
