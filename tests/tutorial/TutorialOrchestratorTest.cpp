/*
 * Runs the orchestrator against a real event bus and an in-memory repository. A test starts a
 * flow, drives it by button completions or by published events, and checks the current step, the
 * log, the saved progress and the session events. Bus events reach the steps through the Qt event
 * queue, so the queue must be drained before looking at the result. The steps come from the real
 * "hsc-flow" resource, so its content decides the expected ids and counts.
 */
#include "tutorial/TutorialOrchestrator.h"

#include "support/TestEnvironment.h"
#include "tutorial/TutorialEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

struct MeshFileEvent { };
struct WorkingMeshEvent { };
// The marker name becomes the part after the colon in a token, as in "HeadMarkerPlaced:LeftEar".
struct MarkerEvent {
    std::string marker;
};

void registerTestEvents(StepCompletionWatcher& w)
{
    w.registerEvent<MeshFileEvent>("FileLoaded");
    w.registerEvent<WorkingMeshEvent>("DefaultMeshLoaded");
    // Both names hang on one event type, so a single publish yields a placed and a requested
    // token. The gating test relies on that.
    w.registerEvent<MarkerEvent>("HeadMarkerPlaced", [](const MarkerEvent& e) { return e.marker; });
    w.registerEvent<MarkerEvent>("HeadMarkerRequested", [](const MarkerEvent& e) { return e.marker; });
}

// Loads real flows but keeps progress in a map that tests can inspect, and counts saves so that a
// call without effect can be told from a write.
class MemoryRepository : public ITutorialRepository {
public:
    TutorialFlow loadFlow(const std::string& flowId) override { return TutorialFlowLoader().load(flowId); }
    TutorialProgress loadProgress(const std::string& flowId) override
    {
        auto it = stored.find(flowId);
        if (it != stored.end())
            return it->second;
        TutorialProgress fresh;
        // The id must be filled in here, because saving files the record under it. The fresh
        // record itself is not stored until then.
        fresh.flowId = flowId;
        return fresh;
    }
    void saveProgress(const TutorialProgress& progress) override
    {
        stored[progress.flowId] = progress;
        ++saves;
    }
    void resetProgress(const std::string& flowId) override { stored.erase(flowId); }

    std::map<std::string, TutorialProgress> stored;
    int saves = 0;
};

// Records what the orchestrator tells the outside: log entries, shown steps with their numbering,
// and the finished and paused sessions.
struct OrchestratorFixture : ::testing::Test {
    void SetUp() override
    {
        fendral::test::coreApp();
        orchestrator.setLogSink([this](const std::string& name, const TutorialOrchestrator::LogFields& fields) {
            log.emplace_back(name, fields);
        });
        orchestrator.setStepActivatedCallback(
            [this](const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info) {
                shown.push_back(step.id);
                positions.push_back(std::to_string(info.stepNumber) + "/" + std::to_string(info.stepTotal));
            });
        bus->subscribe<TutorialSessionFinishedEvent>(
            [this](TutorialSessionFinishedEvent& e) { finished.push_back(e.flowId); });
        bus->subscribe<TutorialSessionPausedEvent>(
            [this](TutorialSessionPausedEvent& e) { paused.push_back(e.flowId); });
    }
    // Drains the queue several times, so that work queued by a handler is run too.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::string current() const { return orchestrator.progress().currentStepId(orchestrator.flow()); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& [name, fields] : log)
            out.push_back(name);
        return out;
    }

    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    MemoryRepository repository;
    // Declared after the bus and the repository, so both exist when it is built and outlive it,
    // since it gets a plain pointer to the repository.
    TutorialOrchestrator orchestrator{bus, &repository, {registerTestEvents}};
    std::vector<std::pair<std::string, TutorialOrchestrator::LogFields>> log;
    std::vector<std::string> shown, positions, finished, paused;
};

