/*
 * Publishes shell repair reports on the event bus and checks the message box the bound import
 * binder raises for each. A report whose last field is false gets a single button; one whose last
 * field is true gets a warning with an extra remesh button. A click on that button must come back
 * over the same bus as a repair request, which the test collects in a vector.
 */
#include "app/connections/ImportConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tools/import/ImportEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

using namespace fendral;

namespace {

QMessageBox* shownBox(workspace::WorkspaceTemplate& workspace)
{
    QMessageBox* box = nullptr;
    test::waitUntil(
        [&] {
            // Looked up again on every poll, because the box may appear only after the event is
            // published. After a timeout the result can still be null, so callers assert on it.
            box = workspace.findChild<QMessageBox*>();
            return box && box->isVisible();
        },
        5000);
    return box;
}

} // namespace

// The self-intersection warning names the voxel remesh; its box offers it, and the button
// asks the import handler for it. Other reports keep their single OK.
TEST(ShellAnalysisWarning, TheSelfIntersectionWarningOffersTheRemeshItNames)
{
    test::guiApp();
    core::EventBus bus;
    workspace::WorkspaceTemplate workspace(&bus);
    app::ImportConnectionBinder::bind(&bus, &workspace, nullptr);
    std::vector<int> requests;
    bus.subscribe<tools::ShellRepairRequestedEvent>(
        [&requests](tools::ShellRepairRequestedEvent& e) { requests.push_back(e.strategyIndex); },
        core::SubscriptionLifetime::Application);

    bus.publish(tools::ShellRepairInfoRequestedEvent{0, QStringLiteral("No extra shells."), false});
    QMessageBox* info = shownBox(workspace);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->buttons().size(), 1);
    EXPECT_EQ(info->findChild<QPushButton*>(QStringLiteral("import.shellAnalysis.voxelRemesh")), nullptr);
    info->close();
    // The first box has to be gone before the second report, since shownBox takes whichever
    // QMessageBox child it finds and could hand back the old one.
    test::waitUntil([&] { return workspace.findChild<QMessageBox*>() == nullptr; }, 5000);

    bus.publish(tools::ShellRepairInfoRequestedEvent{1, QStringLiteral("The mesh intersects itself."), true});
    QMessageBox* warning = shownBox(workspace);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
    auto* remesh = warning->findChild<QPushButton*>(QStringLiteral("import.shellAnalysis.voxelRemesh"));
    ASSERT_NE(remesh, nullptr);
    EXPECT_EQ(remesh->text(), core::Lang::s("import_shell_voxel_remesh_btn"));
    // Offering the remesh must not request it; the request may come only from the click.
    EXPECT_TRUE(requests.empty());
    remesh->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front(), -3) << "the voxel remesh request";
}
