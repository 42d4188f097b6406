/*
 * Checks the table of training cases: lookups by exact product name, the sample and flow a row
 * names, and whether a case can be offered. Availability also depends on the flow resources
 * registered at that moment, so the last test registers and unregisters them around its checks.
 */
#include "tutorial/TrainingCases.h"

#include "support/TestEnvironment.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

TEST(TrainingCases, LookupsAreExactAndCaseSensitive)
{
    EXPECT_EQ(trainingSampleId("Splint"), "splint.sample.hand");
    // A known row without a category and an unknown name both give an empty string, so emptiness
    // alone does not tell them apart.
    EXPECT_EQ(trainingSampleCategory("Splint"), QString());
    EXPECT_EQ(trainingSampleId("Selection"), QString());
    EXPECT_EQ(trainingSampleId("zazo duroda zezezozi"), QString());
    EXPECT_EQ(trainingSampleId("Splint "), QString());
    EXPECT_EQ(findTrainingCase("Lower Extremity")->firstCaseFlowId, std::string("le-3d-first-case-flow"));
}

TEST(TrainingCases, BothHeadProductsShareTheSampleButNotTheFlow)
{
    const TrainingCase* analysis = findTrainingCase("Zazo Duroda Zezezozi");
    const TrainingCase* design = findTrainingCase("Vava Vuvavi Rodezi");
    ASSERT_TRUE(analysis && design);
    EXPECT_EQ(trainingSampleId("Zazo Duroda Zezezozi"), trainingSampleId("Vava Vuvavi Rodezi"));
    EXPECT_EQ(trainingSampleCategory("Vava Vuvavi Rodezi"), "head_scan");
    // Compares the text of the two C strings, not their addresses.
    EXPECT_STRNE(analysis->firstCaseFlowId, design->firstCaseFlowId);
}

TEST(TrainingCases, AvailableOnlyWithTheRowsMarkAndItsFlowFile)
{
    fendral::test::coreApp();
    EXPECT_FALSE(trainingCaseAvailable("Splint"));
    ASSERT_TRUE(fendral::test::registerTutorialFlows({"splint-first-case-flow", "afo-3d-first-case-flow"}));
    EXPECT_TRUE(trainingCaseAvailable("Splint"));
    // Its flow file was just registered, so the row's missing mark is what holds it back.
    EXPECT_FALSE(trainingCaseAvailable("AFO"));
    EXPECT_TRUE(trainingCaseAvailable("Insoles")); // marked, and its tour ships
    EXPECT_FALSE(trainingCaseAvailable("Selection"));
    fendral::test::unregisterTutorialFlows();
    EXPECT_FALSE(trainingCaseAvailable("Splint"));
}

} // namespace
