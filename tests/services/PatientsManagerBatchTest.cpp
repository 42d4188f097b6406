/*
 * Drives the batch lookup of disease names against a stub that overrides the single-patient lookup
 * the batch is built on. The stub logs the requested ids and answers from a table, either inside
 * the call or later, when a test runs the stored closures. Counting the calls of the batch
 * callback then shows when the batch regards itself as complete.
 */
#include "services/PatientsManager.h"
#include "support/SilentPatientsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace fendral;
using namespace fendral::services;

namespace {

// Answers the display names from a table, at once or when the test releases them.
class TablePatients : public fendral::test::SilentPatientsManager {
public:
    std::map<std::string, std::vector<std::string>> table;
    bool deferred = false;
    std::vector<std::function<void()>> pending;
    std::vector<std::string> asked;

    void getPatientDiseaseDisplayNames(const std::string& id, CodesCallback callback) override
    {
        asked.push_back(id);
        // The id and the callback are captured by value because a deferred answer runs after this
        // call has returned. An id without a table entry answers with an empty list, not with an
        // error.
        auto answer = [this, id, callback]() { callback(table.count(id) ? table.at(id) : std::vector<std::string>{}); };
        if (deferred)
            pending.push_back(answer);
        else
            answer();
    }
};

using NameMap = std::map<std::string, std::vector<std::string>>;

TEST(PatientsManagerBatch, PatientsWithoutDiseasesAreLeftOutAndTheAnswerComesOnce)
{
    TablePatients patients;
    patients.table = {{"a", {"Plagiocephaly"}}, {"c", {"Scoliosis", "Kyphosis"}}};
    int calls = 0;
    NameMap result;
    patients.getPatientDiseaseDisplayNamesBatch({"a", "b", "c"}, [&](const NameMap& names) {
        ++calls;
        result = names;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, (NameMap{{"a", {"Plagiocephaly"}}, {"c", {"Scoliosis", "Kyphosis"}}}));
}

TEST(PatientsManagerBatch, ADuplicateIdIsAskedTwiceAndAnsweredAfterBoth)
{
    TablePatients patients;
    patients.deferred = true;
    patients.table = {{"a", {"X"}}};
    int calls = 0;
    NameMap result;
    patients.getPatientDiseaseDisplayNamesBatch({"a", "a"}, [&](const NameMap& names) {
        ++calls;
        result = names;
    });
    EXPECT_EQ(patients.asked, (std::vector<std::string>{"a", "a"}));
    // One of two requests is answered, so the batch must still wait: it counts requests, not
    // distinct ids.
    patients.pending.at(0)();
    EXPECT_EQ(calls, 0);
    patients.pending.at(1)();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, (NameMap{{"a", {"X"}}}));
}

TEST(PatientsManagerBatch, AnEmptyListAnswersAtOnce)
{
    TablePatients patients;
    int calls = 0;
    patients.getPatientDiseaseDisplayNamesBatch({}, [&](const NameMap& names) {
        ++calls;
        EXPECT_TRUE(names.empty());
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(patients.asked.empty());
}

TEST(PatientsManagerBatch, AnAnswerGivenTwiceDoesNotCompleteTheBatchEarly)
{
    TablePatients patients;
    patients.deferred = true;
    int calls = 0;
    patients.getPatientDiseaseDisplayNamesBatch({"a", "b"}, [&](const NameMap&) { ++calls; });
    // Running the first closure twice imitates a lookup that calls back twice. A plain countdown
    // from 2 would reach 0 here, before b has answered.
    patients.pending.at(0)();
    patients.pending.at(0)();
    EXPECT_EQ(calls, 0);
    patients.pending.at(1)();
    EXPECT_EQ(calls, 1);
}

} // namespace
