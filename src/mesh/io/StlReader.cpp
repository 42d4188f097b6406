#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace fendral::mesh {

namespace {

using namespace reader;

// A position's coordinates as their bit patterns (after -0 is made +0): two positions are
// the same point when their bits are. Positions that are not finite are refused with the
// points' final check, whichever of them merge.
void positionBits(const float position[3], std::uint32_t bits[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        const float value = position[axis] + 0.0f;
        std::memcpy(&bits[axis], &value, 4);
    }
}

// A triangle corner during the merge: its position's bits (see positionBits) and its
// number in file order.
struct Corner {
    std::uint32_t bits[3];
    std::uint32_t index;
};

bool samePosition(const Corner& a, const Corner& b)
{
    return a.bits[0] == b.bits[0] && a.bits[1] == b.bits[1] && a.bits[2] == b.bits[2];
}

bool positionThenIndexLess(const Corner& a, const Corner& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (a.bits[axis] != b.bits[axis]) {
            return a.bits[axis] < b.bits[axis];
        }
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
        positionBits(p, corners[k].bits);
        corners[k].index = static_cast<std::uint32_t>(k);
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
// file order. A slot holds only a position's hash and its point number, 8 bytes, so that
// the table of a million-triangle scan is half the size it would be with the position in
// it and more of it stays in cache; a slot whose hash matches is confirmed against its
// point, which in a file written from a mesh was made shortly before and is still in cache.
// The corners are taken in chunks, their positions and hashes first, and each one's slot is
// prefetched kAhead corners before it is looked up, so the table's misses overlap. A probe
// chain longer than kMaxProbes means crafted positions whose hashes collide: the sorting
// merge takes over, so the worst case stays n log n.
// Each corner's point number goes to mesh.connectivity, in corner order. progress (may be
// empty) gets the share of corners merged; when it answers false the merge stops with
// cancelled set.
template <typename PositionOf>
void mergeCorners(std::size_t count, const PositionOf& positionOf, RawMesh& mesh, const ReadProgress& progress,
                  bool* cancelled)
{
    struct Slot {
        std::uint32_t hash;
        std::uint32_t id;
    };
    constexpr int kMaxProbes = 64;
    constexpr std::uint32_t kEmpty = 0xffffffffu;
    constexpr std::size_t kChunk = 1024;
    constexpr std::size_t kAhead = 64;
    // Each corner's point goes straight into the connectivity, in corner order.
    mesh.connectivity.resize(count);
    std::int64_t* ids = mesh.connectivity.data();
    const auto bySorting = [&]() {
        std::vector<std::uint32_t> sorted(count);
        mergeCornersBySorting(count, positionOf, sorted, mesh);
        std::copy(sorted.begin(), sorted.end(), mesh.connectivity.begin());
    };
    // A closed scan has about one point per six corners; the table doubles when it is half
    // full, and the points have room for as many as it takes before that.
    std::size_t tableSize = 1024;
    while (tableSize < count / 3) {
        tableSize *= 2;
    }
    std::vector<Slot> table(tableSize, Slot{0, kEmpty});
    std::vector<float>& points = mesh.points;
    points.resize(3 * (tableSize / 2 + 1));
    std::uint32_t pointCount = 0;

    const auto isPoint = [&points](std::uint32_t id, const std::uint32_t bits[3]) {
        std::uint32_t pointBits[3];
        std::memcpy(pointBits, &points[3 * std::size_t{id}], 12);
        return ((pointBits[0] ^ bits[0]) | (pointBits[1] ^ bits[1]) | (pointBits[2] ^ bits[2])) == 0;
    };
    // The slot of the position: its own, or the empty one where it belongs; null when the chain is too long.
    const auto slotOf = [&](const std::uint32_t bits[3], std::uint32_t hash) -> Slot* {
        std::size_t index = hash & (tableSize - 1);
        for (int probes = 0; probes <= kMaxProbes; ++probes) {
            Slot& slot = table[index];
            if (slot.id == kEmpty || (slot.hash == hash && isPoint(slot.id, bits))) {
                return &slot;
            }
            index = (index + 1) & (tableSize - 1);
        }
        return nullptr;
    };
    // The slots move by their hashes alone: every position in the table is distinct.
    const auto grow = [&]() {
        std::vector<Slot> old(tableSize * 2, Slot{0, kEmpty});
        old.swap(table);
        tableSize *= 2;
        for (const Slot& slot : old) {
            if (slot.id == kEmpty) {
                continue;
            }
            std::size_t index = slot.hash & (tableSize - 1);
            int probes = 0;
            while (table[index].id != kEmpty) {
                if (++probes > kMaxProbes) {
                    return false;
                }
                index = (index + 1) & (tableSize - 1);
            }
            table[index] = slot;
        }
        points.resize(3 * (tableSize / 2 + 1));
        return true;
    };
    const auto prefetchSlot = [&table, &tableSize](std::uint32_t hash) {
        __builtin_prefetch(&table[hash & (tableSize - 1)]);
    };

    std::uint32_t bits[kChunk][3];
    std::uint32_t hashes[kChunk];
    std::size_t nextReport = kProgressStride;
    for (std::size_t chunkStart = 0; chunkStart < count; chunkStart += kChunk) {
        if (progress && chunkStart >= nextReport) {
            nextReport += kProgressStride;
            if (!progress(static_cast<double>(chunkStart) / static_cast<double>(count))) {
                *cancelled = true;
                return;
            }
        }
        const std::size_t chunkSize = std::min(kChunk, count - chunkStart);
        for (std::size_t i = 0; i < chunkSize; ++i) {
            float position[3];
            positionOf(chunkStart + i, position);
            positionBits(position, bits[i]);
            hashes[i] = stlPositionHash(position);
            if (i < kAhead) {
                prefetchSlot(hashes[i]);
            }
        }
        for (std::size_t i = 0; i < chunkSize; ++i) {
            if (i + kAhead < chunkSize) {
                prefetchSlot(hashes[i + kAhead]);
            }
            Slot* slot = slotOf(bits[i], hashes[i]);
            if (!slot) {
                bySorting();
                return;
            }
            std::uint32_t id = slot->id;
            if (id == kEmpty) {
                id = pointCount++;
                std::memcpy(&points[3 * std::size_t{id}], bits[i], 12);
                *slot = Slot{hashes[i], id};
                // Growing moves every slot: slot is not used after this.
                if (2 * std::size_t{pointCount} > tableSize && !grow()) {
                    bySorting();
                    return;
                }
            }
            ids[chunkStart + i] = id;
        }
    }
    points.resize(3 * std::size_t{pointCount});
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
