// A clinician aligns a torso scan by three clicks, lets the analysis and the automatic design
// run, and on the final step clicks "Build shell": the page shows the stages while the shell
// is built, then the brace is exported to a typed path and reads back closed, the CNC export
// writes the mould, its trim line and its plan, and Ctrl+Z brings the scan back, after which
// the brace export is no longer offered. The log viewer, opened from the account panel on the
// running session's file, lists that session's shell builds, the Cancel, the written files and
// the report PDFs as one session of one launch. Pictures come from the X screen.
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "infrastructure/logging/viewer/LogRecordListModel.h"
#include "infrastructure/logging/viewer/LogViewerController.h"
#include "mesh/Mesh.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/BraceMetrics.h"
#include "ui/QmlBridge.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cstdio>
#include <string>
#include <vector>

namespace scoliosis_shell_export_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

namespace sc = fendral::scoliosis;
namespace road = fendral::test::scoliosis_road;
using road::closeFinishedReport;
using road::leadOf;
using road::shownLabel;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;

// The common prefix keeps this run's pictures together, and the number in each name gives their
// order.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_shell_export_e2e_") + QLatin1String(name));
}

// Climbs the parent chain, because a label usually sits several widgets below its scroll area. The
// search starts at the parent, so a scroll area passed in is not returned for itself.
QScrollArea* scrollAreaOf(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            return scroll;
    }
    return nullptr;
}

// What the run observed, filled while the program is running and checked by the test after it has
// ended. The defaults stand for "not reached", so a run that stops early also fails the
// expectations of the steps it never came to.
struct Outcome {
    std::vector<std::string> failures;
    bool designed = false;
    // The first build and the first mould export are stopped by their Cancel buttons.
    bool shellCancelOffered = false;
    bool shellCancelStopped = false;
    // Milliseconds from just before the click on Cancel until the job was seen stopped, or -1 when
    // that point was not reached. After a timeout it holds the time waited, and the flag above
    // tells the two apart.
    double shellCancelMs = -1;
    bool shellCancelLeftScan = false;
    // The focus is on the Cancel while a run goes and back on its start button after it, never
    // on a field of the page where the next key would change a value.
    bool focusOnShellCancel = false;
    bool focusBackOnBuild = false;
    bool mouldCancelOffered = false;
    bool mouldCancelStopped = false;
    double mouldCancelMs = -1;
    bool mouldCancelWroteNothing = false;
    bool buildDisabledWhileBuilding = false;
    bool progressShown = false;
    bool shellBuilt = false;
    bool shellShown = false;
    bool metricsShown = false;
    bool stlDialogAnswered = false;
    // The brace dialog opens in the documents folder, the mould dialog where the brace went.
    QString stlDialogFolder;
    QString mouldDialogFolder;
    bool stlWritten = false;
    // Starts at 0 while shellCells starts at -1, so the two cannot compare equal when neither was
    // measured.
    vtkIdType stlCells = 0;
    vtkIdType shellCells = -1;
    // The expected count is 0, so the default has to differ from it.
    std::int64_t stlOpenEdges = -1;
    bool mouldDialogAnswered = false;
    std::array<bool, 3> mouldFiles{};
    bool csvHeader = false;
    bool undoRestoresScan = false;
    bool exportNoLongerOffered = false;
    bool reasonShown = false;
    bool designShownAgain = false;
    bool reportBesideBrace = false;
    bool reportBesideMould = false;
    // What the log viewer read from the running session's file.
    bool logLoaded = false;
    // The event names go into a failure message; the expectations use the counts below.
    QStringList loggedEvents;
    int loggedSessions = -1;
    int loggedLaunches = -1;
    // Records per event name. A name that never occurred reads as 0, so an expected 0 means
    // something only together with logLoaded.
    QMap<QString, int> eventCounts;
    // A set, so that one record from a second session shows up however many belong to the first.
    QSet<int> listedSessions;
};

