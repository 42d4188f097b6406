// A clinician loads a scan with holes through the import page of a running program, fills
// the holes and takes the fill back and forth; bad files and busy moments are refused on
// the page. A scan whose triangles cross is shown as such, and Analyze & Repair says how many
// pairs cross. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/import/ImportGeometry.h"
#include "mesh/import/ImportTestMeshes.h"
#include "support/ScanCorpus.h"
#include "support/StlCrossingReading.h"
#include "support/TestEnvironment.h"
#include "support/WrittenStl.h"
#include "tools/import/ImportEvents.h"
#include "ui/panels/ImportTool.h"
#include "viewport/VtkWidget.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace import_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;
using fendral::test::workingCoordinates;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("import_e2e_") + QLatin1String(name));
}

int workingHoles(WorkspaceState& state)
{
    mesh::Mesh* mesh = state.meshModule ? state.meshModule->meshHandler()->getMesh("default") : nullptr;
    return mesh ? mesh::import_analysis::countBoundaryLoops(mesh->polyData, 0.0).holes : -1;
}

// Answers the next open-model dialog with the path, entered into Qt's own dialog's file
// name field and confirmed with Return.
void answerFileDialog(const QString& path, bool* answered)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, answered]() {
        QFileDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QLatin1String("importOpenModelDialog")) {
                dialog = qobject_cast<QFileDialog*>(window);
            }
        }
        if (!dialog) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setFocus();
        edit->setText(path);
        if (QCompleter* completer = edit->completer(); completer && completer->popup()) {
            completer->popup()->hide();
        }
        QTest::keyClick(edit, Qt::Key_Return);
        *answered = !dialog->isVisible();
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    poll->start(100);
}

// Pixels of the widget's area on the screen picture whose colour is one of those asked for.
int pixelsOnScreen(const QImage& screen, QWidget* window, QWidget* widget,
                   const std::function<bool(const QColor&)>& counted)
{
    if (screen.isNull() || !widget || !widget->isVisible()) {
        return 0;
    }
    const qreal scale = screen.devicePixelRatio() > 0 ? screen.devicePixelRatio() : 1.0;
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * scale, widget->size() * scale);
    int found = 0;
    for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x) {
            found += counted(QColor(screen.pixel(x, y))) ? 1 : 0;
        }
    }
    return found;
}

// How many pixels of the label's area on the X screen are dark enough to be text: a label
// that the screen does not show (hidden, scrolled away, covered) has none.
int textPixelsOnScreen(const QImage& screen, QWidget* window, QWidget* label)
{
    return pixelsOnScreen(screen, window, label, [](const QColor& c) { return c.lightness() < 140; });
}

// Signs in, opens Lower Extremity and waits for its import page; null with why when not shown.
ui::ImportTool* openImportPage(ApplicationManager& app, const std::string& email, std::string* why)
{
    AppShellWindow* shell = app.shellWindow();
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), why))
        return nullptr;
    ui::ImportTool* page = nullptr;
    waitUntil(
        [&] {
            page = shell->findChild<ui::ImportTool*>();
            return page && page->isVisible();
        },
        30000);
    if (!page || !page->isVisible()) {
        *why = "the import page is not shown";
        return nullptr;
    }
    return page;
}

