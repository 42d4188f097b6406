#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace fendral {

namespace mesh {

namespace {

using namespace reader;

// A triangle corner during the merge: its position (-0 made +0, so the two compare equal)
// and its number in file order.
struct Corner {
    float x;
    float y;
    float z;
    std::uint32_t index;
};

std::uint32_t positionHash(const Corner& corner)
{
    std::uint32_t bits[3];
    std::memcpy(&bits[0], &corner.x, 4);
    std::memcpy(&bits[1], &corner.y, 4);
    std::memcpy(&bits[2], &corner.z, 4);
    // A full mix: grid coordinates differ in few bits, and every bit must reach the digits.
    std::uint64_t h = ((static_cast<std::uint64_t>(bits[0]) << 32) | bits[1]) * 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h += bits[2] * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xc4ceb9fe1a85ec53ull;
    return static_cast<std::uint32_t>(h >> 32);
}

bool samePosition(const Corner& a, const Corner& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool positionThenIndexLess(const Corner& a, const Corner& b)
{
    if (a.x != b.x) {
        return a.x < b.x;
    }
    if (a.y != b.y) {
        return a.y < b.y;
    }
    if (a.z != b.z) {
        return a.z < b.z;
    }
    return a.index < b.index;
}

// One point per distinct corner position, numbered in the order of first appearance, as
// vtkSTLReader's merge does. Sorts the corners by a hash of their position (a stable radix
// sort, so equal positions keep file order) instead of probing a hash table: every pass
// runs through memory in order, which keeps a million-triangle merge fast. Hash ties are
// sorted by position, so crafted collisions cost n log n at worst.
// positionOf(k, xyz) gives corner k's position.
template <typename PositionOf>
std::vector<std::uint32_t> mergeCorners(std::size_t count, const PositionOf& positionOf, RawMesh& mesh)
{
    std::vector<Corner> corners(count);
    for (std::size_t k = 0; k < count; ++k) {
        float p[3];
        positionOf(k, p);
        corners[k] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f, static_cast<std::uint32_t>(k)};
    }
    std::vector<Corner> sorted(count);
    // Three passes of 11 bits each.
    constexpr int kDigitBits = 11;
    constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
    std::vector<std::size_t> starts(kDigitMask + 2);
    for (int shift = 0; shift < 32; shift += kDigitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const Corner& corner : corners) {
            ++starts[((positionHash(corner) >> shift) & kDigitMask) + 1];
        }
        for (std::uint32_t digit = 0; digit <= kDigitMask; ++digit) {
            starts[digit + 1] += starts[digit];
        }
        for (const Corner& corner : corners) {
            sorted[starts[(positionHash(corner) >> shift) & kDigitMask]++] = corner;
        }
        corners.swap(sorted);
    }
    std::vector<Corner>().swap(sorted);

    // The first corner (in file order) of each position stands for all of them; the ids
    // then replace the representatives in place (a representative never comes later).
    std::vector<std::uint32_t> ids(count);
    for (std::size_t begin = 0; begin < count;) {
        const std::uint32_t hash = positionHash(corners[begin]);
        std::size_t end = begin + 1;
        while (end < count && positionHash(corners[end]) == hash) {
            ++end;
        }
        if (end - begin > 2) {
            std::sort(corners.begin() + static_cast<std::ptrdiff_t>(begin),
                      corners.begin() + static_cast<std::ptrdiff_t>(end), positionThenIndexLess);
        }
        std::size_t first = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (!samePosition(corners[i], corners[first])) {
                first = i;
            }
            ids[corners[i].index] = corners[first].index;
        }
        begin = end;
    }
    std::vector<Corner>().swap(corners);

    mesh.points.reserve(count / 6);
    for (std::size_t k = 0; k < count; ++k) {
        if (ids[k] == k) {
            ids[k] = static_cast<std::uint32_t>(mesh.pointCount());
            float p[3];
            positionOf(k, p);
            mesh.points.insert(mesh.points.end(), {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f});
        } else {
            ids[k] = ids[ids[k]];
        }
    }
    return ids;
}

// The triangles of the merged corners; those that collapse under the merge are dropped.
template <typename PositionOf> RawMeshResult buildMergedMesh(std::size_t corners, const PositionOf& positionOf)
{
    RawMesh mesh;
    const std::vector<std::uint32_t> ids = mergeCorners(corners, positionOf, mesh);
    const std::size_t triangles = ids.size() / 3;
    mesh.connectivity.reserve(3 * triangles);
    mesh.polygonOffsets.reserve(triangles + 1);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = ids[3 * t];
        const std::uint32_t b = ids[3 * t + 1];
        const std::uint32_t c = ids[3 * t + 2];
        if (a == b || a == c || b == c) {
            continue;
        }
        mesh.connectivity.insert(mesh.connectivity.end(), {a, b, c});
        mesh.polygonOffsets.push_back(static_cast<std::int64_t>(mesh.connectivity.size()));
    }
    return finish(std::move(mesh));
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

