/*
 * Drives a RingTool page from both ends: events published on a bus, and edits made in its table,
 * target box, slider and button. The RingPage fixture owns both bus and page, attaches one to the
 * other and counts the page's requests for state. A test typically publishes, lets queued work run
 * with settle(), then reads the widgets or the signals caught by a QSignalSpy. For the selected
 * ring, the original circumference, the constriction in percent and the resulting circumference
 * have to agree.
 */
#include "ui/panels/RingTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Runs the event loop several times, because work done in one pass may post more for the next.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class RingPage : public ::testing::Test {
protected:
    RingPage()
    {
        // Registered before the page attaches, so that a request made during subscribeToEvents()
        // is already counted.
        bus.subscribe<RingUiStateRequestedEvent>([this](RingUiStateRequestedEvent&) { ++stateRequests; },
                                                 core::SubscriptionLifetime::Application);
        page.subscribeToEvents(&bus);
        settle();
    }

    // A ring of 300 mm at 10 %, selected, between two others.
    void showThreeRings()
    {
        // Each entry holds id, original circumference, percent, resulting circumference and
        // whether it is selected. The figures agree: 300 * (1 - 0.10) = 270 and 200 * (1 - 0.05) =
        // 190.
        bus.publish(RingUiStateChangedEvent{
            {{1, 250.0, 0.0, 250.0, false}, {2, 300.0, 10.0, 270.0, true}, {3, 200.0, 5.0, 190.0, false}}});
        settle();
    }

    void confirmTarget(double mm)
    {
        page.targetBox()->setValue(mm);
        emit page.targetBox()->editingFinished();
    }

    // Declaration order matters: the application must exist before the page, a widget, is built,
    // and the page is destroyed before the bus it is subscribed to.
    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    RingTool page;
    int stateRequests = 0;
};

