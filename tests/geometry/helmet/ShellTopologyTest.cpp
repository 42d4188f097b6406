/*
 * Checks how a shell surface is cleaned, measured and oriented, on domes and spheres whose size,
 * part count and volume are known beforehand. A raw mesh goes through cleanShellSurface first; the
 * analysis and the orientation then read that cleaned result, since parts and open edges show only
 * once coincident points are merged. Four of the tests compare the outcome with figures worked out
 * from the geometry. The last one runs VTK's own filters beside the cleaning and demands the same
 * points, triangles and data in the same order.
 */
#include "geometry/helmet/ShellTopology.h"

#include "HelmetShellSolids.h"
#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"
#include "geometry/helmet/ShellSolidMeasures.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::validation;

namespace {

constexpr double kTopologyPi = 3.14159265358979323846;

// The signed enclosed volume (mm3) of each triangle set, as wound.
double topologySignedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    // Three corners are read from each cell, so the mesh must hold nothing but triangles.
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, size, ids);
        double a[3];
        double b[3];
        double d[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], d);
        // The triple product a . (b x d) is six times the signed volume of the tetrahedron from
        // the origin to the triangle: corners (1,0,0), (0,1,0), (0,0,1) give 1/6. Over a closed
        // surface the parts outside it cancel, so the sum does not depend on where the origin
        // lies, and it is positive when the triangles are wound outward.
        volume += (a[0] * (b[1] * d[2] - b[2] * d[1]) + a[1] * (b[2] * d[0] - b[0] * d[2]) +
                   a[2] * (b[0] * d[1] - b[1] * d[0])) /
                  6.0;
    }
    return volume;
}

} // namespace

TEST(ShellTopology, ThickDomeIsOneSolidWithItsOuterSizeAndVolume)
{
    // Wound inside out on purpose: orientation must turn it so its volume is positive.
    auto dome = test::reversedWinding(test::thickDomeShell(100.0, 4.0, 90.0, 60, 240));
    auto cleaned = cleanShellSurface(dome);
    ASSERT_TRUE(cleaned);
    ShellCheckFigures checks;
    analyzeShellTopology(cleaned, checks);
    EXPECT_EQ(checks.triangleCount, 4 * 60 * 240);
    EXPECT_EQ(checks.componentCount, 1);
    EXPECT_EQ(checks.mainPartCount, 1);
    EXPECT_EQ(checks.lockPartCount, 0);
    EXPECT_EQ(checks.openEdgeLoops, 0);
    // Inner radius 100 plus a wall of 4 gives an outer radius of 104: 208 mm across, and 104 mm
    // high for the half ball.
    EXPECT_NEAR(checks.outerSizeXMm, 208.0, 0.01);
    EXPECT_NEAR(checks.outerSizeZMm, 104.0, 0.01);

    OrientedShellMesh oriented;
    ASSERT_TRUE(orientShellComponents(cleaned, oriented));
    EXPECT_EQ(oriented.componentCount, 1);
    // The loop below looks normals up by cell index, so a count that differs has to stop the test
    // here.
    ASSERT_EQ(oriented.triangleNormals.size(), static_cast<std::size_t>(checks.triangleCount));
    EXPECT_GT(topologySignedVolume(oriented.mesh), 0.0);
    // Half the difference of two balls: 2/3 pi (1124864 - 1000000) mm3 is about 261.5 cc. The 1
    // percent margin, about 2.6 cc, leaves room for the flat facets.
    const double exact = 2.0 / 3.0 * kTopologyPi * (104.0 * 104.0 * 104.0 - 100.0 * 100.0 * 100.0) / 1000.0;
    EXPECT_NEAR(orientedMeshVolumeCc(oriented), exact, 0.01 * exact);

    // The outer pole faces up, the inner pole (the cavity's roof) faces down into the cavity.
    double highest = -1e9;
    double lowestInnerTop = 1e9;
    // Both normals start at zero, so if no triangle is picked the pole checks fail instead of
    // passing by chance.
    std::array<double, 3> outerPoleNormal{};
    std::array<double, 3> innerPoleNormal{};
    for (vtkIdType c = 0; c < oriented.mesh->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        oriented.mesh->GetCellPoints(c, size, ids);
        double p[3];
        oriented.mesh->GetPoint(ids[0], p);
        // A strict comparison keeps the first triangle among those sharing the highest first
        // corner.
        if (p[2] > highest) {
            highest = p[2];
            outerPoleNormal = oriented.triangleNormals[static_cast<std::size_t>(c)];
        }
        // The inner skin tops out at 100 while the outer one rises to 104, so both have points
        // above 99.9. Taking the lowest of them picks a triangle close to the inner pole.
        if (p[2] > 99.9 && p[2] < lowestInnerTop) {
            lowestInnerTop = p[2];
            innerPoleNormal = oriented.triangleNormals[static_cast<std::size_t>(c)];
        }
    }
    EXPECT_GT(outerPoleNormal[2], 0.99);
    EXPECT_LT(innerPoleNormal[2], -0.99);
    for (const auto& n : oriented.pointNormals) {
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-9);
    }
}

