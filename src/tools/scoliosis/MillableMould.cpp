#include "tools/scoliosis/MillableMould.h"

#include "mesh/ExportGate.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/holes/FairedHoleFill.h"
#include "mesh/holes/HoleFilling.h"
#include "tools/volume/LocalCrossingRepair.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFeatureEdges.h>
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

namespace fendral::tools::scoliosis {

using fendral::scoliosis::ManufacturingPlan;
using fendral::scoliosis::MouldResult;

namespace {

// How far around a hole the faired fill sees the surface (mm).
constexpr double kFairedFillReachMm = 6.0;

// A patch for one hole the planar patches could not close (a border that folds over itself
// in every plane, as on a noisy scan), as triangles over surface ids and new points.
struct FairedPatch {
    std::vector<std::array<double, 3>> newPoints;
    // Corners at or above the surface's point count are new points, in order.
    std::vector<std::array<vtkIdType, 3>> triangles;
};

// The hole bordered by loop (surface ids in the direction of the surface's border edges),
// closed by the faired 3D fill on the triangles within reach of it, oriented like the surface.
// Nothing when the fill fails.
std::optional<FairedPatch> fairedPatch(vtkPolyData* surface, const std::vector<vtkIdType>& loop)
{
    double low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    double high[3] = {-low[0], -low[1], -low[2]};
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    for (const vtkIdType id : loop) {
        const double* p = surface->GetPoint(id);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a] - kFairedFillReachMm);
            high[a] = std::max(high[a], p[a] + kFairedFillReachMm);
            centre[static_cast<std::size_t>(a)] += p[a] / static_cast<double>(loop.size());
        }
    }
    const auto near = [&](vtkIdType id) {
        const double* p = surface->GetPoint(id);
        return p[0] >= low[0] && p[0] <= high[0] && p[1] >= low[1] && p[1] <= high[1] && p[2] >= low[2] &&
               p[2] <= high[2];
    };
    mesh::TriangleSoup soup;
    std::vector<vtkIdType> surfaceIdOf;
    std::map<vtkIdType, std::size_t> soupIndexOf;
    const auto indexOf = [&](vtkIdType id) {
        const auto found = soupIndexOf.emplace(id, soup.points.size());
        if (found.second) {
            const double* p = surface->GetPoint(id);
            soup.points.push_back({p[0], p[1], p[2]});
            surfaceIdOf.push_back(id);
        }
        return found.first->second;
    };
    auto polys = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (polys->GoToFirstCell(); !polys->IsDoneWithTraversal(); polys->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* corners = nullptr;
        polys->GetCurrentCell(size, corners);
        if (size != 3 || !(near(corners[0]) || near(corners[1]) || near(corners[2]))) {
            continue;
        }
        soup.triangles.push_back({indexOf(corners[0]), indexOf(corners[1]), indexOf(corners[2])});
    }
    std::vector<std::size_t> rim;
    for (const vtkIdType id : loop) {
        const auto found = soupIndexOf.find(id);
        if (found == soupIndexOf.end()) {
            return std::nullopt;
        }
        rim.push_back(found->second);
    }
    const std::optional<mesh::FairedHolePatch> filled = mesh::fillRimHole(soup, rim, centre, 1);
    if (!filled || filled->triangles.empty()) {
        return std::nullopt;
    }
    FairedPatch patch;
    patch.newPoints = filled->newPoints;
    const vtkIdType firstNew = surface->GetNumberOfPoints();
    for (const auto& t : filled->triangles) {
        std::array<vtkIdType, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            corners[k] = t[k] < soup.points.size() ? surfaceIdOf[t[k]]
                                                   : firstNew + static_cast<vtkIdType>(t[k] - soup.points.size());
        }
        patch.triangles.push_back(corners);
    }
    // The surface runs each border edge from loop[i] to loop[i + 1]: the patch must run it back.
    for (const auto& t : patch.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const vtkIdType from = t[k];
            const vtkIdType to = t[(k + 1) % 3];
            for (std::size_t i = 0; i < loop.size(); ++i) {
                const vtkIdType a = loop[i];
                const vtkIdType b = loop[(i + 1) % loop.size()];
                if ((from == a && to == b) || (from == b && to == a)) {
                    if (from == a) {
                        for (auto& flip : patch.triangles) {
                            std::swap(flip[1], flip[2]);
                        }
                    }
                    return patch;
                }
            }
        }
    }
    return patch;
}

