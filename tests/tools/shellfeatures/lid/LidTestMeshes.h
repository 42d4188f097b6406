#pragma once

// Meshes for the lid tests: helmet bands (the side wall of a head-sized ellipsoid cut to an
// open band whose bottom edge arches over both ears at x = +-75 * r, y = 0), optionally scan
// like, and flat or curved sheets in the lock's own frame.

#include "../hinge/HingeTestMeshes.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>
#include <functional>

namespace fendral::test {

struct LidBandShape {
    double topZ = 70.0;
    double archTopZ = 35.0;
    double baseZ = 5.0;
    int around = 240; // columns, centred between the planes y = 0 (no column lies on them)
    int rows = 60;
    double noiseMm = 0.0;
    int holeEvery = 0; // drop every n-th triangle of the inner rows
    int sliverRow = -1; // this row is moved 0.02 mm above the one below: a ring of slivers
};

// A band like test::hingeBand, with its columns offset by half a column so that a seam plane
// y = 0 falls between them.
inline vtkSmartPointer<vtkPolyData> lidBand(const LidBandShape& shape = {})
{
    HingeBandShape band;
    band.topZ = shape.topZ;
    band.archTopZ = shape.archTopZ;
    band.baseZ = shape.baseZ;
    band.around = shape.around;
    band.rows = shape.rows;
    band.noiseMm = shape.noiseMm;
    band.holeEvery = shape.holeEvery;
    band.columnOffset = 0.5;
    band.sliverRow = shape.sliverRow;
    return hingeBand(band);
}

// The mesh without the triangles whose centroid satisfies drop.
inline vtkSmartPointer<vtkPolyData> withoutTriangles(vtkPolyData* mesh,
                                                     const std::function<bool(const std::array<double, 3>&)>& drop)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        std::array<double, 3> centroid{0.0, 0.0, 0.0};
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            double p[3];
            mesh->GetPoint(ids->GetId(i), p);
            for (int k = 0; k < 3; ++k) {
                centroid[k] += p[k] / static_cast<double>(ids->GetNumberOfIds());
            }
        }
        if (!drop(centroid)) {
            kept->InsertNextCell(ids);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(mesh->GetPoints());
    result->SetPolys(kept);
    return result;
}

// The band as a scan leaves it: noise, small holes, a ring of slivers and a second shell (a
// closed blob of debris below the band).
inline vtkSmartPointer<vtkPolyData> scanLikeLidBand()
{
    LidBandShape shape;
    shape.noiseMm = 0.25;
    shape.holeEvery = 97;
    shape.sliverRow = 20;
    auto band = lidBand(shape);
    auto debris = vtkSmartPointer<vtkSphereSource>::New();
    debris->SetCenter(0.0, 0.0, -60.0);
    debris->SetRadius(8.0);
    debris->Update();
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(band);
    append->AddInputData(debris->GetOutput());
    append->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(append->GetOutput());
    return mesh;
}

// A sheet over x in [x0, x1], y in [y0, y1] on a grid of the given step, at height
// z = height(x, y); triangles wound so that their normals point up.
inline vtkSmartPointer<vtkPolyData> lidSheet(double x0, double x1, double y0, double y1, double step,
                                             const std::function<double(double, double)>& height)
{
    const int nx = static_cast<int>(std::lround((x1 - x0) / step));
    const int ny = static_cast<int>(std::lround((y1 - y0) / step));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const double x = x0 + (x1 - x0) * i / nx;
            const double y = y0 + (y1 - y0) * j / ny;
            points->InsertNextPoint(x, y, height(x, y));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const vtkIdType p00 = j * (nx + 1) + i;
            const vtkIdType p10 = p00 + 1;
            const vtkIdType p01 = p00 + nx + 1;
            const vtkIdType p11 = p01 + 1;
            const vtkIdType lower[3] = {p00, p10, p11};
            const vtkIdType upper[3] = {p00, p11, p01};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto sheet = vtkSmartPointer<vtkPolyData>::New();
    sheet->SetPoints(points);
    sheet->SetPolys(polys);
    return sheet;
}

inline vtkSmartPointer<vtkPolyData> flatLidSheet(double x0, double x1, double y0, double y1, double step = 1.0)
{
    return lidSheet(x0, x1, y0, y1, step, [](double, double) { return 0.0; });
}

} // namespace fendral::test
