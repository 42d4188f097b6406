/*
 * Checks both directions between the finger rotation page and the event bus. What the user does on
 * the page goes out as request events, which the fixture writes as short strings into one shared
 * list, so a test can compare their content and their order at once. The other way, the tests
 * publish segment, tool and mode events and read the page's widgets. The tests publish tool and
 * mode changes by hand, and clear the list between stages so that a comparison covers the latest
 * action alone.
 */
#include "app/connections/FingerRotationConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/fingers/FingerToolIds.h"
#include "support/TestEnvironment.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "ui/panels/FingerRotationTool.h"
#include "viewport/NeighbourInputEvents.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

using namespace fendral;
namespace fr = fendral::tools::fingers;

namespace {

class FingerRotationBinderTest : public ::testing::Test {
protected:
    FingerRotationBinderTest()
    {
        app::FingerRotationConnectionBinder::bind(&page, &bus, nullptr);
        bus.subscribe<viewport::FingerRotationActivateRequestedEvent>(
            [this](viewport::FingerRotationActivateRequestedEvent& e) {
                order.push_back(std::string("activate ") + (e.enabled ? "on" : "off"));
            });
        bus.subscribe<viewport::FingerRotationSelectionToggleRequestedEvent>(
            [this](viewport::FingerRotationSelectionToggleRequestedEvent& e) {
                order.push_back(std::string("select ") + (e.enabled ? "on" : "off"));
            });
        bus.subscribe<fr::FingerRotationRegionSelectedEvent>([this](fr::FingerRotationRegionSelectedEvent& e) {
            order.push_back("target " + std::to_string(e.selectionId));
        });
        // The flag is written as a number, so a request to start adding a joint to segment 3 reads
        // "joint 1 3".
        bus.subscribe<fr::FingerRotationAddJointModeToggleRequestedEvent>(
            [this](fr::FingerRotationAddJointModeToggleRequestedEvent& e) {
                order.push_back("joint " + std::to_string(e.enabled) + " " + std::to_string(e.targetId));
            });
    }

    // Three segments have no parent (-1) and 8 is a piece of 3. Only 3 is reported as having
    // content, which makes it the one that can be rotated; 4 serves as the segment without
    // content.
    void addSegments()
    {
        bus.publish(fr::FingerRotationSelectionAddedEvent{1, -1, "Wrist", 45, 212, 191});
        bus.publish(fr::FingerRotationSelectionAddedEvent{3, -1, "Index", 249, 115, 22});
        bus.publish(fr::FingerRotationSelectionAddedEvent{4, -1, "Middle", 248, 113, 113});
        bus.publish(fr::FingerRotationSelectionAddedEvent{8, 3, "Index.1", 255, 150, 57});
        bus.publish(fr::FingerRotationSelectionContentChangedEvent{3, true});
    }

    // Members are built in this order: the application must exist before the page, which is a
    // widget, and the bus is destroyed after the page bound to it.
    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    ui::FingerRotationTool page;
    std::vector<std::string> order;
};

} // namespace

TEST_F(FingerRotationBinderTest, RotationOffGoesBackToSelectingAndTargetsFollowTheList)
{
    addSegments();
    ASSERT_EQ(page.segmentList()->count(), 4);
    // The rows run 1, 3, 8, 4, although 8 was announced last.
    EXPECT_EQ(page.rowOf(8), 2); // the piece sits under its parent
    EXPECT_TRUE(page.segmentsGroup()->title().contains("4"));

    page.segmentList()->setCurrentRow(page.rowOf(3));
    EXPECT_EQ(order, (std::vector<std::string>{"target 3", "select on"}));
    order.clear();
    ASSERT_TRUE(page.rotationToggle()->isEnabled());
    QTest::mouseClick(page.rotationToggle(), Qt::LeftButton);
    QTest::mouseClick(page.rotationToggle(), Qt::LeftButton);
    // Switching off sends "select on", not "activate off": leaving rotation means asking for the
    // selection tool.
    EXPECT_EQ(order, (std::vector<std::string>{"activate on", "select on"}));

    order.clear();
    page.rotationToggle()->setChecked(true);
    order.clear();
    // With rotation on, choosing a segment without content switches rotation off first.
    page.segmentList()->setCurrentRow(page.rowOf(4));
    // The first "select on" comes from the switch going off, before the target changes; the other
    // two are the usual pair for a chosen row.
    EXPECT_EQ(order, (std::vector<std::string>{"select on", "target 4", "select on"}));
}

TEST_F(FingerRotationBinderTest, ActiveToolAndModesReachThePageWithoutEchoes)
{
    addSegments();
    page.segmentList()->setCurrentRow(page.rowOf(3));
    order.clear();
    bus.publish(core::ActiveToolChangedEvent{core::ToolFingerRotation});
    EXPECT_TRUE(page.rotationToggle()->isChecked());
    bus.publish(core::ActiveToolChangedEvent{core::ToolFingerRotationSelection});
    EXPECT_FALSE(page.rotationToggle()->isChecked());
    // Following the announced tool must send nothing, or the page would request a tool change in
    // answer to each tool change.
    EXPECT_TRUE(order.empty());

    QToolButton* joint = page.jointButton(3);
    ASSERT_NE(joint, nullptr);
    joint->click();
    // Selecting is asked for before the joint mode, so the order of these two entries matters.
    EXPECT_EQ(order, (std::vector<std::string>{"select on", "joint 1 3"}));
    bus.publish(viewport::FingerRotationAddJointModeChangedEvent{true, 3});
    EXPECT_EQ(joint->text(), QStringLiteral("✓"));
    EXPECT_FALSE(page.jointButton(4)->isEnabled());

    bus.publish(viewport::FingerRotationLassoEditModeChangedEvent{true});
    EXPECT_FALSE(page.lassoEditGroup()->isHidden());
    EXPECT_FALSE(page.addRegionButton()->isEnabled());
    bus.publish(fr::FingerRotationSelectionRemovedEvent{8});
    EXPECT_EQ(page.segmentList()->count(), 3);
    bus.publish(fr::FingerRotationStatusEvent{"dropped"});
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("dropped"));
}
