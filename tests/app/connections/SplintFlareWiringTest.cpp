// The rim flare page wired to the real flare handler: clicks on the page's buttons reach the
// handler, picks from the view build segments the page lists, Apply flares the working mesh.
#include "ScanCorpus.h"
#include "SplintWiringSupport.h"
#include "app/connections/SplintConnectionBinders.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "geometry/splint/RimLoops.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/splint/SplintFlareHandler.h"
#include "ui/panels/SplintFlareTool.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <vtkPolyData.h>

using namespace fendral;

namespace {

// Finds a button in a list row by its tooltip, looked up in the current language just as the page
// shows it. The row must exist, because its widget is used without a check; the result is null
// when no tooltip matches.
QToolButton* rowButton(ui::SplintFlareTool& page, int row, const char* tooltipKey)
{
    QWidget* widget = page.segmentList()->itemWidget(page.segmentList()->item(row));
    for (QToolButton* button : widget->findChildren<QToolButton*>()) {
        if (button->toolTip() == core::Lang::s(tooltipKey)) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// Takes one segment through its whole life: pick the ring, split it in two, delete one half, flare
// the other and undo. After most steps both the page's rows and the handler's segments are
// counted, since the two lists have to stay in step.
TEST(SplintFlareWiring, PagePicksSplitDeleteAndApplyDriveTheHandler)
{
    test::guiApp();
    splint_wiring::WiredWorkspace w(corpus::openCylinder(30.0, 60.0, 30, 64));
    auto& testBus = w.testBus;
    auto& workspace = w.workspace;
    auto& manager = w.manager;
    const tools::splint::SplintToolDeps deps = w.deps();
    tools::splint::SplintFlareHandler handler(deps);
    handler.subscribeEvents();
    auto tools = testBus.record<core::SetActiveToolEvent>();
    ui::SplintFlareTool page;
    app::SplintFlareConnectionBinder::bind(&page, testBus.bus.get(), nullptr, nullptr);
    page.show();
    QTest::qWait(20);
    EXPECT_TRUE(handler.isActive());

    // The rim is read from the working mesh the handler also uses, so each simulated pick lands
    // exactly on a rim point. It is read once, before Apply moves any points.
    const auto loops = geometry::splint::extractRimLoops(workspace.working()->polyData);
    const auto pickRim = [&](vtkIdType vertex) {
        // The argument is a position along the first loop, not a point id of the mesh; at() throws
        // if the loop or the position does not exist.
        const auto& p = loops.at(0).points.at(static_cast<std::size_t>(vertex));
        testBus.bus->publish(viewport::FlareSegmentPickedEvent{{{p[0], p[1], p[2]}}});
    };
    QTest::mouseClick(page.addEdgeButton(), Qt::LeftButton);
    EXPECT_EQ(handler.pickMode(), 1);
    ASSERT_FALSE(tools->empty());
    EXPECT_EQ(tools->back().toolId, core::ToolSplintFlarePicker);
    // One pick on an open rim is enough to add a segment, and it also ends the picking: the button
    // is released and the tool goes back to none.
    pickRim(0);
    ASSERT_EQ(page.segmentList()->count(), 1);
    EXPECT_FALSE(page.addEdgeButton()->isChecked());
    EXPECT_EQ(tools->back().toolId, core::ToolNone);

    // Split the whole ring at two points by clicks: two rows, each an arc.
    QTest::mouseClick(rowButton(page, 0, "splint_flare_action_split_tooltip"), Qt::LeftButton);
    EXPECT_TRUE(page.splitBanner()->isVisibleTo(&page));
    pickRim(8);
    // A closed ring needs two cuts to fall into two arcs, so Done stays disabled after the first
    // point.
    EXPECT_FALSE(page.splitDoneButton()->isEnabled());
    pickRim(40);
    ASSERT_TRUE(page.splitDoneButton()->isEnabled());
    QTest::mouseClick(page.splitDoneButton(), Qt::LeftButton);
    EXPECT_FALSE(page.splitBanner()->isVisibleTo(&page));
    ASSERT_EQ(page.segmentList()->count(), 2);
    ASSERT_EQ(page.segments().size(), 2u);
    EXPECT_TRUE(page.segments()[0].isArc());
    // The split has to reach the handler too, as Apply works from its segments and not from the
    // page's rows.
    EXPECT_EQ(handler.segments().size(), 2u);

    // Delete the second arc, give the first 30 degrees, apply.
    QTest::mouseClick(rowButton(page, 1, "splint_flare_action_delete_tooltip"), Qt::LeftButton);
    ASSERT_EQ(page.segmentList()->count(), 1);
    EXPECT_EQ(handler.segments().size(), 1u);
    QWidget* row = page.segmentList()->itemWidget(page.segmentList()->item(0));
    // Setting the value makes the spin box emit its change signal, so the angle takes the same way
    // to the handler as one typed by the user.
    row->findChild<QDoubleSpinBox*>(QStringLiteral("angleSpin"))->setValue(30.0);
    // Copied just before Apply; the same copy serves to show that the flare moved points and that
    // undo puts back exactly equal coordinates.
    const std::vector<double> before = workspace.workingPoints();
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    ASSERT_NE(page.findChild<QProgressBar*>(), nullptr);
    // Can be read right after the click because the handler has no dispatcher here and finishes
    // its work inside the request.
    EXPECT_EQ(page.findChild<QProgressBar*>()->value(), 100);
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_NE(workspace.workingPoints(), before);
    // The whole flare is one undo step, so the single undo below is enough to restore the mesh.
    ASSERT_EQ(manager.undoStack().size(), 1u);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(workspace.workingPoints(), before);
    EXPECT_EQ(handler.segments().size(), 1u) << "undo keeps the segments";
}
