/*
 * Calls the trim line strategies directly, with no event bus, and checks the points and status
 * they return. The first tests cover the factory, the turning of panel values into parameters, and
 * generation for helmet, leg and insole, where landmarks come from head markers, passed references
 * or a fake foot store. The mold tests then check control points worked out by hand, and outlines
 * snapped to a tube. Result objects are often reused between calls, so these tests also rely on
 * generate overwriting what the last call left.
 */
#include "tools/trimlines/TrimLineStrategies.h"

#include "core/i18n/Lang.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ScanCorpus.h"
#include "tools/trimlines/MoldTrimLineStrategies.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::trimlines;
using namespace fendral::geometry::trimlines;

namespace {

// Stands in for the foot landmarks. With no frame set it reports that none could be computed, and
// it counts landmark queries so a test can tell whether the strategy asked at all. The counter is
// mutable because landmark is const.
class FakeFootStore : public IFootLandmarkStore {
public:
    std::optional<geometry::insoles::FootFrame> computeFootFrame() const override { return frame; }
    FootPoint landmark(int index) const override
    {
        ++landmarkCalls;
        return index == 1 ? first : index == 2 ? fifth : FootPoint{};
    }
    std::optional<geometry::insoles::FootFrame> frame;
    FootPoint first;
    FootPoint fifth;
    mutable int landmarkCalls = 0;
};

} // namespace

