/*
 * Connects a volume panel to an event bus and checks the traffic each way: edits and clicks leave
 * as events, and started, progress and finished answers set the buttons, bar and status text. Each
 * test calls bind, which wires the panel and then starts recording thickness changes and apply
 * requests as text lines. Comparing those lines checks the number, order and contents of the
 * requests together. The panel is never shown, so visibility is asked relative to the panel
 * itself.
 */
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
    // The defaults of -1 mean that no product values are given: the page then keeps its thickness
    // of 3 and its minimum of 0, as the first test checks.
    void bind(double defaultThickness = -1.0, double minimum = -1.0)
    {
        // The recorders are subscribed after this call, so changes made while binding, such as a
        // raised default thickness, do not appear in order.
        app::VolumeConnectionBinder::bind(&panel, &bus, nullptr, nullptr, defaultThickness, minimum);
        bus.subscribe<VolumeWallThicknessChangedEvent>(
            [this](VolumeWallThicknessChangedEvent& e) { order.push_back("thickness " + std::to_string(e.value)); });
        bus.subscribe<VolumeApplyRequestedEvent>([this](VolumeApplyRequestedEvent& e) {
            // std::to_string writes a double with six decimals and a flag as 0 or 1, so the
            // expected lines must be built with the same function instead of typed out, for
            // example 2.500000 for 2.5.
            const geometry::volume::VolumeSolidParams& p = e.params;
            order.push_back("apply " + std::to_string(p.thickness) + " gradient " + std::to_string(p.gradientEnabled) +
                            " " + std::to_string(p.gradientMin) + " " + std::to_string(p.gradientMax) + " " +
                            std::to_string(p.gradientFalloff) + " rim " + std::to_string(p.rimBulge) + " " +
                            std::to_string(p.rimResolution) + " finish " + std::to_string(p.finish));
        });
    }

    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    ui::VolumeTool panel;
    std::vector<std::string> order;
};

} // namespace

TEST_F(VolumeBinderTest, EveryApplyIsOneRequestCarryingThePageValues)
{
    bind();
    panel.gradientCheck()->setChecked(true);
    // 2.5 is accepted only because no minimum was given to bind; with the helmet's minimum of 3
    // the box would raise it.
    panel.gradientMinBox()->setValue(2.5);
    panel.applyButton()->click();
    panel.finishChainCheck()->setChecked(true);
    panel.applyButton()->click();
    // Only the 2.5 and the gradient flag were set by the test; the other numbers are the page's
    // own starting values. The text ends at "finish " so that one string serves both requests,
    // followed by 0 and then 1.
    const std::string values = std::to_string(3.0) + " gradient 1 " + std::to_string(2.5) + " " + std::to_string(6.0) +
                               " " + std::to_string(30.0) + " rim " + std::to_string(0.55) + " 32 finish ";
    EXPECT_EQ(order, (std::vector<std::string>{"apply " + values + "0", "apply " + values + "1"}));
    // Every other product keeps the page's own defaults.
    EXPECT_EQ(panel.thicknessBox()->value(), 3.0);
    EXPECT_EQ(panel.thicknessBox()->minimum(), 0.0);
}

TEST_F(VolumeBinderTest, HelmetDefaultsRaiseTheThicknessAndTheGradientEdge)
{
    // Set below the coming minimum on purpose and before binding, so that the 3.0 expected
    // afterwards can only come from bind raising the edge.
    panel.gradientMinBox()->setValue(2.0);
    bind(4.0, 3.0);
    EXPECT_EQ(panel.thicknessBox()->value(), 4.0);
    EXPECT_EQ(panel.thicknessBox()->minimum(), 3.0);
    EXPECT_EQ(panel.gradientMinBox()->minimum(), 3.0);
    EXPECT_EQ(panel.gradientMinBox()->value(), 3.0);
    // A Qt spin box limits a value to its range, so 1.0 becomes 3.0: the minimum also holds for
    // later entries.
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
    // Three boxes changed but order has one line: rim changes travel as events of their own, and
    // no edit starts an apply by itself.
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order.front(), "thickness " + std::to_string(5.0));
    EXPECT_EQ(bulges, std::vector<double>{1.0});
    EXPECT_EQ(resolutions, std::vector<int>{8});

    int cancels = 0;
    bus.subscribe<VolumeCancelRequestedEvent>([&](VolumeCancelRequestedEvent&) { ++cancels; });
    // The test plays the part of the handler here, so the panel's state depends on the published
    // answers alone.
    bus.publish(VolumeApplyStartedEvent{});
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_EQ(panel.progressBar()->value(), 0);
    bus.publish(VolumeApplyProgressEvent{37, QStringLiteral("Volume: 37%")});
    EXPECT_EQ(panel.progressBar()->value(), 37);
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume: 37%"));
    panel.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    // A failed run must end like a finished one, with apply enabled and the bar hidden, or the
    // user could not try again. isVisibleTo is used because isVisible is false for each child of a
    // panel that was not shown.
    bus.publish(VolumeApplyFinishedEvent{false, QStringLiteral("Volume: failed"), {}});
    EXPECT_TRUE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(panel.progressBar()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.statusLabel()->isVisibleTo(&panel));
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume: failed"));

    // A second run right after the failure shows that neither its text nor its state carries over.
    // No progress event is sent this time, so the final 100 on the bar is set by the successful
    // finish itself.
    bus.publish(VolumeApplyStartedEvent{});
    bus.publish(VolumeApplyFinishedEvent{true, QStringLiteral("Volume done"), {}});
    EXPECT_TRUE(panel.statusLabel()->isVisibleTo(&panel)) << "the finish message stays";
    EXPECT_EQ(panel.statusLabel()->text(), QStringLiteral("Volume done"));
    EXPECT_FALSE(panel.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
    EXPECT_FALSE(panel.progressBar()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.cancelButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.progressBar()->value(), 100);
}
