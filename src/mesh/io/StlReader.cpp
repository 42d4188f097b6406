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

// Sorts the corners by position and points each one's id at the first corner (in file
// order) of its position; returns the number of distinct positions.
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
// vtkSTLReader's merge does, by sorting: n log n whatever the positions. ids[k] becomes
// corner k's point.
template <typename PositionOf>
void mergeCornersBySorting(std::size_t count, const PositionOf& positionOf, std::vector<std::uint32_t>& ids,
                           RawMesh& mesh)
{
    std::vector<Corner> corners(count);
    for (std::size_t k = 0; k < count; ++k) {
        float p[3];
        positionOf(k, p);
        corners[k] = {p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f, static_cast<std::uint32_t>(k)};
    }
    // The first corner (in file order) of each position stands for all of them; the ids
    // then replace the representatives in place (a representative never comes later).
    const std::size_t distinct = groupBySorting(corners.begin(), corners.end(), ids);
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
}

// The same merge through one open-addressing table of the distinct positions, walked in
// file order. A slot holds the position with its point number, so a lookup touches one
// cache line; the slots of a block of corners are prefetched before the block is merged,
// so the misses of the block overlap instead of following each other. A probe chain longer
// than kMaxProbes means crafted positions whose hashes collide: the sorting merge takes
// over, so the worst case stays n log n.
// Each corner's point number goes to mesh.connectivity, in corner order. progress (may be
// empty) gets the share of corners merged; when it answers false the merge stops with
// cancelled set.
template <typename PositionOf>
void mergeCorners(std::size_t count, const PositionOf& positionOf, RawMesh& mesh, const ReadProgress& progress,
                  bool* cancelled)
{
    struct Slot {
        float x;
        float y;
        float z;
        std::uint32_t id;
    };
    constexpr int kMaxProbes = 64;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    constexpr std::size_t kBlock = 32;
    // Each corner's point goes straight into the connectivity, in corner order.
    mesh.connectivity.resize(count);
    std::int64_t* ids = mesh.connectivity.data();
    const auto bySorting = [&]() {
        std::vector<std::uint32_t> sorted(count);
        mergeCornersBySorting(count, positionOf, sorted, mesh);
        std::copy(sorted.begin(), sorted.end(), mesh.connectivity.begin());
    };
    // A closed scan has about one point per six corners; the table doubles when it is half full.
    std::size_t tableSize = 1024;
    while (tableSize < count / 3) {
        tableSize *= 2;
    }
    std::vector<Slot> table(tableSize, Slot{0.0f, 0.0f, 0.0f, kEmpty});
    std::vector<float>& points = mesh.points;
    points.clear();
    points.reserve(3 * std::min<std::size_t>(count, tableSize / 2));

    // The slot of p: its own, or the empty one where it belongs; null when the chain is too long.
    const auto slotOf = [&table, &tableSize](const float p[3], std::uint32_t hash) -> Slot* {
        std::size_t index = hash & (tableSize - 1);
        for (int probes = 0; probes <= kMaxProbes; ++probes) {
            Slot& slot = table[index];
            if (slot.id == kEmpty || (slot.x == p[0] && slot.y == p[1] && slot.z == p[2])) {
                return &slot;
            }
            index = (index + 1) & (tableSize - 1);
        }
        return nullptr;
    };
    const auto grow = [&]() {
        std::vector<Slot> old(tableSize * 2, Slot{0.0f, 0.0f, 0.0f, kEmpty});
        old.swap(table);
        tableSize *= 2;
        for (const Slot& slot : old) {
            if (slot.id == kEmpty) {
                continue;
            }
            const float p[3] = {slot.x, slot.y, slot.z};
            Slot* target = slotOf(p, stlPositionHash(p));
            if (!target) {
                return false;
            }
            *target = slot;
        }
        return true;
    };

    // Two blocks in flight: the slots of the next block are prefetched while this one is
    // merged, so its misses are on their way before they are needed.
    float positions[2][kBlock][3];
    std::uint32_t hashes[2][kBlock];
    const auto loadBlock = [&](std::size_t start, int buffer) {
        const std::size_t size = std::min(kBlock, count - start);
        for (std::size_t i = 0; i < size; ++i) {
            float* p = positions[buffer][i];
            positionOf(start + i, p);
            for (int axis = 0; axis < 3; ++axis) {
                p[axis] += 0.0f;
            }
            hashes[buffer][i] = stlPositionHash(p);
            __builtin_prefetch(&table[hashes[buffer][i] & (tableSize - 1)]);
        }
    };
    if (count > 0) {
        loadBlock(0, 0);
    }
    std::size_t nextReport = kProgressStride;
    for (std::size_t blockStart = 0, buffer = 0; blockStart < count; blockStart += kBlock, buffer ^= 1) {
        if (progress && blockStart >= nextReport) {
            nextReport += kProgressStride;
            if (!progress(static_cast<double>(blockStart) / static_cast<double>(count))) {
                *cancelled = true;
                return;
            }
        }
        const std::size_t blockSize = std::min(kBlock, count - blockStart);
        if (blockStart + kBlock < count) {
            loadBlock(blockStart + kBlock, static_cast<int>(buffer ^ 1));
        }
        for (std::size_t i = 0; i < blockSize; ++i) {
            const float* p = positions[buffer][i];
            Slot* slot = slotOf(p, hashes[buffer][i]);
            if (!slot) {
                bySorting();
                return;
            }
            std::uint32_t id = slot->id;
            if (id == kEmpty) {
                id = static_cast<std::uint32_t>(points.size() / 3);
                points.insert(points.end(), p, p + 3);
                *slot = Slot{p[0], p[1], p[2], id};
                // Growing moves every slot: slot is not used after this.
                if (2 * (std::size_t{id} + 1) > tableSize && !grow()) {
                    bySorting();
                    return;
                }
            }
            ids[blockStart + i] = id;
        }
    }
}