struct Outcome {
    std::vector<std::string> failures;
    int smallWindowScrollRange = 0;
    bool lastControlReachedByScrolling = false;
    bool fillButtonStayed = false;
    bool loadProgressShown = false;
    int loadStatusTextPixels = 0;
    bool secondPickDuringLoad = false;
    QString loadRefusal;
    bool refusedPickQueuedNothing = false;
    QString counterFirst;
    QString counterAfterApply;
    int counterTextPixels = 0;
    QString hudAfterLoad;
    QString hudAfterFill;
    QString hudAfterUndo;
    QString hudAfterRedo;
    int holesAfterFill = -1;
    bool undoExact = false;
    bool redoExact = false;
    QString badFileMessage;
    bool badFileLeftMeshAlone = false;
    QString busyMessage;
    bool busyLeftMeshAlone = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& brokenPath, const QString& bigScanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ui::ImportTool* page = openImportPage(app, email, &why);
    if (!page)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto button = [page](const char* name) { return page->findChild<QPushButton*>(QLatin1String(name)); };
    QPushButton* open = button("tutorial.import.openFileButton");
    QPushButton* fill = button("tutorial.import.fillHolesButton");
    QPushButton* acceptAll = button("tutorial.import.fillHolesAcceptAllButton");
    QPushButton* apply = button("tutorial.import.fillHolesApplyButton");
    QPushButton* shellButton = button("tutorial.import.shellAnalysisButton");
    QScrollArea* scroll = page->scrollArea();
    auto* counter = page->findChild<QLabel*>(QStringLiteral("import.holeCounterLabel"));
    auto* progress = page->findChild<QProgressBar*>(QStringLiteral("import.loadProgressBar"));
    auto* loadStatus = page->findChild<QLabel*>(QStringLiteral("import.loadStatusLabel"));
    QLabel* message = page->findChild<QLabel*>(QStringLiteral("import.messageLabel"));
    if (!open || !fill || !acceptAll || !apply || !shellButton || !scroll || !counter || !progress || !loadStatus ||
        !message)
        return fail("the import page lacks its controls");
    screenshot(shell, "1_import_page");

