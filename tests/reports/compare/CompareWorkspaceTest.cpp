/*
 * Drives the whole comparison screen through its buttons, menus and event bus and checks what it
 * shows and asks for. Files come from small generated heads, dialogs are answered by timers armed
 * before the click that opens them, and the storage service and the head-scan tools are played by
 * events the tests publish. Measuring runs on worker threads and cards are rebuilt later, so most
 * steps wait for a condition or let the event loop turn before looking. Cards and scan records are
 * looked up again after a change, because the screen replaces them.
 */
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/compare/CloudSmoothing.h"
#include "reports/cranial/ReportSliceRows.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <vtkMath.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>

namespace fendral::reports {
namespace {

// The workspace's record of a loaded scan; an empty one when it has none.
const compare::ScanDataEntry& dataOf(const ModelCompareWorkspace& workspace,
                                     const ModelCompareWorkspace::LoadedScan& scan)
{
    // The function returns a reference, so the empty record for an unknown scan has to outlive the
    // call; being static, it does.
    static const compare::ScanDataEntry none;
    const compare::ScanDataEntry* data = workspace.scanData().find(scan.scanId);
    return data ? *data : none;
}

const compare::SliceRows& rowsOf(const ModelCompareWorkspace& workspace, const ModelCompareWorkspace::LoadedScan& scan)
{
    // A scan that is unknown or not yet measured reads as an empty list, so callers check the
    // size, or use value(), before they index a row.
    return dataOf(workspace, scan).sliceRows;
}

// The views are OpenGL widgets: the X platform, even while they stay hidden.
struct CompareWorkspace : ::testing::Test {
    // The fixture is constructed before the test body runs, so this call comes before the first
    // widget is created.
    CompareWorkspace() { test::guiApp(true); }
};

// A head whose top is at z = 36: only the 30 mm level can be cut.
QString writeLowHead(const QTemporaryDir& dir, const QString& name)
{
    // The shape is the same for each file this helper writes, so files from two calls differ in
    // name and not in content. The screen accepts them side by side because it tells files apart
    // by name and size together.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(60.0, 70.0, 36.0, 16, 24);
    const QString path = dir.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(head);
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

// The file's scan as the head-scan tools hand their aligned working scan to this screen.
void placeAlignedScan(ModelCompareWorkspace& workspace, const QString& path)
{
    auto reader = vtkSmartPointer<vtkPLYReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the mesh from the reader, so it stays valid when the reader goes out
    // of scope at the end of this function.
    mesh->DeepCopy(reader->GetOutput());
    // A scan placed this way counts as aligned already and can be measured at once, whereas one
    // loaded from file with loadIntoPanel waits for its recorded alignment.
    workspace.loadFromHsc(mesh, QFileInfo(path).fileName(), path);
}

// Scans from file are put into the working frame as they stand.
void keepScansWhereTheyStand(ModelCompareWorkspace& workspace)
{
    // The aligner hands back a copy and leaves its input alone. Without the copy the mesh that was
    // read and the one that is shown would be the same object.
    workspace.setScanAligner([](vtkSmartPointer<vtkPolyData> mesh, const QString&, const QString&, bool) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(mesh);
        return copy;
    });
}

// The answer to the screen's request for a scan's recorded head alignment: one that leaves
// the scan where it stands.
void answerRecordedAlignment(core::EventBus& bus, const std::string& cacheName)
{
    // The key has to be the name the screen asked under, which is the file's name with the
    // extension vtp, and the requester has to be the screen's own. Even a shift of zero counts as
    // a replayed alignment: what matters is that a record was found, not that the scan moved.
    core::HeadAlignmentHistoryLoadedEvent answer;
    answer.key = cacheName;
    answer.operationsJson = R"([{"type":"TRANSLATE_MESH","tx":0,"ty":0,"tz":0}])";
    answer.requestFinished = answer.historyFound = true;
    answer.requester = "compare_workspace";
    bus.publish(answer);
}

TEST_F(CompareWorkspace, AnUnreadableFileKeepsThePanelsScanAndSaysWhy)
{
    QTemporaryDir dir;
    const QString good = writeLowHead(dir, "t1.ply");
    const QString broken = dir.filePath("broken.ply");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The header promises 99999999 vertices and then simply ends, so the file exists and opens but
    // cannot be turned into a mesh.
    file.write("ply\nformat binary_little_endian 1.0\nelement vertex 99999999\n");
    file.close();

    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, good));
    // Comparing the pointer later shows that the panel still holds the very same mesh object, not
    // an equal one that was loaded again.
    vtkPolyData* before = workspace.loadedScans()[0].mesh.Get();
    // The chooser stands in for the file dialog, so the click runs the screen's normal path from
    // the button to the loaded panel without a window that would wait for a user.
    workspace.setFileChooser([broken]() { return broken; });
    workspace.panelFileButton(0)->click();
    ASSERT_EQ(workspace.loadedScanCount(), 1);
    EXPECT_EQ(workspace.loadedScans()[0].mesh.Get(), before);
    EXPECT_EQ(workspace.loadedScans()[0].label, "t1.ply");
    auto* message = workspace.findChild<QLabel*>("compareMessage");
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isHidden());
    EXPECT_TRUE(message->text().contains("broken.ply")) << message->text().toStdString();
}

TEST_F(CompareWorkspace, PanelsStayBetweenTwoAndFiveAndRemovingOneTakesItsScan)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    EXPECT_EQ(workspace.panelCount(), 2);
    // Two panels are the lower limit, so removing one is refused while only two exist, whether or
    // not they hold scans.
    EXPECT_FALSE(workspace.removePanel(0));
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "a.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "b.ply")));
    // The screen starts with two panels; loading into index 2 adds the third by itself.
    ASSERT_TRUE(workspace.loadIntoPanel(2, writeLowHead(dir, "c.ply")));
    EXPECT_EQ(workspace.panelCount(), 3);
    // The loop ends because addPanel returns false once the maximum is reached.
    while (workspace.addPanel()) { }
    EXPECT_EQ(workspace.panelCount(), ModelCompareWorkspace::maxPanels);
    EXPECT_TRUE(workspace.removePanel(0));
    ASSERT_EQ(workspace.loadedScanCount(), 2);
    // Panels behind the removed one move down: b.ply is now first and its frame takes over the
    // name meshPanel0. Code that finds panels by object name relies on that renumbering.
    EXPECT_EQ(workspace.loadedScans()[0].label, "b.ply");
    EXPECT_EQ(workspace.panelFrame(0)->objectName(), "meshPanel0");
    EXPECT_EQ(workspace.series().entries.size(), 2);
}

TEST_F(CompareWorkspace, OfTwoForcedRemeasuresOnlyTheLatestResultIsKept)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "t1.ply")));

    std::atomic<int> calls{0};
    std::promise<void> release;
    // A shared future can be copied, which the lambda needs because it is stored in a
    // std::function and copied with the measures. The promise stays here and decides when the
    // first job may finish.
    std::shared_future<void> released = release.get_future().share();
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [&calls, released](const vtkSmartPointer<vtkPolyData>&, int) {
        cranialreport::MeasuredSlice slice;
        slice.valid = true;
        slice.apMm = 140.0;
        slice.mlMm = 120.0;
        slice.diagonal1Mm = slice.diagonal2Mm = 130.0;
        // fetch_add returns the old value, so exactly one call sees 0 and blocks. The head allows
        // a single level, 30 mm, so one call stands for one job and the second job always gets
        // 222.
        if (calls.fetch_add(1) == 0) {
            released.wait(); // the first job ends last
            slice.perimeterMm = 111.0;
        } else {
            slice.perimeterMm = 222.0;
        }
        return slice;
    };
    workspace.setHeadMeasures(measures);
    workspace.remeasureAll();
    // The first job has to be inside its cut before the second is started; otherwise the second
    // could draw number 0 and the roles would be swapped.
    ASSERT_TRUE(test::waitUntil([&calls] { return calls.load() == 1; }));
    workspace.remeasureAll();
    ASSERT_TRUE(test::waitUntil([&calls] { return calls.load() == 2; }));
    // The first job is still blocked at this point, so the screen counts as finished once the
    // latest job is done and does not wait for the one it replaced.
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }));
    // From here the outdated job may end. Its result reaches the screen through the event loop
    // after the thread is done, so waiting for the pool alone would check too early.
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    test::waitUntil([] { return false; }, 200); // lets the first job's result arrive
    ASSERT_EQ(rowsOf(workspace, workspace.loadedScans()[0]).size(), 1);
    EXPECT_EQ(rowsOf(workspace, workspace.loadedScans()[0])[0].nominalMm, 30);
    EXPECT_DOUBLE_EQ(rowsOf(workspace, workspace.loadedScans()[0])[0].circumference, 222.0);
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// Returns the visible timeline cards in series order, oldest scan first, by counting up the card
// names until a number has no card. It asks isHidden rather than isVisible because in many tests
// the screen itself is not shown, and a child of a window that is not shown is not visible even
// though nobody hid it.
QList<QWidget*> timelineCards(const ModelCompareWorkspace& workspace)
{
    // Replaced cards wait hidden for their deferred deletion.
    QList<QWidget*> cards;
    for (int s = 0;; ++s) {
        QWidget* shown = nullptr;
        for (QWidget* card :
             workspace.timelineStrip()->findChildren<QWidget*>(QStringLiteral("compareTimelineCard%1").arg(s))) {
            if (!card->isHidden())
                shown = card;
        }
        if (!shown)
            return cards;
        cards << shown;
    }
}

TEST_F(CompareWorkspace, TimelineCardsPinTheBaselineAndMarkTheActivePanel)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "now.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "before.ply")));
    // Both scans are undated and of the same day, so the one in panel 1 comes first: card 0 is
    // before.ply and card 1 is now.ply, labelled T2.
    QList<QWidget*> cards = timelineCards(workspace);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(workspace.series().hasBaseline);

    // Pin the newest scan (T2, panel 0) as the baseline.
    cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->click();
    // The click makes the screen build new cards, so a different widget at this place is the sign
    // that the change has been drawn. value() is used because the list can be shorter for a moment
    // while cards are replaced.
    ASSERT_TRUE(test::waitUntil([&] { return timelineCards(workspace).value(1) != cards[1]; }, 2000));
    EXPECT_TRUE(workspace.series().hasBaseline);
    EXPECT_EQ(workspace.series().baselineIndex(), 1);
    cards = timelineCards(workspace);
    EXPECT_EQ(cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->text(),
              core::Lang::s("cmp_timeline_baseline_pinned"));
    // A second click on the pinned card goes back to the oldest scan.
    cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.series().hasBaseline; }, 2000));
    // With the pin taken off, the baseline falls back to index 0, the oldest scan, without being
    // marked as chosen.
    EXPECT_EQ(workspace.series().baselineIndex(), 0);

    // The tag of T2 marks panel 0, which holds that scan.
    test::waitUntil([] { return false; }, 50);
    // The cards are fetched again here because unpinning has replaced the ones from before. Card 1
    // belongs to panel 0, so clicking its tag has to lead to the panel and not to the card's own
    // number.
    timelineCards(workspace)[1]->findChild<QPushButton*>("compareTimelineTag")->click();
    EXPECT_EQ(workspace.activePanelIndex(), 0);
    EXPECT_TRUE(workspace.panelFrame(0)->styleSheet().contains("2px solid"));
    EXPECT_TRUE(workspace.panelFrame(1)->styleSheet().contains("1px solid"))
        << "only the active panel has the 2-pixel border";
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// Sets the date in the scan date dialog that opens next and saves it.
void answerScanDateDialog(const QDate& date)
{
    // Has to be called before the click that opens the dialog. The dialog is modal and runs its
    // own event loop inside the click, and that loop is where this timer fires. After accept() the
    // click returns, so the caller can check the new date on the very next line.
    QTimer::singleShot(0, [date]() {
        QDialog* dialog = nullptr;
        test::waitUntil(
            [&dialog] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    // The list of top-level widgets can also hold closed dialogs that are not
                    // deleted yet, so the name alone is not enough and the dialog must be visible
                    // too.
                    if (top->objectName() == QLatin1String("compareScanDateDialog") && top->isVisible())
                        dialog = qobject_cast<QDialog*>(top);
                }
                return dialog != nullptr;
            },
            5000);
        // If no dialog appeared within 5 s nothing is set, and the caller fails on its own check
        // instead of on a null pointer here.
        if (!dialog)
            return;
        dialog->findChild<QDateEdit*>()->setDate(date);
        dialog->accept();
    });
}

