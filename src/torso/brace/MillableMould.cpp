#include "torso/brace/MillableMould.h"

#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/ExportGate.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/holes/FairedLoopPatches.h"
#include "mesh/holes/HoleFilling.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMassProperties.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace fendral::geometry::scoliosis {

using fendral::scoliosis::ManufacturingPlan;
using fendral::scoliosis::MouldResult;

namespace {

// The surface with the holes left open closed by the faired fill (a border that folds over
// itself in every plane), where it can close them. A hole refused as too large is not handed
// on: the faired fill's triangulation grows with the cube of its border.
vtkSmartPointer<vtkPolyData> withFairedPatches(vtkPolyData* surface, const std::vector<mesh::UnfilledHole>& left,
                                               const std::atomic<bool>* cancel)
{
    std::vector<std::vector<vtkIdType>> loops;
    for (const mesh::UnfilledHole& hole : left) {
        if (hole.reasonKey != mesh::kHoleFillTooLargeKey) {
            loops.push_back(hole.loop);
        }
    }
    return mesh::withFairedHolePatches(surface, loops, cancel);
}

// Around every open or non-manifold edge of the solid (where a cap meets a fold of the scan,
// or two patches meet), the triangles within kMendReachMm are taken out and the hole left is
// closed again; the solid itself when it has no such edge or the mend leaves one.
constexpr double kMendReachMm = 2.0;

vtkSmartPointer<vtkPolyData> mendedSolid(vtkPolyData* solid, const std::atomic<bool>* cancel)
{
    // Stopped, the solid comes back as it was; the caller sees the flag and drops it.
    vtkSmartPointer<vtkPolyData> edges = mesh::geom::edgeLinesByUse(solid, true, true);
    if (edges->GetNumberOfPoints() == 0 || geometry::volume::isSet(cancel)) {
        return solid;
    }
    auto near = vtkSmartPointer<vtkStaticPointLocator>::New();
    near->SetDataSet(edges);
    near->BuildLocator();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType visited = 0;
    bool stopped = false;
    mesh::forEachCell(solid->GetPolys(), [&](vtkIdType size, const vtkIdType* corners) {
        if (stopped || (++visited % 4096 == 0 && geometry::volume::isSet(cancel))) {
            stopped = true;
            return;
        }
        for (vtkIdType k = 0; k < size; ++k) {
            double distance2 = 0.0;
            if (near->FindClosestPointWithinRadius(kMendReachMm, solid->GetPoint(corners[k]), distance2) >= 0) {
                return;
            }
        }
        kept->InsertNextCell(size, corners);
    });
    if (stopped) {
        return solid;
    }
    auto opened = vtkSmartPointer<vtkPolyData>::New();
    opened->SetPoints(solid->GetPoints());
    opened->SetPolys(kept);
    mesh::HoleFillSettings settings;
    settings.cancel = cancel;
    const core::Result<mesh::HoleFillOutcome> refilled = mesh::fillHoles(opened, settings);
    if (!refilled.ok() || geometry::volume::isSet(cancel)) {
        return solid;
    }
    vtkSmartPointer<vtkPolyData> mended =
        withFairedPatches(refilled.value.surface, refilled.value.report.unfilled, cancel);
    if (geometry::volume::isSet(cancel)) {
        return solid;
    }
    mesh::SolidMeasureOptions edgesOnly;
    edgesOnly.crossings = false;
    const mesh::SolidMeasure before = mesh::measureSolid(solid, edgesOnly);
    if (geometry::volume::isSet(cancel)) {
        return solid;
    }
    const mesh::SolidMeasure after = mesh::measureSolid(mended, edgesOnly);
    const auto faults = [](const mesh::SolidMeasure& m) {
        return m.openEdges + m.nonManifoldEdges + m.wronglyWoundEdges + (m.pieceCount() - 1);
    };
    return faults(after) < faults(before) ? mended : vtkSmartPointer<vtkPolyData>(solid);
}

} // namespace

fendral::scoliosis::ManufacturingPlan millableMouldPlan(const MouldResult& mould,
                                                        const fendral::scoliosis::BraceDesign& design,
                                                        const std::atomic<bool>* cancel,
                                                        const std::function<void(int percent)>& progress)
{
    const auto report = [&progress](int percent) {
        if (progress)
            progress(percent);
    };
    // The hole filling takes the first half, the solid's stages the most of the rest, the
    // crossings' repair the end.
    const auto solidProgress = [&report](int percent) { report(50 + percent * 45 / 100); };
    report(0);
    ManufacturingPlan range = fendral::scoliosis::computeMouldPlan(mould, design, false);
    if (!range.ok) {
        return range;
    }
    const auto cancelled = [&range, cancel]() {
        if (!cancel || !cancel->load())
            return false;
        range.ok = false;
        range.error = fendral::scoliosis::kMouldPlanCancelledKey;
        return true;
    };
    if (cancelled()) {
        return range;
    }
    report(2);
    vtkPolyData* full = mould.fullSurface;
    mesh::HoleFillSettings settings;
    settings.cancel = cancel;
    settings.fillLoop = [full, &range](const std::vector<vtkIdType>& loop) {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (const vtkIdType id : loop) {
            const double z = full->GetPoint(id)[2];
            low = std::min(low, z);
            high = std::max(high, z);
        }
        return high >= range.zMin && low <= range.zMax;
    };
    const core::Result<mesh::HoleFillOutcome> filled =
        mesh::fillHoles(full, settings, [&report](int percent) { report(2 + percent * 48 / 100); });
    if (cancelled()) {
        return range;
    }
    // A hole whose border folds over itself in every plane (scanner noise around it) gets the
    // faired fill, which needs no plane.
    MouldResult closed = mould;
    if (filled.ok()) {
        closed.fullSurface = withFairedPatches(filled.value.surface, filled.value.report.unfilled, cancel);
        if (cancelled()) {
            return range;
        }
    }
    ManufacturingPlan plan = fendral::scoliosis::computeMouldPlan(closed, design, true, cancel, solidProgress);
    if (!plan.ok || !plan.solid) {
        return plan;
    }
    vtkSmartPointer<vtkPolyData> solid = plan.solid;
    if (!plan.watertight) {
        solid = mendedSolid(solid, cancel);
        if (cancelled()) {
            return range;
        }
    }
    // Triangles of the scan that fold through each other (scanner noise) are refilled where
    // they fold, at the single-precision positions the file holds; the rest of the mould keeps
    // its triangles.
    solid = geometry::volume::atFilePrecisionUncrossed(solid, cancel);
    if (cancelled() || !solid) {
        return range;
    }
    report(100);
    if (solid != plan.solid) {
        plan.solid = solid;
        plan.watertight = fendral::scoliosis::boundaryEdgeCount(solid) == 0;
        // The plan states the volume of the solid that is milled.
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(solid);
        mass->Update();
        plan.mouldVolume = mass->GetVolume() / 1000.0;
        plan.wastePercent = plan.stockVolume > 0.0 ? (1.0 - plan.mouldVolume / plan.stockVolume) * 100.0 : 0.0;
    }
    return plan;
}

} // namespace fendral::geometry::scoliosis
