#include "tools/helmet/HelmetTargetHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/tools/ToolEvents.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceAsymmetry.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/helmet/ZoneClearance.h"
#include "mesh/Marker.h"
#include "mesh/MarkerHandler.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshModelStores.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ManualDispatcher.h"
#include "support/PlagiocephalicHead.h"
#include "support/PlagiocephalicOutline.h"
#include "support/ScanLikeInfantHead.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "tools/helmet/CurvatureHeatmapHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/panels/ClearanceRamp.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkScalarsToColors.h>
#include <vtkStripper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

vtkSmartPointer<vtkPolyData> flattenedHead()
{
    return test::plagiocephalicHead(60, 120, 0.1, 17);
}

// The CVAI of that head's widest section from its diagonals, 30 degrees either side of the
// front axis: the ellipse's radius (half-axes 70 across, 85 along) shrunk by the flattening.
double flattenedHeadCvaiPct()
{
    const auto radius = [](double angle) {
        const double ellipse =
            1.0 / std::sqrt(std::pow(std::sin(angle) / 70.0, 2) + std::pow(std::cos(angle) / 85.0, 2));
        const double w = std::max(0.0, std::cos(angle - 0.75 * M_PI));
        return ellipse * (1.0 - 0.1 * w * w);
    };
    const double first = radius(M_PI / 6.0) + radius(M_PI / 6.0 + M_PI);
    const double second = radius(5.0 * M_PI / 6.0) + radius(5.0 * M_PI / 6.0 + M_PI);
    return std::abs(first - second) / std::min(first, second) * 100.0;
}

struct TargetScene {
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    commandtest::FakeSceneView view;
    core::CommandManager history{events.bus.get()};
    test::ManualDispatcher dispatcher;
    session::DesignSession design;
    vtkSmartPointer<vtkPolyData> scan;
    std::unique_ptr<HelmetTargetHandler> handler;
    std::shared_ptr<std::vector<TargetShapeGeneratedEvent>> generated = events.record<TargetShapeGeneratedEvent>();
    std::shared_ptr<std::vector<HelmetTargetCommittedEvent>> committed = events.record<HelmetTargetCommittedEvent>();
    std::unique_ptr<HelmetShellPipelineHandler> zonesPipeline;

    explicit TargetScene(vtkSmartPointer<vtkPolyData> head = flattenedHead())
        : scan(std::move(head))
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(scan));
        handler = std::make_unique<HelmetTargetHandler>(deps());
        handler->subscribeToEvents();
    }
    ~TargetScene()
    {
        handler->waitForTarget();
        if (zonesPipeline) {
            zonesPipeline->waitForStep();
        }
    }

    HelmetPipelineDeps deps()
    {
        HelmetPipelineDeps d;
        d.bus = events.bus.get();
        d.design = &design;
        d.meshModule = &module;
        d.commands = &history;
        d.dispatcher = &dispatcher;
        d.view = &view;
        return d;
    }

    void request(bool live, double targetCvai = 3.5, double growthAllowanceMm = 10.0, double targetCi = 0.0,
                 double symmetry = 1.0)
    {
        ui::HelmetTargetApplyRequestedEvent e;
        e.targetCiPct = targetCi;
        e.sym = symmetry;
        e.requestId = live ? "helmet-target-live-1" : "helmet-target-1";
        e.targetCvaiPct = targetCvai;
        e.shellOffsetMm = growthAllowanceMm;
        e.live = live;
        events.bus->publish(e);
    }

    // The ears at (+-earHalfWidthMm, 0, z) and the nasion at (0, noseY, z), then the zones
    // applied with the zones page's defaults by the pipeline's handler; its answers.
    std::shared_ptr<std::vector<HelmetZonesAppliedEvent>> applyPageZones(double earHalfWidthMm, double noseY, double z)
    {
        mesh::HeadMarkerHandler& markers = *module.headMarkerHandler();
        mesh::placeHeadMarker(markers, 3, -earHalfWidthMm, 0.0, z);
        mesh::placeHeadMarker(markers, 4, earHalfWidthMm, 0.0, z);
        mesh::placeHeadMarker(markers, 5, 0.0, noseY, z);
        auto zones = events.record<HelmetZonesAppliedEvent>();
        zonesPipeline = std::make_unique<HelmetShellPipelineHandler>(deps());
        zonesPipeline->subscribeToEvents();
        events.bus->publish(ui::HelmetZonesApplyRequestedEvent{"helmet-zones-1", 1.5, 2.5, 6.0, 8.0, 8.0});
        zonesPipeline->waitForStep();
        dispatcher.runAll();
        return zones;
    }

    // Delivers posted results until no step runs any more.
    void settle()
    {
        for (int round = 0; round < 10; ++round) {
            handler->waitForTarget();
            dispatcher.runAll();
            if (!handler->running()) {
                return;
            }
        }
    }
};

// The result names the growth allowance the request asked for (the cranial page's slider),
// not how far the target grew to correct the flat side: at 0 mm it says 0 though the flat
// quadrant grew by millimetres. A request that leaves the allowance unchosen gets the chain's
// 10 mm. A result more than half a point above the target CVAI asked for is reported short.
TEST(HelmetTargetHandler, ReportsTheGrowthAllowanceAskedForNotTheReshaping)
{
    struct Case {
        double askedMm;
        double targetCvaiPct;
        double reportedMm;
    };
    for (const Case& c : {Case{0.0, 3.5, 0.0}, Case{6.0, 3.5, 6.0}, Case{-1.0, 0.0, 10.0}}) {
        SCOPED_TRACE(c.askedMm);
        TargetScene scene;
        scene.request(false, c.targetCvaiPct, c.askedMm);
        scene.settle();
        ASSERT_EQ(scene.generated->size(), 1u);
        const TargetShapeGeneratedEvent& result = scene.generated->back();
        ASSERT_TRUE(result.success);
        ASSERT_EQ(result.strategy, "GrowthShell");
        EXPECT_DOUBLE_EQ(result.growthAllowanceMm, c.reportedMm);
        EXPECT_GT(result.gapLegendMm, 1.0) << "the flat quadrant still grows";
        EXPECT_DOUBLE_EQ(result.targetCvaiPct, c.targetCvaiPct);
        const double measuredAfter =
            geometry::head::computeSliceAsymmetryPercent(scene.module.meshHandler()->getMesh(kTargetMeshName)->polyData,
                                                         geometry::head::headSliceMeasurer())
                .asymmetryPercent;
        EXPECT_EQ(result.shortOfTarget, measuredAfter > c.targetCvaiPct + 0.5) << measuredAfter;
    }
}

TEST(HelmetTargetHandler, GrowsAFlattenedHeadToTheTargetAsymmetry)
{
    TargetScene scene;
    scene.request(false, 3.5);
    scene.settle();
    ASSERT_EQ(scene.generated->size(), 1u);
    const TargetShapeGeneratedEvent& result = scene.generated->back();
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.strategy, "GrowthShell");
    EXPECT_NEAR(result.cvaiBeforePct, flattenedHeadCvaiPct(), 0.25);
    EXPECT_LE(result.cvaiAfterPct, 3.5 + 0.5);
    EXPECT_DOUBLE_EQ(result.growthAllowanceMm, 10.0) << "the allowance asked for";
    mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->polyData->GetNumberOfPoints(), scene.scan->GetNumberOfPoints());
    const session::DesignSnapshot design = scene.design.snapshot();
    EXPECT_TRUE(design.hasTarget);
    EXPECT_EQ(design.targetMethod, "GrowthShell");
    // The design report's cranial table: the scan's and the target's measures.
    ASSERT_TRUE(design.calvariaMetrics.valid);
    ASSERT_TRUE(design.targetMetrics.valid);
    EXPECT_NEAR(design.calvariaMetrics.cvai, flattenedHeadCvaiPct(), 0.5);
    EXPECT_LE(design.targetMetrics.cvai, 3.5 + 0.5);
    EXPECT_NEAR(design.calvariaMetrics.cephalicIndex, 70.0 / 85.0 * 100.0, 2.0);
    // The result's figures are those of the cranial page's measure of the scan and the target.
    const geometry::head::SliceAsymmetryResult scanOnPage =
        geometry::head::computeSliceAsymmetryPercent(scene.scan, geometry::head::headSliceMeasurer());
    ASSERT_TRUE(scanOnPage.valid);
    EXPECT_DOUBLE_EQ(result.cvaiBeforePct, scanOnPage.asymmetryPercent);
    EXPECT_DOUBLE_EQ(result.cvaiBeforePct, design.calvariaMetrics.cvai);
    EXPECT_DOUBLE_EQ(result.cvaiAfterPct,
                     geometry::head::computeSliceAsymmetryPercent(target->polyData, geometry::head::headSliceMeasurer())
                         .asymmetryPercent);
    EXPECT_GT(design.targetMetrics.circumference, design.calvariaMetrics.circumference) << "the target grows";
    ASSERT_TRUE(scene.design.headSurface());
    EXPECT_EQ(scene.design.headSurface()->GetNumberOfPoints(), scene.scan->GetNumberOfPoints());

    // The clearance map: room to grow behind the flat quadrant, nothing pressing into the scan.
    EXPECT_TRUE(result.clearanceLegend);
    EXPECT_GT(result.gapLegendMm, 1.0);
    EXPECT_LT(result.pressureLegendMm, 0.05);
    EXPECT_TRUE(target->mapper->GetScalarVisibility()) << "shown at once: the page's switch starts ticked";
    scene.events.bus->publish(ui::HelmetClearanceMapToggledEvent{true});
    EXPECT_TRUE(target->mapper->GetScalarVisibility());
    EXPECT_STREQ(target->mapper->GetArrayName(), "HelmetReliefMm");
    EXPECT_DOUBLE_EQ(target->mapper->GetLookupTable()->GetRange()[1], std::max(1.0, result.gapLegendMm));
    // In the colours of the page's legend, from no room to the most.
    const double top = std::max(1.0, result.gapLegendMm);
    for (const double share : {0.0, 0.3, 0.5, 0.8, 1.0}) {
        double shown[3];
        target->mapper->GetLookupTable()->GetColor(share * top, shown);
        const std::array<double, 3> legend = ui::clearanceRampColour(share);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(shown[c], legend[static_cast<std::size_t>(c)], 0.01) << share << " of the range";
        }
    }
    scene.events.bus->publish(ui::HelmetClearanceMapToggledEvent{false});
    EXPECT_FALSE(target->mapper->GetScalarVisibility());

    // Confirmed, the target is the working mesh without its relief.
    scene.events.bus->publish(ui::HelmetTargetCommitRequestedEvent{});
    mesh::Mesh* working = scene.module.meshHandler()->getMesh("default");
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->polyData->GetNumberOfPoints(), scene.scan->GetNumberOfPoints());
    EXPECT_EQ(working->polyData->GetPointData()->GetArray("HelmetReliefMm"), nullptr);
    EXPECT_TRUE(scene.design.snapshot().targetCommitted);
}

