// A clinician bridges the notch of a splint's rim. Looking at the notch from outside, they
// press Select Edges and click three points on the rim line: beside the notch, its bottom and
// the other side. A rim seen edge on is a line a pixel or two wide, so the clicks land just
// past the wall's edge, in the air or on the far wall through the notch; each one still
// takes the rim point drawn under it, and Preview comes on. Clicks are real mouse events in the 3D
// view; pictures come from the X screen.
#include "EndToEndSession.h"
#include "NotchedRim.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "geometry/splint/RimLoops.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "ui/panels/SplintBridgeTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace splint_bridge_rim_clicks_e2e {

using namespace fendral;
using namespace fendral::app;
using Point = std::array<double, 3>;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct Outcome {
    std::vector<std::string> failures;
    std::vector<int> stages;
    // The rim vertex clicked and the vertex each slot end took, in click order.
    std::vector<Point> clickedRimPoints;
    std::vector<Point> takenRimPoints;
    bool previewEnabled = false;
    bool previewShown = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    auto* page = fendral::test::openScanAtStep<ui::SplintBridgeTool>(app, shell, email, QStringLiteral("Splint"),
                                                                     scanPath, QStringLiteral("splint_bridge"),
                                                                     fendral::test::StepEntry::Clicked, &why);
    WorkspaceState& state = app.workspaceState();
    auto* bridge = state.toolContainer
                       ? state.toolContainer->getTool<tools::splint::SplintBridgeHandler>(core::ToolSplintBridge)
                       : nullptr;
    if (!bridge || !page)
        return fail(why.empty() ? "the splint workspace lacks the bridge handler" : why);
    settle(300);

    vtkPolyData* mesh = fendral::test::workingMesh(state)->polyData;
    const std::vector<geometry::splint::RimLoop> rims = geometry::splint::extractRimLoops(mesh);
    if (rims.size() != 2)
        return fail("the tube has " + std::to_string(rims.size()) + " rims, not 2");
    const fendral::test::NotchedRim rim = fendral::test::findNotchedRim(rims);
    const geometry::splint::RimLoop& notch = *rim.notch;
    const geometry::splint::RimLoop& other = *rim.other;
    const long bottom = rim.bottom;
    const long picks[3] = {rim.sideTop(-1), bottom, rim.sideTop(1)};

    // Look at the notch from outside, the tube upright.
    Point axis;
    for (int c = 0; c < 3; ++c)
        axis[c] = notch.centroid[c] - other.centroid[c];
    const double axisLength = distance(notch.centroid, other.centroid);
    for (double& c : axis)
        c /= axisLength;
    const Point& low = notch.points[static_cast<std::size_t>(bottom)];
    Point out3;
    double along = 0.0;
    for (int c = 0; c < 3; ++c)
        along += (low[c] - notch.centroid[c]) * axis[c];
    for (int c = 0; c < 3; ++c)
        out3[c] = low[c] - notch.centroid[c] - along * axis[c];
    const double outLength = std::sqrt(out3[0] * out3[0] + out3[1] * out3[1] + out3[2] * out3[2]);
    vtkRenderer* renderer = state.vtkWidget->mainRenderingHandler()->renderer();
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(low[0], low[1], low[2]);
    camera->SetPosition(low[0] + 300.0 * out3[0] / outLength, low[1] + 300.0 * out3[1] / outLength,
                        low[2] + 300.0 * out3[2] / outLength);
    camera->SetViewUp(axis.data());
    camera->SetViewAngle(30.0);
    renderer->ResetCameraClippingRange();
    state.vtkWidget->renderWindow()->Render();
    settle(300);

    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    if (!waitUntil([&] { return bridge->stage() == 1; }, 10000))
        return fail("Select Edges did not start picking");
    fendral::test::grabScreen(shell, QStringLiteral("splint_bridge_rim_e2e_1_picking"));
    for (const long k : picks) {
        const Point& rim = notch.points[static_cast<std::size_t>(k)];
        const int before = bridge->stage();
        // Three pixels above the rim line: past the edge of the wall, into the air above the
        // side or through the notch onto the far wall.
        QTest::mouseClick(state.vtkWidget, Qt::LeftButton, Qt::NoModifier,
                          fendral::test::widgetPointOf(state.vtkWidget, rim.data()) + QPoint(0, -3));
        waitUntil([&] { return bridge->stage() > before; }, 5000);
        out.stages.push_back(bridge->stage());
        out.clickedRimPoints.push_back(rim);
    }
    const auto takenPoint = [&](int slot, bool start) -> Point {
        const tools::splint::SplintBridgeHandler::Slot& s = bridge->slot(slot);
        const vtkIdType vertex = start ? s.startVertex : s.endVertex;
        if (s.loopIndex < 0 || vertex < 0)
            return {1e9, 1e9, 1e9};
        return bridge->rimLoops()[static_cast<std::size_t>(s.loopIndex)].points[static_cast<std::size_t>(vertex)];
    };
    out.takenRimPoints = {takenPoint(0, true), takenPoint(0, false), takenPoint(1, false)};
    out.previewEnabled = waitUntil([&] { return page->previewButton()->isEnabled(); }, 5000);
    fendral::test::grabScreen(shell, QStringLiteral("splint_bridge_rim_e2e_2_picked"));
    if (out.previewEnabled) {
        QTest::mouseClick(page->previewButton(), Qt::LeftButton);
        out.previewShown = waitUntil([&] { return bridge->previewActor() != nullptr; }, 30000);
        settle(300);
        fendral::test::grabScreen(shell, QStringLiteral("splint_bridge_rim_e2e_3_preview"));
    }
    shell->close();
}

} // namespace

TEST(SplintBridgeRimClicksEndToEnd, ThreeClicksOnTheRimLineSelectBothEdges)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto tube = corpus::notchedTube(30.0, 60.0, 20.0, 25.0, 60, 128);
    const std::string email = "splint-bridge-rim-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("notched_tube.ply"), tube, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));
    ASSERT_TRUE(out.failures.empty()) << out.failures.front();

    EXPECT_EQ(out.stages, (std::vector<int>{2, 3, 4})) << "each rim click takes its point";
    ASSERT_EQ(out.takenRimPoints.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_LT(distance(out.takenRimPoints[i], out.clickedRimPoints[i]), 2.0)
            << "click " << i + 1 << " takes the rim point under it";
    EXPECT_TRUE(out.previewEnabled);
    EXPECT_TRUE(out.previewShown);
}

} // namespace splint_bridge_rim_clicks_e2e
