#include "mesh/MeasuredCrossings.h"

#include "mesh/holes/CellPointIteration.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstring>

namespace fendral::mesh {

namespace {

// One step of a 64-bit multiply-xorshift mix (after splitmix64's finaliser): every input bit
// reaches every output bit, and the order of the words counts.
std::uint64_t mixIn(std::uint64_t hash, std::uint64_t word)
{
    std::uint64_t z = hash ^ (word + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

} // namespace

std::uint64_t surfaceFingerprint(vtkPolyData* surface)
{
    if (!surface) {
        return 0;
    }
    vtkPoints* points = surface->GetPoints();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    std::uint64_t hash = mixIn(0x5157a11cull, static_cast<std::uint64_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (double coordinate : p) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &coordinate, sizeof(bits));
            hash = mixIn(hash, bits);
        }
    }
    forEachPolyDataCell(surface, [&hash](vtkIdType size, const vtkIdType* ids) {
        hash = mixIn(hash, static_cast<std::uint64_t>(size) | (std::uint64_t{1} << 63));
        for (vtkIdType k = 0; k < size; ++k) {
            hash = mixIn(hash, static_cast<std::uint64_t>(ids[k]));
        }
    });
    // Cells of one kind read as another (a triangle moved from the polygons to the strips)
    // change what is counted: the kinds' sizes count too.
    for (vtkCellArray* cells : {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()}) {
        hash = mixIn(hash, static_cast<std::uint64_t>(cells ? cells->GetNumberOfCells() : 0));
    }
    return hash == 0 ? 1 : hash;
}

MeasuredCrossings measuredCrossings(vtkPolyData* surface, std::int64_t pairs)
{
    if (!surface || pairs < 0) {
        return {};
    }
    return {pairs, surfaceFingerprint(surface)};
}

std::int64_t crossingPairsIfUnchanged(const MeasuredCrossings& carried, vtkPolyData* surface)
{
    if (!carried.known() || !surface || surfaceFingerprint(surface) != carried.fingerprint) {
        return -1;
    }
    return carried.pairs;
}

} // namespace fendral::mesh
