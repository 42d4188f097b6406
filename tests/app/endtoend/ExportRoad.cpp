/*
 * Plays a user's clicks on the volume, export and helmet validate pages and judges the result by
 * the working mesh or the file on disk. The full round runs in a fixed order: build the wall,
 * export while it stands, read the file back, undo; the first stage that does not come ends it
 * with false. The mesh's volumeApplied flag links the walling and undoing halves. The helmet page
 * has its own path, ticking and approving apart from the export, and the message parser touches no
 * widget.
 */
#include "ExportRoad.h"

#include "EndToEndSession.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/StlSolidReading.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/VolumeTool.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace fendral::test {

bool undoTheWallByTheToolBar(QWidget* window, app::WorkspaceState& state, std::string* why)
{
    if (!clickStep(state, window, QStringLiteral("volume"), why))
        return false;
    settle(300);
    // Looks the working mesh up on each call instead of holding a pointer across an undo. No
    // working mesh counts as no wall.
    const auto walled = [&] {
        mesh::Mesh* mesh = workingMesh(state);
        return mesh && mesh->volumeApplied;
    };
    // No press is made when no wall stands. After a press the wall gets up to 30 s to go before
    // the next one, so an undo that only takes back some other step costs that full wait, 90 s at
    // most for three.
    for (int press = 0; press < 3 && walled(); ++press) {
        if (!clickShownItem(window, QStringLiteral("toolbarUndoButton"))) {
            *why = "the tool bar has no Undo button";
            return false;
        }
        waitUntil([&] { return !walled(); }, 30000);
    }
    settle(300);
    if (walled())
        *why = "the tool bar's Undo in the volume step left the wall";
    return !walled();
}

bool wallExportAndUndo(QWidget* window, app::WorkspaceState& state, const QString& path, StlSolidCounts* file,
                       QString* volumeStatus, std::string* why)
{
    if (!wallByTheVolumePage(window, state, 300000, volumeStatus, why))
        return false;
    auto* page = clickStepPage<ui::ExportTool>(window, state, QStringLiteral("export"), why);
    if (!page)
        return false;
    bool answered = false;
    QString question;
    if (!exportFromPage(page, path, {Qt::Key_Escape, 20000, 20000, 180000, 500}, &question, &answered)) {
        *why = "nothing was exported to " + path.toStdString() +
               (question.isEmpty() ? std::string() : ": asked " + question.toStdString());
        return false;
    }
    *file = readStlSolid(path.toStdString());
    return undoTheWallByTheToolBar(window, state, why);
}

bool wallByTheVolumePage(QWidget* window, app::WorkspaceState& state, int timeoutMs, QString* status, std::string* why)
{
    auto* page = clickStepPage<ui::VolumeTool>(window, state, QStringLiteral("volume"), why);
    if (!page)
        return false;
    settle(300);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    // Both conditions are needed: the button may still be enabled from before the click, and the
    // mesh flag alone does not show that the page takes clicks again.
    const bool walled = waitUntil(
        [&] {
            mesh::Mesh* mesh = workingMesh(state);
            return page->applyButton()->isEnabled() && mesh && mesh->volumeApplied;
        },
        timeoutMs);
    *status = page->statusLabel()->text();
    settle(500);
    if (!walled && why)
        *why = "Apply Volume built no wall: " + status->toStdString();
    return walled;
}

// Success rests on the file's size, not on *dialogAnswered. A missing file has size 0, so the wait
// runs on until one appears; in binary STL, 84 bytes plus 50 a triangle, 19 triangles (1034 bytes)
// are the first to pass 1000. A large file already at path would pass at once, so path should be
// unused.
bool exportFromPage(ui::ExportTool* page, const QString& path, const ExportAnswers& answers, QString* question,
                    bool* dialogAnswered)
{
    // Both answers are set up before the click, since a modal dialog opened inside it would hold
    // back the lines that follow.
    answerNextQuestion(answers.questionKey, question, answers.questionMs);
    answerNextFileDialog(path, QStringLiteral("STL"), dialogAnswered, answers.dialogMs);
    QTest::mouseClick(page->exportButton(), Qt::LeftButton);
    // The file is written whole under a temporary name and then renamed.
    const bool written = waitUntil([&] { return QFile(path).size() > 1000; }, answers.writeMs);
    settle(answers.settleMs);
    return written;
}

void tickChecklistAndApprove(ui::HelmetValidateExportTool* page)
{
    for (int k = 0; k < 6; ++k) {
        QCheckBox* box = page->checklistBox(k);
        // A click toggles a box, so a row already ticked is left alone.
        if (box->isEnabled() && !box->isChecked()) {
            QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(box), Qt::LeftButton);
            settle(150);
        }
    }
    // Unlike the rows above, these two are clicked without a look at their state, so both must be
    // unticked on entry.
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->sutureBox()), Qt::LeftButton);
    settle(200);
    QTest::mouseClick(ui::HelmetValidateExportTool::rowLabelOf(page->approvalBox()), Qt::LeftButton);
    settle(400);
}

bool exportHelmetStl(ui::HelmetValidateExportTool* page, const QString& path, bool ready, QStringList* questions,
                     QString* refusal, bool* dialogAnswered)
{
    // This branch returns false even when the refusal came as expected; the caller tells by
    // *refusal.
    if (!ready) {
        answerNextQuestion(Qt::Key_Return, refusal);
        QTest::mouseClick(page->exportHelmetButton(), Qt::LeftButton);
        return false;
    }
    answerNextFileDialog(path, QStringLiteral("STL"), dialogAnswered);
    // A file the export gate finds fault with is written only once its list is confirmed;
    // the list is asked within the click, so the watch ends with it.
    QPointer<QTimer> gateWatch = answerQuestionsInTurn({QMessageBox::Yes}, questions, 60000);
    QTest::mouseClick(page->exportHelmetButton(), Qt::LeftButton);
    // The QPointer turns null if the timer is already gone, and deleting null does nothing.
    delete gateWatch.data();
    settle(500);
    return *dialogAnswered && QFileInfo::exists(path);
}

SaidWall saidWall(const QString& message)
{
    const QString format = core::Lang::s("export_gate_wall_fmt");
    const QString number = QStringLiteral("([0-9.,]+)");
    // The translated format is cut at its placeholders and the pieces escaped, so the match
    // follows the current language. With "Wall %1 to %2 mm" the pieces are "Wall ", " to " and "
    // mm". %1 must come before %2; other text may surround the sentence.
    const QString pattern =
        QRegularExpression::escape(format.section(QStringLiteral("%1"), 0, 0)) + number +
        QRegularExpression::escape(format.section(QStringLiteral("%1"), 1).section(QStringLiteral("%2"), 0, 0)) +
        number + QRegularExpression::escape(format.section(QStringLiteral("%2"), 1));
    const QRegularExpressionMatch said = QRegularExpression(pattern).match(message);
    SaidWall wall;
    if (!said.hasMatch())
        return wall;
    const auto figure = [&said](int i) {
        return said.captured(i).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    };
    wall.found = true;
    wall.fifthMm = figure(1);
    wall.ninetyFifthMm = figure(2);
    return wall;
}

} // namespace fendral::test