// The triangles of the merged corners; those that collapse under the merge are dropped.
template <typename PositionOf>
RawMeshResult buildMergedMesh(std::size_t corners, const PositionOf& positionOf, const ReadProgress& progress = {})
{
    RawMesh mesh;
    bool cancelled = false;
    mergeCorners(corners, positionOf, mesh, progress, &cancelled);
    if (cancelled) {
        return RawMeshResult::failure(kCancelled);
    }
    // Triangles that collapse under the merge are dropped, in place: a kept triangle never
    // moves forward of where it was read.
    const std::size_t triangles = corners / 3;
    mesh.polygonOffsets.resize(triangles + 1);
    const std::int64_t* in = mesh.connectivity.data();
    std::int64_t* corner = mesh.connectivity.data();
    std::int64_t* offset = mesh.polygonOffsets.data();
    *offset++ = 0;
    for (std::size_t t = 0; t < triangles; ++t, in += 3) {
        const std::int64_t a = in[0];
        const std::int64_t b = in[1];
        const std::int64_t c = in[2];
        if (a == b || a == c || b == c) {
            continue;
        }
        corner[0] = a;
        corner[1] = b;
        corner[2] = c;
        corner += 3;
        *offset = *(offset - 1) + 3;
        ++offset;
    }
    mesh.connectivity.resize(static_cast<std::size_t>(corner - mesh.connectivity.data()));
    mesh.polygonOffsets.resize(static_cast<std::size_t>(offset - mesh.polygonOffsets.data()));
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
    // Coordinates that are not finite become points of their own in the merge and are
    // refused with the points' final check.
    return buildMergedMesh(
        3 * triangles,
        [facets](std::size_t corner, float position[3]) {
            const unsigned char* at = facets + 50 * (corner / 3) + 12 + 12 * (corner % 3);
            for (int axis = 0; axis < 3; ++axis) {
                position[axis] = littleEndianFloat(at + 4 * axis);
            }
        },
        progress);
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
    skipByteOrderMark(data, size);
    std::size_t i = 0;
    while (i < size && (isBlank(data[i]) || isLineEnd(data[i]))) {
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
        skipByteOrderMark(data, size);
        return readAsciiStl(data, size, progress);
    }
    return RawMeshResult::failure(reader::kInvalid);
}

} // namespace fendral::mesh