TEST_F(CompareWorkspace, ADatedScanReordersTheSeriesAndTheTitles)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "a.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "b.ply")));
    // Same day, undated: panel 1 before panel 0.
    ASSERT_EQ(workspace.series().entries[0].label, "b.ply");
    // a.ply (T2) is dated a month ago: it becomes T1.
    const QDate monthAgo = QDate::currentDate().addMonths(-1);
    // Armed before the click on the date button below, which does not return until the dialog is
    // closed.
    answerScanDateDialog(monthAgo);
    const QList<QWidget*> cards = timelineCards(workspace);
    ASSERT_EQ(cards.size(), 2);
    cards[1]->findChild<QPushButton*>("compareTimelineDate")->click();
    // The date of a month ago lies before the day b.ply was added, and an undated scan is placed
    // by that day, so a.ply moves to the front.
    ASSERT_EQ(workspace.series().entries[0].label, "a.ply");
    EXPECT_EQ(workspace.series().entries[0].scanDate, monthAgo);
    EXPECT_TRUE(workspace.series().entries[0].dateEdited);
    // The panels stay where they are; it is the label that moves. Panel 0 was T2 and becomes T1,
    // so a title has to be rebuilt for both panels when one date changes.
    EXPECT_TRUE(workspace.panelTitleLabel(0)->text().endsWith("T1"))
        << workspace.panelTitleLabel(0)->text().toStdString();
    EXPECT_TRUE(workspace.panelTitleLabel(1)->text().endsWith("T2"));
}

// A file's scan dated in one comparison (the head-scan product's comparison step) is dated when
// the next comparison of that patient reads the same file (Compare Models): the date is not asked
// again. Another patient, or the file changed since, gets no date.
TEST_F(CompareWorkspace, AScanDateConfirmedOnceIsKeptForTheNextComparisonOfThePatient)
{
    QTemporaryDir dir;
    const QString a = writeLowHead(dir, "a.ply");
    const QString b = writeLowHead(dir, "b.ply");
    const QDate monthAgo = QDate::currentDate().addMonths(-1);
    {
        // The inner block destroys the first screen before the next one is made, so the date found
        // later was kept outside the screen that asked for it.
        ModelCompareWorkspace step(nullptr, "p-dated");
        ASSERT_TRUE(step.loadIntoPanel(0, a));
        ASSERT_TRUE(step.loadIntoPanel(1, b));
        answerScanDateDialog(monthAgo);
        // Card 1 is a.ply: the two files are undated and of one day, and the scan in panel 0 comes
        // second.
        timelineCards(step)[1]->findChild<QPushButton*>("compareTimelineDate")->click();
        ASSERT_EQ(step.series().entries[0].scanDate, monthAgo);
    }
    ModelCompareWorkspace compareModels(nullptr, "p-dated");
    // The files are loaded in the opposite order on purpose. A date tied to the panel or to the
    // order of loading would end up on b.ply.
    ASSERT_TRUE(compareModels.loadIntoPanel(0, b));
    ASSERT_TRUE(compareModels.loadIntoPanel(1, a));
    const auto dated = [](const ModelCompareWorkspace& w, const QString& label) {
        for (const auto& entry : w.series().entries)
            if (entry.label == label)
                return entry.scanDate;
        // A label that is not in the series gives an invalid date, the same as a scan without one.
        return QDate();
    };
    EXPECT_EQ(dated(compareModels, "a.ply"), monthAgo);
    EXPECT_FALSE(dated(compareModels, "b.ply").isValid()) << "only the file that was dated";

    ModelCompareWorkspace otherPatient(nullptr, "p-other");
    ASSERT_TRUE(otherPatient.loadIntoPanel(0, a));
    EXPECT_FALSE(dated(otherPatient, "a.ply").isValid());

    // One appended line break changes the file but not its name, and the scan can still be loaded.
    // The date confirmed earlier belonged to the former content and must not be taken over.
    QFile changed(a);
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("\n");
    changed.close();
    ModelCompareWorkspace afterChange(nullptr, "p-dated");
    ASSERT_TRUE(afterChange.loadIntoPanel(0, a));
    EXPECT_FALSE(dated(afterChange, "a.ply").isValid()) << "a changed file is asked again";
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// Answers the next visible top-level dialog of type Dialog within 5 s with answer(dialog).
// Polled from the event loop rather than waited for in a nested loop: the dialog may open from
// a queued call after this was armed, and one modal dialog may open while another is answered.
template <typename Dialog> void answerNext(std::function<void(Dialog*)> answer)
{
    // The timer owns itself: it is created on the heap, is also the context of its connection, and
    // goes away once a dialog was answered or the time is up. The clock is shared with the lambda
    // because this function returns long before the first tick.
    auto* poll = new QTimer();
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, poll, [answer, poll, started]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(top);
            if (dialog && dialog->isVisible()) {
                // The timer is deleted later rather than at once because this code runs inside its
                // own signal; a direct delete would destroy the lambda while it is executing.
                poll->deleteLater();
                answer(dialog);
                return;
            }
        }
        // Giving up is silent. A test notices it because the text it waits for stays empty.
        if (started->elapsed() > 5000)
            poll->deleteLater();
    });
    poll->start(20);
}

// Closes the application alert that opens next and hands back its message.
std::shared_ptr<QString> answerAlert()
{
    // The text is filled in after this function has returned, so it is shared between the caller
    // and the timer's lambda. It stays empty until an alert was answered; callers read it directly
    // when the click that opened the alert has returned, and otherwise wait for it to fill.
    auto message = std::make_shared<QString>();
    answerNext<ui::AppAlertDialog>([message](ui::AppAlertDialog* alert) {
        *message = alert->message();
        alert->requestClose();
    });
    return message;
}

// Answers the application question that opens next (confirm or cancel) and hands back its
// title and message.
std::shared_ptr<QString> answerConfirm(bool confirm)
{
    auto asked = std::make_shared<QString>();
    // Title and message are joined by a line break, so a test can look for a scan's name without
    // knowing which of the two carries it.
    answerNext<ui::AppConfirmDialog>([asked, confirm](ui::AppConfirmDialog* question) {
        *asked = question->title() + QLatin1Char('\n') + question->message();
        confirm ? question->confirm() : question->cancel();
    });
    return asked;
}

TEST_F(CompareWorkspace, TheSameScanIsRefusedUnderAnotherPathOrAsACopyButNotUnderAnotherName)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = writeLowHead(dir, "visit.ply");
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.setFileChooser([path]() { return path; });
    workspace.panelFileButton(0)->click();
    ASSERT_EQ(workspace.loadedScanCount(), 1);

    struct Case {
        const char* what;
        QString path;
        bool refused;
    };
    QFile::copy(path, elsewhere.filePath("visit.ply"));
    QFile::copy(path, elsewhere.filePath("other.ply"));
    // The first case is the same file written with an extra "/./", so comparing path strings would
    // miss it. The second shares name and size with the loaded file but lies in another folder.
    // The third has the same content, yet its different name makes it a scan of its own.
    const QList<Case> cases = {
        {"another spelling of the path", dir.path() + "/./" + "visit.ply", true},
        {"a copy with the same name and size", elsewhere.filePath("visit.ply"), true},
        {"a copy under another name", elsewhere.filePath("other.ply"), false},
    };
    for (const Case& c : cases) {
        ModelCompareWorkspace fresh(nullptr, "p-1");
        ASSERT_TRUE(fresh.loadIntoPanel(0, path));
        // An answer is armed only where a refusal is expected. A timer left waiting in the
        // accepted case could close an alert that belongs to a later step.
        const std::shared_ptr<QString> alert = c.refused ? answerAlert() : nullptr;
        fresh.setFileChooser([c]() { return c.path; });
        fresh.panelFileButton(1)->click();
        EXPECT_EQ(fresh.loadedScanCount(), c.refused ? 1 : 2) << c.what;
        if (alert) {
            // The alert has to say which panel already holds the scan, and the line used for
            // unreadable files must stay hidden, since the file itself is in order.
            EXPECT_TRUE(alert->contains(fresh.panelTitle(0))) << c.what << ": " << alert->toStdString();
            auto* message = fresh.findChild<QLabel*>("compareMessage");
            EXPECT_TRUE(message->isHidden()) << c.what; // not reported as unreadable
        }
    }
    // The same file again into its own panel replaces it.
    EXPECT_TRUE(workspace.loadIntoPanel(0, path));
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, TheABChoiceStaysTwoDifferentPanelsAndFollowsARemoval)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    QComboBox* a = workspace.compareACombo();
    QComboBox* b = workspace.compareBCombo();
    EXPECT_EQ(a->count(), 2);
    // The entries carry the panel index as their data, so the tests read and set the choice
    // through currentData and findData and not through the visible text.
    EXPECT_EQ(a->currentData().toInt(), 0);
    EXPECT_EQ(b->currentData().toInt(), 1);
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "a.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "b.ply")));
    workspace.addPanel();
    // The tick marks a panel that holds a scan; panel 2 was just added and is empty.
    EXPECT_TRUE(a->itemText(0).endsWith(" ✓")) << a->itemText(0).toStdString();
    EXPECT_FALSE(a->itemText(2).endsWith(" ✓")) << a->itemText(2).toStdString();

    // Choosing B's panel as A moves B off it.
    a->setCurrentIndex(a->findData(1));
    EXPECT_EQ(workspace.comparePair().a, 1);
    EXPECT_NE(workspace.comparePair().b, 1);
    // The box of B has to follow the pair when B was moved off by a choice in A; otherwise it
    // would show a panel that is not being compared.
    EXPECT_EQ(b->currentData().toInt(), workspace.comparePair().b);
    b->setCurrentIndex(b->findData(2));
    EXPECT_EQ(workspace.comparePair().b, 2);

    // Removing panel 0 moves both choices one panel down.
    ASSERT_TRUE(workspace.removePanel(0));
    // The pair was 1 and 2. Both lie behind the removed panel 0 and each drops by one, so the same
    // two panels are still compared, and the boxes lose an entry.
    EXPECT_EQ(workspace.comparePair().a, 0);
    EXPECT_EQ(workspace.comparePair().b, 1);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(a->currentData().toInt(), 0);
    EXPECT_EQ(b->currentData().toInt(), 1);
}

// Finds a menu action of a card by its translated text and returns null when the card has no menu
// or no such entry. The action belongs to the card, so it has to be looked up again after the
// cards were rebuilt.
QAction* cardAction(QWidget* card, const char* key)
{
    auto* actions = card->findChild<QToolButton*>("compareTimelineActions");
    if (!actions || !actions->menu())
        return nullptr;
    for (QAction* action : actions->menu()->actions()) {
        if (action->text() == core::Lang::s(key))
            return action;
    }
    return nullptr;
}

