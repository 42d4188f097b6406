/*
 * Takes the ring page through a whole session with the real ring tool: applying with no rings,
 * adding two, editing one, applying, applying again and removing one. Requests go from the page
 * over the bus to the tool, and the answers update the status line and the table. Some of this
 * work is queued in Qt's event loop, so the test settles the loop before it reads the page. Each
 * stage relies on the rings and selection left by the one before.
 */
#include "mesh/Ring.h"

#include "app/connections/RingConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/RingHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/RingSeating.h"
#include "support/TestEnvironment.h"
#include "tools/limb/ring/VtkRingTool.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/RingTool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include <vtkActor.h>

#include <cmath>

using namespace fendral;

namespace {

// The real ring page, its binder and the real ring tool on one bus, over a limb tube of
// radius 30 holding two rings.
struct RingPageWiring {
    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    commandtest::Workspace workspace{commandtest::limbTube(30.0, 120), &bus};
    core::CommandManager manager{&bus};
    std::unique_ptr<tools::limb::VtkRingTool> tool;
    ui::RingTool page;

    // The mesh module's ring handler and the tool subscribe before the page is bound, so they are
    // listening when the page's first requests go out. The last call lets start-up messages finish
    // before a test begins.
    RingPageWiring()
    {
        workspace.module.ringHandler()->subscribeToMeshEvents();
        tools::limb::RingToolDeps deps;
        deps.bus = &bus;
        deps.commandManager = &manager;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        tool = std::make_unique<tools::limb::VtkRingTool>(std::move(deps));
        tool->subscribeToEvents();
        app::RingConnectionBinder::bind(&page, nullptr, &bus, nullptr);
        page.subscribeToEvents(&bus);
        settle();
    }

    // Places a ring through the point (30, 0, z), which lies on the tube's surface because its
    // radius is 30. This goes straight to the ring handler, not through the page, so the actor has
    // to be added to the scene here.
    void addRing(std::int32_t id, double z)
    {
        const double at[3] = {30.0, 0.0, z};
        mesh::Ring* ring =
            mesh::addRingOnSurface(*workspace.module.ringHandler(), id, at, 2.0, workspace.working()->polyData);
        workspace.scene.addProp(ring->tube->actor);
    }

    // Runs the event loop three times, because handling one queued event can post another that a
    // single pass may leave waiting.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

TEST(RingPageWiring, ThePagesRequestsReachTheRingToolAndItsAnswersReachThePage)
{
    RingPageWiring w;
    w.page.applyButton()->click();
    RingPageWiring::settle();
    EXPECT_EQ(w.page.statusLabel()->text(), core::Lang::s("ring_status_no_rings"));
    EXPECT_DOUBLE_EQ(w.tool->entryTransitionDistance(), 25.0) << "the distance the page shows is the one applied";

    w.addRing(1, 90.0);
    w.addRing(2, 60.0);
    // The rings were added without the page's involvement, so it has to ask for the current state
    // before its table can list them.
    w.page.requestUiState(false);
    RingPageWiring::settle();
    ASSERT_EQ(w.page.table()->rowCount(), 2);

    w.page.table()->selectRow(1);
    RingPageWiring::settle();
    // Rows count from 0 and ring ids from 1 here, so row 1 is ring 2, and the slider edit below
    // lands on that ring.
    EXPECT_EQ(w.workspace.module.ringHandler()->currentRingId, 2);
    w.page.percentSlider()->setValue(20);
    EXPECT_DOUBLE_EQ(w.workspace.module.ringHandler()->rings.at(2)->constrictionPercent, 20.0);
    w.page.entryDistanceBox()->setValue(40.0);
    EXPECT_DOUBLE_EQ(w.tool->entryTransitionDistance(), 40.0);

    const std::vector<double> before = w.workspace.workingPoints();
    w.page.applyButton()->click();
    RingPageWiring::settle();
    EXPECT_EQ(w.page.statusLabel()->text(), core::Lang::s("ring_status_applied").arg(2));
    EXPECT_NE(w.workspace.workingPoints(), before);
    // One Apply makes one undo entry, even with two rings on the limb.
    ASSERT_EQ(w.manager.undoStack().size(), 1u);
    EXPECT_EQ(w.page.table()->item(1, 2)->text(), "20");

    w.page.applyButton()->click();
    RingPageWiring::settle();
    // Nothing was edited since the last Apply, so the tool reports no change instead of applying
    // again.
    EXPECT_EQ(w.page.statusLabel()->text(), core::Lang::s("ring_status_unchanged"));

    w.page.table()->selectRow(0);
    RingPageWiring::settle();
    w.page.removeButton()->click();
    RingPageWiring::settle();
    EXPECT_EQ(w.workspace.module.ringHandler()->rings.size(), 1u);
    EXPECT_EQ(w.page.table()->rowCount(), 1);
}