TEST_F(OrchestratorFixture, FreshRunNumbersTheMainPathAndTheOptionalChapterApart)
{
    orchestrator.start("hsc-flow");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].first, "tutorial_started");
    EXPECT_EQ(log[0].second.at("resumed"), "0");
    EXPECT_EQ(log[0].second.at("flow"), "hsc-flow");
    ASSERT_EQ(positions.size(), 1u);
    // Counts the main path only, without the six optional steps.
    EXPECT_EQ(positions[0], "1/55");
    // Filed under the name given to start, although the file itself carries the id "hsc.v1".
    EXPECT_EQ(repository.stored.at("hsc-flow").status, TutorialStatus::Active);

    ASSERT_TRUE(orchestrator.jumpToChapter(6));
    // The optional chapter continues after the main path, 55 + 1, and is measured against all 61
    // steps.
    EXPECT_EQ(positions.back(), "56/61");
    EXPECT_EQ(shown.back(), "hsc.side_tools.intro");
    EXPECT_FALSE(orchestrator.jumpToChapter(7));

    ASSERT_TRUE(orchestrator.jumpToChapter(0));
    const int saves = repository.saves;
    const size_t announced = shown.size();
    // At the very first step going back is refused. The attempt is logged, but nothing is saved or
    // shown again.
    EXPECT_FALSE(orchestrator.back());
    EXPECT_EQ(log.back().first, "tutorial_step_back");
    EXPECT_EQ(repository.saves, saves);
    EXPECT_EQ(shown.size(), announced);
}

TEST_F(OrchestratorFixture, OneMeshLoadReportingTwoAwaitedTokensAdvancesExactlyOneStep)
{
    orchestrator.start("hsc-flow");
    ASSERT_TRUE(orchestrator.jumpToChapter(1));
    ASSERT_EQ(current(), "hsc.import.open_and_load");
    // A load publishes both; both are awaited by the open step and queued.
    bus->publish(MeshFileEvent{});
    bus->publish(WorkingMeshEvent{});
    settle();
    EXPECT_EQ(current(), "hsc.import.viewer_basic");
    const auto done =
        std::count_if(log.begin(), log.end(), [](const auto& e) { return e.first == "tutorial_step_done"; });
    EXPECT_EQ(done, 1);
    auto last = std::find_if(log.rbegin(), log.rend(), [](const auto& e) { return e.first == "tutorial_step_done"; });
    // The token published first completes the step. The second finds the step already left and
    // must not count for the next one.
    EXPECT_EQ(last->second.at("via"), "FileLoaded");
    EXPECT_EQ(last->second.at("step"), "hsc.import.open_and_load");
}

TEST_F(OrchestratorFixture, AStepThatAwaitsOnlyWorkIsNotPassedByTheActionButton)
{
    orchestrator.start("hsc-flow");
    ASSERT_TRUE(orchestrator.jumpToChapter(1));
    ASSERT_EQ(current(), "hsc.import.open_and_load");
    // This step advances by work alone, so the button's name is refused here even though no gate
    // is reported to the card.
    orchestrator.completeStep("cta");
    EXPECT_EQ(current(), "hsc.import.open_and_load") << "no scan loaded";
    EXPECT_EQ(orchestrator.progress().completed.count("hsc.import.open_and_load"), 0u);
    bus->publish(MeshFileEvent{});
    settle();
    EXPECT_EQ(current(), "hsc.import.viewer_basic");
    orchestrator.completeStep("cta"); // a card completed by its own button
    EXPECT_EQ(current(), "hsc.import.viewer_modifiers");
}