TEST(ShellTopology, SplitHelmetWithLockBodiesCountsMainAndLockPartsAndOrientsEachPart)
{
    auto dome = test::thickDomeShell(100.0, 4.0, 100.0, 40, 160);
    // The two cuts lie at y = 1 and y = -1, which leaves a 2 mm gap so that cleaning cannot join
    // the halves into one part.
    auto front = test::closedPartBeyondPlaneY(dome, 1.0, 1.0);
    auto back = test::closedPartBeyondPlaneY(dome, -1.0, -1.0);
    // One ball spans z 125 to 135, above the outer radius of 104. The other spans -65 to -55,
    // within the inner radius of 100, so neither touches the wall.
    auto lockA = test::translatedInPlace(corpus::sphere(5.0, 12, 24), 0.0, 0.0, 130.0);
    auto lockB = test::translatedInPlace(corpus::sphere(5.0, 12, 24), 0.0, 0.0, -60.0);
    ASSERT_GT(front->GetNumberOfCells(), 0);
    ASSERT_GT(back->GetNumberOfCells(), 0);
    // GetBounds gives xmin, xmax, ymin, ymax, zmin, zmax: index 2 is the front's lowest y and
    // index 3 the back's highest.
    ASSERT_GT(front->GetBounds()[2], 0.99);
    ASSERT_LT(back->GetBounds()[3], -0.99);

    // Two parts wound inside out: each part is oriented on its own.
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(front);
    append->AddInputData(test::reversedWinding(back));
    append->AddInputData(lockA);
    append->AddInputData(test::reversedWinding(lockB));
    append->Update();
    auto cleaned = cleanShellSurface(append->GetOutput());
    ASSERT_TRUE(cleaned);
    ShellCheckFigures checks;
    analyzeShellTopology(cleaned, checks);
    EXPECT_EQ(checks.componentCount, 4);
    EXPECT_EQ(checks.mainPartCount, 2);
    EXPECT_EQ(checks.lockPartCount, 2);
    EXPECT_EQ(checks.openEdgeLoops, 0);
    EXPECT_TRUE(shell::isWatertightSurface(cleaned));

    OrientedShellMesh oriented;
    ASSERT_TRUE(orientShellComponents(cleaned, oriented));
    EXPECT_EQ(oriented.componentCount, 4);
    // The parts are measured before being appended, from their unreversed meshes, so the reference
    // does not rest on the orientation under test.
    const double separate = shell::closedVolumeMm3(front) + shell::closedVolumeMm3(back) +
                            shell::closedVolumeMm3(lockA) + shell::closedVolumeMm3(lockB);
    // The reference is in mm3 and the result in cc, so 1e-6 times the reference is a margin of 0.1
    // percent: for 300000 mm3 that is 300 cc within 0.3.
    EXPECT_NEAR(orientedMeshVolumeCc(oriented), separate / 1000.0, 1e-6 * separate);
}

