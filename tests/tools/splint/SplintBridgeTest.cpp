/*
 * Plays a whole bridging session over the event bus: three clicks on the rim of a notched tube
 * give two arcs, then come a preview, an Apply that is refused, an Apply that goes through, and an
 * undo. The handler's answers are recorded as events and checked beside its stage counter. The
 * test also builds the strip itself from the same arcs, so that the points it shares with the mesh
 * can be compared exactly.
 */
#include "ScanCorpus.h"
#include "SplintTestSupport.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "geometry/splint/BridgeSurface.h"
#include "mesh/geom/BoundaryLoops.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintEvents.h"
#include "ui/panels/SplintRequestEvents.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <set>

using namespace fendral;
using namespace fendral::tools::splint;
using fendral::geometry::splint::BridgeInput;
using fendral::geometry::splint::buildBridgeSurface;
using splint_test::SplintFixture;

namespace {

constexpr double kBridgePi = 3.14159265358979323846;
constexpr double kRadius = 30.0;
constexpr double kTall = 60.0;
constexpr double kNotchDepth = 20.0;
// The notch takes 25 degrees to either side, so picks at 40 and -40 degrees stand on uncut rim.
// Its floor lies at 60 - 20 = 40, the height of the middle pick.
constexpr double kNotchHalfDeg = 25.0;

vtkSmartPointer<vtkPolyData> notchedTube()
{
    return corpus::notchedTube(kRadius, kTall, kNotchDepth, kNotchHalfDeg, 60, 128);
}

std::set<std::pair<vtkIdType, vtkIdType>> boundaryEdgeSet(vtkPolyData* mesh)
{
    std::set<std::pair<vtkIdType, vtkIdType>> edges;
    for (const auto& e : mesh::geom::boundaryEdges(mesh, false)) {
        // Smaller id first, so that an edge is found whichever way round it is walked: (7, 3) and
        // (3, 7) are both stored as (3, 7).
        edges.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
    }
    return edges;
}

geometry::splint::RimVector onTopRim(double degrees)
{
    // 40 degrees gives about (22.98, 19.28, 60).
    return {kRadius * std::cos(degrees * kBridgePi / 180.0), kRadius * std::sin(degrees * kBridgePi / 180.0), kTall};
}

// A click that hit the surface at the point, far on screen from every rim: the handler takes
// the rim point nearest to the surface point.
viewport::BridgeSegmentClickedEvent surfaceClick(const geometry::splint::RimVector& point)
{
    return {-1.0e4, -1.0e4, true, point};
}

} // namespace