TEST_F(CompareWorkspace, ACardsStatusAndMenuRecomputeItsScanAndItsToolsActionSaysWhyWithoutAHandler)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    // Cuts run on worker threads, so the counter the test reads from its own thread is atomic.
    std::atomic<int> calls{0};
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [&calls](const vtkSmartPointer<vtkPolyData>&, int) {
        ++calls;
        cranialreport::MeasuredSlice slice;
        slice.valid = true;
        slice.perimeterMm = 400.0;
        slice.apMm = 140.0;
        slice.mlMm = 120.0;
        slice.diagonal1Mm = 120.0;
        slice.diagonal2Mm = 114.0;
        return slice;
    };
    // Both scans are placed before a way to cut them is installed, so they start without a
    // measurement. That is what the red status below needs, and it makes the later recompute
    // visible.
    placeAlignedScan(workspace, writeLowHead(dir, "a.ply"));
    placeAlignedScan(workspace, writeLowHead(dir, "b.ply"));
    QList<QWidget*> cards = timelineCards(workspace);
    ASSERT_EQ(cards.size(), 2);
    auto* status = cards[0]->findChild<QLabel*>("compareTimelineStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), core::Lang::s("cmp_status_no_measurement"));
    EXPECT_TRUE(status->styleSheet().contains("#dc2626"));
    ASSERT_TRUE(cardAction(cards[0], "cmp_timeline_recompute"));
    EXPECT_TRUE(cardAction(cards[0], "cmp_timeline_recompute")->isEnabled());
    // Without the head-scan tools (the welcome screen's comparison) both ways to them say so.
    ASSERT_TRUE(cardAction(cards[0], "cmp_timeline_start_tools")->isEnabled());
    // The poller waits for the next alert and serves one alert, so it is armed anew before each
    // action that opens one.
    std::shared_ptr<QString> alert = answerAlert();
    cardAction(cards[0], "cmp_timeline_start_tools")->trigger();
    EXPECT_TRUE(test::waitUntil([&] { return !alert->isEmpty(); }, 5000));
    EXPECT_EQ(*alert, core::Lang::s("cmp_tools_not_connected"));
    workspace.show();
    // The button beside the list acts on the selected row, so a row is chosen before the button is
    // expected to be enabled.
    workspace.scanList()->setCurrentRow(0);
    ASSERT_TRUE(workspace.openInToolsButton()->isEnabled());
    alert = answerAlert();
    QTest::mouseClick(workspace.openInToolsButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !alert->isEmpty(); }, 5000));
    EXPECT_EQ(*alert, core::Lang::s("cmp_tools_not_connected"));
    workspace.hide();
    cards = timelineCards(workspace);

    // Recompute from the menu measures that scan only, now that a cut is installed.
    workspace.setHeadMeasures(measures);
    cardAction(cards[0], "cmp_timeline_recompute")->trigger();
    // Waiting for the first call as well as for the end matters: right after the trigger no job
    // may have started, and isMeasuring alone could be read too early.
    ASSERT_TRUE(test::waitUntil([&] { return calls.load() > 0 && !workspace.isMeasuring(); }, 5000));
    test::waitUntil([] { return false; }, 50);
    cards = timelineCards(workspace);
    const int measured = workspace.series().indexOf(workspace.series().entries[0].scanId);
    EXPECT_EQ(workspace.scanCvai(measured).cvai >= 0.0, true);
    // The stub's diagonals 120 and 114 give 6/114 = 5.263%.
    EXPECT_NEAR(workspace.scanCvai(measured).cvai, 5.263, 1e-3);
    // A negative value stands for no measurement, so a recompute that ran over the whole series
    // would show here as a positive one.
    EXPECT_LT(workspace.scanCvai(1).cvai, 0.0); // the other scan was not measured
    status = cards[0]->findChild<QLabel*>("compareTimelineStatus");
    // The low head can be cut at a single level, so the card counts one slice in the singular
    // form, names this screen as the source and adds that no views exist.
    EXPECT_EQ(status->text(), core::Lang::counted("cmp_status_slices", 1).arg(core::Lang::s("cmp_src_local")).arg(1) +
                                  core::Lang::s("cmp_status_no_views"));

    // With a handler the menu sends the scan to the tools.
    QStringList sent;
    workspace.setToolSessionHandler([&sent](const ModelCompareWorkspace::ToolSessionRequest& request) {
        sent << request.localPath;
        return true;
    });
    cards = timelineCards(workspace);
    QAction* tools = cardAction(cards[1], "cmp_timeline_start_tools");
    ASSERT_TRUE(tools && tools->isEnabled());
    // The question is armed before the trigger, because the handler is called only after the user
    // has agreed.
    const std::shared_ptr<QString> asked = answerConfirm(true);
    tools->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return !sent.isEmpty(); }, 2000));
    EXPECT_TRUE(sent[0].endsWith(workspace.series().entries[1].label));
    EXPECT_TRUE(asked->contains("T2")) << asked->toStdString(); // the question names the scan
    // The handler returned true, so the screen remembers which scan is out with the tools. A
    // refusal clears this again, as the test about starting the tools shows.
    EXPECT_FALSE(workspace.pendingToolSessionScanId().isEmpty());
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, ThePreCheckBadgeCountsUndatedScansAndItsReviewFixesADate)
{
    // The published language is shared by the whole process. It is fixed here because the texts
    // are compared, and cleared at the end so that the next test starts without it.
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    placeAlignedScan(workspace, writeLowHead(dir, "a.ply"));
    EXPECT_TRUE(workspace.preflightBadge()->isHidden()); // one scan: nothing to compare
    placeAlignedScan(workspace, writeLowHead(dir, "b.ply"));
    ASSERT_FALSE(workspace.preflightBadge()->isHidden());
    EXPECT_EQ(workspace.preflightBadge()->text(), core::Lang::s("cmp_preflight_badge").arg(2));

    // The review lists both scans; "Enter date" on the first dates it, and the list is checked again.
    QStringList rowsSeen;
    // The click on the badge below does not return while the review is open, so the whole
    // conversation with the dialog runs from this timer inside the dialog's own event loop.
    QTimer::singleShot(0, [&rowsSeen]() {
        QDialog* review = nullptr;
        test::waitUntil(
            [&review] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("cranialReportPreflightDialog") && top->isVisible())
                        review = qobject_cast<QDialog*>(top);
                }
                return review != nullptr;
            },
            5000);
        if (!review)
            return;
        // Counts the rows that can be seen and not just the ones that exist, since rows replaced
        // by a new check may still wait for their deletion.
        const auto rows = [review]() {
            int shown = 0;
            for (QWidget* row : review->findChildren<QWidget*>("pfRow"))
                shown += row->isVisible() ? 1 : 0;
            return shown;
        };
        rowsSeen << QString::number(rows());
        // The fix button opens the date dialog on top of the review, so its answer is armed before
        // that click as well.
        answerScanDateDialog(QDate::currentDate().addMonths(-1));
        review->findChildren<QPushButton*>("pfFix").first()->click();
        test::waitUntil([&] { return rows() == 1; }, 3000);
        rowsSeen << QString::number(rows());
        // Closing the review lets the click on the badge return; without it the test would stay
        // inside that click.
        review->findChild<QPushButton*>("pfBack")->click();
    });
    workspace.preflightBadge()->click();
    // If the review had not opened, the list would be empty and fail here. The drop from 2 to 1
    // shows that the rows were checked again after the date was entered, while the dialog was
    // still open.
    EXPECT_EQ(rowsSeen, (QStringList{"2", "1"}));
    EXPECT_EQ(workspace.preflightBadge()->text(), core::Lang::counted("cmp_preflight_badge", 1).arg(1));
    int dated = 0;
    for (const compare::ScanSeriesEntry& entry : workspace.series().entries)
        dated += entry.scanDate.isValid() ? 1 : 0;
    EXPECT_EQ(dated, 1);
    core::Lang::clearPublishedLanguage();
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, AScansRecordedAlignmentIsAskedForByFileAndReplayedOnlyFromItsOwnAnswer)
{
    QTemporaryDir dir;
    core::EventBus bus;
    // The screen starts without a patient and learns the id from the bus, which is checked below
    // before a scan is loaded, because the request for the alignment carries it.
    ModelCompareWorkspace workspace(&bus, "");
    // The app's aligner: centred like the working scan.
    workspace.setScanAligner([](vtkSmartPointer<vtkPolyData> mesh, const QString&, const QString&, bool) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(mesh);
        return copy;
    });
    QList<core::HeadAlignmentHistoryFetchRequestedEvent> asked;
    bus.subscribe<core::HeadAlignmentHistoryFetchRequestedEvent>(
        [&asked](core::HeadAlignmentHistoryFetchRequestedEvent& e) { asked.append(e); });
    // The patient announced after the screen was opened is the one asked about.
    bus.publish(mesh::CurrentPatientChangedEvent{"p-7"});
    EXPECT_EQ(workspace.patientId(), "p-7");
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, QString::fromUtf8("Bebek Ölçüm.ply"))));
    ASSERT_EQ(asked.size(), 1);
    // The history is stored under a simplified name: the space becomes an underscore, the Turkish
    // letters become plain ones and the extension is vtp. An answer has to carry this same key.
    EXPECT_EQ(asked[0].fileName, "Bebek_Olcum.vtp");
    EXPECT_EQ(asked[0].patientId, "p-7");
    EXPECT_EQ(asked[0].requester, "compare_workspace");
    // Reads the mesh anew on each call, because the replay puts another mesh object in the panel.
    // Index 4 of the VTK bounds is the lowest z.
    const auto lowestZ = [&workspace]() {
        double box[6];
        workspace.loadedScans()[0].mesh->GetBounds(box);
        return box[4];
    };
    const double before = lowestZ();
    vtkPolyData* shown = workspace.loadedScans()[0].mesh.Get();

    core::HeadAlignmentHistoryLoadedEvent answer;
    answer.key = "Bebek_Olcum.vtp";
    answer.operationsJson = R"([{"type":"TRANSLATE_MESH","tx":0,"ty":0,"tz":20}])";
    answer.requestFinished = answer.historyFound = true;
    answer.requester = "head_tools"; // another screen's answer
    bus.publish(answer);
    // The key and the operations match, so it is the requester alone that keeps this answer out.
    // Several screens share the bus and see each other's answers.
    EXPECT_DOUBLE_EQ(lowestZ(), before);
    answer.requester = "compare_workspace";
    bus.publish(answer);
    // The recorded shift of 20 in z lifts the lowest point by 20.
    EXPECT_NEAR(lowestZ(), before + 20.0, 1e-9);
    EXPECT_NE(workspace.loadedScans()[0].mesh.Get(), shown) << "replayed on a copy";
    // The revision counts changes of the surface; after one replay it is 1, and rows measured on
    // an earlier revision can be told from current ones.
    EXPECT_EQ(dataOf(workspace, workspace.loadedScans()[0]).meshRevision, 1);
    // Replayed once: a second answer finds the scan aligned.
    bus.publish(answer);
    // A second replay would have lifted the scan to 40 above its start.
    EXPECT_NEAR(lowestZ(), before + 20.0, 1e-9);
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// The storage service's side of the cloud picks: what the screen asked for, in order.
struct StorageRequests {
    // The three subscriptions capture this object, so it must stay at its address while the bus is
    // in use. The tests declare it after the bus and before the screen, which means the screen
    // goes first on the way out, then this object, then the bus.
    explicit StorageRequests(core::EventBus& bus)
    {
        bus.subscribe<core::MeshDownloadRequestedEvent>(
            [this](core::MeshDownloadRequestedEvent& e) {
                downloads.push_back(e);
                order << "download";
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::HeadAlignmentHistoryFetchRequestedEvent>(
            [this](core::HeadAlignmentHistoryFetchRequestedEvent& e) {
                histories.push_back(e);
                order << "history";
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::MeshScanDateUpdateRequestedEvent>(
            [this](core::MeshScanDateUpdateRequestedEvent& e) { dateWrites.push_back(e); },
            core::SubscriptionLifetime::Application);
    }
    std::vector<core::MeshDownloadRequestedEvent> downloads;
    std::vector<core::HeadAlignmentHistoryFetchRequestedEvent> histories;
    std::vector<core::MeshScanDateUpdateRequestedEvent> dateWrites;
    // Kept beside the separate lists because those cannot show which kind of request came first.
    QStringList order;
};

// Builds the record the cloud chooser would return. Id and file name are separate arguments so
// that two scans can share a name; leaving out the date gives a scan whose record has none.
ModelCompareWorkspace::CloudChoice cloudScan(const QString& id, const QString& fileName, const QDate& scanDate = {})
{
    return {QStringLiteral("https://cloud/") + fileName, id, QStringLiteral("u/P-1/") + fileName, fileName, scanDate,
            QDateTime(QDate(2025, 3, 5), QTime(14, 7))};
}

void pickInCloud(ModelCompareWorkspace& workspace, int panel, const ModelCompareWorkspace::CloudChoice& choice)
{
    // The chooser is replaced before each click, so one helper call stands for one complete pick
    // of the given scan in the given panel.
    workspace.setCloudChooser([choice]() { return choice; });
    workspace.panelCloudButton(panel)->click();
}

// Writes the scan where the screen asked for it and answers as the storage service does.
void deliver(core::EventBus& bus, const core::MeshDownloadRequestedEvent& request, bool success,
             const std::string& error = {})
{
    // A failed download leaves no file behind and is told by the event alone, together with its
    // error text.
    if (success) {
        auto writer = vtkSmartPointer<vtkPLYWriter>::New();
        writer->SetInputData(corpus::ellipsoid(60.0, 70.0, 36.0, 16, 24));
        writer->SetFileName(request.localPath.c_str());
        writer->Write();
    }
    // The answer repeats the id, path and slot of the request. A test can therefore play a
    // download made by someone else by changing the path or the slot in a copy of the request.
    bus.publish(core::MeshDownloadedEvent{"https://signed", request.meshUuid, request.localPath, request.slotIndex,
                                          success, error});
    // Leaves the event loop 30 ms to take the file over before the caller looks at the panel.
    test::waitUntil([] { return false; }, 30);
}

TEST_F(CompareWorkspace, ACloudPickIsFetchedIntoItsOwnFolderAndOnlyThePanelStillWaitingForItTakesTheFile)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    core::EventBus bus;
    StorageRequests storage(bus);
    ModelCompareWorkspace workspace(&bus, "P-1");

    pickInCloud(workspace, 0, cloudScan("m-a", "scan.ply", QDate(2024, 11, 2)));
    ASSERT_EQ(storage.downloads.size(), 1u);
    // The file is asked for first and the alignment history straight after it, without waiting for
    // the file to arrive.
    EXPECT_EQ(storage.order, (QStringList{"download", "history"}));
    const core::MeshDownloadRequestedEvent a = storage.downloads[0];
    EXPECT_EQ(a.storagePath, "u/P-1/scan.ply");
    EXPECT_NE(a.slotIndex, 0) << "slot 0 is the working scan to the other listeners";
    const QFileInfo aFile(QString::fromStdString(a.localPath));
    EXPECT_EQ(aFile.fileName(), "scan.ply");
    // The scan's id names the folder and the file keeps its own name, so two scans called scan.ply
    // do not overwrite each other.
    EXPECT_EQ(aFile.dir().dirName(), "m-a");
    EXPECT_NE(aFile.dir().absolutePath(), QDir(QDir::tempPath()).absolutePath() + "/m-a") << "a folder of its own";
    const QFileInfo privateDir(aFile.dir().absolutePath() + "/..");
    // Patient scans are written to a temporary place, so the folder above them must not be
    // readable or writable for other users, nor readable for the group.
    EXPECT_EQ(privateDir.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    EXPECT_EQ(storage.histories[0].meshId, "m-a");
    EXPECT_EQ(storage.histories[0].requester, "compare_workspace");
    EXPECT_EQ(workspace.panelInfoLabel(0)->text(), "scan.ply (Cloud) - Downloading...");
    ASSERT_EQ(workspace.series().entries.size(), 1);
    EXPECT_EQ(workspace.series().entries[0].scanDate, QDate(2024, 11, 2)); // the record's date
    // The entry is in the series as soon as the scan is picked, with the date of its record, but
    // it is not loaded until the file is there.
    EXPECT_FALSE(workspace.series().entries[0].loaded);

    // Another scan of the same file name does not share its file.
    pickInCloud(workspace, 1, cloudScan("m-b", "scan.ply"));
    ASSERT_EQ(storage.downloads.size(), 2u);
    const core::MeshDownloadRequestedEvent b = storage.downloads[1];
    EXPECT_NE(a.localPath, b.localPath);
    // The same stored scan cannot be picked twice.
    const std::shared_ptr<QString> alert = answerAlert();
    pickInCloud(workspace, 1, cloudScan("m-a", "scan.ply"));
    // The duplicate is refused before anything is requested, and panel 1 keeps the scan it was
    // waiting for.
    EXPECT_EQ(storage.downloads.size(), 2u);
    EXPECT_TRUE(alert->contains(workspace.panelTitle(0))) << alert->toStdString();
    EXPECT_EQ(workspace.loadedScans()[1].scanId, "m-b");

    // Panel 0 is given another scan before its file came: the late file is not taken.
    pickInCloud(workspace, 0, cloudScan("m-c", "late.ply"));
    // The file for m-a arrives complete and without an error, but panel 0 now waits for m-c. The
    // scan's id decides here, not the panel the request came from.
    deliver(bus, a, true);
    ASSERT_EQ(workspace.loadedScanCount(), 2);
    EXPECT_EQ(workspace.loadedScans()[0].scanId, "m-c");
    EXPECT_FALSE(workspace.loadedScans()[0].mesh);
    // A download of the same scan by someone else (another file) is not this screen's.
    core::MeshDownloadRequestedEvent foreign = b;
    // Same scan id, other path and slot: the id alone does not make a download this screen's own.
    foreign.localPath = QDir::temp().filePath("elsewhere.ply").toStdString();
    foreign.slotIndex = 0;
    deliver(bus, foreign, true);
    EXPECT_FALSE(workspace.loadedScans()[1].mesh);

    // The waiting panel says how far its download is; another request's progress is not its.
    bus.publish(core::MeshDownloadProgressEvent{b.meshUuid, b.localPath, b.slotIndex, 40 * 1024, 100 * 1024});
    test::waitUntil([] { return false; }, 30);
    // 40 of 100 KB gives 40 %. The second report claims 90 % for another path, so the number on
    // the panel must stay as it is.
    EXPECT_EQ(workspace.panelInfoLabel(1)->text(), "scan.ply (Cloud) - Downloading... 40 %");
    bus.publish(core::MeshDownloadProgressEvent{b.meshUuid, foreign.localPath, 0, 90 * 1024, 100 * 1024});
    test::waitUntil([] { return false; }, 30);
    EXPECT_EQ(workspace.panelInfoLabel(1)->text(), "scan.ply (Cloud) - Downloading... 40 %");

    deliver(bus, b, true);
    ASSERT_TRUE(workspace.loadedScans()[1].mesh);
    // The points are counted because a mesh object could exist and still be empty.
    EXPECT_GT(workspace.loadedScans()[1].mesh->GetNumberOfPoints(), 0);
    EXPECT_EQ(workspace.loadedScans()[1].sourcePath.toStdString(), b.localPath);
    EXPECT_TRUE(workspace.panelInfoLabel(1)->text().startsWith("scan.ply (Cloud)\n"))
        << workspace.panelInfoLabel(1)->text().toStdString();
    EXPECT_EQ(workspace.panelCloudButton(1)->text(), "Change");

    // The third request is the one for m-c, because the refused duplicate made none. The panel
    // keeps its scan's name and adds the reason, so the user sees which download failed.
    deliver(bus, storage.downloads[2], false, "Failed to get signed URL");
    EXPECT_FALSE(workspace.loadedScans()[0].mesh);
    EXPECT_EQ(workspace.panelInfoLabel(0)->text(), "late.ply (Cloud)\nDownload error: Failed to get signed URL");
    core::Lang::clearPublishedLanguage();
}

TEST_F(CompareWorkspace, ACorrectedDateOfACloudScanIsWrittenBackAndAFailedWriteIsSaid)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    core::EventBus bus;
    StorageRequests storage(bus);
    ModelCompareWorkspace workspace(&bus, "P-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "local.ply")));
    pickInCloud(workspace, 1, cloudScan("m-a", "cloud.ply", QDate(2024, 11, 2)));
    // at() stops the test with an exception if the request was not made, where an index would read
    // past the end.
    deliver(bus, storage.downloads.at(0), true);
    ASSERT_TRUE(workspace.loadedScans()[1].mesh);
    ASSERT_EQ(workspace.series().entries[0].scanId, "m-a"); // dated: before the undated local scan

    const QDate corrected(2024, 10, 30);
    answerScanDateDialog(corrected);
    timelineCards(workspace)[0]->findChild<QPushButton*>("compareTimelineDate")->click();
    ASSERT_EQ(storage.dateWrites.size(), 1u);
    EXPECT_EQ(storage.dateWrites[0].meshUuid, "m-a");
    // The corrected date goes back to the stored record through the bus, since another comparison
    // would otherwise read the old one.
    EXPECT_EQ(storage.dateWrites[0].scanDate, corrected);
    // A local scan's date stays on this screen.
    answerScanDateDialog(QDate(2024, 12, 1));
    // Card 1 is the local scan, which has no stored record to write to, so the number of writes
    // stays at one.
    timelineCards(workspace)[1]->findChild<QPushButton*>("compareTimelineDate")->click();
    EXPECT_EQ(storage.dateWrites.size(), 1u);

    bus.publish(core::MeshScanDateUpdatedEvent{"m-a", corrected, false, QString()});
    // The event reports the write as failed. The summary has to say so, while the date stays
    // corrected on this screen as checked below; otherwise the user would believe the record was
    // changed too.
    ASSERT_TRUE(test::waitUntil([&] { return workspace.summaryText().contains("(connection)"); }, 2000))
        << workspace.summaryText().toStdString();
    EXPECT_EQ(workspace.series().entries[0].scanDate, corrected); // kept here all the same
    core::Lang::clearPublishedLanguage();
}

TEST_F(CompareWorkspace, StartingToolsSaysWhyItCannotAndAsksBeforeHandingTheScanOver)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    const QString kept = writeLowHead(dir, "kept.ply");
    const QString deleted = writeLowHead(dir, "deleted.ply");
    ASSERT_TRUE(workspace.loadIntoPanel(0, kept));
    ASSERT_TRUE(workspace.loadIntoPanel(1, deleted));
    // Runs the same step as the fix button of the pre-check. The issue refers to a scan by its
    // position in the list of ids passed beside it, so with a list of one the index is 0 whatever
    // the scan's place in the series.
    const auto fixAlignment = [&workspace](const QString& label) {
        cranialreport::preflight::Issue issue;
        issue.fixAction = cranialreport::preflight::kFixAlign;
        issue.scanIndex = 0;
        for (const compare::ScanSeriesEntry& entry : workspace.series().entries) {
            if (entry.label == label)
                return workspace.applyPreflightFix(issue, {entry.scanId});
        }
        return false;
    };
    std::shared_ptr<QString> alert = answerAlert();
    EXPECT_FALSE(fixAlignment("kept.ply"));
    // The alert can be read without waiting, because the call does not return until the alert was
    // closed.
    EXPECT_EQ(*alert, core::Lang::s("cmp_tools_not_connected"));

    bool consent = false;
    int handed = 0;
    // The handler takes the two variables by reference, so the test can count how often it was
    // called and see what a refusal by the tools leads to.
    workspace.setToolSessionHandler([&](const ModelCompareWorkspace::ToolSessionRequest&) {
        ++handed;
        return consent;
    });
    // The file disappears after it was loaded. The mesh is still in memory, but the tools need the
    // file, so the screen has to look for it again at this moment.
    QFile::remove(deleted);
    alert = answerAlert();
    EXPECT_FALSE(fixAlignment("deleted.ply"));
    EXPECT_EQ(*alert, core::Lang::s("cmp_tools_file_missing").arg(deleted));

    std::shared_ptr<QString> asked = answerConfirm(false);
    // Agreement comes before the handover: with the question declined, the handler has not been
    // called, nor was it for the deleted file before.
    EXPECT_FALSE(fixAlignment("kept.ply"));
    EXPECT_TRUE(asked->contains("kept.ply")) << asked->toStdString();
    EXPECT_EQ(handed, 0) << "declined: nothing is handed over";

    asked = answerConfirm(true);
    // Two answers can wait together because each looks for its own dialog type: first the question
    // is confirmed, then the alert about the failure is closed.
    alert = answerAlert();
    EXPECT_FALSE(fixAlignment("kept.ply"));
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(*alert, core::Lang::s("cmp_tools_failed"));
    // The tools did not take the scan, so no scan may stay marked as being out with them.
    EXPECT_TRUE(workspace.pendingToolSessionScanId().isEmpty());
    core::Lang::clearPublishedLanguage();
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// The largest distance between corresponding points of two meshes of the same point order.
double largestPointGap(vtkPolyData* a, vtkPolyData* b)
{
    double gap = 0.0;
    // Points are compared by index, so b needs at least as many points as a; the caller checks
    // that the counts are equal first.
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        gap = std::max(gap, std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
    }
    return gap;
}

TEST_F(CompareWorkspace, AStoredScanMeasuredOnASmoothedSurfaceIsSmoothedOnceBeforeItIsMeasured)
{
    core::EventBus bus;
    std::vector<core::CranialImagesDownloadRequestedEvent> records;
    bus.subscribe<core::CranialImagesDownloadRequestedEvent>(
        [&records](core::CranialImagesDownloadRequestedEvent& e) { records.push_back(e); },
        core::SubscriptionLifetime::Application);
    StorageRequests storage(bus);
    ModelCompareWorkspace workspace(&bus, "P-1");
    pickInCloud(workspace, 0, cloudScan("m-a", "smooth.ply"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].meshUuid, "m-a");
    EXPECT_TRUE(records[0].metadataOnly) << "the record's smoothing flag comes with its metadata";
    EXPECT_NE(records[0].slotIndex, 0);
    // The same scan has two requests open, one for the file and one for the record. Their slots
    // differ so that the answers can be told apart.
    EXPECT_NE(records[0].slotIndex, storage.downloads.at(0).slotIndex);

    // The record answers before the file has come: it is smoothed once it has.
    core::CranialImagesDownloadedEvent answer;
    answer.slotIndex = records[0].slotIndex;
    // This flag is all the screen gets at this point, and there is no mesh to smooth yet, so it
    // has to be remembered until the file is in.
    answer.isSmoothingApplied = true;
    bus.publish(answer);
    test::waitUntil([] { return false; }, 30);
    const core::MeshDownloadRequestedEvent& download = storage.downloads.at(0);
    vtkSmartPointer<vtkPolyData> raw = corpus::ellipsoid(60.0, 70.0, 36.0, 90, 180);
    // The noise gives the smoothing something to change; on a clean ellipsoid the smoothed and the
    // raw surface would lie too close together to be told apart.
    corpus::addScanNoise(raw, 0.0, 1.0, 3);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(raw);
    writer->SetFileName(download.localPath.c_str());
    writer->Write();
    bus.publish(core::MeshDownloadedEvent{"u", download.meshUuid, download.localPath, download.slotIndex, true, {}});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Three conditions have to hold together: the file is loaded, the smoothing is done,
            // and the measurement that follows it has ended.
            return workspace.loadedScans()[0].mesh && workspace.loadedScans()[0].cloudSmoothed &&
                   !workspace.isMeasuring();
        },
        10000));
    test::waitUntil([] { return false; }, 50);
    vtkPolyData* shown = workspace.loadedScans()[0].mesh;
    ASSERT_EQ(shown->GetNumberOfPoints(), raw->GetNumberOfPoints());
    // Exactly the smoothing of the file as read, applied once.
    vtkSmartPointer<vtkPolyData> expected = compare::smoothLikeTheStoredMeasurement(raw);
    ASSERT_TRUE(expected);
    // The small tolerance covers the rounding of the coordinates in the file; a second pass of
    // smoothing would show as a larger gap.
    EXPECT_LT(largestPointGap(shown, expected), 1e-4);
    EXPECT_GT(largestPointGap(shown, raw), 0.05) << "the surface was smoothed";
    // Smoothed once: the measurement that follows does not start another smoothing.
    const int revision = dataOf(workspace, workspace.loadedScans()[0]).meshRevision;
    // Gives a second smoothing 200 ms to appear. An unchanged revision and the same mesh object
    // show that there was none.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(dataOf(workspace, workspace.loadedScans()[0]).meshRevision, revision);
    EXPECT_EQ(workspace.loadedScans()[0].mesh.Get(), shown);
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, APanelRendersTheFiveReportViewsOfItsScanAndKeepsItsOwnView)
{
    QTemporaryDir dir;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.resize(900, 600);
    workspace.show();
    // Asked before a scan is loaded, so the result is empty rather than a set of blank pictures.
    EXPECT_TRUE(workspace.renderPanelViews(0).isEmpty()) << "an empty panel has no views";
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "a.ply")));
    test::waitUntil([] { return false; }, 100);
    auto* view = workspace.panelFrame(0)->findChild<QOpenGLWidget*>();
    ASSERT_TRUE(view);
    // Kept to compare with the last line: drawing the report views moves the camera and changes
    // the background, and the panel has to look the same afterwards.
    const QImage before = view->grabFramebuffer();
    const QMap<QString, QImage> views = workspace.renderPanelViews(0);
    // The keys come sorted because QMap orders them, so the list is alphabetical and says nothing
    // about the order in which the views were drawn.
    EXPECT_EQ(views.keys(), (QStringList{"back", "front", "left", "right", "top"}));
    for (auto it = views.begin(); it != views.end(); ++it) {
        const QImage& image = it.value();
        ASSERT_FALSE(image.isNull()) << it.key().toStdString();
        EXPECT_EQ(qGray(image.pixel(1, 1)), 255) << it.key().toStdString() << ": a white page behind the head";
        EXPECT_LT(image.width(), view->width()) << it.key().toStdString() << ": cut to the head";
        EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 250)
            << it.key().toStdString() << ": the head in the middle";
    }
    // The top view is as wide as the head seen from above (60 x 70 mm: taller than wide), the
    // front view as wide as it and low (the head is 36 mm high).
    const auto extent = [](const QImage& image) {
        // Starts with an inverted box, so the first dark pixel sets all four edges. A picture
        // without one gives a negative size: for a width of 100, -1 - 100 + 1 = -100, which no
        // check below would accept.
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 250) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return QSize(right - left + 1, bottom - top + 1);
    };
    const QSize fromAbove = extent(views["top"]);
    // Cut to the head with a small margin on every side.
    EXPECT_NEAR(fromAbove.width(), views["top"].width(), 14);
    // Fourteen pixels are allowed for both margins together; a picture the size of the panel would
    // leave far more white around the head.
    EXPECT_NEAR(fromAbove.height(), views["top"].height(), 14);
    const QSize fromFront = extent(views["front"]);
    // The ellipsoid measures 120 by 140 mm seen from above and 120 by 72 mm from the front, so the
    // first picture is upright and the second lies flat. Swapped axes or cameras would turn one of
    // these around.
    EXPECT_GT(fromAbove.height(), fromAbove.width());
    EXPECT_GT(fromFront.width(), fromFront.height());
    // The panel's own view comes back as it was.
    EXPECT_EQ(view->grabFramebuffer(), before);
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, ADownloadPathStaysInsideTheScreensFolderWhateverTheRecordSays)
{
    ModelCompareWorkspace workspace(nullptr, "p-1");
    const QString base = QFileInfo(workspace.downloadPathFor("m-1", "a.ply")).dir().absolutePath() + "/..";
    // Resolving the path removes the ".." and any links, so folders are compared by where they
    // really are and not by how they are written.
    const QString root = QFileInfo(base).canonicalFilePath();
    struct Case {
        const char* id;
        const char* name;
        const char* folder; // the scan's subfolder
        const char* file;
    };
    // In the id, dots and slashes become underscores: the six characters of "../../" turn into six
    // underscores before etc. Of the file name the part behind the last slash is kept and a query
    // such as "?v=2" is cut off, while a backslash stays. A name with nothing usable left becomes
    // scan.ply, and an empty id becomes the folder scan.
    const Case cases[] = {
        {"m-1", "a.ply", "m-1", "a.ply"},
        {"../../etc", "../../passwd", "______etc", "passwd"},
        {"a/b", "dir\\\\x.ply?v=2", "a_b", "dir\\\\x.ply"},
        {"..", "..", "__", "scan.ply"},
        {"", "", "scan", "scan.ply"},
    };
    for (const Case& c : cases) {
        const QString path = workspace.downloadPathFor(c.id, c.name);
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), c.file) << c.id;
        EXPECT_EQ(info.dir().dirName(), c.folder) << c.id;
        // The scan's folder has to lie directly under the common root, whatever the id contained.
        EXPECT_EQ(QFileInfo(info.dir().absolutePath() + "/..").canonicalFilePath(), root) << c.id;
    }
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

