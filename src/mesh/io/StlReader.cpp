#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <cstring>

namespace fendral {

namespace mesh {

namespace {

using namespace reader;

// Gives each distinct corner position one point id, in the order of first appearance.
// Positions compare by value, so -0 and +0 are one point. Open addressing, doubled at half load.
class CornerMerger {
public:
    explicit CornerMerger(RawMesh& mesh)
        : mesh_(mesh)
    {
        slots_.assign(std::size_t{1} << 12, kEmpty);
    }

    std::int64_t idOf(const float corner[3])
    {
        const float x = corner[0] + 0.0f;
        const float y = corner[1] + 0.0f;
        const float z = corner[2] + 0.0f;
        std::size_t slot = hash(x, y, z) & (slots_.size() - 1);
        while (slots_[slot] != kEmpty) {
            const float* p = &mesh_.points[3 * static_cast<std::size_t>(slots_[slot])];
            if (p[0] == x && p[1] == y && p[2] == z) {
                return slots_[slot];
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        const auto id = static_cast<std::uint32_t>(mesh_.pointCount());
        mesh_.points.insert(mesh_.points.end(), {corner[0], corner[1], corner[2]});
        slots_[slot] = id;
        if (2 * mesh_.pointCount() > slots_.size()) {
            grow();
        }
        return id;
    }

private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;

    static std::size_t hash(float x, float y, float z)
    {
        std::uint32_t bits[3];
        std::memcpy(&bits[0], &x, 4);
        std::memcpy(&bits[1], &y, 4);
        std::memcpy(&bits[2], &z, 4);
        std::uint64_t h = bits[0] * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) ^ (bits[1] * 0xC2B2AE3D27D4EB4Full);
        h ^= (h >> 31) ^ (bits[2] * 0x165667B19E3779F9ull);
        h ^= h >> 32;
        return static_cast<std::size_t>(h);
    }

    void grow()
    {
        std::vector<std::uint32_t> old(slots_.size() * 2, kEmpty);
        old.swap(slots_);
        for (const std::uint32_t id : old) {
            if (id == kEmpty) {
                continue;
            }
            const float* p = &mesh_.points[3 * static_cast<std::size_t>(id)];
            std::size_t slot = hash(p[0] + 0.0f, p[1] + 0.0f, p[2] + 0.0f) & (slots_.size() - 1);
            while (slots_[slot] != kEmpty) {
                slot = (slot + 1) & (slots_.size() - 1);
            }
            slots_[slot] = id;
        }
    }

    RawMesh& mesh_;
    std::vector<std::uint32_t> slots_;
};

void addTriangle(RawMesh& mesh, CornerMerger& merger, const float corners[9])
{
    const std::int64_t a = merger.idOf(corners);
    const std::int64_t b = merger.idOf(corners + 3);
    const std::int64_t c = merger.idOf(corners + 6);
    if (a == b || a == c || b == c) {
        return;
    }
    mesh.connectivity.insert(mesh.connectivity.end(), {a, b, c});
    mesh.polygonOffsets.push_back(static_cast<std::int64_t>(mesh.connectivity.size()));
}

bool nonFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return true;
        }
    }
    return false;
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
    RawMesh mesh;
    mesh.points.reserve(triangles * 3 / 2 + 16);
    mesh.connectivity.reserve(triangles * 3);
    mesh.polygonOffsets.reserve(triangles + 1);
    CornerMerger merger(mesh);
    const auto* facet = reinterpret_cast<const unsigned char*>(data) + 84;
    for (std::size_t t = 0; t < triangles; ++t, facet += 50) {
        if (progress && t % (kProgressStride / 16) == 0 && !progress(static_cast<double>(t) / triangles)) {
            return RawMeshResult::failure(kCancelled);
        }
        float corners[9];
        for (int i = 0; i < 9; ++i) {
            corners[i] = littleEndianFloat(facet + 12 + 4 * i);
        }
        if (nonFinite(corners, 9)) {
            return RawMeshResult::failure(kNonFinite);
        }
        addTriangle(mesh, merger, corners);
    }
    return finish(std::move(mesh));
}

// solid, then facets (facet normal ..., outer loop, three vertex lines, endloop, endfacet)
// until endsolid; more solids may follow. A file may end after a complete facet.
RawMeshResult readAsciiStl(const char* data, std::size_t size, const ReadProgress& progress)
{
    enum class Expect { Solid, FacetOrEnd, OuterLoop, Vertex, EndLoop, EndFacet };
    RawMesh mesh;
    CornerMerger merger(mesh);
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
            addTriangle(mesh, merger, corners);
            expect = Expect::FacetOrEnd;
            break;
        }
        cursor.skipLine();
    }
    if (!sawSolid || (expect != Expect::Solid && expect != Expect::FacetOrEnd)) {
        return RawMeshResult::failure(kInvalid);
    }
    return finish(std::move(mesh));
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
