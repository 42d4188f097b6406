#include "tools/shellfeatures/lid/LidSolidSplit.h"

#include "mesh/repair/SelfIntersectionTest.h"
#include "support/HelmetShellSolids.h"
#include "support/WrittenStl.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// Every point moved along its direction from the origin by up to amplitudeMm: a scan's noise
// on both skins; the wall (4 mm) stays far thicker than the noise, so nothing crosses.
vtkSmartPointer<vtkPolyData> withRadialNoise(vtkSmartPointer<vtkPolyData> mesh, double amplitudeMm, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-amplitudeMm, amplitudeMm);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (r < 1e-9) {
            continue;
        }
        const double s = (r + offset(random)) / r;
        points->SetPoint(i, p[0] * s, p[1] * s, p[2] * s);
    }
    points->Modified();
    return mesh;
}

vtkSmartPointer<vtkPolyData> twoDomes()
{
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(test::thickDomeShell(55.0, 4.0, 100.0, 40, 96));
    both->AddInputData(test::translatedInPlace(test::thickDomeShell(40.0, 3.0, 95.0, 30, 72), 150.0, 0.0, 0.0));
    both->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(both->GetOutput());
    return mesh;
}

// A block 10 mm long in x whose lower rim steps up 1.5 mm at y = -3 (40 mm in y, up to z = 30),
// the step's face bulging toKnob mm towards -y at its middle: a rim step lying along a seam.
vtkSmartPointer<vtkPolyData> steppedBlock(double toKnob)
{
    const double profile[][2] = {{-20.0, 21.5}, {-3.0, 21.5}, {-3.0 - toKnob, 20.75}, {-3.0, 20.0},
                                 {20.0, 20.0},  {20.0, 30.0}, {-20.0, 30.0}};
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> outline;
    outline->InsertNextCell(static_cast<int>(std::size(profile)));
    for (const auto& yz : profile) {
        outline->InsertCellPoint(points->InsertNextPoint(0.0, yz[0], yz[1]));
    }
    vtkNew<vtkPolyData> face;
    face->SetPoints(points);
    face->SetPolys(outline);
    vtkNew<vtkLinearExtrusionFilter> extrude;
    extrude->SetInputData(face);
    extrude->SetExtrusionTypeToVectorExtrusion();
    extrude->SetVector(10.0, 0.0, 0.0);
    extrude->CappingOn();
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(extrude->GetOutputPort());
    // The extrusion winds its sides against its caps: one outward winding for all.
    vtkNew<vtkPolyDataNormals> outward;
    outward->SetInputConnection(triangles->GetOutputPort());
    outward->SplittingOff();
    outward->ConsistencyOn();
    outward->AutoOrientNormalsOn();
    outward->Update();
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(outward->GetOutput());
    return block;
}

// Each connected piece as the tests' own STL reader sees it once written.
std::vector<test::StlSolidCounts> piecesAsWritten(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    const int count = regions->GetNumberOfExtractedRegions();
    std::vector<test::StlSolidCounts> pieces;
    for (int k = 0; k < count; ++k) {
        vtkNew<vtkPolyDataConnectivityFilter> one;
        one->SetInputData(mesh);
        one->SetExtractionModeToSpecifiedRegions();
        one->AddSpecifiedRegion(k);
        one->Update();
        pieces.push_back(test::writtenAsStlAndReadBack(one->GetOutput()));
    }
    return pieces;
}

} // namespace

// A dome split across a tilted plane, clean, with a scan's noise, and two domes at once: each
// side comes out as its own closed, consistently and outwardly wound solid, nothing is left in
// the gap, and only the slab's material is gone.
TEST(LidSolidSplit, EachSideOfTheGapIsAClosedOutwardSolid)
{
    constexpr double kTilt = 20.0 * 3.14159265358979323846 / 180.0;
    const LidPoint tilted{0.0, std::cos(kTilt), std::sin(kTilt)};
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> solid;
        LidPoint origin;
        LidPoint normal;
        double gapMm;
        int pieces;
    };
    const std::vector<Case> cases = {
        {"clean dome, upright plane", test::thickDomeShell(60.0, 4.0, 100.0, 48, 128), {0, 0, 0}, {0, 1, 0}, 2.0, 2},
        {"clean dome, tilted plane off the centre",
         test::thickDomeShell(60.0, 4.0, 100.0, 48, 128),
         {0, 8, 10},
         tilted,
         1.0,
         2},
        {"noisy dome",
         withRadialNoise(test::thickDomeShell(60.0, 4.0, 100.0, 48, 128), 0.3, 7u),
         {0, 0, 0},
         tilted,
         2.0,
         2},
        {"two domes, the plane through both", twoDomes(), {0, 0, 0}, {0, 1, 0}, 1.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::StlSolidCounts before = test::writtenAsStlAndReadBack(c.solid);
        ASSERT_GT(before.volumeMm3, 0.0) << before.text();

        const vtkSmartPointer<vtkPolyData> split = splitSolidAcrossPlane(c.solid, c.origin, c.normal, c.gapMm);
        ASSERT_NE(split, nullptr);
        const test::StlSolidCounts whole = test::writtenAsStlAndReadBack(split);
        EXPECT_EQ(whole.pieces, c.pieces) << whole.text();
        EXPECT_EQ(whole.openEdges, 0) << whole.text();
        EXPECT_EQ(whole.nonManifoldEdges, 0) << whole.text();
        EXPECT_EQ(whole.wronglyWoundEdges, 0) << whole.text();
        for (const test::StlSolidCounts& piece : piecesAsWritten(split)) {
            EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
        }
        // Only the slab went: the material kept is the solid's less a few percent.
        EXPECT_LT(whole.volumeMm3, before.volumeMm3);
        EXPECT_GT(whole.volumeMm3, 0.9 * before.volumeMm3);

        const double length =
            std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] + c.normal[2] * c.normal[2]);
        double nearest = 1e9;
        for (vtkIdType i = 0; i < split->GetNumberOfPoints(); ++i) {
            double p[3];
            split->GetPoint(i, p);
            const double d = ((p[0] - c.origin[0]) * c.normal[0] + (p[1] - c.origin[1]) * c.normal[1] +
                              (p[2] - c.origin[2]) * c.normal[2]) /
                             length;
            nearest = std::min(nearest, std::abs(d));
        }
        EXPECT_GT(nearest, c.gapMm / 2.0 - 1e-6) << "a point was left in the gap";
    }
}

