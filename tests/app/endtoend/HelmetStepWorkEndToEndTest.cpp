// A clinician designing a helmet moves along the step strip. A step the clinician only visited
// is not shown done; a step whose work failed is shown failed and holds the later steps back
// with its reason. Two roads, by clicks on the step strip and the pages:
// - a head scan loaded, the zones and shell steps clicked without doing the earlier ones, and
//   "Build solid shell" clicked with no inner surface made: the build fails with its reason on
//   the page, the shell bubble turns red, and a click on the vents step is refused;
// - a unit-size head scan that the import takes for metres (x 1000, 780 mm long): before the
//   helmet road starts the size is questioned; asked to check the unit, the import step is
//   failed and the next step refused with the size named;
// - the volume step applied straight on a loaded head: a head scan gives a closed wall, the
//   page says so in green and the step is done; a scan of two heads passing through each other
//   gives a wall whose triangles cross: the page says it is not a sound solid, in red, and the
//   step is failed, not done. Ctrl+Z takes the wall back, and the page's line and the step's
//   mark with it; Ctrl+Y brings all three back.
// Pictures come from the X screen.
#include "EndToEndSession.h"
#include "PlagiocephalicHead.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/StlCrossingReading.h"
#include "support/TestEnvironment.h"
#include "ui/UiEvents.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace helmet_step_work_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;
const QColor kDoneGreen = fendral::test::kStepDoneGreen;
const QColor kFailedRed("#ef4444");

double bubbleShare(const QImage& picture, QWidget* window, const QString& stepKey, workspace::WorkspaceModel* model,
                   const QColor& colour)
{
    return fendral::test::stepBubbleShare(picture, window, model, stepKey, colour);
}

struct Hints {
    std::vector<std::string> texts;
    std::uint64_t id = 0;
};

void listenForHints(core::EventBus* bus, Hints& hints)
{
    hints.id = bus->subscribe<ui::OverlayHintRequestedEvent>(
        [&hints](ui::OverlayHintRequestedEvent& e) { hints.texts.push_back(e.text); },
        core::SubscriptionLifetime::Application);
}

struct ShellRoad {
    std::vector<std::string> failures;
    double alignGreenWhileOnZones = 1.0;
    double importGreenWhileOnZones = 0.0;
    QString shellStatus;
    QString shellState;
    double shellRedOnScreen = 0.0;
    QString stepAfterRefusedClick;
    std::vector<std::string> hints;
};

void driveShellRoad(ApplicationManager& app, ShellRoad& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    workspace::WorkspaceModel* model = state.workspace->model();
    Hints hints;
    listenForHints(state.context->eventBus, hints);
    settle(500);

    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
        return fail(why);
    settle(500);
    const QImage onZones = fendral::test::grabScreen(shell, QStringLiteral("helmet_step_work_e2e_1_zones_visited"));
    out.importGreenWhileOnZones = bubbleShare(onZones, shell, QStringLiteral("import"), model, kDoneGreen);
    out.alignGreenWhileOnZones = bubbleShare(onZones, shell, QStringLiteral("head_align"), model, kDoneGreen);

    auto* page = fendral::test::clickStepPage<ui::HelmetShellTool>(shell, state, QStringLiteral("hsd_shell"), &why);
    if (!page)
        return fail(why);
    settle(300);
    QTest::mouseClick(page->buildButton(), Qt::LeftButton);
    if (!waitUntil([&] { return model->stepStates().value(model->stepKeys().indexOf("hsd_shell")) == "failed"; },
                   30000))
        return fail("the failed shell build did not mark its step");
    out.shellStatus = page->statusLabel()->text();
    out.shellState = model->stepStates().value(model->stepKeys().indexOf("hsd_shell"));

    // Back is free; on the earlier step the failed step shows red, and the vents step beyond
    // it cannot be reached.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
        return fail(why);
    settle(500);
    const QImage back = fendral::test::grabScreen(shell, QStringLiteral("helmet_step_work_e2e_2_shell_failed"));
    out.shellRedOnScreen = bubbleShare(back, shell, QStringLiteral("hsd_shell"), model, kFailedRed);
    const int holeStep = model->stepKeys().indexOf("hsd_hole");
    if (!fendral::test::clickShownItem(shell, QStringLiteral("stepBubble") + QString::number(holeStep)))
        return fail("the step strip shows no vents bubble");
    waitUntil([&] { return !hints.texts.empty(); }, 10000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("helmet_step_work_e2e_3_vents_refused"));
    out.stepAfterRefusedClick = model->currentStepKey();
    out.hints = hints.texts;
    state.context->eventBus->unsubscribe(hints.id);
    shell->close();
}

