#include "support/ProgramSources.h"
#include "support/TestEnvironment.h"
#include "tutorial/TutorialFlow.h"

#include <gtest/gtest.h>

#include <QFile>

#include <set>

using namespace fendral::tutorial;

namespace {

// The chapter outline of every tour: (workflow step key, steps) per chapter; "-" marks an
// optional chapter's key.
struct Outline {
    const char* resourceId;
    const char* flowId;
    std::vector<std::pair<std::string, int>> chapters;
};

const std::vector<Outline>& outlines()
{
    static const std::vector<Outline> all = {
        {"hsc-flow",
         "hsc.v1",
         {{"", 2},
          {"import", 11},
          {"head_align", 16},
          {"head_slicer", 9},
          {"cranial_capture", 9},
          {"head_compare", 8},
          {"-", 6}}},
    };
    return all;
}

// Tours not written yet; this list may only shrink.
const std::set<std::string> kUnwrittenFlows = {
    "afo-3d-flow",        "afo-3d-first-case-flow",    "afo-cnc-flow", "hsc-first-case-flow",
    "hsd-flow",           "hsd-first-case-flow",       "insoles-flow", "insoles-first-case-flow",
    "le-3d-flow",         "le-3d-first-case-flow",     "le-cnc-flow",  "le-cnc-first-case-flow",
    "scoliosis-flow",     "scoliosis-first-case-flow", "splint-flow",  "ue-flow",
    "ue-first-case-flow",
};

// Controls the tours point at that no widget or QML item carries yet; may only shrink.
const std::set<std::string> kUnbuiltSelectors = {
    "tutorial.headCompare.mesh2.cloudButton", "tutorial.headCompare.viewers",
    "tutorial.sideTools.angleButton",         "tutorial.sideTools.distanceButton",
    "tutorial.sideTools.localSmoothButton",   "tutorial.sideTools.perimeterMiniButton",
    "tutorial.sideTools.volumeButton",        "tutorial.workspace.nextButton",
};

TEST(ShippedFlows, OutlineIdsTokensAndSelectorsHold)
{
    const QString sources = fendral::test::programSourceText();
    std::set<std::string> missingSelectors;
    for (const Outline& outline : outlines()) {
        SCOPED_TRACE(outline.resourceId);
        EXPECT_EQ(kUnwrittenFlows.count(outline.resourceId), 0u);
        TutorialFlowLoader loader;
        const TutorialFlow flow = loader.load(outline.resourceId);
        ASSERT_TRUE(loader.errorString().isEmpty()) << loader.errorString().toStdString();
        EXPECT_EQ(flow.flowId, outline.flowId);
        ASSERT_EQ(flow.chapters.size(), outline.chapters.size());
        std::set<std::string> ids;
        for (size_t c = 0; c < flow.chapters.size(); ++c) {
            const TutorialChapter& chapter = flow.chapters[c];
            const auto& [key, count] = outline.chapters[c];
            EXPECT_EQ(chapter.optional, key == "-") << chapter.id;
            EXPECT_EQ(chapter.workflowStepKey, key == "-" ? "" : key) << chapter.id;
            EXPECT_EQ(static_cast<int>(chapter.steps.size()), count) << chapter.id;
            for (const TutorialStep& step : chapter.steps) {
                EXPECT_TRUE(ids.insert(step.id).second) << "repeated id " << step.id;
                EXPECT_FALSE(step.titleKey.empty()) << step.id;
                ASSERT_FALSE(step.condition.completionEvents.empty()) << step.id;
                for (const std::string& token : step.condition.completionEvents) {
                    // A button token names its own step, and the card then shows the button.
                    if (token.rfind("TutorialCtaClicked", 0) == 0) {
                        EXPECT_EQ(token, "TutorialCtaClicked:" + step.id);
                        EXPECT_FALSE(step.ctaKey.empty()) << step.id;
                    }
                }
                if (!step.condition.autoAdvanceOnCompletion)
                    EXPECT_FALSE(step.ctaKey.empty()) << step.id << " waits for its button";
                for (const std::string& selector :
                     {step.target.selector, step.gesture.fromSelector, step.gesture.toSelector})
                    if (!selector.empty() && !sources.contains(QString::fromStdString("\"" + selector + "\"")))
                        missingSelectors.insert(selector);
                // No mini demo ships yet.
                EXPECT_FALSE(step.miniDemoId.has_value()) << step.id;
                EXPECT_TRUE(step.animation.assetId.empty()) << step.id;
            }
        }
    }
    for (const std::string& selector : missingSelectors)
        EXPECT_EQ(kUnbuiltSelectors.count(selector), 1u) << selector << " is carried by no control";
    for (const std::string& selector : kUnbuiltSelectors)
        EXPECT_EQ(missingSelectors.count(selector), 1u) << selector << " is built now: take it off the list";
    for (const std::string& id : kUnwrittenFlows)
        EXPECT_FALSE(QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(QString::fromStdString(id))))
            << id << " ships now: add its outline";
}

} // namespace
