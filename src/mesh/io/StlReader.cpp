#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace fendral::mesh {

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
    const float position[3] = {corner.x, corner.y, corner.z};
    return stlPositionHash(position);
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

// Representatives by sorting, for a bucket whose positions collide too often for its
// table; returns the number of distinct positions.
std::size_t groupBySorting(std::vector<Corner>::iterator begin, std::vector<Corner>::iterator end,
                           std::vector<std::uint32_t>& ids)
{
    std::sort(begin, end, positionThenIndexLess);
    std::size_t distinct = 0;
    for (auto corner = begin, first = begin; corner != end; ++corner) {
        if (corner == begin || !samePosition(*corner, *first)) {
            first = corner;
            ++distinct;
        }
        ids[corner->index] = first->index;
    }
    return distinct;
}

// One point per distinct corner position, numbered in the order of first appearance, as
// vtkSTLReader's merge does. A hash table over all corners would miss the cache at nearly
// every lookup; instead the corners are scattered (stably, so file order holds) into
// buckets by the top bits of their position hash, and each bucket, small enough to stay in
// cache, is merged through a table of its own. A bucket whose positions collide more than
// kMaxProbes times (crafted input) is sorted instead, so the worst case stays n log n.
// positionOf(k, xyz) gives corner k's position.
template <typename PositionOf>
std::vector<std::uint32_t> mergeCorners(std::size_t count, const PositionOf& positionOf, RawMesh& mesh)
{
    int bucketBits = 0;
    while (bucketBits < 16 && (count >> bucketBits) > 2048) {
        ++bucketBits;
    }
    const int shift = 32 - bucketBits;
    auto bucketOf = [shift](const Corner& corner) -> std::size_t {
        return shift == 32 ? 0 : positionHash(corner) >> shift;
    };
    std::vector<std::size_t> starts((std::size_t{1} << bucketBits) + 1);
    std::vector<Corner> corners(count);
    {
        std::vector<Corner> inFileOrder(count);
        for (std::size_t k = 0; k < count; ++k) {
            float p[3];
            positionOf(k, p);
            inFileOrder[k] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f, static_cast<std::uint32_t>(k)};
            ++starts[bucketOf(inFileOrder[k]) + 1];
        }
        for (std::size_t bucket = 1; bucket < starts.size(); ++bucket) {
            starts[bucket] += starts[bucket - 1];
        }
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (const Corner& corner : inFileOrder) {
            corners[next[bucketOf(corner)]++] = corner;
        }
    }

    // The first corner (in file order) of each position stands for all of them; the ids
    // then replace the representatives in place (a representative never comes later).
    constexpr int kMaxProbes = 64;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    std::vector<std::uint32_t> ids(count);
    std::vector<std::uint32_t> table;
    std::size_t distinct = 0;
    for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
        const std::size_t begin = starts[bucket];
        const std::size_t end = starts[bucket + 1];
        std::size_t tableSize = 16;
        while (tableSize < 2 * (end - begin)) {
            tableSize *= 2;
        }
        table.assign(tableSize, kEmpty);
        bool crowded = false;
        std::size_t found = 0;
        for (std::size_t i = begin; i < end && !crowded; ++i) {
            std::size_t slot = positionHash(corners[i]) & (tableSize - 1);
            int probes = 0;
            while (table[slot] != kEmpty && !samePosition(corners[table[slot]], corners[i])) {
                slot = (slot + 1) & (tableSize - 1);
                crowded = ++probes > kMaxProbes;
            }
            if (table[slot] == kEmpty) {
                table[slot] = static_cast<std::uint32_t>(i);
                ++found;
            }
            ids[corners[i].index] = corners[table[slot]].index;
        }
        if (crowded) {
            found = groupBySorting(corners.begin() + static_cast<std::ptrdiff_t>(begin),
                                   corners.begin() + static_cast<std::ptrdiff_t>(end), ids);
        }
        distinct += found;
    }
    std::vector<Corner>().swap(corners);

    mesh.points.resize(3 * distinct);
    std::uint32_t nextId = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (ids[k] == k) {
            float* point = &mesh.points[3 * std::size_t{nextId}];
            positionOf(k, point);
            for (int axis = 0; axis < 3; ++axis) {
                point[axis] += 0.0f;
            }
            ids[k] = nextId++;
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

} // namespace fendral::mesh
