// A clinician aligns and analyses a torso scan by clicks, adds a pressure pad of their own with
// "Add pressure pad" where the automatic thoracic pad already presses, switches the embossed
// text on and types it on the custom step, then builds the shell on the final step and exports
// the brace; a first build is stopped by its Cancel while it joins the letters to the wall and
// leaves the scan as it was. The file is read back by this test's own readers: one closed,
// consistently wound piece facing outwards, no crossing triangles, and the wall and figures the
// message on the screen states are the file's. Pictures come from the X screen.
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "ExportRoad.h"
#include "ScoliosisRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/StlCrossingReading.h"
#include "support/StlSolidReading.h"
#include "support/StlWallReading.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>
#include <string>
#include <vector>

namespace scoliosis_embossed_export_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

namespace sc = fendral::scoliosis;
namespace road = fendral::test::scoliosis_road;
using road::leadOf;
using road::shownLabel;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;

// The same constant is typed into the field and then compared whole with the design's text, so a
// dropped or changed character counts as not committed.
const QString kEmbossed = QStringLiteral("ECE D 2026");

// The callers number the names in the order of the road, so the pictures sort by step. They drop
// the returned image.
QImage picture(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_embossed_export_e2e_") + QLatin1String(name));
}

// Takes the first match that is visible, so a widget of the same id on a hidden page is passed
// over. Null means that the page on show has none, and each caller has to check for it.
template <typename Widget> Widget* shownWithTutorialId(Panel* panel, const char* tutorialId)
{
    for (Widget* widget : panel->findChildren<Widget*>()) {
        // A widget without the property gives an empty string here, which matches no id that the
        // callers pass.
        if (widget->isVisible() && widget->property("tutorialId").toString() == QLatin1String(tutorialId))
            return widget;
    }
    return nullptr;
}

// A label with the text that lies in the page's sight, not scrolled away.
QLabel* labelInSight(Panel* panel, const QString& part)
{
    // A label scrolled out of its area still counts as visible to Qt, but its visible region is
    // empty. Asking for both tells text the clinician can see from text that is merely on the
    // page.
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->visibleRegion().isEmpty() && label->text().contains(part))
            return label;
    }
    return nullptr;
}

// Gives an empty string when no label shows the text, so a caller can put the result into a
// failure message without a null check.
QString shownLabelText(Panel* panel, const QString& part)
{
    QLabel* label = shownLabel(panel, part);
    return label ? label->text() : QString();
}

// Clicks in this test land at widget positions, so a button below the fold has to be scrolled into
// its area before it is clicked.
void bringIntoView(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(widget);
            // Only the nearest enclosing scroll area is moved.
            break;
        }
    }
    // Lets the pending scroll and layout events run, so that the click or visibility check that
    // follows meets the new position.
    QCoreApplication::processEvents();
}

// Filled by drive() while the program runs and judged by the test body afterwards. The defaults
// are the values of a step that was never reached, so an early return reads as not done. The two
// futures come from std::async: destroying them waits for their threads, so a test that stops
// early still lets the readers finish.
struct Outcome {
    // Each helper adds its reason here and returns; drive() goes on to the next helper only while
    // the list is empty.
    std::vector<std::string> failures;
    std::size_t padsBefore = 0;
    std::size_t padsAfter = 0;
    // Set only when an enabled pad of the design lies under the added one; without that the brace
    // would not exercise overlapping pads.
    bool addedPadOverlaps = false;
    std::string overlapText;
    bool embossCommitted = false;
    // The first build is stopped by its Cancel while the letters are joined to the wall.
    bool lettersStageShown = false;
    bool cancelDuringLettersStopped = false;
    // Stays -1 until the Cancel has been clicked. It is printed for the log, and no expectation
    // limits it.
    double cancelDuringLettersMs = -1;
    // True only if the working mesh still holds the same polydata object and the handler calls no
    // shell current.
    bool cancelLeftTheScan = false;
    bool cancelSaidSo = false;
    bool shellBuilt = false;
    QString shellStatus;
    bool stlDialogAnswered = false;
    // Only the line of the status label that names the brace file, not the whole label, which can
    // hold other lines too.
    QString savedMessage;
    bool savedMessageOnScreen = false;
    bool savedMessageKept = false;
    QString stlPath;
    // Taken from the design after the build and before the export, because the length of the wall
    // reader's probe is worked out from it.
    double builtWallMm = 0.0;
    // The test's own readers of the written file, started once it is written.
    std::future<std::int64_t> crossingsRead;
    std::future<fendral::test::StlWallReading> wallRead;
};

