/*
 * Checks the controller that lets tutorial code ask a live workspace about its steps and move it
 * by step key. A small workspace with three steps takes the place of a product, and the effect of
 * each call is read back from its model. The last test sets a StepActivator on top, so that a
 * product code and step key travel from the activator through the controller to the model. The
 * controller gets a plain pointer and has to keep answering after the workspace is destroyed.
 */
#include "workspace/WorkspaceTemplateController.h"

#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "tutorial/StepActivator.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace fendral;
using namespace fendral::workspace;

namespace {

class ThreeStepWorkspace : public WorkspaceTemplate {
public:
    explicit ThreeStepWorkspace(core::EventBus* bus)
        : WorkspaceTemplate(bus)
    {
        // Setting the steps also selects the first one, so "import" is current as soon as the
        // workspace is built.
        setSteps({"import", "crop", "export"});
    }
    QString productCode() const override { return QStringLiteral("UE"); }
};

class WorkspaceTemplateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        workspace = std::make_unique<ThreeStepWorkspace>(&bus);
    }

    // Declared before the workspace, which is given its address, so that the bus is destroyed
    // after it.
    core::EventBus bus;
    std::unique_ptr<ThreeStepWorkspace> workspace;
};

TEST_F(WorkspaceTemplateControllerTest, MovesTheWorkspaceOnlyToStepsItHas)
{
    WorkspaceTemplateController controller(workspace.get());
    EXPECT_EQ(controller.workspaceKey(), "UE");
    EXPECT_EQ(controller.currentStepKey(), "import");
    EXPECT_TRUE(controller.hasStep("crop"));
    // Step keys are matched with their exact case.
    EXPECT_FALSE(controller.hasStep("Crop"));
    EXPECT_EQ(controller.prerequisiteFor("crop"), "");

    QSignalSpy changed(workspace->model(), &WorkspaceModel::currentStepChanged);
    EXPECT_FALSE(controller.gotoStep("ring"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(controller.gotoStep("export"));
    EXPECT_EQ(workspace->model()->currentStep(), 2);
    EXPECT_EQ(controller.currentStepKey(), "export");
    // The result tells whether the workspace stands on the step, not whether it had to move.
    EXPECT_TRUE(controller.gotoStep("export")) << "already there";
}

TEST_F(WorkspaceTemplateControllerTest, StepTitlesLoseTheirNumber)
{
    WorkspaceTemplateController controller(workspace.get());
    EXPECT_EQ(controller.stepTitle("import"), "Import") << workspace->model()->stepNames().first().toStdString();
    // Names and keys pair up by position, so "5. Crop" belongs to "crop" at index 1 whatever its
    // number says. Stripping "3." leaves nothing, and the key is used as the title instead.
    workspace->model()->setStepNames({"1. Import", "5. Crop", "3."});
    EXPECT_EQ(controller.stepTitle("crop"), "Crop");
    EXPECT_EQ(controller.stepTitle("export"), "export") << "a name that is only a number";
    EXPECT_EQ(controller.stepTitle("ring"), "ring") << "a step the workspace lacks";
    // A key past the model's step count is not a step.
    workspace->model()->setStepNames({"1. Import"});
    EXPECT_FALSE(controller.hasStep("crop"));
    EXPECT_EQ(controller.stepTitle("crop"), "crop");
}

TEST_F(WorkspaceTemplateControllerTest, AnswersNothingOnceTheWorkspaceIsGone)
{
    WorkspaceTemplateController controller(workspace.get());
    // The controller outlives its workspace here. From now on texts are empty, checks and moves
    // answer false, and a title falls back to the key it was asked for.
    workspace.reset();
    EXPECT_EQ(controller.workspaceKey(), "");
    EXPECT_EQ(controller.currentStepKey(), "");
    EXPECT_FALSE(controller.hasStep("crop"));
    EXPECT_FALSE(controller.gotoStep("crop"));
    EXPECT_EQ(controller.prerequisiteFor("crop"), "");
    EXPECT_EQ(controller.stepTitle("crop"), "crop");
}

// The activator of a tour brings the real workspace onto a chapter's step, and leaves it
// where it is for another product's chapter.
TEST_F(WorkspaceTemplateControllerTest, TheActivatorSwitchesTheWorkspaceThroughIt)
{
    WorkspaceTemplateController controller(workspace.get());
    tutorial::StepActivator activator(nullptr, 5, 2);
    activator.setController(&controller);
    // Reports every selector as present, so readiness does not depend on a real apply button in
    // this small workspace.
    activator.setSelectorProbe([](const std::string&) { return true; });
    std::vector<tutorial::AutoNavOutcome> reported;
    activator.setAutoNavCallback([&](const tutorial::AutoNavOutcome& outcome) { reported.push_back(outcome); });

    tutorial::TutorialStep step;
    step.target.selector = "tutorial.crop.applyButton";
    bool ready = false;
    activator.activate(
        "UE", "crop", step, [&] { ready = true; }, [] {});
    // The outcome is already reported when activate() returns, while the ready callback may still
    // need the event loop and is waited for below.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].kind, tutorial::AutoNavOutcome::Switch);
    EXPECT_TRUE(reported[0].ok);
    EXPECT_EQ(reported[0].from, "import");
    EXPECT_EQ(reported[0].stepTitle, "Crop");
    EXPECT_EQ(workspace->model()->currentStepKey(), "crop");
    EXPECT_TRUE(fendral::test::waitUntil([&] { return ready; }, 2000));

    // The product code "HSC" does not match the workspace's "UE", so the step key is not followed
    // and the model stays on "crop".
    activator.activate(
        "HSC", "head_align", step, [] {}, [] {});
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].kind, tutorial::AutoNavOutcome::Unavailable);
    EXPECT_EQ(reported[1].reason, "other_workspace");
    EXPECT_EQ(workspace->model()->currentStepKey(), "crop");
}

} // namespace
