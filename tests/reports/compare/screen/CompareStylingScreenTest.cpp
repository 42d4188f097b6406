// The compare screen's panels wear their accent colours and the page follows the dark switch,
// as the X screen shows them. Scans are loaded and panels added, removed and chosen by clicks.
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPLYWriter.h>

namespace compare_styling {

namespace test = fendral::test;
using fendral::reports::ModelCompareWorkspace;

struct CompareStyling : ::testing::Test {
    CompareStyling()
    {
        test::usePrivateXServer();
        test::guiApp(true);
        fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~CompareStyling() override { fendral::core::Lang::clearPublishedLanguage(); }
};

QString writeHead(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(fendral::corpus::ellipsoid(60.0, 70.0, 65.0, 24, 32));
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the widget's area on the screen picture within a few steps of the colour.
int pixelsOf(const QImage& picture, const QWidget* widget, const QColor& colour)
{
    const QRect area = test::deviceRectIn(picture, widget).intersected(picture.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(picture.pixelColor(x, y), colour) ? 1 : 0;
    }
    return count;
}

// The colour of the frame's left border half way down, as drawn.
QColor leftBorderOf(const QImage& picture, const QWidget* frame)
{
    const QRect area = test::deviceRectIn(picture, frame);
    return picture.pixelColor(area.left(), area.center().y());
}

TEST_F(CompareStyling, PanelsWearTheirAccentsTheActiveOneItsBorderAndTheDarkSwitchRestylesEverything)
{
    QTemporaryDir dir;
    const QString first = writeHead(dir, "first.ply");
    const QString second = writeHead(dir, "second.ply");
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.resize(1500, 860);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));

    // Two panels: the add button wears the green of the panel it would add.
    QImage picture = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_style_1_two_panels"));
    EXPECT_GT(pixelsOf(picture, workspace.addPanelButton(), QColor("#22c55e")), 8) << "green text on the add button";
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(pixelsOf(picture, workspace.panelTitleLabel(i), ModelCompareWorkspace::panelAccent(i)), 4)
            << "panel " << i << " title in its accent";
        EXPECT_TRUE(near(leftBorderOf(picture, workspace.panelFrame(i)), QColor("#e2e8f0"), 6))
            << "no panel is active yet: " << leftBorderOf(picture, workspace.panelFrame(i)).name().toStdString();
    }

    // Two scans loaded; the second timeline card chosen makes its panel the active one.
    workspace.setFileChooser([first]() { return first; });
    QTest::mouseClick(workspace.panelFileButton(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 1; }, 20000));
    workspace.setFileChooser([second]() { return second; });
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 2; }, 20000));
    QPushButton* tag = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const int s = workspace.series().indexOf(workspace.loadedScans()[1].scanId);
            QWidget* card = workspace.findChild<QWidget*>(QStringLiteral("compareTimelineCard%1").arg(s));
            tag = card ? card->findChild<QPushButton*>(QStringLiteral("compareTimelineTag")) : nullptr;
            return tag && tag->isVisible();
        },
        20000));
    QTest::mouseClick(tag, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.activePanelIndex() == 1; }, 10000));
    picture = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_style_2_second_active"));
    EXPECT_TRUE(near(leftBorderOf(picture, workspace.panelFrame(1)), QColor("#ef4444"), 20))
        << leftBorderOf(picture, workspace.panelFrame(1)).name().toStdString();
    EXPECT_TRUE(near(leftBorderOf(picture, workspace.panelFrame(0)), QColor("#e2e8f0"), 6));

    // Three more panels by clicks: violet at five, and no sixth.
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(workspace.addPanelButton(), Qt::LeftButton);
    ASSERT_EQ(workspace.panelCount(), 5);
    EXPECT_FALSE(workspace.addPanelButton()->isEnabled());
    EXPECT_TRUE(workspace.addPanelButton()->styleSheet().contains("color: #8b5cf6"));

    // The dark switch restyles the top bar, the pair choice and every panel, the added ones too.
    workspace.setDarkMode(true);
    picture = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_style_3_dark"));
    EXPECT_GT(pixelsOf(picture, workspace.compareACombo(), QColor("#2d3748")),
              workspace.compareACombo()->width() * workspace.compareACombo()->height() / 3)
        << "the A choice on the dark background";
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(pixelsOf(picture, workspace.panelTitleLabel(i), ModelCompareWorkspace::panelAccent(i)), 4) << i;
        if (i != workspace.activePanelIndex())
            EXPECT_TRUE(near(leftBorderOf(picture, workspace.panelFrame(i)), QColor("#2d3748"), 6))
                << i << " " << leftBorderOf(picture, workspace.panelFrame(i)).name().toStdString();
    }

    // Removing the first panel moves the others down: names without gaps, each title in the
    // accent of its new place.
    QTest::mouseClick(workspace.panelRemoveButton(0), Qt::LeftButton);
    ASSERT_EQ(workspace.panelCount(), 4);
    picture = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_style_4_removed"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(workspace.panelFrame(i)->objectName(), QStringLiteral("meshPanel%1").arg(i));
        EXPECT_GT(pixelsOf(picture, workspace.panelTitleLabel(i), ModelCompareWorkspace::panelAccent(i)), 4) << i;
        EXPECT_TRUE(near(leftBorderOf(picture, workspace.panelFrame(i)), QColor("#2d3748"), 6))
            << "the active panel was cleared by the removal: " << i;
    }
    EXPECT_TRUE(workspace.addPanelButton()->isEnabled());
    EXPECT_GT(pixelsOf(picture, workspace.addPanelButton(), QColor("#8b5cf6")), 8) << "the fifth panel's violet";
}

} // namespace compare_styling
