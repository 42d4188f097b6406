/*
 * Checks the geometry steps applied to a mesh on import: principal axes alignment, centring, the
 * choice of strategy by product name, and the undoable command around the alignment. Test surfaces
 * have known semi-axes and are turned by known angles, so expected sizes follow from twice those
 * semi-axes. Alignment changes the points in place, which is why the tests take deep copies
 * beforehand wherever they compare points. The command tests use StandInAligner, which can refuse
 * to become active.
 */
#include "workspace/AdoptionGeometrySupport.h"
#include "workspace/AlignmentCommand.h"
#include "workspace/ImportAlignmentStrategy.h"
#include "workspace/MeshCentring.h"
#include "workspace/PrincipalAxesAlignment.h"

#include <gtest/gtest.h>

#include <vtkMath.h>

using namespace fendral;
using namespace fendral::workspace;

namespace {

using fendral::test::ellipsoid;
using fendral::test::extents;
using fendral::test::samePoints;
using fendral::test::turned;

// A frustum of elliptic cross-section, 100 mm tall: semi-axes (30, 20) at z = 0 shrinking
// to (15, 10) at the top, so its lower end is clearly the wider one.
vtkSmartPointer<vtkPolyData> widerBelowFrustum(int rings = 40, int perRing = 40)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int r = 0; r < rings; ++r) {
        // Dividing by rings - 1 puts the last ring exactly at z = 100. It also means that rings
        // must be at least 2.
        const double z = 100.0 * r / (rings - 1);
        // Falls from 1 at the bottom to 0.5 at the top; at z = 50 it is 0.75, giving semi-axes
        // 22.5 and 15.
        const double shrink = 1.0 - 0.5 * z / 100.0;
        for (int k = 0; k < perRing; ++k) {
            const double t = 2.0 * vtkMath::Pi() * k / perRing;
            points->InsertNextPoint(30.0 * shrink * std::cos(t), 20.0 * shrink * std::sin(t), z);
        }
    }
    // The surface has points but no cells, so the functions tested with it have to work from the
    // points alone.
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    return surface;
}

TEST(PrincipalAxesAlignment, ATurnedEllipsoidLinesUpWithTheAxesAroundItsFixedCentroid)
{
    auto surface = turned(ellipsoid(30.0, 20.0, 10.0), 25.0, -40.0, 70.0, {5.0, -3.0, 12.0});
    const std::array<double, 3> before = pointCentroid(surface);
    alignToPrincipalAxes(false, surface);
    const std::array<double, 3> size = extents(surface);
    // The longest axis goes to z, the middle one to x and the shortest to y. The tolerance covers
    // the coarse sphere: with 40 latitude rings the one nearest the equator is about 2.3 degrees
    // off, so the length measures about 59.95 instead of 60.
    EXPECT_NEAR(size[2], 60.0, 0.05);
    EXPECT_NEAR(size[0], 40.0, 0.05);
    EXPECT_NEAR(size[1], 20.0, 0.05);
    const std::array<double, 3> after = pointCentroid(surface);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-5);
}

TEST(PrincipalAxesAlignment, UnclearOrTinySurfacesAreLeftAlone)
{
    // With three equal semi-axes no direction stands out, so the result must equal the input
    // exactly, even with the wider end requested.
    auto sphere = turned(ellipsoid(20.0, 20.0, 20.0), 10.0, 20.0, 30.0);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(sphere);
    alignToPrincipalAxes(true, sphere);
    EXPECT_TRUE(samePoints(sphere, copy));

    auto tiny = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    // Three points do have a longest direction, but they are too few for an alignment, so point 1
    // keeps its x of 10.
    points->InsertNextPoint(0, 3, 0);
    tiny->SetPoints(points);
    alignToPrincipalAxes(false, tiny);
    double p[3];
    tiny->GetPoint(1, p);
    EXPECT_EQ(p[0], 10.0);
    // A null surface is accepted and ignored.
    alignToPrincipalAxes(false, nullptr);
}

TEST(PrincipalAxesAlignment, AnAlreadyAlignedSurfaceStaysPut)
{
    // Already in the target order: longest along z, middle along x, shortest along y.
    auto surface = ellipsoid(20.0, 10.0, 30.0);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    alignToPrincipalAxes(false, surface);
    // Every 37th point is compared, which is enough to notice a turn or a mirrored axis.
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); i += 37) {
        double p[3];
        double q[3];
        surface->GetPoint(i, p);
        copy->GetPoint(i, q);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], q[k], 1e-9);
    }
}