// Runs the final step in the order its states depend on: design, cancelled build, full build,
// brace export, cancelled mould export, full mould export, undo. A missing precondition ends the
// function at once, because the later clicks would have nothing to act on, while plain
// observations are stored in out and the run goes on.
void finalStepByClicks(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                       const QTemporaryDir& files, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    // Both conditions are needed: results may already be there while a design job is still
    // running.
    out.designed =
        waitUntil([&] { return handler->designResults().computed() && !handler->designJobs().running(); }, 90000);
    QPushButton* build = road::panelButton(panel, "tutorial.scoliosis.buildShellButton");
    if (!out.designed || !build || !waitUntil([&] { return build->isEnabled(); }, 10000))
        return fail("the final step offers no shell build");
    // Held: the shell command replaces the working polydata.
    vtkSmartPointer<vtkPolyData> scan = fendral::test::workingMesh(state)->polyData;
    settle(300);
    screenshot(shell, "1_final_step");

    // Cancel, shown beside the running build, stops it: the scan stays, no shell is made.
    QTest::mouseClick(build, Qt::LeftButton);
    QPushButton* cancelShell = road::panelButton(panel, "tutorial.scoliosis.cancelShellButton");
    // The three conditions must hold at the same moment, as a Cancel that is visible without a
    // running job, or disabled during one, would prove nothing. The null check on the button comes
    // first so that the wait never dereferences it.
    out.shellCancelOffered =
        cancelShell &&
        waitUntil([&] { return handler->shellRunning() && cancelShell->isVisible() && cancelShell->isEnabled(); },
                  20000);
    if (!out.shellCancelOffered)
        return fail("no Cancel beside the running shell build");
    // Taken before the click on Cancel, which could itself move the focus there.
    out.focusOnShellCancel = QApplication::focusWidget() == cancelShell;
    screenshot(shell, "2a_building_with_cancel");
    QElapsedTimer stopping;
    // Started before the click, so time spent inside the click handler counts towards the delay.
    stopping.start();
    QTest::mouseClick(cancelShell, Qt::LeftButton);
    out.shellCancelStopped = waitUntil([&] { return !handler->shellRunning(); }, 20000);
    out.shellCancelMs = double(stopping.elapsed());
    settle(300);
    // The same polydata object must still be in place, not merely an equal one. As scan holds a
    // reference, its address cannot be reused by a newer polydata and the pointer comparison is
    // reliable.
    out.shellCancelLeftScan =
        fendral::test::workingMesh(state)->polyData == scan && !handler->shellIsCurrent() && !cancelShell->isVisible();
    screenshot(shell, "2b_build_cancelled");
    // Waiting for the button comes before the focus check below, since a disabled button cannot
    // hold the keyboard focus.
    if (!waitUntil([&] { return build->isEnabled(); }, 10000))
        return fail("the shell build is not offered again after its Cancel");
    out.focusBackOnBuild = QApplication::focusWidget() == build;

    // The second build is left to finish. With the cancelled one it makes the two starts that the
    // log is expected to show.
    QTest::mouseClick(build, Qt::LeftButton);
    const QString progress = leadOf("scs_shell_progress");
    bool pictured = false;
    // The condition doubles as an observer: on each poll during the build it samples the page, and
    // it ends the wait once the job is over. The result is not needed, because shellIsCurrent
    // below decides whether the build succeeded.
    waitUntil(
        [&] {
            if (handler->shellRunning()) {
                // Latched: one poll that sees the button disabled is enough, and later polls
                // cannot take it back.
                out.buildDisabledWhileBuilding = out.buildDisabledWhileBuilding || !build->isEnabled();
                // Looks for the fixed text before the first placeholder, since the rest of the
                // line changes with the stage. The flag limits the scrolling and the picture to
                // the first sighting.
                if (QLabel* line = shownLabel(panel, progress); line && !pictured) {
                    // The clinician scrolls down to the status line of the page.
                    if (auto* scroll = scrollAreaOf(line))
                        scroll->ensureWidgetVisible(line);
                    // Lets the scroll and the repaint take effect, so that the region read next
                    // belongs to the new position.
                    QCoreApplication::processEvents();
                    // visibleRegion is empty when the scroll area clips the label away, a case in
                    // which isVisible would still be true.
                    out.progressShown = !line->visibleRegion().isEmpty();
                    screenshot(shell, "2_building");
                    pictured = true;
                }
            }
            return !handler->shellRunning();
        },
        120000);
    // Waited for separately, since the job may stop running a moment before its result is taken
    // over as the current shell.
    out.shellBuilt = waitUntil([&] { return handler->shellIsCurrent(); }, 10000);
    if (!out.shellBuilt)
        return fail("the shell was not built");
    mesh::Mesh* working = fendral::test::workingMesh(state);
    // Kept now as the reference for the exported file, because the undo at the end brings the
    // scan's cells back.
    out.shellCells = working->polyData->GetNumberOfCells();
    // Three things make the shell the shown object: the polydata was replaced, its actor is
    // visible, and the design preview is absent or hidden. With the preview still on, the view
    // could show the design over the shell.
    out.shellShown = working->polyData != scan && working->actor && working->actor->GetVisibility() &&
                     !(handler->designPreviewActor() && handler->designPreviewActor()->GetVisibility());
    out.metricsShown = waitUntil([&] { return road::panelShows(panel, core::Lang::s("scg_watertight_yes")); }, 10000);
    settle(500);
    screenshot(shell, "3_shell_built");

    QPushButton* exportStl = road::panelButton(panel, "tutorial.scoliosis.exportStlButton");
    if (!exportStl || !waitUntil([&] { return exportStl->isEnabled(); }, 10000))
        return fail("the brace export is not offered for the current shell");
    // Both the brace and its report go into the test's temporary directory, which is also the
    // folder that the next save dialog is expected to start in.
    const QString stlPath = files.filePath(QStringLiteral("brace.stl"));
    // The clinician's documents folder, which a fresh test home lacks.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    fendral::test::answerNextFileDialog(stlPath, QString(), &out.stlDialogAnswered, 60000, &out.stlDialogFolder);
    // The written brace is followed by its report beside it: only the patient form is asked.
    fendral::test::answerPatientRecord(shell, QStringLiteral("Ece Demir"),
                                       QStringLiteral("scoliosis_shell_e2e_report"));
    // The answers for the file dialog and the patient form are set up before this click. A modal
    // dialog opened inside the click would keep the next line from running until it was answered.
    QTest::mouseClick(exportStl, Qt::LeftButton);
    // The order matters: the first operand waits until the report has finished, and only then is
    // its file looked for. The name is built on "brace", without the ".stl".
    out.reportBesideBrace =
        closeFinishedReport(shell) &&
        QFile::exists(files.filePath(QStringLiteral("brace") + core::Lang::s("scg_file_report_suffix")));
    out.stlWritten = QFile::exists(stlPath);
    if (out.stlWritten) {
        auto reader = vtkSmartPointer<vtkSTLReader>::New();
        reader->SetFileName(stlPath.toUtf8().constData());
        reader->Update();
        out.stlCells = reader->GetOutput()->GetNumberOfCells();
        // An STL file stores each triangle with its own three corners. The reader merges equal
        // points by default, so neighbouring triangles share edges again; without that, every edge
        // would count as open.
        out.stlOpenEdges = sc::countBoundaryEdges(reader->GetOutput());
    }
    settle(300);
    screenshot(shell, "4_brace_exported");

    QPushButton* exportMould = road::panelButton(panel, "tutorial.scoliosis.exportMouldButton");
    if (!exportMould || !waitUntil([&] { return exportMould->isEnabled() && exportMould->isVisible(); }, 10000))
        return fail("the CNC export is not offered");
    // A mould export stopped by its Cancel writes none of its three files.
    bool stoppedDialogAnswered = false;
    fendral::test::answerNextFileDialog(files.filePath(QStringLiteral("stopped")), QString(), &stoppedDialogAnswered,
                                        60000, &out.mouldDialogFolder);
    // The flag set by the answered dialog is read right after this click without a wait, so the
    // dialog has to be dealt with by the time the click returns.
    QTest::mouseClick(exportMould, Qt::LeftButton);
    QPushButton* cancelMould = road::panelButton(panel, "tutorial.scoliosis.cancelMouldButton");
    // The dialog flag is tested first: without a chosen file no export starts, and waiting for its
    // Cancel would be pointless.
    out.mouldCancelOffered =
        stoppedDialogAnswered && cancelMould &&
        waitUntil([&] { return handler->mouldExportRunning() && cancelMould->isVisible() && cancelMould->isEnabled(); },
                  20000);
    if (!out.mouldCancelOffered)
        return fail("no Cancel beside the running mould export");
    screenshot(shell, "4a_mould_with_cancel");
    // The timer from the shell's Cancel is reused, so it is set back to zero here.
    stopping.restart();
    QTest::mouseClick(cancelMould, Qt::LeftButton);
    out.mouldCancelStopped = waitUntil([&] { return !handler->mouldExportRunning(); }, 20000);
    out.mouldCancelMs = double(stopping.elapsed());
    // Gives a late write the time to appear before the files are checked; looking at once could
    // miss one.
    settle(500);
    // Checks the same three names that a completed export produces, with "stopped" as the base,
    // and that the Cancel has disappeared again.
    out.mouldCancelWroteNothing =
        !QFile::exists(files.filePath(QStringLiteral("stopped.stl"))) &&
        !QFile::exists(files.filePath(QStringLiteral("stopped") + core::Lang::s("scg_file_trim_csv_suffix"))) &&
        !QFile::exists(files.filePath(QStringLiteral("stopped") + core::Lang::s("scg_file_plan_txt_suffix"))) &&
        !cancelMould->isVisible();
    screenshot(shell, "4b_mould_cancelled");
    if (!waitUntil([&] { return exportMould->isEnabled() && exportMould->isVisible(); }, 10000))
        return fail("the CNC export is not offered again after its Cancel");

    // Typed without a suffix: the mould file gets ".stl", its companions are named after it.
    fendral::test::answerNextFileDialog(files.filePath(QStringLiteral("mould")), QString(), &out.mouldDialogAnswered);
    fendral::test::answerPatientRecord(shell, QStringLiteral("Ece Demir"),
                                       QStringLiteral("scoliosis_mould_e2e_report"));
    QTest::mouseClick(exportMould, Qt::LeftButton);
    // The order is mould, trim line, plan, and Outcome::mouldFiles uses the same indices.
    const QString mouldFiles[3] = {
        files.filePath(QStringLiteral("mould.stl")),
        files.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_trim_csv_suffix")),
        files.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_plan_txt_suffix")),
    };
    // Right after the click the job may not be running yet, so "not running" alone could end the
    // wait too early. The plan file has to exist as well.
    waitUntil([&] { return !handler->mouldExportRunning() && QFile::exists(mouldFiles[2]); }, 120000);
    // An empty file does not count as written.
    for (int i = 0; i < 3; ++i)
        out.mouldFiles[std::size_t(i)] = QFile::exists(mouldFiles[i]) && QFile(mouldFiles[i]).size() > 0;
    out.reportBesideMould =
        closeFinishedReport(shell) &&
        QFile::exists(files.filePath(QStringLiteral("mould") + core::Lang::s("scg_file_report_suffix")));
    QFile csv(mouldFiles[1]);
    // Trimming removes the line ending, so "\n" and "\r\n" both match the expected header.
    out.csvHeader = csv.open(QIODevice::ReadOnly) && csv.readLine().trimmed() == "line,x_mm,y_mm,z_mm";
    settle(300);
    screenshot(shell, "5_mould_exported");

    // The file dialogs took the focus; the key goes to the main window again.
    shell->activateWindow();
    // Unlike the other failures this one does not return: the undo is still tried and its outcome
    // recorded.
    if (!QTest::qWaitForWindowActive(shell, 5000))
        fail("the main window did not take the focus back");
    QTest::keyClick(shell, Qt::Key_Z, Qt::ControlModifier);
    // Compares cell counts rather than pointers, so it holds whether the undo puts the same
    // polydata back or a copy of it. The shell must also have stopped being the current one.
    out.undoRestoresScan = waitUntil(
        [&] {
            mesh::Mesh* mesh = fendral::test::workingMesh(state);
            return mesh && mesh->polyData->GetNumberOfCells() == scan->GetNumberOfCells() && !handler->shellIsCurrent();
        },
        30000);
    // The scan is back but the brace button still exists, so the button's state has to follow the
    // undo. Its reason text is checked next.
    out.exportNoLongerOffered = waitUntil([&] { return !exportStl->isEnabled(); }, 10000);
    out.reasonShown = road::panelShows(panel, leadOf("scg_export_reason_shell"));
    // The counterpart of shellShown: with the shell gone, the design preview has to be visible
    // again.
    out.designShownAgain = handler->designPreviewActor() && handler->designPreviewActor()->GetVisibility();
    settle(500);
    screenshot(shell, "6_shell_undone");
}