namespace {

// The longest closed loop of the mesh's cut at height z, as the test's own cutter finds it.
std::vector<std::array<double, 2>> outlineAt(vtkPolyData* mesh, double z)
{
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    vtkNew<vtkStripper> stripper;
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    std::vector<std::array<double, 2>> longest;
    double longestLength = 0.0;
    vtkNew<vtkIdList> ids;
    for (vtkCellArray* cells = lines->GetLines(); cells->GetNextCell(ids);) {
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 4)
            continue;
        // A closed loop ends where it began (on the same point, or on a copy of it).
        double first[3];
        double last[3];
        lines->GetPoint(ids->GetId(0), first);
        lines->GetPoint(ids->GetId(n - 1), last);
        if (std::hypot(first[0] - last[0], first[1] - last[1]) > 1e-6)
            continue;
        std::vector<std::array<double, 2>> loop;
        double length = 0.0;
        for (vtkIdType k = 0; k + 1 < n; ++k) {
            double p[3];
            double q[3];
            lines->GetPoint(ids->GetId(k), p);
            lines->GetPoint(ids->GetId(k + 1), q);
            loop.push_back({p[0], p[1]});
            length += std::hypot(q[0] - p[0], q[1] - p[1]);
        }
        if (length > longestLength) {
            longestLength = length;
            longest = std::move(loop);
        }
    }
    return longest;
}

} // namespace

// The result's CVAI after is the built target's, on the slice the scan's CVAI is measured on,
// read with the test's own cut. On the scan-like head (widest low above its neck, where the
// target's growth has not begun) the grown target's own widest slice lies higher: compared
// there the result claimed 2.2 -> 0.5 % though the scan's slice did not change.
TEST(HelmetTargetHandler, TheTargetsCvaiIsTheBuiltTargetsOnTheScansSlice)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> head;
        double targetCvaiPct;
    };
    const Case cases[] = {{"scan-like head, goal 0 %", test::scanLikeInfantHead(120, 400, 3u), 0.0},
                          {"moderate flattening, goal 1 %", test::plagiocephalicHead(60, 120, 0.1708, 5, true), 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetScene scene(c.head);
        // The page's defaults: no growth allowance, a target CI of 82 %.
        scene.request(false, c.targetCvaiPct, 0.0, 82.0);
        scene.settle();
        ASSERT_EQ(scene.generated->size(), 1u);
        const TargetShapeGeneratedEvent& result = scene.generated->back();
        ASSERT_TRUE(result.success);
        mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
        ASSERT_NE(target, nullptr);
        const geometry::head::MaxCircumferenceScanResult scanSlice = geometry::head::scanMaxCircumference(scene.scan);
        ASSERT_TRUE(scanSlice.found);
        const double z = scanSlice.slice.cutZ;
        const test::OutlineMeasures before = test::outlineMeasures(outlineAt(scene.scan, z));
        const test::OutlineMeasures after = test::outlineMeasures(outlineAt(target->polyData, z));
        ASSERT_GT(before.circumference, 300.0);
        ASSERT_GT(after.circumference, 300.0);
        EXPECT_NEAR(result.cvaiBeforePct, before.cvai, 0.02);
        EXPECT_NEAR(result.cvaiAfterPct, after.cvai, 0.02);
        EXPECT_NEAR(scene.design.snapshot().targetMetrics.cvai, after.cvai, 0.02) << "the report's figure";
        EXPECT_NEAR(scene.design.snapshot().targetMetrics.circumference, after.circumference, 1.0);
        // The scan's own figures are its widest slice's, as the cranial reports read it.
        const geometry::head::CranialDeformityAssessment widest =
            geometry::head::assessCranialDeformity(scene.scan, geometry::head::EarLandmarks{});
        EXPECT_DOUBLE_EQ(scene.design.snapshot().calvariaMetrics.cvai, widest.cvai);
        EXPECT_FALSE(scene.design.snapshot().calvariaOnTargetSlice.valid) << "the target fits the widest slice";
        std::printf("[ note ] %s: slice at z %.1f; result %.2f -> %.2f %%, own cut %.2f -> %.2f %%\n", c.name, z,
                    result.cvaiBeforePct, result.cvaiAfterPct, before.cvai, after.cvai);
    }
}

namespace {

// The head as the alignment step leaves it: landmarks put on the scan's surface where a hand
// puts them (the ears at its sides, the nasion in front, all a fifth of its height above the
// neck rim; the nasion `nasionRiseMm` higher), then the head moved into their frame. The
// scan's markers end where the alignment put them.
void alignOnHandPlacedLandmarks(vtkPolyData* head, double nasionRiseMm, mesh::HeadMarkerHandler& sceneMarkers)
{
    double bounds[6];
    head->GetBounds(bounds);
    const double level = bounds[4] + 0.2 * (bounds[5] - bounds[4]);
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(head);
    locator->BuildLocator();
    auto markers = std::make_shared<mesh::HeadMarkerHandler>();
    const double wanted[3][3] = {
        {bounds[0] - 5.0, 0.0, level}, {bounds[1] + 5.0, 0.0, level}, {0.0, bounds[3] + 5.0, level + nasionRiseMm}};
    for (int i = 0; i < 3; ++i) {
        double p[3];
        head->GetPoint(locator->FindClosestPoint(wanted[i]), p);
        mesh::placeHeadMarker(*markers, 3 + i, p[0], p[1], p[2]);
    }
    tools::headanalysis::HeadAlignmentHandler alignment(markers);
    ASSERT_TRUE(alignment.applyHeadAlignment(head, markers));
    for (const auto& marker : markers->markers) {
        mesh::placeHeadMarker(sceneMarkers, marker->type, marker->position[0], marker->position[1],
                              marker->position[2]);
    }
}

// A target request as the cranial page sends it: the scan's figures it shows, the sliders'
// targets, no growth allowance.
ui::HelmetTargetApplyRequestedEvent pageTargetRequest(double currentCvai, double currentCi, double targetCvai,
                                                      double targetCi)
{
    ui::HelmetTargetApplyRequestedEvent request;
    request.requestId = "helmet-target-1";
    request.sym = 1.0;
    request.ratio = 1.0;
    request.currentCvai = currentCvai;
    request.currentCi = currentCi;
    request.targetCvaiPct = targetCvai;
    request.targetCiPct = targetCi;
    request.shellOffsetMm = 0.0;
    return request;
}

// The highest point of the surface's open edges, as the test's own edge filter finds them.
double highestOpenEdge(vtkPolyData* surface)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(surface);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    double bounds[6];
    edges->GetOutput()->GetBounds(bounds);
    return edges->GetOutput()->GetNumberOfPoints() > 0 ? bounds[5] : -1e300;
}

} // namespace