    // A small window: the page scrolls, and its last control is reached by scrolling.
    const QSize fullSize = shell->size();
    shell->showNormal();
    shell->resize(1024, 700);
    waitUntil([&] { return shell->height() <= 700 && scroll->verticalScrollBar()->maximum() > 0; }, 30000);
    out.smallWindowScrollRange = scroll->verticalScrollBar()->maximum();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(300);
    {
        const QPoint top = shellButton->mapTo(scroll->viewport(), QPoint(0, 0));
        const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("import_e2e_1b_small_window_scrolled"));
        out.lastControlReachedByScrolling =
            top.y() >= 0 && top.y() + shellButton->height() <= scroll->viewport()->height() && !picture.isNull();
    }
    scroll->verticalScrollBar()->setValue(0);
    shell->resize(fullSize);

    // A large scan loads in the background with its progress on the page; a second pick
    // meanwhile is refused there.
    viewport::VtkWidget* view = state.vtkWidget;
    bool answered = false;
    // Reading the screen lets queued events run, and on a fast machine the load may end among
    // them: a picture counts only while the load still shows afterwards, and the scan is opened
    // again (up to three times) when the load ended before one was taken.
    for (int load = 0; load < 3 && out.loadStatusTextPixels <= 20; ++load) {
        if (!waitUntil([&] { return !progress->isVisible(); }, 60000))
            return fail("the large scan's load did not end");
        answered = false;
        answerFileDialog(bigScanPath, &answered);
        QTest::mouseClick(open, Qt::LeftButton);
        if (!answered)
            return fail("Qt's own open dialog did not take the typed path of the large scan");
        while (progress->isVisible() && out.loadStatusTextPixels <= 20) {
            out.loadProgressShown = true;
            const QImage picture = fendral::test::grabScreen(shell, QStringLiteral("import_e2e_1c_loading_progress"));
            if (!progress->isVisible())
                break;
            out.loadStatusTextPixels = textPixelsOnScreen(picture, shell, loadStatus);
        }
    }
    if (progress->isVisible()) {
        // A second pick while the load runs is refused on the page. Should the load end while
        // the screen was read (a fast machine), that pick would open the dialog: it is closed
        // again instead of waiting for an answer for ever, and the refusal is not asked for.
        QTimer strayDialogCloser;
        QObject::connect(&strayDialogCloser, &QTimer::timeout, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->objectName() == QLatin1String("importOpenModelDialog")) {
                    if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
                        dialog->reject();
                    }
                }
            }
        });
        strayDialogCloser.start(100);
        out.secondPickDuringLoad = progress->isVisible();
        QTest::mouseClick(open, Qt::LeftButton);
        strayDialogCloser.stop();
        out.loadRefusal = message->isVisible() ? message->text() : QString();
    }
    if (!waitUntil([&] { return !progress->isVisible(); }, 60000))
        return fail("the large scan's load did not end");
    settle(500);
    out.refusedPickQueuedNothing = QApplication::activeModalWidget() == nullptr;

    answered = false;
    answerFileDialog(scanPath, &answered);
    QTest::mouseClick(open, Qt::LeftButton);
    if (!answered)
        return fail("Qt's own open dialog did not take the typed path");
    if (!waitUntil([&] { return view->hudInfoText().contains(QStringLiteral("Holes: 3")); }, 20000)) {
        return fail("no statistics line after the load; the heads-up display reads \"" +
                    view->hudInfoText().toStdString() + "\", the page \"" +
                    (message ? message->text().toStdString() : std::string()) + "\", handler " +
                    (state.toolContainer && state.toolContainer->findTool(core::ToolImport) ? "made" : "missing") +
                    ", mesh " + std::to_string(workingCoordinates(state).size()));
    }
    out.hudAfterLoad = view->hudInfoText();
    const std::vector<double> original = workingCoordinates(state);
    settle(500);
    screenshot(shell, "2_loaded_three_holes");

    // The button stays under the pointer while its status and preview controls appear.
    const QRect fillBefore(fill->mapToGlobal(QPoint(0, 0)), fill->size());
    QTest::mouseClick(fill, Qt::LeftButton);
    const QString ready = core::Lang::s("hsd_lid_status_ready");
    if (!waitUntil([&] { return acceptAll->isVisible() && counter->text().endsWith(ready); }, 30000))
        return fail("the hole preview controls did not appear");
    out.fillButtonStayed = QRect(fill->mapToGlobal(QPoint(0, 0)), fill->size()) == fillBefore;
    out.counterFirst = counter->text();
    scroll->ensureWidgetVisible(counter);
    settle(200);
    out.counterTextPixels = textPixelsOnScreen(
        fendral::test::grabScreen(shell, QStringLiteral("import_e2e_3_hole_preview")), shell, counter);
    QTest::mouseClick(apply, Qt::LeftButton);
    if (!waitUntil([&] { return counter->text().endsWith(ready) && counter->text() != out.counterFirst; }, 30000))
        return fail("the counter did not move on after Apply; it reads " + counter->text().toStdString());
    out.counterAfterApply = counter->text();
    screenshot(shell, "3b_second_hole");
    QTest::mouseClick(acceptAll, Qt::LeftButton);
    if (!waitUntil([&] { return workingHoles(state) == 0 && open->isEnabled(); }, 60000))
        return fail("accept all did not close the holes and end the run");
    settle(300);
    out.hudAfterFill = view->hudInfoText();
    out.holesAfterFill = workingHoles(state);
    const std::vector<double> filled = workingCoordinates(state);
    screenshot(shell, "4_holes_filled");

    // Apply, then one accept-all pass: two steps back to the scan as loaded, two forward.
    state.workspace->model()->requestUndo();
    state.workspace->model()->requestUndo();
    out.undoExact = workingCoordinates(state) == original;
    out.hudAfterUndo = view->hudInfoText();
    screenshot(shell, "5_after_undo");
    state.workspace->model()->requestRedo();
    state.workspace->model()->requestRedo();
    out.redoExact = workingCoordinates(state) == filled;
    out.hudAfterRedo = view->hudInfoText();
    screenshot(shell, "6_after_redo");

    answered = false;
    answerFileDialog(brokenPath, &answered);
    QTest::mouseClick(open, Qt::LeftButton);
    waitUntil([&] { return message && message->isVisible(); }, 30000);
    out.badFileMessage = message ? message->text() : QString();
    out.badFileLeftMeshAlone = workingCoordinates(state) == filled;
    screenshot(shell, "7_broken_file");

    state.commandManager->beginHold();
    message->clear();
    QTest::mouseClick(open, Qt::LeftButton);
    out.busyMessage = message->text();
    state.commandManager->endHold();
    out.busyLeftMeshAlone = workingCoordinates(state) == filled;
    screenshot(shell, "8_busy_refused");

    shell->close();
}

} // namespace

