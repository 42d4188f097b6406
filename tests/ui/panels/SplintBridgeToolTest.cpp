/*
 * Walks a SplintBridgeTool page through one session: edge B is chosen, then A, a bridge is
 * applied, and a negative slot clears both edges.
 */
#include "ui/panels/SplintBridgeTool.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using namespace fendral;

TEST(SplintBridgePage, BothEdgesUnlockPreviewAndApplyAndANegativeSlotStartsOver)
{
    test::guiApp();
    ui::SplintBridgeTool page;
    const QString none = QStringLiteral("\u2022 A    \u2022 B");
    EXPECT_EQ(page.edgeStateLabel()->text(), none);
    EXPECT_FALSE(page.applyButton()->isEnabled());

    // Slot 1 is edge B and slot 0 edge A. B comes first here, so the buttons have to depend on
    // both edges and not on the latest one.
    page.onSegmentSelected(1, false);
    EXPECT_EQ(page.edgeStateLabel()->text(), QStringLiteral("\u2022 A    \u2713 B"));
    EXPECT_FALSE(page.previewButton()->isEnabled()) << "B alone is not enough";
    page.pickButton()->setChecked(true);
    page.onSegmentSelected(0, true);
    EXPECT_TRUE(page.previewButton()->isEnabled());
    EXPECT_TRUE(page.pickButton()->isChecked()) << "slot 0 leaves the picking on";

    QSignalSpy apply(&page, &ui::SplintBridgeTool::applyRequested);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    ASSERT_EQ(apply.count(), 1);
    EXPECT_EQ(apply.at(0).at(0).toInt(), 0) << "automatic resolution is sent as 0";
    EXPECT_DOUBLE_EQ(apply.at(0).at(1).toDouble(), 0.55);

    // A failure with no message leaves the text empty but still sets the red style.
    page.onCompleted(false, QString());
    EXPECT_TRUE(page.statusLabel()->text().isEmpty());
    EXPECT_TRUE(page.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    // Slot -1 also turns picking off, which was left on when edge A was chosen.
    page.onSegmentSelected(-1, false);
    EXPECT_EQ(page.edgeStateLabel()->text(), none);
    EXPECT_FALSE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.pickButton()->isChecked());
}
