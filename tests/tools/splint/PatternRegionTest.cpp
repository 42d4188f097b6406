/*
 * Tests how the splint pattern is limited to a region and how its openings are cut through a wall.
 * PatternRegionOverlay builds curves with draggable markers on the surface and turns them into a
 * sorted list of point ids; the handler lays out openings on those points or on the whole object,
 * driven by bus events. throughWallOpenings then moves each opening to the middle of the wall it
 * finds and sets the depth needed to pass both skins. The expected values come from flat grids, a
 * sphere and a curved shell, whose distances can be calculated directly. Curves must be built
 * before a region has any points.
 */
#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tools/splint/PatternRegionOverlay.h"
#include "tools/splint/SplintEvents.h"
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/ThroughWall.h"
#include "ui/panels/SplintRequestEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::splint;

namespace {

// The locator describes the surface as it is now, so one for a cut mesh has to be built after the
// cut.
vtkSmartPointer<vtkCellLocator> locatorOver(vtkPolyData* surface)
{
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    return locator;
}

// The distance of every mesh point to the nearest open-edge point.
std::vector<double> distancesToRim(vtkPolyData* mesh)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    // With the other three edge kinds off, the output holds only points of open edges, so the
    // locator below cannot return an inner point. The mesh needs at least one open edge; a closed
    // one leaves no rim to measure to.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    vtkNew<vtkStaticPointLocator> rim;
    rim->SetDataSet(edges->GetOutput());
    rim->BuildLocator();
    std::vector<double> distances(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType id = 0; id < mesh->GetNumberOfPoints(); ++id) {
        double p[3];
        double q[3];
        mesh->GetPoint(id, p);
        edges->GetOutput()->GetPoint(rim->FindClosestPoint(p), q);
        distances[static_cast<std::size_t>(id)] =
            std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    }
    return distances;
}

// The recorder is a member of the derived fixture, so it is set up after the base has made the bus
// and before a test can create an overlay. Events from the first rebuild on are therefore counted.
struct RegionFixture : splint_test::SplintFixture {
    std::shared_ptr<std::vector<RegionSplinesGeneratedEvent>> generated = testBus.record<RegionSplinesGeneratedEvent>();
    using SplintFixture::SplintFixture;
};

} // namespace