TEST(ImportEndToEnd, OpenAScanWithThreeHolesFillThemUndoRedoAndRefuseBadInput)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString brokenPath = files.filePath(QStringLiteral("broken.ply"));
    {
        QFile broken(brokenPath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1\n");
    }

    // About a million triangles: long enough to read that the page shows its progress.
    const QString bigScanPath = files.filePath(QStringLiteral("large_scan.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(importtest::noisySphereWithHoles(120.0, 710, {}), bigScanPath));
    const std::string email = "import-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("three_holes.ply"), importtest::scanWithThreeHoles(), email,
        [&](ApplicationManager& app, const QString& scanPath) {
            drive(app, out, email, scanPath, brokenPath, bigScanPath);
        },
        out.failures));

    EXPECT_GT(out.smallWindowScrollRange, 0) << "at 1024 x 700 the page scrolls instead of squeezing";
    EXPECT_TRUE(out.lastControlReachedByScrolling);
    EXPECT_TRUE(out.fillButtonStayed) << "Fill Holes stays where it was clicked while its status appears";
    EXPECT_TRUE(out.loadProgressShown) << "the page shows the progress of a background load";
    EXPECT_GT(out.loadStatusTextPixels, 20) << "the load's progress text is on the X screen";
    if (out.secondPickDuringLoad) {
        EXPECT_EQ(out.loadRefusal, core::Lang::s("sys_import_load_in_progress"));
    }
    EXPECT_TRUE(out.refusedPickQueuedNothing) << "no dialog opens for the refused pick";
    EXPECT_EQ(out.counterFirst, core::Lang::s("import_hole_progress_fmt").arg(1).arg(3) + QStringLiteral(" - ") +
                                    core::Lang::s("hsd_lid_status_ready"));
    EXPECT_TRUE(out.counterAfterApply.startsWith(core::Lang::s("import_hole_progress_fmt").arg(2).arg(3)))
        << out.counterAfterApply.toStdString();
    EXPECT_GT(out.counterTextPixels, 20) << "the counter's text is on the X screen";
    EXPECT_TRUE(out.hudAfterLoad.contains(QStringLiteral("Objects: 1"))) << out.hudAfterLoad.toStdString();
    EXPECT_TRUE(out.hudAfterLoad.contains(QStringLiteral("Holes: 3"))) << out.hudAfterLoad.toStdString();
    EXPECT_TRUE(out.hudAfterFill.contains(QStringLiteral("Holes: 0"))) << out.hudAfterFill.toStdString();
    EXPECT_EQ(out.holesAfterFill, 0) << "a closed surface";
    EXPECT_TRUE(out.undoExact) << "undo restores the three holes exactly";
    EXPECT_TRUE(out.hudAfterUndo.contains(QStringLiteral("Holes: 3"))) << out.hudAfterUndo.toStdString();
    EXPECT_TRUE(out.redoExact);
    EXPECT_TRUE(out.hudAfterRedo.contains(QStringLiteral("Holes: 0"))) << out.hudAfterRedo.toStdString();
    EXPECT_FALSE(out.badFileMessage.isEmpty()) << "a broken file is reported on the page";
    EXPECT_TRUE(out.badFileLeftMeshAlone);
    EXPECT_FALSE(out.busyMessage.isEmpty()) << "a load during background work is refused on the page";
    EXPECT_TRUE(out.busyLeftMeshAlone);
}

