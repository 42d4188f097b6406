/*
 * Runs the mold page against a real handler, from drawing a trim loop to confirming the mold, and
 * checks how workspace types change the page's layout. Clicks travel through the binder and the
 * bus to the handler, whose answers come back the same way and switch the page's panels and
 * buttons. Applying starts a task whose result arrives through a manually run dispatcher, so a
 * test must wait for the task and then run the dispatcher before it looks at the preview.
 */
#include "app/connections/MoldConnectionBinder.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/mold/MoldToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/mold/MoldEvents.h"
#include "tools/mold/MoldHandler.h"
#include "tools/trimlines/MoldTrimLineStrategies.h"
#include "ui/panels/MoldTool.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::mold;

namespace {

// Member order matters here. The application comes first because widgets need one, and the bus
// precedes the workspace and history that take its pointer. The handler is given raw pointers to
// these members, so it is declared after them and destroyed before them.
struct MoldPageRig {
    MoldPageRig()
    {
        MoldHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        deps.dispatcher = &dispatcher;
        handler = std::make_unique<MoldHandler>(deps);
        handler->subscribeEvents();
        app::MoldConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
        // A widget's isVisible() is true only when its window is shown, so the visibility checks
        // depend on this call.
        page.show();
    }

    // Adds nine points at 45 degree steps on a circle of radius 45, the cylinder's own radius. The
    // ninth has i % 8 == 0 and so repeats the first point, (45, 0, z), which closes the loop.
    void drawLoop(double z)
    {
        for (int i = 0; i <= 8; ++i) {
            const double a = 2.0 * M_PI * (i % 8) / 8.0;
            handler->addLoopPoint({45.0 * std::cos(a), 45.0 * std::sin(a), z}, MoldHandler::kMarkerRadius);
        }
    }

    QCoreApplication* application = test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace{corpus::openCylinder(45.0, 300.0, 121, 96), events.bus.get()};
    core::CommandManager history{events.bus.get()};
    test::ManualDispatcher dispatcher;
    std::shared_ptr<std::vector<core::ActiveToolChangedEvent>> tools = events.record<core::ActiveToolChangedEvent>();
    std::unique_ptr<MoldHandler> handler;
    ui::MoldTool page;
};

} // namespace

TEST(MoldConnectionBinder, ThePageDrivesTheHandlerFromDrawingToConfirm)
{
    MoldPageRig rig;
    QTest::mouseClick(rig.page.manualHeader(), Qt::LeftButton);
    QTest::mouseClick(rig.page.activateButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.handler->isActive());
    ASSERT_FALSE(rig.tools->empty());
    EXPECT_EQ(rig.tools->front().toolId, core::ToolMold);
    EXPECT_FALSE(rig.page.applyButton()->isEnabled());

    rig.drawLoop(150.7);
    ASSERT_TRUE(rig.handler->loopClosed());
    EXPECT_TRUE(rig.page.applyButton()->isEnabled());
    QTest::mouseClick(rig.page.sideBButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.handler->raiseSeedSide());
    QTest::mouseClick(rig.page.sideAButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.handler->raiseSeedSide());

    const std::vector<double> before = rig.workspace.workingPoints();
    QTest::mouseClick(rig.page.applyButton(), Qt::LeftButton);
    // The result has not been dispatched yet, so the page must still show that it is computing.
    EXPECT_TRUE(rig.page.computingPanel()->isVisible());
    rig.handler->waitForTask();
    rig.dispatcher.runAll();
    ASSERT_TRUE(rig.handler->previewing());
    EXPECT_FALSE(rig.page.computingPanel()->isVisible());
    EXPECT_TRUE(rig.page.previewPanel()->isVisible());

    // Back leaves the preview but keeps the loop, which is why Apply can be clicked again without
    // redrawing.
    QTest::mouseClick(rig.page.backButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.handler->previewing());
    EXPECT_TRUE(rig.page.applyButton()->isVisible());
    QTest::mouseClick(rig.page.applyButton(), Qt::LeftButton);
    rig.handler->waitForTask();
    rig.dispatcher.runAll();
    QTest::mouseClick(rig.page.confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.handler->previewing());
    EXPECT_FALSE(rig.page.previewPanel()->isVisible());
    EXPECT_FALSE(rig.page.applyButton()->isEnabled()) << "the loop went with the confirm";
    // Confirm changes the mesh as one history entry: a single undo brings back exactly the points
    // saved before the first Apply.
    EXPECT_NE(rig.workspace.workingPoints(), before);
    ASSERT_TRUE(rig.history.undo());
    EXPECT_EQ(rig.workspace.workingPoints(), before);
}

TEST(MoldConnectionBinder, TheLegLayoutAndTheLandmarkCountComeFromTheHandler)
{
    MoldPageRig rig;
    rig.handler->configureForWorkspace("Lower Extremity");
    // isHidden() reads the widget's own flag, so the layout is checked whether or not its parents
    // are on screen.
    EXPECT_FALSE(rig.page.legShapeGroup()->isHidden());
    EXPECT_EQ(rig.page.pickButton()->text(), core::Lang::s("leg_lines_pick_ref"));
    QTest::mouseClick(rig.page.pickButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.handler->pickingLandmarks());
    EXPECT_EQ(rig.page.statusLabel()->text(), QString::fromStdString(rig.handler->landmarkPrompt(0)));
    EXPECT_FALSE(rig.page.generateButton()->isEnabled());
    rig.handler->pickLandmarkAt({0.0, 45.0, 250.0});
    EXPECT_TRUE(rig.page.generateButton()->isEnabled());
    // This layout needs one landmark, so the single pick above already gives "1 of 1" and enables
    // generating.
    EXPECT_EQ(rig.page.pointsLabel()->text(), core::Lang::s("ort_mold_points_picked_ready").arg(1).arg(1));

    rig.handler->configureForWorkspace("AFO");
    EXPECT_TRUE(rig.page.legShapeGroup()->isHidden());
    EXPECT_FALSE(rig.page.afoTypeRow()->isHidden());
    // Choosing a type in the combo box replaces the handler's strategy, and the status line then
    // names the new one.
    rig.page.afoTypeCombo()->setCurrentIndex(1);
    EXPECT_EQ(rig.handler->strategy()->name(), "AFO PLS");
    EXPECT_EQ(rig.page.statusLabel()->text(), core::Lang::s("ort_mold_trim_type_selected").arg("AFO PLS"));
}