// The crossing count and the wall rays of the written brace, each on a thread of its own: they
// only read the file, and one after the other, after the road, they took a sixth of the test.
void startReadingTheFile(Outcome& out)
{
    // Makes a second call harmless. drive() starts the readers as soon as the message shows, and
    // the test body calls again in case the file was not there at that moment.
    if (out.crossingsRead.valid() || !QFile::exists(out.stlPath))
        return;
    // The threads get their own copy of the path, and the probe length is worked out before the
    // thread starts, so neither touches Outcome while drive() goes on writing to it.
    const std::string path = out.stlPath.toStdString();
    out.crossingsRead = std::async(std::launch::async, [path] { return fendral::test::countStlCrossings(path); });
    // The probe grows with the wall: a wall of 4 mm gives 3 * 4 + 2 = 14 mm. builtWallMm must
    // therefore be set before this call; at its default of 0 the probe would be only 2 mm.
    out.wallRead = std::async(std::launch::async, [path, probe = 3.0 * out.builtWallMm + 2.0] {
        return fendral::test::readStlWall(path, 400, probe);
    });
}

// Clicks the button, waits for a design recomputed with the new pad, then looks for an existing
// pad beneath it. Finding none is no failure here: the flag stays false and the test body reports
// it, while the road goes on.
void addOverlappingPad(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                       Outcome& out)
{
    // Returns nothing, so "return fail(...)" records the reason and leaves the helper in one
    // statement.
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_pads"), &why))
        return fail(why);
    // Results may stand while a job is still running, so the wait asks for both before the pads
    // are counted.
    if (!waitUntil([&] { return handler->designResults().computed() && !handler->designJobs().running(); }, 60000))
        return fail("no computed design on the pads step");
    settle(300);
    auto* add = shownWithTutorialId<QPushButton>(panel, "tutorial.scoliosis.addPressureButton");
    if (!add)
        return fail("the pads step offers no pressure pad to add");
    // Counted just before the click, so the check does not depend on how many pads the automatic
    // design made.
    out.padsBefore = handler->design().pads.size();
    bringIntoView(add);
    QTest::mouseClick(add, Qt::LeftButton);
    if (!waitUntil([&] { return handler->design().pads.size() == out.padsBefore + 1; }, 10000))
        return fail("the click added no pad");
    out.padsAfter = handler->design().pads.size();
    if (!waitUntil(
            [&] {
                // An idle handler with results is not enough, since that also holds before the new
                // job starts. One height for each pad shows that the results belong to the
                // enlarged design, and it makes the indexing below valid.
                return !handler->designJobs().running() && handler->designResults().computed() &&
                       handler->designResults().padHeights.size() == out.padsAfter;
            },
            60000))
        return fail("the brace was not recomputed with the added pad");
    // The added pad covers a pad of the automatic design: within a few degrees around the
    // torso and with their heights overlapping.
    const sc::BraceDesign& design = handler->design();
    // Runs parallel to design.pads: heights[i] belongs to pads[i], and the last entry to the added
    // pad.
    const auto& heights = handler->designResults().padHeights;
    const sc::BracePad& added = design.pads.back();
    // Stops before the last pad, which is the added one and would overlap itself. Writing i + 1 on
    // the left also avoids an unsigned wrap if the list were empty.
    for (std::size_t i = 0; i + 1 < design.pads.size(); ++i) {
        const sc::BracePad& pad = design.pads[i];
        // The remainder takes the short way round the circle: pads at 350° and 5° differ by 345°,
        // which becomes -15° and so a turn of 15°, not 345°.
        const double turn = std::abs(std::remainder(pad.angle - added.angle, 360.0));
        const double rise = std::abs(heights[i] - heights.back());
        // Heights are compared as middles: pads 80 mm and 60 mm tall overlap when their middles
        // are less than 70 mm apart. Disabled pads do not count. The loop does not stop at the
        // first match, so the text names the last one.
        if (pad.enabled && turn < 20.0 && rise < 0.5 * (pad.height + added.height)) {
            out.addedPadOverlaps = true;
            out.overlapText = "pad " + std::to_string(i) + " at " + std::to_string(pad.angle) + "°, " +
                              std::to_string(heights[i]) + " mm; added at " + std::to_string(added.angle) + "°, " +
                              std::to_string(heights.back()) + " mm";
        }
    }
    settle(300);
    picture(shell, "1_pad_added");
}