namespace {

// The leg with awkward holes and, through one of its plain holes, a loose sliver of a body (a
// closed needle 20 mm long across the skin) that any patch of that hole would cross.
vtkSmartPointer<vtkPolyData> legWithANeedleThroughAHole(int& holes, int& rimSegments)
{
    const corpus::AwkwardHoles leg = corpus::legWithAwkwardHoles(31u);
    holes = leg.holes;
    rimSegments = leg.rimSegments;
    // The plain hole of rows 40 and 41 at segments 5 and 6: its middle is ring 41, segment 6.
    const double azimuth = 2.0 * M_PI * 6.0 / 96.0;
    const double z = 300.0 * 41.0 / 120.0;
    const double c = std::cos(azimuth);
    const double t = std::sin(azimuth);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(35.0 * c, 35.0 * t, z - 0.5);
    points->InsertNextPoint(55.0 * c, 55.0 * t, z - 0.5);
    points->InsertNextPoint(55.0 * c, 55.0 * t, z + 0.5);
    points->InsertNextPoint(55.0 * c - 0.5 * t, 55.0 * t + 0.5 * c, z);
    auto faces = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& face : {std::array<vtkIdType, 3>{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {1, 2, 3}}) {
        faces->InsertNextCell(3, face.data());
    }
    auto needle = vtkSmartPointer<vtkPolyData>::New();
    needle->SetPoints(points);
    needle->SetPolys(faces);
    return corpus::twoShells(leg.mesh, needle);
}

struct LegOutcome {
    std::vector<std::string> failures;
    QString hudAfterLoad;
    QString hudAfterAcceptAll;
    QString messageAfterAcceptAll;
    int messageTextPixels = 0;
    bool secondPressShowedTheHole = false;
    QString messageAfterSecondPress;
    QString hudAfterSecondPress;
    test::StlSolidCounts written;
};

void driveLeg(ApplicationManager& app, LegOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ui::ImportTool* page = openImportPage(app, email, &why);
    if (!page)
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    auto button = [page](const char* name) { return page->findChild<QPushButton*>(QLatin1String(name)); };
    QPushButton* open = button("tutorial.import.openFileButton");
    QPushButton* fill = button("tutorial.import.fillHolesButton");
    QPushButton* acceptAll = button("tutorial.import.fillHolesAcceptAllButton");
    QLabel* message = page->findChild<QLabel*>(QStringLiteral("import.messageLabel"));
    if (!open || !fill || !acceptAll || !message)
        return fail("the import page lacks its controls");
    viewport::VtkWidget* view = state.vtkWidget;

    bool answered = false;
    answerFileDialog(scanPath, &answered);
    QTest::mouseClick(open, Qt::LeftButton);
    if (!answered)
        return fail("Qt's own open dialog did not take the typed path");
    if (!waitUntil([&] { return view->hudInfoText().contains(QStringLiteral("Holes:")); }, 30000))
        return fail("no statistics line after the load");
    settle(500);
    out.hudAfterLoad = view->hudInfoText();

    QTest::mouseClick(fill, Qt::LeftButton);
    if (!waitUntil([&] { return acceptAll->isVisible(); }, 30000))
        return fail("the hole filling did not offer Accept All");
    QTest::mouseClick(acceptAll, Qt::LeftButton);
    if (!waitUntil([&] { return fill->isEnabled() && !acceptAll->isVisible(); }, 110000))
        return fail("Accept All did not end its run");
    settle(500);
    out.hudAfterAcceptAll = view->hudInfoText();
    out.messageAfterAcceptAll = message->isVisible() ? message->text() : QString();
    out.messageTextPixels = textPixelsOnScreen(
        fendral::test::grabScreen(shell, QStringLiteral("import_e2e_leg_1_accept_all_left_one")), shell, message);

    // The next press lists the hole left open again (the page's counter hears "Hole 1/1"), and
    // says again why it stays open.
    core::EventBus* bus = state.context ? state.context->eventBus : nullptr;
    if (!bus)
        return fail("the workspace has no bus");
    std::vector<std::pair<int, int>> counted;
    const auto statuses = bus->subscribe<tools::FillHolesPreviewStatusEvent>(
        [&counted](tools::FillHolesPreviewStatusEvent& e) { counted.emplace_back(e.current, e.total); },
        core::SubscriptionLifetime::Application);
    QTest::mouseClick(fill, Qt::LeftButton);
    const bool ended = waitUntil([&] { return fill->isEnabled() && message->isVisible(); }, 60000);
    bus->unsubscribe(statuses);
    if (!ended)
        return fail("the second Fill Holes did not end with a message");
    out.secondPressShowedTheHole = std::find(counted.begin(), counted.end(), std::make_pair(1, 1)) != counted.end();
    settle(300);
    out.messageAfterSecondPress = message->text();
    out.hudAfterSecondPress = view->hudInfoText();
    fendral::test::grabScreen(shell, QStringLiteral("import_e2e_leg_2_second_press"));

    mesh::Mesh* working = state.meshModule->meshHandler()->getMesh("default");
    if (working)
        out.written = test::writtenAsStlAndReadBack(working->polyData);
    shell->close();
}

} // namespace