TEST_F(CompareWorkspace, AFollowUpWithoutItsHeadAlignmentIsNeverComparedNorReported)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    core::EventBus bus;
    ModelCompareWorkspace workspace(&bus, "p-3");
    keepScansWhereTheyStand(workspace);
    // The follow-up's cut, were it trusted, would read as a far better head.
    cranialreport::HeadMeasures measures;
    // The diagonals 140 and 139.6 give about 0.3%, which looks like a nearly even head. If this
    // reading were used for an unaligned scan, the report would show an improvement that nobody
    // measured.
    measures.sliceAt = [](const vtkSmartPointer<vtkPolyData>&, int) {
        cranialreport::MeasuredSlice slice;
        slice.valid = true;
        slice.perimeterMm = 430.0;
        slice.apMm = 144.0;
        slice.mlMm = 122.0;
        slice.diagonal1Mm = 140.0;
        slice.diagonal2Mm = 139.6;
        return slice;
    };
    workspace.setHeadMeasures(measures);
    placeAlignedScan(workspace, writeLowHead(dir, "first.ply"));
    // Added from file; its recorded alignment never arrives.
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "followup.ply")));
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);

    // The series is ordered by date and not by panel, so the index of a panel's scan is always
    // looked up by its id.
    const int followUp = workspace.series().indexOf(workspace.loadedScans()[1].scanId);
    ASSERT_GE(followUp, 0);
    const QString tag = ModelCompareWorkspace::timepointLabel(followUp);
    // Both scans went through the same measures; what differs is the alignment. The one from the
    // tools has its value, the one from file has none.
    EXPECT_LT(workspace.scanCvai(followUp).cvai, 0.0);
    EXPECT_GE(workspace.scanCvai(workspace.series().indexOf(workspace.loadedScans()[0].scanId)).cvai, 0.0);
    EXPECT_TRUE(workspace.panelInfoLabel(1)->text().contains(core::Lang::s("cmp_panel_not_aligned")));
    EXPECT_FALSE(workspace.panelInfoLabel(1)->text().contains("CVAI"));
    EXPECT_TRUE(workspace.panelInfoLabel(0)->text().contains("CVAI"));
    const QString summary = workspace.summaryText();
    EXPECT_TRUE(summary.contains(core::Lang::counted("cmp_summary_not_aligned", 1).arg(tag))) << summary.toStdString();
    // A comparison needs both values, so with one of them missing the summary must not mention the
    // index at all, not even for the scan that has it.
    EXPECT_FALSE(summary.contains("CVAI")) << summary.toStdString();

    // Both report buttons refuse before asking for a file, naming the scan.
    const QString refusal =
        core::Lang::s("cmp_report_refused_not_aligned").arg(QStringLiteral("%1 · followup.ply").arg(tag));
    std::shared_ptr<QString> alert = answerAlert();
    workspace.pdfReportButton()->click();
    // The report button's click returns after the alert was closed, so its text is there at once.
    // The refusal names the timepoint and the file so the user knows which scan to align.
    EXPECT_EQ(*alert, refusal);
    alert = answerAlert();
    workspace.followUpPdfButton()->click();
    EXPECT_EQ(*alert, refusal);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}).isEmpty());

    // Once its recorded alignment is replayed the pair is compared, also when that alignment
    // leaves the scan where it stands.
    answerRecordedAlignment(bus, "followup.vtp");
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    // The recorded shift was zero and the mesh is where it was, yet the scan now has a value: the
    // replay itself lifts the block, not a change of position.
    EXPECT_GE(workspace.scanCvai(followUp).cvai, 0.0);
    EXPECT_FALSE(workspace.panelInfoLabel(1)->text().contains(core::Lang::s("cmp_panel_not_aligned")));
    EXPECT_FALSE(workspace.summaryText().contains(core::Lang::counted("cmp_summary_not_aligned", 1).arg(tag)));
    core::Lang::clearPublishedLanguage();
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// A head of semi-axes (a, 70, 80) whose widest level is 24 mm above the ear plane.
vtkSmartPointer<vtkPolyData> headWidestAt24(double a)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(a, 70.0, 80.0, 24, 36);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id) {
        double p[3];
        points->GetPoint(id, p);
        // Moving the centre from 0 to 24 puts the head between -56 and 104, so the levels from 24
        // to 70 used below all cut it.
        points->SetPoint(id, p[0], p[1], p[2] + 24.0);
    }
    return head;
}