TEST(PatternRegionOverlay, MarkersAreNumberedSelectedAndDraggedOverTheSurface)
{
    // The rim of 120 mm carries 12 markers, one for every 10 mm; the 80 mm sheet further down has
    // a rim of 320 mm and 32 markers by the same rule.
    RegionFixture f(corpus::flatGrid(30, 1.0)); // one rim of 120 mm
    PatternRegionOverlay overlay(f.deps());
    overlay.rebuildRegionCurves();
    ASSERT_EQ(f.generated->size(), 1u);
    EXPECT_EQ(f.generated->back().count, 1);
    ASSERT_EQ(overlay.markerCount(), 12u);
    EXPECT_EQ(overlay.curveActorCount(), 1u);
    // With a single curve the marker ids run in step with its control points, so one number can
    // check the actor, the reverse lookup and the stored markerId.
    for (int id = 0; id < 12; ++id) {
        vtkActor* marker = overlay.markerActor(id);
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(overlay.markerIndexForActor(marker), id);
        EXPECT_EQ(overlay.regionCurves()[0].controlPoints[static_cast<std::size_t>(id)].markerId, id);
    }
    EXPECT_EQ(overlay.markerIndexForActor(f.workspace.working()->actor), -1);
    EXPECT_EQ(overlay.markerIndexForActor(nullptr), -1);

    // Selection is held twice, in the marker's colour (green channel 1 when selected, 0 otherwise)
    // and in the control point's flag. Both have to change together, and the previous selection
    // has to go.
    overlay.selectMarker(3);
    for (int id = 0; id < 12; ++id) {
        double colour[3];
        overlay.markerActor(id)->GetProperty()->GetColor(colour);
        EXPECT_EQ(colour[1], id == 3 ? 1.0 : 0.0) << id;
        EXPECT_EQ(overlay.regionCurves()[0].controlPoints[static_cast<std::size_t>(id)].selected, id == 3);
    }
    // An id that no marker has still clears the old selection, so marker 3 loses its colour.
    overlay.selectMarker(99);
    double colour[3];
    overlay.markerActor(3)->GetProperty()->GetColor(colour);
    EXPECT_EQ(colour[1], 0.0);

    // A drag to a display point over the sheet moves the marker and its control point there.
    f.renderer->ResetCamera();
    // The camera has to frame the sheet and the window has to be rendered before world points are
    // converted, since a drag arrives in display pixels.
    f.window->Render();
    const auto display = [&](double x, double y) {
        f.renderer->SetWorldPoint(x, y, 0.0, 1.0);
        f.renderer->WorldToDisplay();
        // The renderer returns a pointer to its own storage, which the next conversion overwrites,
        // so the lambda copies the two values out.
        const double* d = f.renderer->GetDisplayPoint();
        return std::array<double, 2>{d[0], d[1]};
    };
    const auto target = display(5.0, 4.0);
    overlay.onMarkerDrag(0, target[0], target[1]);
    const core::Vec3 dragged = overlay.regionCurves()[0].controlPoints[0].position;
    EXPECT_NEAR(dragged[0], 5.0, 0.2);
    EXPECT_NEAR(dragged[1], 4.0, 0.2);
    // The actor is placed through its position, which has to equal the control point; otherwise
    // the marker would show a place the curve does not use.
    EXPECT_NEAR(overlay.markerActor(0)->GetPosition()[0], dragged[0], 1e-12);
    // Off the sheet: nothing moves.
    const auto outside = display(500.0, 500.0);
    overlay.onMarkerDrag(0, outside[0], outside[1]);
    EXPECT_EQ(overlay.regionCurves()[0].controlPoints[0].position, dragged);

    overlay.clearMarkers();
    overlay.clearCurveActors();
    EXPECT_EQ(overlay.markerCount(), 0u);
    EXPECT_EQ(overlay.curveActorCount(), 0u);
    EXPECT_EQ(overlay.regionCurves().size(), 1u) << "clearing keeps the curves";
    EXPECT_EQ(f.renderer->GetActors()->GetNumberOfItems(), 1) << "only the mesh is left in the view";
}

// The curve follows the rim here, so a point's distance to the rim stands in for its distance to
// the curve.
TEST(PatternRegionOverlay, RegionPointsLeaveOutABandAlongTheCurvesAndWhatTheyCutOff)
{
    // A 60 x 40 sheet of 1 mm squares: typical edge 1 mm, so the band is 2.5 mm unless wider.
    RegionFixture f(corpus::flatGrid(60, 1.0));
    PatternRegionOverlay overlay(f.deps());
    EXPECT_TRUE(overlay.regionPointIds(0.0).empty()) << "no curves yet";
    overlay.rebuildRegionCurves();
    const std::vector<double> fromRim = distancesToRim(f.workspace.working()->polyData);
    for (double offset : {0.0, 8.0}) {
        SCOPED_TRACE(offset);
        // An offset of 0 still gives a band of 2.5 mm, while 8 is wider and is used as it is. With
        // the 1.5 mm margin either side, offset 8 requires points under 6.5 mm to be out and
        // points over 9.5 mm to be in; those between are not checked.
        const double band = std::max(offset, 2.5);
        const std::vector<vtkIdType> ids = overlay.regionPointIds(offset);
        ASSERT_FALSE(ids.empty());
        // The order matters to callers as well: std::includes below works only on sorted ranges.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_EQ(std::set<vtkIdType>(ids.begin(), ids.end()).size(), ids.size());
        const std::set<vtkIdType> in(ids.begin(), ids.end());
        for (vtkIdType id = 0; id < f.workspace.working()->polyData->GetNumberOfPoints(); ++id) {
            const double d = fromRim[static_cast<std::size_t>(id)];
            if (d < band - 1.5) {
                EXPECT_EQ(in.count(id), 0u) << "point " << id << " at " << d << " mm from the rim";
            } else if (d > band + 1.5) {
                EXPECT_EQ(in.count(id), 1u) << "point " << id << " at " << d << " mm from the rim";
            }
        }
    }

    // One control point pulled 12 mm in: the strip it cuts off touches the rim and drops out.
    f.renderer->ResetCamera();
    f.window->Render();
    const std::vector<vtkIdType> before = overlay.regionPointIds(0.0);
    const core::Vec3 corner = overlay.regionCurves()[0].controlPoints[0].position;
    // Scaling by 0.6 moves the point towards the middle: a coordinate of 30 mm becomes 18 mm,
    // which is the 12 mm pull.
    f.renderer->SetWorldPoint(corner[0] * 0.6, corner[1] * 0.6, 0.0, 1.0);
    f.renderer->WorldToDisplay();
    const double* display = f.renderer->GetDisplayPoint();
    overlay.onMarkerDrag(0, display[0], display[1]);
    const std::vector<vtkIdType> after = overlay.regionPointIds(0.0);
    EXPECT_LT(after.size(), before.size());
    // Dropping the strip must not take the main part with it. If the wrong piece were kept, far
    // fewer than half of the points would remain.
    EXPECT_GT(after.size(), before.size() / 2) << "the rest inside the curve stays";
    const std::set<vtkIdType> kept(after.begin(), after.end());
    // Pulling a curve inwards can only remove points, so each id kept now has to be in the earlier
    // list.
    EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()));
    double p[3];
    vtkIdType origin = -1;
    for (vtkIdType id = 0; id < f.workspace.working()->polyData->GetNumberOfPoints(); ++id) {
        f.workspace.working()->polyData->GetPoint(id, p);
        // An exact comparison works because the grid has a vertex at precisely (0, 0); the
        // assertion below catches a sheet without one.
        if (p[0] == 0.0 && p[1] == 0.0) {
            origin = id;
        }
    }
    ASSERT_NE(origin, -1);
    EXPECT_EQ(kept.count(origin), 1u) << "the middle of the sheet stays in";
}

