// A scan picked for a panel of the compare screen goes into that panel, whichever panels are
// still empty: the clinician's "Previous scan" stays the previous scan. Driven by clicks on the
// real screen; pictures come from the X server.
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPLYWriter.h>

namespace compare_panel_placement {

namespace test = fendral::test;
using fendral::reports::ModelCompareWorkspace;

struct ComparePanelPlacement : ::testing::Test {
    ComparePanelPlacement()
    {
        test::usePrivateXServer(); // no other test's window can cover the pictures
        test::guiApp(true);
        fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~ComparePanelPlacement() override { fendral::core::Lang::clearPublishedLanguage(); }
};

QString writeHead(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(fendral::corpus::ellipsoid(60.0, 70.0, 65.0, 32, 48));
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

// Pixels of the panel that show the clay-coloured head (warm grey: red above blue) rather than
// the cool light background or the empty card.
int clayPixels(const QImage& picture, const QWidget* panel)
{
    const QRect area = test::deviceRectIn(picture, panel).intersected(picture.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > c.blue() + 4 && c.red() > 50 && c.red() < 235)
                ++count;
        }
    }
    return count;
}

TEST_F(ComparePanelPlacement, AFileChosenUnderPreviousScanStaysThePreviousScanWhileCurrentScanIsEmpty)
{
    QTemporaryDir dir;
    const QString previous = writeHead(dir, "previous.ply");
    const QString current = writeHead(dir, "current.ply");
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.resize(1400, 800);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));

    workspace.setFileChooser([previous]() { return previous; });
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 1; }, 20000));
    ASSERT_EQ(workspace.loadedScans().size(), 2u);
    EXPECT_TRUE(workspace.loadedScans()[0].scanId.isEmpty()) << "the current scan's panel stays empty";
    EXPECT_EQ(workspace.loadedScans()[1].label, "previous.ply");
    EXPECT_EQ(workspace.panelInfoLabel(0)->text(), fendral::core::Lang::s("cmp_no_file_selected"));
    EXPECT_TRUE(workspace.panelInfoLabel(1)->text().contains("previous.ply"));
    EXPECT_EQ(workspace.panelCloudButton(0)->text(), fendral::core::Lang::s("cmp_select_model"));
    EXPECT_EQ(workspace.panelCloudButton(1)->text(), fendral::core::Lang::s("settings_change"));
    EXPECT_EQ(workspace.scanList()->count(), 1);
    const QImage one = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_placement_1_previous_only"));
    EXPECT_LT(clayPixels(one, workspace.panelFrame(0)), 20) << "nothing is drawn in the empty current panel";
    EXPECT_GT(clayPixels(one, workspace.panelFrame(1)), 500) << "the head is drawn in the previous panel";

    // The current visit into its own panel: undated scans of one day are ordered by panel, so
    // the left one is the later visit.
    workspace.setFileChooser([current]() { return current; });
    QTest::mouseClick(workspace.panelFileButton(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 2; }, 20000));
    ASSERT_EQ(workspace.series().entries.size(), 2);
    EXPECT_EQ(workspace.series().entries[0].label, "previous.ply");
    EXPECT_EQ(workspace.series().entries[1].label, "current.ply");
    EXPECT_EQ(workspace.panelTitleLabel(0)->text(), fendral::core::Lang::s("cmp_panel_current_scan") + " · T2");
    EXPECT_EQ(workspace.panelTitleLabel(1)->text(), fendral::core::Lang::s("cmp_panel_previous_scan") + " · T1");
    const QImage two = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_placement_2_both"));
    EXPECT_GT(clayPixels(two, workspace.panelFrame(0)), 500);
    EXPECT_GT(clayPixels(two, workspace.panelFrame(1)), 500);
}

TEST_F(ComparePanelPlacement, AStoredScanChosenUnderPreviousScanWaitsInThatPanel)
{
    fendral::core::EventBus bus;
    QList<fendral::core::MeshDownloadRequestedEvent> downloads;
    bus.subscribe<fendral::core::MeshDownloadRequestedEvent>(
        [&downloads](fendral::core::MeshDownloadRequestedEvent& e) { downloads.append(e); });
    ModelCompareWorkspace workspace(&bus, "p-1");
    workspace.resize(1400, 800);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    workspace.setCloudChooser([]() {
        return ModelCompareWorkspace::CloudChoice{QStringLiteral("https://cloud/visit1.ply"),
                                                  QStringLiteral("m-1"),
                                                  QStringLiteral("u/p-1/visit1.ply"),
                                                  QStringLiteral("visit1.ply"),
                                                  QDate(2025, 11, 3),
                                                  QDateTime(QDate(2025, 11, 3), QTime(9, 0))};
    });
    QTest::mouseClick(workspace.panelCloudButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !downloads.isEmpty(); }, 10000));
    ASSERT_EQ(workspace.loadedScans().size(), 2u);
    EXPECT_TRUE(workspace.loadedScans()[0].scanId.isEmpty());
    EXPECT_EQ(workspace.loadedScans()[1].scanId, "m-1");
    EXPECT_EQ(workspace.panelInfoLabel(0)->text(), fendral::core::Lang::s("cmp_no_file_selected"));
    EXPECT_TRUE(workspace.panelInfoLabel(1)->text().contains("visit1.ply"))
        << workspace.panelInfoLabel(1)->text().toStdString();
}

// The working scan reaches its panel while the screen is narrow (as in the head-scan product's
// side panel before its layout settles), the same head is added once it is wide: both heads
// are drawn the same size.
TEST_F(ComparePanelPlacement, TheSameHeadIsDrawnTheSameSizeInAPanelFilledWhileTheScreenWasNarrow)
{
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.resize(420, 800);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    QTemporaryDir dir;
    ASSERT_TRUE(workspace.loadIntoPanel(0, writeHead(dir, "first.ply")));
    const QString second = writeHead(dir, "second.ply");
    test::waitUntil([] { return false; }, 200);
    workspace.resize(1400, 800);
    workspace.setFileChooser([second]() { return second; });
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 2; }, 20000));
    const QImage shown = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_placement_same_size"));
    const int before = clayPixels(shown, workspace.panelFrame(0));
    const int after = clayPixels(shown, workspace.panelFrame(1));
    ASSERT_GT(after, 500);
    EXPECT_NEAR(double(before) / after, 1.0, 0.03) << before << " against " << after << " pixels";

    // A head zoomed in on by the wheel stays zoomed when the screen is resized.
    auto* view = workspace.panelFrame(0)->findChild<QOpenGLWidget*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::turnWheelOver(view, false, 3));
    const QImage zoomed = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_placement_zoomed"));
    ASSERT_GT(clayPixels(zoomed, workspace.panelFrame(0)), 1.2 * before) << "the wheel zooms in";
    workspace.resize(1300, 760);
    const QImage resized = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_placement_resized"));
    EXPECT_GT(clayPixels(resized, workspace.panelFrame(0)), 1.2 * clayPixels(resized, workspace.panelFrame(1)));
}

} // namespace compare_panel_placement