// The surface with the faired patches of the holes left open added; the surface itself when
// none could be closed.
vtkSmartPointer<vtkPolyData> withFairedPatches(vtkPolyData* surface, const std::vector<mesh::UnfilledHole>& left,
                                               const std::atomic<bool>* cancel)
{
    std::vector<FairedPatch> patches;
    for (const mesh::UnfilledHole& hole : left) {
        if (cancel && cancel->load()) {
            return surface;
        }
        if (std::optional<FairedPatch> patch = fairedPatch(surface, hole.loop)) {
            patches.push_back(std::move(*patch));
        }
    }
    if (patches.empty()) {
        return surface;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(surface->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(surface->GetPolys());
    for (const FairedPatch& patch : patches) {
        // The patch numbers its new points from the surface's count; earlier patches moved it on.
        const vtkIdType shift = points->GetNumberOfPoints() - surface->GetNumberOfPoints();
        for (const auto& p : patch.newPoints) {
            points->InsertNextPoint(p.data());
        }
        for (const auto& t : patch.triangles) {
            vtkIdType corners[3];
            for (std::size_t k = 0; k < 3; ++k) {
                corners[k] = t[k] >= surface->GetNumberOfPoints() ? t[k] + shift : t[k];
            }
            polys->InsertNextCell(3, corners);
        }
    }
    auto closed = vtkSmartPointer<vtkPolyData>::New();
    closed->SetPoints(points);
    closed->SetPolys(polys);
    return closed;
}

// Around every open or non-manifold edge of the solid (where a cap meets a fold of the scan,
// or two patches meet), the triangles within kMendReachMm are taken out and the hole left is
// closed again; the solid itself when it has no such edge or the mend leaves one.
constexpr double kMendReachMm = 2.0;

vtkSmartPointer<vtkPolyData> mendedSolid(vtkPolyData* solid, const std::atomic<bool>* cancel)
{
    auto bad = vtkSmartPointer<vtkFeatureEdges>::New();
    bad->SetInputData(solid);
    bad->BoundaryEdgesOn();
    bad->NonManifoldEdgesOn();
    bad->FeatureEdgesOff();
    bad->ManifoldEdgesOff();
    bad->Update();
    vtkPolyData* edges = bad->GetOutput();
    if (edges->GetNumberOfPoints() == 0) {
        return solid;
    }
    auto near = vtkSmartPointer<vtkStaticPointLocator>::New();
    near->SetDataSet(edges);
    near->BuildLocator();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    mesh::forEachCell(solid->GetPolys(), [&](vtkIdType size, const vtkIdType* corners) {
        for (vtkIdType k = 0; k < size; ++k) {
            double distance2 = 0.0;
            if (near->FindClosestPointWithinRadius(kMendReachMm, solid->GetPoint(corners[k]), distance2) >= 0) {
                return;
            }
        }
        kept->InsertNextCell(size, corners);
    });
    auto opened = vtkSmartPointer<vtkPolyData>::New();
    opened->SetPoints(solid->GetPoints());
    opened->SetPolys(kept);
    mesh::HoleFillSettings settings;
    settings.cancel = cancel;
    const core::Result<mesh::HoleFillOutcome> refilled = mesh::fillHoles(opened, settings);
    if (!refilled.ok()) {
        return solid;
    }
    vtkSmartPointer<vtkPolyData> mended =
        withFairedPatches(refilled.value.surface, refilled.value.report.unfilled, cancel);
    mesh::SolidMeasureOptions edgesOnly;
    edgesOnly.crossings = false;
    const mesh::SolidMeasure before = mesh::measureSolid(solid, edgesOnly);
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
    // they fold; the rest of the mould keeps its triangles.
    const volume::LocalCrossingRepairResult uncrossed = volume::repairCrossingsLocally(solid, cancel);
    if (cancelled()) {
        return range;
    }
    if (uncrossed.mesh && uncrossed.mesh != solid) {
        mesh::SolidMeasureOptions edgesOnly;
        edgesOnly.crossings = false;
        // A repair that opened the mould is not taken: the gate then names the crossings.
        if (mesh::measureSolid(uncrossed.mesh, edgesOnly).closed() || !mesh::measureSolid(solid, edgesOnly).closed()) {
            solid = uncrossed.mesh;
        }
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

} // namespace fendral::tools::scoliosis