// The closed-form cut of such a head at height h: its ellipse from the mesh bounds, and
// diagonals whose difference grows with height, so a reading taken at another level shows.
cranialreport::MeasuredSlice ellipseCut(const vtkSmartPointer<vtkPolyData>& mesh, int h)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    const double a = (bounds[1] - bounds[0]) / 2.0;
    const double b = (bounds[3] - bounds[2]) / 2.0;
    const double c = (bounds[5] - bounds[4]) / 2.0;
    // The height is expressed as a fraction of the vertical semi-axis, counted from the centre. At
    // 1 or beyond the plane misses the head, and the slice is returned as it was constructed.
    const double t = (h - (bounds[4] + bounds[5]) / 2.0) / c;
    cranialreport::MeasuredSlice slice;
    if (std::abs(t) >= 1.0)
        return slice;
    // A cut through an ellipsoid is the middle ellipse scaled by this factor. At 24 mm the
    // fraction is 0 and the factor 1, the widest level; at 30 mm it is 6/80 = 0.075 and the factor
    // about 0.997.
    const double s = std::sqrt(1.0 - t * t);
    const double x = a * s;
    const double y = b * s;
    const double q = 3.0 * (x - y) * (x - y) / ((x + y) * (x + y));
    slice.valid = true;
    slice.cutZ = h;
    // Ramanujan's approximation of the perimeter of an ellipse, with q holding three times the
    // squared ratio of the difference to the sum of the semi-axes.
    slice.perimeterMm = vtkMath::Pi() * (x + y) * (1.0 + q / (10.0 + std::sqrt(4.0 - q)));
    slice.apMm = 2.0 * y;
    slice.mlMm = 2.0 * x;
    const double u = std::cos(vtkMath::RadiansFromDegrees(60.0));
    const double v = std::sin(vtkMath::RadiansFromDegrees(60.0));
    // The length of the chord through the centre at 60 degrees, from the ellipse equation in polar
    // form.
    slice.diagonal2Mm = 2.0 / std::sqrt(u * u / (x * x) + v * v / (y * y));
    // The factor makes the asymmetry depend on the height and on the head: for a = 60 it is 1 + 5
    // * 24 / 2000 = 1.06 at 24 mm and 1.075 at 30 mm. For a below 55 it drops under 1.
    slice.diagonal1Mm = slice.diagonal2Mm * (1.0 + (a - 55.0) * h / 2000.0);
    return slice;
}