TEST(SplintBridgeHandler, ThreePicksBridgeANotchThatApplyWeldsAndUndoRemoves)
{
    SplintFixture f(notchedTube());
    SplintBridgeHandler handler(f.deps());
    handler.subscribeEvents();
    auto selected = f.testBus.record<BridgeSegmentSelectedEvent>();
    auto completed = f.testBus.record<SplintBridgeCompletedEvent>();
    // Holds a reference, because the coordinates of the unbridged mesh are read again after Apply,
    // when the workspace may show another polydata.
    vtkSmartPointer<vtkPolyData> imported = f.workspace.working()->polyData;
    const std::vector<double> importedPoints = f.workspace.workingPoints();

    f.testBus.bus->publish(surfaceClick(onTopRim(40.0)));
    EXPECT_EQ(handler.stage(), 0) << "no pick before the request";
    f.testBus.bus->publish(ui::BridgeSegmentPickRequestedEvent{1});
    f.testBus.bus->publish(surfaceClick(onTopRim(40.0)));
    f.testBus.bus->publish(surfaceClick(onTopRim(40.0)));
    EXPECT_EQ(handler.stage(), 2) << "the same vertex again is ignored";
    // The second distinct pick completes slot 0 and the third completes slot 1; bothReady turns
    // true only with the latter.
    f.testBus.bus->publish(surfaceClick({kRadius, 0.0, kTall - kNotchDepth}));
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_EQ(selected->back().slot, 0);
    EXPECT_FALSE(selected->back().bothReady);
    f.testBus.bus->publish(surfaceClick(onTopRim(-40.0)));
    ASSERT_EQ(selected->size(), 2u);
    EXPECT_EQ(selected->back().slot, 1);
    EXPECT_TRUE(selected->back().bothReady);
    EXPECT_EQ(handler.stage(), 4);

    // The bridge's first arc-A points are arc A's mesh points bit for bit.
    const SplintBridgeHandler::Slot a = handler.slot(0);
    const SplintBridgeHandler::Slot b = handler.slot(1);
    // The slots and the loop are copied, since the successful Apply drops the selection while the
    // arcs are still needed to check its result.
    const geometry::splint::RimLoop loop = handler.rimLoops()[static_cast<std::size_t>(a.loopIndex)];
    BridgeInput input{&loop,
                      &loop,
                      {a.loopIndex, a.startVertex, a.endVertex, a.forward},
                      {b.loopIndex, b.startVertex, b.endVertex, b.forward},
                      imported,
                      0,
                      0.55};
    std::string error;
    auto strip = buildBridgeSurface(input, error);
    ASSERT_NE(strip, nullptr) << error;
    // The arc holds positions in the loop, not mesh ids; meshPointIds translates each one before
    // the mesh is read.
    const auto arcA = geometry::splint::rimArcIndices(loop, a.startVertex, a.endVertex, a.forward);
    for (std::size_t i = 0; i < arcA.size(); ++i) {
        const double* s = strip->GetPoint(static_cast<vtkIdType>(i));
        const double* m = imported->GetPoint(loop.meshPointIds[static_cast<std::size_t>(arcA[i])]);
        ASSERT_EQ(s[0], m[0]);
        ASSERT_EQ(s[1], m[1]);
        ASSERT_EQ(s[2], m[2]);
    }

    f.testBus.bus->publish(ui::SplintBridgePreviewRequestedEvent{0, 0.55});
    ASSERT_EQ(completed->size(), 1u);
    EXPECT_TRUE(completed->back().success);
    EXPECT_NE(handler.previewActor(), nullptr);

    // A held history: the selection stays and the page hears why.
    {
        // The hold lasts until the end of this block, so the same request can succeed right after
        // it without new picks.
        auto hold = core::CommandManager::AsyncJobHold::tryAcquire(f.manager);
        f.testBus.bus->publish(ui::ApplySplintBridgeRequestedEvent{0, 0.55});
    }
    EXPECT_FALSE(completed->back().success);
    EXPECT_EQ(completed->back().statusText, core::Lang::s("history_locked_hint").toStdString());
    EXPECT_EQ(handler.stage(), 4);

    f.testBus.bus->publish(ui::ApplySplintBridgeRequestedEvent{0, 0.55});
    EXPECT_TRUE(completed->back().success);
    // Slot -1 tells listeners that the selection is gone.
    EXPECT_EQ(selected->back().slot, -1);
    vtkPolyData* bridged = f.workspace.working()->polyData;
    // Neither arc runs along the border any more: the notch is closed.
    const auto border = boundaryEdgeSet(bridged);
    const auto arcB = geometry::splint::rimArcIndices(loop, b.startVertex, b.endVertex, b.forward);
    for (const auto* arc : {&arcA, &arcB}) {
        // An arc of n points has n - 1 edges. The points are looked up by coordinates, as ids in
        // the bridged mesh need not match the imported ones. FindPoint returns the nearest point
        // even when none coincides, hence the exact height check on the first end.
        for (std::size_t i = 0; i + 1 < arc->size(); ++i) {
            double p[3], q[3];
            imported->GetPoint(loop.meshPointIds[static_cast<std::size_t>((*arc)[i])], p);
            imported->GetPoint(loop.meshPointIds[static_cast<std::size_t>((*arc)[i + 1])], q);
            const vtkIdType pi = bridged->FindPoint(p);
            const vtkIdType qi = bridged->FindPoint(q);
            ASSERT_EQ(bridged->GetPoint(pi)[2], p[2]);
            EXPECT_EQ(border.count({std::min(pi, qi), std::max(pi, qi)}), 0u) << i;
        }
    }
    // With the notch closed, the two open ends of the tube are the borders that remain.
    EXPECT_EQ(mesh::geom::filterClosedLoops(mesh::geom::extractBoundaryLoops(bridged, false), 3).size(), 2u);

    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.workspace.workingPoints(), importedPoints);
    // Undo restores the mesh but not the selection that Apply dropped, so a preview now answers
    // with the request to select both arcs.
    f.testBus.bus->publish(ui::SplintBridgePreviewRequestedEvent{0, 0.55});
    EXPECT_EQ(completed->back().statusText, core::Lang::s("splint_bridge_status_error_fmt")
                                                .arg(core::Lang::s("splint_bridge_err_select_both"))
                                                .toStdString());
}
