#include "ui/panels/VolumeTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

using namespace fendral;

namespace {

class VolumeToolTest : public ::testing::Test {
protected:
    bool shown(QWidget* widget) const { return widget->isVisibleTo(&panel); }

    QCoreApplication* app = fendral::test::guiApp();
    ui::VolumeTool panel;
};

} // namespace

TEST_F(VolumeToolTest, StartsIdleWithTheDocumentedValues)
{
    EXPECT_EQ(panel.thicknessBox()->value(), 3.0);
    EXPECT_EQ(panel.thicknessBox()->minimum(), 0.0);
    EXPECT_EQ(panel.thicknessBox()->maximum(), 20.0);
    EXPECT_EQ(panel.gradientMinBox()->value(), 3.0);
    EXPECT_EQ(panel.gradientMaxBox()->value(), 6.0);
    EXPECT_EQ(panel.gradientTransitionBox()->value(), 30.0);
    EXPECT_EQ(panel.rimRoundingBox()->value(), 0.55);
    EXPECT_EQ(panel.rimResolutionBox()->value(), 32);
    EXPECT_FALSE(panel.gradientCheck()->isChecked());
    EXPECT_FALSE(panel.finishChainCheck()->isChecked());
    EXPECT_FALSE(shown(panel.statusLabel()));
    EXPECT_FALSE(shown(panel.progressBar()));
    EXPECT_FALSE(shown(panel.advancedGroup()));
    EXPECT_EQ(panel.applyButton()->text(), core::Lang::s("apply_volume"));
    EXPECT_EQ(panel.applyButton()->property("tutorialId").toString(), QStringLiteral("tutorial.volume.applyButton"));
}

TEST_F(VolumeToolTest, GradientSwitchTradesTheThicknessForTheGradientBoxes)
{
    panel.gradientCheck()->setChecked(true);
    EXPECT_FALSE(shown(panel.caption()));
    EXPECT_FALSE(shown(panel.thicknessBox()));
    for (QWidget* box : {panel.gradientMinBox(), panel.gradientMaxBox(), panel.gradientTransitionBox()}) {
        EXPECT_TRUE(shown(box));
    }
    panel.gradientCheck()->setChecked(false);
    EXPECT_TRUE(shown(panel.caption()));
    EXPECT_TRUE(shown(panel.thicknessBox()));
    for (QWidget* box : {panel.gradientMinBox(), panel.gradientMaxBox(), panel.gradientTransitionBox()}) {
        EXPECT_FALSE(shown(box));
    }
    panel.advancedToggle()->setChecked(true);
    EXPECT_TRUE(shown(panel.advancedGroup()));
    EXPECT_EQ(panel.advancedToggle()->arrowType(), Qt::DownArrow);
    panel.advancedToggle()->setChecked(false);
    EXPECT_FALSE(shown(panel.advancedGroup()));
    EXPECT_EQ(panel.advancedToggle()->arrowType(), Qt::RightArrow);
}

TEST_F(VolumeToolTest, ControlsEmitTheirSignals)
{
    QSignalSpy thickness(&panel, &ui::VolumeTool::volumeChanged);
    QSignalSpy bulge(&panel, &ui::VolumeTool::rimBulgeChanged);
    QSignalSpy resolution(&panel, &ui::VolumeTool::rimResolutionChanged);
    QSignalSpy apply(&panel, &ui::VolumeTool::applyVolumeRequested);
    panel.thicknessBox()->setValue(4.2);
    panel.rimRoundingBox()->setValue(0.8);
    panel.rimResolutionBox()->setValue(12);
    panel.applyButton()->click();
    ASSERT_EQ(thickness.count(), 1);
    EXPECT_DOUBLE_EQ(thickness.front().front().toDouble(), 4.2);
    ASSERT_EQ(bulge.count(), 1);
    EXPECT_DOUBLE_EQ(bulge.front().front().toDouble(), 0.8);
    ASSERT_EQ(resolution.count(), 1);
    EXPECT_EQ(resolution.front().front().toInt(), 12);
    EXPECT_EQ(apply.count(), 1);
}

TEST_F(VolumeToolTest, BusyShowsThePercentageAndCancelAndTheOutcomeStays)
{
    QSignalSpy cancel(&panel, &ui::VolumeTool::cancelVolumeRequested);
    EXPECT_FALSE(shown(panel.cancelButton()));
    panel.setBusy(true);
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(panel.thicknessBox()->isEnabled());
    EXPECT_TRUE(shown(panel.statusLabel()));
    EXPECT_TRUE(shown(panel.progressBar()));
    EXPECT_TRUE(shown(panel.cancelButton()));
    EXPECT_TRUE(panel.cancelButton()->isEnabled());
    EXPECT_EQ(panel.progressBar()->maximum(), 100);
    EXPECT_TRUE(panel.progressBar()->isTextVisible());
    EXPECT_EQ(panel.statusLabel()->text(), core::Lang::s("volume_status_busy"));

    panel.setProgress(50, QStringLiteral("half"));
    EXPECT_EQ(panel.progressBar()->value(), 50);
    EXPECT_EQ(panel.progressBar()->text(), QStringLiteral("50%"));
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("half"));
    panel.setProgress(63, QString());
    EXPECT_EQ(panel.statusLabel()->text(), core::Lang::s("volume_status_fmt").arg(63));

    panel.cancelButton()->click();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_FALSE(panel.cancelButton()->isEnabled()) << "one request per build";

    panel.setBusy(false);
    EXPECT_TRUE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(shown(panel.statusLabel()));
    EXPECT_FALSE(shown(panel.progressBar()));
    EXPECT_FALSE(shown(panel.cancelButton()));
    panel.setProgress(150, QString());
    EXPECT_EQ(panel.progressBar()->value(), 100);

    panel.showFinishedStatus(QString());
    EXPECT_FALSE(shown(panel.statusLabel()));
    panel.showFinishedStatus(QStringLiteral("Volume: failed"));
    EXPECT_TRUE(shown(panel.statusLabel()));
    EXPECT_TRUE(panel.statusLabel()->styleSheet().contains(QStringLiteral("color:#b91c1c;")));
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume: failed"));
    panel.setBusy(true);
    EXPECT_FALSE(panel.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    EXPECT_EQ(panel.statusLabel()->text(), core::Lang::s("volume_status_busy"));
    EXPECT_EQ(panel.progressBar()->value(), 0) << "a new build starts from zero";
    panel.setBusy(false);
    panel.showFinishedStatus(QStringLiteral("done"), false);
    EXPECT_TRUE(shown(panel.statusLabel()));
    EXPECT_FALSE(panel.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
}
