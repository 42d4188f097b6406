#include "torso/brace/BraceShellBuilder.h"

#include "core/threading/StoppableRun.h"
#include "geometry/surface/MeshDensityService.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeBuilder.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/geom/CollapsedPolygons.h"
#include "mesh/repair/SelfIntersectionRepair.h"
#include "torso/design/BraceMetrics.h"

#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace fendral::geometry::scoliosis {

using surface::GeometryJobControl;
using surface::MeshDensityService;
using surface::MeshDensityStats;

namespace {

using fendral::scoliosis::countBoundaryEdges;
using fendral::scoliosis::countBoundaryLoops;
using fendral::scoliosis::meanRadialDistance;

bool shellStopped(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

bool shellEmpty(vtkPolyData* surface)
{
    return surface == nullptr || surface->GetNumberOfCells() == 0;
}

vtkSmartPointer<vtkPolyData> shellCleanTriangles(vtkPolyData* surface, const std::atomic<bool>* cancel)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    // The merge with a tolerance runs on one thread: the parallel cleaner's binning can merge a
    // point or not depending on how the threads split the points, so the same skin could give
    // another set of collapsed triangles from run to run.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(1e-6);
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    volume::abortWhenCancelled(triangles, cancel);
    volume::abortWhenCancelled(clean, cancel);
    clean->Update();
    // Where the trim ran through a row of points, the merge collapses triangles there.
    vtkSmartPointer<vtkPolyData> result = mesh::withoutCollapsedPolygons(clean->GetOutput());
    result->GetPointData()->Initialize();
    result->GetCellData()->Initialize();
    return result;
}

// The surface refined towards the budget's edge length; the input itself when it is already
// fine enough or no attempt keeps the boundary loops and the budget. Null when cancelled.
vtkSmartPointer<vtkPolyData> shellDensify(vtkPolyData* surface, const ShellBuildParams& params, int boundaryLoops,
                                          const std::atomic<bool>* cancel)
{
    const auto budget = std::max<std::int64_t>(params.maxTriangles, 10000);
    MeshDensityService density;
    density.cellLimit = budget * 3 / 2;
    density.passLimit = 16;
    const MeshDensityStats stats = density.analyze(surface);
    double edge = params.targetEdge > 0.2 ? params.targetEdge : 0.2;
    if (stats.surfaceArea > 0.0)
        edge = std::max(edge, std::sqrt(8.0 * stats.surfaceArea / static_cast<double>(budget)));
    if (!(stats.meanEdgeLength > 1.15 * edge))
        return surface;
    GeometryJobControl control;
    control.cancelled = [cancel] { return shellStopped(cancel); };
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto refined = density.densifyToEdgeLength(surface, edge, control);
        if (refined != nullptr && refined->GetNumberOfCells() > 0 && refined->GetNumberOfCells() < budget * 3 / 2 &&
            countBoundaryLoops(refined) == boundaryLoops)
            return refined;
        if (shellStopped(cancel))
            return nullptr;
        edge *= 1.6;
    }
    return surface;
}

volume::VolumeBuildOutput shellOffsetWall(vtkPolyData* surface, double wall, const volume::ThicknessField& field,
                                          const std::atomic<bool>* cancel)
{
    volume::VolumeBuildInput input;
    input.surface = surface;
    input.thickness = wall;
    input.thicknessField = field;
    input.cancel = cancel;
    return volume::VolumeBuilder::build(input);
}

} // namespace