// Heads aligned on hand-placed landmarks and their targets built as the cranial page asks
// (the slider seeded at the measured CVAI for an asymmetric head, the CI at the measured
// index, no growth allowance), both read with the test's own cut at the scan's widest slice.
// A nasion placed higher than the ears tilts the head back in its frame, so its open neck
// rim rises at the back to the widest level: the widest slice was taken across the rim (an
// outline bridged over the opening), and the target's rim, lifted where the fold relaxation
// smoothed its wandering neck, crossed that slice too; the result said 0.3 -> 4.1 % of a head
// whose target is as symmetric as the scan. Then the target's rim, lifted 3 mm by the fold
// relaxation, moved the comparison above the page's slice: "1.96 -> 0.16 %" while the page said
// 0.40 % for the scan. Then the page's slice, 0.7 mm above the rim's top, read 0.90 % on the scan
// and 1.49 % on the target: the relaxation of the rim's folds slid the skin above them over its
// noise, and the spectral smoothing carried the outlines bridged over the opening below into
// the slices above (0.40 % on the scan, 1.29 % on the target before the relaxation).
TEST(HelmetTargetHandler, ATargetOfAHeadAlignedOnHandPlacedLandmarksIsNoMoreAsymmetricThanTheScan)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> head;
        double nasionRiseMm;
        double goalPct; // negative: the measured CVAI, as the page seeds it
    };
    const Case cases[] = {
        {"scan-like head, landmarks level", test::scanLikeInfantHead(250, 400, 7u), 0.0, -1.0},
        {"scan-like head, nasion 10 mm high", test::scanLikeInfantHead(250, 400, 7u), 10.0, -1.0},
        {"scan-like head, nasion 20 mm high", test::scanLikeInfantHead(250, 400, 7u), 20.0, -1.0},
        {"clean open head, nasion 20 mm high", test::plagiocephalicHead(60, 120, 0.0, 5, true), 20.0, -1.0},
        {"plagiocephalic open head, goal 1 %", test::plagiocephalicHead(60, 120, 0.1708, 5, true), 10.0, 1.0},
        {"scan-like head, nasion 10 mm high, goal 0 %", test::scanLikeInfantHead(250, 400, 7u), 10.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh::HeadMarkerHandler markers;
        alignOnHandPlacedLandmarks(c.head, c.nasionRiseMm, markers);
        TargetScene scene(c.head);
        for (const auto& marker : markers.markers) {
            mesh::placeHeadMarker(*scene.module.headMarkerHandler(), marker->type, marker->position[0],
                                  marker->position[1], marker->position[2]);
        }
        const geometry::head::MaxCircumferenceScanResult scanSlice = geometry::head::scanMaxCircumference(scene.scan);
        ASSERT_TRUE(scanSlice.found);
        const test::OutlineMeasures seeded = test::outlineMeasures(outlineAt(scene.scan, scanSlice.slice.cutZ));
        ASSERT_GT(seeded.circumference, 300.0) << "the scan's widest slice is a closed outline of the head";

        scene.events.bus->publish(pageTargetRequest(seeded.cvai, seeded.ci,
                                                    c.goalPct < 0.0 ? std::round(seeded.cvai * 10.0) / 10.0 : c.goalPct,
                                                    std::round(seeded.ci * 10.0) / 10.0));
        scene.settle();
        ASSERT_EQ(scene.generated->size(), 1u);
        const TargetShapeGeneratedEvent& result = scene.generated->back();
        ASSERT_TRUE(result.success);
        mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
        ASSERT_NE(target, nullptr);
        // Both are compared on the scan's widest slice above both open rims.
        const double rims = std::max(highestOpenEdge(scene.scan), highestOpenEdge(target->polyData));
        const geometry::head::MaxCircumferenceScanResult compared =
            geometry::head::scanMaxCircumference(scene.scan, rims);
        ASSERT_TRUE(compared.found);
        const double z = compared.slice.cutZ;
        ASSERT_GT(z, rims);
        const test::OutlineMeasures before = test::outlineMeasures(outlineAt(scene.scan, z));
        const test::OutlineMeasures after = test::outlineMeasures(outlineAt(target->polyData, z));
        ASSERT_GT(before.circumference, 300.0);
        ASSERT_GT(after.circumference, 300.0) << "the target's cut at that height is a closed outline";
        std::printf("[ note ] %s: slice at z %.1f (rims up to %.1f); result %.2f -> %.2f %%, own cut %.2f -> %.2f %%\n",
                    c.name, z, rims, result.cvaiBeforePct, result.cvaiAfterPct, before.cvai, after.cvai);
        EXPECT_NEAR(result.cvaiBeforePct, before.cvai, 0.05);
        EXPECT_NEAR(result.cvaiAfterPct, after.cvai, 0.05);
        // One CVAI for one scan: the target's rim stays below the scan's widest slice, so the
        // result's figure before is the one the page shows for the scan.
        EXPECT_LT(highestOpenEdge(target->polyData), highestOpenEdge(scene.scan) + 0.05);
        EXPECT_NEAR(z, scanSlice.slice.cutZ, 1e-9);
        EXPECT_NEAR(result.cvaiBeforePct, seeded.cvai, 0.05);
        if (c.goalPct < 0.0) {
            // The margin is for what the target is asked for besides: the CI step (the page's
            // index, 80.1 % on its slice, lengthens the field's widest row, 80.8 %, by 0.6 mm)
            // and the smoothing of the page's slice to its two-harmonic model, the scan kept
            // where it lies outside it: 0.04 % at most on these heads.
            EXPECT_LE(after.cvai, before.cvai + 0.1) << "no more asymmetric than the scan";
        } else {
            EXPECT_LT(after.cvai, before.cvai) << "a correction is more symmetric than the scan";
            // Below the growth floor (z 0) the growth fades in; above it the goal is reached.
            if (z > 0.0) {
                EXPECT_LT(after.cvai, before.cvai - 2.0) << "corrected toward the goal";
                EXPECT_LT(after.cvai, c.goalPct + 0.6);
            }
        }
    }
}

// The front-to-back length of an outline: its extent along the head frame's y axis.
double outlineLengthMm(const std::vector<std::array<double, 2>>& outline)
{
    double lowest = 1e300;
    double highest = -1e300;
    for (const std::array<double, 2>& p : outline) {
        lowest = std::min(lowest, p[1]);
        highest = std::max(highest, p[1]);
    }
    return outline.empty() ? 0.0 : highest - lowest;
}

// The cranial page seeds the target CI at the CI it shows for the scan, so a target asked for
// with that CI (and with the scan's CVAI: nothing to correct) is the target built with no CI
// step at all: on the scan's widest slice above both open rims, read with the test's own cut,
// the two lengths agree within 0.1 mm. On the scan-like head aligned with its nasion 20 mm high
// the growth shell's rays read the CI 2 points above the page's figure, and a request equal to
// the page's lengthened the head.
TEST(HelmetTargetHandler, ATargetAskedForTheScansOwnCephalicIndexKeepsTheHeadsLength)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> head;
        double nasionRiseMm;
    };
    const Case cases[] = {
        {"scan-like head, landmarks level", test::scanLikeInfantHead(250, 400, 7u), 0.0},
        {"scan-like head, nasion 10 mm high", test::scanLikeInfantHead(250, 400, 7u), 10.0},
        {"scan-like head, nasion 20 mm high", test::scanLikeInfantHead(250, 400, 7u), 20.0},
        {"clean open head, nasion 20 mm high", test::plagiocephalicHead(60, 120, 0.0, 5, true), 20.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh::HeadMarkerHandler markers;
        alignOnHandPlacedLandmarks(c.head, c.nasionRiseMm, markers);
        TargetScene scene(c.head);
        const geometry::head::SliceAsymmetryResult page =
            geometry::head::computeSliceAsymmetryPercent(scene.scan, geometry::head::headSliceMeasurer());
        ASSERT_TRUE(page.valid);
        // The target for a CI request (0: none), as a copy of the target layer.
        const auto targetFor = [&](double targetCiPct) -> vtkSmartPointer<vtkPolyData> {
            scene.events.bus->publish(
                pageTargetRequest(page.asymmetryPercent, page.ratioPercent, page.asymmetryPercent, targetCiPct));
            scene.settle();
            mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
            if (scene.generated->empty() || !scene.generated->back().success || !target) {
                return nullptr;
            }
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(target->polyData);
            return copy;
        };
        const vtkSmartPointer<vtkPolyData> kept = targetFor(std::round(page.ratioPercent * 10.0) / 10.0);
        const vtkSmartPointer<vtkPolyData> unsteered = targetFor(0.0);
        ASSERT_TRUE(kept && unsteered);
        const double rims = std::max(highestOpenEdge(scene.scan), highestOpenEdge(kept));
        const geometry::head::MaxCircumferenceScanResult compared =
            geometry::head::scanMaxCircumference(scene.scan, rims);
        ASSERT_TRUE(compared.found);
        const double z = compared.slice.cutZ;
        const std::vector<std::array<double, 2>> scanOutline = outlineAt(scene.scan, z);
        const std::vector<std::array<double, 2>> keptOutline = outlineAt(kept, z);
        const std::vector<std::array<double, 2>> unsteeredOutline = outlineAt(unsteered, z);
        for (const auto* outline : {&scanOutline, &keptOutline, &unsteeredOutline}) {
            ASSERT_GT(test::outlineMeasures(*outline).circumference, 300.0)
                << "a closed outline of the head at z " << z;
        }
        std::printf("[ note ] %s: page CI %.2f, slice z %.1f; length: scan %.2f, target %.2f, without the CI step "
                    "%.2f mm\n",
                    c.name, page.ratioPercent, z, outlineLengthMm(scanOutline), outlineLengthMm(keptOutline),
                    outlineLengthMm(unsteeredOutline));
        EXPECT_NEAR(outlineLengthMm(keptOutline), outlineLengthMm(unsteeredOutline), 0.1);
    }
}

TEST(HelmetTargetHandler, TheDesignKeepsTheSlidersTheTargetWasMadeWith)
{
    TargetScene scene;
    EXPECT_DOUBLE_EQ(scene.design.snapshot().targetCiPct, 82.0) << "the default before any target";
    scene.request(false, 3.5, 10.0, 84.0, 0.8);
    scene.settle();
    ASSERT_EQ(scene.generated->size(), 1u);
    ASSERT_TRUE(scene.generated->back().success);
    const session::DesignSnapshot design = scene.design.snapshot();
    EXPECT_DOUBLE_EQ(design.targetCiPct, 84.0);
    EXPECT_DOUBLE_EQ(design.asymmetryCorrection, 0.8);
}

TEST(HelmetTargetHandler, ABurstOfLiveRequestsComputesAtMostTwoAndAnswersTheNewest)
{
    TargetScene scene;
    for (int i = 0; i < 20; ++i) {
        scene.request(true, 3.5 + 0.1 * i);
    }
    scene.settle();
    EXPECT_LE(scene.handler->computedCount(), 2);
    ASSERT_EQ(scene.generated->size(), 1u);
    EXPECT_TRUE(scene.generated->back().success);
    EXPECT_LE(scene.generated->back().cvaiAfterPct, 3.5 + 1.9 + 0.5);
}

TEST(HelmetTargetHandler, CommitUndoRedoSwapTheWorkingMeshAndSayEachTime)
{
    TargetScene scene;
    scene.request(false);
    scene.settle();
    ASSERT_TRUE(scene.generated->back().success);
    const vtkSmartPointer<vtkPolyData> target = scene.module.meshHandler()->getMesh(kTargetMeshName)->polyData;
    ASSERT_TRUE(scene.handler->commitTarget());
    vtkPolyData* working = scene.module.meshHandler()->getMesh("default")->polyData;
    double a[3];
    double b[3];
    working->GetPoint(0, a);
    target->GetPoint(0, b);
    EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3));
    EXPECT_TRUE(scene.design.snapshot().targetCommitted);
    // The layer the target was made from is set aside: the steps that prefer it would
    // otherwise cut it instead of the committed working mesh.
    EXPECT_EQ(scene.module.meshHandler()->getMesh(kTargetMeshName), nullptr);

    ASSERT_TRUE(scene.history.undo());
    ASSERT_NE(scene.module.meshHandler()->getMesh(kTargetMeshName), nullptr);
    EXPECT_EQ(scene.module.meshHandler()->getMesh(kTargetMeshName)->polyData->GetNumberOfPoints(),
              target->GetNumberOfPoints());
    working = scene.module.meshHandler()->getMesh("default")->polyData;
    ASSERT_EQ(working->GetNumberOfPoints(), scene.scan->GetNumberOfPoints());
    for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i) {
        working->GetPoint(i, a);
        scene.scan->GetPoint(i, b);
        ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << i;
    }
    EXPECT_FALSE(scene.design.snapshot().targetCommitted);
    ASSERT_TRUE(scene.history.redo());
    EXPECT_EQ(scene.module.meshHandler()->getMesh(kTargetMeshName), nullptr);
    ASSERT_EQ(scene.committed->size(), 3u);
    EXPECT_TRUE((*scene.committed)[0].committed);
    EXPECT_FALSE((*scene.committed)[1].committed);
    EXPECT_TRUE((*scene.committed)[2].committed);
}

