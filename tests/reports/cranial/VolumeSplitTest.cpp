/*
 * Checks splitVolumes, which cuts a head surface into a front and a back part and reports volumes,
 * areas and front-to-back ratios. Small builders make meshes with known answers (a box, the same
 * box in triangles, half an ellipsoid), while noisy scan-like surfaces are compared with
 * independent references. Meshes are in millimetres and results in cm³ and cm², so expected values
 * are divided by 1000 or 100. The cut fraction runs along y from the back to the front, and an
 * opening at the base must not change the volume.
 */
#include "reports/cranial/VolumeSplit.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>

using namespace fendral::reports::cranialreport::internal;

namespace volume_split_test {

// An axis-aligned box of outward quads, optionally without its bottom face (z = 0).
vtkSmartPointer<vtkPolyData> box(double size, bool withBottom)
{
    vtkNew<vtkPoints> points;
    // The three low bits of the index are the x, y and z steps: corner 5 (binary 101) lies at
    // (size, 0, size). Corners 0 to 3 therefore form the bottom.
    for (int i = 0; i < 8; ++i)
        points->InsertNextPoint((i & 1) * size, ((i >> 1) & 1) * size, ((i >> 2) & 1) * size);
    vtkNew<vtkCellArray> faces;
    // The bottom must stay first, because the loop leaves it out by starting at 1. Each corner
    // order gives an outward normal; a reversed face would count with the wrong sign in a signed
    // volume.
    const vtkIdType quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = withBottom ? 0 : 1; f < 6; ++f)
        faces->InsertNextCell(4, quads[f]);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(faces);
    return mesh;
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* mesh)
{
    vtkNew<vtkTriangleFilter> filter;
    filter->SetInputData(mesh);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The copy leaves the result independent of the filter, which ends with this function.
    out->DeepCopy(filter->GetOutput());
    return out;
}

// The upper half of an ellipsoid with semi-axes (a, b, c), open at z = 0.
vtkSmartPointer<vtkPolyData> halfEllipsoid(double a, double b, double c)
{
    // A unit dome is stretched along each axis. Its rim lies at z = 0 and scaling keeps it there,
    // so the opening stays flat.
    vtkSmartPointer<vtkPolyData> dome = fendral::corpus::openDome(1.0, 96, 192);
    for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); ++i) {
        double p[3];
        dome->GetPoint(i, p);
        dome->GetPoints()->SetPoint(i, a * p[0], b * p[1], c * p[2]);
    }
    return dome;
}

// An area in mm² from VTK's own filter, used as a reference that shares no code with the split.
// The filter works on triangles.
double massPropertiesArea(vtkPolyData* mesh)
{
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetSurfaceArea();
}

} // namespace volume_split_test

using namespace volume_split_test;

TEST(VolumeSplit, BoxOfQuadsOrTrianglesOpenOrClosedSplitsInHalves)
{
    for (bool withBottom : {true, false}) {
        for (bool asTriangles : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bottom " << withBottom << " triangles " << asTriangles);
            vtkSmartPointer<vtkPolyData> mesh = box(100.0, withBottom);
            if (asTriangles)
                mesh = triangulated(mesh);
            const VolumeSplit split = splitVolumes(mesh, 0.5);
            ASSERT_TRUE(split.valid);
            // 100 · 100 · 100 mm³ is 1000 cm³, and the open box must give the same as the closed
            // one.
            EXPECT_NEAR(split.totalVolumeCm3, 1000.0, 1e-9);
            EXPECT_NEAR(split.frontVolumeCm3, 500.0, 1e-9);
            EXPECT_NEAR(split.backVolumeCm3, 500.0, 1e-9);
            EXPECT_NEAR(split.frontBackVolumeRatio, 1.0, 1e-12);
            // Each face is 100 cm², so there are 600 with the bottom and 500 without. Neither the
            // opening nor the cut itself adds area: the closed front half has its front face and
            // four half faces, 100 + 4 · 50 = 300.
            const double area = withBottom ? 600.0 : 500.0;
            EXPECT_NEAR(split.totalAreaCm2, area, 1e-9);
            EXPECT_NEAR(split.frontAreaCm2, area / 2.0, 1e-9);
            EXPECT_NEAR(split.backAreaCm2, area / 2.0, 1e-9);
            EXPECT_NEAR(split.frontBackAreaRatio, 1.0, 1e-12);
        }
    }
}

