/*
 * Clicks real page widgets and checks both ends of the wiring: the state of the handler or the
 * working mesh, and the text that comes back onto the page. Pages and handlers hold no reference
 * to each other; the binders join them over one bus. Handlers must therefore be subscribed and
 * pages bound before the first click.
 */
#include "app/connections/InsolesConnectionBinder.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ArchTestMeshes.h"
#include "support/TestEnvironment.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillHandler.h"
#include "tools/insoles/InsolesEvents.h"
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "tools/insoles/InsolesShellHandler.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesRegionTools.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools::insoles;
using namespace fendral::geometry::insoles;

namespace {

// An empty prefix is refused because every text starts with it, which would make any label count
// as a match.
bool showsText(QWidget* page, const QString& prefix)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!prefix.isEmpty() && label->text().startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

// Matches the whole translated text and returns the first hit, or null, which the caller asserts
// on before clicking.
QPushButton* buttonWithText(QWidget* page, const QString& text)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// The page's clicks reach the handlers through the binders, and their answers come back onto the page.
TEST(InsolesConnectionBinderTest, ArchFillSuggestAndApplyByClicksOnThePage)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(archtest::archFoot(), events.bus.get());
    FootLandmarkStore store(workspace.module, *events.bus);
    store.subscribeEvents();
    core::CommandManager history{events.bus.get()};
    InsolesArchFillHandlerDeps deps;
    deps.bus = events.bus.get();
    deps.commandManager = &history;
    deps.meshModule = &workspace.module;
    deps.sceneView = &workspace.scene;
    deps.store = &store;
    InsolesArchFillHandler handler(deps);
    handler.subscribeEvents();
    ui::InsolesArchFillTool page;
    app::InsolesArchFillConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
    // The landmarks go in before Suggest is clicked. The heel lies at y = 5 and the two
    // metatarsals at y = 170 and 160, 25 to either side of x = 0, so the foot runs along y.
    ASSERT_TRUE(store.placeLandmark(LandmarkHeel, {0.0, 5.0, 0.0}, -1));
    ASSERT_TRUE(store.placeLandmark(LandmarkFirstMetatarsal, {25.0, 170.0, 0.0}, -1));
    ASSERT_TRUE(store.placeLandmark(LandmarkFifthMetatarsal, {-25.0, 160.0, 0.0}, -1));
    // The workspace's step switch is what turns the step on in the program.
    events.bus->publish(InsolesArchFillStepActiveEvent{true});

    QPushButton* suggest = buttonWithText(&page, core::Lang::s("ins_arch_suggest"));
    ASSERT_TRUE(suggest);
    suggest->click();
    // The suggestion fills the medial region with an eight-point boundary, and that is also what
    // enables Apply on the page.
    EXPECT_EQ(handler.region(ui::ArchMedial).boundary.size(), 8u);
    EXPECT_TRUE(showsText(&page, core::Lang::s("ins_arch_suggested")));
    EXPECT_TRUE(page.applyButton()->isEnabled()) << "the page knows the medial region has a boundary";

    // The points are copied before Apply, so the inequality below shows that the working mesh
    // itself changed and not just the page's text.
    const std::vector<double> before = workspace.workingPoints();
    page.amountSpinBox(ui::ArchMedial)->setValue(5.0);
    EXPECT_DOUBLE_EQ(handler.region(ui::ArchMedial).params.amount, 5.0);
    page.applyButton()->click();
    EXPECT_NE(workspace.workingPoints(), before);
    EXPECT_TRUE(showsText(&page, core::Lang::s("ins_arch_applied")));
}

TEST(InsolesConnectionBinderTest, ShellAndRegionPagesReachTheirHandlers)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::sphereSurface(20.0), events.bus.get());
    core::CommandManager history{events.bus.get()};
    InsolesShellHandler shell({events.bus.get(), &history, &workspace.module, &workspace.scene});
    shell.subscribeEvents();
    InsolesRegionSelectionHandler region({events.bus.get(), &history, &workspace.module, &workspace.scene});
    region.subscribeEvents();
    ui::InsolesRegionSelectionTool regionPage;
    ui::InsolesShellTool shellPage;
    app::InsolesConnectionBinder::bind(&regionPage, &shellPage, events.bus.get(), nullptr);

    shellPage.applyButton()->click();
    EXPECT_EQ(shellPage.resultLabel()->text(), core::Lang::s("ins_shell_failed")) << "a closed surface has no edge";

    // The surface is swapped inside the same workspace, so the handler and page that just reported
    // a failure succeed on the next click without being bound again.
    workspace.working()->setPolyData(archtest::archFoot(4.0));
    shellPage.applyButton()->click();
    EXPECT_EQ(shellPage.resultLabel()->text(), core::Lang::s("ins_shell_done"));
    EXPECT_TRUE(workspace.module.meshHandler()->getMesh("insoles_shell"));

    for (int i = 0; i < 3; ++i) {
        regionPage.regionButton(i)->click();
        EXPECT_FALSE(region.selectedRegion().empty());
    }
    regionPage.applyButton()->click();
    // Both handlers share this undo stack. The one entry is the shell that was built: the failed
    // shell, the three region selections and the alignment click added nothing.
    EXPECT_EQ(history.undoStack().size(), 1u) << "without markers the alignment does nothing";
}
