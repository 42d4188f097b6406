/*
 * Generates the surfaces and loops the crop tests cut, and measures the open rims that a cut
 * leaves. The builders return new polydata, though punchHoles shares its points with the mesh it
 * was given. Loops and lines go through polyline, which stores them in double precision. The
 * results depend on the arguments alone, with random points drawn from a caller's seed.
 */
#pragma once

// Surfaces for the crop tests, generated in code: spheres (clean, noisy, with holes), two
// shells, an open cylinder and a flat grid, plus loops drawn on them.

#include "support/ScanCorpus.h"
#include "support/SmoothingTestMeshes.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace fendral;

namespace crop_test {

constexpr double kPi = 3.14159265358979323846;

// An icosphere of the radius, centred at (shiftX, 0, 0).
inline vtkSmartPointer<vtkPolyData> icosphere(double radius, int subdivisions, double shiftX = 0.0)
{
    auto sphere = smoothing_test::icosphere(radius, subdivisions);
    vtkPoints* points = sphere->GetPoints();
    // The shift test sits in the loop condition, so an unshifted sphere skips the loop and keeps
    // its coordinates bit for bit.
    for (vtkIdType i = 0; shiftX != 0.0 && i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + shiftX, p[1], p[2]);
    }
    return sphere;
}

using smoothing_test::addRadialNoise;

// The mesh without the triangles whose centroid lies within `radius` of one of the centres.
inline vtkSmartPointer<vtkPolyData> punchHoles(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& centres,
                                               double radius)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        // Cell c of the mesh is polygon c as long as the mesh holds polygons only; vertex or line
        // cells would come first in the numbering.
        mesh->GetPolys()->GetCellAtId(c, size, ids);
        double centroid[3] = {0.0, 0.0, 0.0};
        for (vtkIdType j = 0; j < size; ++j) {
            double p[3];
            mesh->GetPoint(ids[j], p);
            for (int k = 0; k < 3; ++k) {
                centroid[k] += p[k] / static_cast<double>(size);
            }
        }
        bool inHole = false;
        for (const auto& centre : centres) {
            const double d2 = (centroid[0] - centre[0]) * (centroid[0] - centre[0]) +
                              (centroid[1] - centre[1]) * (centroid[1] - centre[1]) +
                              (centroid[2] - centre[2]) * (centroid[2] - centre[2]);
            // Compares squares, which saves a root. A centroid exactly at the radius stays in the
            // mesh.
            inHole = inHole || d2 < radius * radius;
        }
        if (!inHole) {
            polys->InsertNextCell(size, ids);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared, not copied, so moving a point of the result moves it in the input
    // too. Points inside a hole stay in the list without a cell that uses them.
    result->SetPoints(mesh->GetPoints());
    result->SetPolys(polys);
    return result;
}

// Random points on a sphere of the radius.
inline std::vector<std::array<double, 3>> randomSpherePoints(int count, double radius, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<std::array<double, 3>> result;
    for (int i = 0; i < count; ++i) {
        // Three independent normal values point in a direction that is uniform over the sphere;
        // scaling to the radius then avoids the crowding at the poles that random angles would
        // give. Equal seeds repeat the points with the same standard library.
        double p[3] = {gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        result.push_back({p[0] * radius / length, p[1] * radius / length, p[2] * radius / length});
    }
    return result;
}

// Puts the two meshes into one without merging points, so they remain separate shells even where
// they touch. The deep copy frees the result from the filter.
inline vtkSmartPointer<vtkPolyData> append(vtkPolyData* a, vtkPolyData* b)
{
    auto filter = vtkSmartPointer<vtkAppendPolyData>::New();
    filter->AddInputData(a);
    filter->AddInputData(b);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

// Open cylinder around the z axis, z in [-height/2, height/2], triangles.
inline vtkSmartPointer<vtkPolyData> openCylinder(double radius, double height, int around, int along)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= along; ++j) {
        for (int i = 0; i < around; ++i) {
            // The half step keeps the columns off angle 0. With 360 columns the nearest ones are
            // at plus and minus 0.5 degrees, so a line drawn at y = 0 runs between columns rather
            // than through a row of vertices.
            const double a = 2.0 * kPi * (i + 0.5) / around;
            points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), -height / 2 + height * j / along);
        }
    }
    return fendral::corpus::stitchedTube(points, around);
}

inline vtkSmartPointer<vtkPolyData> flatGrid(int cells, double spacing)
{
    return smoothing_test::triangleGrid(cells, spacing);
}

// A line polydata through the points (only the points matter to the cut).
inline vtkSmartPointer<vtkPolyData> polyline(const std::vector<std::array<double, 3>>& pointList)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the drawn line before the cut sees it.
    points->SetDataTypeToDouble();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // The cell is opened with its size, so exactly that many InsertCellPoint calls must follow.
    line->InsertNextCell(static_cast<vtkIdType>(pointList.size()));
    for (std::size_t i = 0; i < pointList.size(); ++i) {
        points->InsertNextPoint(pointList[i].data());
        line->InsertCellPoint(static_cast<vtkIdType>(i));
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(points);
    result->SetLines(line);
    return result;
}

// A horizontal circle sampled like the crop spline: samples + 1 points, the last on the first.
inline vtkSmartPointer<vtkPolyData> circleLoop(double cx, double cy, double z, double radius, int samples = 400)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i <= samples; ++i) {
        // The modulo sends the last index back to angle 0: with 400 samples, point 400 equals
        // point 0 bit for bit. Computing the cosine and sine of a full turn would leave a tiny
        // gap.
        const double a = 2.0 * kPi * (i % samples) / samples;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
    }
    return polyline(points);
}

// Length of the open rims of a mesh and whether every rim point joins exactly two rim edges.
struct Rim {
    double length = 0.0;
    // Stays true when there are no rim edges, so a watertight mesh also counts as closed. Several
    // separate rims count as closed together; the flag does not say how many there are.
    bool closed = true;
    vtkIdType edges = 0;
};

inline Rim rimOf(vtkPolyData* mesh)
{
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    // Feature, manifold and non-manifold edges are switched off, which leaves the edges used by a
    // single polygon.
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    vtkPolyData* lines = edges->GetOutput();
    Rim rim;
    std::vector<int> degree(static_cast<std::size_t>(lines->GetNumberOfPoints()), 0);
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        lines->GetLines()->GetCellAtId(c, size, ids);
        for (vtkIdType j = 0; j + 1 < size; ++j) {
            double a[3];
            double b[3];
            lines->GetPoint(ids[j], a);
            lines->GetPoint(ids[j + 1], b);
            rim.length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                    (a[2] - b[2]) * (a[2] - b[2]));
            ++degree[static_cast<std::size_t>(ids[j])];
            ++degree[static_cast<std::size_t>(ids[j + 1])];
            ++rim.edges;
        }
    }
    for (const int d : degree) {
        // A loose end has degree 1, and two rims that meet in one point give it degree 4; both
        // make the rim count as not closed.
        rim.closed = rim.closed && d == 2;
    }
    return rim;
}

} // namespace crop_test
