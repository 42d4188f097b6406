/*
 * Provides the measurements taken on shell surfaces: open and non-manifold edge counts, enclosed
 * volumes, a centroid and the wall thickness along the trimline. The volume functions first reduce
 * their input to triangles and differ in how they close it: one takes the surface as closed, one
 * fills its holes, one cuts it with a plane and caps the cut. The latter two end in the first,
 * which works in mm³, and convert to cm³. Nothing is kept between calls, and the inputs are only
 * read.
 */
#include "geometry/helmet/ShellSolidMeasures.h"

#include "mesh/geom/EdgeUses.h"

#include <vtkCellArray.h>
#include <vtkClipClosedSurface.h>
#include <vtkFillHolesFilter.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkOBBTree.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::helmet::shell {

namespace {

// The polygons and strips as triangles, without lines and vertices.
vtkSmartPointer<vtkPolyData> shellMeasuresTriangulated(vtkPolyData* surface)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    return triangles->GetOutput();
}

} // namespace

std::int32_t countFeatureEdges(vtkPolyData* surface, FeatureEdgeKind kind)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        // Distinct from 0, so a null or pointless surface passes neither the watertight nor the
        // manifold test.
        return -1;
    }
    const mesh::geom::EdgeUseCounts uses = mesh::geom::countEdgeUses(surface);
    const std::int64_t count = kind == FeatureEdgeKind::Boundary ? uses.openEdges : uses.nonManifoldEdges;
    // Clamped before narrowing, since a 64-bit count beyond the 32-bit range could otherwise turn
    // up as a negative or small number.
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

bool isWatertightSurface(vtkPolyData* surface)
{
    return countFeatureEdges(surface, FeatureEdgeKind::Boundary) == 0;
}

bool isManifoldSurface(vtkPolyData* surface)
{
    return countFeatureEdges(surface, FeatureEdgeKind::NonManifold) == 0;
}

double closedVolumeMm3(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfCells() == 0) {
        return 0.0;
    }
    // Only triangles enclose a volume: lines and vertices would pass the normals filter and
    // make vtkMassProperties warn on every one of them.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(shellMeasuresTriangulated(surface));
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    // The volume is a sum of signed contributions, so a triangle wound against its neighbours
    // would subtract its share. Consistent winding prevents that, and the absolute value below
    // removes the dependence on the overall direction.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(normals->GetOutputPort());
    mass->Update();
    return std::abs(mass->GetVolume());
}

double filledVolumeCc(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return 0.0;
    }
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputData(shellMeasuresTriangulated(surface));
    // The limit is a hole radius in mm, far above the size of a helmet, so size does not keep an
    // opening from being filled. The patches need no matching winding, because closedVolumeMm3
    // winds the whole surface again.
    fill->SetHoleSize(1e9);
    fill->Update();
    return closedVolumeMm3(fill->GetOutput()) / 1000.0;
}

double planeClosedVolumeCc(vtkPolyData* surface, const std::array<double, 3>& origin,
                           const std::array<double, 3>& normal, int& openEdges)
{
    // Tells the zero results apart: -1 means nothing was computed, 0 with no volume means the clip
    // left nothing, and a positive count means the clipped surface stayed open and its volume was
    // withheld.
    openEdges = -1;
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return 0.0;
    }
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length < 1e-12) {
        return 0.0;
    }
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin[0], origin[1], origin[2]);
    plane->SetNormal(normal[0] / length, normal[1] / length, normal[2] / length);
    auto planes = vtkSmartPointer<vtkPlaneCollection>::New();
    planes->AddItem(plane);

    auto clip = vtkSmartPointer<vtkClipClosedSurface>::New();
    clip->SetInputData(shellMeasuresTriangulated(surface));
    clip->SetClippingPlanes(planes);
    // Caps the cut along the plane. Without these faces the cut rim would count as open edges and
    // no volume would be returned.
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    clip->Update();
    vtkPolyData* clipped = clip->GetOutput();
    if (!clipped || clipped->GetNumberOfCells() == 0) {
        openEdges = 0;
        return 0.0;
    }
    vtkSmartPointer<vtkPolyData> capped = shellMeasuresTriangulated(clipped);
    openEdges = countFeatureEdges(capped, FeatureEdgeKind::Boundary);
    return openEdges == 0 ? closedVolumeMm3(capped) / 1000.0 : 0.0;
}

