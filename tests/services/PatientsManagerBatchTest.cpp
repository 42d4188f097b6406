#include "services/PatientsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace fendral;
using namespace fendral::services;

namespace {

// Answers the display names from a table, at once or when the test releases them.
class TablePatients : public PatientsManager {
public:
    std::map<std::string, std::vector<std::string>> table;
    bool deferred = false;
    std::vector<std::function<void()>> pending;
    std::vector<std::string> asked;

    void getPatientDiseaseDisplayNames(const std::string& id, CodesCallback callback) override
    {
        asked.push_back(id);
        auto answer = [this, id, callback]() { callback(table.count(id) ? table.at(id) : std::vector<std::string>{}); };
        if (deferred)
            pending.push_back(answer);
        else
            answer();
    }

    void setCurrentPatientId(const std::string&) override { }
    std::string currentPatientId() const override { return {}; }
    std::optional<Patient> currentPatient() const override { return std::nullopt; }
    void searchPatients(const std::string&, PatientsCallback) override { }
    void searchPatientsFiltered(const std::string&, const std::string&, PatientsCallback) override { }
    void getRecentPatients(int, PatientsCallback) override { }
    void getPatientInfo(const std::string&, PatientsCallback) override { }
    void getPatientDiseases(const std::string&, CodesCallback) override { }
    void getAvailableDiseases(DiseasesCallback) override { }
    void createPatient(const std::string&, const std::string&, ResultCallback) override { }
    void updatePatient(const std::string&, const std::string&, const std::string&, ResultCallback) override { }
    void deletePatient(const std::string&, ResultCallback) override { }
    void addPatientDisease(const std::string&, const std::string&, ResultCallback) override { }
    void removePatientDisease(const std::string&, const std::string&, ResultCallback) override { }
    void getPatientNotes(const std::string&, TextCallback) override { }
    void updatePatientNotes(const std::string&, const std::string&, ResultCallback) override { }
    void getPatientContact(const std::string&, ContactCallback) override { }
    void updatePatientContact(const std::string&, const PatientContact&, ResultCallback) override { }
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
    patients.pending.at(0)();
    patients.pending.at(0)();
    EXPECT_EQ(calls, 0);
    patients.pending.at(1)();
    EXPECT_EQ(calls, 1);
}

} // namespace
