/*
 * Moves a real workspace onto a tutorial chapter's step and checks that this alone yields the
 * token another tutorial step waits for. The binder ties the workspace to the bus, the controller
 * and activator change the step, and the watcher on the same bus turns the announced entry into a
 * token for the callback. The binder and the watcher therefore have to be in place before activate
 * runs.
 */
#include "app/connections/FeatureRegistration.h"
#include "app/connections/WorkspaceStepConnectionBinder.h"
#include "app/tutorial/CompletionTokenRegistries.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialFlow.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/WorkspaceTemplateController.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fendral;

namespace {

// The first step with the id wins. The pointers returned lead into flow, so flow must outlive
// them, and chapterOut is left untouched when nothing matches.
const tutorial::TutorialStep* findStep(const tutorial::TutorialFlow& flow, const std::string& id,
                                       const tutorial::TutorialChapter** chapterOut = nullptr)
{
    for (const tutorial::TutorialChapter& chapter : flow.chapters)
        for (const tutorial::TutorialStep& step : chapter.steps)
            if (step.id == id) {
                if (chapterOut)
                    *chapterOut = &chapter;
                return &step;
            }
    return nullptr;
}

// The upper-limb tour on the real workspace: the activator moves the workspace onto a
// chapter's step through the workspace controller, the workspace announces the step it
// entered, and the watcher hands the step that waits for that entry its token.
TEST(WorkspaceTourWiring, EnteringTheChaptersStepCompletesTheStepThatWaitsForIt)
{
    fendral::test::guiApp();
    auto bus = std::make_shared<core::EventBus>();
    std::unique_ptr<workspace::WorkspaceTemplate> ue(workspace::createProductWorkspace(
        "Upper Extremity", bus.get(), nullptr, QString(), app::familyToolPages(app::featureFamilies())));
    ASSERT_TRUE(ue);
    app::WorkspaceStepConnectionBinder::bind(ue.get(), nullptr, bus.get(), app::heardSteps(app::featureFamilies()));

    tutorial::TutorialFlowLoader loader;
    const tutorial::TutorialFlow flow = loader.load("ue-flow");
    const tutorial::TutorialStep* waiting = findStep(flow, "ue.align.next");
    const tutorial::TutorialChapter* cropChapter = nullptr;
    const tutorial::TutorialStep* firstCropStep = findStep(flow, "ue.crop.draw", &cropChapter);
    // Stops the test here, because the lines below dereference these pointers.
    ASSERT_TRUE(waiting && firstCropStep && cropChapter);

    tutorial::StepCompletionWatcher watcher(bus, tutorial::completionTokenRegistries());
    std::vector<std::string> reported;
    watcher.setCompletionCallback([&](const std::string& token) { reported.push_back(token); });
    // Set before activation, since the step is entered during activate and the result is read
    // right after it returns, with no wait in between.
    watcher.setAwaitedTokens(waiting->condition.completionEvents);

    workspace::WorkspaceTemplateController controller(ue.get());
    tutorial::StepActivator activator(nullptr, 5, 2);
    activator.setController(&controller);
    activator.activate(
        cropChapter->workspaceKey, cropChapter->workflowStepKey, *firstCropStep, [] {}, [] {});

    EXPECT_EQ(ue->model()->currentStepKey(), "crop");
    EXPECT_TRUE(activator.lastOutcome().ok);
    EXPECT_EQ(reported, std::vector<std::string>{"WorkflowStepEntered:crop"});
}

} // namespace