std::array<double, 3> surfaceCentroid(vtkPolyData* surface)
{
    std::array<double, 3> weighted{0.0, 0.0, 0.0};
    if (!surface) {
        return weighted;
    }
    double totalArea = 0.0;
    if (vtkCellArray* polys = surface->GetPolys()) {
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (polys->InitTraversal(); polys->GetNextCell(ids);) {
            if (ids->GetNumberOfIds() < 3) {
                continue;
            }
            double a[3];
            double b[3];
            double c[3];
            surface->GetPoint(ids->GetId(0), a);
            surface->GetPoint(ids->GetId(1), b);
            surface->GetPoint(ids->GetId(2), c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double area = 0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            if (area > 0.0) {
                for (int k = 0; k < 3; ++k) {
                    // Each triangle's centroid is weighted by its area, so dense meshing in one
                    // region does not pull the result there. Triangles of area 1 at x = 0 and area
                    // 3 at x = 4 give x = 3.
                    weighted[k] += area / 3.0 * (a[k] + b[k] + c[k]);
                }
                totalArea += area;
            }
        }
    }
    if (totalArea > 0.0) {
        return {weighted[0] / totalArea, weighted[1] / totalArea, weighted[2] / totalArea};
    }
    // With no area to weight by, the centre of the bounding box stands in, which avoids a division
    // by zero.
    double bounds[6];
    surface->GetBounds(bounds);
    return {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
}

TrimlineWall measureTrimlineWall(vtkPolyData* solid, vtkPolyData* baseSurface, vtkPolyData* offsetSurface,
                                 const std::vector<vtkIdType>& trimlineIds)
{
    if (!solid || solid->GetNumberOfCells() == 0 || !baseSurface || !offsetSurface || trimlineIds.empty()) {
        return {};
    }
    const vtkIdType pointCount = baseSurface->GetNumberOfPoints();
    // The two surfaces are paired by point id: a point's partner on the offset surface has the
    // same index, so differing counts rule out a measurement.
    if (pointCount == 0 || offsetSurface->GetNumberOfPoints() != pointCount) {
        return {};
    }
    // A locator that lists every crossing of a segment in order along it.
    auto locator = vtkSmartPointer<vtkOBBTree>::New();
    locator->SetTolerance(1e-6);
    locator->SetDataSet(solid);
    locator->BuildLocator();
    auto crossings = vtkSmartPointer<vtkPoints>::New();

    // Thins long trimlines to between 256 and 511 ids: 1000 ids give a stride of 3 and 334 probes,
    // while up to 511 ids are all visited.
    const std::size_t stride = std::max<std::size_t>(1, trimlineIds.size() / 256);
    std::vector<double> samples;
    for (std::size_t i = 0; i < trimlineIds.size(); i += stride) {
        const vtkIdType id = trimlineIds[i];
        if (id < 0 || id >= pointCount) {
            continue;
        }
        double a[3];
        double b[3];
        baseSurface->GetPoint(id, a);
        offsetSurface->GetPoint(id, b);
        const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Coinciding partners define no direction to probe along.
        if (e < 1e-6) {
            continue;
        }
        // The probe starts behind the base point and ends 3 mm past its partner, so it can cross
        // both faces even where the solid departs a little from the two surfaces. For a spacing of
        // 4 mm it runs from 3 mm behind the base point to 7 mm ahead of it.
        const double back = e / 2.0 + 1.0;
        const double ahead = e + 3.0;
        double from[3];
        double to[3];
        for (int k = 0; k < 3; ++k) {
            from[k] = a[k] - back * d[k] / e;
            to[k] = a[k] + ahead * d[k] / e;
        }
        crossings->Reset();
        locator->IntersectWithLine(from, to, crossings, nullptr);
        // A segment through a shared edge or vertex crosses every cell there at one point:
        // that is one crossing of the wall, so coincident crossings count once.
        double first[3];
        double wall = 0.0;
        for (vtkIdType k = 0; k < crossings->GetNumberOfPoints(); ++k) {
            double q[3];
            crossings->GetPoint(k, q);
            if (k == 0) {
                std::copy(q, q + 3, first);
                continue;
            }
            wall = std::sqrt((q[0] - first[0]) * (q[0] - first[0]) + (q[1] - first[1]) * (q[1] - first[1]) +
                             (q[2] - first[2]) * (q[2] - first[2]));
            // Stops at the first crossing that is apart from the entry one, so material farther
            // along the probe does not add to the wall. If the crossings all coincide, the wall
            // stays near 0 and gives no sample.
            if (wall > 1e-6) {
                break;
            }
        }
        if (wall > 1e-6) {
            samples.push_back(wall);
        }
    }
    // Fewer than eight usable probes are too few for a median, so the default result is returned.
    if (samples.size() < 8) {
        return {};
    }
    std::sort(samples.begin(), samples.end());
    // The middle value comes first, then the thinnest. For an even count it is the upper of the
    // two middle samples: the fifth smallest of eight.
    return {samples[samples.size() / 2], samples.front()};
}

} // namespace fendral::tools::helmet::shell