TEST(PatternRegionOverlay, AClosedShellKeepsEverythingButTheBandsAroundItsRings)
{
    // A closed sphere of radius 20 with edges of about 1 mm: four rings at z = -12, -4, 4, 12
    // on the circle of radius 22; mapped onto the sphere they lie at z' = 20 z / sqrt(22^2 + z^2).
    RegionFixture f(corpus::sphere(20.0, 60, 120));
    PatternRegionOverlay overlay(f.deps());
    overlay.rebuildRegionCurves();
    EXPECT_EQ(f.generated->back().count, 4);
    EXPECT_EQ(overlay.markerCount(), 32u);
    vtkPolyData* sphere = f.workspace.working()->polyData;
    // The sphere's area over its cell count is the mean triangle area, and the root of twice that
    // is the leg of a right triangle of this size. A mean area of 0.5 square mm would give an edge
    // of 1 mm and a band of 2.5 mm, as on the flat sheets.
    const double band = 2.5 * std::sqrt(2.0 * 4.0 * 3.14159265358979323846 * 400.0 / sphere->GetNumberOfCells());
    const std::vector<vtkIdType> ids = overlay.regionPointIds(0.0);
    const std::set<vtkIdType> in(ids.begin(), ids.end());
    int inside = 0;
    for (vtkIdType id = 0; id < sphere->GetNumberOfPoints(); ++id) {
        const double z = sphere->GetPoint(id)[2];
        double nearest = 1e300;
        for (double ring : {-12.0, -4.0, 4.0, 12.0}) {
            // The ring at z = 12 maps to 20 x 12 / 25.06 = 9.58 and the one at z = 4 to 3.58. The
            // difference is taken in height, which is never more than the distance along the
            // sphere, so a point that passes the test for being inside really is that far away.
            nearest = std::min(nearest, std::abs(z - 20.0 * ring / std::sqrt(484.0 + ring * ring)));
        }
        if (nearest > band + 1.5) {
            EXPECT_EQ(in.count(id), 1u) << "no part of a closed shell is dropped, z " << z;
            ++inside;
        } else if (nearest < 0.6 * band) {
            EXPECT_EQ(in.count(id), 0u) << "inside a band, z " << z;
        }
    }
    // Guards against a loop that passes because hardly any point was far enough from the rings to
    // be checked.
    EXPECT_GT(inside, 1000);
}