TEST(PrincipalAxesAlignment, TheWiderEndGoesUpOnlyWhenAsked)
{
    auto kept = widerBelowFrustum();
    EXPECT_TRUE(looksUpsideDown(kept));
    alignToPrincipalAxes(false, kept);
    // The long axis is vertical from the start, and without the request the wider end stays at the
    // bottom.
    EXPECT_TRUE(looksUpsideDown(kept));

    auto flipped = widerBelowFrustum();
    alignToPrincipalAxes(true, flipped);
    EXPECT_FALSE(looksUpsideDown(flipped));

    // Same shape, but 9 x 11 = 99 points instead of 1600. That is too few for a verdict, and the
    // answer is then false.
    EXPECT_FALSE(looksUpsideDown(widerBelowFrustum(9, 11)));
}

TEST(MeshCentring, TheBoundingBoxCentreMovesToTheOrigin)
{
    auto source = fendral::test::box(10.0, 30.0, -5.0, 5.0, 0.0, 100.0);
    const CentredMesh centred = centreOnBoundingBox(source);
    // The box's centre is (20, 0, 50) and the offset is its negative, the vector added to each
    // point. So x from 10 to 30 becomes -10 to 10, and z from 0 to 100 becomes -50 to 50.
    EXPECT_DOUBLE_EQ(centred.offset[0], -20.0);
    EXPECT_DOUBLE_EQ(centred.offset[1], 0.0);
    EXPECT_DOUBLE_EQ(centred.offset[2], -50.0);
    double b[6];
    centred.polyData->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[0], -10.0);
    EXPECT_DOUBLE_EQ(b[5], 50.0);
    // The centred mesh is a separate object; the source keeps its bounds.
    source->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[0], 10.0);
    EXPECT_EQ(centreOnBoundingBox(nullptr).polyData, nullptr);
}

TEST(ImportAlignmentStrategy, ProductNamesMatchInAnyLetterCase)
{
    struct Case {
        const char* product;
        const char* strategy;
        bool aligns;
        bool widerEndUp;
    };
    const Case cases[] = {
        {"Zazo Duroda Zezezozi", "PreserveOrientation", false, false},
        {"Vava Vuvavi Rodezi", "PreserveOrientation", false, false},
        {"VAVA VUVAVI RODEZI", "PreserveOrientation", false, false},
        {"Lower Extremity", "PCA+WiderEndUp", true, true},
        {"lower extremity", "PCA+WiderEndUp", true, true},
        {"AFO", "PCA", true, false},
        {"Upper Extremity", "PCA", true, false},
        {"", "PCA", true, false},
    };
    for (const Case& c : cases) {
        // A name that selects no special strategy, the empty one included, gets plain PCA without
        // turning the wider end up.
        const auto strategy = createImportAlignmentStrategy(c.product);
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->name(), c.strategy) << c.product;
        EXPECT_EQ(strategy->alignsOnImport(), c.aligns) << c.product;
        EXPECT_EQ(strategy->widerEndUp(), c.widerEndUp) << c.product;
    }
}

TEST(AlignmentCommand, UndoAndRedoRestoreExactPoints)
{
    fendral::test::StandInAligner aligner;
    auto mesh = turned(ellipsoid(30.0, 20.0, 10.0), 30.0, 15.0, -60.0);
    auto original = vtkSmartPointer<vtkPolyData>::New();
    original->DeepCopy(mesh);

    AlignmentCommand command(&aligner, mesh);
    // Undo before the first execute has nothing to restore and must leave the mesh alone.
    command.undo();
    EXPECT_TRUE(samePoints(mesh, original));
    EXPECT_FALSE(command.succeeded());

    command.execute();
    EXPECT_TRUE(command.succeeded());
    EXPECT_EQ(command.name(), "ALIGNMENT");
    auto aligned = vtkSmartPointer<vtkPolyData>::New();
    aligned->DeepCopy(mesh);
    EXPECT_NEAR(extents(mesh)[2], 60.0, 0.05);

    // The second round shows that undo and redo do not use up the stored points. The comparison is
    // exact, so turning the mesh back by an inverse rotation would fail on rounding.
    for (int round = 0; round < 2; ++round) {
        command.undo();
        EXPECT_TRUE(samePoints(mesh, original));
        command.redo();
        EXPECT_TRUE(samePoints(mesh, aligned));
    }
}

TEST(AlignmentCommand, AnAlignerThatStaysInactiveChangesNothing)
{
    fendral::test::StandInAligner aligner;
    aligner.activatable = false;
    auto mesh = turned(ellipsoid(30.0, 20.0, 10.0), 30.0, 15.0, -60.0);
    auto original = vtkSmartPointer<vtkPolyData>::New();
    original->DeepCopy(mesh);
    AlignmentCommand command(&aligner, mesh);
    command.execute();
    // The command calls activate, but the aligner stays inactive, so the points must remain
    // identical.
    EXPECT_TRUE(samePoints(mesh, original));
    // A null aligner is allowed: execute returns and the command reports no success.
    AlignmentCommand withoutAligner(nullptr, mesh);
    withoutAligner.execute();
    EXPECT_FALSE(withoutAligner.succeeded());
}

} // namespace
