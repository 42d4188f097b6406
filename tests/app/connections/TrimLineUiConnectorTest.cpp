/*
 * Drives a crop panel in both directions over a real event bus: clicks and slider moves must come
 * out as trim line request events, and published answers must change buttons, labels and texts.
 * The fixture records the requests in one list before any wiring happens, so a test can check
 * their order as well as their presence. A test wires the panel for a kind first (1 helmet, 2 leg,
 * 3 insole), then acts and compares the whole list, which also rules out extra requests. The
 * checks follow the clicks directly, without waiting, so they rely on the bus delivering during
 * the publish call.
 */
#include "app/connections/TrimLineUiConnector.h"

#include "app/connections/CropConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/panels/CropTool.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::trimlines;

namespace {

// Members are built in declaration order, so the application object in app exists before the
// panel, a widget, is created. The panel is held by pointer so that a test can destroy it while
// bus and context live on.
class TrimLineConnectorTest : public ::testing::Test {
protected:
    TrimLineConnectorTest()
    {
        bus.subscribe<TrimLinePickRefRequestedEvent>(
            [this](TrimLinePickRefRequestedEvent& e) { order.push_back("pick " + std::to_string(e.slot)); });
        bus.subscribe<TrimLineGenerateRequestedEvent>(
            [this](TrimLineGenerateRequestedEvent&) { order.push_back("generate"); });
        bus.subscribe<TrimLineToggleRequestedEvent>(
            [this](TrimLineToggleRequestedEvent&) { order.push_back("toggle"); });
        bus.subscribe<TrimLineClearRequestedEvent>([this](TrimLineClearRequestedEvent&) { order.push_back("clear"); });
        bus.subscribe<tools::HelmetSmoothRequestedEvent>(
            [this](tools::HelmetSmoothRequestedEvent&) { order.push_back("smooth"); });
        // A parameter event leaves two traces: the tag in order shows when it came relative to
        // other requests, and the copy in params shows what it carried.
        bus.subscribe<TrimLineParamsChangedEvent>([this](TrimLineParamsChangedEvent& e) {
            order.push_back("params");
            params.push_back(e.values);
        });
    }

    // Wiring is left to each test instead of the constructor, because the kind differs per test
    // and one test checks what holds before and without it.
    void wire(int kind) { app::TrimLineUiConnector::wire(panel.get(), kind, bus, &context); }

    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    QObject context;
    std::unique_ptr<ui::CropTool> panel = std::make_unique<ui::CropTool>();
    // Tests clear this list between steps, so that each comparison covers only the requests of the
    // latest action.
    std::vector<std::string> order;
    std::vector<std::vector<double>> params;
};

} // namespace

TEST_F(TrimLineConnectorTest, LegSectionPicksGeneratesAndShowsTheHandlersAnswers)
{
    wire(2);
    EXPECT_EQ(panel->trimLineKind(), 2);
    // The panel is not shown here, so isVisible would be false for its sections whatever the
    // wiring did; isHidden reads the section's own hide flag instead.
    EXPECT_FALSE(panel->legSection()->isHidden());
    EXPECT_TRUE(panel->helmetSection()->isHidden());
    EXPECT_TRUE(panel->helmetToggle()->isHidden());
    EXPECT_FALSE(panel->legGenerateButton()->isEnabled());

    panel->legPickButton()->click();
    EXPECT_EQ(order, std::vector<std::string>{"pick 0"});

    // The reference state decides whether lines can be generated: this event enables the button
    // and empties its tooltip, while the one with false further down disables it again and puts
    // the reason in the tooltip.
    bus.publish(TrimLineRefStateEvent{1, 1, true});
    EXPECT_TRUE(panel->legGenerateButton()->isEnabled());
    EXPECT_TRUE(panel->legGenerateButton()->toolTip().isEmpty());
    // The event carries a language key, not the finished text, so the label is compared with the
    // translation of the same key.
    bus.publish(TrimLineReadyEvent{true, "leg_lines_status_ref_set", TrimLinePresenceUnchanged});
    EXPECT_EQ(panel->legStatus()->text(), core::Lang::s("leg_lines_status_ref_set"));

    order.clear();
    panel->legGenerateButton()->click();
    panel->legClearButton()->click();
    EXPECT_EQ(order, (std::vector<std::string>{"generate", "clear"}));

    // A slider move sends the six leg values in the section's order.
    order.clear();
    // Slider 2 of kind 2 counts from zero, so the 50 lands in the third place of the vector while
    // the other five keep their starting values. The size of 1 also shows that neither wiring nor
    // the clicks above sent any parameters.
    panel->trimLineSlider(2, 2)->setValue(50);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.back(), (std::vector<double>{15.0, 0.0, 50.0, -38.0, 15.0, 6.0}));

    bus.publish(TrimLineRefStateEvent{0, 1, false});
    EXPECT_FALSE(panel->legGenerateButton()->isEnabled());
    EXPECT_EQ(panel->legGenerateButton()->toolTip(), core::Lang::s("leg_lines_status_need_ref"));
}

