/*
 * Walks tests through the compare screen with real clicks, from generated head files to loaded,
 * measured and dated scans. openCompareScreen yields the workspace that the loading and dating
 * helpers take, and the dating helpers need scans already loaded, because they work on the
 * timeline's cards. Answers to dialogs are set up before the click that brings the dialog up.
 * recordHeadAlignment goes over the event bus instead of the screen. Helpers that take a reason
 * fill it in when they return false or null.
 */
#include "CompareScreen.h"

#include "EndToEndSession.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/compare/HeadAlignmentReplay.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPoints.h>

#include <cmath>

namespace fendral::test {

vtkSmartPointer<vtkPolyData> headOnItsBase(double a, double b, double c)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(a, b, c, 48, 72);
    corpus::addScanNoise(head, 0.1, 0.2, 5);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + 10.0);
    }
    return head;
}

TwoHeads writeTwoHeads(const QTemporaryDir& files)
{
    const QString first = files.filePath(QStringLiteral("head_t1.ply"));
    const QString second = files.filePath(QStringLiteral("head_t2.ply"));
    // The second head is written only if the first succeeded, and either failure leaves both paths
    // empty, so checking one of them is enough.
    if (!writeScanFile(headOnItsBase(60.0, 70.0, 65.0), first) ||
        !writeScanFile(headOnItsBase(63.0, 70.0, 65.0), second))
        return {};
    return {first, second};
}

// Matches the name at a word boundary, a space and a number with a decimal point, of which one
// decimal is read. "CI 85.7" gives 85.7, while "CI 85" gives NaN. The name goes into the pattern
// unescaped, so it must hold no special pattern characters.
double shownIndex(const QString& text, const QString& name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\b%1 (-?[0-9]+\\.[0-9])").arg(name)).match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

reports::ModelCompareWorkspace* openCompareScreen(app::AppShellWindow* shell, std::string* why)
{
    const QString button = QStringLiteral("product:Compare Models:");
    if (!clickItem(shell, button)) {
        *why = "no Compare Models button on the welcome screen";
        return nullptr;
    }
    reports::ModelCompareWorkspace* compare = nullptr;
    // Each poll also stores the workspace it found, so compare is set once the wait succeeds.
    const auto opened = [&] {
        return (compare = shell->findChild<reports::ModelCompareWorkspace*>()) && compare->isVisible();
    };
    // On a loaded machine a click can come before the product list takes clicks: while the
    // screen has not opened, the button is clicked again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (waitUntil(opened, 15000))
            return compare;
        // Clicks again only while no workspace exists; one that exists but is not visible yet is
        // just waited for. Four rounds of 15 seconds allow a minute in all.
        if (!shell->findChild<reports::ModelCompareWorkspace*>())
            clickItem(shell, button);
    }
    *why = "the compare screen did not open";
    return nullptr;
}

// The button is recognised by its text in the current language.
QPushButton* compareBackButton(reports::ModelCompareWorkspace* compare)
{
    for (QPushButton* button : compare->findChildren<QPushButton*>()) {
        if (button->text() == core::Lang::s("cmp_back_to_welcome"))
            return button;
    }
    return nullptr;
}

bool loadByClick(reports::ModelCompareWorkspace* compare, int panel, const QString& path)
{
    bool answered = false;
    // Set up before the click that opens the dialog. The flag is read as soon as the click
    // returns, so the dialog has to be answered within it.
    answerNextFileDialog(path, QString(), &answered);
    QTest::mouseClick(compare->panelFileButton(panel), Qt::LeftButton);
    return answered;
}

bool loadTwoScans(reports::ModelCompareWorkspace* compare, const QString& current, const QString& previous,
                  std::string* why)
{
    // The exact counts 1 and then 2 presume a screen with no scans loaded. Waiting for the first
    // scan before the second click also keeps the panels' order certain.
    if (!loadByClick(compare, 0, current) || !waitUntil([&] { return compare->loadedScanCount() == 1; }, 20000)) {
        *why = "the first panel's file button loaded nothing";
        return false;
    }
    if (!loadByClick(compare, 1, previous) || !waitUntil([&] { return compare->loadedScanCount() == 2; }, 20000)) {
        *why = "the second panel's file button loaded nothing";
        return false;
    }
    // The scans count as loaded before their measurement is done, so figures read earlier could be
    // missing.
    if (!waitUntil([&] { return !compare->isMeasuring(); }, 60000)) {
        *why = "the background measurement did not end";
        return false;
    }
    settle(300); // the cards rebuilt by the last measurement are shown
    return true;
}