TEST(VolumeSplit, CutAtAQuarterAndBeyondTheFront)
{
    // A point no face uses, far in front, does not move the cut.
    vtkSmartPointer<vtkPolyData> stray = box(100.0, true);
    // If this point counted, the extent would reach y = 1000, the cut would move to 500, and
    // nothing of the box would lie in front of it.
    stray->GetPoints()->InsertNextPoint(50, 1000, 50);
    EXPECT_NEAR(splitVolumes(stray, 0.5).frontVolumeCm3, 500.0, 1e-9);

    const VolumeSplit quarter = splitVolumes(box(100.0, true), 0.25);
    // The cut lies 25 mm from the back, which leaves 75 mm in front: 750 against 250 cm³, a ratio
    // of 3.
    EXPECT_NEAR(quarter.frontVolumeCm3, 750.0, 1e-9);
    EXPECT_NEAR(quarter.backVolumeCm3, 250.0, 1e-9);
    EXPECT_NEAR(quarter.frontBackVolumeRatio, 3.0, 1e-12);
    // 1.5 is clamped to 1: the cut lies on the front face, nothing is in front of it.
    const VolumeSplit beyond = splitVolumes(box(100.0, true), 1.5);
    EXPECT_TRUE(beyond.valid);
    EXPECT_DOUBLE_EQ(beyond.frontVolumeCm3, 0.0);
    EXPECT_NEAR(beyond.backVolumeCm3, 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(beyond.frontBackVolumeRatio, 0.0);
}

TEST(VolumeSplit, TooFewDistinctPointsOrNoMeshGiveTheZeroSplit)
{
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    points->InsertNextPoint(1, 0, 0); // a duplicate: still three distinct points
    vtkNew<vtkCellArray> cells;
    const vtkIdType tri[3] = {0, 1, 2};
    cells->InsertNextCell(3, tri);
    auto three = vtkSmartPointer<vtkPolyData>::New();
    three->SetPoints(points);
    three->SetPolys(cells);
    // Points no triangle uses do not count either.
    auto strays = vtkSmartPointer<vtkPolyData>::New();
    strays->DeepCopy(three);
    strays->GetPoints()->InsertNextPoint(5, 5, 5);
    strays->GetPoints()->InsertNextPoint(6, 5, 5);
    // The last entry is a null mesh, which has to give the same zero result as the degenerate
    // ones.
    for (const auto& mesh : {three, strays, vtkSmartPointer<vtkPolyData>()}) {
        const VolumeSplit split = splitVolumes(mesh, 0.5);
        EXPECT_FALSE(split.valid);
        EXPECT_DOUBLE_EQ(split.totalVolumeCm3, 0.0);
        EXPECT_DOUBLE_EQ(split.totalAreaCm2, 0.0);
    }
}

TEST(VolumeSplit, HalfEllipsoidOpenAtTheBaseHasTheExactVolumeAndBalancedHalves)
{
    const VolumeSplit split = splitVolumes(halfEllipsoid(60.0, 70.0, 65.0), 0.5);
    const double exact = 2.0 / 3.0 * M_PI * 60.0 * 70.0 * 65.0 / 1000.0; // 182.2 cm³
    // 2/3 · π · 60 · 70 · 65 is about 571,770 mm³, or 571.8 cm³. The tolerance of 0.5 % allows for
    // flat facets standing in for a curved surface.
    EXPECT_NEAR(split.totalVolumeCm3, exact, 0.005 * exact);
    EXPECT_NEAR(split.frontBackVolumeRatio, 1.0, 0.01);
    EXPECT_NEAR(split.frontBackAreaRatio, 1.0, 0.01);
}

TEST(VolumeSplit, ScanLikeSurfacesKeepTheirTotalsAcrossTheCut)
{
    // Noise, slivers and needles, two shells: the halves always add up to the whole, the whole
    // matches the tetrahedron volume of a closed surface, and the area matches vtkMassProperties.
    vtkSmartPointer<vtkPolyData> noisy = fendral::corpus::ellipsoid(70.0, 85.0, 75.0, 40, 80);
    fendral::corpus::addScanNoise(noisy, 0.3, 0.5, 7);
    noisy = fendral::corpus::withSliversAndNeedles(noisy, 40, 11);
    vtkSmartPointer<vtkPolyData> second = fendral::corpus::sphere(20.0, 16, 32);
    vtkSmartPointer<vtkPolyData> shells = fendral::corpus::twoShells(noisy, second);
    for (const auto& mesh : {noisy, shells}) {
        // An off-centre cut makes the parts unequal, so an error that cancels out between equal
        // halves would show.
        const VolumeSplit split = splitVolumes(mesh, 0.37);
        const double expectedVolume = fendral::corpus::enclosedVolume(mesh) / 1000.0;
        EXPECT_NEAR(split.totalVolumeCm3, expectedVolume, 1e-9 * expectedVolume);
        EXPECT_NEAR(split.frontVolumeCm3 + split.backVolumeCm3, split.totalVolumeCm3, 1e-9 * expectedVolume);
        EXPECT_NEAR(split.totalAreaCm2, massPropertiesArea(mesh) / 100.0, 1e-6 * split.totalAreaCm2);
        EXPECT_NEAR(split.frontAreaCm2 + split.backAreaCm2, split.totalAreaCm2, 1e-9 * split.totalAreaCm2);
        // The unqualified enclosedVolume and surfaceArea come from the report's internal
        // namespace. They return mm³ and mm², and have to agree with the references used for the
        // split.
        EXPECT_NEAR(enclosedVolume(mesh), expectedVolume * 1000.0, 1e-6 * expectedVolume * 1000.0);
        EXPECT_NEAR(surfaceArea(mesh), split.totalAreaCm2 * 100.0, 1e-6 * split.totalAreaCm2 * 100.0);
    }
}
