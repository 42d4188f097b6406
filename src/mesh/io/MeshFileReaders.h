#pragma once

// Bounded readers of the PLY, STL and OBJ bodies. Each takes the whole file in memory and
// either returns a mesh it has checked completely, or the translation key of the reason:
// "sys_mesh_load_invalid" (broken structure, counts that do not fit the file, an index
// outside its list, a number that is not one), "sys_mesh_load_non_finite" (a NaN, an
// infinity or a coordinate beyond float range), "sys_mesh_load_no_faces" (nothing but
// points or lines), "sys_mesh_load_short_cell" (a PLY or OBJ face with fewer than three
// corners: the whole file is refused, whatever its other faces) or "sys_mesh_load_cancelled"
// (the progress callback said stop).
//
// Cost: one pass over the input; memory a small multiple of the input size, never more
// than the input's own counts can justify. Pure functions of their input, free of Qt and
// VTK; safe to call from any thread, concurrently.

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fendral::mesh {

// A polygon mesh as read from a file. Polygon i is connectivity[polygonOffsets[i]] up to
// connectivity[polygonOffsets[i + 1]]; every polygon has at least three corners and every
// corner names an existing point. Attribute arrays are empty or hold one tuple per point.
struct RawMesh {
    std::vector<float> points; // x, y, z of each point
    std::vector<std::int64_t> polygonOffsets{0};
    std::vector<std::int64_t> connectivity;
    std::vector<float> normals; // nx, ny, nz per point (PLY "nx", "ny", "nz")
    std::vector<std::uint8_t> colours; // 3 or 4 components per point (PLY "red", ...)
    int colourComponents = 0; // 0, 3 or 4
    std::vector<float> textureCoordinates; // u, v per point (PLY "u", "v")

    std::size_t pointCount() const { return points.size() / 3; }
    std::size_t polygonCount() const { return polygonOffsets.size() - 1; }
};

using RawMeshResult = core::Result<RawMesh>;

// Told the fraction of the input done (0 to 1) now and then; returning false cancels.
using ReadProgress = std::function<bool(double fraction)>;

// ASCII and binary (either byte order) PLY: vertex "x", "y", "z" of any numeric type,
// faces from the "vertex_indices" (or "vertex_index") list of any integer count and index
// type; the header ends within kLongestPlyHeaderBytes; normals, colours and texture coordinates of the vertices are
// kept, every other element and property is skipped by its declared size. Elements may come in any order.
RawMeshResult readPlyMesh(const char* data, std::size_t size, const ReadProgress& progress = {});

// Binary STL when the size is exactly 84 + 50 * the triangle count, else ASCII STL (which
// must start with "solid"). Identical corners are merged into one point, in the order of
// their first appearance, and triangles that collapse under the merge are dropped.
RawMeshResult readStlMesh(const char* data, std::size_t size, const ReadProgress& progress = {});

// How many first bytes of a file the head checks below look at.
constexpr std::size_t kMeshFileHeadBytes = std::size_t{64} << 10;
// The longest PLY header the reader takes: scanners write long comment blocks (100,000
// comment lines fit several times over); a longer one is refused.
constexpr std::size_t kLongestPlyHeaderBytes = std::size_t{16} << 20;

// The head checks: from the first bytes of a file (its first kMeshFileHeadBytes, or all of
// a shorter file) and its size, false when the reader will refuse the file whatever follows,
// so that a huge file is refused without being read. Pure and cheap. A UTF-8 byte order
// mark before the text of PLY, OBJ and ASCII STL is passed over, here and by the readers.

// STL: neither the exact binary size (84 + 50 x the declared count) nor "solid".
bool stlHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize);

// PLY: no complete header within the head, or declared element counts that a body of the
// file's size cannot hold. A header may run past kMeshFileHeadBytes: the caller then
// passes up to kLongestPlyHeaderBytes (see plyHeaderGoesOn).
bool plyHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize);

// True when head is the start of a PLY header that has not ended within it, so that a
// longer head (up to kLongestPlyHeaderBytes) may still hold all of it.
bool plyHeaderGoesOn(const char* head, std::size_t headSize);

// OBJ: a NUL byte in the head (an OBJ file is text, and the reader refuses one anywhere), or
// a file longer than its head whose head holds no OBJ statement line (v, vt, vn, vp, f, l,
// p, o, g, s, mtllib, usemtl), only comments, blank lines or other text.
bool objHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize);

// OBJ "v" and "f" lines (corners as v, v/vt, v//vn or v/vt/vn, negative indices counted
// back from the last definition); faces stay polygons; every point is kept in file order.
// Texture and normal indices must name existing entries but are not carried over. A "v" or
// "f" line that ends in a backslash goes on on the next line. A NUL byte anywhere refuses
// the file: it is binary, not text.
RawMeshResult readObjMesh(const char* data, std::size_t size, const ReadProgress& progress = {});

// True when mesh keeps the promises of RawMesh (sizes, offsets, indices, finite points,
// at least one polygon). What every reader's success guarantees.
bool rawMeshIsConsistent(const RawMesh& mesh);

} // namespace fendral::mesh