TEST(SplintPatternHandler, ARegionLayoutPlacesCentresOnlyInsideTheCurves)
{
    RegionFixture f(corpus::flatGrid(80, 1.0));
    SplintPatternHandler handler(f.deps(false));
    // The handler answers bus requests only once it has subscribed. The results are read straight
    // after each publish, so the test also relies on delivery before publish returns.
    handler.subscribeEvents();
    auto layouts = f.testBus.record<WholeObjectPatternFinishedEvent>();
    f.testBus.bus->publish(ui::GeneratePatternForWholeObjectRequestedEvent{6.0, 0.0, 0, 0.0, 0.0, 0});
    ASSERT_TRUE(layouts->back().success);
    // The layout of the whole sheet is the yardstick: a refused request has to leave this count as
    // it is, and a region layout has to stay below it.
    const std::size_t whole = handler.patternPoints().size();
    // Before the first activation there is no region: a region request lays out nothing (not
    // the whole sheet), says why and keeps the pattern shown.
    f.testBus.bus->publish(ui::GeneratePatternForWholeObjectRequestedEvent{6.0, 0.0, 0, 0.0, 0.0, 1});
    EXPECT_FALSE(layouts->back().success);
    EXPECT_EQ(layouts->back().message, core::Lang::s("splint_pattern_region_empty").toStdString());
    EXPECT_EQ(handler.patternPoints().size(), whole);
    f.testBus.bus->publish(ui::RegionGenerateRequestedEvent{6.0});
    EXPECT_TRUE(f.generated->empty()) << "no curves without the overlay";

    f.testBus.bus->publish(ui::SplintPatternActivateRequestedEvent{});
    ASSERT_TRUE(handler.isActive());
    f.testBus.bus->publish(ui::RegionGenerateRequestedEvent{6.0});
    // One event in total shows that activating the handler did not build curves by itself; the
    // request did.
    ASSERT_EQ(f.generated->size(), 1u);
    EXPECT_EQ(f.generated->back().count, 1);
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 32u);

    f.testBus.bus->publish(ui::GeneratePatternForWholeObjectRequestedEvent{6.0, 10.0, 0, 0.0, 0.0, 1});
    ASSERT_TRUE(layouts->back().success);
    // Without a minimum, an empty layout would pass the loop below unchecked.
    ASSERT_GT(handler.patternPoints().size(), 10u);
    EXPECT_LT(handler.patternPoints().size(), whole);
    for (const PatternPoint& opening : handler.patternPoints()) {
        // The sheet reaches 40 mm from the middle on each side, so the larger coordinate decides:
        // an opening at (25, -10) lies 15 mm from the rim.
        const double fromRim = 40.0 - std::max(std::abs(opening.position[0]), std::abs(opening.position[1]));
        EXPECT_GE(fromRim, 10.0 - 1.5) << "centres stay out of the 10 mm band";
    }

    // Clear keeps the curves; a step change clears again; deactivation as well.
    f.testBus.bus->publish(ui::ClearRegionSplinesRequestedEvent{});
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 0u);
    EXPECT_EQ(handler.regionOverlay()->curveActorCount(), 0u);
    EXPECT_EQ(handler.regionOverlay()->regionCurves().size(), 1u);
    // Executing builds the markers again, so that the step change after it has something to clear.
    handler.execute();
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 32u);
    f.testBus.bus->publish(mesh::workspaceStepChangedEvent{});
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 0u);
    handler.execute();
    handler.deactivate();
    EXPECT_EQ(handler.regionOverlay()->curveActorCount(), 0u);
    EXPECT_TRUE(handler.isActive()) << "the overlay stays for the handler's lifetime";
}

namespace {

// Whether the segment from a - reach n to a + reach n meets the surface.
bool segmentMeetsSurface(vtkCellLocator* locator, const PatternPoint& opening, double reach)
{
    double n[3] = {opening.normal[0], opening.normal[1], opening.normal[2]};
    // Dividing by the length makes reach a distance in mm whatever the normal's scale; the normal
    // must not be zero.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double* c = opening.position;
    const double from[3] = {c[0] - reach * n[0] / length, c[1] - reach * n[1] / length, c[2] - reach * n[2] / length};
    const double to[3] = {c[0] + reach * n[0] / length, c[1] + reach * n[1] / length, c[2] + reach * n[2] / length};
    double t = 0.0;
    double x[3];
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    return locator->IntersectWithLine(from, to, 0.0, t, x, pcoords, subId, cellId) != 0;
}

} // namespace