struct SizeRoad {
    std::vector<std::string> failures;
    QString question;
    QImage questionPicture;
    QString importState;
    QString stepAfterRefusedClick;
    std::vector<std::string> hints;
    int uploadsAsked = -1; // mesh uploads asked for while the scan stood refused
};

// Answers the head size question with "Check the unit" once it is on the screen, keeping its
// text and its picture.
void answerSizeQuestion(SizeRoad& out)
{
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(60000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, deadline, &out]() {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("scanSizeQuestion") && window->isVisible())
                box = qobject_cast<QMessageBox*>(window);
        if (!box && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!box)
            return;
        out.question = box->text();
        out.questionPicture = fendral::test::settledScreenPictureOf(box, QStringLiteral("helmet_step_work_e2e_4_size"));
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    poll->start(100);
}

void driveSizeRoad(ApplicationManager& app, SizeRoad& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    answerSizeQuestion(out);
    auto uploads = std::make_shared<int>(0);
    app.bus()->subscribe<core::MeshUploadRequestedEvent>([uploads](core::MeshUploadRequestedEvent&) { ++*uploads; },
                                                         core::SubscriptionLifetime::Application);
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    workspace::WorkspaceModel* model = state.workspace->model();
    if (!waitUntil([&] { return !out.question.isEmpty() && model->stepStates().value(0) == "failed"; }, 60000))
        return fail("the head size was not questioned, or the answer did not hold the import step");
    out.importState = model->stepStates().value(0);
    Hints hints;
    listenForHints(state.context->eventBus, hints);
    settle(300);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("stepBubble1")))
        return fail("the step strip shows no second bubble");
    waitUntil([&] { return !hints.texts.empty(); }, 10000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("helmet_step_work_e2e_5_alignment_refused"));
    out.stepAfterRefusedClick = model->currentStepKey();
    out.hints = hints.texts;
    settle(1500); // the cache copy's write and hash had their time
    out.uploadsAsked = *uploads;
    state.context->eventBus->unsubscribe(hints.id);
    shell->close();
}

bool anyContains(const std::vector<std::string>& texts, const QString& part)
{
    for (const std::string& text : texts)
        if (QString::fromStdString(text).contains(part))
            return true;
    return false;
}

struct VolumeRoad {
    std::vector<std::string> failures;
    QString status;
    double statusRed = 0.0;
    double statusGreen = 0.0;
    QString volumeState;
    double volumeBubbleRed = 0.0;
    double volumeBubbleGreen = 0.0;
    std::int64_t openEdges = -1;
    std::int64_t nonManifoldEdges = -1;
    std::int64_t crossings = -1;
    // After Ctrl+Z took the wall back and Ctrl+Y brought it again: the page's line (empty when
    // hidden), its colours on the X screen, and the step's state.
    bool scanBackAfterUndo = false;
    QString statusAfterUndo;
    QString stateAfterUndo;
    bool wallBackAfterRedo = false;
    QString statusAfterRedo;
    double statusRedAfterRedo = 0.0;
    double statusGreenAfterRedo = 0.0;
    QString stateAfterRedo;
};

const QColor kStatusFailureRed("#b91c1c");
const QColor kStatusDoneGreen("#15803d");