TEST_F(RingPage, NoRingsShowOneEmptyRowAndADisabledTarget)
{
    EXPECT_EQ(stateRequests, 1);
    QTableWidget* table = page.table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), core::Lang::s("ring_empty"));
    for (int column = 1; column < 4; ++column) {
        EXPECT_EQ(table->item(0, column)->text(), "-");
        EXPECT_FALSE(table->item(0, column)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_FALSE(page.targetBox()->isEnabled());
    EXPECT_EQ(page.targetBox()->maximum(), 0.0);
}

TEST_F(RingPage, TheSelectedRingSetsTheTargetCircumference)
{
    showThreeRings();
    EXPECT_EQ(page.table()->rowCount(), 3);
    EXPECT_EQ(page.table()->currentRow(), 1);
    EXPECT_TRUE(page.targetBox()->isEnabled());
    // A constriction only narrows the ring, so its original 300 mm is the upper limit of the
    // target.
    EXPECT_DOUBLE_EQ(page.targetBox()->maximum(), 300.0);
    EXPECT_NEAR(page.targetBox()->value(), 270.0, 1e-9);
    EXPECT_EQ(page.table()->item(1, 0)->text(), core::Lang::s("ring_row_fmt").arg(2));
}

TEST_F(RingPage, ATargetCircumferenceBecomesAClampedPercentage)
{
    showThreeRings();
    QSignalSpy values(&page, &RingTool::constrictionValueChanged);
    // (1 - 240 / 300) * 100 = 20 %, and the slider and the table cell have to follow the box.
    confirmTarget(240.0);
    ASSERT_EQ(values.count(), 1);
    EXPECT_NEAR(values.at(0).at(0).toDouble(), 20.0, 1e-9);
    EXPECT_EQ(page.percentSlider()->value(), 20);
    EXPECT_EQ(page.table()->item(1, 2)->text(), "20");

    confirmTarget(100.0); // 66.7 % asks more than the ring allows
    ASSERT_EQ(values.count(), 2);
    // 50 % is the upper limit, and the box is rewritten to 300 * 0.5 = 150 mm so that it shows
    // what was really applied.
    EXPECT_NEAR(values.at(1).at(0).toDouble(), 50.0, 1e-9);
    EXPECT_NEAR(page.targetBox()->value(), 150.0, 1e-9);

    // Zero sends nothing, and the box goes back to the circumference of the 50 % still in force.
    confirmTarget(0.0);
    EXPECT_EQ(values.count(), 2);
    EXPECT_NEAR(page.targetBox()->value(), 150.0, 1e-9);
}

TEST_F(RingPage, TypedConstrictionsAreClampedAndNonNumbersIgnored)
{
    showThreeRings();
    QSignalSpy values(&page, &RingTool::constrictionValueChanged);
    QSignalSpy selected(&page, &RingTool::ringSelectionChanged);
    // setText() reaches the page like a typed edit. The row was not the selected one, so the page
    // also selects it and reports ring id 3, not row 2; the target becomes 200 * 0.5 = 100 mm.
    page.table()->item(2, 2)->setText(QStringLiteral("75"));
    EXPECT_EQ(page.table()->item(2, 2)->text(), "50");
    ASSERT_EQ(values.count(), 1);
    EXPECT_DOUBLE_EQ(values.at(0).at(0).toDouble(), 50.0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 3);
    EXPECT_NEAR(page.targetBox()->value(), 100.0, 1e-9);

    page.table()->item(2, 2)->setText(QStringLiteral("abc"));
    EXPECT_EQ(page.table()->item(2, 2)->text(), "abc");
    EXPECT_EQ(values.count(), 1);
}

TEST_F(RingPage, LoadedPercentagesAreClampedAndRounded)
{
    showThreeRings();
    bus.publish(LoadRingConstrictionPercentageEvent{-5.0});
    settle();
    EXPECT_EQ(page.percentSlider()->value(), 0);
    bus.publish(LoadRingConstrictionPercentageEvent{12.6});
    settle();
    EXPECT_EQ(page.percentSlider()->value(), 13);
    // The slider takes whole percents, but the target is worked out from the unrounded 12.6 %:
    // 262.2 mm, where 13 % would give 261 mm.
    EXPECT_NEAR(page.targetBox()->value(), 300.0 * (1.0 - 0.126), 1e-9);
}

TEST_F(RingPage, ActiveToolChecksTheButtonWithoutAskingForActivation)
{
    QSignalSpy activate(&page, &RingTool::ringActivateRequested);
    // No settle() here: the button has to be right as soon as publish() returns.
    bus.publish(core::ActiveToolChangedEvent{core::ToolConstriction});
    EXPECT_TRUE(page.activateButton()->isChecked());
    EXPECT_EQ(page.activateButton()->text(), core::Lang::s("ring_tool_active"));
    EXPECT_EQ(activate.count(), 0);
    bus.publish(core::ActiveToolChangedEvent{core::ToolSculpt});
    EXPECT_FALSE(page.activateButton()->isChecked());

    QSignalSpy deactivate(&page, &RingTool::ringDeactivateRequested);
    page.activateButton()->click();
    page.activateButton()->click();
    EXPECT_EQ(activate.count(), 1);
    EXPECT_EQ(deactivate.count(), 1);
}

TEST_F(RingPage, LeavingTheStepKeepsTheSelectedRingsConstriction)
{
    showThreeRings();
    page.percentSlider()->setValue(30);
    // Created after the slider was moved, so that it hears the reset alone. Going back to 0 % must
    // stay silent, or the ring's 30 % could be overwritten.
    QSignalSpy values(&page, &RingTool::constrictionValueChanged);
    const int requestsBefore = stateRequests;
    bus.publish(mesh::workspaceStepChangedEvent{});
    settle();
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(page.percentSlider()->value(), 0);
    EXPECT_EQ(page.table()->rowCount(), 1);
    EXPECT_EQ(stateRequests, requestsBefore + 1);
}

TEST_F(RingPage, CompletedConstrictionShowsItsOutcome)
{
    bus.publish(ConstrictionCompletedEvent{true, 4, {}});
    settle();
    EXPECT_FALSE(page.statusLabel()->isHidden());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ring_status_applied").arg(4));
    bus.publish(ConstrictionCompletedEvent{false, 0, "ring_status_no_rings"});
    settle();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ring_status_no_rings"));
    bus.publish(ConstrictionCompletedEvent{false, 0, {}});
    settle();
    EXPECT_TRUE(page.statusLabel()->isHidden());
}

TEST_F(RingPage, UndoOrRedoClearsTheOutcomeOfTheLastApply)
{
    for (int round = 0; round < 2; ++round) {
        bus.publish(ConstrictionCompletedEvent{true, 5, {}});
        settle();
        ASSERT_FALSE(page.statusLabel()->isHidden());
        bus.publish(mesh::UndoRedoPerformedEvent{});
        settle();
        EXPECT_TRUE(page.statusLabel()->isHidden()) << "round " << round;
    }
    // An outcome that arrives after the undo in the same turn is shown: the two keep their order.
    bus.publish(mesh::UndoRedoPerformedEvent{});
    bus.publish(ConstrictionCompletedEvent{false, 0, "ring_status_no_rings"});
    settle();
    EXPECT_FALSE(page.statusLabel()->isHidden());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ring_status_no_rings"));
}

TEST_F(RingPage, SubscribingToAnotherBusDropsTheEarlierOne)
{
    core::EventBus next;
    page.subscribeToEvents(&next);
    settle();
    showThreeRings();
    EXPECT_EQ(page.table()->rowCount(), 1);
    bus.publish(core::ActiveToolChangedEvent{core::ToolRing});
    // ToolRing checks the button just as ToolConstriction does, so staying unchecked shows that
    // the old bus is no longer heard.
    EXPECT_FALSE(page.activateButton()->isChecked());
    next.publish(core::ActiveToolChangedEvent{core::ToolRing});
    EXPECT_TRUE(page.activateButton()->isChecked());
    // The page outlives this bus: it must leave it before the bus goes.
    page.subscribeToEvents(&bus);
}

} // namespace