TEST_F(OrchestratorFixture, AGatedStepsButtonWaitsForItsToken)
{
    orchestrator.start("hsc-flow");
    ASSERT_TRUE(orchestrator.jumpToChapter(2));
    orchestrator.completeStep("cta"); // intro: a plain action button
    ASSERT_EQ(current(), "hsc.head_align.pick_left_ear");
    // The publish yields both tokens, and the requested one passes the pick step.
    bus->publish(MarkerEvent{"LeftEar"}); // requested and placed share the event type here
    settle();
    ASSERT_EQ(current(), "hsc.head_align.place_left_ear");
    // The placed token of that same publish must not open the gate of the step it led to.
    EXPECT_TRUE(orchestrator.isContinueGated());

    int doneCalls = 0;
    // Set only now, so that the steps already passed are not counted.
    orchestrator.setStepDoneCallback([&](const TutorialStep&) { ++doneCalls; });
    orchestrator.completeStep("cta");
    EXPECT_EQ(current(), "hsc.head_align.place_left_ear");

    // The right event for the wrong ear: the whole token has to match, not just the name before
    // the colon.
    bus->publish(MarkerEvent{"RightEar"});
    settle();
    EXPECT_TRUE(orchestrator.isContinueGated());
    bus->publish(MarkerEvent{"LeftEar"});
    // A repeat after the gate has opened must neither call back nor log again.
    bus->publish(MarkerEvent{"LeftEar"});
    settle();
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(orchestrator.isContinueGated());
    std::vector<std::string> all = names();
    EXPECT_EQ(std::count(all.begin(), all.end(), "tutorial_step_event"), 1);

    // The same call that was refused above now moves on, because the gate is open.
    orchestrator.completeStep("cta");
    EXPECT_EQ(current(), "hsc.head_align.pick_right_ear");
    EXPECT_EQ(log.back().first, "tutorial_step_shown");
}

TEST_F(OrchestratorFixture, FinishSkipAndPauseStopTheRun)
{
    orchestrator.start("hsc-flow");
    ASSERT_TRUE(orchestrator.jumpToChapter(5));
    // Chapter 5 has eight steps, so the eighth completion ends the main path.
    for (int i = 0; i < 8; ++i) {
        // The second scan's pick is passed by the scan, not by a button.
        orchestrator.completeStep(current() == "hsc.head_compare.mesh2_pick" ? "MeshDownloaded:1" : "cta");
    }
    EXPECT_EQ(orchestrator.progress().status, TutorialStatus::Completed);
    EXPECT_EQ(finished, std::vector<std::string>{"hsc-flow"});
    EXPECT_EQ(log.back().first, "tutorial_finished");
    // The end belongs to no step, so the field is there but empty.
    EXPECT_EQ(log.back().second.at("step"), "");

    orchestrator.start("hsc-flow");
    // Starting a completed flow begins again at the front, yet keeps the record of finished steps.
    EXPECT_EQ(orchestrator.progress().chapterIndex, 0);
    EXPECT_EQ(orchestrator.progress().completed.count("hsc.head_compare.finish"), 1u);
    // Moves to the second step, so that resuming can be told from starting over.
    orchestrator.completeStep("cta");
    orchestrator.pause();
    EXPECT_EQ(paused, std::vector<std::string>{"hsc-flow"});
    EXPECT_EQ(repository.stored.at("hsc-flow").status, TutorialStatus::Paused);

    orchestrator.start("hsc-flow");
    EXPECT_EQ(log.back().first, "tutorial_step_shown");
    // Searched from the end, because the log already holds the entries of the two earlier starts.
    auto started = std::find_if(log.rbegin(), log.rend(), [](const auto& e) { return e.first == "tutorial_started"; });
    EXPECT_EQ(started->second.at("resumed"), "1");
    EXPECT_EQ(current(), "hsc.welcome.layout");

    orchestrator.skip();
    // Skipping ends the session with the finished event, as completing does. Only the saved status
    // tells them apart.
    EXPECT_EQ(finished.size(), 2u);
    EXPECT_EQ(paused.size(), 1u);
    EXPECT_EQ(repository.stored.at("hsc-flow").status, TutorialStatus::Skipped);
}

TEST_F(OrchestratorFixture, AFlowThatFailedToLoadShowsNothing)
{
    orchestrator.start("splint-first-case-flow");
    EXPECT_TRUE(shown.empty());
    // With no steps to stand on, each of these calls must return without showing or moving
    // anything.
    orchestrator.completeStep("cta");
    EXPECT_FALSE(orchestrator.back());
    EXPECT_FALSE(orchestrator.retryNavigation());
    // The start is saved even though the flow is empty.
    EXPECT_EQ(repository.stored.at("splint-first-case-flow").status, TutorialStatus::Active);
}

} // namespace