TEST(ShellTopology, OpenEdgeGroupsCountHolesWithPinchedPairsAsOne)
{
    struct Case {
        int holes;
        int pinches;
    };
    for (const Case& c : {Case{1, 0}, Case{5, 0}, Case{3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.holes << " holes, " << c.pinches << " pinches");
        auto sphere = corpus::sphere(90.0, 60, 120);
        corpus::addScanNoise(sphere, 0.2, 0.1, 11);
        corpus::HoleLayout layout;
        layout.holeCount = c.holes;
        layout.pinchCount = c.pinches;
        const corpus::PunchedHoles punched = corpus::punchHoles(sphere, layout, 3);
        // The expected count below comes from what was really punched, not from the layout asked
        // for. Without a hole the case would prove nothing.
        ASSERT_GT(punched.holes, 0);
        ShellCheckFigures checks;
        analyzeShellTopology(cleanShellSurface(punched.mesh), checks);
        // Holes that touch at a vertex form one group of open edges, so each pinch vertex takes
        // one off the count: 5 holes with 1 pinch vertex give 4 groups.
        EXPECT_EQ(checks.openEdgeLoops, punched.holes - punched.pinchVertices);
        EXPECT_EQ(checks.componentCount, 1);
    }
}

TEST(ShellTopology, CleaningMergesCoincidentPointsAndDropsDegenerateAndLineCells)
{
    // Every triangle with its own three points, plus a degenerate triangle and a line.
    auto sphere = corpus::sphere(50.0, 20, 40);
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Double precision keeps the copied positions bit for bit, so copies of one corner still
    // coincide exactly and can merge.
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < sphere->GetNumberOfCells(); ++c) {
        sphere->GetCellPoints(c, size, ids);
        vtkIdType own[3];
        for (int k = 0; k < 3; ++k) {
            // Corners are copied rather than shared, so N triangles get 3N points and start out
            // unconnected.
            own[k] = points->InsertNextPoint(sphere->GetPoint(ids[k]));
        }
        polys->InsertNextCell(3, own);
    }
    const vtkIdType degenerate[3] = {0, 0, 1};
    polys->InsertNextCell(3, degenerate);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 5};
    lines->InsertNextCell(2, line);
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    soup->SetLines(lines);

    auto cleaned = cleanShellSurface(soup);
    ASSERT_TRUE(cleaned);
    // Back to the sphere's own point count: the copies have merged and no two distinct points
    // have.
    EXPECT_EQ(cleaned->GetNumberOfPoints(), sphere->GetNumberOfPoints());
    EXPECT_EQ(cleaned->GetNumberOfLines(), 0);
    ShellCheckFigures checks;
    analyzeShellTopology(cleaned, checks);
    // The added triangle {0, 0, 1} is gone and no real one went with it.
    EXPECT_EQ(checks.triangleCount, sphere->GetNumberOfCells());
    EXPECT_EQ(checks.openEdgeLoops, 0);
    EXPECT_EQ(checks.componentCount, 1);
}

namespace {

// Every triangle with three points of its own, in single or double precision, with a point
// array and a cell array to carry along: how a surface comes back from a file or a boolean.
vtkSmartPointer<vtkPolyData> triangleSoupOf(vtkPolyData* surface, int pointType)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(pointType);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto pointTags = vtkSmartPointer<vtkIntArray>::New();
    pointTags->SetName("pointTag");
    auto cellTags = vtkSmartPointer<vtkDoubleArray>::New();
    cellTags->SetName("cellTag");
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, size, ids);
        std::vector<vtkIdType> own;
        for (vtkIdType k = 0; k < size; ++k) {
            own.push_back(points->InsertNextPoint(surface->GetPoint(ids[k])));
            // The tag tells which copy of a point survives a merge: point 4 is tagged 28 as a
            // first corner and 30 as a third. With fewer than seven corners to a cell, the id and
            // the corner can both be read back from it.
            pointTags->InsertNextValue(static_cast<int>(ids[k] * 7 + k));
        }
        polys->InsertNextCell(size, own.data());
        // Half the cell index marks where a triangle came from, so a dropped or reordered cell
        // shows up in the data.
        cellTags->InsertNextValue(0.5 * static_cast<double>(c));
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    soup->GetPointData()->AddArray(pointTags);
    soup->GetCellData()->AddArray(cellTags);
    return soup;
}

