// The strap slot page wired to the real strap slot handler: the page's clicks reach the
// handler (tool mode first), picks from the view become rows, Apply cuts the working mesh.
#include "ScanCorpus.h"
#include "SplintWiringSupport.h"
#include "app/connections/SplintConnectionBinders.h"
#include "core/commands/CommandManager.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/splint/StrapSlotHandler.h"
#include "ui/panels/StrapSlotTool.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace fendral;

// Places two slots, removes one and cuts the other, comparing the page's rows with the handler's
// list on the way.
TEST(SplintStrapWiring, PageClicksPlaceRemoveAndApplySlotsThroughTheHandler)
{
    test::guiApp();
    splint_wiring::WiredWorkspace w(corpus::flatGrid(60));
    auto& testBus = w.testBus;
    auto& workspace = w.workspace;
    auto& manager = w.manager;
    const tools::splint::SplintToolDeps deps = w.deps();
    tools::splint::StrapSlotHandler handler(deps);
    handler.subscribeEvents();
    // Recording starts before the page is shown, because showing it switches the tool mode and a
    // later recorder would miss that event.
    auto modes = testBus.record<core::ActiveToolChangedEvent>();
    ui::StrapSlotTool page;
    app::SplintStrapConnectionBinder::bind(&page, testBus.bus.get(), nullptr, nullptr);
    page.show();
    QTest::qWait(20);
    ASSERT_FALSE(modes->empty());
    EXPECT_EQ(modes->back().toolId, core::ToolStrapSlot);
    EXPECT_TRUE(handler.isActive());

    // Each pick is preceded by its own click on Add. The two slots lie on opposite sides of x = 0,
    // so the centre that is left later tells which one was removed.
    for (const double x : {-15.0, 15.0}) {
        QTest::mouseClick(page.addSlotButton(), Qt::LeftButton);
        testBus.bus->publish(viewport::MeshPickedForSlotEvent{{{x, 0.0, 0.0}, 0}});
    }
    ASSERT_EQ(page.slotList()->count(), 2);
    ASSERT_EQ(handler.slotList().size(), 2u);
    // Selecting the row makes slot 0, the one at x = -15, active in the handler, so Remove must
    // take that one and leave the slot at 15.
    page.slotList()->setCurrentRow(0);
    EXPECT_EQ(handler.activeSlot(), 0);
    QTest::mouseClick(page.removeButton(), Qt::LeftButton);
    ASSERT_EQ(handler.slotList().size(), 1u);
    EXPECT_EQ(handler.slotList()[0].center[0], 15.0);
    EXPECT_EQ(page.slotList()->count(), 1) << "the rows follow the handler's list";

    // Copied before Apply, as the cut changes the working mesh itself.
    const std::vector<double> before = workspace.workingPoints();
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    // Applying empties the list on both sides, so slots already cut are not left to be cut again.
    EXPECT_EQ(page.slotList()->count(), 0);
    EXPECT_TRUE(handler.slotList().empty());
    EXPECT_NE(workspace.workingPoints(), before);
    EXPECT_EQ(manager.undoStack().size(), 1u);
}