bool dateFirstScanByClicks(reports::ModelCompareWorkspace* compare, const QDate& date)
{
    QPushButton* firstDate = nullptr;
    // The timeline is built again once the scans' measurements come back: its cards may
    // follow the panels' figures by a while on a loaded machine.
    const auto findFirstDate = [&] {
        for (QPushButton* button : compare->timelineStrip()->findChildren<QPushButton*>("compareTimelineDate")) {
            // Cards replaced by a rebuild can linger hidden; their buttons are passed over.
            if (!button->parentWidget()->isHidden() &&
                button->parentWidget()->objectName() == QLatin1String("compareTimelineCard0"))
                firstDate = button;
        }
        return firstDate != nullptr;
    };
    if (!waitUntil(findFirstDate, 30000))
        return false;
    // Queued before the click because the dialog may hold the click until it closes; the timer
    // then fires in the dialog's own event loop and waits up to 10 seconds for it to show.
    QTimer::singleShot(0, [date]() {
        if (auto* dialog = qobject_cast<QDialog*>(shownTopLevel("compareScanDateDialog", 10000))) {
            dialog->findChild<QDateEdit*>()->setDate(date);
            dialog->accept();
        }
    });
    QTest::mouseClick(firstDate, Qt::LeftButton);
    settle(300);
    return true;
}

bool dateScanByClicks(reports::ModelCompareWorkspace* compare, const QString& label, const QDate& date)
{
    // A QPointer turns null if a rebuild deletes the button, where a plain pointer would dangle.
    QPointer<QPushButton> button;
    // The cards are rebuilt on later event-loop turns whenever a scan's data changes.
    waitUntil(
        [&] {
            // The label's index is looked up anew on each poll, as the series may change between
            // polls. An unknown label leaves -1, and no card bears that number, so the wait runs
            // out and the result is false.
            int s = -1;
            for (int i = 0; i < compare->series().entries.size(); ++i)
                if (compare->series().entries[i].label == label)
                    s = i;
            for (QPushButton* b : compare->timelineStrip()->findChildren<QPushButton*>("compareTimelineDate"))
                if (!b->parentWidget()->isHidden() &&
                    b->parentWidget()->objectName() == QStringLiteral("compareTimelineCard%1").arg(s))
                    button = b;
            return !button.isNull();
        },
        10000);
    if (!button)
        return false;
    QTimer::singleShot(0, [date]() {
        if (auto* dialog = qobject_cast<QDialog*>(shownTopLevel("compareScanDateDialog", 10000))) {
            dialog->findChild<QDateEdit*>()->setDate(date);
            dialog->accept();
        }
    });
    QTest::mouseClick(button, Qt::LeftButton);
    settle(400);
    return true;
}

QWidget* shownTopLevel(const QString& objectName, int timeoutMs)
{
    QWidget* found = nullptr;
    const auto shown = [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == objectName && top->isVisible())
                found = top;
        }
        return found != nullptr;
    };
    // The first look costs no waiting, and with a timeout of 0 it is the only one.
    if (!shown() && timeoutMs > 0)
        waitUntil(shown, timeoutMs);
    return found;
}

bool recordHeadAlignment(core::EventBus* bus, const QString& path, const QString& patientId, std::string* why,
                         const QString& meshId)
{
    // Shared with the callback, which may still come after the wait has timed out and this
    // function has returned; references to locals would then be dead.
    auto finished = std::make_shared<bool>(false);
    auto failure = std::make_shared<std::string>();
    core::HeadAlignmentHistorySaveRequestedEvent save;
    save.fileName = reports::compare::meshCacheFileName(path).toStdString();
    save.patientId = patientId.toStdString();
    save.meshId = meshId.toStdString();
    // A single move along z: with a lift of 10 the text ends in "tz":10.
    save.operationsJson = QStringLiteral(R"([{"type":"TRANSLATE_MESH","tx":0,"ty":0,"tz":%1}])")
                              .arg(kRecordedAlignmentLiftMm)
                              .toStdString();
    save.onFinished = [finished, failure](const std::string& error) {
        *failure = error;
        *finished = true;
    };
    bus->publish(save);
    // Fails on a timeout as well as on a reported error; after a timeout the error part of the
    // reason is empty.
    if (!waitUntil([finished] { return *finished; }, 30000) || !failure->empty()) {
        *why = "the head alignment of " + path.toStdString() + " was not recorded: " + *failure;
        return false;
    }
    return true;
}

} // namespace fendral::test