// Adds a triangle repeating a point id, one whose two distinct points lie at one position,
// a point no cell uses and two points at -0 and +0.
void addDegenerateCells(vtkPolyData* soup)
{
    // Works on a soup from triangleSoupOf: both tag arrays must exist, and points 0 to 5 are used,
    // so it needs at least two triangles.
    vtkPoints* points = soup->GetPoints();
    auto* pointTags = vtkIntArray::SafeDownCast(soup->GetPointData()->GetArray("pointTag"));
    auto* cellTags = vtkDoubleArray::SafeDownCast(soup->GetCellData()->GetArray("cellTag"));
    const auto addPoint = [&](double x, double y, double z) {
        // The tag goes in before its point, so the count read here is the new point's id: id 600
        // is tagged -600. Below zero it cannot be mistaken for a tag of the soup.
        pointTags->InsertNextValue(-static_cast<int>(points->GetNumberOfPoints()));
        return points->InsertNextPoint(x, y, z);
    };
    vtkCellArray* polys = soup->GetPolys();
    const auto addCell = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType corners[3] = {a, b, c};
        polys->InsertNextCell(3, corners);
        // One tag per added cell keeps the array as long as the cell list. After 100 cells the
        // next tag is -101.
        cellTags->InsertNextValue(-1.0 - static_cast<double>(cellTags->GetNumberOfTuples()));
    };
    addCell(0, 0, 1);
    // The twin has its own id but the position of point 2, so the next cell becomes degenerate
    // only after the two are merged.
    const vtkIdType twin = addPoint(points->GetPoint(2)[0], points->GetPoint(2)[1], points->GetPoint(2)[2]);
    addCell(2, 5, twin);
    addPoint(1000.0, 1000.0, 1000.0);
    // The two zeros compare equal but differ in their sign bit, so a merge that compared raw bits
    // would keep them apart.
    const vtkIdType negativeZero = addPoint(-0.0, 300.0, 300.0);
    const vtkIdType positiveZero = addPoint(0.0, 300.0, 300.0);
    // C++ leaves open which of the two inner calls runs first, so the new ids may swap. The corner
    // positions stay the same, and both cleanings read the same finished soup.
    addCell(negativeZero, addPoint(1.0, 300.0, 300.0), addPoint(0.0, 301.0, 300.0));
    addCell(positiveZero, addPoint(0.0, 301.0, 300.0), addPoint(0.0, 300.0, 301.0));
    // Points and cells were added in place, so the time stamps are raised for VTK code that relies
    // on them to notice changes.
    polys->Modified();
    soup->Modified();
}

// What VTK's triangle and clean filters make of a surface without a tolerance.
vtkSmartPointer<vtkPolyData> cleanedByVtk(vtkPolyData* surface)
{
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    triangulate->PassVertsOff();
    triangulate->PassLinesOff();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangulate->GetOutputPort());
    clean->PointMergingOn();
    // At zero tolerance just the points at exactly the same position merge.
    clean->SetTolerance(0.0);
    clean->ConvertLinesToPointsOff();
    // With the conversions off, a triangle that collapses to two points or one is dropped instead
    // of coming back as a line or a vertex.
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->Update();
    // The returned smart pointer takes its own reference, so the output outlives the filter that
    // made it.
    return clean->GetOutput();
}

} // namespace