TEST(TrimLineStrategies, FactoryMakesOneStrategyPerKindWithItsKeys)
{
    // Kinds 1 to 3 are valid and the numbers on either side give null. The null module and store
    // are enough here, because reference counts and status keys don't depend on them.
    EXPECT_EQ(makeTrimLineStrategy(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(makeTrimLineStrategy(4, nullptr, nullptr), nullptr);
    const auto helmet = makeTrimLineStrategy(1, nullptr, nullptr);
    const auto leg = makeTrimLineStrategy(2, nullptr, nullptr);
    const auto insole = makeTrimLineStrategy(3, nullptr, nullptr);
    ASSERT_TRUE(helmet && leg && insole);
    EXPECT_EQ(helmet->requiredReferenceCount(), 0);
    EXPECT_EQ(leg->requiredReferenceCount(), 1);
    EXPECT_EQ(insole->requiredReferenceCount(), 0);
    EXPECT_EQ(helmet->statusKeys().off, "hsd_lines_status_off");
    EXPECT_EQ(leg->statusKeys().referenceSet, "leg_lines_status_ref_set");
    // The insole has no separate off text: its off key is the cleared key, and its pick key is a
    // general hint, since it needs no reference.
    EXPECT_EQ(insole->statusKeys().off, "insole_outline_status_cleared");
    EXPECT_EQ(insole->statusKeys().pickReference, "insole_outline_hint");
}

TEST(TrimLineStrategies, PanelValuesAreClampedRoundedAndAppliedByIndex)
{
    TrimParams helmet;
    // Values are matched by position. Ear dip is held to 26 to 60, so 20 becomes 26 here and 70
    // becomes 60 in the longer list below; the notch width of 70 stops at 40.
    applyTrimParams(helmet, {20.0, 70.0, 3.0});
    EXPECT_EQ(helmet.earDip, 26.0);
    EXPECT_EQ(helmet.earNotchWidth, 40.0);
    EXPECT_EQ(helmet.wallSteepness, 3.0);
    EXPECT_EQ(helmet.foreheadRise, 20.0); // untouched by a short list
    applyTrimParams(helmet, {70.0, 18.0, 9.0, 50.0, 10.0, -30.0, 7.9, 0.5, 12.0, 6.0, 99.0});
    EXPECT_EQ(helmet.earDip, 60.0);
    EXPECT_EQ(helmet.foreheadRise, 45.0);
    EXPECT_EQ(helmet.napeRise, -20.0);
    // Smoothing is a whole number and is truncated, so 7.9 gives 7, not 8.
    EXPECT_EQ(helmet.smoothing, 7);
    EXPECT_EQ(helmet.roundness, 0.5);
    EXPECT_EQ(helmet.frontTab, 12.0);
    EXPECT_EQ(helmet.frontTabWidth, 6.0);
    helmet.snapToSurface = false;
    // Even an empty list turns snapping back on, so a caller can't keep it off across a call to
    // applyTrimParams.
    applyTrimParams(helmet, {});
    EXPECT_TRUE(helmet.snapToSurface);

    struct InsoleCase {
        double mode, points, height;
        int expectedMode, expectedPoints;
        double expectedHeight;
    };
    // Insole mode and point count are rounded, not truncated, and also clamped: mode 1.5 gives 2
    // and 7 gives 2, while 23.5 points give 24, 100 give 96 and 5 give 8. Height has a lower limit
    // of 1. The allowance of -3 passes through unchanged.
    for (const InsoleCase& c : {InsoleCase{1.5, 100.0, 0.5, 2, 96, 1.0}, InsoleCase{0.4, 5.0, 30.0, 0, 8, 30.0},
                                InsoleCase{-3.0, 23.5, 1.0, 0, 24, 1.0}, InsoleCase{7.0, 12.0, 12.0, 2, 12, 12.0}}) {
        InsoleOutlineParams insole;
        applyInsoleOutlineParams(insole, {c.mode, -3.0, 4.0, 20.0, c.points, c.height});
        EXPECT_EQ(insole.lengthMode, c.expectedMode) << c.mode;
        EXPECT_EQ(insole.controlPoints, c.expectedPoints) << c.points;
        EXPECT_EQ(insole.footprintHeight, c.expectedHeight) << c.height;
        EXPECT_EQ(insole.allowance, -3.0);
    }

    LegTrimParams leg;
    // Leg offsets are taken as given, even 80 and -100, while the smoothing value of -0.5 ends as
    // 0. The sample count of 12 is also the number of points in the leg lines generated by the
    // tests.
    applyLegTrimParams(leg, {80.0, -100.0, 3.0, 4.0, 5.0, -0.5});
    EXPECT_EQ(leg.upOffset, 80.0);
    EXPECT_EQ(leg.front, -100.0);
    EXPECT_EQ(leg.smoothing, 0);
    EXPECT_EQ(leg.sampleCount, 12);
}

TEST(TrimLineStrategies, HelmetReadsTheHeadMarkersAndPrefersTheNasion)
{
    commandtest::Workspace workspace(corpus::ellipsoid(75.0, 95.0, 90.0, 60, 120));
    mesh::HeadMarkerHandler& markers = *workspace.module.headMarkerHandler();
    HelmetTrimLineStrategy strategy(&workspace.module);
    TrimLineResult result;
    strategy.generate(result, workspace.working()->polyData, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, "hsd_lines_status_need_ears");

    // One ear is not enough: the status stays the same until markers 3 and 4 are both placed.
    mesh::placeHeadMarker(markers, 3, -75.0, 0.0, 0.0);
    strategy.generate(result, workspace.working()->polyData, {});
    EXPECT_EQ(result.status, "hsd_lines_status_need_ears");

    mesh::placeHeadMarker(markers, 4, 75.0, 0.0, 0.0);
    mesh::placeHeadMarker(markers, 1, 0.0, 80.0, -30.0);
    // Markers 1 and 5 both offer a front point. The landmark comes out at y = 95, z = 0 rather
    // than 80 and -30, so marker 5 wins.
    mesh::placeHeadMarker(markers, 5, 0.0, 95.0, 0.0);
    TrimLandmarks landmarks;
    strategy.collectLandmarks(landmarks);
    ASSERT_TRUE(landmarks.hasFront);
    EXPECT_NEAR(landmarks.front[1], 95.0, 1e-6);
    EXPECT_NEAR(landmarks.front[2], 0.0, 1e-6);
    EXPECT_FALSE(landmarks.hasBack);

    strategy.generate(result, workspace.working()->polyData, {});
    ASSERT_TRUE(result.ok) << result.status;
    EXPECT_EQ(result.points.size(), 26u);
    // The helmet leaves the status choice to its caller, because the ready text depends on which
    // surface was used. The leg strategy sets useStatus and supplies its own key.
    EXPECT_FALSE(result.useStatus);
    ASSERT_TRUE(result.hasCircle);
    EXPECT_GT(result.circleNormal[2], 0.9);

    // The result still holds the circle from the successful run, so this failure has to reset
    // hasCircle as well as the status.
    strategy.generate(result, nullptr, {});
    EXPECT_EQ(result.status, "hsd_lines_status_no_mesh");
    EXPECT_FALSE(result.hasCircle);
}

TEST(TrimLineStrategies, LegNeedsItsReferenceAndUsesOnlyTheFirst)
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 400.0, 100, 64);
    LegTrimLineStrategy strategy;
    TrimLineResult result;
    strategy.generate(result, leg, {});
    EXPECT_EQ(result.status, "leg_lines_status_need_ref");
    strategy.generate(result, nullptr, {{45, 0, 200}});
    EXPECT_EQ(result.status, "leg_lines_status_no_mesh");
    // The second reference lies at another height and angle. The run below with the first
    // reference alone must give exactly the same points.
    strategy.generate(result, leg, {{45, 0, 200}, {0, 45, 50}});
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.useStatus);
    EXPECT_EQ(result.status, "leg_lines_status_ready");
    TrimLineResult firstOnly;
    strategy.generate(firstOnly, leg, {{45, 0, 200}});
    EXPECT_EQ(firstOnly.points, result.points);
}

