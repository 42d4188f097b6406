/*
 * Displaces the points of a cell selection on a copy of a mesh, weighting each by where it sits
 * between a boundary loop and a ridge line. Normals and bounds are taken from the copy before the
 * first point moves, so each displacement depends on the base shape alone and the order in which
 * the points are visited does not matter.
 */
#include "geometry/region/RegionPush.h"

#include "geometry/polyline/PolylineDistance.h"
#include "mesh/geom/PointNormals.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <unordered_set>

namespace fendral::geometry::region {

double regionPushWeight(double t, double profile)
{
    // The clamp keeps the base of the power within 0 to 1. At t = 0.25 the smoothstep is 0.0625 *
    // 2.5 = 0.15625; a profile of 2 lowers that to about 0.024, one of 0.5 raises it to about
    // 0.395.
    double w = t <= 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
    if (profile != 1.0) {
        w = std::pow(w, profile);
    }
    return w;
}

vtkSmartPointer<vtkPolyData> pushRegion(vtkPolyData* base, const std::vector<vtkIdType>& cells,
                                        const std::vector<PolylinePoint>& loop, const std::vector<PolylinePoint>& line,
                                        double depth, double profile)
{
    if (!base) {
        return nullptr;
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(base);
    vtkPoints* points = out->GetPoints();
    if (line.empty() || loop.empty() || cells.empty() || depth == 0.0 || !points || out->GetNumberOfPoints() == 0) {
        return out;
    }
    const vtkSmartPointer<vtkDataArray> normals = mesh::consistentPointNormals(out);
    if (!normals) {
        return out;
    }
    double bounds[6];
    out->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};

    // A set, because neighbouring cells share points and a point listed twice would be pushed
    // twice.
    std::unordered_set<vtkIdType> regionPoints;
    const vtkIdType cellCount = out->GetNumberOfCells();
    vtkNew<vtkIdList> cellPoints;
    for (vtkIdType cell : cells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        out->GetCellPoints(cell, cellPoints);
        for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
            regionPoints.insert(cellPoints->GetId(k));
        }
    }

    for (vtkIdType id : regionPoints) {
        PolylinePoint p;
        points->GetPoint(id, p.data());
        double n[3];
        normals->GetTuple(id, n);
        // Compares the normal with the ray from the centre to the point; a negative product means
        // it faces the centre and is turned round, so that the sign of depth means the same at
        // every point.
        const double outward = n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]);
        if (outward < 0.0) {
            n[0] = -n[0];
            n[1] = -n[1];
            n[2] = -n[2];
        }
        const double dLine = geometry::polyline::distanceToOpenPolyline(p, line);
        const double dLoop = geometry::polyline::distanceToClosedPolyline(p, loop);
        // A point 3 from the loop and 1 from the line has t = 0.75 and, at profile 1, the weight
        // 0.84375. The test on the sum avoids dividing by zero where both distances vanish.
        const double w = dLoop + dLine <= 1e-12 ? 1.0 : regionPushWeight(dLoop / (dLoop + dLine), profile);
        if (w <= 0.0) {
            continue;
        }
        points->SetPoint(id, p[0] - depth * w * n[0], p[1] - depth * w * n[1], p[2] - depth * w * n[2]);
    }
    // SetPoint does not mark the points as changed; without this, the bounds cached above would be
    // taken as still current.
    points->Modified();
    return out;
}

} // namespace fendral::geometry::region