// The shell's cleaning must give the very points, triangles and data VTK's clean filter gives:
// the wall, fit and part measures read the cleaned surface point by point.
TEST(ShellTopology, CleaningGivesWhatVtksCleanFilterGivesPointForPointOnScanLikeSurfaces)
{
    vtkSmartPointer<vtkPolyData> noisyHead = corpus::ellipsoid(70.0, 90.0, 75.0, 40, 64);
    corpus::addScanNoise(noisyHead, 0.2, 0.3, 5);
    const corpus::PunchedHoles holed = corpus::punchHoles(noisyHead, {12, 1, 2}, 9);
    vtkSmartPointer<vtkPolyData> scan = corpus::withSliversAndNeedles(holed.mesh, 30, 3);

    // Quads and a strip beside triangles: the cleaning triangulates them first.
    vtkSmartPointer<vtkPolyData> mixed = corpus::twoShells(corpus::sphere(40.0, 12, 24), corpus::flatGrid(6, 2.0));
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType quad[4] = {0, 1, 2, 3};
    quads->InsertNextCell(4, quad);
    // The old polygons have to be copied before SetPolys replaces them. The quad stays first in
    // the list, ahead of the triangles.
    quads->Append(mixed->GetPolys());
    mixed->SetPolys(quads);
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    // A strip of five points stands for three triangles, with every second one wound the other way
    // round.
    const vtkIdType strip[5] = {4, 5, 6, 7, 8};
    strips->InsertNextCell(5, strip);
    mixed->SetStrips(strips);

    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    };
    std::vector<Case> cases;
    cases.push_back({"noisy holed scan as a double soup", triangleSoupOf(scan, VTK_DOUBLE)});
    cases.push_back({"noisy holed scan as a float soup", triangleSoupOf(scan, VTK_FLOAT)});
    cases.push_back({"noisy holed scan shared", scan});
    cases.push_back({"two shells with quads and a strip", mixed});
    // Changes the first two cases in place. They come from triangleSoupOf and so carry the tag
    // arrays needed here; a case put in front of them would shift these indices.
    addDegenerateCells(cases[0].surface);
    addDegenerateCells(cases[1].surface);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> expected = cleanedByVtk(c.surface);
        const vtkSmartPointer<vtkPolyData> cleaned = cleanShellSurface(c.surface);
        ASSERT_TRUE(cleaned);
        // Two empty results would agree on everything, so the reference must hold triangles.
        ASSERT_GT(expected->GetNumberOfPolys(), 0);
        EXPECT_EQ(cleaned->GetNumberOfVerts() + cleaned->GetNumberOfLines() + cleaned->GetNumberOfStrips(), 0);
        ASSERT_EQ(cleaned->GetNumberOfPoints(), expected->GetNumberOfPoints());
        ASSERT_EQ(cleaned->GetNumberOfPolys(), expected->GetNumberOfPolys());
        EXPECT_EQ(cleaned->GetPoints()->GetDataType(), expected->GetPoints()->GetDataType());
        // Differences are counted and checked once, so a mismatch gives one failure with its
        // extent rather than one per point.
        int pointsApart = 0;
        for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
            double a[3];
            double b[3];
            cleaned->GetPoint(i, a);
            expected->GetPoint(i, b);
            pointsApart += (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ? 1 : 0;
        }
        EXPECT_EQ(pointsApart, 0);
        int trianglesApart = 0;
        vtkIdType sizeA = 0;
        vtkIdType sizeB = 0;
        const vtkIdType* idsA = nullptr;
        const vtkIdType* idsB = nullptr;
        for (vtkIdType t = 0; t < expected->GetNumberOfPolys(); ++t) {
            // A polydata numbers vertices and lines before polygons; with none of those present,
            // cell t is triangle t in both surfaces.
            cleaned->GetCellPoints(t, sizeA, idsA);
            expected->GetCellPoints(t, sizeB, idsB);
            // The sizes are tested first, so three ids are there to compare. Corner order counts:
            // {1, 2, 0} is apart from {0, 1, 2} though it is the same triangle.
            trianglesApart += (sizeA != 3 || sizeB != 3 || !std::equal(idsA, idsA + 3, idsB)) ? 1 : 0;
        }
        EXPECT_EQ(trianglesApart, 0);
        for (const char* name : {"pointTag", "cellTag"}) {
            vtkDataArray* mine = cleaned->GetPointData()->GetArray(name) ? cleaned->GetPointData()->GetArray(name)
                                                                         : cleaned->GetCellData()->GetArray(name);
            vtkDataArray* theirs = expected->GetPointData()->GetArray(name) ? expected->GetPointData()->GetArray(name)
                                                                            : expected->GetCellData()->GetArray(name);
            // An array must be present in both results or in neither. Where neither has it, there
            // is nothing to compare.
            ASSERT_EQ(mine == nullptr, theirs == nullptr) << name;
            if (!theirs)
                continue;
            ASSERT_EQ(mine->GetNumberOfTuples(), theirs->GetNumberOfTuples()) << name;
            int valuesApart = 0;
            for (vtkIdType i = 0; i < theirs->GetNumberOfTuples(); ++i)
                valuesApart += mine->GetTuple1(i) != theirs->GetTuple1(i) ? 1 : 0;
            EXPECT_EQ(valuesApart, 0) << name;
        }
    }
}