TEST_F(TrimLineConnectorTest, HelmetToggleFollowsThePresenceAndHidingClearsTheLine)
{
    wire(1);
    EXPECT_FALSE(panel->helmetToggle()->isHidden());
    EXPECT_EQ(panel->helmetToggle()->text(), core::Lang::s("hsd_lines_toggle_add"));
    panel->helmetToggle()->click();
    EXPECT_EQ(order, std::vector<std::string>{"toggle"});

    // The toggle's text follows the presence in the answer: created turns "add" into "remove". The
    // failed answer below carries an unchanged presence, so the toggle still offers removal
    // although the hint reports the failure.
    bus.publish(TrimLineReadyEvent{true, "hsd_lines_status_ready_scan", TrimLinePresenceCreated});
    EXPECT_EQ(panel->helmetToggle()->text(), core::Lang::s("hsd_lines_toggle_remove"));
    EXPECT_EQ(panel->drawHint()->text(), core::Lang::s("hsd_lines_status_ready_scan"));
    // State 0 changes the text only.
    bus.publish(TrimLineReadyEvent{false, "hsd_lines_status_failed", TrimLinePresenceUnchanged});
    EXPECT_EQ(panel->helmetToggle()->text(), core::Lang::s("hsd_lines_toggle_remove"));
    EXPECT_EQ(panel->drawHint()->text(), core::Lang::s("hsd_lines_status_failed"));

    // Apply Settings sends the ten helmet values in parameter order, then generates.
    order.clear();
    // Emptied along with order, so that index 0 below is the vector sent by this one click.
    params.clear();
    panel->helmetApplySettingsButton()->click();
    // The order matters: whoever generates must have the new values before the request arrives.
    EXPECT_EQ(order, (std::vector<std::string>{"params", "generate"}));
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], (std::vector<double>{32, 26, 9, 20, 40, 10, 8, 0.2, 28, 12}));

    // Qt sends a hide event only to a widget that was shown, so the panel is shown first;
    // otherwise hide() would trigger nothing to observe.
    panel->show();
    order.clear();
    panel->hide();
    EXPECT_EQ(order, std::vector<std::string>{"clear"});
    // No ready event is published after the hide, so the presence and the toggle's text fall back
    // without waiting for an answer.
    EXPECT_FALSE(panel->trimLinePresent());
    EXPECT_EQ(panel->helmetToggle()->text(), core::Lang::s("hsd_lines_toggle_add"));
}

TEST_F(TrimLineConnectorTest, InsoleSectionSendsItsValuesAndManualModeStopsGenerating)
{
    wire(3);
    // Setting the kind makes the panel announce its values, as the next call shows. Because wire
    // sets it before connecting, that first announcement reaches no one and the list is still
    // empty.
    ASSERT_EQ(params.size(), 0u) << "the kind is set before anything is connected";
    EXPECT_FALSE(panel->insoleSection()->isHidden());
    // The kind is already 3, yet setting it again announces the six values once more, this time
    // over the finished connections.
    panel->setTrimLineKind(3);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], (std::vector<double>{2, -2, 5, 15, 24, 30}));
    EXPECT_FALSE(panel->trimLineSlider(3, 1)->isEnabled()); // 3/4 setback only in mode 0
    EXPECT_FALSE(panel->trimLineSlider(3, 2)->isEnabled()); // sulcus only in mode 1

    order.clear();
    panel->insoleManualButton()->click();
    // Entering manual mode also asks for the generated line to be cleared, so that it does not
    // stay beside a hand-made one.
    EXPECT_TRUE(panel->insoleManualMode());
    EXPECT_EQ(order, std::vector<std::string>{"clear"});
    EXPECT_EQ(panel->insoleStatus()->text(), core::Lang::s("insole_outline_status_manual"));
    order.clear();
    panel->insoleLengthBox()->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it by hand. The single "params" entry shows that the index change and the activation
    // together send the values just once.
    emit panel->insoleLengthBox()->activated(0);
    EXPECT_EQ(order, std::vector<std::string>{"params"}) << "no generate in manual mode";
    EXPECT_TRUE(panel->trimLineSlider(3, 1)->isEnabled());

    order.clear();
    panel->insoleGenerateButton()->click();
    // Generating is the way out of manual mode: the click resets the mode and sends its request,
    // with no parameters in front.
    EXPECT_FALSE(panel->insoleManualMode());
    EXPECT_EQ(order, std::vector<std::string>{"generate"});
}