// The seam's far plane (y = -3.1) passes just inside a rim step: a knob of the step reaching
// 0.2 mm past it is a crumb of the cut and goes, with nothing else; one reaching 2.4 mm past it
// (more than the 1 mm cut) is material of the device and stays as a piece of its own.
TEST(LidSolidSplit, DropsTheCrumbsOfARimStepAlongTheCutAndKeepsRealPieces)
{
    struct Case {
        const char* name;
        double toKnob;
        int pieces;
    };
    for (const Case& c : {Case{"shaving", 0.3, 2}, Case{"knob", 2.5, 3}}) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> block = steppedBlock(c.toKnob);
        ASSERT_TRUE(test::writtenAsStlAndReadBack(block).oneClosedSolid())
            << test::writtenAsStlAndReadBack(block).text();
        const vtkSmartPointer<vtkPolyData> split = splitSolidAcrossPlane(block, {0, -2.6, 0}, {0, 1, 0}, 1.0);
        ASSERT_NE(split, nullptr);
        const test::StlSolidCounts whole = test::writtenAsStlAndReadBack(split);
        EXPECT_EQ(whole.pieces, c.pieces) << whole.text();
        EXPECT_EQ(whole.openEdges, 0) << whole.text();
        for (const test::StlSolidCounts& piece : piecesAsWritten(split)) {
            EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
        }
        // Both sides of the block are whole: 10 x (22.1 x 10 + 16.9 x 8.5) mm3, and the knob's
        // 17 mm3 behind the cut where it stays (the shaving held 1 mm3).
        const double sides = 10.0 * (22.1 * 10.0 + 16.9 * 8.5);
        EXPECT_NEAR(whole.volumeMm3, c.pieces == 2 ? sides : sides + 17.3, 0.5);
    }
}

// A finely meshed dome with a scan's noise: near the planes the skin grazes them, and the
// section's outline holds points micrometres apart. Caps laid out with a tolerance overlapped
// one another there and crossed the skin beside them; each side must come out closed with no
// two triangles crossing.
TEST(LidSolidSplit, NoTrianglesCrossWhereANoisySkinGrazesTheCut)
{
    constexpr double kTilt = 20.0 * 3.14159265358979323846 / 180.0;
    struct Case {
        const char* name;
        unsigned seed;
        LidPoint origin;
        LidPoint normal;
    };
    const Case cases[] = {
        {"upright plane", 1u, {0.0, 0.69, 0.0}, {0, 1, 0}},
        {"upright plane, other noise", 3u, {0.0, 0.69, 0.0}, {0, 1, 0}},
        {"tilted plane off the centre", 7u, {0.0, 8.0, 10.0}, {0.0, std::cos(kTilt), std::sin(kTilt)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> dome =
            withRadialNoise(test::thickDomeShell(60.0, 4.0, 100.0, 80, 240), 0.3, c.seed);
        ASSERT_EQ(mesh::detectSelfIntersections(dome, {}).intersectingPairs, 0);

        const vtkSmartPointer<vtkPolyData> split = splitSolidAcrossPlane(dome, c.origin, c.normal, 0.8);
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(mesh::detectSelfIntersections(split, {}).intersectingPairs, 0);
        const test::StlSolidCounts whole = test::writtenAsStlAndReadBack(split);
        EXPECT_EQ(whole.pieces, 2) << whole.text();
        for (const test::StlSolidCounts& piece : piecesAsWritten(split)) {
            EXPECT_TRUE(piece.oneClosedSolid()) << piece.text();
        }
        EXPECT_EQ(whole.openEdges, 0) << whole.text();
        EXPECT_EQ(whole.wronglyWoundEdges, 0) << whole.text();
    }
}

TEST(LidSolidSplit, RefusesWhatItCannotPart)
{
    const vtkSmartPointer<vtkPolyData> dome = test::thickDomeShell(60.0, 4.0, 100.0, 24, 64);
    EXPECT_EQ(splitSolidAcrossPlane(nullptr, {0, 0, 0}, {0, 1, 0}, 1.0), nullptr);
    EXPECT_EQ(splitSolidAcrossPlane(vtkSmartPointer<vtkPolyData>::New(), {0, 0, 0}, {0, 1, 0}, 1.0), nullptr);
    EXPECT_EQ(splitSolidAcrossPlane(dome, {0, 0, 0}, {0, 0, 0}, 1.0), nullptr) << "no normal";
    EXPECT_EQ(splitSolidAcrossPlane(dome, {0, 0, 0}, {0, 1, 0}, 0.0), nullptr) << "no gap";
    EXPECT_EQ(splitSolidAcrossPlane(dome, {0, 200, 0}, {0, 1, 0}, 1.0), nullptr) << "the plane misses the solid";
}