// Gives the result of the factor in ellipseCut as a percentage, about 6.0 for a = 60 at 24 mm. It
// keeps the sign and divides by the second diagonal, so it fits heads with a of at least 55.
double cvaiOf(const cranialreport::MeasuredSlice& slice)
{
    return (slice.diagonal1Mm - slice.diagonal2Mm) / slice.diagonal2Mm * 100.0;
}

// Builds the tools' rows from the same formula the screen is given for its own cuts. Both sources
// then agree at a level, and a difference in the result can only come from the level or the head
// that was read.
std::vector<core::HeadSlicerSliceRow> toolRowsOf(const vtkSmartPointer<vtkPolyData>& head, const QList<int>& levels)
{
    std::vector<core::HeadSlicerSliceRow> rows;
    for (const int h : levels) {
        rows.push_back(cranialreport::internal::makeSliceRow(h, ellipseCut(head, h)));
    }
    return rows;
}

QString ciText(const cranialreport::MeasuredSlice& slice)
{
    // Rounded to one decimal like the text on the panel, so the expected string can be compared as
    // it stands; a width of 120 on 140 gives 85.7.
    return QString::number(slice.mlMm / slice.apMm * 100.0, 'f', 1);
}

TEST_F(CompareWorkspace, EveryScanIsReadAtTheToolsWidestLevelInThePanelsAndTheSummary)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    core::EventBus bus;
    ModelCompareWorkspace workspace(&bus, "p-24");
    keepScansWhereTheyStand(workspace);
    // Counted on worker threads and read here, hence atomic; shared, so it lives as long as a copy
    // of the lambda does.
    auto cutsAt24 = std::make_shared<std::atomic<int>>(0);
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [cutsAt24](const vtkSmartPointer<vtkPolyData>& mesh, int h) {
        if (h == 24)
            ++*cutsAt24;
        return ellipseCut(mesh, h);
    };
    workspace.setHeadMeasures(measures);
    const vtkSmartPointer<vtkPolyData> first = headWidestAt24(60.0);
    workspace.loadFromHsc(first, "first.ply", dir.filePath("first.ply"));
    const vtkSmartPointer<vtkPolyData> second = headWidestAt24(61.0);
    const QString followUpPath = dir.filePath("followup.ply");
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(second);
    writer->SetFileName(followUpPath.toStdString().c_str());
    writer->Write();
    ASSERT_TRUE(workspace.loadIntoPanel(1, followUpPath));
    // Without this answer the follow-up would count as not aligned and would not be measured.
    answerRecordedAlignment(bus, "followup.vtp");
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    // Measured here only at the default levels, the widest of them is 30 mm.
    EXPECT_TRUE(workspace.panelInfoLabel(0)->text().contains(QStringLiteral("· at 30 mm")))
        << workspace.panelInfoLabel(0)->text().toStdString();
    // 24 mm is not one of the default levels, so nothing may have been cut there yet; this makes
    // the count after the tools' rows meaningful.
    EXPECT_EQ(cutsAt24->load(), 0);

    // The head-scan tools deliver their slices of their scan, the widest one at 24 mm.
    bus.publish(mesh::HeadSlicerSlicesReadyEvent{toolRowsOf(first, {24, 30, 40, 50, 60, 70})});
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    // The tools measured their own scan only. To read both heads at the tools' widest level, the
    // screen has to cut the follow-up there as well.
    EXPECT_GT(cutsAt24->load(), 0); // the follow-up is cut at the tools' level
    // Each scan's status names where its slices came from.
    int level = -1;
    EXPECT_EQ(workspace.scanStatusText(workspace.loadedScans()[0].scanId, &level),
              core::Lang::s("cmp_status_slices").arg(core::Lang::s("cmp_src_hsc_tools")).arg(6) +
                  core::Lang::s("cmp_status_no_views"));
    // The level is handed back through the pointer beside the text, and the card takes its colour
    // from a state like this one.
    EXPECT_EQ(level, 1) << "no views yet";
    const QString followUpStatus = workspace.scanStatusText(workspace.loadedScans()[1].scanId, &level);
    EXPECT_TRUE(followUpStatus.startsWith(core::Lang::s("cmp_src_local"))) << followUpStatus.toStdString();
    const struct {
        int panel;
        vtkSmartPointer<vtkPolyData> head;
    } panels[] = {{0, first}, {1, second}};
    for (const auto& p : panels) {
        // The expected values are computed from the head itself at 24 mm, so a panel still showing
        // its 30 mm reading does not match: for the first head that would be 7.5 instead of 6.0.
        const cranialreport::MeasuredSlice at24 = ellipseCut(p.head, 24);
        const QString info = workspace.panelInfoLabel(p.panel)->text();
        const QString expected =
            core::Lang::s("cmp_panel_measures").arg(ciText(at24), QString::number(cvaiOf(at24), 'f', 1)).arg(24);
        EXPECT_TRUE(info.contains(expected)) << info.toStdString() << " / " << expected.toStdString();
        const int s = workspace.series().indexOf(workspace.loadedScans()[static_cast<size_t>(p.panel)].scanId);
        EXPECT_NEAR(workspace.scanCvai(s).cvai, cvaiOf(at24), 1e-6) << p.panel;
        EXPECT_TRUE(workspace.summaryText().contains(QString::number(cvaiOf(at24), 'f', 1)))
            << workspace.summaryText().toStdString();
    }
    // Guards the checks above: were the two levels to give nearly the same value, reading the
    // wrong one would go unnoticed.
    EXPECT_GT(std::abs(cvaiOf(ellipseCut(first, 24)) - cvaiOf(ellipseCut(first, 30))), 0.5);

    // A new scan in the tools: when it arrives here it is measured here, never given the
    // slices of the scan before it.
    bus.publish(mesh::DefaultMeshLoadedEvent{});
    // Clearly narrower than the first head, about 71 against 86 for width over length, so rows
    // handed on from the earlier scan would show at once in the panel.
    const vtkSmartPointer<vtkPolyData> narrow = headWidestAt24(50.0);
    workspace.loadFromHsc(narrow, "narrow.ply", dir.filePath("narrow.ply"));
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    const QString narrowInfo = workspace.panelInfoLabel(2)->text();
    EXPECT_TRUE(narrowInfo.contains(QStringLiteral("CI %1 ").arg(ciText(ellipseCut(narrow, 24)))))
        << narrowInfo.toStdString();
    core::Lang::clearPublishedLanguage();
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

