// A clinician on the upper-extremity alignment step grabs a rotation ring with a quick press
// and drag, the pointer arriving from elsewhere without hovering over the ring first: the
// scan turns about the ring's axis, the camera stays where it was, and the turn is one undo
// step. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/head/AlignmentHandler.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace alignment_ring_drag_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::widgetPointOf;

constexpr double kPi = 3.14159265358979323846;

struct Outcome {
    std::vector<std::string> failures;
    bool ringsShown = false;
    double cameraMoved = -1.0; // largest change of the camera's position or focal point (mm)
    double turnDeg = 0.0; // mean turn of the scan's points about the ring's axis
    double spreadDeg = -1.0; // how far the points' turns differ: a rigid turn has none
    double heightChange = -1.0; // largest change along the ring's axis
    int undoSteps = -1;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("alignment"), &why))
        return fail(why);
    auto* aligner = state.toolContainer->getTool<tools::headanalysis::AlignmentHandler>(core::ToolAlignment);
    out.ringsShown = aligner && waitUntil([&] { return aligner->ringsShown(); }, 30000);
    if (!out.ringsShown)
        return fail("the alignment step shows no rotation rings");

    // The rings go round the bounds centre of the scan, at 0.9 of its largest half extent.
    mesh::Mesh* working = fendral::test::workingMesh(state);
    double b[6];
    working->actor->GetBounds(b);
    const core::Vec3 centre{(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const double radius = std::max(10.0, 0.45 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]}));
    // Looking down z: the z ring is a circle, the x and y rings are lines through the centre.
    fendral::test::lookAt(state, centre, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 5.0 * radius, 500);
    vtkCamera* camera = state.vtkWidget->mainRenderingHandler()->renderer()->GetActiveCamera();
    double position[3];
    double focal[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    const std::vector<double> before = fendral::test::workingCoordinates(state);
    const std::size_t historyBefore = state.commandManager->undoStack().size();
    fendral::test::grabScreen(shell, QStringLiteral("alignment_ring_drag_e2e_1_rings"));

    // The pointer rests away from every ring, then presses on the z ring at 45 degrees and
    // sweeps along it to 85 degrees at once.
    QTest::mouseMove(state.vtkWidget, QPoint(5, 5));
    QCoreApplication::processEvents();
    std::vector<QPoint> path;
    for (int step = 0; step <= 8; ++step) {
        const double a = (45.0 + 5.0 * step) * kPi / 180.0;
        const double p[3] = {centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a), centre[2]};
        path.push_back(widgetPointOf(state.vtkWidget, p));
    }
    fendral::test::dragThrough(state.vtkWidget, path);
    settle(500);
    fendral::test::grabScreen(shell, QStringLiteral("alignment_ring_drag_e2e_2_turned"));

    double positionAfter[3];
    double focalAfter[3];
    camera->GetPosition(positionAfter);
    camera->GetFocalPoint(focalAfter);
    out.cameraMoved = 0.0;
    for (int k = 0; k < 3; ++k)
        out.cameraMoved =
            std::max({out.cameraMoved, std::abs(positionAfter[k] - position[k]), std::abs(focalAfter[k] - focal[k])});
    const std::vector<double> after = fendral::test::workingCoordinates(state);
    if (after.size() != before.size())
        return fail("the turn changed the scan's point count");
    double sum = 0.0;
    double low = 1e9;
    double high = -1e9;
    int counted = 0;
    out.heightChange = 0.0;
    for (std::size_t i = 0; i < before.size(); i += 3) {
        const double x0 = before[i] - centre[0];
        const double y0 = before[i + 1] - centre[1];
        const double x1 = after[i] - centre[0];
        const double y1 = after[i + 1] - centre[1];
        out.heightChange = std::max(out.heightChange, std::abs(after[i + 2] - before[i + 2]));
        if (std::hypot(x0, y0) < 10.0)
            continue;
        const double turn = std::atan2(x0 * y1 - y0 * x1, x0 * x1 + y0 * y1) * 180.0 / kPi;
        sum += turn;
        low = std::min(low, turn);
        high = std::max(high, turn);
        ++counted;
    }
    out.turnDeg = counted ? sum / counted : 0.0;
    out.spreadDeg = counted ? high - low : -1.0;
    out.undoSteps = static_cast<int>(state.commandManager->undoStack().size() - historyBefore);
    shell->close();
}

} // namespace

TEST(AlignmentRingDragEndToEnd, AQuickPressAndDragOnARingTurnsTheScanNotTheCamera)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto scan = corpus::openCylinder(35.0, 220.0, 60, 64);
    corpus::addScanNoise(scan, 0.1, 0.2, 3);
    const std::string email = "ring-drag-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("forearm_scan.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.ringsShown);
    EXPECT_LT(out.cameraMoved, 1e-6) << "the drag did not orbit the camera";
    EXPECT_GT(std::abs(out.turnDeg), 10.0) << "the scan turned with the ring";
    EXPECT_LT(out.spreadDeg, 0.5) << "as one rigid turn";
    EXPECT_LT(out.heightChange, 1e-3) << "about the ring's own axis";
    EXPECT_EQ(out.undoSteps, 1) << "one undo step";
}

} // namespace alignment_ring_drag_e2e