TEST(SplintPatternHandler, OpeningsGoThroughBothSkinsOfAClosedThreeMillimetreShell)
{
    // Openings 4 mm across on a 3 mm wall: a prism only as deep as the opening's half size
    // stops inside the wall. The trough's skins lie 1.5 mm either side of the circle of radius
    // 40 around the line y = 0, z = 40. Clean and scan-like (0.1 mm noise) shells.
    for (const bool noisy : {false, true}) {
        SCOPED_TRACE(noisy ? "noisy" : "clean");
        auto shell = corpus::curvedPalmPlate(160.0, 40.0, 100.0, 3.0, 40, 120);
        if (noisy) {
            corpus::addScanNoise(shell, 0.2, 0.1, 5);
        }
        // Made after the noise is added, so the workspace gets the same surface that
        // throughWallOpenings measures below.
        RegionFixture f(shell);
        SplintPatternHandler handler(f.deps(false));
        handler.onGeneratePatternRequested(ui::GeneratePatternForWholeObjectRequestedEvent{8.0, 0.0, 0, 4.0, 4.0, 0});
        const std::vector<PatternPoint> openings = handler.patternPoints();
        // The results keep the order and number of the openings, so index i means the same opening
        // in both lists.
        const std::vector<PatternPoint> deep = throughWallOpenings(shell, openings, 10.0, 0.5);
        ASSERT_EQ(deep.size(), openings.size());
        // Openings on a skin, not on the end or side strips that join the skins.
        std::vector<std::size_t> onSkin;
        int outer = 0;
        for (std::size_t i = 0; i < openings.size(); ++i) {
            const double* p = openings[i].position;
            const double* n = openings[i].normal;
            const double radial = std::hypot(p[1], p[2] - 40.0);
            // For a unit normal this is the cosine of its angle to the direction from the trough's
            // axis. 0.95 allows about 18 degrees, enough for noise, while the normals of the
            // joining strips are nearly perpendicular to that direction. The absolute value lets
            // the inner skin count too, whose normals point towards the axis.
            if (std::abs(n[1] * p[1] + n[2] * (p[2] - 40.0)) / radial < 0.95) {
                continue;
            }
            onSkin.push_back(i);
            // The outer skin lies at radius 41.5 and the inner one at 38.5, so 40 separates them.
            outer += radial > 40.0 ? 1 : 0;
            EXPECT_NEAR(deep[i].halfDepth, 2.0, 0.2) << "half the 3 mm wall plus 0.5 mm";
            const double middle = std::hypot(deep[i].position[1], deep[i].position[2] - 40.0);
            EXPECT_NEAR(middle, 40.0, 0.25) << "the axis centre moves to the middle of the wall";
        }
        ASSERT_GT(outer, 10);
        ASSERT_GT(static_cast<int>(onSkin.size()) - outer, 10) << "the layout takes both skins' vertices";

        // The handler works out its own depths here; the list computed above only checks the
        // values and is not passed in.
        handler.applyPattern();
        auto* cut = f.workspace.working()->polyData.GetPointer();
        ASSERT_NE(cut->GetNumberOfPoints(), shell->GetNumberOfPoints());
        auto crossings = locatorOver(cut);
        int blocked = 0;
        for (std::size_t i : onSkin) {
            // Through the wall and 1.5 mm beyond either skin: no surface left in the way.
            blocked += segmentMeetsSurface(crossings, openings[i], 4.5) ? 1 : 0;
        }
        EXPECT_EQ(blocked, 0) << "of " << onSkin.size() << " openings";
    }
}

