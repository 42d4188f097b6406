/*
 * Opens product workspaces with a real 3D view and checks where the toolbox goes as the step or
 * theme changes. The fixture builds the workspace, attaches the view and derives the expected host
 * margins from the view's chrome. The tests then move through steps and compare docking state,
 * side panel visibility and margins with those values.
 */
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "viewport/VtkWidget.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/view/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

using namespace fendral;
using namespace fendral::workspace;

namespace {

class WorkspaceDockingTest : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running, so open is not reached without a
    // display.
    void SetUp() override { REQUIRE_VIEW_APP(); }

    // The workspace with its 3D view attached the way the bootstrap does it.
    void open(const QString& product, const QString& mode = QString())
    {
        workspace.reset(createProductWorkspace(product, &bus, nullptr, mode, {}));
        ASSERT_NE(workspace, nullptr);
        workspace->resize(1500, 950);
        workspace->show();
        view = new viewport::VtkWidget(nullptr, &bus, true);
        workspace->viewportHostLayout()->addWidget(view);
        workspace->attachViewport(view);
        // Handles the events queued by showing and attaching, so the checks see the settled
        // layout.
        QCoreApplication::processEvents();
        // The top margin leaves room for the chrome strip: with an overlay the docked margins are
        // (0, 52, 0, 0) and the undocked ones (4, 56, 4, 4).
        inset = view->chromeOverlay() ? 52 : 0;
    }

    QMargins hostMargins() const { return workspace->viewportHostLayout()->contentsMargins(); }
    QMargins undockedMargins() const { return QMargins(4, inset + 4, 4, 4); }
    QMargins dockedMargins() const { return QMargins(0, inset, 0, 0); }

    // Declared before the workspace, so it is destroyed after the workspace that was given its
    // address.
    core::EventBus bus;
    std::unique_ptr<WorkspaceTemplate> workspace;
    viewport::VtkWidget* view = nullptr;
    int inset = 0;
};

TEST_F(WorkspaceDockingTest, TheToolboxFloatsOverTheViewOnAnOverlayStep)
{
    open("Upper Extremity");
    EXPECT_EQ(inset, 52);
    EXPECT_TRUE(workspace->isToolboxDocked());
    EXPECT_TRUE(workspace->toolbox()->isDocked());
    // Asks whether the panel itself is hidden inside the workspace, whatever the state of the
    // window.
    EXPECT_FALSE(workspace->sidePanel()->isVisibleTo(workspace.get()));
    EXPECT_EQ(hostMargins(), dockedMargins());
    EXPECT_EQ(workspace->contentLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_NE(view->toolDockCard(), nullptr);
}

TEST_F(WorkspaceDockingTest, TogglingTheThemeWhileDockedKeepsTheDockedMargins)
{
    open("Upper Extremity");
    ASSERT_TRUE(workspace->isToolboxDocked());
    workspace->setDarkMode(true);
    EXPECT_EQ(hostMargins(), dockedMargins());
    EXPECT_TRUE(view->darkMode());
    // Goes through the model's property this time, so both ways of switching the theme are
    // covered.
    workspace->model()->setProperty("darkMode", false);
    EXPECT_EQ(hostMargins(), dockedMargins());
    EXPECT_TRUE(workspace->toolbox()->isDocked());
}

TEST_F(WorkspaceDockingTest, AStepThatRefusesTheOverlayPutsTheToolboxBackIntoTheSidePanel)
{
    open("Vava Vuvavi Rodezi");
    ASSERT_TRUE(workspace->isToolboxDocked());
    const QStringList keys = workspace->model()->stepKeys();
    // Looks the step up by key, so the test does not depend on its position in the product.
    workspace->model()->gotoStep(keys.indexOf(QStringLiteral("hsd_cranial")));
    EXPECT_FALSE(workspace->isToolboxDocked());
    EXPECT_FALSE(workspace->toolbox()->isDocked());
    EXPECT_EQ(workspace->sidePanelLayout()->indexOf(workspace->toolbox()), 0);
    EXPECT_TRUE(workspace->sidePanel()->isVisibleTo(workspace.get()));
    EXPECT_EQ(hostMargins(), undockedMargins());
    EXPECT_EQ(view->toolDockCard(), nullptr);
    // A theme change must not bring the docked margins back while the toolbox is in the side
    // panel.
    workspace->setDarkMode(true);
    EXPECT_EQ(hostMargins(), undockedMargins());

    // Returning to a step that allows the overlay must dock again, so undocking is not final.
    workspace->model()->gotoStep(keys.indexOf(QStringLiteral("hsd_zones")));
    EXPECT_TRUE(workspace->isToolboxDocked());
    EXPECT_EQ(hostMargins(), dockedMargins());
}

TEST_F(WorkspaceDockingTest, TheHeadComparisonStepHidesTheViewAndNeverDocks)
{
    open("Zazo Duroda Zezezozi");
    workspace->model()->gotoStep(4);
    EXPECT_FALSE(workspace->isToolboxDocked());
    // The session controller hides the view on every step change by the same rule.
    workspace->setViewportVisible(workspace->stepAllowsToolOverlay(4));
    EXPECT_FALSE(workspace->viewportHost()->isVisibleTo(workspace.get()));
    // With the view hidden, the host must give up its minimum width and the panel its maximum, so
    // the panel can take the whole width.
    EXPECT_EQ(workspace->viewportHost()->minimumWidth(), 0);
    EXPECT_EQ(workspace->sidePanel()->maximumWidth(), QWIDGETSIZE_MAX);
}

} // namespace
