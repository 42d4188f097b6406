/*
 * Checks how a flow is read from JSON and how progress moves through it. The loader merges each
 * step with chapter and flow defaults and reports trouble through an error string beside an empty
 * flow. Progress holds only indices, a status and the completed step ids, so its moves take the
 * flow as an argument. Several tests use the real "hsc-flow" resource, so changing its chapters or
 * steps changes the numbers expected here.
 */
#include "tutorial/TutorialFlow.h"

#include "tutorial/TutorialProgress.h"

#include <gtest/gtest.h>

using namespace fendral::tutorial;

namespace {

// Parses inline JSON that must be accepted. The id is what the flow falls back to when the JSON
// gives none.
TutorialFlow parsed(const char* json, const std::string& id = "test-flow")
{
    TutorialFlowLoader loader;
    TutorialFlow flow = loader.parse(id, QByteArray(json));
    EXPECT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
    return flow;
}

TEST(TutorialFlowLoader, HeadScanFlowLoadsUnderItsOwnIdWithChapterDefaults)
{
    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.load("hsc-flow");
    ASSERT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
    // The id written in the file wins over the name it was loaded by.
    EXPECT_EQ(flow.flowId, "hsc.v1");
    EXPECT_EQ(flow.titleKey, "tut_hsc_title");
    ASSERT_EQ(flow.chapters.size(), 7u);
    // Counts the optional last chapter too: 55 steps on the main path and 6 in chapter 6.
    EXPECT_EQ(flow.stepCount(), 61);
    EXPECT_TRUE(flow.chapters[6].optional);

    // "viewer_basic" writes an asset and a duration but no kind: the import chapter's MiniDemo.
    const TutorialStep* viewer = flow.stepAt(1, 1);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->id, "hsc.import.viewer_basic");
    EXPECT_EQ(viewer->animation.kind, AnimationKind::MiniDemo);
    EXPECT_EQ(viewer->animation.durationMs, 5500);
    EXPECT_EQ(viewer->animation.loopCount, 0);
    EXPECT_EQ(viewer->target.paddingPx, 6);
    EXPECT_TRUE(viewer->target.clickThrough);
    // The slicer chapter has no chapter defaults: the flow's Cursor.
    EXPECT_EQ(flow.stepAt(3, 0)->animation.kind, AnimationKind::Cursor);

    const TutorialStep* place = flow.stepAt(2, 2);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->id, "hsc.head_align.place_left_ear");
    EXPECT_EQ(place->condition.completionEvents, std::vector<std::string>{"HeadMarkerPlaced:LeftEar"});
    // It awaits a placed marker and does not advance by itself, so the action button has to wait.
    EXPECT_TRUE(place->condition.gatesContinue());
    // Gesture "None" set by the step stays None although the flow's default is Click; its
    // duration and easing still come from the defaults.
    EXPECT_EQ(place->gesture.kind, GestureKind::None);
    EXPECT_EQ(place->gesture.durationMs, 900);
    EXPECT_DOUBLE_EQ(place->gesture.easing, 0.6);
}

TEST(TutorialFlowLoader, FailuresGiveAnEmptyFlowWithTheReason)
{
    TutorialFlowLoader loader;
    const TutorialFlow missing = loader.load("splint-first-case-flow");
    // The requested id is kept even on failure, so a caller can still tell which flow is meant.
    EXPECT_EQ(missing.flowId, "splint-first-case-flow");
    EXPECT_TRUE(missing.chapters.empty());
    // Only the start is compared, because the reason after the colon comes from the system or Qt.
    EXPECT_TRUE(loader.errorString().startsWith(
        QStringLiteral("cannot open :/src/resources/tutorial/splint-first-case-flow.json: ")))
        << loader.errorString().toStdString();

    const TutorialFlow broken = loader.parse("x", "{\"chapters\": [");
    EXPECT_TRUE(broken.chapters.empty());
    EXPECT_TRUE(loader.errorString().startsWith(QStringLiteral("JSON parse error at offset ")))
        << loader.errorString().toStdString();

    // Valid JSON with the wrong root is a failure of its own, apart from a parse error.
    loader.parse("x", "[1, 2]");
    EXPECT_EQ(loader.errorString(), QStringLiteral("flow root is not an object"));

    // The same loader is used again: a good load must clear the error of the one before.
    loader.load("hsc-flow");
    EXPECT_TRUE(loader.errorString().isEmpty());
}