QImage filled(QColor colour)
{
    // One plain colour per picture is enough, as the tests tell pictures apart by reading a pixel
    // or by their key.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The scan of the panel, by the label it was loaded under.
const ModelCompareWorkspace::LoadedScan* scanLabelled(const ModelCompareWorkspace& workspace, const QString& label)
{
    // The pointer leads into the screen's own list of scans, so the tests look it up again after
    // scans were added or changed instead of keeping it. An unknown label gives null.
    for (const ModelCompareWorkspace::LoadedScan& scan : workspace.loadedScans()) {
        if (scan.label == label)
            return &scan;
    }
    return nullptr;
}

TEST_F(CompareWorkspace, TheSessionsCapturesBelongToItsWorkingScanOnlyAndANewWorkingScanStartsWithoutThem)
{
    QTemporaryDir dir;
    core::EventBus bus;
    ModelCompareWorkspace workspace(&bus, "p-1");
    const QString first = writeLowHead(dir, "visit1.ply");
    const QString fromFile = writeLowHead(dir, "visit0.ply");
    const QString next = writeLowHead(dir, "visit2.ply");
    // Captured before the working scan reaches this screen: kept for it.
    bus.publish(core::CranialPhotosSyncEvent{{{QStringLiteral("front"), filled(Qt::red)}}});
    core::CranialImagesUploadRequestedEvent upload;
    upload.images = {{QStringLiteral("front"), filled(Qt::red)}};
    // The second picture is null on purpose; storing it under its key would make the report
    // reserve a place for a photograph that does not exist.
    upload.manualImages = {{QStringLiteral("clinic"), filled(Qt::blue)}, {QStringLiteral("blank"), QImage()}};
    bus.publish(upload);
    test::waitUntil([] { return false; }, 50);
    placeAlignedScan(workspace, first);
    ASSERT_TRUE(workspace.loadIntoPanel(1, fromFile));
    // Captured while it is shown: merged into it.
    bus.publish(core::CranialPhotosSyncEvent{{{QStringLiteral("top"), filled(Qt::green)}}});
    // Waits for the new view to arrive; the front view captured earlier has to be there beside it,
    // since views are merged by key and do not replace the whole set.
    ASSERT_TRUE(test::waitUntil(
        [&] { return dataOf(workspace, *scanLabelled(workspace, "visit1.ply")).views.contains(QStringLiteral("top")); },
        5000));

    const ModelCompareWorkspace::LoadedScan* working = scanLabelled(workspace, "visit1.ply");
    EXPECT_EQ(dataOf(workspace, *working).views.keys(), (QStringList{"front", "top"}));
    // The rank records where the views came from. The scan loaded from file must not carry the
    // rank of the session's tools, or its missing views would count as captured.
    EXPECT_EQ(dataOf(workspace, *working).viewsRank, compare::DataSourceRank::localTools);
    EXPECT_EQ(dataOf(workspace, *working).views.value("front").pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(dataOf(workspace, *working).photos.keys(), QStringList{"clinic"}) << "a null picture is not kept";
    const ModelCompareWorkspace::LoadedScan* other = scanLabelled(workspace, "visit0.ply");
    EXPECT_TRUE(dataOf(workspace, *other).photos.isEmpty());
    EXPECT_NE(dataOf(workspace, *other).viewsRank, compare::DataSourceRank::localTools);
    EXPECT_TRUE(dataOf(workspace, *other).views.isEmpty());

    // The session opens another scan: what it captures now is of that scan, not of visit1.
    bus.publish(mesh::DefaultMeshLoadedEvent{next, next});
    // From the announcement of the next scan on, captures belong to that scan, although it is not
    // on this screen yet. They wait for it, and visit1 keeps exactly front and top.
    bus.publish(core::CranialPhotosSyncEvent{{{QStringLiteral("back"), filled(Qt::yellow)}}});
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(dataOf(workspace, *scanLabelled(workspace, "visit1.ply")).views.keys(), (QStringList{"front", "top"}));
    placeAlignedScan(workspace, next);
    const ModelCompareWorkspace::LoadedScan* second = scanLabelled(workspace, "visit2.ply");
    ASSERT_TRUE(second);
    EXPECT_EQ(dataOf(workspace, *second).views.keys(), QStringList{"back"});
    // Views and photographs are both cleared when the session moves on; a photograph carried over
    // would put one visit's picture into the report of another.
    EXPECT_TRUE(dataOf(workspace, *second).photos.isEmpty()) << "visit1's photographs stay with visit1";
    EXPECT_EQ(dataOf(workspace, *scanLabelled(workspace, "visit1.ply")).photos.keys(), QStringList{"clinic"});
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// A cut whose every slice measures circumference 400 mm: the rows this screen makes itself.
cranialreport::HeadMeasures fixedCut(std::atomic<int>* calls = nullptr)
{
    // The counter is optional: with a null pointer the cuts are simply not counted.
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [calls](const vtkSmartPointer<vtkPolyData>& mesh, int) {
        if (calls)
            ++*calls;
        // The low head is 72 mm high, so its first diagonal becomes about 127.2. Turned on its
        // side it is 140 mm high and the value rises to about 134, which lets a test see that the
        // moved surface was measured.
        double box[6];
        mesh->GetBounds(box);
        cranialreport::MeasuredSlice slice;
        slice.valid = true;
        slice.perimeterMm = 400.0;
        slice.apMm = 140.0;
        slice.mlMm = 120.0;
        // The surface's height in the diagonal: a moved surface measures otherwise.
        slice.diagonal1Mm = 120.0 + (box[5] - box[4]) / 10.0;
        slice.diagonal2Mm = 114.0;
        return slice;
    };
    return measures;
}

// A row as the cloud would store it. Its circumference is free to choose, so a value other than
// the 400 mm of fixedCut shows that a row came from the record and not from a measurement here.
core::HeadSlicerSliceRow storedRow(int level, double circumference)
{
    core::HeadSlicerSliceRow row;
    row.nominalMm = level;
    row.heightAboveZMinMm = level;
    row.ap = 150.0;
    row.ml = 125.0;
    row.diagonal1 = 140.0;
    row.diagonal2 = 132.0;
    row.circumference = circumference;
    return row;
}

// The status line of a scan's card once it shows the expected text (the cards are rebuilt and
// shown on later event-loop turns), or what it shows after 5 s.
QString cardStatus(const ModelCompareWorkspace& workspace, int seriesIndex, const QString& expected)
{
    // Looks the cards up on every poll, because the label found a moment ago may belong to a card
    // that has been replaced. A missing card reads as an empty text.
    const auto shown = [&]() {
        const QList<QWidget*> cards = timelineCards(workspace);
        auto* status =
            seriesIndex < cards.size() ? cards[seriesIndex]->findChild<QLabel*>("compareTimelineStatus") : nullptr;
        return status ? status->text() : QString();
    };
    test::waitUntil([&] { return shown() == expected; }, 5000);
    // Returns what is really shown, also after a timeout, so the comparison in the test prints the
    // actual text.
    return shown();
}

// A shown screen on a bus of its own, with what it asks the storage service for and the
// stored records it asks for, and rows it measures itself by fixedCut.
struct StoredScansScreen {
    StoredScansScreen()
    {
        // Subscribed before a scan is picked, so the first request for a record is in the list as
        // well.
        bus.subscribe<core::CranialImagesDownloadRequestedEvent>(
            [this](core::CranialImagesDownloadRequestedEvent& e) { records.push_back(e); },
            core::SubscriptionLifetime::Application);
        workspace.setHeadMeasures(fixedCut());
        workspace.resize(1400, 800);
        workspace.show();
        exposed = QTest::qWaitForWindowExposed(&workspace);
    }
    // The order of these members matters: storage and workspace are built with the bus, so it has
    // to come before them, and being destroyed in reverse order they are gone before it is.
    core::EventBus bus;
    std::vector<core::CranialImagesDownloadRequestedEvent> records;
    StorageRequests storage{bus};
    ModelCompareWorkspace workspace{&bus, "P-1"};
    bool exposed = false;
};

// Two stored scans whose records hold pose captures: all five report views for one, the front
// view only for the other. Each card says what the report will print of them once they arrive.
TEST_F(CompareWorkspace, ACardSaysWhichReportViewsAreStoredWithTheScanAndWhichAreDrawnHere)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    StoredScansScreen screen;
    ASSERT_TRUE(screen.exposed);
    core::EventBus& bus = screen.bus;
    std::vector<core::CranialImagesDownloadRequestedEvent>& records = screen.records;
    ModelCompareWorkspace& workspace = screen.workspace;

    pickInCloud(workspace, 0, cloudScan("m-all", "visit2.ply", QDate(2025, 3, 1)));
    pickInCloud(workspace, 1, cloudScan("m-front", "visit1.ply", QDate(2025, 1, 1)));
    ASSERT_EQ(screen.storage.downloads.size(), 2u);
    for (const core::MeshDownloadRequestedEvent& download : screen.storage.downloads)
        deliver(bus, download, true);
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    // What each record holds, by scan id. The same map answers the first request with names only
    // and the second with the pictures for those names.
    const QMap<QString, QStringList> held{{"m-all", {"top", "front", "back", "right", "left"}}, {"m-front", {"front"}}};
    ASSERT_EQ(records.size(), 2u);
    // Iterates over a copy, because publishing an answer makes the screen ask for the pictures at
    // once; that appends to the list and would invalidate the iterators of a loop over it.
    for (const core::CranialImagesDownloadRequestedEvent& record : std::vector(records)) {
        core::CranialImagesDownloadedEvent meta;
        meta.slotIndex = record.slotIndex;
        meta.imageKeys = held.value(record.meshUuid);
        // The first answer names the stored views but brings no pictures, so until the second one
        // the card still says that there are none.
        meta.found = true;
        bus.publish(meta);
    }
    ASSERT_TRUE(test::waitUntil([&] { return records.size() == 4u; }, 5000)) << "the pictures are asked for";
    const ModelCompareWorkspace::LoadedScan* scan = scanLabelled(workspace, "visit1.ply");
    ASSERT_TRUE(scan && !rowsOf(workspace, *scan).isEmpty());
    const QString rows = core::Lang::counted("cmp_status_slices", rowsOf(workspace, *scan).size())
                             .arg("measured on this screen")
                             .arg(rowsOf(workspace, *scan).size());
    const int all = workspace.series().indexOf("m-all");
    const int front = workspace.series().indexOf("m-front");
    const QString none = rows + core::Lang::s("cmp_status_no_views");
    EXPECT_EQ(cardStatus(workspace, front, none).toStdString(), none.toStdString()) << "nothing stored or drawn yet";

    // The first two requests were for the metadata; from index 2 on they are for the pictures, and
    // each is answered in its own slot.
    for (std::size_t i = 2; i < records.size(); ++i) {
        core::CranialImagesDownloadedEvent pictures;
        pictures.slotIndex = records[i].slotIndex;
        pictures.key = records[i].meshUuid;
        for (const QString& view : held.value(records[i].meshUuid))
            pictures.images.insert(view, filled(Qt::red));
        pictures.found = true;
        bus.publish(pictures);
    }
    // With the five views stored nothing has to be drawn here, so the status shows the slices
    // alone, without a remark on views.
    EXPECT_EQ(cardStatus(workspace, all, rows).toStdString(), rows.toStdString())
        << "every view the report prints is stored";
    const QString mixed = rows + " · stored views, the others drawn on this screen";
    EXPECT_EQ(cardStatus(workspace, front, mixed).toStdString(), mixed.toStdString());
    // The views drawn on this screen are kept apart from the stored ones, so the front view alone
    // counts as stored.
    EXPECT_EQ(scanLabelled(workspace, "visit1.ply")->storedViews.keys(), QStringList{"front"});
    core::Lang::clearPublishedLanguage();
}

TEST_F(CompareWorkspace, TheRefreshButtonAsksAgainForTheBScansStoredRowsWhichOutrankTheOnesMeasuredHere)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    StoredScansScreen screen;
    ASSERT_TRUE(screen.exposed);
    core::EventBus& bus = screen.bus;
    std::vector<core::CranialImagesDownloadRequestedEvent>& records = screen.records;
    StorageRequests& storage = screen.storage;
    ModelCompareWorkspace& workspace = screen.workspace;
    ASSERT_TRUE(workspace.refreshButton()->isVisible());
    EXPECT_EQ(workspace.refreshButton()->text(), "Update");

    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "visit2.ply")));
    pickInCloud(workspace, 1, cloudScan("m-b", "visit1.ply"));
    // Left unanswered on purpose, so the rows of the stored scan can at first come only from this
    // screen's own cuts.
    ASSERT_EQ(records.size(), 1u); // the record's metadata, not answered yet
    deliver(bus, storage.downloads.at(0), true);
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    const ModelCompareWorkspace::LoadedScan* stored = scanLabelled(workspace, "visit1.ply");
    ASSERT_TRUE(stored && !rowsOf(workspace, *stored).isEmpty());
    EXPECT_DOUBLE_EQ(rowsOf(workspace, *stored)[0].circumference, 400.0) << "measured here";
    const int storedIndex = workspace.series().indexOf("m-b");
    const QString localRows = core::Lang::counted("cmp_status_slices", rowsOf(workspace, *stored).size())
                                  .arg("measured on this screen")
                                  .arg(rowsOf(workspace, *stored).size()) +
                              core::Lang::s("cmp_status_no_views");
    EXPECT_EQ(cardStatus(workspace, storedIndex, localRows), localRows);

    // B is the stored scan (panel 1): its rows are asked for again, by its cloud id only.
    ASSERT_EQ(workspace.comparePair().b, 1);
    QTest::mouseClick(workspace.refreshButton(), Qt::LeftButton);
    // The click sends its request at once. The new one wants slices and no metadata, and its slot
    // differs from the open first request, so a late answer to that one cannot be taken for this.
    ASSERT_EQ(records.size(), 2u);
    const core::CranialImagesDownloadRequestedEvent refresh = records[1];
    EXPECT_EQ(refresh.meshUuid, "m-b");
    EXPECT_TRUE(refresh.meshFileName.isEmpty());
    EXPECT_TRUE(refresh.slicesOnly);
    EXPECT_FALSE(refresh.metadataOnly);
    EXPECT_NE(refresh.slotIndex, records[0].slotIndex);
    // Locked until the answer is in, which keeps a second click from sending the same request
    // again.
    EXPECT_FALSE(workspace.refreshButton()->isEnabled());
    EXPECT_EQ(workspace.refreshButton()->text(), "Loading...");

    core::CranialImagesDownloadedEvent reply;
    reply.slotIndex = refresh.slotIndex;
    reply.key = "m-b";
    reply.found = true;
    // The last row has level 0 and no circumference and stands for no slice. The 24 mm row has to
    // come first in the result, as later checks index it.
    reply.sliceRows = {storedRow(24, 431.4), storedRow(30, 402.0), storedRow(0, 0.0)};
    bus.publish(reply);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.refreshButton()->isEnabled(); }, 5000));
    EXPECT_EQ(workspace.refreshButton()->text(), "Update");
    stored = scanLabelled(workspace, "visit1.ply");
    ASSERT_EQ(rowsOf(workspace, *stored).size(), 2) << "the row without a slice is not kept";
    EXPECT_DOUBLE_EQ(rowsOf(workspace, *stored)[0].circumference, 431.4);
    // The rank protects the rows: measuring again on this screen has a lower one and leaves them
    // alone, as the 431.4 after remeasureAll shows.
    EXPECT_EQ(dataOf(workspace, *stored).sliceRowsRank, compare::DataSourceRank::cloud);
    const QString cloudRows =
        core::Lang::s("cmp_status_slices").arg("Cloud").arg(2) + core::Lang::s("cmp_status_no_views");
    EXPECT_EQ(cardStatus(workspace, storedIndex, cloudRows), cloudRows);
    // The other scan is measured again at the stored rows' level (24 mm) too, so both can be
    // read at one level; a measurement here does not replace the stored rows.
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    // The low head was cut at 30 mm only; a row at 24 appears because the stored rows brought that
    // level into the comparison.
    EXPECT_TRUE(compare::rowAtLevel(rowsOf(workspace, *scanLabelled(workspace, "visit2.ply")), 24));
    workspace.remeasureAll();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    EXPECT_DOUBLE_EQ(rowsOf(workspace, *scanLabelled(workspace, "visit1.ply"))[0].circumference, 431.4);
    // The local scan has no stored rows, so it keeps the 400 mm of its own cuts.
    EXPECT_DOUBLE_EQ(rowsOf(workspace, *scanLabelled(workspace, "visit2.ply"))[0].circumference, 400.0);

    // Asked again, the cloud has nothing: the user is told, the rows stay.
    QTest::mouseClick(workspace.refreshButton(), Qt::LeftButton);
    ASSERT_EQ(records.size(), 3u);
    const std::shared_ptr<QString> alert = answerAlert();
    core::CranialImagesDownloadedEvent empty;
    empty.slotIndex = records[2].slotIndex;
    // Nothing but the slot is filled in, which is how an answer without a record looks. The button
    // must be released in this case too, and the rows from the earlier answer must survive.
    bus.publish(empty);
    ASSERT_TRUE(test::waitUntil([&] { return !alert->isEmpty(); }, 5000));
    EXPECT_TRUE(alert->contains("visit1.ply")) << alert->toStdString();
    EXPECT_TRUE(workspace.refreshButton()->isEnabled());
    EXPECT_DOUBLE_EQ(rowsOf(workspace, *scanLabelled(workspace, "visit1.ply"))[0].circumference, 431.4);

    // With the file of this computer as B there is nothing to ask for: the box says so.
    workspace.compareBCombo()->setCurrentIndex(workspace.compareBCombo()->findData(0));
    ASSERT_EQ(workspace.comparePair().b, 0);
    auto asked = std::make_shared<QString>();
    // This notice is a plain QMessageBox and not the application's own alert, so answerAlert would
    // not find it.
    answerNext<QMessageBox>([asked](QMessageBox* box) {
        *asked = box->windowTitle() + QLatin1Char('\n') + box->text();
        box->accept();
    });
    QTest::mouseClick(workspace.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !asked->isEmpty(); }, 5000));
    EXPECT_EQ(*asked, "Update\nNo valid mesh UUID found for the next scan.");
    // A file of this computer has no cloud id to ask by, so the click ends at the notice and sends
    // no request.
    EXPECT_EQ(records.size(), 3u);
    core::Lang::clearPublishedLanguage();
}

