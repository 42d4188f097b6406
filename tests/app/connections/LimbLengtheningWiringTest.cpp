/*
 * Drives the real page with clicks and value changes, then compares the handler's state, the mesh
 * and the page's labels. Entering the workflow step comes first because it gives the page its
 * range. Later expectations build on the mesh left by earlier clicks.
 */
#include "app/connections/LimbLengtheningConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/limb/lengthening/LimbLengtheningHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <vtkPolyData.h>

using namespace fendral;

// The limb lengthening page, its binder and the handler on one bus: the page follows the
// handler's range, its edits move the plate, and Apply lengthens the working mesh.
TEST(LimbLengtheningWiring, ThePageDrivesTheHandlerAndShowsItsAnswers)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::limbTube(30.0, 200), events.bus.get());
    core::CommandManager history(events.bus.get());
    tools::limb::LimbLengtheningHandler handler(tools::limb::LimbLengtheningHandlerDeps{
        events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}});
    handler.subscribeToEvents();
    ui::LimbLengtheningTool page;
    app::LimbLengtheningConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);

    events.bus->publish(workspace::WorkflowStepEnteredEvent{"LE", "limb_lengthening"});
    // The slider counts tenths, so a tube 200 high gives 2000, and the cut starts halfway up at
    // 100.
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 2000);
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->value(), 100.0);

    page.cutHeightSlider()->setValue(600);
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 60.0);
    page.lengtheningBox()->setValue(20.0);
    EXPECT_DOUBLE_EQ(handler.amount(), 20.0);
    page.applyButton()->click();
    double bounds[6];
    workspace.working()->polyData->GetBounds(bounds);
    // The height is measured on the mesh itself: 200 + 20 = 220.
    EXPECT_NEAR(bounds[5] - bounds[4], 220.0, 1e-6);
    EXPECT_EQ(page.statusLabel()->text(),
              core::Lang::s("ll_status_applied").arg(core::measure::formatLengthFixed(20.0)));
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 2200);

    // No value was edited since the first Apply, so a second click has no lengthening left to do.
    page.applyButton()->click();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ll_status_nothing_to_apply"));

    page.resetButton()->click();
    // Reset centres the cut on the lengthened mesh, 220 / 2 = 110, not on the earlier 100.
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->value(), 110.0);
    EXPECT_DOUBLE_EQ(page.lengtheningBox()->value(), 5.0);
}