TEST(TutorialFlowLoader, FieldsFallBackAndMergeAsWritten)
{
    // Each step bends the format in its own way: mixed lists, unknown words, a string in place of
    // an object, and a bare number in place of a step.
    const TutorialFlow flow = parsed(R"({
      "flowId": "", "//": "comment",
      "defaults": {"animation": {"kind": "FadeIn", "durationMs": 280}, "gesture": {"kind": "Drag", "easing": 0.7}},
      "chapters": [{"id": "c", "steps": [
        {"id": "a", "target": {"selector": ["", "tutorial.one", 3, "tutorial.two"], "shape": "roundedrect",
                               "alsoClickThrough": "tutorial.vtk.mainPanel"},
         "condition": {"completionEvents": [7, "FileLoaded"]}, "miniDemoId": "", "media": "hsd.overview"},
        {"id": "b", "target": {"selector": 5, "shape": "Rect", "alsoClickThrough": ""},
         "animation": {"kind": "Sparkle"}, "gesture": {"kind": "Swipe"}},
        {"target": {"shape": "Circle"}, "animation": "not an object"},
        42
      ]}]})");
    // An empty flowId counts as missing, so the id given to the parser is used.
    EXPECT_EQ(flow.flowId, "test-flow");
    ASSERT_EQ(flow.chapters.size(), 1u);
    const auto& steps = flow.chapters[0].steps;
    // The bare 42 still takes a place, so the indices of the steps match the JSON array.
    ASSERT_EQ(steps.size(), 4u);

    EXPECT_EQ(steps[0].target.selector, "tutorial.one");
    // From ["", "tutorial.one", 3, "tutorial.two"] the empty string and the number are dropped.
    // The first name left is the selector, the next an extra one.
    EXPECT_EQ(steps[0].target.extraSelectors, std::vector<std::string>{"tutorial.two"});
    EXPECT_EQ(steps[0].target.shape, TargetShape::RoundedRect);
    // A single string is accepted where a list could stand. In the next step an empty string gives
    // no entry at all.
    EXPECT_EQ(steps[0].target.alsoClickThrough, std::vector<std::string>{"tutorial.vtk.mainPanel"});
    EXPECT_EQ(steps[0].target.paddingPx, 8);
    EXPECT_FALSE(steps[0].target.clickThrough);
    // Unlike the selectors, a token that is not a string keeps its place as an empty one: [7,
    // "FileLoaded"] still has two entries.
    EXPECT_EQ(steps[0].condition.completionEvents, (std::vector<std::string>{"", "FileLoaded"}));
    EXPECT_TRUE(steps[0].condition.autoAdvanceOnCompletion);
    EXPECT_FALSE(steps[0].miniDemoId.has_value());
    EXPECT_EQ(steps[0].media.value_or(""), "hsd.overview");
    EXPECT_EQ(steps[0].animation.kind, AnimationKind::FadeIn);
    EXPECT_EQ(steps[0].gesture.kind, GestureKind::Drag);
    // Neither the step nor the flow's defaults give a duration, so the built-in 900 applies, while
    // the kind Drag comes from the defaults.
    EXPECT_EQ(steps[0].gesture.durationMs, 900);

    EXPECT_EQ(steps[1].target.selector, "");
    EXPECT_EQ(steps[1].target.shape, TargetShape::Rect);
    EXPECT_TRUE(steps[1].target.alsoClickThrough.empty());
    // An unknown word falls to the built-in Cursor, not to the flow's FadeIn, because the step's
    // own value has already replaced the default. The gesture "Swipe" becomes None in the same
    // way.
    EXPECT_EQ(steps[1].animation.kind, AnimationKind::Cursor);
    // Merging goes field by field, so the duration the step leaves out still comes from the flow.
    EXPECT_EQ(steps[1].animation.durationMs, 280);
    EXPECT_EQ(steps[1].gesture.kind, GestureKind::None);

    EXPECT_EQ(steps[2].target.shape, TargetShape::Circle);
    // A non-object value the step holds stays: it reads as an empty animation.
    EXPECT_EQ(steps[2].animation.kind, AnimationKind::Cursor);
    // The built-in 1200 and not the flow's 280: a value that is not an object blocks the merge as
    // a whole.
    EXPECT_EQ(steps[2].animation.durationMs, 1200);
    // A non-object step is built from the defaults alone.
    EXPECT_EQ(steps[3].animation.kind, AnimationKind::FadeIn);
    EXPECT_TRUE(steps[3].skippable);
}

TEST(TutorialCondition, OnlyARealEventGatesTheActionButton)
{
    struct Case {
        std::vector<std::string> tokens;
        bool autoAdvance;
        bool gates;
    };
    // "TutorialCta" is only part of the button's token, so it counts as a real event. With no
    // tokens there is nothing to wait for.
    const Case cases[] = {
        {{"TutorialCtaClicked:hsd.import.intro"}, false, false},
        {{"HeadMarkerPlaced:LeftEar"}, false, true},
        {{"HeadMarkerPlaced:LeftEar"}, true, false},
        {{"TutorialCta"}, false, true},
        {{}, false, false},
    };
    for (const Case& c : cases) {
        TutorialCondition condition;
        condition.completionEvents = c.tokens;
        condition.autoAdvanceOnCompletion = c.autoAdvance;
        // The row without tokens has no first element to print, hence the test for empty.
        EXPECT_EQ(condition.gatesContinue(), c.gates) << (c.tokens.empty() ? "" : c.tokens[0]);
    }
}