// Switches the text on, types it and waits for the design to take it. Expects a computed design
// from the pads step; buildAndExport() then builds the shell with these letters.
void embossText(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_custom"), &why))
        return fail(why);
    settle(300);
    auto* enable = shownWithTutorialId<QCheckBox>(panel, "tutorial.scoliosis.embossEnable");
    if (!enable)
        return fail("the custom step has no emboss switch");
    bringIntoView(enable);
    // A click toggles, so a box that is already checked must be left alone. The click goes near
    // the left edge, where the box itself is drawn, because the middle of a wide check box can lie
    // beyond its text and do nothing.
    if (!enable->isChecked())
        QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(8, enable->height() / 2));
    // Waits for the design rather than the box: the box changes at once, but only the design's
    // flag shows that the handler has taken it.
    if (!waitUntil([&] { return handler->design().emboss.enabled; }, 10000))
        return fail("the emboss switch did not switch the text on");
    QLineEdit* field = nullptr;
    // The field is looked for among the widgets sharing the switch's parent and known by its limit
    // of 40 characters. A change to that limit makes this search come up empty. If several fit,
    // the last one is used.
    for (QLineEdit* edit : enable->parentWidget()->findChildren<QLineEdit*>()) {
        if (edit->isVisible() && edit->maxLength() == 40)
            field = edit;
    }
    if (!field)
        return fail("the custom step has no emboss text field");
    bringIntoView(field);
    QTest::mouseClick(field, Qt::LeftButton);
    // Selecting everything first makes the typing replace what the field held instead of adding to
    // it.
    field->selectAll();
    QTest::keyClicks(field, kEmbossed);
    // A text that never arrives is recorded but does not stop the road; the test body reports it.
    out.embossCommitted = waitUntil([&] { return handler->design().emboss.text == kEmbossed.toStdString(); }, 10000);
    // A timeout is ignored here, because the final step waits for an idle handler again before it
    // builds.
    waitUntil([&] { return !handler->designJobs().running(); }, 60000);
    settle(300);
    picture(shell, "2_text_typed");
}