// Searches the application's top-level windows by type. Hidden windows are in that list too, so a
// viewer counts as open when it is visible.
diagnostics::LogViewerWindow* shownLogViewer()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<diagnostics::LogViewerWindow*>(widget); viewer && viewer->isVisible())
            return viewer;
    }
    return nullptr;
}

// As the platform administrator: Ctrl+, over the workspace, the account panel's log viewer, and
// this session's file chosen in its open dialog.
void readThisSessionsLog(AppShellWindow* shell, Outcome& out)
{
    // The prefix separates these failures from those of the final step, which go into the same
    // list.
    const auto fail = [&out](const std::string& why) { out.failures.push_back("log viewer: " + why); };
    ui::QmlBridge* bridge = ui::QmlBridge::instance();
    // The role may become known some time after signing in, so it is waited for rather than read
    // once.
    if (!waitUntil([bridge] { return bridge->platformAdmin(); }, 30000))
        return fail("the signed-in platform administrator is not recognised as one");
    // A session still being written has the ".part" ending, which leaves finished files out.
    // QDir::Time sorts the newest first, so the first entry is the file modified last.
    const QStringList running = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                    .entryList({QStringLiteral("fendral_events_*.enc.part")}, QDir::Files, QDir::Time);
    if (running.isEmpty())
        return fail("no running session file");
    const QString file =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(running.first());
    shell->activateWindow();
    // The file dialogs took the focus; the shortcut goes to the main window.
    if (!QTest::qWaitForWindowActive(shell, 5000))
        return fail("the main window did not take the focus back");
    QTest::keyClick(shell, ',', Qt::ControlModifier);
    // The click is itself the condition: it is tried again until the item is shown and was
    // clicked, which also covers the time the dialog needs to open.
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("settingsRailEntry5")); }, 20000))
        return fail("the settings dialog did not open over the workspace");
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("openLogViewerButton")); }, 20000))
        return fail("the account panel shows no log viewer button");
    diagnostics::LogViewerWindow* window = nullptr;
    // Assigns and tests in one condition, so window holds the viewer once the wait succeeds.
    if (!waitUntil([&] { return (window = shownLogViewer()) != nullptr; }, 30000))
        return fail("the log viewer did not open");
    diagnostics::viewer::LogViewerController* controller = window->controller();
    bool answered = false;
    // Set up before the button is clicked, in the same way as the save dialogs.
    fendral::test::answerNextFileDialog(file, QString(), &answered, 30000);
    fendral::test::clickItem(window, QStringLiteral("openLocalButton"));
    // Not being busy is also true before loading begins, so at least one record is required too.
    out.logLoaded = answered && waitUntil([&] { return !controller->busy() && controller->recordCount() > 0; }, 30000);
    if (!out.logLoaded)
        return fail("the session's file was not loaded: " + controller->status().toStdString());
    settle(500);
    fendral::test::grabScreen(shell, QStringLiteral("scoliosis_shell_e2e_7_log_viewer"));
    out.loggedEvents = controller->eventNames();
    out.loggedSessions = controller->sessions().size();
    out.loggedLaunches = controller->summary().value(QStringLiteral("appLaunches")).toInt();
    // The records as the viewer's table lists them, with the session each belongs to.
    auto* listed = qobject_cast<QAbstractItemModel*>(controller->property("records").value<QObject*>());
    // A null model skips the loop and leaves the counts and the session set empty, which the
    // expectations then report.
    for (int row = 0; listed && row < listed->rowCount(); ++row) {
        const QModelIndex index = listed->index(row, 0);
        // The map's operator[] creates a missing name with 0, so the first record of a name counts
        // as 1.
        ++out.eventCounts[index.data(diagnostics::viewer::LogRecordListModel::EventNameRole).toString()];
        out.listedSessions.insert(index.data(diagnostics::viewer::LogRecordListModel::SessionRole).toInt());
    }
    window->close();
}

