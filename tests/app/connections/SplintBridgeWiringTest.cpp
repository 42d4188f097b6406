// The bridge page wired to the real bridge handler: Select Edges starts the rim picks, the
// view's picks select both arcs, Preview and Apply answer on the page.
#include "ScanCorpus.h"
#include "SplintWiringSupport.h"
#include "app/connections/SplintConnectionBinders.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/SplintToolIds.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "ui/panels/SplintBridgeTool.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace fendral;

TEST(SplintBridgeWiring, SelectEdgesPreviewAndApplyReachTheHandlerAndItsAnswersThePage)
{
    test::guiApp();
    splint_wiring::WiredWorkspace w(corpus::openCylinder(30.0, 60.0, 30, 64));
    tools::splint::SplintBridgeHandler handler(w.deps());
    handler.subscribeEvents();
    auto tools = w.testBus.record<core::SetActiveToolEvent>();
    ui::SplintBridgeTool page;
    app::SplintBridgeConnectionBinder::bind(&page, w.testBus.bus.get(), nullptr, nullptr);
    page.show();

    QTest::mouseClick(page.pickButton(), Qt::LeftButton);
    EXPECT_EQ(handler.stage(), 1);
    ASSERT_FALSE(tools->empty());
    EXPECT_EQ(tools->back().toolId, core::ToolSplintBridgePicker);
    // Two arcs along the top rim, one each side of the shared middle point.
    for (const double degrees : {60.0, 0.0, -60.0}) {
        const double a = degrees * 3.14159265358979323846 / 180.0;
        // The view's click on the rim; without a view the handler takes the surface point.
        w.testBus.bus->publish(
            viewport::BridgeSegmentClickedEvent{0.0, 0.0, true, {30.0 * std::cos(a), 30.0 * std::sin(a), 60.0}});
    }
    EXPECT_EQ(handler.stage(), 4);
    EXPECT_FALSE(page.pickButton()->isChecked());

    QTest::mouseClick(page.previewButton(), Qt::LeftButton);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_bridge_status_preview_ready"));
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_bridge_status_applied"));
    EXPECT_EQ(w.manager.undoStack().size(), 1u);
    EXPECT_EQ(handler.stage(), 0);
}