// The zones paint their clearance over the target's relief map; taken back, the target shows
// its relief again as the cranial page's switch says, from the same values in the same ramp.
TEST(HelmetTargetHandler, UndoingTheZonesGivesTheTargetItsReliefMapBack)
{
    for (const bool reliefShown : {true, false}) {
        SCOPED_TRACE(reliefShown ? "relief map on" : "relief map off");
        TargetScene scene;
        scene.request(false, 3.5);
        scene.settle();
        ASSERT_TRUE(scene.generated->back().success);
        scene.events.bus->publish(ui::HelmetClearanceMapToggledEvent{reliefShown});
        mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
        ASSERT_NE(target, nullptr);
        vtkDataArray* relief = target->polyData->GetPointData()->GetArray("HelmetReliefMm");
        ASSERT_NE(relief, nullptr);
        std::vector<double> reliefBefore;
        for (vtkIdType i = 0; i < relief->GetNumberOfTuples(); ++i) {
            reliefBefore.push_back(relief->GetComponent(i, 0));
        }
        const double topBefore = target->mapper->GetLookupTable()->GetRange()[1];

        const auto zones = scene.applyPageZones(70.0, 85.0, 40.0);
        ASSERT_EQ(zones->size(), 1u);
        ASSERT_TRUE(zones->back().success) << zones->back().failureReasonKey;
        ASSERT_TRUE(target->mapper->GetScalarVisibility());
        ASSERT_STREQ(target->mapper->GetArrayName(), "helmetClearanceColors") << "the zones' colours are shown";

        ASSERT_TRUE(scene.history.undo());
        ASSERT_EQ(zones->size(), 2u);
        ASSERT_TRUE(zones->back().undo);
        target = scene.module.meshHandler()->getMesh(kTargetMeshName);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->polyData->GetPointData()->GetArray("helmetClearanceColors"), nullptr);
        EXPECT_EQ(target->mapper->GetScalarVisibility() != 0, reliefShown);
        relief = target->polyData->GetPointData()->GetArray("HelmetReliefMm");
        ASSERT_NE(relief, nullptr);
        ASSERT_EQ(relief->GetNumberOfTuples(), static_cast<vtkIdType>(reliefBefore.size()));
        for (vtkIdType i = 0; i < relief->GetNumberOfTuples(); ++i) {
            const double now = relief->GetComponent(i, 0);
            const double before = reliefBefore[static_cast<std::size_t>(i)];
            ASSERT_TRUE(now == before || (std::isnan(now) && std::isnan(before))) << i;
        }
        if (!reliefShown) {
            continue;
        }
        EXPECT_STREQ(target->mapper->GetArrayName(), "HelmetReliefMm");
        EXPECT_EQ(target->mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
        EXPECT_DOUBLE_EQ(target->mapper->GetLookupTable()->GetRange()[1], topBefore);
        for (const double share : {0.0, 0.5, 1.0}) {
            double shown[3];
            target->mapper->GetLookupTable()->GetColor(share * topBefore, shown);
            const std::array<double, 3> legend = ui::clearanceRampColour(share);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(shown[c], legend[static_cast<std::size_t>(c)], 0.01) << share << " of the range";
            }
        }
    }
}

// Whether the mesh model, which the view, the picking and the cross sections read, holds a
// mesh of the helmet design (the target, the liner, the inner surface, the shell).
std::vector<std::string> helmetMeshesListed(const TargetScene& scene)
{
    std::vector<std::string> listed;
    for (const auto& [name, stored] : scene.module.meshHandler()->meshes()) {
        if (name.rfind("helmet", 0) == 0) {
            listed.push_back(name);
        }
    }
    return listed;
}

// The target, zones and liner offset of the first design, each let finish; whether the liner
// offset succeeded.
bool makeTargetZonesAndLiner(TargetScene& scene)
{
    scene.request(false, 3.5);
    scene.settle();
    if (!scene.generated->back().success) {
        return false;
    }
    const auto zones = scene.applyPageZones(70.0, 85.0, 40.0);
    auto liners = scene.events.record<InnerSurfaceFinishedEvent>();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.zonesPipeline->waitForStep();
    scene.dispatcher.runAll();
    return zones->back().success && !liners->empty() && liners->back().success;
}

// A design started afresh, for a newly loaded scan or for another patient (as the workspace's
// design owner starts it), leaves nothing of the first design's target, liner or inner surface
// in the mesh model or the view; the next target is then built on the scan loaded and shown.
TEST(HelmetTargetHandler, ANewScanOrPatientLeavesNothingOfTheFirstDesignInTheMeshModel)
{
    for (const bool secondScan : {true, false}) {
        SCOPED_TRACE(secondScan ? "second scan loaded" : "another patient");
        TargetScene scene;
        ASSERT_TRUE(makeTargetZonesAndLiner(scene));
        ASSERT_EQ(helmetMeshesListed(scene),
                  (std::vector<std::string>{"helmetLiner", "helmetShellInner", kTargetMeshName}));
        const std::size_t propsBefore = scene.view.props.size();
        vtkActor* firstTarget = scene.module.meshHandler()->getMesh(kTargetMeshName)->actor;
        vtkActor* firstInner = scene.module.meshHandler()->getMesh("helmetShellInner")->actor;
        ASSERT_TRUE(scene.view.hasProp(firstTarget));
        ASSERT_TRUE(scene.view.hasProp(firstInner));

        vtkSmartPointer<vtkPolyData> next = test::plagiocephalicHead(50, 100, 0.08, 23);
        if (secondScan) {
            scene.module.meshHandler()->setMesh("default", mesh::Mesh(next));
            scene.events.bus->publish(
                mesh::DefaultMeshLoadedEvent{QStringLiteral("second.stl"), QStringLiteral("/scans/second.stl")});
            scene.design.startScan("second.stl");
        } else {
            ASSERT_TRUE(scene.design.setPatient("patient-2"));
        }
        scene.events.bus->publish(HelmetDesignStatusChangedEvent{});

        EXPECT_TRUE(helmetMeshesListed(scene).empty()) << helmetMeshesListed(scene).front();
        EXPECT_FALSE(scene.view.hasProp(firstTarget));
        EXPECT_FALSE(scene.view.hasProp(firstInner));
        EXPECT_EQ(scene.view.props.size(), propsBefore - 2);
        ASSERT_NE(scene.module.meshHandler()->getMesh("default"), nullptr);

        // The next design's target, on the scan the workspace holds now.
        const vtkIdType scanPoints = scene.module.meshHandler()->getMesh("default")->polyData->GetNumberOfPoints();
        EXPECT_EQ(scanPoints, secondScan ? next->GetNumberOfPoints() : scene.scan->GetNumberOfPoints());
        scene.request(false, 3.5);
        scene.settle();
        ASSERT_TRUE(scene.generated->back().success) << scene.generated->back().failureReasonKey;
        mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->polyData->GetNumberOfPoints(), scanPoints);
        EXPECT_TRUE(scene.view.hasProp(target->actor));
        EXPECT_TRUE(scene.design.snapshot().hasTarget);
        EXPECT_EQ(helmetMeshesListed(scene), std::vector<std::string>{kTargetMeshName});
    }
}

// A new target, made outside the history, withdraws the liner and the inner surface made on
// the one before: they leave the mesh model and the view, and the new target takes the old
// one's place.
TEST(HelmetTargetHandler, ANewTargetTakesTheLinerAndInnerSurfaceOfTheOldOneOutOfTheMeshModel)
{
    TargetScene scene;
    ASSERT_TRUE(makeTargetZonesAndLiner(scene));
    vtkActor* firstTarget = scene.module.meshHandler()->getMesh(kTargetMeshName)->actor;
    vtkActor* firstInner = scene.module.meshHandler()->getMesh("helmetShellInner")->actor;
    const std::size_t propsBefore = scene.view.props.size();
    scene.request(false, 2.0);
    scene.settle();
    ASSERT_TRUE(scene.generated->back().success);
    EXPECT_FALSE(scene.design.snapshot().linerReady);
    EXPECT_EQ(helmetMeshesListed(scene), std::vector<std::string>{kTargetMeshName});
    EXPECT_FALSE(scene.view.hasProp(firstTarget));
    EXPECT_FALSE(scene.view.hasProp(firstInner));
    EXPECT_TRUE(scene.view.hasProp(scene.module.meshHandler()->getMesh(kTargetMeshName)->actor));
    EXPECT_EQ(scene.view.props.size(), propsBefore - 1);
}

TEST(HelmetTargetHandler, CommitWithoutATargetOrWithARefusingHistoryIsNotReportedDone)
{
    TargetScene scene;
    EXPECT_FALSE(scene.handler->commitTarget());
    scene.request(false);
    scene.settle();
    core::CommandManager::AsyncJobHold other = core::CommandManager::AsyncJobHold::tryAcquire(scene.history);
    ASSERT_TRUE(other);
    EXPECT_FALSE(scene.handler->commitTarget());
    ASSERT_EQ(scene.committed->size(), 2u);
    EXPECT_FALSE(scene.committed->at(0).committed);
    EXPECT_FALSE(scene.committed->at(1).committed);
    EXPECT_FALSE(scene.design.snapshot().targetCommitted);
}

