/*
 * Binds the ring and flange pages to a bare event bus with no handler behind it, and checks which
 * events their buttons publish and in what order. The fixture owns the bus and a shared list of
 * names; subscriptions append to that list as events arrive, so comparing it with the expected
 * list checks order and count together. Events whose contents matter get their own subscriptions
 * that copy out the values.
 */
#include "app/connections/FlangeConnectionBinder.h"
#include "app/connections/RingConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "support/TestEnvironment.h"
#include "ui/panels/RingEvents.h"
#include "ui/panels/RingTool.h"
#include "workspace/FlangeEvents.h"
#include "workspace/FlangeTool.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>

#include <string>
#include <vector>

using namespace fendral;

namespace {

class PageBinders : public ::testing::Test {
protected:
    // Notes the given name each time an E is published. The name is captured by value because the
    // subscription outlives this call.
    template <typename E> void record(const std::string& name)
    {
        bus.subscribe<E>([this, name](E&) { order.push_back(name); }, core::SubscriptionLifetime::Application);
    }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    std::vector<std::string> order;
};

TEST_F(PageBinders, RingRequestsBecomeTheirEventsAndDeactivationPublishesNothing)
{
    ui::RingTool ring;
    // The ring binder takes the bus as its third argument, while the flange binder takes it as its
    // second.
    app::RingConnectionBinder::bind(&ring, nullptr, &bus, nullptr);
    record<ui::RingToolActivateRequestedEvent>("activate");
    record<ui::RingSingleAddRequestedEvent>("add");
    record<ui::ApplyConstrictionRequestedEvent>("apply");
    // Starts at 0 so that the -1 expected below can only come from a delivered delete event. With
    // no ring in the table, that is the id Remove sends.
    int deleted = 0;
    bus.subscribe<ui::RingDeleteRequestedEvent>([&deleted](ui::RingDeleteRequestedEvent& e) { deleted = e.ringId; },
                                                core::SubscriptionLifetime::Application);
    double constriction = -1.0;
    bus.subscribe<ui::RingConstrictionValueChangedEvent>(
        [&constriction](ui::RingConstrictionValueChangedEvent& e) { constriction = e.value; },
        core::SubscriptionLifetime::Application);

    ring.activateButton()->click();
    ring.activateButton()->click(); // deactivation goes to the controller only
    ring.addButton()->click();
    ring.removeButton()->click();
    ring.applyButton()->click();
    ring.percentSlider()->setValue(17);
    // A second "activate" here would mean that switching the tool off had been published too.
    // Delete and constriction are left out because they are not recorded in this list.
    const std::vector<std::string> expected = {"activate", "add", "apply"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(deleted, -1);
    EXPECT_DOUBLE_EQ(constriction, 17.0);
}

TEST_F(PageBinders, FlangeEdgeSelectionSwitchesTheToolFirstAndReportsTheRegions)
{
    workspace::FlangeTool flange;
    app::FlangeConnectionBinder::bind(&flange, &bus, nullptr, nullptr);
    bus.subscribe<core::ActiveToolChangedEvent>(
        [this](core::ActiveToolChangedEvent& e) { order.push_back("tool " + std::to_string(e.toolId)); },
        core::SubscriptionLifetime::Application);
    record<workspace::SelectFlangeEdgesRequestedEvent>("select");
    record<workspace::ApplyFlangeRequestedEvent>("apply");
    std::vector<workspace::FlangeRegionChangedEvent> reports;
    bus.subscribe<workspace::FlangeRegionChangedEvent>(
        [&reports](workspace::FlangeRegionChangedEvent& e) { reports.push_back(e); },
        core::SubscriptionLifetime::Application);

    flange.selectEdgesButton()->click();
    flange.applyButton()->click();
    // The tool change must precede the selection request, so that the edge tool is active when the
    // request arrives.
    const std::vector<std::string> expected = {"tool 11", "select", "apply"};
    EXPECT_EQ(order, expected);
    // The two clicks together give exactly one region report, holding one region that ends at 360
    // degrees.
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].regions.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].regions[0].endDeg, 360.0);
    EXPECT_EQ(reports[0].settings.profileSegments, 12);
}

} // namespace
