#include "geometry/helmet/FoamUnderShell.h"

#include "mesh/holes/CellPointIteration.h"
#include "geometry/helmet/ParallelSlots.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fendral::tools::helmet {

namespace {

constexpr const char* kZoneTypeArray = "helmetZoneType";
constexpr unsigned char kNotZoned = 255;
constexpr unsigned char kNotHolding = 1;
// Each slot builds a locator of its own over the shell: beyond a few, the builds cost more than
// the queries they share.
constexpr int kMostSlots = 8;

// The shell's points that some cell uses: a loose point is no part of the surface.
vtkSmartPointer<vtkPolyData> cornersOf(vtkPolyData* shell)
{
    std::vector<char> used(static_cast<std::size_t>(shell->GetNumberOfPoints()), 0);
    mesh::forEachPolyDataCell(shell, [&used](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < size; ++k) {
            used[static_cast<std::size_t>(ids[k])] = 1;
        }
    });
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        if (used[static_cast<std::size_t>(i)]) {
            points->InsertNextPoint(shell->GetPoint(i));
        }
    }
    auto corners = vtkSmartPointer<vtkPolyData>::New();
    corners->SetPoints(points);
    return corners;
}

} // namespace

vtkSmartPointer<vtkPolyData> foamUnderShell(vtkPolyData* contact, vtkPolyData* innerShell, double reachMm,
                                            const std::atomic<bool>* cancel)
{
    if (!contact || contact->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto under = vtkSmartPointer<vtkPolyData>::New();
    under->DeepCopy(contact);
    if (!innerShell || innerShell->GetNumberOfPoints() == 0 || innerShell->GetNumberOfCells() == 0) {
        return under;
    }
    const vtkIdType count = under->GetNumberOfPoints();
    vtkDataArray* zones = under->GetPointData()->GetArray(kZoneTypeArray);
    auto marked = vtkSmartPointer<vtkUnsignedCharArray>::New();
    marked->SetName(kZoneTypeArray);
    marked->SetNumberOfTuples(count);
    const bool zonesFit = zones && zones->GetNumberOfTuples() == count;
    std::vector<unsigned char> kept(static_cast<std::size_t>(count), kNotHolding);
    if (zonesFit) {
        for (vtkIdType i = 0; i < count; ++i) {
            kept[static_cast<std::size_t>(i)] = static_cast<unsigned char>(zones->GetComponent(i, 0));
        }
    }
    // One locator per slot: a cell locator keeps scratch state for its queries, so no two
    // threads query the same one at once. The answer for a point does not depend on which
    // locator gives it.
    if (innerShell->NeedToBuildCells()) {
        innerShell->BuildCells();
    }
    const int slotCount = std::min(geom::estimatedThreadCount(), kMostSlots);
    std::vector<vtkSmartPointer<vtkStaticCellLocator>> locators;
    for (int slot = 0; slot < slotCount; ++slot) {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(innerShell);
        locator->BuildLocator();
        locators.push_back(locator);
    }
    // Only whether the shell lies within reach matters: the search stops there, which spares
    // the long searches from the points far outside a cropped shell. A corner of the shell well
    // within reach settles it at once; the search over the cells, which measures every cell
    // within reach, is left for the points with none (near the edge of reach, or beyond it).
    const vtkSmartPointer<vtkPolyData> corners = cornersOf(innerShell);
    std::vector<vtkSmartPointer<vtkStaticPointLocator>> cornerLocators;
    for (int slot = 0; slot < slotCount && corners->GetNumberOfPoints() > 0; ++slot) {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(corners);
        locator->BuildLocator();
        cornerLocators.push_back(locator);
    }
    // Short of the reach by more than rounding, so the cell search would find that corner too.
    const double cornerReach = reachMm * (1.0 - 1e-9);
    unsigned char* out = marked->GetPointer(0);
    std::atomic<bool> stopped{false};
    geom::parallelForSlots(0, count, slotCount, [&](std::int64_t at, int slot) {
        const auto i = static_cast<vtkIdType>(at);
        if (cancel && i % 1024 == 0 && cancel->load()) {
            stopped.store(true, std::memory_order_relaxed);
        }
        if (stopped.load(std::memory_order_relaxed)) {
            return;
        }
        double p[3];
        under->GetPoint(i, p);
        double cornerDistanceSquared = 0.0;
        if (!cornerLocators.empty() && cornerLocators[static_cast<std::size_t>(slot)]->FindClosestPointWithinRadius(
                                           cornerReach, p, cornerDistanceSquared) >= 0) {
            out[i] = kept[static_cast<std::size_t>(i)];
            return;
        }
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double distanceSquared = 0.0;
        const bool within = locators[static_cast<std::size_t>(slot)]->FindClosestPointWithinRadius(
                                p, reachMm, closest, cell, subId, distanceSquared) != 0;
        out[i] = !within || cell < 0 ? kNotZoned : kept[static_cast<std::size_t>(i)];
    });
    if (stopped.load()) {
        return nullptr;
    }
    under->GetPointData()->RemoveArray(kZoneTypeArray);
    under->GetPointData()->AddArray(marked);
    return under;
}

} // namespace fendral::tools::helmet