TEST(HelmetTargetHandler, AResultForAScanChangedMeanwhileIsDropped)
{
    TargetScene scene;
    scene.request(false);
    scene.handler->waitForTarget();
    scene.module.meshHandler()->setMesh("default", mesh::Mesh(flattenedHead()));
    scene.dispatcher.runAll();
    ASSERT_EQ(scene.generated->size(), 1u);
    EXPECT_FALSE(scene.generated->back().success);
    EXPECT_EQ(scene.generated->back().failureReasonKey, "hel_err_scan_changed");
    EXPECT_EQ(scene.module.meshHandler()->getMesh(kTargetMeshName), nullptr);
    EXPECT_FALSE(scene.handler->running());
}

TEST(HelmetTargetHandler, ARequestThatCannotStartNamesItsReasonAndComputesNothing)
{
    TargetScene scene;
    core::CommandManager::AsyncJobHold other = core::CommandManager::AsyncJobHold::tryAcquire(scene.history);
    ASSERT_TRUE(other);
    scene.request(false);
    ASSERT_EQ(scene.generated->size(), 1u);
    EXPECT_FALSE(scene.generated->back().success);
    EXPECT_EQ(scene.generated->back().failureReasonKey, "hel_err_history_busy");
    other.release();

    scene.module.meshHandler()->removeMesh("default");
    scene.request(false);
    scene.settle();
    ASSERT_EQ(scene.generated->size(), 2u);
    EXPECT_FALSE(scene.generated->back().success);
    EXPECT_EQ(scene.generated->back().failureReasonKey, "hel_err_target_no_scan");
    EXPECT_EQ(scene.handler->computedCount(), 0);
    EXPECT_EQ(scene.module.meshHandler()->getMesh(kTargetMeshName), nullptr);
}

// A 4 mm bump raised on the left side of the noisy head, and four scan points 18 mm around it
// in loop order.
struct BumpedHead {
    std::array<double, 3> centre{};
    std::vector<std::array<double, 3>> corners;
};

BumpedHead raiseBump(vtkPolyData* head)
{
    vtkNew<vtkPointLocator> locator;
    locator->SetDataSet(head);
    locator->BuildLocator();
    const auto nearest = [&](double x, double y, double z) {
        double p[3];
        head->GetPoint(locator->FindClosestPoint(x, y, z), p);
        return std::array<double, 3>{p[0], p[1], p[2]};
    };
    BumpedHead bumped;
    bumped.centre = nearest(-70.0, 0.0, 70.0);
    const std::array<double, 3>& c = bumped.centre;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double d = std::sqrt(std::pow(p[0] - c[0], 2) + std::pow(p[1] - c[1], 2) + std::pow(p[2] - c[2], 2));
        const double lift = 4.0 * std::exp(-std::pow(d / 6.0, 2));
        const double r[3] = {p[0], p[1], p[2] - 40.0};
        const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        head->GetPoints()->SetPoint(i, p[0] + lift * r[0] / length, p[1] + lift * r[1] / length,
                                    p[2] + lift * r[2] / length);
    }
    head->GetPoints()->Modified();
    head->Modified();
    bumped.corners = {nearest(c[0], c[1] + 18.0, c[2]), nearest(c[0], c[1], c[2] + 18.0),
                      nearest(c[0], c[1] - 18.0, c[2]), nearest(c[0], c[1], c[2] - 18.0)};
    return bumped;
}

std::vector<double> pointsOf(vtkPolyData* surface)
{
    std::vector<double> xyz(static_cast<std::size_t>(3 * surface->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        surface->GetPoint(i, &xyz[static_cast<std::size_t>(3 * i)]);
    }
    return xyz;
}

// The largest move of a point between two copies of the same mesh, within `radius` of the
// centre (inside) or beyond it (outside).
double largestMove(const std::vector<double>& a, const std::vector<double>& b, const std::array<double, 3>& centre,
                   double radius, bool inside)
{
    double largest = 0.0;
    for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        const double d = std::sqrt(std::pow(a[i] - centre[0], 2) + std::pow(a[i + 1] - centre[1], 2) +
                                   std::pow(a[i + 2] - centre[2], 2));
        if ((d <= radius) == inside) {
            largest = std::max(largest, std::sqrt(std::pow(a[i] - b[i], 2) + std::pow(a[i + 1] - b[i + 1], 2) +
                                                  std::pow(a[i + 2] - b[i + 2], 2)));
        }
    }
    return largest;
}

std::vector<double> targetPoints(TargetScene& scene)
{
    mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
    return target && target->polyData ? pointsOf(target->polyData) : std::vector<double>{};
}

TEST(HelmetTargetHandler, BumpRegionsAreDrawnKeptEditedAndDeletedAndTheTargetFollowsThem)
{
    TargetScene scene;
    const BumpedHead bump = raiseBump(scene.module.meshHandler()->getMesh("default")->polyData);
    const auto lists = scene.events.record<HsdBumpRegionListChangedEvent>();
    const auto loops = scene.events.record<HsdBumpRegionLoopStateChangedEvent>();
    const auto tools = scene.events.record<core::ActiveToolChangedEvent>();

    scene.request(false);
    scene.settle();
    ASSERT_TRUE(scene.generated->back().success);
    const std::vector<double> plain = targetPoints(scene);

    scene.events.bus->publish(ui::HsdBumpRegionActivateRequestedEvent{});
    ASSERT_FALSE(tools->empty());
    EXPECT_EQ(tools->back().toolId, core::ToolHsdBumpRegion);
    ASSERT_FALSE(lists->empty());
    EXPECT_EQ(lists->back().count, 0);
    // Each marker and the closing are steps of their own in the history.
    const std::size_t stepsBefore = scene.history.undoStack().size();
    for (const std::array<double, 3>& corner : bump.corners) {
        scene.handler->bumpRegions().addPoint(corner, tools::MarkerLoopRegions::kMarkerSize);
    }
    EXPECT_EQ(scene.history.undoStack().size(), stepsBefore + 4);
    EXPECT_FALSE(scene.handler->bumpRegions().loopClosed());
    scene.events.bus->publish(viewport::HsdBumpRegionCloseRequestedEvent{});
    EXPECT_EQ(scene.history.undoStack().size(), stepsBefore + 5);
    ASSERT_FALSE(loops->empty());
    EXPECT_TRUE(loops->back().closed);
    EXPECT_FALSE(loops->back().editing);

    // Finishing keeps the region and computes the shown target again with the bump flattened:
    // the target changes over the bump and hardly anywhere else.
    const int computedBefore = scene.handler->computedCount();
    scene.events.bus->publish(ui::HsdBumpRegionFinishRequestedEvent{});
    EXPECT_EQ(lists->back().count, 1);
    EXPECT_EQ(lists->back().editingIndex, -1);
    scene.settle();
    EXPECT_EQ(scene.handler->computedCount(), computedBefore + 1);
    ASSERT_TRUE(scene.generated->back().success);
    const std::vector<double> flattened = targetPoints(scene);
    ASSERT_EQ(flattened.size(), plain.size());
    EXPECT_GT(largestMove(plain, flattened, bump.centre, 8.0, true), 0.5);
    EXPECT_LT(largestMove(plain, flattened, bump.centre, 60.0, false), 0.5);

    // Finishing was one history step: undo takes the region and its flattening back, redo
    // gives both again.
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(lists->back().count, 0);
    scene.settle();
    EXPECT_LT(largestMove(plain, targetPoints(scene), bump.centre, 1e9, true), 1e-9);
    ASSERT_TRUE(scene.history.redo());
    EXPECT_EQ(lists->back().count, 1);
    scene.settle();
    EXPECT_LT(largestMove(flattened, targetPoints(scene), bump.centre, 1e9, true), 1e-9);

    // Loading it for editing says so; finishing it again keeps one region.
    scene.events.bus->publish(ui::HsdBumpRegionEditRequestedEvent{0});
    EXPECT_EQ(lists->back().count, 1);
    EXPECT_EQ(lists->back().editingIndex, 0);
    EXPECT_TRUE(loops->back().closed);
    EXPECT_TRUE(loops->back().editing);
    scene.events.bus->publish(ui::HsdBumpRegionFinishRequestedEvent{});
    EXPECT_EQ(lists->back().count, 1);
    EXPECT_EQ(lists->back().editingIndex, -1);
    scene.settle();
    const std::vector<double> edited = targetPoints(scene);
    EXPECT_LT(largestMove(flattened, edited, bump.centre, 1e9, true), 0.25);

    // Deleting it gives back the plain target, point for point (the kept normals give the same
    // result as fresh ones).
    scene.events.bus->publish(ui::HsdBumpRegionDeleteRequestedEvent{0});
    EXPECT_EQ(lists->back().count, 0);
    scene.settle();
    ASSERT_TRUE(scene.generated->back().success);
    const std::vector<double> again = targetPoints(scene);
    ASSERT_EQ(again.size(), plain.size());
    EXPECT_LT(largestMove(plain, again, bump.centre, 1e9, true), 1e-9);
    EXPECT_GE(scene.handler->keptNormalsCount(), 2);

    // Deleting and clearing are steps too; out of range edits and deletes change nothing.
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(lists->back().count, 1);
    scene.settle();
    const std::size_t listEvents = lists->size();
    const std::size_t steps = scene.history.undoStack().size();
    scene.events.bus->publish(ui::HsdBumpRegionDeleteRequestedEvent{3});
    scene.events.bus->publish(ui::HsdBumpRegionEditRequestedEvent{-1});
    EXPECT_EQ(lists->size(), listEvents);
    EXPECT_EQ(scene.history.undoStack().size(), steps);
    scene.events.bus->publish(ui::HsdBumpRegionClearRequestedEvent{});
    EXPECT_EQ(lists->back().count, 0);
    EXPECT_EQ(scene.history.undoStack().size(), steps + 1);
    ASSERT_TRUE(scene.history.undo());
    EXPECT_EQ(lists->back().count, 1);
    scene.settle();
    EXPECT_LT(largestMove(edited, targetPoints(scene), bump.centre, 1e9, true), 1e-9);

    // A held history refuses the change and nothing changes.
    {
        core::CommandManager::AsyncJobHold other = core::CommandManager::AsyncJobHold::tryAcquire(scene.history);
        ASSERT_TRUE(other);
        scene.events.bus->publish(ui::HsdBumpRegionDeleteRequestedEvent{0});
        EXPECT_EQ(scene.handler->bumpRegions().regions().size(), 1u);
        EXPECT_EQ(lists->back().count, 1);
    }
    scene.events.bus->publish(ui::HsdBumpRegionClearRequestedEvent{});
    EXPECT_EQ(lists->back().count, 0);
    scene.settle();
    scene.events.bus->publish(ui::HsdBumpRegionDeactivateRequestedEvent{});
    EXPECT_FALSE(scene.handler->bumpRegions().mode());
    EXPECT_EQ(tools->back().toolId, core::ToolNone);

    // Leaving the step takes the loop's markers away: the other tools share them.
    scene.events.bus->publish(ui::HsdBumpRegionActivateRequestedEvent{});
    scene.handler->bumpRegions().addPoint(bump.corners[0], tools::MarkerLoopRegions::kMarkerSize);
    ASSERT_FALSE(scene.module.markerHandler()->markers.empty());
    scene.events.bus->publish(mesh::workspaceStepChangedEvent{});
    EXPECT_TRUE(scene.module.markerHandler()->markers.empty());
    EXPECT_FALSE(scene.handler->bumpRegions().mode());
}