// A leg scan with the holes that used to defeat the hole filling (a folded triangle on a rim, an
// island hanging on in a hole, touching holes, slits) and one hole a loose sliver passes
// through: Accept All closes every hole but that one, and the page says which is left and why;
// the next Fill Holes lists it again with its reason. The working scan, written as a file and
// read back by the test's own reader, is open only at its two ends and that hole.
TEST(ImportEndToEnd, FillHolesClosesEveryAwkwardHoleOfALegAndNamesTheOneItCannotWithItsReason)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    int holes = 0;
    int rimSegments = 0;
    const vtkSmartPointer<vtkPolyData> scan = legWithANeedleThroughAHole(holes, rimSegments);
    const std::string email = "import-leg-e2e@clinic.test";
    LegOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("awkward_leg.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveLeg(app, out, email, scanPath); }, out.failures));

    EXPECT_TRUE(out.hudAfterLoad.contains(QStringLiteral("Holes: %1").arg(holes))) << out.hudAfterLoad.toStdString();
    EXPECT_TRUE(out.hudAfterLoad.contains(QStringLiteral("Objects: 2"))) << out.hudAfterLoad.toStdString();
    EXPECT_TRUE(out.hudAfterAcceptAll.contains(QStringLiteral("Holes: 1"))) << out.hudAfterAcceptAll.toStdString();
    const QString left = core::Lang::counted("sys_import_holes_left_fmt", 1).arg(1);
    QString reason = core::Lang::s("sys_hole_fill_patch_crosses");
    reason.chop(1);
    EXPECT_TRUE(out.messageAfterAcceptAll.startsWith(left)) << out.messageAfterAcceptAll.toStdString();
    EXPECT_TRUE(out.messageAfterAcceptAll.contains(reason)) << out.messageAfterAcceptAll.toStdString();
    EXPECT_FALSE(out.messageAfterAcceptAll.contains(QStringLiteral(".."))) << out.messageAfterAcceptAll.toStdString();
    EXPECT_GT(out.messageTextPixels, 20) << "the reason is on the X screen after the run";
    EXPECT_TRUE(out.secondPressShowedTheHole) << "the next press lists the hole left open";
    EXPECT_TRUE(out.messageAfterSecondPress.startsWith(left)) << out.messageAfterSecondPress.toStdString();
    EXPECT_TRUE(out.messageAfterSecondPress.contains(reason)) << out.messageAfterSecondPress.toStdString();
    EXPECT_TRUE(out.hudAfterSecondPress.contains(QStringLiteral("Holes: 1"))) << out.hudAfterSecondPress.toStdString();

    // The plain hole the needle passes through has 8 border edges.
    ASSERT_TRUE(out.written.read);
    EXPECT_EQ(out.written.openEdges, 2 * rimSegments + 8) << out.written.text();
    EXPECT_EQ(out.written.nonManifoldEdges, 0) << out.written.text();
    EXPECT_EQ(out.written.pieces, 2) << "the leg and the needle: " << out.written.text();
}

