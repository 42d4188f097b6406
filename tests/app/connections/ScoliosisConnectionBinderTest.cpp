/*
 * Exercises the scoliosis panel, its binder and its handler together through landmark picking,
 * alignment and the cancelling of long builds. Button clicks become requests on the bus, simulated
 * view picks feed the handler, and its state events set the panel's active button and texts. Busy
 * events are published by the tests themselves, so the cancel buttons are checked without running
 * a real build. The helpers find widgets by property or label text, so the tests do not depend on
 * the panel's inner layout.
 */
#include "app/connections/ScoliosisConnectionBinder.h"

#include "ScoliosisWiredPanel.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

using namespace fendral;
using Panel = fendral::scoliosis::ui::ScoliosisClinicalPanel;

namespace {

namespace sc = fendral::scoliosis;
namespace fx = fendral::scoliosis::fixture;

// Searches all nested buttons for the one whose "tutorialId" property equals the given id. A
// button without the property reads as an empty string and is passed over. Returns null when
// nothing matches, so callers check the result before using it.
QPushButton* buttonOf(Panel& panel, const char* tutorialId)
{
    for (QPushButton* button : panel.findChildren<QPushButton*>()) {
        if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
            return button;
    }
    return nullptr;
}

// Looks for the text as a part of any label in the panel. Hidden labels count too, so a match
// shows that the text was set, not that it is on screen.
bool showsText(Panel& panel, const QString& part)
{
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->text().contains(part))
            return true;
    }
    return false;
}

// The wired panel, with the requests it sends noted in order.
struct Wired : test::ScoliosisWiredPanel {
    // Both subscriptions append to this one list, so it keeps the order between tool changes and
    // pick requests, for example "tool 62" and then "pick 0".
    std::vector<std::string> heard;

    Wired()
    {
        events.bus->subscribe<core::ActiveToolChangedEvent>(
            [this](core::ActiveToolChangedEvent& e) { heard.push_back("tool " + std::to_string(int(e.toolId))); });
        events.bus->subscribe<sc::ScoliosisLandmarkPickRequestedEvent>(
            [this](sc::ScoliosisLandmarkPickRequestedEvent& e) { heard.push_back("pick " + std::to_string(e.which)); });
    }
    // Stands in for a click in the 3D view by publishing the event that carries the picked
    // position. It names no landmark: the handler assigns the point to whichever landmark is being
    // picked.
    void pickedOnTheView(const sc::Vec3& p)
    {
        viewport::ScoliosisPointPickedEvent picked;
        picked.position = p;
        events.bus->publish(picked);
    }
};

TEST(ScoliosisConnectionBinder, ThreeRequiredPicksFromThePanelAlignAndThePanelShowsIt)
{
    Wired w;
    QPushButton* c7Button = buttonOf(*w.panel, "tutorial.scoliosis.lmC7");
    QPushButton* align = buttonOf(*w.panel, "tutorial.scoliosis.alignButton");
    ASSERT_TRUE(c7Button && align);
    EXPECT_FALSE(align->isEnabled());
    c7Button->click();
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ(w.heard, (std::vector<std::string>{"tool 62", "pick 0"})) << "the view switches to picking first";
    EXPECT_EQ(w.handler->pickingLandmark(), 0);
    EXPECT_EQ(w.panel->activeLandmark(), 0);
    EXPECT_TRUE(showsText(*w.panel, core::Lang::s("scs_pick_landmark_prompt").arg("C7")));

    const sc::UserLandmarks lm = fx::torsoLandmarks(fx::TorsoShape{});
    // Picks landmarks 0, 1 and 2 with a single button click before them. After pick 0 the active
    // landmark is 1, after pick 1 it is 2, and after the last one it is -1, meaning none is armed.
    for (int i = 0; i < 3; ++i) {
        w.pickedOnTheView(lm.points[std::size_t(i)]);
        if (i < 2)
            EXPECT_EQ(w.panel->activeLandmark(), i + 1) << "the guided sequence arms the next button";
    }
    EXPECT_TRUE(w.handler->aligned());
    EXPECT_EQ(w.panel->activeLandmark(), -1);
    EXPECT_TRUE(align->isEnabled()) << "re-align is offered once the three are placed";
    EXPECT_TRUE(showsText(*w.panel, core::Lang::s("scg_app_aligned_set_ready")));
    EXPECT_TRUE(showsText(*w.panel, QStringLiteral("→ 0°"))) << "the obliquity that was corrected";
    // Compares just the first 12 characters of the status text, so whatever follows them is free
    // to differ.
    EXPECT_TRUE(showsText(*w.panel, core::Lang::s("scs_align_done").left(12))) << "the step's status line";
}