TEST(HelmetTargetHandler, ScanNormalsAreKeptOnlyWhileTheScanIsUnchanged)
{
    TargetScene scene;
    scene.request(true);
    scene.settle();
    scene.request(true);
    scene.settle();
    EXPECT_EQ(scene.handler->computedCount(), 2);
    EXPECT_EQ(scene.handler->keptNormalsCount(), 1);
    const std::vector<double> kept = targetPoints(scene);

    // Moved points: the normals are made again, and the target follows the moved scan.
    vtkPoints* points = scene.module.meshHandler()->getMesh("default")->polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] * 1.02, p[1] * 1.02, p[2]);
    }
    points->Modified();
    scene.request(true);
    scene.settle();
    EXPECT_EQ(scene.handler->computedCount(), 3);
    EXPECT_EQ(scene.handler->keptNormalsCount(), 1);
    ASSERT_TRUE(scene.generated->back().success);
    EXPECT_GT(largestMove(kept, targetPoints(scene), {0.0, 0.0, 40.0}, 1e9, true), 0.5);

    // Another surface of the same size is another scan.
    scene.module.meshHandler()->setMesh("default", mesh::Mesh(flattenedHead()));
    scene.request(true);
    scene.settle();
    EXPECT_EQ(scene.handler->computedCount(), 4);
    EXPECT_EQ(scene.handler->keptNormalsCount(), 1);
}

TEST(CurvatureHeatmapHandler, KindsSelectTheirArrays)
{
    EXPECT_STREQ(curvatureArrayOfKind(0), "curvatureK");
    EXPECT_STREQ(curvatureArrayOfKind(1), "curvatureH");
    EXPECT_STREQ(curvatureArrayOfKind(2), "curvatureK1");
    EXPECT_STREQ(curvatureArrayOfKind(3), "curvatureK2");
    EXPECT_STREQ(curvatureArrayOfKind(7), "curvatureH");
}

TEST(CurvatureHeatmapHandler, ColoursTheWorkingMeshAndHidesOnLeavingTheStep)
{
    TargetScene scene;
    CurvatureHeatmapHandler heatmap(scene.deps());
    heatmap.subscribeToEvents();
    scene.events.bus->publish(ui::HelmetCurvatureToggleRequestedEvent{true, 3});
    heatmap.waitForComputation();
    scene.dispatcher.runAll();
    mesh::Mesh* working = scene.module.meshHandler()->getMesh("default");
    EXPECT_TRUE(working->mapper->GetScalarVisibility());
    EXPECT_STREQ(working->mapper->GetArrayName(), "curvatureK2");
    ASSERT_NE(working->polyData->GetPointData()->GetArray("curvatureK2"), nullptr);
    // The ellipsoid bulges outwards everywhere: its mean curvature is positive on balance.
    vtkDataArray* mean = working->polyData->GetPointData()->GetArray("curvatureH");
    double sum = 0.0;
    for (vtkIdType i = 0; i < mean->GetNumberOfTuples(); ++i) {
        sum += mean->GetTuple1(i);
    }
    EXPECT_GT(sum, 0.0);

    scene.events.bus->publish(tools::shellfeatures::HsdCranialStepActiveChangedEvent{false});
    EXPECT_FALSE(working->mapper->GetScalarVisibility());
    EXPECT_FALSE(heatmap.on());
}

TEST(HelmetTargetHandler, TheScansVolumeProfileIsComputedOnRequestAndOnlyTheNewestAnswerIsPublished)
{
    TargetScene scene;
    const auto answers = scene.events.record<CranialVolumeProfileReadyEvent>();
    auto deliver = [&] {
        for (int round = 0; round < 5; ++round) {
            scene.handler->volumeProfiles().waitForProfile();
            scene.dispatcher.runAll();
        }
    };

    // The step asks for 1 mm slices: the profile is asked for 2.5 mm, 64 rays, as the step
    // sends it, on a copy of the scan; the answer is the scan's own profile (its slices
    // spread over the head where 28 planes do not reach at that step).
    scene.events.bus->publish(ui::HelmetVolumeProfileRequestedEvent{"helmet-volume-profile-1", 1.0});
    EXPECT_TRUE(answers->empty()) << "the profile is computed off the GUI thread";
    deliver();
    ASSERT_EQ(answers->size(), 1u);
    const CranialVolumeProfile& profile = answers->front().profile;
    EXPECT_EQ(answers->front().requestId, "helmet-volume-profile-1");
    ASSERT_TRUE(profile.valid);
    const CranialVolumeProfile direct =
        buildCranialVolumeProfile(scene.scan, CranialVolumeProfileRequests::paramsFor(1.0));
    EXPECT_DOUBLE_EQ(profile.sliceSpacingMm, direct.sliceSpacingMm);
    EXPECT_DOUBLE_EQ(CranialVolumeProfileRequests::paramsFor(1.0).sliceStepMm, 2.5);
    EXPECT_EQ(CranialVolumeProfileRequests::paramsFor(1.0).angularSamples, 64);
    EXPECT_DOUBLE_EQ(profile.totalVolumeMm3, direct.totalVolumeMm3);
    EXPECT_DOUBLE_EQ(profile.asymmetryPct, direct.asymmetryPct);
    EXPECT_EQ(profile.rows.size(), direct.rows.size());
    EXPECT_DOUBLE_EQ(CranialVolumeProfileRequests::paramsFor(9.0).sliceStepMm, 6.0);

    // Three requests in a row: the first computes, the second is overtaken by the third.
    answers->clear();
    for (const char* id : {"helmet-volume-profile-2", "helmet-volume-profile-3", "helmet-volume-profile-4"})
        scene.events.bus->publish(ui::HelmetVolumeProfileRequestedEvent{id, 3.0});
    deliver();
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->front().requestId, "helmet-volume-profile-4");

    // The scan edited while its profile is computed: the answer no longer describes it.
    answers->clear();
    scene.events.bus->publish(ui::HelmetVolumeProfileRequestedEvent{"helmet-volume-profile-5", 4.0});
    scene.handler->volumeProfiles().waitForProfile();
    scene.module.meshHandler()->getMesh("default")->polyData->GetPoints()->Modified();
    scene.module.meshHandler()->getMesh("default")->polyData->Modified();
    deliver();
    EXPECT_TRUE(answers->empty());

    // Without a scan the answer comes at once, with the profile's reason.
    scene.module.meshHandler()->removeMesh("default");
    scene.events.bus->publish(ui::HelmetVolumeProfileRequestedEvent{"helmet-volume-profile-6", 3.0});
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_FALSE(answers->front().profile.valid);
    EXPECT_EQ(answers->front().profile.diagnostics, std::vector<std::string>{"Mesh yok — hacim profili uretilemedi."});
}