ShellBuildResult buildSolidShell(vtkPolyData* surface, const ShellBuildParams& params, const ShellProgress& progress,
                                 const std::atomic<bool>* cancel)
{
    ShellBuildResult result;
    const auto report = [&progress](int percent, const char* stage) {
        if (progress)
            progress(percent, stage);
    };
    const auto stopped = [&result, cancel] {
        if (!shellStopped(cancel))
            return false;
        result.error = kShellCancelled;
        result.shell = nullptr;
        return true;
    };
    if (shellEmpty(surface)) {
        result.error = "scs_shell_err_empty";
        return result;
    }

    auto cleaned = shellCleanTriangles(surface, cancel);
    if (stopped())
        return result;
    result.inputTriangles = cleaned->GetNumberOfCells();
    if (result.inputTriangles == 0) {
        result.error = "scs_shell_err_no_triangles";
        return result;
    }
    result.inputBoundaryLoops = countBoundaryLoops(cleaned);
    report(10, "scs_shell_stage_cleanup");
    if (stopped())
        return result;

    vtkSmartPointer<vtkPolyData> working = shellDensify(cleaned, params, result.inputBoundaryLoops, cancel);
    if (working == nullptr) {
        stopped();
        return result;
    }
    result.densifiedTriangles = working->GetNumberOfCells();
    report(35, "scs_shell_stage_densify");
    if (stopped())
        return result;

    const double wall = params.wall > kMinShellWall ? params.wall : kMinShellWall;
    volume::ThicknessField field;
    if (params.edgeWall > kMinShellWall && params.edgeWall < wall - 0.001 && params.edgeFalloff > 0.0)
        field = volume::VolumeBuilder::makeBoundaryGradientField(working, params.edgeWall, wall, params.edgeFalloff, {},
                                                                 cancel);
    if (stopped())
        return result;
    auto wallSurfaces = shellOffsetWall(working, wall, field, cancel);
    if (stopped())
        return result;
    if (shellEmpty(wallSurfaces.inner) || shellEmpty(wallSurfaces.outer)) {
        result.error = "scs_shell_err_offset";
        return result;
    }
    double bounds[6];
    working->GetBounds(bounds);
    const double cx = 0.5 * (bounds[0] + bounds[1]);
    const double cy = 0.5 * (bounds[2] + bounds[3]);
    if (meanRadialDistance(wallSurfaces.outer, cx, cy) < meanRadialDistance(wallSurfaces.inner, cx, cy)) {
        wallSurfaces = volume::reverseWallDirection(wallSurfaces);
        if (shellEmpty(wallSurfaces.inner) || shellEmpty(wallSurfaces.outer)) {
            result.error = "scs_shell_err_offset_dir";
            return result;
        }
    }
    report(65, "scs_shell_stage_offset");
    if (stopped())
        return result;
    const mesh::WallFigures made = volume::skinWall(wallSurfaces);

    // A rounded rim of at least two rings, the torso side as the base skin; the skins stay where
    // they were built (the whole solid smoothed drew the thin half tube in by up to 0.35 mm).
    auto solid =
        volume::buildRimSolid(wallSurfaces.inner, wallSurfaces.outer, params.rimBulge,
                              std::max(params.rimResolution, 2), false, cancel, volume::RimSmoothing::skinsAsBuilt);
    if (stopped())
        return result;
    if (shellEmpty(solid)) {
        result.error = "scs_shell_err_rim";
        return result;
    }
    report(90, "scs_shell_stage_rim");
    if (stopped())
        return result;

    // Where the rim folds through the wall (a notch of the trim line, say) the few crossing
    // patches are rebuilt, so the shell passes the export gate. The repair's conversions to and
    // from CGAL's mesh take up to half a second each on a large brace without a look at the
    // flag, so a stop returns at once and the repair ends on its own, on a copy of its own (VTK's
    // collector may walk a polydata this thread lets go of while the other still uses it).
    auto uncrossed = std::make_shared<mesh::SelfIntersectionRepairResult>();
    const bool repaired = core::runUnlessCancelledTellingWork(
        [own = mesh::deepCopyPolyData(solid), uncrossed](const std::atomic<bool>* givenUp) {
            *uncrossed = mesh::repairSelfIntersections(own, givenUp);
        },
        cancel);
    if (stopped() || !repaired || uncrossed->cancelled)
        return result;
    solid = uncrossed->mesh;
    result.shell = solid;
    result.wall = made;
    result.builtWall.thinnestMm = field ? params.edgeWall : wall;
    result.builtWall.thickestMm = wall;
    result.shellTriangles = solid->GetNumberOfCells();
    result.closed = countBoundaryEdges(solid) == 0;
    report(100, "scs_shell_stage_validate");
    return result;
}

} // namespace fendral::geometry::scoliosis