TEST(TutorialProgress, MainPathEndsInFrontOfTheOptionalChapter)
{
    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.load("hsc-flow");
    TutorialProgress progress;
    // The last step of chapter 5, the last chapter before the optional one.
    ASSERT_TRUE(progress.setPosition(flow, 5, 7));
    ASSERT_TRUE(progress.advance(flow));
    EXPECT_EQ(progress.status, TutorialStatus::Completed);
    // Completing does not move the position, so it still names a real step instead of pointing
    // past the end.
    EXPECT_EQ(progress.chapterIndex, 5);
    EXPECT_EQ(progress.stepIndex, 7);
    EXPECT_TRUE(progress.completed.at("hsc.head_compare.finish"));

    // The optional chapter can still be entered after completion, and advancing inside it makes
    // the run active again.
    ASSERT_TRUE(progress.setPosition(flow, 6, 0));
    ASSERT_TRUE(progress.advance(flow));
    EXPECT_EQ(progress.status, TutorialStatus::Active);
    EXPECT_EQ(progress.stepIndex, 1);
    // The last of its six steps, so completion is reached here as well.
    ASSERT_TRUE(progress.setPosition(flow, 6, 5));
    ASSERT_TRUE(progress.advance(flow));
    EXPECT_EQ(progress.status, TutorialStatus::Completed);
    EXPECT_EQ(progress.stepIndex, 5);

    // Chapter 0 has two steps, so advancing from index 1 rolls over to step 0 of chapter 1. Index
    // 2 is refused below.
    ASSERT_TRUE(progress.setPosition(flow, 0, 1));
    ASSERT_TRUE(progress.advance(flow));
    EXPECT_EQ(progress.chapterIndex, 1);
    EXPECT_EQ(progress.stepIndex, 0);

    EXPECT_FALSE(progress.setPosition(flow, 0, 2));
    // Written straight into the field to get past the range check, as a stored position might no
    // longer fit its flow.
    progress.chapterIndex = 9;
    const auto before = progress;
    EXPECT_FALSE(progress.advance(flow));
    // A refused move must leave the time stamp alone, or progress would look newer than it is.
    EXPECT_EQ(progress.lastUpdatedAt, before.lastUpdatedAt);
    EXPECT_EQ(progress.currentStepId(flow), "");
}

TEST(TutorialProgress, BackCrossesChaptersAndStopsAtTheStart)
{
    TutorialFlowLoader loader;
    const TutorialFlow flow = loader.load("hsc-flow");
    TutorialProgress progress;
    ASSERT_TRUE(progress.setPosition(flow, 2, 0));
    ASSERT_TRUE(progress.back(flow));
    EXPECT_EQ(progress.chapterIndex, 1);
    // Going back over a chapter border lands on the last step of the chapter before, index 10 of
    // eleven steps.
    EXPECT_EQ(progress.stepIndex, 10);

    ASSERT_TRUE(progress.setPosition(flow, 0, 0));
    // A marker value that a real clock reading would overwrite, so it shows whether the refused
    // move touched the stamp.
    progress.lastUpdatedAt = 42;
    EXPECT_FALSE(progress.back(flow));
    EXPECT_EQ(progress.lastUpdatedAt, 42);
    EXPECT_EQ(progress.chapterIndex, 0);
}

TEST(TutorialProgress, RestartKeepsCompletedStepsAndMarkActiveKeepsAResumedPosition)
{
    TutorialProgress progress;
    progress.completed["a"] = true;
    progress.status = TutorialStatus::Completed;
    progress.chapterIndex = 3;
    progress.restart();
    EXPECT_EQ(progress.status, TutorialStatus::Active);
    EXPECT_EQ(progress.chapterIndex, 0);
    // Only the position and status start over. What was done once stays recorded.
    EXPECT_EQ(progress.completed.size(), 1u);

    progress.chapterIndex = 3;
    progress.stepIndex = 2;
    // Pausing first gives the record a started status, which is what lets the position survive.
    progress.markPaused();
    progress.markActive();
    EXPECT_EQ(progress.chapterIndex, 3);
    EXPECT_EQ(progress.stepIndex, 2);

    TutorialProgress fresh;
    // A record that was never started has no position worth resuming, so the 4 is dropped.
    fresh.chapterIndex = 4;
    fresh.markActive();
    EXPECT_EQ(fresh.chapterIndex, 0);
    EXPECT_GT(fresh.lastUpdatedAt, 0);
}

} // namespace
