#include "geometry/helmet/HelmetAssembly.h"

#include "ScanCorpus.h"
#include "SolidHelmetTestParams.h"
#include "WrittenStl.h"
#include "support/StlCrossingReading.h"
#include "geometry/helmet/LinerCut.h"
#include "geometry/helmet/ShellSolidMeasures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::shell;

namespace {

bool assemblyLogHas(const std::vector<std::string>& log, const std::string& prefix)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// The shell test parameters without flare, at a 2.5 mm minimum wall and a coarser rim.
SolidHelmetParams assemblySolidParams()
{
    SolidHelmetParams p = test::solidHelmetTestParams();
    p.targetMinWallMm = 2.5;
    p.flareAngleDeg = 0.0;
    p.flareLengthMm = 0.0;
    p.flareBendMm = 0.0;
    p.rimResolution = 3;
    return p;
}

HelmetAssemblyParams assemblyBareParams()
{
    HelmetAssemblyParams params;
    params.autoSites = false;
    params.ventsEnabled = false;
    params.buildSolid = false;
    params.solidParams = assemblySolidParams();
    return params;
}

StrapSlotPlan assemblySlot(const Vec3& centre, const Vec3& axis, double length)
{
    StrapSlotPlan slot;
    slot.centre = centre;
    slot.axis = axis;
    slot.up = perpendicularUnit(axis, {0, 1, 0});
    slot.lengthMm = length;
    slot.widthMm = 4.0;
    slot.depthMm = 15.0;
    return slot;
}

// A dome of radius 80 with its trim line at z = 0; coarse (about 5 mm edges) or fine.
vtkSmartPointer<vtkPolyData> assemblyDome(int rings, int segments)
{
    return corpus::openDome(80.0, rings, segments);
}

} // namespace

