/*
 * Checks which paths and patient ids count as training data. The registry keeps one shared state
 * behind free functions: a mode flag, one sample path with its transform and one case file path.
 * Each test sets the part it needs, then queries it as a file kind (2 sample, 1 case file, 0
 * neither) or as a context, for which the flag, the patient id or the path can each be enough.
 */
#include "tutorial/TrainingCaseRegistry.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

class TrainingCaseRegistryTest : public ::testing::Test {
protected:
    // Cleared before as well as after, because the state outlives a test and a leftover path would
    // change the next result.
    void SetUp() override { endTrainingCase(); }
    void TearDown() override { endTrainingCase(); }
};

TEST_F(TrainingCaseRegistryTest, OnlyTheRecordedFilesThemselvesAreTrainingData)
{
    setTrainingSample("/cache/tutorial/head_sample.ply", "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]");
    setTrainingCaseFile("/cache/tutorial/head_case.ply");

    struct Case {
        const char* path;
        int kind;
        bool transform;
    };
    // Whole cleaned paths are compared: "/./x/../" drops out, but another folder, suffix or letter
    // case gives 0.
    const Case cases[] = {
        {"/cache/tutorial/head_sample.ply", 2, true},
        {"/cache/tutorial/./x/../head_sample.ply", 2, true},
        {"/cache/tutorial/head_case.ply", 1, false},
        // A patient's scan that merely shares the sample's name is no training data.
        {"/home/clinic/scans/head_sample.ply", 0, false},
        {"/cache/tutorial/head_sample.vtp", 0, false},
        {"/cache/tutorial/head_sample", 0, false},
        {"/cache/tutorial/HEAD_SAMPLE.ply", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trainingFileKind(c.path), c.kind) << c.path;
        EXPECT_EQ(isTrainingFile(c.path), c.kind != 0) << c.path;
        EXPECT_EQ(trainingSampleTransform(c.path).has_value(), c.transform) << c.path;
    }
    EXPECT_EQ(trainingSamplePath(), "/cache/tutorial/head_sample.ply");
}

TEST_F(TrainingCaseRegistryTest, ARealScanNamedLikeTheSampleStillReachesTheBackend)
{
    setTrainingSample("/cache/tutorial/scan.ply", "");
    EXPECT_FALSE(isTrainingContext("patient-42", "/home/clinic/scan.ply"));
    EXPECT_TRUE(isTrainingContext("patient-42", "/cache/tutorial/scan.ply"));
}

TEST_F(TrainingCaseRegistryTest, RelativePathsMatchTheirAbsoluteForm)
{
    // Stored relative and queried absolute, so both must resolve against the same working
    // directory.
    setTrainingCaseFile("case.ply");
    EXPECT_EQ(trainingFileKind(QDir::current().filePath("case.ply").toStdString()), 1);
}

TEST_F(TrainingCaseRegistryTest, TheSampleWinsWhenCaseAndSampleAreOneFile)
{
    setTrainingSample("/t/same.ply", "[x]");
    // Recorded after the sample, so kind 2 comes from precedence and not from the order of calls.
    setTrainingCaseFile("/t/same.ply");
    EXPECT_TRUE(isTrainingFile("/t/same.ply"));
    EXPECT_EQ(trainingFileKind("/t/same.ply"), 2);
}

TEST_F(TrainingCaseRegistryTest, NoTransformIsGivenWhenNoneWasStored)
{
    setTrainingSample("/t/sample.ply", "");
    EXPECT_FALSE(trainingSampleTransform("/t/sample.ply").has_value());
}

TEST_F(TrainingCaseRegistryTest, EndingTheCaseForgetsFlagAndFiles)
{
    setTrainingMode(true);
    setTrainingSample("/t/sample.ply", "[x]");
    setTrainingCaseFile("/t/case.ply");
    // The flag alone covers this unrecorded path, which proves it was set before the case ends.
    ASSERT_TRUE(isTrainingContext("", "/t/other.ply"));

    endTrainingCase();

    EXPECT_FALSE(isTrainingMode());
    EXPECT_EQ(trainingFileKind("/t/sample.ply"), 0);
    EXPECT_EQ(trainingFileKind("/t/case.ply"), 0);
    EXPECT_EQ(trainingSamplePath(), "");
    EXPECT_FALSE(isTrainingContext("", "/t/sample.ply"));
}

TEST_F(TrainingCaseRegistryTest, ThePatientIdTrainingIsExact)
{
    EXPECT_TRUE(isTrainingPatientId("training"));
    EXPECT_FALSE(isTrainingPatientId("Training"));
    EXPECT_TRUE(isTrainingContext("training", ""));
    EXPECT_FALSE(isTrainingContext("Training", ""));
    // With the flag on, an ordinary patient id no longer matters.
    setTrainingMode(true);
    EXPECT_TRUE(isTrainingContext("patient", ""));
}

} // namespace