// The volume step clicked on the strip and applied on the loaded scan; the page's answer is
// read as text and from the X screen, and the solid by the test's own readers.
void driveVolumeRoad(ApplicationManager& app, VolumeRoad& out, const std::string& email, const QString& scanPath,
                     const QString& pictureName)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    workspace::WorkspaceModel* model = state.workspace->model();
    settle(500);
    auto* page = fendral::test::clickStepPage<ui::VolumeTool>(shell, state, QStringLiteral("volume"), &why);
    if (!page)
        return fail(why);
    settle(300);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !page->applyButton()->isEnabled(); }, 30000))
        return fail("the page did not show the running build");
    if (!waitUntil([&] { return page->applyButton()->isEnabled(); }, 110000)) {
        shell->close();
        return fail("the volume step did not finish");
    }
    settle(500);
    out.status = page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString();
    const QImage onVolume = fendral::test::grabScreen(shell, pictureName + QStringLiteral("_1_answer"));
    const QRect label = fendral::test::deviceRectIn(onVolume, page->statusLabel());
    out.statusRed = fendral::test::shareOfColour(onVolume, label, kStatusFailureRed);
    out.statusGreen = fendral::test::shareOfColour(onVolume, label, kStatusDoneGreen);
    out.volumeState = model->stepStates().value(model->stepKeys().indexOf("volume"));

    mesh::Mesh* solid = fendral::test::workingMesh(state);
    if (solid && solid->polyData && solid->volumeApplied) {
        const corpus::EdgeCounts edges = corpus::countEdges(solid->polyData);
        out.openEdges = edges.boundary;
        out.nonManifoldEdges = edges.nonManifold;
        QTemporaryDir folder;
        const std::string path = folder.filePath(QStringLiteral("wall.stl")).toStdString();
        vtkNew<vtkSTLWriter> writer;
        writer->SetInputData(solid->polyData);
        writer->SetFileName(path.c_str());
        writer->SetFileTypeToBinary();
        writer->Write();
        out.crossings = fendral::test::countStlCrossings(path);
    } else {
        fail("no solid replaced the scan: " + out.status.toStdString());
    }

    // The standard Undo and Redo keys on the window: the line and the step follow the surface.
    const auto volumeState = [&] { return model->stepStates().value(model->stepKeys().indexOf("volume")); };
    const auto shownStatus = [&] { return page->statusLabel()->isVisible() ? page->statusLabel()->text() : QString(); };
    const auto wallStands = [&] {
        mesh::Mesh* working = fendral::test::workingMesh(state);
        return working && working->volumeApplied;
    };
    // The two heads' scan holds two shells: its repair question, still open, is answered as
    // a user would before using the window's keys.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("duplicateShellDialog") && window->isVisible())
            if (auto* skip = window->findChild<QPushButton*>(QStringLiteral("duplicateShellSkip")))
                QTest::mouseClick(skip, Qt::LeftButton);
    }
    shell->activateWindow();
    settle(300);
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    out.scanBackAfterUndo = waitUntil([&] { return !wallStands(); }, 30000);
    settle(500);
    fendral::test::grabScreen(shell, pictureName + QStringLiteral("_2_undone"));
    out.statusAfterUndo = shownStatus();
    out.stateAfterUndo = volumeState();
    QTest::keyClick(shell, Qt::Key_Y, Qt::ControlModifier);
    out.wallBackAfterRedo = waitUntil(wallStands, 30000);
    settle(500);
    const QImage redone = fendral::test::grabScreen(shell, pictureName + QStringLiteral("_3_redone"));
    const QRect redoneLabel = fendral::test::deviceRectIn(redone, page->statusLabel());
    out.statusAfterRedo = shownStatus();
    out.statusRedAfterRedo = fendral::test::shareOfColour(redone, redoneLabel, kStatusFailureRed);
    out.statusGreenAfterRedo = fendral::test::shareOfColour(redone, redoneLabel, kStatusDoneGreen);
    out.stateAfterRedo = volumeState();

    // Seen from an earlier step the volume bubble shows the step's state, not the current one.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("hsd_zones"), &why))
        return fail(why);
    settle(500);
    const QImage back = fendral::test::grabScreen(shell, pictureName + QStringLiteral("_4_strip"));
    out.volumeBubbleRed = bubbleShare(back, shell, QStringLiteral("volume"), model, kFailedRed);
    out.volumeBubbleGreen = bubbleShare(back, shell, QStringLiteral("volume"), model, kDoneGreen);
    shell->close();
}

// Two heads of one size, the second turned a quarter round its height and lifted: each passes
// through the other, so any wall built on them crosses itself.
vtkSmartPointer<vtkPolyData> twoHeadsThroughEachOther()
{
    vtkSmartPointer<vtkPolyData> first = fendral::test::plagiocephalicHead(30, 48, 0.1, 11u, true);
    vtkSmartPointer<vtkPolyData> second = fendral::test::plagiocephalicHead(30, 48, 0.1, 12u, true);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        second->GetPoints()->SetPoint(i, -p[1] * 0.9, p[0] * 1.1, p[2] + 12.0);
    }
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(first);
    both->AddInputData(second);
    both->Update();
    return both->GetOutput();
}