TEST(LinerCut, ToolsAndCutFieldFollowTheStadium)
{
    const Tool slot = makeSlotTool({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 20.0, 4.0, 15.0);
    EXPECT_DOUBLE_EQ(slot.reach, 11.0);
    EXPECT_DOUBLE_EQ(slot.halfWidth, 2.0);
    EXPECT_DOUBLE_EQ(slot.boundRadius, std::sqrt(7.5 * 7.5 + 10.0 * 10.0));
    const double axis[3] = {slot.shape->GetAxis()[0], slot.shape->GetAxis()[1], slot.shape->GetAxis()[2]};
    EXPECT_DOUBLE_EQ(axis[2], 1.0);

    VentPlan vent;
    vent.centre = {30, 0, 0};
    vent.normal = {0, 1, 0};
    vent.radiusMm = 3.0;
    const Tool cylinder = makeVentTool(vent);
    EXPECT_DOUBLE_EQ(cylinder.shape->GetLength(), 6.0);
    EXPECT_DOUBLE_EQ(cylinder.shape->GetWidth(), 6.0);
    EXPECT_DOUBLE_EQ(cylinder.shape->GetDepth(), 15.0);
    EXPECT_DOUBLE_EQ(cylinder.shape->GetUpVector()[0], 1.0); // hint (0, 1, 0) lies on the axis

    const std::vector<Tool> tools{slot, cylinder};
    struct Case {
        double p[3];
        double expected;
    } cases[] = {
        {{0, 0, 0}, -2.0}, // slot centre: half its width inside
        {{9, 0, 0}, -1.0}, // inside the slot's end cap
        {{0, 5, 0}, 3.0}, // beside the slot
        {{30, 0, 4}, 1.0}, // a millimetre outside the vent's cylinder
        {{31, 5, 0}, -2.0}, // inside the vent, along its axis
        {{0, 0, 100}, 100.0 - slot.boundRadius}, // far away: the bound shortcut
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(assemblyCutField(tools, c.p), c.expected, 1e-9) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}

TEST(LinerCut, CutOpensOneHolePerToolAndRefinesCoarseLiners)
{
    int regions = -5;
    EXPECT_EQ(cutPrepared(nullptr, {}, &regions), nullptr);
    EXPECT_EQ(regions, 1);

    auto liner = prepareAssemblyLiner(assemblyDome(16, 48)); // edges of about 8 to 10 mm
    ASSERT_NE(liner, nullptr);
    EXPECT_EQ(cutPrepared(liner, {}, &regions).Get(), liner.Get());
    EXPECT_EQ(regions, 1);

    const double s = std::sqrt(0.5);
    const std::vector<Tool> tools{
        makeSlotTool({80 * s, 0, 80 * s}, {s, 0, s}, {0, 1, 0}, 20, 4, 15),
        makeSlotTool({0, 0, 80}, {0, 0, 1}, {1, 0, 0}, 6, 6, 15), // a 6 mm vent at the crown
    };
    auto cut = cutPrepared(liner, tools, &regions);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(regions, 1);
    EXPECT_GT(cut->GetNumberOfCells(), liner->GetNumberOfCells()); // refined around the tools
    EXPECT_EQ(cut->GetPointData()->GetScalars(), nullptr);
    const auto holes = collectBoundaryHoles(cut);
    ASSERT_EQ(holes.size(), 3u);
    // The slot: a stadium of 20 x 4 mm (area 16 x 4 + pi 2^2, the cut edge 1 % inside).
    const double slotArea = 16.0 * 4.0 + M_PI * 4.0;
    const double ventArea = M_PI * 9.0;
    std::vector<StrapSlotPlan> slotList{assemblySlot({80 * s, 0, 80 * s}, {s, 0, s}, 20)};
    VentPlan vent;
    vent.centre = {0, 0, 80};
    vent.normal = {0, 0, 1};
    vent.radiusMm = 3.0;
    const HoleSiteMatch match = matchHolesToSites(holes, slotList, {vent});
    EXPECT_EQ(match.unmatchedCount, 1);
    EXPECT_EQ(match.slotHoleCounts, std::vector<std::int32_t>{1});
    EXPECT_EQ(match.ventHoleCounts, std::vector<std::int32_t>{1});
    EXPECT_NEAR(match.slotHoleAreas[0], slotArea, 0.06 * slotArea);
    EXPECT_NEAR(match.ventHoleAreas[0], ventArea, 0.06 * ventArea);
    EXPECT_NEAR(surfaceArea(liner) - surfaceArea(cut), slotArea + ventArea, 0.08 * (slotArea + ventArea));
    EXPECT_EQ(countPinchVertices(cut), 0);
    EXPECT_EQ(countFeatureEdges(cut, FeatureEdgeKind::NonManifold), 0);
}

TEST(LinerCut, ATinyToolWithoutWidthFallsBackAndAFencedPieceIsDropped)
{
    auto liner = prepareAssemblyLiner(corpus::flatGrid(40, 1.0));
    // Four slot tools boxing in a square of the plate: it falls off and the larger piece stays.
    std::vector<Tool> fence;
    fence.push_back(makeSlotTool({0, 6, 0}, {0, 0, 1}, {1, 0, 0}, 16, 2, 10));
    fence.push_back(makeSlotTool({0, -6, 0}, {0, 0, 1}, {1, 0, 0}, 16, 2, 10));
    fence.push_back(makeSlotTool({6, 0, 0}, {0, 0, 1}, {0, 1, 0}, 16, 2, 10));
    fence.push_back(makeSlotTool({-6, 0, 0}, {0, 0, 1}, {0, 1, 0}, 16, 2, 10));
    int regions = 0;
    auto cut = cutPrepared(liner, fence, &regions);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(regions, 2);
    EXPECT_EQ(corpus::countShells(cut), 1);
    double bounds[6];
    cut->GetBounds(bounds);
    EXPECT_NEAR(bounds[1] - bounds[0], 40.0, 1e-9);
    EXPECT_EQ(collectBoundaryHoles(cut).size(), 2u); // the outer edge and one ring-shaped opening

    // A zero-width tool takes b = 1: no crash, no opening beyond the tool's end caps.
    auto flat = cutPrepared(liner, {makeSlotTool({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0, 0, 10)}, &regions);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(regions, 1);
    EXPECT_NEAR(surfaceArea(flat), 1600.0, 1e-6);

    // A tool covering the whole plate leaves nothing.
    auto gone = cutPrepared(liner, {makeSlotTool({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 100, 100, 10)}, &regions);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->GetNumberOfCells(), 0);
    EXPECT_EQ(regions, 0);
}

TEST(LinerCut, OverlappingSlotsShareOneHoleWhichGoesToTheNearer)
{
    BoundaryHole merged;
    merged.centroid = {0, 0, 0};
    merged.areaMm2 = 50.0;
    BoundaryHole trim;
    trim.centroid = {0, 0, -60};
    trim.areaMm2 = 2000.0;
    const std::vector<StrapSlotPlan> slotList{assemblySlot({-6, 0, 0}, {0, 0, 1}, 20),
                                              assemblySlot({5, 0, 0}, {0, 0, 1}, 20)};
    VentPlan vent;
    vent.centre = {0, 4.5, 0};
    vent.radiusMm = 3.0;
    HoleSiteMatch match = matchHolesToSites({merged, trim}, slotList, {vent});
    EXPECT_EQ(match.slotHoleCounts, (std::vector<std::int32_t>{0, 1}));
    EXPECT_DOUBLE_EQ(match.slotHoleAreas[1], 50.0);
    EXPECT_EQ(match.ventHoleCounts, std::vector<std::int32_t>{0});
    EXPECT_EQ(match.unmatchedCount, 1);

    vent.centre = {0, 4.0, 0}; // strictly nearer than the nearer slot
    match = matchHolesToSites({merged}, slotList, {vent});
    EXPECT_EQ(match.ventHoleCounts, std::vector<std::int32_t>{1});
    EXPECT_EQ(match.slotHoleCounts, (std::vector<std::int32_t>{0, 0}));
}

TEST(HelmetAssembly, EmptyInputAndNothingToCut)
{
    HelmetAssemblyParams params = assemblyBareParams();
    const HelmetAssemblyResult empty = assembleLinerAndOpenings(nullptr, params, nullptr);
    EXPECT_EQ(empty.log, std::vector<std::string>{"Boş inner liner"});
    EXPECT_FALSE(empty.valid);
    EXPECT_EQ(empty.linerPinchVertices, -1);
    EXPECT_EQ(empty.perforatedLiner, nullptr);

    auto dome = assemblyDome(20, 64);
    const HelmetAssemblyResult bare = assembleLinerAndOpenings(dome, params, nullptr);
    ASSERT_NE(bare.perforatedLiner, nullptr);
    EXPECT_EQ(bare.perforatedLiner->GetNumberOfCells(), dome->GetNumberOfCells());
    EXPECT_EQ(bare.inputHoleCount, 1);
    EXPECT_EQ(bare.newHoleCount, 0);
    EXPECT_NEAR(bare.removedAreaMm2, 0.0, 1e-9);
    EXPECT_TRUE(bare.log.empty()) << bare.log.front();
    EXPECT_EQ(bare.linerNonManifoldEdges, 0);
    EXPECT_EQ(bare.linerPinchVertices, 0);
    EXPECT_TRUE(bare.manifold);
    EXPECT_FALSE(bare.valid) << "no solid, no helmet";
    EXPECT_FALSE(bare.watertight);
    EXPECT_EQ(bare.shell, nullptr);
    // Vents off: only the cap is described.
    EXPECT_NEAR(bare.ventPlan.capRadiusMm, 80.0, 0.2);
    EXPECT_DOUBLE_EQ(bare.ventPlan.pitchMm, 16.0);
    EXPECT_GT(bare.ventPlan.capAreaMm2, 0.0);
    EXPECT_EQ(bare.ventPlan.capacity, 0);
    EXPECT_EQ(dome->GetNumberOfPoints(), 20 * 64 + 1); // input untouched
}

TEST(HelmetAssembly, GeneratedSlotsSitOnTheSidesOfTheLiner)
{
    auto dome = assemblyDome(20, 64);
    HelmetAssemblyParams params = assemblyBareParams();
    params.autoSites = true;
    const auto requests = generatedSlotRequests(dome, params);
    ASSERT_EQ(requests.size(), 2u);
    double b[6];
    dome->GetBounds(b);
    EXPECT_NEAR(requests[0].centre[0], b[0] + 0.08 * (b[1] - b[0]), 1e-9);
    EXPECT_NEAR(requests[1].centre[0], b[0] + 0.92 * (b[1] - b[0]), 1e-9);
    EXPECT_NEAR(requests[0].centre[1], (b[2] + b[3]) / 2.0, 1e-9);
    EXPECT_NEAR(requests[1].centre[2], b[4] + 0.35 * (b[5] - b[4]), 1e-9);
    EXPECT_DOUBLE_EQ(requests[0].lengthMm, 20.0);
    EXPECT_DOUBLE_EQ(requests[0].widthMm, 4.0);
    EXPECT_DOUBLE_EQ(requests[0].depthMm, 15.0);

    params.anchorPoints = {{-79, 0, 20}, {79, 0, 20}, {0, 79, 20}};
    EXPECT_EQ(generatedSlotRequests(dome, params).size(), 3u);

    // The two generated sites open as two slots through the side walls.
    params.anchorPoints.clear();
    const HelmetAssemblyResult result = assembleLinerAndOpenings(dome, params, nullptr);
    EXPECT_TRUE(result.slotPlan.sitesGenerated);
    EXPECT_EQ(result.slotPlan.requestedCount, 2);
    ASSERT_EQ(result.keptSlotCount, 2);
    EXPECT_EQ(result.newHoleCount, 2);
    for (const StrapSlotPlan& slot : result.slotPlan.slotList) {
        EXPECT_NEAR(slot.openedAreaMm2, 16.0 * 4.0 + M_PI * 4.0, 6.0);
        EXPECT_GT(slot.axis[0] * slot.centre[0] + slot.axis[2] * slot.centre[2], 0.0); // outward
    }
    EXPECT_NEAR(result.slotOpenAreaMm2,
                result.slotPlan.slotList[0].openedAreaMm2 + result.slotPlan.slotList[1].openedAreaMm2, 1e-9);
    EXPECT_NEAR(result.removedAreaMm2, result.slotOpenAreaMm2, 0.1 * result.slotOpenAreaMm2);
}

TEST(LinerCut, AVentAcrossTheTrimLineMergesWithItAndOwnsNoHole)
{
    auto liner = prepareAssemblyLiner(assemblyDome(24, 80));
    const LinerContext context = buildLinerContext(liner);
    // One vent on the rim and one on the crown, cut as the assembly cuts them.
    VentPlan rim;
    rim.centre = {80, 0, 0};
    rim.normal = {1, 0, 0};
    rim.radiusMm = 5.0;
    VentPlan crown;
    crown.centre = {0, 0, 80};
    crown.normal = {0, 0, 1};
    crown.radiusMm = 5.0;
    int regions = 0;
    auto cut = cutPrepared(liner, {makeVentTool(rim), makeVentTool(crown)}, &regions);
    EXPECT_EQ(regions, 1);
    const auto holes = collectBoundaryHoles(cut);
    ASSERT_EQ(holes.size(), 2u); // the notched trim line and the crown vent
    const HoleSiteMatch match = matchHolesToSites(holes, {}, {rim, crown});
    EXPECT_EQ(match.ventHoleCounts, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(match.unmatchedCount, 1);
    EXPECT_EQ(static_cast<int>(context.holes.size()), match.unmatchedCount);
    // The trim line swaps 10 mm of rim for the half circle of the notch.
    EXPECT_NEAR(holes[0].perimeterMm - context.holes[0].perimeterMm, 5.0 * M_PI - 10.0, 1.5);
}

TEST(HelmetAssembly, OverlappingSlotsOpenOneHoleAndOnlyTheNearerSlotIsKept)
{
    auto dome = assemblyDome(24, 80);
    HelmetAssemblyParams params = assemblyBareParams();
    // Two slots along x on the crown: -12..8 and -7..23 give one hole centred near x = 5.5.
    params.siteRequests = {{{-2, 0, 80}, {1, 0, 0}, {0, 0, 0}, 20, 4, 15},
                           {{8, 0, 80}, {1, 0, 0}, {0, 0, 0}, 30, 4, 15}};
    const HelmetAssemblyResult result = assembleLinerAndOpenings(dome, params, nullptr);
    EXPECT_FALSE(result.slotPlan.sitesGenerated);
    EXPECT_EQ(result.slotPlan.requestedCount, 2);
    EXPECT_EQ(result.newHoleCount, 1);
    EXPECT_EQ(result.slotPlan.lostInCutCount, 1);
    ASSERT_EQ(result.keptSlotCount, 1);
    // The merged hole goes to the slot nearer its centroid; the other is dropped by name.
    const auto holes = collectBoundaryHoles(result.perforatedLiner);
    ASSERT_EQ(holes.size(), 2u);
    const Vec3& centroid = holes[1].centroid;
    const bool firstNearer = std::abs(centroid[0] + 2.0) < std::abs(centroid[0] - 8.0);
    const StrapSlotPlan& kept = result.slotPlan.slotList[0];
    EXPECT_NEAR(kept.centre[0], firstNearer ? -2.0 : 8.0, 0.1);
    EXPECT_DOUBLE_EQ(kept.lengthMm, firstNearer ? 20.0 : 30.0);
    // The union: straight from x = -10 to 21, 4 wide, and the two half-circle ends.
    const double unionArea = 31.0 * 4.0 + M_PI * 4.0;
    EXPECT_NEAR(kept.openedAreaMm2, unionArea, 0.08 * unionArea);
    EXPECT_NEAR(holes[1].perimeterMm, 2.0 * 31.0 + 4.0 * M_PI, 1.0);
    const std::string droppedPrefix = firstNearer ? "Yuva (8.0, " : "Yuva (-2.0, ";
    const auto dropped = std::find_if(result.log.begin(), result.log.end(), [&](const std::string& line) {
        return line.rfind(droppedPrefix, 0) == 0 &&
               line.find(") ayrı delik döngüsü vermedi (kesmedi ya da başka açıklıkla birleşti), atıldı") !=
                   std::string::npos;
    });
    EXPECT_NE(dropped, result.log.end());
    EXPECT_TRUE(assemblyLogHas(result.log, "2 yuva planlandı, 1 ayrı delik ölçüldü"));
    EXPECT_FALSE(assemblyLogHas(result.log, "Site'a eşlenmeyen")); // the trim line is still the only stray
}

TEST(HelmetAssembly, FullAssemblyOnAScanLikeLinerBuildsAValidShell)
{
    auto dome = assemblyDome(30, 96);
    corpus::addScanNoise(dome, 0.25, 0.1, 3);
    HelmetAssemblyParams params;
    params.solidParams = assemblySolidParams();
    params.requestedVents = 8;
    params.materialDensity = 1.01;
    const HelmetAssemblyResult result = assembleLinerAndOpenings(dome, params, nullptr);
    ASSERT_NE(result.perforatedLiner, nullptr);
    EXPECT_TRUE(result.slotPlan.sitesGenerated);
    EXPECT_EQ(result.keptSlotCount, 2);
    EXPECT_GE(result.keptVentCount, 4);
    EXPECT_EQ(result.keptVentCount + result.ventPlan.notCutCount,
              result.ventPlan.targetCount - result.ventPlan.missedCount - result.ventPlan.blockedCount -
                  result.ventPlan.smallRadiusCount - result.ventPlan.dedupCount);
    EXPECT_EQ(result.newHoleCount, result.keptSlotCount + result.keptVentCount);
    for (const VentPlan& vent : result.ventPlan.vents) {
        EXPECT_NEAR(vent.openedAreaMm2, M_PI * vent.radiusMm * vent.radiusMm,
                    0.12 * M_PI * vent.radiusMm * vent.radiusMm);
    }
    EXPECT_NEAR(result.ventOpenAreaRatio, result.ventOpenAreaMm2 / result.ventPlan.capAreaMm2, 1e-12);
    EXPECT_EQ(result.linerPinchVertices, 0);
    // Cells the clip collapses are dropped, not left behind as stray lines.
    EXPECT_EQ(result.perforatedLiner->GetNumberOfLines(), 0);
    EXPECT_EQ(result.perforatedLiner->GetNumberOfVerts(), 0);
    EXPECT_EQ(result.linerNonManifoldEdges, 0);
    ASSERT_NE(result.shell, nullptr);
    EXPECT_EQ(result.shell.Get(), result.solidResult.solid.Get());
    EXPECT_EQ(result.shellBoundaryEdges, 0);
    EXPECT_TRUE(result.watertight);
    EXPECT_TRUE(result.manifold);
    EXPECT_EQ(result.valid, result.solidResult.valid);
    EXPECT_TRUE(result.valid);
    // A 3 to 4 mm wall over about 2 pi 80^2 mm^2 of dome.
    const double area = 2.0 * M_PI * 80.0 * 80.0;
    EXPECT_GT(result.shellVolumeCc, area * 2.5 / 1000.0);
    EXPECT_LT(result.shellVolumeCc, area * 4.5 / 1000.0);
    EXPECT_NEAR(result.shellMassG, result.shellVolumeCc * 1.01, 1e-9);
    // Written as a file, no two of its triangles cross: this test's own reader counts none,
    // also over the crown, where the noisy dome's triangles meet in a fan.
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("shell.stl")).toStdString();
    test::writeBinaryStl(result.shell, path);
    EXPECT_EQ(test::countStlCrossings(path), 0);
    // The solid builder's lines follow the planners' in the result log.
    for (const std::string& line : result.solidResult.log) {
        EXPECT_NE(std::find(result.log.begin(), result.log.end(), line), result.log.end());
    }

    params.materialDensity = 0.0;
    params.ventsEnabled = false;
    const HelmetAssemblyResult weightless = assembleLinerAndOpenings(dome, params, nullptr);
    EXPECT_GT(weightless.shellVolumeCc, 0.0);
    EXPECT_EQ(weightless.shellMassG, 0.0);
}

TEST(HelmetAssembly, AShellInTwoPiecesIsNotValid)
{
    // Two liners side by side, 300 mm apart: each closes into a solid of its own.
    auto first = assemblyDome(16, 48);
    auto second = vtkSmartPointer<vtkPolyData>::New();
    second->DeepCopy(first);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        second->GetPoints()->SetPoint(i, p[0] + 300.0, p[1], p[2]);
    }
    HelmetAssemblyParams params = assemblyBareParams();
    params.buildSolid = true;
    const HelmetAssemblyResult result = assembleLinerAndOpenings(corpus::twoShells(first, second), params, nullptr);
    ASSERT_NE(result.shell, nullptr);
    EXPECT_EQ(result.solidResult.partCount, 2);
    EXPECT_FALSE(result.valid);

    // One of them alone is one closed part and valid.
    const HelmetAssemblyResult single = assembleLinerAndOpenings(first, params, nullptr);
    ASSERT_NE(single.shell, nullptr);
    EXPECT_EQ(single.solidResult.partCount, 1);
    EXPECT_EQ(single.valid, single.solidResult.valid && single.watertight && single.manifold);
}

TEST(HelmetAssembly, ACutThatSplitsOrEmptiesTheLinerIsReported)
{
    // Four slots fencing in the middle of a plate: the fenced square falls off, the fence is
    // one opening, which goes to the first slot; the other three are dropped.
    HelmetAssemblyParams params = assemblyBareParams();
    const Vec3 up{0, 0, 1};
    params.siteRequests = {{{0, 6, 0}, {1, 0, 0}, up, 16, 2, 10},
                           {{0, -6, 0}, {1, 0, 0}, up, 16, 2, 10},
                           {{6, 0, 0}, {0, 1, 0}, up, 16, 2, 10},
                           {{-6, 0, 0}, {0, 1, 0}, up, 16, 2, 10}};
    const HelmetAssemblyResult fenced = assembleLinerAndOpenings(corpus::flatGrid(40, 1.0), params, nullptr);
    EXPECT_NE(
        std::find(fenced.log.begin(), fenced.log.end(), "Kesim iç yüzeyi 2 parçaya böldü; en büyük parça tutuldu"),
        fenced.log.end());
    EXPECT_EQ(fenced.keptSlotCount, 1);
    EXPECT_EQ(fenced.slotPlan.lostInCutCount, 3);
    EXPECT_EQ(fenced.newHoleCount, 1);
    EXPECT_NEAR(fenced.removedAreaMm2, 14.0 * 14.0, 14.0); // the fence and the square inside it
    EXPECT_TRUE(assemblyLogHas(fenced.log, "4 yuva planlandı, 1 ayrı delik ölçüldü"));

    // A slot larger than a small closed liner cuts it away entirely.
    params.siteRequests = {{{0, 0, 5}, {1, 0, 0}, up, 40, 30, 40}};
    const HelmetAssemblyResult emptied = assembleLinerAndOpenings(corpus::sphere(5.0, 8, 16), params, nullptr);
    EXPECT_EQ(emptied.slotPlan.requestedCount, 1);
    EXPECT_TRUE(emptied.slotPlan.slotList.empty());
    EXPECT_EQ(emptied.log.back(), "Delik açımı iç yüzeyi boşalttı");
    EXPECT_FALSE(emptied.valid);
    EXPECT_EQ(emptied.shell, nullptr);
    EXPECT_EQ(emptied.linerPinchVertices, -1);
}

TEST(LinerCut, OnlyLinersCoarserThanTheToolsAreRefined)
{
    // On a grid every cut point lies on an edge of the triangles it was cut from: with no
    // refinement that is a grid line or a cell diagonal; refinement adds edges between midpoints.
    const auto offGridEdges = [](vtkPolyData* mesh, double spacing) {
        int count = 0;
        const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double x = mesh->GetPoint(i)[0] / spacing;
            const double y = mesh->GetPoint(i)[1] / spacing;
            count += (whole(x) || whole(y) || whole(x - y) || whole(x + y)) ? 0 : 1;
        }
        return count;
    };
    struct Case {
        int cells;
        double spacing;
        bool refined;
    } cases[] = {{32, 1.25, false}, {14, 3.0, true}}; // mean edge 1.25 <= 1.5 h (diagonals longer), 3 > 1.5 h
    for (const auto& c : cases) {
        auto plate = prepareAssemblyLiner(corpus::flatGrid(c.cells, c.spacing));
        auto cut = cutPrepared(plate, {makeSlotTool({0.3, 0.2, 0}, {0, 0, 1}, {1, 0, 0}, 12, 4, 10)}, nullptr);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(offGridEdges(cut, c.spacing) > 0, c.refined) << c.spacing;
        const double slotArea = 8.0 * 4.0 + M_PI * 4.0;
        EXPECT_NEAR(surfaceArea(plate) - surfaceArea(cut), slotArea, (c.refined ? 0.1 : 0.15) * slotArea);
    }
}