// The page's profile and the target build read one copy of each version of the scan, and the
// profile is kept with that version: asked again it is not computed again; another scan, or
// the scan moved in place, is profiled afresh and never answered with the earlier profile.
TEST(HelmetTargetHandler, OneCopyOfTheScanServesTheProfileAndTheTargetAndTheProfileIsKeptWithIt)
{
    TargetScene scene;
    const auto answers = scene.events.record<CranialVolumeProfileReadyEvent>();
    auto deliver = [&] {
        for (int round = 0; round < 5; ++round) {
            scene.handler->waitForTarget();
            scene.handler->volumeProfiles().waitForProfile();
            scene.dispatcher.runAll();
        }
    };
    const CranialVolumeProfileParams params = CranialVolumeProfileRequests::paramsFor(2.5);
    const auto ask = [&](const char* id) { scene.events.bus->publish(ui::HelmetVolumeProfileRequestedEvent{id, 2.5}); };

    ask("profile-1");
    deliver();
    scene.request(true);
    scene.settle();
    ASSERT_EQ(answers->size(), 1u);
    ASSERT_TRUE(scene.generated->back().success);
    EXPECT_EQ(scene.handler->scanCopiesMade(), 1) << "the target build read the profile's copy";
    const CranialVolumeProfile first = answers->back().profile;
    ASSERT_TRUE(first.valid);

    ask("profile-2");
    ASSERT_EQ(answers->size(), 2u) << "the kept profile answers at once";
    EXPECT_EQ(answers->back().requestId, "profile-2");
    EXPECT_EQ(scene.handler->volumeProfiles().computedCount(), 1);
    EXPECT_DOUBLE_EQ(answers->back().profile.totalVolumeMm3, first.totalVolumeMm3);
    EXPECT_EQ(answers->back().profile.rows.size(), first.rows.size());

    // A second scan, its target built while its profile is computed: both read its one copy,
    // and the profile is that scan's own.
    vtkSmartPointer<vtkPolyData> second = test::plagiocephalicHead(60, 120, 0.25, 5);
    scene.module.meshHandler()->setMesh("default", mesh::Mesh(second));
    ask("profile-3");
    scene.request(true);
    EXPECT_EQ(answers->size(), 2u) << "the first scan's profile is not the second's";
    deliver();
    scene.settle();
    ASSERT_EQ(answers->size(), 3u);
    EXPECT_EQ(scene.handler->volumeProfiles().computedCount(), 2);
    EXPECT_EQ(scene.handler->scanCopiesMade(), 2);
    ASSERT_TRUE(scene.generated->back().success);
    const CranialVolumeProfile direct = buildCranialVolumeProfile(second, params);
    ASSERT_TRUE(direct.valid);
    EXPECT_DOUBLE_EQ(answers->back().profile.totalVolumeMm3, direct.totalVolumeMm3);
    EXPECT_DOUBLE_EQ(answers->back().profile.asymmetryPct, direct.asymmetryPct);
    EXPECT_GT(std::abs(direct.asymmetryPct - first.asymmetryPct), 0.1);

    // The same surface moved in place (as an alignment moves it) is another version.
    vtkPoints* points = scene.module.meshHandler()->getMesh("default")->polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] * 1.1, p[1], p[2]);
    }
    points->Modified();
    ask("profile-4");
    EXPECT_EQ(answers->size(), 3u);
    deliver();
    ASSERT_EQ(answers->size(), 4u);
    EXPECT_EQ(scene.handler->volumeProfiles().computedCount(), 3);
    EXPECT_GT(answers->back().profile.totalVolumeMm3, 1.05 * direct.totalVolumeMm3);
}

// The zones map on flattened heads through the real chain: the aligned scan, the growth
// target the cranial page asks for with its seeded sliders, and the zones applied with the
// zones page's defaults. The map is read back per quarter of the head from the target's
// arrays, each target point judged by the scan point it grew from (one for one).

// The quarters around the up axis, by azimuth from the front (+y) towards the head's right
// (+x): the flattened right back, its mirror (the full left back), the front and the two sides.
enum HeadQuarter { kFlatBack = 0, kFullBack = 1, kFront = 2, kSides = 3 };
constexpr const char* kHeadQuarterNames[] = {"flat right-back", "full left-back", "front", "sides"};

HeadQuarter headQuarterOf(double x, double y)
{
    const double azimuth = std::atan2(x, y) * 180.0 / M_PI;
    if (azimuth >= 90.0) {
        return kFlatBack;
    }
    if (azimuth <= -90.0) {
        return kFullBack;
    }
    return std::abs(azimuth) <= 45.0 ? kFront : kSides;
}

struct QuarterZones {
    int points = 0;
    std::array<double, 4> typeShare{}; // holding, growth, transition, not zoned
    double meanClearanceMm = 0.0;
    double meanGrowthMm = 0.0;
    double blueShare = 0.0; // of points painted in the growth-space half of the legend's ramp
    // The room the head has there: the target's growth plus the foam gap to the target.
    double meanRoomMm() const { return meanClearanceMm + meanGrowthMm; }
    double holding() const { return typeShare[kZoneTypeHolding]; }
    double growth() const { return typeShare[kZoneTypeGrowth]; }
    double transition() const { return typeShare[kZoneTypeTransition]; }
};

struct FlattenedHeadZones {
    const char* name;
    std::function<vtkSmartPointer<vtkPolyData>()> make;
    double earHalfWidthMm; // the ears at (+-this, 0, landmarkZ), the nasion at (0, noseY, landmarkZ)
    double noseY;
    double landmarkZ;
    // The band of scan heights read: above the ears and below the crown, where the quarters
    // are told apart by azimuth.
    double bandLowZ;
    double bandHighZ;
    // What the map must say in the flat quarter: the least share of growth, of growth and
    // transition together, and how much more room than in the full quarter.
    double flatGrowthAtLeast;
    double flatNotHeldAtLeast;
    double moreRoomThanFullMm;
};

// The cranial page's sliders as it seeds them from the scan's measures: the target CVAI 5
// points below the scan's (not below 2.5), the cephalic index kept, no growth allowance.
ui::HelmetTargetApplyRequestedEvent seededTargetRequest(vtkPolyData* scan)
{
    const geometry::head::SliceAsymmetryResult measured =
        geometry::head::computeSliceAsymmetryPercent(scan, geometry::head::headSliceMeasurer());
    ui::HelmetTargetApplyRequestedEvent request;
    request.requestId = "helmet-target-1";
    request.currentCvai = measured.asymmetryPercent;
    request.currentCi = measured.ratioPercent;
    request.targetCvaiPct = std::min(measured.asymmetryPercent, std::max(measured.asymmetryPercent - 5.0, 2.5));
    request.targetCiPct = std::clamp(measured.ratioPercent, 75.0, 90.0);
    request.shellOffsetMm = 0.0;
    return request;
}

::testing::AssertionResult zonesByQuarter(const FlattenedHeadZones& head, std::array<QuarterZones, 4>& quarters,
                                          double& cvaiBefore, double& cvaiAfter)
{
    vtkSmartPointer<vtkPolyData> scan = head.make();
    TargetScene scene(scan);
    scene.events.bus->publish(seededTargetRequest(scan));
    scene.settle();
    if (scene.generated->empty() || !scene.generated->back().success) {
        return ::testing::AssertionFailure() << "no target";
    }
    cvaiBefore = scene.generated->back().cvaiBeforePct;
    cvaiAfter = scene.generated->back().cvaiAfterPct;

    const auto zones = scene.applyPageZones(head.earHalfWidthMm, head.noseY, head.landmarkZ);
    if (zones->empty() || !zones->back().success) {
        return ::testing::AssertionFailure()
               << "zones not applied " << (zones->empty() ? "" : zones->back().failureReasonKey);
    }
    mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
    if (!target || target->polyData->GetNumberOfPoints() != scan->GetNumberOfPoints()) {
        return ::testing::AssertionFailure() << "no target point for each scan point";
    }
    vtkPolyData* surface = target->polyData;
    vtkDataArray* types = surface->GetPointData()->GetArray("helmetZoneType");
    vtkDataArray* clearance = surface->GetPointData()->GetArray("helmetClearanceMm");
    vtkDataArray* growth = surface->GetPointData()->GetArray("helmetGrowthMm");
    vtkDataArray* colours = surface->GetPointData()->GetArray("helmetClearanceColors");
    if (!types || !clearance || !growth || !colours) {
        return ::testing::AssertionFailure() << "zone arrays missing";
    }
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        if (p[2] < head.bandLowZ || p[2] > head.bandHighZ) {
            continue;
        }
        QuarterZones& q = quarters[headQuarterOf(p[0], p[1])];
        const long type = std::lround(types->GetComponent(i, 0));
        q.points += 1;
        q.typeShare[type == kZoneTypeNone ? 3 : static_cast<std::size_t>(type)] += 1.0;
        q.meanClearanceMm += clearance->GetComponent(i, 0);
        q.meanGrowthMm += growth->GetComponent(i, 0);
        q.blueShare += colours->GetComponent(i, 2) > colours->GetComponent(i, 0) ? 1.0 : 0.0;
    }
    for (QuarterZones& q : quarters) {
        if (q.points == 0) {
            return ::testing::AssertionFailure() << "a quarter without points";
        }
        for (double& share : q.typeShare) {
            share /= q.points;
        }
        q.meanClearanceMm /= q.points;
        q.meanGrowthMm /= q.points;
        q.blueShare /= q.points;
    }
    return ::testing::AssertionSuccess();
}

// A mild, a moderate and a severe right-back flattening (CVAI about 4, 8 and 12 %), open at
// the neck, and a scanner-like head (crown fan, 0.3 mm noise, wandering neck rim) whose
// flattening the head measure does not count as asymmetry. With the page's seeded sliders
// the target corrects 1.8, 5.3 and 5.6 CVAI points, its flat side grown toward its mirror image
// across the head's mid-plane: the flat quarter grows by 1.4, 4.9 and 4.9 mm on average. The
// zones hold where the target stays within a millimetre of the head and leave growth space
// from about 2.8 mm of growth, so the flat quarter of the moderate and severe heads is at
// least 70 % growth and 85 % growth or transition (84 and 81 %, 94 and 91 %), the mild head's
// partly not held, and the full quarter, the front and the sides are held, never growth space.
// (Mirrored about each slice's own centre, which a flattening moves toward the full side, the
// flat quarter grew by 0.7, 2.5 and 2.7 mm and was 0, 38 and 48 % growth.)
TEST(HelmetZonesOnFlattenedHeads, TheFlatQuarterGetsTheGrowthSpaceAndTheFullQuarterIsHeld)
{
    const FlattenedHeadZones heads[] = {
        {"mild", [] { return test::plagiocephalicHead(60, 120, 0.0887, 5, true); }, 70.0, 85.0, 40.0, 45.0, 100.0, 0.0,
         0.15, 1.0},
        {"moderate", [] { return test::plagiocephalicHead(60, 120, 0.1708, 5, true); }, 70.0, 85.0, 40.0, 45.0, 100.0,
         0.7, 0.85, 3.0},
        {"severe", [] { return test::plagiocephalicHead(60, 120, 0.2473, 5, true); }, 70.0, 85.0, 40.0, 45.0, 100.0,
         0.7, 0.85, 3.0},
        {"scanner-like", [] { return test::scanLikeInfantHead(120, 300, 11); }, 62.5, 75.0, 0.0, 5.0, 70.0, 0.0, 0.0,
         0.0},
    };
    for (const FlattenedHeadZones& head : heads) {
        SCOPED_TRACE(head.name);
        std::array<QuarterZones, 4> quarters;
        double cvaiBefore = 0.0;
        double cvaiAfter = 0.0;
        ASSERT_TRUE(zonesByQuarter(head, quarters, cvaiBefore, cvaiAfter));
        std::printf("%s: CVAI %.2f -> %.2f\n", head.name, cvaiBefore, cvaiAfter);
        for (std::size_t k = 0; k < quarters.size(); ++k) {
            const QuarterZones& q = quarters[k];
            std::printf("  %-16s %5d points: holding %5.1f %%, growth %5.1f %%, transition %5.1f %%, "
                        "clearance %.2f mm, growth %.2f mm, painted blue %5.1f %%\n",
                        kHeadQuarterNames[k], q.points, 100.0 * q.holding(), 100.0 * q.growth(), 100.0 * q.transition(),
                        q.meanClearanceMm, q.meanGrowthMm, 100.0 * q.blueShare);
        }
        const QuarterZones& flat = quarters[kFlatBack];
        const QuarterZones& full = quarters[kFullBack];
        EXPECT_GE(flat.growth(), head.flatGrowthAtLeast);
        EXPECT_GE(flat.growth() + flat.transition(), head.flatNotHeldAtLeast);
        EXPECT_GE(flat.meanRoomMm() - full.meanRoomMm(), head.moreRoomThanFullMm);
        EXPECT_GE(full.holding(), 0.95);
        // What the map shows: the growth space in the blue half of the legend, the full
        // quarter in its orange half.
        EXPECT_GE(flat.blueShare, head.flatGrowthAtLeast);
        EXPECT_LE(full.blueShare, 0.02);
        for (const HeadQuarter held : {kFullBack, kFront, kSides}) {
            EXPECT_LE(quarters[held].growth(), 0.02) << kHeadQuarterNames[held];
            EXPECT_LT(quarters[held].meanRoomMm(), flat.meanRoomMm() + 0.05) << kHeadQuarterNames[held];
        }
    }
}

} // namespace