namespace {

struct CrossingOutcome {
    std::vector<std::string> failures;
    int shellState = -1;
    QString buttonText;
    int redButtonPixels = 0;
    QString shown;
};

// Loads the scan through the page's Open, waits for the analysis to end, then presses Analyze
// & Repair and keeps what the box it opens says.
void driveCrossings(ApplicationManager& app, CrossingOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ui::ImportTool* page = openImportPage(app, email, &why);
    if (!page)
        return fail(why);
    QPushButton* open = page->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton"));
    QPushButton* shellButton = page->findChild<QPushButton*>(QStringLiteral("tutorial.import.shellAnalysisButton"));
    if (!open || !shellButton)
        return fail("the import page lacks its controls");
    bool answered = false;
    answerFileDialog(scanPath, &answered);
    QTest::mouseClick(open, Qt::LeftButton);
    if (!answered)
        return fail("Qt's own open dialog did not take the typed path");
    if (!waitUntil([&] { return page->shellState() >= 2 && shellButton->isEnabled(); }, 90000))
        return fail("the analysis did not end");
    settle(500);
    out.shellState = page->shellState();
    out.buttonText = shellButton->text();
    out.redButtonPixels =
        pixelsOnScreen(fendral::test::grabScreen(shell, QStringLiteral("import_e2e_crossings_1_analysed")), shell,
                       shellButton, [](const QColor& c) { return c.red() > 180 && c.green() < 120 && c.blue() < 120; });
    fendral::test::answerNextQuestion(Qt::Key_Escape, &out.shown, 30000);
    QTest::mouseClick(shellButton, Qt::LeftButton);
    if (!waitUntil([&] { return !out.shown.isEmpty(); }, 30000))
        return fail("Analyze & Repair showed nothing");
    settle(300);
    shell->close();
}

} // namespace

// A leg scan that crosses itself where a strip of it was thrown through the far side: after the
// load the Analyze & Repair button turns red on the screen and names the crossing, and pressing
// it says how many pairs cross, the count this test's own reader finds in the same scan, and
// never calls the scan clean.
TEST(ImportEndToEnd, AScanThatCrossesItselfIsShownRedAndAnalyzeAndRepairSaysHowManyPairsCross)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // A lower leg whose strip of points round one side a scanner threw through its far side.
    const vtkSmartPointer<vtkPolyData> scan = corpus::tubeThrownThroughItself(45.0, 300.0, 150, 140, 0.25, 0.3, 17u);
    const std::string stl = files.filePath(QStringLiteral("thrown_leg.stl")).toStdString();
    test::writeBinaryStl(scan, stl);
    const std::int64_t own = fendral::test::countStlCrossings(stl);
    ASSERT_GT(own, 0);
    const std::string email = "import-crossings-e2e@clinic.test";
    CrossingOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("thrown_leg.ply"), scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { driveCrossings(app, out, email, scanPath); },
        out.failures));

    EXPECT_EQ(out.shellState, 3) << "the analysis found a fault";
    EXPECT_EQ(out.buttonText, core::Lang::s("import_shell_self_intersection_btn"));
    EXPECT_GT(out.redButtonPixels, 200) << "the button is red on the X screen";
    EXPECT_TRUE(out.shown.contains(QLocale().toString(static_cast<qlonglong>(own))))
        << out.shown.toStdString() << " (the scan's own count: " << own << ")";
    EXPECT_FALSE(out.shown.contains(core::Lang::s("sys_import_mesh_clean_no_shells").section('%', 0, 0)))
        << out.shown.toStdString();
    std::printf("[ note ] %lld crossing pairs by the test's reader; the page: %s\n", static_cast<long long>(own),
                out.shown.toStdString().c_str());
}

} // namespace import_e2e
