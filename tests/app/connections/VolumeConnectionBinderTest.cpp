#include "app/connections/VolumeConnectionBinder.h"

#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/VolumeTool.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::volume;

namespace {

class VolumeBinderTest : public ::testing::Test {
protected:
    void bind(double defaultThickness = -1.0, double minimum = -1.0)
    {
        app::VolumeConnectionBinder::bind(&panel, &bus, nullptr, nullptr, defaultThickness, minimum);
        bus.subscribe<VolumeWallThicknessChangedEvent>(
            [this](VolumeWallThicknessChangedEvent& e) { order.push_back("thickness " + std::to_string(e.value)); });
        bus.subscribe<VolumeGradientModeEvent>([this](VolumeGradientModeEvent& e) {
            order.push_back("gradient " + std::to_string(e.enabled) + " " + std::to_string(e.minMm) + " " +
                            std::to_string(e.maxMm) + " " + std::to_string(e.transition));
        });
        bus.subscribe<VolumeFinishChainModeEvent>(
            [this](VolumeFinishChainModeEvent& e) { order.push_back("finish " + std::to_string(e.enabled)); });
        bus.subscribe<VolumeApplyRequestedEvent>([this](VolumeApplyRequestedEvent&) { order.push_back("apply"); });
    }

    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    ui::VolumeTool panel;
    std::vector<std::string> order;
};

} // namespace

TEST_F(VolumeBinderTest, ApplyPublishesThePageValuesFirstEveryTime)
{
    bind();
    panel.gradientCheck()->setChecked(true);
    panel.gradientMinBox()->setValue(2.5);
    panel.applyButton()->click();
    panel.applyButton()->click();
    const std::vector<std::string> once = {"thickness " + std::to_string(3.0),
                                           "gradient 1 " + std::to_string(2.5) + " " + std::to_string(6.0) + " " +
                                               std::to_string(30.0),
                                           "finish 0", "apply"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(order, expected);
    // Every other product keeps the page's own defaults.
    EXPECT_EQ(panel.thicknessBox()->value(), 3.0);
    EXPECT_EQ(panel.thicknessBox()->minimum(), 0.0);
}

TEST_F(VolumeBinderTest, HelmetDefaultsRaiseTheThicknessAndTheGradientEdge)
{
    panel.gradientMinBox()->setValue(2.0);
    bind(4.0, 3.0);
    EXPECT_EQ(panel.thicknessBox()->value(), 4.0);
    EXPECT_EQ(panel.thicknessBox()->minimum(), 3.0);
    EXPECT_EQ(panel.gradientMinBox()->minimum(), 3.0);
    EXPECT_EQ(panel.gradientMinBox()->value(), 3.0);
    panel.thicknessBox()->setValue(1.0);
    EXPECT_EQ(panel.thicknessBox()->value(), 3.0);
}

TEST_F(VolumeBinderTest, ValueChangesAndAnswersTravelBothWays)
{
    bind();
    std::vector<double> bulges;
    std::vector<int> resolutions;
    bus.subscribe<VolumeRimBulgeChangedEvent>([&](VolumeRimBulgeChangedEvent& e) { bulges.push_back(e.value); });
    bus.subscribe<VolumeRimResolutionChangedEvent>(
        [&](VolumeRimResolutionChangedEvent& e) { resolutions.push_back(e.value); });
    panel.thicknessBox()->setValue(5.0);
    panel.rimRoundingBox()->setValue(1.0);
    panel.rimResolutionBox()->setValue(8);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order.front(), "thickness " + std::to_string(5.0));
    EXPECT_EQ(bulges, std::vector<double>{1.0});
    EXPECT_EQ(resolutions, std::vector<int>{8});

    int cancels = 0;
    bus.subscribe<VolumeCancelRequestedEvent>([&](VolumeCancelRequestedEvent&) { ++cancels; });
    bus.publish(VolumeApplyStartedEvent{});
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_EQ(panel.progressBar()->value(), 0);
    bus.publish(VolumeApplyProgressEvent{37, QStringLiteral("Volume: 37%")});
    EXPECT_EQ(panel.progressBar()->value(), 37);
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume: 37%"));
    panel.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    bus.publish(VolumeApplyFinishedEvent{false, QStringLiteral("Volume: failed"), {}});
    EXPECT_TRUE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(panel.progressBar()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.statusLabel()->isVisibleTo(&panel));
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume: failed"));

    bus.publish(VolumeApplyStartedEvent{});
    bus.publish(VolumeApplyFinishedEvent{true, QStringLiteral("Volume done"), {}});
    EXPECT_TRUE(panel.statusLabel()->isVisibleTo(&panel)) << "the finish message stays";
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume done"));
    EXPECT_FALSE(panel.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    EXPECT_FALSE(panel.progressBar()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.cancelButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.progressBar()->value(), 100);
}
