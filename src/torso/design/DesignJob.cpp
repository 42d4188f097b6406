/*
 * Runs one brace regeneration in a fixed order: the mould first, then everything derived from it,
 * with the scan's modification time compared around the whole run. It also measures surface area
 * by fanning polygons into triangles.
 */
#include "torso/design/DesignJob.h"

#include "torso/design/BraceMapBuilder.h"
#include "torso/design/PadDeformation.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <chrono>
#include <cmath>

namespace fendral::scoliosis {

namespace {

// VTK includes the points and cell arrays in a poly data's time, so a change reported through
// Modified on one of them shows here too. No surface reads as 0.
vtkMTimeType modificationTime(vtkPolyData* surface)
{
    return surface == nullptr ? 0 : surface->GetMTime();
}

} // namespace

double surfaceArea(vtkPolyData* surface)
{
    if (surface == nullptr || surface->GetPolys() == nullptr)
        return 0.0;
    double area = 0.0;
    vtkCellArray* polys = surface->GetPolys();
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(cell);) {
        double a[3];
        surface->GetPoint(cell->GetId(0), a);
        // Each triangle joins corner 0 to two consecutive corners and adds half the length of a
        // cross product. A 10 by 10 square gives 50 + 50; a cell with two corners adds nothing.
        for (vtkIdType k = 1; k + 1 < cell->GetNumberOfIds(); ++k) {
            double b[3], c[3];
            surface->GetPoint(cell->GetId(k), b);
            surface->GetPoint(cell->GetId(k + 1), c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double x = u[1] * v[2] - u[2] * v[1];
            const double y = u[2] * v[0] - u[0] * v[2];
            const double z = u[0] * v[1] - u[1] * v[0];
            area += 0.5 * std::sqrt(x * x + y * y + z * z);
        }
    }
    return area;
}

DesignJobResult runDesignJob(const DesignJobInput& in, StageTimes* times)
{
    // Must be read before the scan is used, so that the comparison at the end spans the whole job.
    const vtkMTimeType scanTime = modificationTime(in.scan);
    DesignJobResult result;
    result.requestId = in.requestId;
    result.design = in.design;
    result.mould = computeMould(in.scan, in.torso, in.analysis, in.design, in.axis, in.scanNormals.get(), times,
                                in.correctedScans.get());
    // After a failed mould the derived fields keep their defaults, but the request id, the design
    // and the scan check are still filled in, so the result can be matched to its request.
    if (result.mould.ok()) {
        auto start = std::chrono::steady_clock::now();
        // A lap covers everything since the previous one, so "map" also includes the surface area
        // and the pad and strap heights.
        auto lap = [&](const char* name) {
            const auto now = std::chrono::steady_clock::now();
            if (times != nullptr)
                times->emplace_back(name, std::chrono::duration<double, std::milli>(now - start).count());
            start = now;
        };
        const MouldResult& mould = result.mould;
        result.features = layoutBraceFeatures(mould.surface, mould, in.analysis, in.design);
        lap("features");
        result.surfaceArea = surfaceArea(mould.surface);
        result.padHeights = padCentreHeights(in.design.pads, mould.landmarks, in.analysis);
        result.strapHeights = strapLevelsOnBrace(mould, in.analysis, in.design);
        result.mapData = buildBraceMapData(mould, in.scan, in.axis, in.design, in.analysis);
        lap("map");
        result.plan = computeMouldPlan(mould, in.design, false);
        lap("plan");
    }
    result.sharedInputsUnchanged = modificationTime(in.scan) == scanTime;
    return result;
}

} // namespace fendral::scoliosis