// Runs the build twice: once to cancel it during the letters, once to the end. The export and its
// message are then followed to the closing of the report. The readers of the file start in
// between, so they work while the report is made.
void buildAndExport(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                    const QTemporaryDir& files, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->designResults().computed() && !handler->designJobs().running(); }, 90000))
        return fail("no computed design on the final step");
    QPushButton* build = road::panelButton(panel, "tutorial.scoliosis.buildShellButton");
    if (!build || !waitUntil([&] { return build->isEnabled(); }, 10000))
        return fail("the final step offers no shell build");
    bringIntoView(build);
    // Held: the shell command replaces the working polydata.
    vtkSmartPointer<vtkPolyData> scan = fendral::test::workingMesh(state)->polyData;
    QTest::mouseClick(build, Qt::LeftButton);
    const QString lettersStage = core::Lang::s("scs_shell_stage_emboss");
    // The stage text is the cue for the Cancel: clicking before it shows would stop some other
    // stage of the build. The label must also be in sight, as the clinician would read it before
    // clicking.
    out.lettersStageShown =
        waitUntil([&] { return handler->shellRunning() && labelInSight(panel, lettersStage) != nullptr; }, 120000);
    if (!out.lettersStageShown)
        return fail("the build never showed its letters stage in sight of its Cancel");
    picture(shell, "3a_joining_the_letters");
    QPushButton* cancelShell = road::panelButton(panel, "tutorial.scoliosis.cancelShellButton");
    if (!cancelShell || !cancelShell->isVisible())
        return fail("no Cancel beside the build while it joins the letters");
    QElapsedTimer stopping;
    // Started before the click, so the time includes the handling of the click itself.
    stopping.start();
    QTest::mouseClick(cancelShell, Qt::LeftButton);
    out.cancelDuringLettersStopped = waitUntil([&] { return !handler->shellRunning(); }, 20000);
    out.cancelDuringLettersMs = double(stopping.elapsed());
    settle(300);
    // Comparing pointers is enough because scan keeps the old polydata alive: no new object can
    // take its address and pass for it.
    out.cancelLeftTheScan = fendral::test::workingMesh(state)->polyData == scan && !handler->shellIsCurrent();
    out.cancelSaidSo = shownLabel(panel, core::Lang::s("scs_shell_cancelled")) != nullptr;
    picture(shell, "3b_cancelled_while_joining");
    std::printf("Cancel while the letters were joined: the build stopped %.0f ms after the click\n",
                out.cancelDuringLettersMs);
    // The button enabled again is what allows the second build, so both are required before going
    // on.
    if (!out.cancelDuringLettersStopped || !waitUntil([&] { return build->isEnabled(); }, 10000))
        return fail("the shell build is not offered again after its Cancel");

    QTest::mouseClick(build, Qt::LeftButton);
    // Waits for the start first. Without this the next wait could pass at once, before the build
    // had begun. Neither result is checked, as shellIsCurrent() decides below.
    waitUntil([&] { return handler->shellRunning(); }, 10000);
    waitUntil([&] { return !handler->shellRunning(); }, 120000);
    out.shellBuilt = waitUntil([&] { return handler->shellIsCurrent(); }, 10000);
    // Read before the check, so that a failed build can quote what the page said.
    out.shellStatus = shownLabelText(panel, leadOf("scs_shell_built_measured_fmt"));
    if (!out.shellBuilt)
        return fail("the shell was not built: " + out.shellStatus.toStdString());
    out.builtWallMm = handler->design().shell.wall;
    settle(500);
    picture(shell, "3_shell_built");

    QPushButton* exportStl = road::panelButton(panel, "tutorial.scoliosis.exportStlButton");
    if (!exportStl || !waitUntil([&] { return exportStl->isEnabled(); }, 10000))
        return fail("the brace export is not offered for the built shell");
    out.stlPath = files.filePath(QStringLiteral("brace.stl"));
    // Set up before the click, since a mouse click may not return while a modal dialog is open.
    // The flag is written through the pointer, so Outcome has to outlive the dialog.
    fendral::test::answerNextFileDialog(out.stlPath, QString(), &out.stlDialogAnswered);
    fendral::test::answerPatientRecord(shell, QStringLiteral("Ece Demir"),
                                       QStringLiteral("scoliosis_embossed_e2e_report"));
    bringIntoView(exportStl);
    QTest::mouseClick(exportStl, Qt::LeftButton);
    const QString saved = leadOf("scs_stl_written_measured_fmt");
    // A message that never shows is not recorded as a failure here; it leaves savedMessage empty,
    // which the test body asserts on.
    waitUntil([&] { return shownLabel(panel, saved) != nullptr; }, 60000);
    // The file is written before its message shows: it is read while the report is made.
    startReadingTheFile(out);
    // The clinician scrolls down to the message of the page before the report follows.
    if (QLabel* message = shownLabel(panel, saved)) {
        // The step's status keeps its last lines: the brace's is the one naming the file.
        for (const QString& line : message->text().split(QLatin1Char('\n')))
            if (line.contains(saved))
                out.savedMessage = line;
        bringIntoView(message);
        // Asked only after the scroll, so it tells whether the message can be reached and seen,
        // not whether it was in sight at once.
        out.savedMessageOnScreen = !message->visibleRegion().isEmpty();
        picture(shell, "4_brace_saved");
    }
    road::closeFinishedReport(shell);
    settle(300);
    // The report's line follows the brace's; the brace's figures stay on the page.
    out.savedMessageKept = !out.savedMessage.isEmpty() && shownLabel(panel, out.savedMessage) != nullptr;
    picture(shell, "5_brace_exported");
}