// One program run per scan: the volume step applied on it, its answer and its step state
// against the solid as the test's own readers find it.
void expectVolumeAnswerFollowsTheWall(const char* name, vtkPolyData* scan, bool sound)
{
    QTemporaryDir files;
    const std::string email = std::string("helmet-volume-verdict-") + name + "@clinic.test";
    VolumeRoad out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveVolumeRoad(app, out, email, scanPath,
                            QStringLiteral("helmet_step_work_e2e_volume_") + QLatin1String(name));
        },
        out.failures));
    std::cout << "[ note ] " << name << ": " << out.status.toStdString() << " (own reader: " << out.openEdges
              << " open, " << out.nonManifoldEdges << " non-manifold edges, " << out.crossings << " crossings)\n";
    const bool measuredSound = out.openEdges == 0 && out.nonManifoldEdges == 0 && out.crossings == 0;
    ASSERT_EQ(measuredSound, sound) << "the fixture's wall is not what the case says";
    const char* answerKey = sound ? "volume_status_done_measured_fmt" : "volume_status_built_unsound_fmt";
    EXPECT_TRUE(out.status.startsWith(core::Lang::s(answerKey).section('%', 0, 0))) << out.status.toStdString();
    EXPECT_EQ(out.volumeState, sound ? QStringLiteral("done") : QStringLiteral("failed"));
    EXPECT_GT(sound ? out.statusGreen : out.statusRed, 0.02) << "the answer's colour on the screen";
    EXPECT_LT(sound ? out.statusRed : out.statusGreen, 0.005);
    EXPECT_GT(sound ? out.volumeBubbleGreen : out.volumeBubbleRed, 0.3) << "the step's bubble on the screen";
    EXPECT_LT(sound ? out.volumeBubbleRed : out.volumeBubbleGreen, 0.05);

    // Undone, the scan is back: the page no longer speaks of the wall and the step is neither
    // done nor failed; redone, both come back as they were.
    EXPECT_TRUE(out.scanBackAfterUndo);
    EXPECT_EQ(out.statusAfterUndo, QString()) << out.statusAfterUndo.toStdString();
    EXPECT_EQ(out.stateAfterUndo, QString());
    EXPECT_TRUE(out.wallBackAfterRedo);
    EXPECT_EQ(out.statusAfterRedo, out.status);
    EXPECT_EQ(out.stateAfterRedo, out.volumeState);
    EXPECT_GT(sound ? out.statusGreenAfterRedo : out.statusRedAfterRedo, 0.02) << "the line's colour after the redo";
    EXPECT_LT(sound ? out.statusRedAfterRedo : out.statusGreenAfterRedo, 0.005);
}
} // namespace

TEST(HelmetStepWorkEndToEnd, AVisitedStepIsNotDoneAndAFailedShellHoldsTheLaterStepsBack)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const std::string email = "helmet-step-work-e2e@clinic.test";
    ShellRoad out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head.ply"), fendral::test::plagiocephalicHead(30, 48, 0.1, 7u, true), email,
        [&](ApplicationManager& app, const QString& scanPath) { driveShellRoad(app, out, email, scanPath); },
        out.failures));

    EXPECT_GT(out.importGreenWhileOnZones, 0.3) << "the loaded scan's step is done";
    EXPECT_LT(out.alignGreenWhileOnZones, 0.05) << "a step only passed over is not shown done";
    const QString reason = core::Lang::s("hel_err_no_inner_surface");
    EXPECT_EQ(out.shellStatus, core::Lang::s("hsd_shell_status_build_fail_reason").arg(reason));
    EXPECT_EQ(out.shellState, QStringLiteral("failed"));
    EXPECT_GT(out.shellRedOnScreen, 0.3) << "the failed step is shown failed";
    EXPECT_EQ(out.stepAfterRefusedClick, QStringLiteral("hsd_zones")) << "the vents step was reached past the failure";
    EXPECT_TRUE(anyContains(out.hints, reason)) << "the refusal names the failed step's reason";
}

TEST(HelmetStepWorkEndToEnd, AHeadScanOfNoInfantsSizeIsQuestionedBeforeTheHelmetRoad)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // A head scan saved at unit size: longest side 0.78, which the import takes for metres.
    vtkSmartPointer<vtkPolyData> head = fendral::test::plagiocephalicHead(30, 48, 0.1, 9u, true);
    double bounds[6];
    head->GetBounds(bounds);
    const double longest = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        head->GetPoints()->SetPoint(i, p[0] * 0.78 / longest, p[1] * 0.78 / longest, p[2] * 0.78 / longest);
    }
    QTemporaryDir files;
    const std::string email = "helmet-head-size-e2e@clinic.test";
    SizeRoad out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("unit_size_head.ply"), head, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveSizeRoad(app, out, email, scanPath); },
        out.failures));

    EXPECT_TRUE(out.question.contains(QStringLiteral("780")) && out.question.contains(QStringLiteral("1000")))
        << out.question.toStdString();
    EXPECT_FALSE(out.questionPicture.isNull());
    EXPECT_EQ(out.importState, QStringLiteral("failed"));
    EXPECT_EQ(out.stepAfterRefusedClick, QStringLiteral("import"));
    EXPECT_TRUE(anyContains(out.hints, QStringLiteral("780"))) << "the refusal names the size";
    EXPECT_EQ(out.uploadsAsked, 0) << "a refused scan is never uploaded, so it never becomes a visit";
}

TEST(HelmetStepWorkEndToEnd, AClosedWallMakesTheVolumeStepDone)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    expectVolumeAnswerFollowsTheWall("one_head", fendral::test::plagiocephalicHead(30, 48, 0.1, 7u, true), true);
}

TEST(HelmetStepWorkEndToEnd, AWallThatCrossesItselfFailsTheVolumeStepInRed)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    expectVolumeAnswerFollowsTheWall("two_heads", twoHeadsThroughEachOther(), false);
}

} // namespace helmet_step_work_e2e