// A half depth of 0 means that no wall was found and the opening stays where it was laid out.
TEST(ThroughWall, AnOpenSheetKeepsItsOpeningsAndAMissingSurfaceChangesNothing)
{
    auto sheet = corpus::flatGrid(20, 1.0);
    PatternPoint opening;
    opening.position[0] = 1.3;
    opening.position[1] = 0.2;
    const std::vector<PatternPoint> same = throughWallOpenings(sheet, {opening}, 10.0, 0.5);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].halfDepth, 0.0);
    EXPECT_EQ(same[0].position[0], 1.3);
    EXPECT_EQ(throughWallOpenings(nullptr, {opening}, 10.0, 0.5)[0].halfDepth, 0.0);
    // Two parallel sheets 12 mm apart are further than the thickest wall: unchanged.
    auto far = corpus::twoShells(sheet, sheet);
    // The second copy's points follow the first's, so the second half of the ids is the lower
    // sheet.
    for (vtkIdType id = far->GetNumberOfPoints() / 2; id < far->GetNumberOfPoints(); ++id) {
        double p[3];
        far->GetPoint(id, p);
        far->GetPoints()->SetPoint(id, p[0], p[1], -12.0);
    }
    // SetPoint does not mark the data as changed, so without these calls bounds cached before the
    // move could still be used.
    far->GetPoints()->Modified();
    far->Modified();
    EXPECT_EQ(throughWallOpenings(far, {opening}, 10.0, 0.5)[0].halfDepth, 0.0);
    // With the limit raised to 15 mm the 12 mm gap counts as a wall: 12 / 2 + 0.5 = 6.5 for the
    // half depth, with the centre halfway down at z = -6.
    EXPECT_NEAR(throughWallOpenings(far, {opening}, 15.0, 0.5)[0].halfDepth, 6.5, 1e-9);
    EXPECT_NEAR(throughWallOpenings(far, {opening}, 15.0, 0.5)[0].position[2], -6.0, 1e-9);
}

// A rough wall: 3 mm on the opening's axis, its inner skin 0.6 mm deeper 1.5 mm and more off
// it. The opening of radius 3.5 reaches 0.5 mm past the skin under its edge (2.1 mm from the
// middle plane), where a depth read on the axis alone (2.0) left an island of that skin inside
// it; an opening without a radius keeps the axis's depth.
TEST(ThroughWall, TheDepthReachesPastTheSkinsUnderTheOpeningsEdge)
{
    auto outer = corpus::flatGrid(20, 1.0);
    auto wall = corpus::twoShells(outer, outer);
    for (vtkIdType id = outer->GetNumberOfPoints(); id < wall->GetNumberOfPoints(); ++id) {
        double p[3];
        wall->GetPoint(id, p);
        // The lower skin is a step between vertices: those closer than 1.5 mm to the origin lie at
        // -3, the others at -3.6.
        wall->GetPoints()->SetPoint(id, p[0], p[1], std::hypot(p[0], p[1]) < 1.5 ? -3.0 : -3.6);
    }
    wall->GetPoints()->Modified();
    wall->Modified();
    struct Case {
        double radius;
        double halfDepth;
    };
    // The middle plane is at -1.5 in both cases. With the radius the deepest skin under the
    // opening is at -3.6, so 2.1 + 0.5 = 2.6; without it only the axis counts, so 1.5 + 0.5 = 2.0.
    for (const Case c : {Case{3.5, 2.6}, Case{0.0, 2.0}}) {
        SCOPED_TRACE(c.radius);
        PatternPoint opening;
        // The axis passes through the grid square from (0, 0) to (1, 1). Its farthest corner is
        // 1.41 mm from the origin, below the 1.5 mm step, so the wall on the axis is exactly 3 mm
        // thick.
        opening.position[0] = 0.25;
        opening.position[1] = 0.1;
        opening.radius = c.radius;
        const std::vector<PatternPoint> deep = throughWallOpenings(wall, {opening}, 10.0, 0.5);
        ASSERT_EQ(deep.size(), 1u);
        // The radius may deepen the opening but must not shift it: the centre stays at half of the
        // 3 mm on the axis even where the skin under the edge is deeper.
        EXPECT_NEAR(deep[0].position[2], -1.5, 1e-9) << "the middle of the wall on the axis";
        EXPECT_NEAR(deep[0].halfDepth, c.halfDepth, 1e-9);
    }
}