namespace {

// One horizontal cut of a surface, read along rays from the up axis x = y = 0.
class HorizontalCut {
public:
    HorizontalCut(vtkPolyData* surface, double z)
    {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(0.0, 0.0, z);
        plane->SetNormal(0.0, 0.0, 1.0);
        vtkNew<vtkCutter> cutter;
        cutter->SetInputData(surface);
        cutter->SetCutFunction(plane);
        cutter->Update();
        vtkPolyData* cut = cutter->GetOutput();
        vtkNew<vtkIdList> ids;
        for (vtkIdType c = 0; c < cut->GetNumberOfCells(); ++c) {
            cut->GetCellPoints(c, ids);
            for (vtkIdType k = 0; k + 1 < ids->GetNumberOfIds(); ++k) {
                double p[3];
                double q[3];
                cut->GetPoint(ids->GetId(k), p);
                cut->GetPoint(ids->GetId(k + 1), q);
                segments_.push_back({p[0], p[1], q[0], q[1]});
            }
        }
    }

    // The farthest crossing of the cut along azimuth azimuthDeg (from +y towards +x); 0 for none.
    double reach(double azimuthDeg) const
    {
        const double a = azimuthDeg * M_PI / 180.0;
        const double d[2] = {std::sin(a), std::cos(a)};
        double farthest = 0.0;
        for (const std::array<double, 4>& s : segments_) {
            const double e[2] = {s[2] - s[0], s[3] - s[1]};
            const double across = d[0] * e[1] - d[1] * e[0];
            if (std::abs(across) < 1e-12)
                continue;
            const double t = (s[0] * e[1] - s[1] * e[0]) / across;
            const double along = (s[0] * d[1] - s[1] * d[0]) / across;
            if (t > 0.0 && along >= 0.0 && along <= 1.0)
                farthest = std::max(farthest, t);
        }
        return farthest;
    }

private:
    std::vector<std::array<double, 4>> segments_;
};

// A point as a scanner might leave the head: turned 25 degrees about the vertical, tipped 10
// degrees forward about the ear line, and 40 mm off the origin.
std::array<double, 3> asScanned(const std::array<double, 3>& p)
{
    const double yaw = 25.0 * M_PI / 180.0;
    const double pitch = 10.0 * M_PI / 180.0;
    const double x = std::cos(yaw) * p[0] - std::sin(yaw) * p[1];
    const double y = std::sin(yaw) * p[0] + std::cos(yaw) * p[1];
    const double z = p[2];
    return {x + 18.0, std::cos(pitch) * y - std::sin(pitch) * z - 25.0,
            std::sin(pitch) * y + std::cos(pitch) * z + 27.0};
}

struct FlatQuarterGrowth {
    double grownMm = 0.0; // the target's growth over the flat quarter's rays
    double askedMm = 0.0; // the share of their shortfall behind their mirrors across x = 0
    double fullGrownMm = 0.0; // the target's growth over the full quarter's rays, mirrored
    int rays = 0;
};

} // namespace

// Flattened heads placed as a scanner leaves them (asScanned), their landmarks put where the
// unflattened head has its ears and nasion, aligned on them by the alignment step, and their
// targets built as the cranial page asks (the seeded sliders, no growth allowance), both the
// applied target and the live preview. The aligned head's mid-sagittal plane is x = 0: the front
// rays either side of it, where nothing is flattened, are as long. Across that plane the flat
// back-right falls short of the full back-left, and the target grows the flat quarter toward its
// mirror by the share of the asymmetry the request removes: read on the test's own cuts, the
// quarter's growth is at least that share of its shortfall (109 to 117 % of it on these heads,
// the two-harmonic smoothing spreading it). Mirrored about each slice's own centre, which the
// flattening moves toward the full side, the flat side looked less short than it is and grew by
// 59 to 72 % of it. The full quarter grows by well under a millimetre (the smoothing and the kept
// cephalic index: 0.2 to 0.6 mm).
TEST(HelmetTargetOnAlignedHeads, TheFlatSideGrowsTowardItsMirrorAcrossTheAlignedMidPlane)
{
    const std::pair<const char*, double> flattenings[] = {{"mild", 0.0887}, {"moderate", 0.1708}, {"severe", 0.2473}};
    for (const auto& [headName, flattening] : flattenings) {
        for (const bool preview : {false, true}) {
            const std::string name = std::string(headName) + (preview ? ", preview" : "");
            SCOPED_TRACE(name);
            vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(60, 120, flattening, 5, true);
            for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
                double p[3];
                head->GetPoint(i, p);
                const std::array<double, 3> q = asScanned({p[0], p[1], p[2]});
                head->GetPoints()->SetPoint(i, q.data());
            }
            // The ends of the unflattened ellipsoid's axes across and along, at its widest height.
            auto landmarks = std::make_shared<mesh::HeadMarkerHandler>();
            const std::array<double, 3> placed[3] = {asScanned({-70.0, 0.0, 40.0}), asScanned({70.0, 0.0, 40.0}),
                                                     asScanned({0.0, 85.0, 40.0})};
            for (int k = 0; k < 3; ++k)
                mesh::placeHeadMarker(*landmarks, 3 + k, placed[k][0], placed[k][1], placed[k][2]);
            tools::headanalysis::HeadAlignmentHandler alignment(landmarks);
            ASSERT_TRUE(alignment.applyHeadAlignment(head, landmarks));

            TargetScene scene(head);
            for (const auto& marker : landmarks->markers) {
                mesh::placeHeadMarker(*scene.module.headMarkerHandler(), marker->type, marker->position[0],
                                      marker->position[1], marker->position[2]);
            }
            ui::HelmetTargetApplyRequestedEvent request = seededTargetRequest(scene.scan);
            request.live = preview;
            if (preview)
                request.requestId = "helmet-target-live-1";
            ASSERT_GT(request.currentCvai, request.targetCvaiPct);
            const double share = 1.0 - request.targetCvaiPct / request.currentCvai;
            scene.events.bus->publish(request);
            scene.settle();
            ASSERT_FALSE(scene.generated->empty());
            ASSERT_TRUE(scene.generated->back().success);
            mesh::Mesh* target = scene.module.meshHandler()->getMesh(kTargetMeshName);
            ASSERT_NE(target, nullptr);

            // The band 5 to 25 mm above the ears, where the target's growth is fully in.
            FlatQuarterGrowth quarter;
            for (double z = 5.0; z <= 25.0; z += 5.0) {
                const HorizontalCut scanCut(scene.scan, z);
                const HorizontalCut targetCut(target->polyData, z);
                EXPECT_NEAR(scanCut.reach(30.0), scanCut.reach(-30.0), 0.5) << "the front at z " << z;
                for (double azimuth = 105.0; azimuth <= 165.0; azimuth += 5.0) {
                    const double flat = scanCut.reach(azimuth);
                    const double full = scanCut.reach(-azimuth);
                    ASSERT_GT(flat, 30.0) << azimuth << " at z " << z;
                    ASSERT_GT(full, 30.0) << -azimuth << " at z " << z;
                    quarter.grownMm += targetCut.reach(azimuth) - flat;
                    quarter.askedMm += share * std::max(full - flat, 0.0);
                    quarter.fullGrownMm += targetCut.reach(-azimuth) - full;
                    ++quarter.rays;
                }
            }
            std::printf("[ note ] %s: CVAI %.2f -> %.2f asked (share %.2f); flat quarter over %d rays: grown %.2f mm, "
                        "asked %.2f mm (%.0f %%); full quarter grown %.2f mm\n",
                        name.c_str(), request.currentCvai, request.targetCvaiPct, share, quarter.rays,
                        quarter.grownMm / quarter.rays, quarter.askedMm / quarter.rays,
                        100.0 * quarter.grownMm / quarter.askedMm, quarter.fullGrownMm / quarter.rays);
            ASSERT_GT(quarter.askedMm / quarter.rays, 1.0) << "the flat side falls short of its mirror";
            EXPECT_GE(quarter.grownMm, quarter.askedMm);
            EXPECT_LT(quarter.fullGrownMm / quarter.rays, 1.0);
        }
    }
}