float littleEndianFloat(const unsigned char* bytes)
{
    const std::uint32_t bits = littleEndian32(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool isBinaryStl(const char* data, std::size_t available, std::uint64_t size)
{
    if (size < 84 || available < 84) {
        return false;
    }
    const std::uint64_t triangles = littleEndian32(reinterpret_cast<const unsigned char*>(data) + 80);
    return size == 84 + 50 * triangles;
}

RawMeshResult readBinaryStl(const char* data, std::size_t size, const ReadProgress& progress)
{
    const std::size_t triangles = (size - 84) / 50;
    const auto* facets = reinterpret_cast<const unsigned char*>(data) + 84;
    for (std::size_t t = 0; t < triangles; ++t) {
        if (progress && t % (kProgressStride / 16) == 0 && !progress(0.5 * static_cast<double>(t) / triangles)) {
            return RawMeshResult::failure(kCancelled);
        }
        for (int i = 0; i < 9; ++i) {
            if (!std::isfinite(littleEndianFloat(facets + 50 * t + 12 + 4 * i))) {
                return RawMeshResult::failure(kNonFinite);
            }
        }
    }
    return buildMergedMesh(3 * triangles, [facets](std::size_t corner, float position[3]) {
        const unsigned char* at = facets + 50 * (corner / 3) + 12 + 12 * (corner % 3);
        for (int axis = 0; axis < 3; ++axis) {
            position[axis] = littleEndianFloat(at + 4 * axis);
        }
    });
}

// solid, then facets (facet normal ..., outer loop, three vertex lines, endloop, endfacet)
// until endsolid; more solids may follow. A file may end after a complete facet.
RawMeshResult readAsciiStl(const char* data, std::size_t size, const ReadProgress& progress)
{
    enum class Expect { Solid, FacetOrEnd, OuterLoop, Vertex, EndLoop, EndFacet };
    std::vector<float> positions;
    TextCursor cursor(data, data + size);
    Expect expect = Expect::Solid;
    bool sawSolid = false;
    float corners[9];
    int corner = 0;
    std::size_t nextReport = kProgressStride;
    bool beyondFloat = false;
    while (!cursor.atEnd()) {
        if (progress && cursor.offset() >= nextReport) {
            nextReport += kProgressStride;
            if (!progress(static_cast<double>(cursor.offset()) / size)) {
                return RawMeshResult::failure(kCancelled);
            }
        }
        const char* begin = nullptr;
        const char* end = nullptr;
        if (!cursor.nextTokenOnLine(begin, end)) {
            cursor.skipLine();
            continue;
        }
        std::string keyword(begin, end);
        for (char& c : keyword) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        switch (expect) {
        case Expect::Solid:
            if (keyword != "solid") {
                return RawMeshResult::failure(kInvalid);
            }
            sawSolid = true;
            expect = Expect::FacetOrEnd;
            break;
        case Expect::FacetOrEnd:
            if (keyword == "facet") {
                expect = Expect::OuterLoop;
            } else if (keyword == "endsolid") {
                expect = Expect::Solid;
            } else if (keyword != "color") {
                return RawMeshResult::failure(kInvalid);
            }
            break;
        case Expect::OuterLoop:
            if (keyword != "outer") {
                return RawMeshResult::failure(kInvalid);
            }
            expect = Expect::Vertex;
            corner = 0;
            break;
        case Expect::Vertex:
            if (keyword != "vertex") {
                return RawMeshResult::failure(kInvalid);
            }
            for (int axis = 0; axis < 3; ++axis) {
                double value = 0.0;
                if (!cursor.nextTokenOnLine(begin, end) || !parseDouble(begin, end, value)) {
                    return RawMeshResult::failure(kInvalid);
                }
                corners[3 * corner + axis] = toCoordinate(value);
                beyondFloat = beyondFloat || !std::isfinite(corners[3 * corner + axis]);
            }
            if (++corner == 3) {
                expect = Expect::EndLoop;
            }
            break;
        case Expect::EndLoop:
            if (keyword != "endloop") {
                return RawMeshResult::failure(kInvalid);
            }
            expect = Expect::EndFacet;
            break;
        case Expect::EndFacet:
            if (keyword != "endfacet") {
                return RawMeshResult::failure(kInvalid);
            }
            if (beyondFloat) {
                return RawMeshResult::failure(kNonFinite);
            }
            positions.insert(positions.end(), corners, corners + 9);
            expect = Expect::FacetOrEnd;
            break;
        }
        cursor.skipLine();
    }
    if (!sawSolid || (expect != Expect::Solid && expect != Expect::FacetOrEnd)) {
        return RawMeshResult::failure(kInvalid);
    }
    if (positions.size() / 3 >= 0xffffffffull) {
        return RawMeshResult::failure(kInvalid);
    }
    return buildMergedMesh(positions.size() / 3, [&positions](std::size_t corner, float position[3]) {
        std::copy_n(&positions[3 * corner], 3, position);
    });
}

bool startsWithSolid(const char* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && (isBlank(data[i]) || data[i] == '\n')) {
        ++i;
    }
    if (size - i < 5) {
        return false;
    }
    for (std::size_t k = 0; k < 5; ++k) {
        const char c = data[i + k];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != "solid"[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool stlHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize)
{
    return isBinaryStl(head, headSize, fileSize) || startsWithSolid(head, headSize);
}

RawMeshResult readStlMesh(const char* data, std::size_t size, const ReadProgress& progress)
{
    if (isBinaryStl(data, size, size)) {
        if ((size - 84) / 50 * 3 >= 0xffffffffull) {
            return RawMeshResult::failure(reader::kInvalid);
        }
        return readBinaryStl(data, size, progress);
    }
    if (startsWithSolid(data, size)) {
        return readAsciiStl(data, size, progress);
    }
    return RawMeshResult::failure(reader::kInvalid);
}

} // namespace mesh

} // namespace fendral
