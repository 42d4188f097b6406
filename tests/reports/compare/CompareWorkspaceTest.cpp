#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <vtkPLYWriter.h>
#include <vtkPolyData.h>

#include <atomic>
#include <future>

namespace fendral::reports {
namespace {

// The views are OpenGL widgets: the X platform, even while they stay hidden.
struct CompareWorkspace : ::testing::Test {
    CompareWorkspace() { test::guiApp(true); }
};

// A head whose top is at z = 36: only the 30 mm level can be cut.
QString writeLowHead(const QTemporaryDir& dir, const QString& name)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(60.0, 70.0, 36.0, 16, 24);
    const QString path = dir.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(head);
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

TEST_F(CompareWorkspace, AnUnreadableFileKeepsThePanelsScanAndSaysWhy)
{
    QTemporaryDir dir;
    const QString good = writeLowHead(dir, "t1.ply");
    const QString broken = dir.filePath("broken.ply");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ply\nformat binary_little_endian 1.0\nelement vertex 99999999\n");
    file.close();

    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(workspace.loadIntoPanel(0, good));
    vtkPolyData* before = workspace.loadedScans()[0].mesh.Get();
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
    EXPECT_FALSE(workspace.removePanel(0));
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeLowHead(dir, "a.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(1, writeLowHead(dir, "b.ply")));
    ASSERT_TRUE(workspace.loadIntoPanel(2, writeLowHead(dir, "c.ply")));
    EXPECT_EQ(workspace.panelCount(), 3);
    while (workspace.addPanel()) { }
    EXPECT_EQ(workspace.panelCount(), ModelCompareWorkspace::maxPanels);
    EXPECT_TRUE(workspace.removePanel(0));
    ASSERT_EQ(workspace.loadedScanCount(), 2);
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
    std::shared_future<void> released = release.get_future().share();
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [&calls, released](const vtkSmartPointer<vtkPolyData>&, int) {
        cranialreport::MeasuredSlice slice;
        slice.valid = true;
        slice.apMm = 140.0;
        slice.mlMm = 120.0;
        slice.diagonal1Mm = slice.diagonal2Mm = 130.0;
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
    ASSERT_TRUE(test::waitUntil([&calls] { return calls.load() == 1; }));
    workspace.remeasureAll();
    ASSERT_TRUE(test::waitUntil([&calls] { return calls.load() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }));
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    test::waitUntil([] { return false; }, 200); // lets the first job's result arrive
    ASSERT_EQ(workspace.loadedScans()[0].sliceRows.size(), 1);
    EXPECT_EQ(workspace.loadedScans()[0].sliceRows[0].nominalMm, 30);
    EXPECT_DOUBLE_EQ(workspace.loadedScans()[0].sliceRows[0].circumference, 222.0);
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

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
    QList<QWidget*> cards = timelineCards(workspace);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_FALSE(workspace.series().hasBaseline);

    // Pin the newest scan (T2, panel 0) as the baseline.
    cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->click();
    ASSERT_TRUE(test::waitUntil([&] { return timelineCards(workspace).value(1) != cards[1]; }, 2000));
    EXPECT_TRUE(workspace.series().hasBaseline);
    EXPECT_EQ(workspace.series().baselineIndex(), 1);
    cards = timelineCards(workspace);
    EXPECT_EQ(cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->text(),
              core::Lang::s("cmp_timeline_baseline_pinned"));
    // A second click on the pinned card goes back to the oldest scan.
    cards[1]->findChild<QToolButton*>("compareTimelineBaseline")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.series().hasBaseline; }, 2000));
    EXPECT_EQ(workspace.series().baselineIndex(), 0);

    // The tag of T2 marks panel 0, which holds that scan.
    test::waitUntil([] { return false; }, 50);
    timelineCards(workspace)[1]->findChild<QPushButton*>("compareTimelineTag")->click();
    EXPECT_EQ(workspace.activePanelIndex(), 0);
    EXPECT_TRUE(workspace.panelFrame(0)->styleSheet().contains("2px solid"));
    EXPECT_TRUE(workspace.panelFrame(1)->styleSheet().isEmpty());
}

} // namespace
} // namespace fendral::reports

namespace fendral::reports {
namespace {

// Sets the date in the scan date dialog that opens next and saves it.
void answerScanDateDialog(const QDate& date)
{
    QTimer::singleShot(0, [date]() {
        QDialog* dialog = nullptr;
        test::waitUntil(
            [&dialog] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("compareScanDateDialog") && top->isVisible())
                        dialog = qobject_cast<QDialog*>(top);
                }
                return dialog != nullptr;
            },
            5000);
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
    answerScanDateDialog(monthAgo);
    const QList<QWidget*> cards = timelineCards(workspace);
    ASSERT_EQ(cards.size(), 2);
    cards[1]->findChild<QPushButton*>("compareTimelineDate")->click();
    ASSERT_EQ(workspace.series().entries[0].label, "a.ply");
    EXPECT_EQ(workspace.series().entries[0].scanDate, monthAgo);
    EXPECT_TRUE(workspace.series().entries[0].dateEdited);
    EXPECT_TRUE(workspace.panelTitleLabel(0)->text().endsWith("T1"))
        << workspace.panelTitleLabel(0)->text().toStdString();
    EXPECT_TRUE(workspace.panelTitleLabel(1)->text().endsWith("T2"));
}

} // namespace
} // namespace fendral::reports