TEST(ScoliosisConnectionBinder, UncheckingAPickSendsOnlyTheRequestAndAGonePanelIsNotTouched)
{
    Wired w;
    QPushButton* c7Button = buttonOf(*w.panel, "tutorial.scoliosis.lmC7");
    c7Button->click();
    // Drops the entries from the first click, so that the list below holds what the second click
    // sends and nothing else.
    w.heard.clear();
    c7Button->click();
    // Clicking the armed button again switches it off. The request carries -1 to end picking, and
    // no tool change goes with it.
    EXPECT_EQ(w.heard, (std::vector<std::string>{"pick -1"}));
    EXPECT_EQ(w.handler->pickingLandmark(), -1);

    // Destroys the panel while the binder's subscriptions stay on the bus, so the events published
    // below reach them with no panel to update.
    w.panel.reset();
    // Subscribed after the binder: each late answer passes the binder's handler (which finds
    // no panel) and goes on to the next subscriber.
    int deliveredAfterBinder = 0;
    w.events.bus->subscribe<sc::ScoliosisLandmarkStateEvent>(
        [&](sc::ScoliosisLandmarkStateEvent&) { ++deliveredAfterBinder; });
    w.events.bus->subscribe<sc::ScoliosisStepStatusEvent>(
        [&](sc::ScoliosisStepStatusEvent&) { ++deliveredAfterBinder; });
    w.events.bus->subscribe<sc::ScoliosisAlignedEvent>([&](sc::ScoliosisAlignedEvent&) { ++deliveredAfterBinder; });
    sc::ScoliosisLandmarkStateEvent state;
    state.placed.assign(10, true);
    state.ready = true;
    w.events.bus->publish(state);
    w.events.bus->publish(sc::ScoliosisStepStatusEvent{1, true, "late"});
    w.events.bus->publish(sc::ScoliosisAlignedEvent{true, 1, 2, "late"});
    // Three events were published, one of each type, so a count of 3 means that each got past the
    // binder exactly once.
    EXPECT_EQ(deliveredAfterBinder, 3) << "answers after the panel is gone are dropped without stopping delivery";
}

} // namespace

namespace {

// While the shell is built the final step shows Cancel, and its click reaches the handler's
// bus as the cancel request; once the build ends Cancel is gone again.
TEST(ScoliosisConnectionBinder, TheShellBuildsCancelButtonShowsWhileBusyAndSendsTheRequest)
{
    Wired w;
    int cancels = 0;
    w.events.bus->subscribe<sc::ScoliosisShellCancelRequestedEvent>(
        [&cancels](sc::ScoliosisShellCancelRequestedEvent&) { ++cancels; });
    QPushButton* cancel = buttonOf(*w.panel, "tutorial.scoliosis.cancelShellButton");
    ASSERT_NE(cancel, nullptr);
    // Checks the button's own hidden flag. isVisible() would also depend on whether the panel and
    // its parents are shown.
    EXPECT_TRUE(cancel->isHidden());
    w.events.bus->publish(sc::ScoliosisShellBusyEvent{true});
    EXPECT_FALSE(cancel->isHidden());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    // The cancel click alone does not end the busy state in this test; the button goes away when
    // the event with false arrives.
    w.events.bus->publish(sc::ScoliosisShellBusyEvent{false});
    EXPECT_TRUE(cancel->isHidden());
}

} // namespace

namespace {

// While the mould export runs its box shows Cancel and the export button is off; the click
// reaches the handler's bus as the mould's own cancel request, not the shell's.
TEST(ScoliosisConnectionBinder, TheMouldExportsCancelButtonShowsWhileBusyAndSendsTheRequest)
{
    Wired w;
    int mouldCancels = 0;
    int shellCancels = 0;
    w.events.bus->subscribe<sc::ScoliosisMouldCancelRequestedEvent>(
        [&mouldCancels](sc::ScoliosisMouldCancelRequestedEvent&) { ++mouldCancels; });
    w.events.bus->subscribe<sc::ScoliosisShellCancelRequestedEvent>(
        [&shellCancels](sc::ScoliosisShellCancelRequestedEvent&) { ++shellCancels; });
    QPushButton* cancel = buttonOf(*w.panel, "tutorial.scoliosis.cancelMouldButton");
    QPushButton* exportMould = buttonOf(*w.panel, "tutorial.scoliosis.exportMouldButton");
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(exportMould, nullptr);
    EXPECT_TRUE(cancel->isHidden());
    // The shell's busy state is raised first and lowered again, which shows that the two builds
    // are tracked separately and that the mould's button does not react to the wrong one.
    w.events.bus->publish(sc::ScoliosisShellBusyEvent{true});
    EXPECT_TRUE(cancel->isHidden()) << "the shell build is not the mould export";
    w.events.bus->publish(sc::ScoliosisShellBusyEvent{false});
    w.events.bus->publish(sc::ScoliosisMouldBusyEvent{true});
    EXPECT_FALSE(cancel->isHidden());
    EXPECT_FALSE(exportMould->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Counting both kinds of request shows where the click went: one for the mould and none for
    // the shell.
    EXPECT_EQ(mouldCancels, 1);
    EXPECT_EQ(shellCancels, 0);
    w.events.bus->publish(sc::ScoliosisMouldBusyEvent{false});
    EXPECT_TRUE(cancel->isHidden());
}

} // namespace