// Runs inside the program started by the test body. Each stage relies on the page and design the
// one before it left, so the first recorded failure skips the rest.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const road::TurnedTorsoScan& file, const QTemporaryDir& files)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    // Both pointers are filled by the opening road and used only once it has returned true.
    sc::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    if (!road::openAlignAndAnalyse(app, email, scanPath, file, &handler, &panel, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_design"), &why))
        return fail(why);
    if (!waitUntil([&] { return handler->designResults().computed(); }, 60000))
        return fail("the design step made no automatic design");
    addOverlappingPad(state, shell, panel, handler, out);
    if (out.failures.empty())
        embossText(state, shell, panel, handler, out);
    if (out.failures.empty())
        buildAndExport(state, shell, panel, handler, files, out);
    // Reached after a failed stage as well as after a complete road.
    shell->close();
}

// The figure after the text of the key before its %1, in the message, or -1.
double figureAfter(const QString& message, const char* key)
{
    const QString format = core::Lang::s(key);
    // Builds the search from the translated format, so it follows the language in use. For a
    // format such as "in %1 pieces", the message "in 3 pieces" gives 3. The texts on both sides
    // are escaped, since brackets or dots in them would otherwise act as pattern signs.
    const QString pattern = QRegularExpression::escape(format.section(QStringLiteral("%1"), 0, 0)) +
                            QStringLiteral("([0-9]+)") +
                            QRegularExpression::escape(format.section(QStringLiteral("%1"), 1));
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(message);
    // No count can be -1, so a message without the figure fails its comparison instead of passing
    // as zero.
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

} // namespace

TEST(ScoliosisEmbossedBraceExportEndToEnd, AnOverlappingPadAndEmbossedTextGiveOneClosedBraceAsTheMessageSays)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Holds both the scan and the exported brace, and is deleted with this object. It is declared
    // before out, so out goes first and its futures wait for the readers before the file
    // disappears.
    QTemporaryDir files;
    const road::TurnedTorsoScan file = road::turnedTorsoScan();
    const std::string email = "scoliosis-emboss-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("torso_scan.ply"), file.scan, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, file, files); },
        out.failures));

    EXPECT_EQ(out.padsAfter, out.padsBefore + 1);
    EXPECT_TRUE(out.addedPadOverlaps) << "the added pad lies on a pad of the automatic design";
    EXPECT_TRUE(out.embossCommitted) << "the typed text is the design's";
    // Asserted, not just expected: the Cancel values below mean nothing if the letters stage was
    // never seen.
    ASSERT_TRUE(out.lettersStageShown);
    EXPECT_TRUE(out.cancelDuringLettersStopped);
    EXPECT_TRUE(out.cancelLeftTheScan) << "a build stopped while joining its letters makes no shell";
    EXPECT_TRUE(out.cancelSaidSo);
    ASSERT_TRUE(out.shellBuilt);
    // A current shell alone does not tell how the letters fared, so the status text is searched
    // for the message about them failing.
    EXPECT_FALSE(out.shellStatus.contains(leadOf("scs_shell_emboss_failed"))) << out.shellStatus.toStdString();
    ASSERT_TRUE(out.stlDialogAnswered);
    ASSERT_TRUE(QFile::exists(out.stlPath)) << out.savedMessage.toStdString();

    // The file by this test's own readers.
    const std::string path = out.stlPath.toStdString();
    // Does nothing if drive() has started the readers. Otherwise it starts them now, as the file
    // is known to exist, so that both futures are valid for get().
    startReadingTheFile(out);
    // Read on this thread while the two others are still at work.
    const fendral::test::StlSolidCounts solid = fendral::test::readStlSolid(path);
    EXPECT_TRUE(solid.oneClosedSolid()) << solid.text();
    EXPECT_EQ(solid.openEdges, 0);
    EXPECT_EQ(solid.nonManifoldEdges, 0);
    EXPECT_EQ(solid.wronglyWoundEdges, 0);
    EXPECT_GT(solid.volumeMm3, 0.0) << "the triangles face outwards";
    // Waits for the thread to finish. A future gives its value once only, so the count is kept in
    // a local for the comparisons that follow.
    const std::int64_t crossings = out.crossingsRead.get();
    EXPECT_EQ(crossings, 0) << "pairs of triangles crossing each other in the file";
    const fendral::test::StlWallReading wall = out.wallRead.get();

    // The message on the screen states what the readers measured.
    const QString& said = out.savedMessage;
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(out.savedMessageOnScreen) << "the message is scrolled into the page's view";
    EXPECT_TRUE(out.savedMessageKept) << "the report's line wiped the brace's figures off the page";
    const bool saysClosed = said.contains(core::Lang::s("export_gate_closed") + QStringLiteral(", "));
    // An equality, so it fails both ways: when the message calls an open file closed, and when it
    // leaves the word out for a closed one.
    EXPECT_EQ(saysClosed, solid.openEdges == 0 && solid.nonManifoldEdges == 0) << said.toStdString();
    // A single piece has a wording of its own without a figure; other counts are read from the
    // format. If neither is there the value is -1 and the comparison fails.
    const double saidPieces =
        said.contains(core::Lang::s("export_gate_one_piece")) ? 1.0 : figureAfter(said, "export_gate_pieces_fmt");
    EXPECT_EQ(saidPieces, double(solid.pieces)) << said.toStdString();
    EXPECT_EQ(figureAfter(said, "export_gate_crossings_fmt"), double(crossings)) << said.toStdString();
    // Only the text after the figure is looked for, so the phrase is found whatever the count. It
    // has to be absent when no edge is wrongly wound.
    const QString wound = core::Lang::s("export_gate_wrongly_wound_fmt").section(QStringLiteral("%1"), 1).trimmed();
    EXPECT_EQ(said.contains(wound), solid.wronglyWoundEdges > 0) << said.toStdString();
    const fendral::test::SaidWall saidWall = fendral::test::saidWall(said);
    ASSERT_TRUE(saidWall.found) << said.toStdString();
    // Percentiles of a handful of rays would say little, so at least 100 are required before they
    // are compared.
    ASSERT_GE(wall.samples, 100);
    // The message and the reader measure separately, so they need not agree exactly: 3.9 mm said
    // against 4.1 mm read passes, 4.3 mm does not.
    EXPECT_NEAR(saidWall.fifthMm, wall.percentile5Mm, 0.3) << said.toStdString();
    EXPECT_NEAR(saidWall.ninetyFifthMm, wall.percentile95Mm, 0.3) << said.toStdString();
    std::cout << "file: " << solid.text() << ", " << crossings << " crossings, wall " << wall.percentile5Mm << "-"
              << wall.percentile95Mm << " mm (" << wall.samples << " rays); said: " << said.toStdString()
              << "; overlap: " << out.overlapText << "\n";
}

} // namespace scoliosis_embossed_export_e2e