TEST_F(TrimLineConnectorTest, KindZeroOrNoContextConnectsNothingAndAGonePageIsSafe)
{
    wire(0);
    // With kind 0 the buttons still exist and can be clicked, but the clicks have no connection to
    // travel through.
    EXPECT_EQ(panel->trimLineKind(), 0);
    panel->legPickButton()->click();
    panel->helmetToggle()->click();
    EXPECT_TRUE(order.empty());
    // Without a context the call must stop before it touches the panel: the kind stays 0 although
    // 2 was asked for.
    app::TrimLineUiConnector::wire(panel.get(), 2, bus, nullptr);
    EXPECT_EQ(panel->trimLineKind(), 0);

    wire(2);
    // Only the page goes away; the context given to wire lives on, so its end cannot be what cuts
    // the answers off. The two publishes below must cope with a panel that is gone.
    panel.reset();
    bus.publish(TrimLineReadyEvent{true, "leg_lines_status_ready", TrimLinePresenceCreated});
    bus.publish(TrimLineRefStateEvent{1, 1, true});
    EXPECT_TRUE(order.empty()) << "answers after the page is gone reach nothing";
}

TEST_F(TrimLineConnectorTest, CrownCircleBoxShowsForHelmetLinesAndItsHeightResetsSilently)
{
    // Two binders share this panel: the crop binder carries the crown circle's events, and wire
    // supplies the kind that decides whether its box may show.
    app::CropConnectionBinder::bind(panel.get(), &bus, nullptr, &context);
    std::vector<bool> autoEnabled;
    std::vector<double> offsets;
    bus.subscribe<tools::crop::CropCircleAutoEnabledEvent>(
        [&autoEnabled](tools::crop::CropCircleAutoEnabledEvent& e) { autoEnabled.push_back(e.enabled); });
    bus.subscribe<tools::crop::CropCircleHeightOffsetEvent>(
        [&offsets](tools::crop::CropCircleHeightOffsetEvent& e) { offsets.push_back(e.deltaMm); });

    // Support is announced before the kind is known. It has to be remembered, since wire(1)
    // reveals the box below without a second announcement.
    bus.publish(tools::crop::CropCircleCutSupportedEvent{true});
    EXPECT_TRUE(panel->crownCircleBox()->isHidden()) << "no box before the helmet kind";
    wire(1);
    EXPECT_FALSE(panel->crownCircleBox()->isHidden());
    EXPECT_TRUE(panel->crownCircleBox()->isChecked());
    panel->crownCircleBox()->setChecked(false);
    // Exactly one entry, so revealing the box in its checked state was not announced as a change
    // by the user.
    EXPECT_EQ(autoEnabled, std::vector<bool>{false});

    panel->crownHeightSlider()->setValue(25);
    EXPECT_EQ(offsets, std::vector<double>{25.0});
    order.clear();
    panel->helmetToggle()->click();
    // Toggling the helmet line returns the height from 25 to 0. The offsets list still holds only
    // the 25.0, so the reset must not go out as a new offset.
    EXPECT_EQ(panel->crownHeightSlider()->value(), 0);
    EXPECT_EQ(offsets.size(), 1u) << "the reset announces nothing";
    EXPECT_EQ(order, std::vector<std::string>{"toggle"});

    bus.publish(tools::crop::CropCircleCutSupportedEvent{false});
    EXPECT_TRUE(panel->crownCircleBox()->isHidden());
}