TEST_F(CompareWorkspace, ASavedRecordAndTheSessionsOwnAlignmentReachOnlyTheScanTheyAreAbout)
{
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    core::EventBus bus;
    StorageRequests storage(bus);
    ModelCompareWorkspace workspace(&bus, "P-1");

    // A stored scan whose record has not answered: the card says the cloud is asked.
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "visit0.ply")));
    pickInCloud(workspace, 1, cloudScan("m-b", "visit1.ply"));
    deliver(bus, storage.downloads.at(0), true);
    const int storedIndex = workspace.series().indexOf("m-b");
    EXPECT_EQ(cardStatus(workspace, storedIndex, core::Lang::s("cmp_status_querying_cloud")),
              core::Lang::s("cmp_status_querying_cloud"));
    // A record saved for another scan, or not saved, changes nothing; one saved for it does.
    bus.publish(core::CranialSnapshotUuidUpdatedEvent{"m-other", true});
    // The second value says whether the record was saved. These two events fail on one condition
    // each, the id in the first and the flag in the second, so both have to hold.
    bus.publish(core::CranialSnapshotUuidUpdatedEvent{"m-b", false});
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(cardStatus(workspace, storedIndex, core::Lang::s("cmp_status_querying_cloud")),
              core::Lang::s("cmp_status_querying_cloud"));
    EXPECT_FALSE(dataOf(workspace, *scanLabelled(workspace, "visit1.ply")).cloudChecked);
    bus.publish(core::CranialSnapshotUuidUpdatedEvent{"m-b", true});
    ASSERT_TRUE(
        test::waitUntil([&] { return dataOf(workspace, *scanLabelled(workspace, "visit1.ply")).cloudChecked; }, 5000));
    // No cut is installed yet, so once the cloud is done with there are no rows from either
    // source. That is why the measures are set only after this check.
    EXPECT_EQ(cardStatus(workspace, storedIndex, core::Lang::s("cmp_status_no_measurement")),
              core::Lang::s("cmp_status_no_measurement"));

    // The session's working scan is shown here on the surface the session moves.
    std::atomic<int> calls{0};
    workspace.setHeadMeasures(fixedCut(&calls));
    auto reader = vtkSmartPointer<vtkPLYReader>::New();
    const QString workingPath = writeLowHead(dir, "working.ply");
    reader->SetFileName(workingPath.toStdString().c_str());
    reader->Update();
    auto working = vtkSmartPointer<vtkPolyData>::New();
    // The test keeps this mesh and later moves its points, playing the session that goes on
    // working on the surface it handed over.
    working->DeepCopy(reader->GetOutput());
    workspace.loadFromHsc(working, "working.ply", workingPath);
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    const ModelCompareWorkspace::LoadedScan* shown = scanLabelled(workspace, "working.ply");
    ASSERT_TRUE(shown && !rowsOf(workspace, *shown).isEmpty());
    const double before = rowsOf(workspace, *shown)[0].diagonal1;
    const int revision = dataOf(workspace, *shown).meshRevision;
    // value(0) gives an empty row if the scan has none, so the comparison at the end works whether
    // or not this scan was measured.
    const double otherBefore = rowsOf(workspace, *scanLabelled(workspace, "visit0.ply")).value(0).diagonal1;

    // Another requester's history, or one that was not found, is not the session's.
    core::HeadAlignmentHistoryLoadedEvent history;
    history.operationsJson = R"([{"type":"ROTATE_MESH","axisId":0,"angleDegrees":90}])";
    history.requestFinished = true;
    // First a history that was not found, then one that was found but asked for by someone else;
    // either is enough to leave the scan alone, so the revision must not move.
    history.historyFound = false;
    bus.publish(history);
    history.historyFound = true;
    history.requester = "somebody_else";
    bus.publish(history);
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(dataOf(workspace, *scanLabelled(workspace, "working.ply")).meshRevision, revision);

    // The session replays its recorded alignment on that surface (turned on its side here),
    // then announces the history: the scan is drawn and measured again.
    auto points = working->GetPoints();
    // Maps y to -z and z to y, a quarter turn about the x axis, the same rotation the recorded
    // operation describes. The event does not turn the mesh; it tells the screen that the session
    // has already done so.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], -p[2], p[1]);
    }
    working->Modified();
    // A history that names no requester is the session's own, in contrast to the one sent under
    // another name above.
    history.requester.clear();
    bus.publish(history);
    ASSERT_TRUE(test::waitUntil(
        [&] { return dataOf(workspace, *scanLabelled(workspace, "working.ply")).meshRevision == revision + 1; }, 5000));
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 10000));
    test::waitUntil([] { return false; }, 50);
    shown = scanLabelled(workspace, "working.ply");
    ASSERT_FALSE(rowsOf(workspace, *shown).isEmpty());
    // The height grows from 72 to 140 mm and fixedCut adds a tenth of it, so the diagonal changes
    // by about 6.8.
    EXPECT_GT(std::abs(rowsOf(workspace, *shown)[0].diagonal1 - before), 1.0) << "measured on the moved surface";
    EXPECT_EQ(rowsOf(workspace, *scanLabelled(workspace, "visit0.ply")).value(0).diagonal1, otherBefore)
        << "the file's scan is not the session's";

    // Once the session opened another scan, its history is not about the one shown here.
    bus.publish(mesh::DefaultMeshLoadedEvent{"next.ply", "next.ply"});
    bus.publish(history);
    test::waitUntil([] { return false; }, 100);
    // Still one revision more than at the start: the same event that counted before is ignored
    // now, because the session is working on another scan.
    EXPECT_EQ(dataOf(workspace, *scanLabelled(workspace, "working.ply")).meshRevision, revision + 1);
    core::Lang::clearPublishedLanguage();
}

} // namespace
} // namespace fendral::reports
