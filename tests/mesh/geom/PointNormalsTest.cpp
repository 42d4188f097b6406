#include "mesh/geom/PointNormals.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

using namespace fendral;

namespace {

// Every fourth triangle of the surface wound the other way round.
vtkSmartPointer<vtkPolyData> withEveryFourthTriangleFlipped(vtkPolyData* surface)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType index = 0;
    for (surface->GetPolys()->InitTraversal(); surface->GetPolys()->GetNextCell(n, ids); ++index) {
        if (n == 3 && index % 4 == 3) {
            const vtkIdType flipped[3] = {ids[0], ids[2], ids[1]};
            polys->InsertNextCell(3, flipped);
        } else {
            polys->InsertNextCell(n, ids);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(surface->GetPoints());
    result->SetPolys(polys);
    return result;
}

// The share of points whose normal is a unit vector pointing away from the origin.
double outwardUnitShare(vtkPolyData* surface, vtkFloatArray* normals)
{
    int outward = 0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        double v[3];
        surface->GetPoint(i, p);
        normals->GetTuple(i, v);
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (std::abs(length - 1.0) < 1e-4 && v[0] * p[0] + v[1] * p[1] + v[2] * p[2] > 0.0) {
            ++outward;
        }
    }
    return static_cast<double>(outward) / static_cast<double>(surface->GetNumberOfPoints());
}

} // namespace

TEST(ConsistentPointNormals, WrongWoundTrianglesAreTurnedToTheirNeighboursOnCleanAndScanLikeSpheres)
{
    vtkSmartPointer<vtkPolyData> clean = corpus::sphere(40.0, 24, 48);
    vtkSmartPointer<vtkPolyData> scanLike = corpus::sphere(40.0, 60, 120);
    corpus::addScanNoise(scanLike, 0.2, 0.3, 7);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        double outward;
    };
    const Case cases[] = {
        {"clean sphere", clean, 1.0},
        {"clean sphere, every fourth triangle flipped", withEveryFourthTriangleFlipped(clean), 1.0},
        {"noisy sphere, every fourth triangle flipped", withEveryFourthTriangleFlipped(scanLike), 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkFloatArray> normals = mesh::consistentPointNormals(c.surface);
        ASSERT_TRUE(normals);
        EXPECT_EQ(normals->GetNumberOfComponents(), 3);
        ASSERT_EQ(normals->GetNumberOfTuples(), c.surface->GetNumberOfPoints()) << "one normal per point, none split";
        EXPECT_GE(outwardUnitShare(c.surface, normals), c.outward);
    }
}

TEST(ConsistentPointNormals, NothingForANullSurface)
{
    EXPECT_FALSE(mesh::consistentPointNormals(nullptr));
}