// Runs inside the program once it is up. The log is read last because it must already contain the
// builds, exports and reports of the final step, and it is read even when that step ended early.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const road::TurnedTorsoScan& file, const QTemporaryDir& files)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!road::openAlignAndAnalyse(app, email, scanPath, file, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    finalStepByClicks(state, shell, panel, handler, files, out);
    readThisSessionsLog(shell, out);
    shell->close();
}

} // namespace

// The order of the setup matters: the scan file, the backend and the log key have to be in place
// before the program starts. The program's steps just fill out; the checks follow once it has
// ended. They are non-fatal, so one run reports every deviation.
TEST(ScoliosisShellExportEndToEnd, BuildShellExportTheBraceAndTheMouldThenCtrlZTakesTheShellBack)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Holds the scan and all exported files, and removes them when the test ends.
    QTemporaryDir files;
    const road::TurnedTorsoScan file = road::turnedTorsoScan();
    const std::string email = "scoliosis-shell-e2e@clinic.test";
    Outcome out;
    const QString scanPath = files.filePath(QStringLiteral("torso_scan.ply"));
    // A fatal check, as nothing after it can work without the scan file.
    ASSERT_TRUE(fendral::test::writeScanFile(file.scan, scanPath));
    // A platform administrator, who may read the session's sealed log with the backend's key.
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, fendral::test::kTestPassword, "Brace Klinik",
                                                      &why, "platform_admin"))
        << why;
    // The backend writes its key into its data directory, so the file can be read only after the
    // backend has started.
    QFile publicKey(QString::fromStdString(backend.dataDir()) + QStringLiteral("/log-public-key"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    // Set before runProgram so that the program finds it in its environment from the start.
    // Trimming drops a line break at the end of the key file.
    qputenv("FENDRAL_LOG_RECIPIENT_KEY", publicKey.readAll().trimmed());
    // Everything is captured by reference, which works because the locals are still alive and the
    // results are read after this call.
    fendral::test::runProgram([&](ApplicationManager& app) { drive(app, out, email, scanPath, file, files); });
    // The reasons come first in the output, ahead of the expectations that fail as a consequence
    // of them.
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;

    EXPECT_TRUE(out.designed);
    EXPECT_TRUE(out.shellCancelOffered);
    EXPECT_TRUE(out.shellCancelStopped);
    // The wait allows 20 seconds, so a slow stop is still measured and fails here with its actual
    // time.
    EXPECT_LT(out.shellCancelMs, 2000) << "the build stops soon after its Cancel";
    EXPECT_TRUE(out.shellCancelLeftScan) << "a stopped build leaves the scan and makes no shell";
    EXPECT_TRUE(out.focusOnShellCancel) << "the running build's Cancel takes the focus from the build button";
    EXPECT_TRUE(out.focusBackOnBuild) << "after the Cancel the focus is back on the build button";
    EXPECT_TRUE(out.mouldCancelOffered);
    EXPECT_TRUE(out.mouldCancelStopped);
    EXPECT_LT(out.mouldCancelMs, 2000) << "the mould export stops soon after its Cancel";
    EXPECT_TRUE(out.mouldCancelWroteNothing) << "a stopped mould export writes none of its files";
    std::printf("shell build stopped %.0f ms after its Cancel, mould export %.0f ms\n", out.shellCancelMs,
                out.mouldCancelMs);
    EXPECT_TRUE(out.buildDisabledWhileBuilding) << "the build button waits for the running job";
    EXPECT_TRUE(out.progressShown) << "the final page shows the stages on the screen";
    EXPECT_TRUE(out.shellBuilt);
    EXPECT_TRUE(out.shellShown) << "the view shows the shell, not the design preview";
    EXPECT_TRUE(out.metricsShown) << "the final page shows the watertight shell's metrics";
    EXPECT_TRUE(out.stlDialogAnswered);
    // Both sides are cleaned, so a trailing slash or a doubled separator does not count as a
    // difference.
    EXPECT_EQ(QDir::cleanPath(out.stlDialogFolder).toStdString(),
              QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toStdString())
        << "the first save dialog starts in the documents folder";
    EXPECT_EQ(QDir::cleanPath(out.mouldDialogFolder).toStdString(), QDir::cleanPath(files.path()).toStdString())
        << "the next one starts where the brace was saved";
    EXPECT_TRUE(out.stlWritten);
    // The shell's triangles must all arrive in the file: none dropped, none added.
    EXPECT_EQ(out.stlCells, out.shellCells);
    EXPECT_EQ(out.stlOpenEdges, 0) << "the exported brace is closed";
    EXPECT_TRUE(out.mouldDialogAnswered);
    EXPECT_TRUE(out.mouldFiles[0]) << "mould STL";
    EXPECT_TRUE(out.mouldFiles[1]) << "trim-line CSV";
    EXPECT_TRUE(out.mouldFiles[2]) << "plan text";
    EXPECT_TRUE(out.csvHeader);
    EXPECT_TRUE(out.reportBesideBrace) << "the written brace is followed by its report beside it";
    EXPECT_TRUE(out.reportBesideMould) << "and so is the mould";
    EXPECT_TRUE(out.undoRestoresScan);
    EXPECT_TRUE(out.exportNoLongerOffered) << "after Ctrl+Z the brace export asks for a new shell";
    EXPECT_TRUE(out.reasonShown);
    EXPECT_TRUE(out.designShownAgain);

    EXPECT_TRUE(out.logLoaded);
    EXPECT_EQ(out.loggedSessions, 1) << "one launch is one session";
    // Sessions are numbered from 0. An empty set fails as well, so this also proves that records
    // were listed.
    EXPECT_EQ(out.listedSessions, QSet<int>{0}) << "every listed record belongs to the session";
    EXPECT_EQ(out.loggedLaunches, 1);
    // Two starts, one cancelled and one finished: each started build has exactly one end in the
    // log.
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("shell_build_started")), 2)
        << out.loggedEvents.join(' ').toStdString();
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("shell_build_cancelled")), 1);
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("shell_build_finished")), 1);
    // The stopped mould export is not among these two; it is counted under its own event below.
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("device_exported")), 2) << "the brace and the mould";
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("report_written")), 2) << "the two reports";
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("device_export_cancelled")), 1) << "the stopped mould export";
    // A cancel must not be logged as a failure.
    EXPECT_EQ(out.eventCounts.value(QStringLiteral("device_export_failed")), 0);
}

} // namespace scoliosis_shell_export_e2e
