/*
 * Checks that the contrast button shows the state reported on the bus, not the one a click gives
 * it. A click publishes a toggle request, a subscriber in the test answers with a chosen state,
 * and the button must follow that answer.
 */
#include "app/connections/ImportToolConnectionBinder.h"
#include "core/events/EventBus.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/MeshEvents.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ImportTool.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace fendral;
using namespace fendral::app;

TEST(ImportContrastButton, AClickAsksForTheToggleAndTheButtonFollowsTheAnsweredState)
{
    test::guiApp();
    core::EventBus bus;
    ui::ImportTool panel;
    ImportToolConnectionBinder::bind(&panel, &bus, nullptr, nullptr);
    QPushButton* button = panel.contrastButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isChecked());

    // Without a scan the colouring stays off, and the button says so.
    int toggles = 0;
    bool answer = false;
    bus.subscribe<viewport::ContrastColorToggleRequestedEvent>([&](viewport::ContrastColorToggleRequestedEvent&) {
        // The answer is published inside the handling of the request, so it has reached the panel
        // by the time click() returns.
        ++toggles;
        bus.publish(mesh::ContrastColorChangedEvent{answer});
    });
    // A checkable button checks itself when clicked, so the false answer has to set it back.
    button->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(button->isChecked());

    answer = true;
    button->click();
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(button->isChecked());

    // The C key's toggle reaches the button too, and setting the state asks for nothing.
    bus.publish(mesh::ContrastColorChangedEvent{false});
    EXPECT_FALSE(button->isChecked());
    panel.setContrastColorChecked(true);
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(toggles, 2);

    // A newly loaded mesh clears the button without a contrast event.
    bus.publish(mesh::DefaultMeshLoadedEvent{"/scans/next.ply", "/scans/next.ply"});
    EXPECT_FALSE(button->isChecked());
}