TEST(TrimLineStrategies, InsoleAsksTheStoreForTheHeadsOnlyWithAValidFrame)
{
    FakeFootStore store;
    InsoleTrimLineStrategy strategy(&store);
    TrimLineResult result;
    strategy.generate(result, nullptr, {});
    EXPECT_TRUE(result.useStatus);
    EXPECT_EQ(result.status, "insole_outline_status_no_mesh");
    EXPECT_EQ(store.landmarkCalls, 0);
    // With a frame the two metatarsal heads are fetched although the surface is null, so the count
    // goes from 0 to 2. Without a frame the store is not asked.
    store.frame = geometry::insoles::FootFrame{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    strategy.generate(result, nullptr, {});
    EXPECT_EQ(store.landmarkCalls, 2);
}

TEST(MoldTrimLines, DensifyRepeatsTheFirstPoint)
{
    const std::vector<core::Vec3> triangle{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    // Each of the three edges is split in two, giving 6 points, and the repeated first point makes
    // 7. Index 1 is the middle of the first edge. Two points enclose nothing and give an empty
    // result.
    const auto dense = densifyClosedPolyline(triangle, 2);
    ASSERT_EQ(dense.size(), 7u);
    EXPECT_EQ(dense.front(), dense.back());
    EXPECT_EQ(dense[1], (core::Vec3{1, 0, 0}));
    EXPECT_TRUE(densifyClosedPolyline({{0, 0, 0}, {1, 0, 0}}, 2).empty());
}

TEST(MoldTrimLines, AfoControlPointsFollowTheLandmarks)
{
    // Medial malleolus at -x, lateral at +x, fibular head 300 above, toes towards +y.
    const std::vector<core::Vec3> landmarks{{-6, 0, 0}, {6, 0, 0}, {0, 0, 300}, {-20, 150, -60}, {30, 140, -60}};
    AfoMoldTrimLineStrategy solid(0);
    const auto c = solid.controlPoints(landmarks);
    ASSERT_EQ(c.size(), 7u);
    // Malleoli 12 mm apart: w = 20, top corners 12 mm to each side and behind, 280 up.
    EXPECT_NEAR(c[0][0], -12.0, 1e-9);
    EXPECT_NEAR(c[1][0], 12.0, 1e-9);
    EXPECT_NEAR(c[0][1], -12.0, 1e-9);
    EXPECT_NEAR(c[0][2], 280.0, 1e-9);
    EXPECT_NEAR(c[2][1], 15.0, 1e-9); // solid: 15 in front of the lateral malleolus
    // The toe point lies 10, the default toe extension, beyond the mean of the two forefoot
    // landmarks: (150 + 140) / 2 + 10 = 155.
    EXPECT_NEAR(c[4][1], 145.0 + 10.0, 1e-9);

    AfoMoldTrimLineStrategy pls(1);
    const auto p = pls.controlPoints(landmarks);
    EXPECT_NEAR(p[2][1], -18.0, 1e-9);
    EXPECT_NEAR(p[6][1], -18.0, 1e-9);
    // The two side points are twice the default half width of 12 apart.
    EXPECT_NEAR(p[2][0] - p[6][0], 24.0, 1e-9);

    // Forefoot picked behind the ankle: the front axis flips, the toe point stays beyond.
    std::vector<core::Vec3> backwards = landmarks;
    backwards[3][1] = -150.0;
    backwards[4][1] = -140.0;
    EXPECT_NEAR(solid.controlPoints(backwards)[4][1], -145.0 - 10.0, 1e-9);
    // Fibular head at the ankle centre: the leg axis falls back to +z.
    std::vector<core::Vec3> flat = landmarks;
    flat[2] = {0, 0, 0};
    // With no height between ankle and fibular head, the default top drop of 20 is all that
    // remains along +z, hence -20.
    EXPECT_NEAR(solid.controlPoints(flat)[0][2], -20.0, 1e-9);
}

TEST(MoldTrimLines, ParametersTruncateThePointCountAndShortListsKeepTheRest)
{
    AfoMoldTrimLineStrategy afo(0);
    afo.setParameters({25.0, 11.0});
    EXPECT_EQ(afo.topDrop, 25.0);
    EXPECT_EQ(afo.solidAnteriorOffset, 11.0);
    EXPECT_EQ(afo.toeExtension, 10.0);
    // The fourth value is the point count: 5.7 is truncated to 5 and then raised to the minimum of
    // 8, while 20.9 becomes 20.
    afo.setParameters({25.0, 11.0, 10.0, 5.7});
    EXPECT_EQ(afo.pointCount, 8);
    afo.setParameters({25.0, 11.0, 10.0, 20.9});
    EXPECT_EQ(afo.pointCount, 20);
    EXPECT_EQ(afo.name(), "AFO Solid");
    EXPECT_EQ(AfoMoldTrimLineStrategy(1).name(), "AFO PLS");
    EXPECT_EQ(afo.referenceKeys().size(), 5u);
}

TEST(MoldTrimLines, GenerateSnapsToTheScanOrReportsWhatIsMissing)
{
    vtkSmartPointer<vtkPolyData> leg = corpus::openCylinder(45.0, 400.0, 100, 64);
    AfoMoldTrimLineStrategy pls(1);
    // Four landmarks are one short of the five an AFO needs, so no line is attempted.
    MoldTrimLineResult out = pls.generate(leg, {{-6, 0, 0}, {6, 0, 0}, {0, 0, 300}, {-20, 150, -60}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.statusText, core::Lang::s("ort_mold_trim_need_mesh_landmarks").toStdString());
    out = pls.generate(leg, {{-45, 0, 100}, {45, 0, 100}, {0, 0, 350}, {-20, 45, 20}, {20, 45, 20}});
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.lines.size(), 1u);
    // The outline has 18 points, the default point count. The tube's axis is z, so each snapped
    // point must lie about 45 from it in x and y; the tolerance covers flat facets between
    // vertices.
    EXPECT_EQ(out.lines[0].size(), 18u);
    for (const core::Vec3& point : out.lines[0]) {
        EXPECT_NEAR(std::hypot(point[0], point[1]), 45.0, 0.2);
    }
    EXPECT_EQ(out.statusText, core::Lang::s("ort_mold_trim_generated_named").arg("AFO PLS").toStdString());

    // Landmarks that are not on the scan (a failed pick gives NaN) leave too few control
    // points for an outline: the generation says so and gives no line.
    const double nan = std::nan("");
    out = pls.generate(leg, {{nan, 0, 0}, {nan, 0, 0}, {0, 0, nan}, {nan, 1, 1}, {nan, 2, 2}});
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_EQ(out.statusText, core::Lang::s("ort_mold_trim_too_few_ctrl_points").toStdString());

    LegMoldTrimLineStrategy legMold;
    out = legMold.generate(leg, {});
    // Mold strategies return translated text where the other strategies return keys, so the
    // expected text is looked up through Lang as well.
    EXPECT_EQ(out.statusText, core::Lang::s("leg_lines_status_need_ref").toStdString());
    out = legMold.generate(nullptr, {{45, 0, 200}});
    EXPECT_EQ(out.statusText, core::Lang::s("ort_mold_no_mesh").toStdString());
    out = legMold.generate(leg, {{45, 0, 200}, {0, 45, 10}});
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.lines[0].size(), 12u);
    EXPECT_EQ(legMold.name(), "LE Bacak PTB");
}

TEST(MoldTrimLines, WorkspaceFactoryAndTypeChangeStartFromTheDefaults)
{
    // Workspace names must match exactly: a change of case or an added suffix gives null.
    EXPECT_EQ(makeMoldTrimLineStrategy("afo"), nullptr);
    EXPECT_EQ(makeMoldTrimLineStrategy("AFO CNC"), nullptr);
    EXPECT_EQ(makeMoldTrimLineStrategy("Splint"), nullptr);
    auto afo = makeMoldTrimLineStrategy("AFO");
    ASSERT_NE(dynamic_cast<AfoMoldTrimLineStrategy*>(afo.get()), nullptr);
    EXPECT_EQ(afo->name(), "AFO Solid");
    EXPECT_NE(dynamic_cast<LegMoldTrimLineStrategy*>(makeMoldTrimLineStrategy("Lower Extremity").get()), nullptr);

    // Control point counts: 5 stores 8, 9.7 stores 9.
    auto* concrete = static_cast<AfoMoldTrimLineStrategy*>(afo.get());
    afo->setParameters({1, 2, 3, 5.0});
    EXPECT_EQ(concrete->pointCount, 8);
    afo->setParameters({1, 2, 3, 9.7, 4, 5, 99});
    EXPECT_EQ(concrete->pointCount, 9);
    EXPECT_EQ(concrete->plsHalfWidth, 5.0);
    // Solid to PLS and back: a fresh strategy each time, every parameter at its default.
    auto again = makeAfoMoldTrimLineStrategy(0);
    const auto* fresh = static_cast<AfoMoldTrimLineStrategy*>(again.get());
    EXPECT_EQ(fresh->topDrop, 20.0);
    EXPECT_EQ(fresh->pointCount, 18);
    EXPECT_EQ(fresh->plsHalfWidth, 12.0);
    EXPECT_EQ(makeAfoMoldTrimLineStrategy(1)->name(), "AFO PLS");

    // Leg: three values change only the first three parameters.
    LegMoldTrimLineStrategy leg;
    // Copied by value, so the later setParameters call cannot alter the values used for
    // comparison.
    const LegTrimParams before = leg.parameters();
    leg.setParameters({20.0, 5.0, 40.0});
    const LegTrimParams after = leg.parameters();
    EXPECT_NE(after.upOffset, before.upOffset);
    EXPECT_EQ(after.back, before.back);
    EXPECT_EQ(after.smoothing, before.smoothing);
}
