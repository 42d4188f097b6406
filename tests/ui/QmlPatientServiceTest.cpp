/*
 * Tests QmlPatientService against a manager that answers from memory, so no server is involved. A
 * service call reaches the manager, which logs some of the requests and either replies on the spot
 * or stores the reply; the service then emits its signals on a later turn of the event loop. Tests
 * therefore attach their listeners first, make the call and spin the loop until the expected
 * signals have come. The exception is a blank search, which is answered within the call. Besides
 * delivery, the tests cover failure texts, the result limit, replies that outlive the service and
 * the sort order per language.
 */
#include "ui/QmlPatientService.h"

#include "core/i18n/Lang.h"
#include "services/PatientsManager.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Answers from canned data, either at once or when the test releases the stored callbacks.
class CannedPatientsManager : public services::PatientsManager {
public:
    // Read when a reply runs, not when the request is made, so a held reply would deliver whatever
    // is here at its release.
    std::vector<services::Patient> patients;
    // A patient without an entry is one without a diagnosis, such as p2 in the fixture.
    std::map<std::string, std::vector<std::string>> namesById;
    // Only searches, recent lists and batch name requests are logged. The other methods leave no
    // trace here, so an exact comparison says nothing about them.
    std::vector<std::string> calls;
    // Replies stored while holdAnswers is set. Some refer to this manager, so it must still exist
    // when they are run.
    std::vector<std::function<void()>> held;
    bool holdAnswers = false;

    void setCurrentPatientId(const std::string&) override { }
    std::string currentPatientId() const override { return {}; }
    std::optional<services::Patient> currentPatient() const override { return std::nullopt; }

    void searchPatients(const std::string& query, PatientsCallback callback) override
    {
        // The quotes make blanks in the query visible in the log, as in "search ' ay '".
        calls.push_back("search '" + query + "'");
        answer([this, callback] { callback(patients); });
    }
    void searchPatientsFiltered(const std::string& query, const std::string& code, PatientsCallback callback) override
    {
        calls.push_back("filtered '" + query + "' " + code);
        answer([this, callback] { callback(patients); });
    }
    void getRecentPatients(int limit, PatientsCallback callback) override
    {
        calls.push_back("recent " + std::to_string(limit));
        answer([this, callback] { callback(patients); });
    }
    void getPatientInfo(const std::string&, PatientsCallback callback) override
    {
        // Hands back the whole list whatever id was asked for.
        answer([this, callback] { callback(patients); });
    }
    void getPatientDiseases(const std::string&, CodesCallback callback) override
    {
        answer([callback] { callback({"A1"}); });
    }
    void getPatientDiseaseDisplayNames(const std::string&, CodesCallback callback) override
    {
        // Empty on purpose of contrast: the names that tests see can come only from the batch
        // request below.
        answer([callback] { callback({}); });
    }
    void getPatientDiseaseDisplayNamesBatch(const std::vector<std::string>& ids,
                                            NamesByPatientCallback callback) override
    {
        calls.push_back("batch " + std::to_string(ids.size()));
        answer([this, callback] { callback(namesById); });
    }
    void getAvailableDiseases(DiseasesCallback callback) override
    {
        answer([callback] { callback({}); });
    }
    void createPatient(const std::string&, const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, "new-id"); });
    }
    void updatePatient(const std::string&, const std::string&, const std::string&, ResultCallback callback) override
    {
        // Fails with a reason, while addPatientDisease() fails without one; between them they
        // cover both forms of failure text.
        answer([callback] { callback(false, "HTTP 500"); });
    }
    void deletePatient(const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }
    void addPatientDisease(const std::string&, const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(false, ""); });
    }
    void removePatientDisease(const std::string&, const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }
    void getPatientNotes(const std::string&, TextCallback callback) override
    {
        answer([callback] { callback("notes"); });
    }
    void updatePatientNotes(const std::string&, const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }
    void getPatientContact(const std::string&, ContactCallback callback) override
    {
        answer([callback] { callback(true, services::PatientContact{}); });
    }
    void updatePatientContact(const std::string&, const services::PatientContact&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }
    void getPatientClinical(const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }
    void updatePatientClinical(const std::string&, const std::string&, ResultCallback callback) override
    {
        answer([callback] { callback(true, ""); });
    }

private:
    // Each request with a callback goes through here, so one flag decides whether the reply runs
    // inside the call or waits in held.
    void answer(std::function<void()> reply)
    {
        if (holdAnswers)
            held.push_back(std::move(reply));
        else
            reply();
    }
};

class PatientServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object and the fresh settings come before the service, so that it is
        // created with both in place and no stored settings from elsewhere.
        fendral::test::coreApp();
        fendral::test::useFreshSettings();
        service = std::make_unique<QmlPatientService>();
        service->setPatientsManager(&manager);
        manager.patients = {{"p1", "Ada", "d", "", "1"}, {"p2", "Bo", "d", "", "2"}, {"p3", "Cy", "d", "", "3"}};
        manager.namesById = {{"p1", {"Plagiocephaly", "Brachycephaly"}}, {"p3", {"Scoliosis"}}};
    }

    // Declared before the service and so destroyed after it, because the service keeps a pointer
    // to it.
    CannedPatientsManager manager;
    std::unique_ptr<QmlPatientService> service;
};

} // namespace

TEST_F(PatientServiceTest, RecentListThenOneNamesSignalPerPatientInListOrder)
{
    std::vector<std::string> order;
    QObject::connect(service.get(), &QmlPatientService::recentPatientsLoaded,
                     [&](const QVariantList& list) { order.push_back("loaded " + std::to_string(list.size())); });
    QObject::connect(service.get(), &QmlPatientService::patientDiseaseNamesLoaded,
                     [&](const QString& id, const QString& names) {
                         order.push_back(id.toStdString() + ": " + names.toStdString());
                     });
    service->getRecentPatients(5);
    // The manager has already replied by now, since it answers inside the call; the delay comes
    // from the service.
    EXPECT_TRUE(order.empty()) << "results are delivered on a later event-loop turn";
    // One signal for the list and one for each of the three patients.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return order.size() == 4; }));
    // p2 has no names, yet still gets a signal, with the placeholder text. That text is looked up,
    // so the test does not depend on the language.
    const std::vector<std::string> expected = {"loaded 3", "p1: Plagiocephaly, Brachycephaly",
                                               "p2: " + core::Lang::s("no_disease_parens").toStdString(),
                                               "p3: Scoliosis"};
    EXPECT_EQ(order, expected);
}

TEST_F(PatientServiceTest, EmptyRecentListAsksForNoNames)
{
    manager.patients.clear();
    QSignalSpy loaded(service.get(), &QmlPatientService::recentPatientsLoaded);
    service->getRecentPatients(5);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return loaded.count() == 1; }));
    // One more turn of the loop gives a names request the chance to happen; it would show in the
    // log as a "batch" entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.calls, std::vector<std::string>{"recent 5"});
}

TEST_F(PatientServiceTest, BlankSearchAnswersAtOnceWithoutARequest)
{
    QSignalSpy results(service.get(), &QmlPatientService::patientSearchResults);
    service->searchPatients("   ");
    // Counted without spinning the loop, so the signal must have been sent during the call.
    EXPECT_EQ(results.count(), 1);
    // Without a diagnosis code this becomes a plain search, and the query is passed on with its
    // blanks. With a code, even an empty query goes to the manager. Both are logged during the
    // call, so no wait is needed.
    service->searchPatientsFiltered(" ay ", "");
    service->searchPatientsFiltered("", "PLAG");
    const std::vector<std::string> expected = {"search ' ay '", "filtered '' PLAG"};
    EXPECT_EQ(manager.calls, expected);
}

TEST_F(PatientServiceTest, FailuresUseTheirOwnTextsOrTheManagers)
{
    QSignalSpy updateFailed(service.get(), &QmlPatientService::patientUpdateFailed);
    QSignalSpy added(service.get(), &QmlPatientService::patientDiseaseAdded);
    QSignalSpy linkFailed(service.get(), &QmlPatientService::patientDiseaseChangeFailed);
    QSignalSpy created(service.get(), &QmlPatientService::patientCreated);
    // The canned manager rejects the update with "HTTP 500", rejects the link with an empty reason
    // and accepts the new patient.
    service->updatePatient("p1", "Ada", "1");
    service->addPatientDisease("p1", "A1");
    service->createPatient("Eve", "");
    ASSERT_TRUE(fendral::test::waitUntil(
        [&] { return updateFailed.count() == 1 && created.count() == 1 && linkFailed.count() == 1; }));
    EXPECT_EQ(updateFailed.at(0).at(0).toString(), core::Lang::s("patient_update_failed") + ": HTTP 500")
        << "the manager's reason follows the service's own text";
    EXPECT_EQ(created.at(0).at(0).toString(), "new-id");
    EXPECT_EQ(added.count(), 0) << "a failed link is not reported as added";
    // With no reason from the manager, the service's own text stands alone, without a trailing
    // colon.
    EXPECT_EQ(linkFailed.at(0).at(0).toString(), core::Lang::s("patient_diagnosis_change_failed"));
}

TEST_F(PatientServiceTest, SearchesShowAtMostTheResultLimitAndSayWhenMoreMatched)
{
    struct Case {
        int matches;
        int shown;
        bool capped;
    };
    // The limit itself is the edge: exactly that many matches are shown in full and not marked as
    // capped, and one more shows the same number with the mark set.
    const Case cases[] = {{3, 3, false},
                          {QmlPatientService::kResultLimit, QmlPatientService::kResultLimit, false},
                          {QmlPatientService::kResultLimit + 1, QmlPatientService::kResultLimit, true},
                          {QmlPatientService::kResultLimit + 50, QmlPatientService::kResultLimit, true}};
    for (const Case& c : cases) {
        manager.patients.clear();
        for (int i = 0; i < c.matches; ++i)
            manager.patients.push_back({"p" + std::to_string(i), "Name " + std::to_string(i), "d", "", ""});
        // Listing all patients and searching by text must obey the same limit.
        for (const bool listAll : {false, true}) {
            // A new spy for each pass starts from zero, so waiting for a count of 1 cannot be
            // satisfied by the previous pass.
            QSignalSpy results(service.get(), &QmlPatientService::patientSearchResults);
            listAll ? service->listAllPatients() : service->searchPatients("name");
            ASSERT_TRUE(fendral::test::waitUntil([&] { return results.count() == 1; }));
            const QVariantList shown = results.at(0).at(0).toList();
            EXPECT_EQ(shown.size(), c.shown) << c.matches << " matches, listAll " << listAll;
            EXPECT_EQ(results.at(0).at(1).toBool(), c.capped) << c.matches << " matches, listAll " << listAll;
            // "Name 0" sorts first whether the digits are compared as text or as numbers, so p0 is
            // the right answer either way.
            EXPECT_EQ(shown.front().toMap().value("id").toString(), "p0") << "the first matches by name are kept";
        }
    }
}

TEST_F(PatientServiceTest, ResultsArrivingAfterTheServiceIsGoneAreDropped)
{
    // Keeps the replies back, so that they can be run once the service has been destroyed.
    manager.holdAnswers = true;
    service->getRecentPatients(5);
    service->getPatientNotes("p1");
    service.reset();
    ASSERT_EQ(manager.held.size(), 2u) << "both requests reached the manager";
    // The stored callbacks still run and have to notice that their service no longer exists. There
    // is no expectation after this, so touching the destroyed object would show as a crash.
    for (auto& reply : manager.held)
        reply();
    // Runs anything that the late replies may have queued for delivery.
    QCoreApplication::processEvents();
}

TEST_F(PatientServiceTest, ListingAllPatientsIsAnEmptySearchOfTheManager)
{
    QSignalSpy results(service.get(), &QmlPatientService::patientSearchResults);
    service->listAllPatients();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return results.count() == 1; }));
    EXPECT_EQ(results.at(0).at(0).toList().size(), 3);
    // The empty query does reach the manager here, unlike a blank searchPatients(), which is
    // answered without it.
    EXPECT_EQ(manager.calls, std::vector<std::string>{"search ''"});
}

// The list reads in the order of the user's alphabet: Turkish has Ç after C and dotless ı
// before i; English has neither.
TEST_F(PatientServiceTest, ListsSortByTheAlphabetOfTheLanguage)
{
    // Listed in an order that matches neither expected result, so an unsorted list fails for both
    // languages.
    const std::vector<std::string> names = {"Yüzde Kaya", "İsmail Işık", "ilker", "Işık",
                                            "Ilgaz",      "Dilek",       "Çelik", "Cem"};
    struct Case {
        const char* language;
        QStringList expected;
    };
    // In Turkish Ç is a letter of its own, so Cem comes before Çelik; in English it counts as C
    // and the third letter decides, l before m, which puts Çelik first. Likewise Işık precedes
    // ilker in Turkish because ı comes before i, but follows it in English because l comes before
    // ş read as s.
    const Case cases[] = {
        {"tr", {"Cem", "Çelik", "Dilek", "Ilgaz", "Işık", "ilker", "İsmail Işık", "Yüzde Kaya"}},
        {"en", {"Çelik", "Cem", "Dilek", "Ilgaz", "ilker", "Işık", "İsmail Işık", "Yüzde Kaya"}},
    };
    for (const Case& c : cases) {
        // Set before the request, so the sorting of this pass uses the language under test.
        core::Lang::setPublishedLanguage(QString::fromLatin1(c.language));
        manager.patients.clear();
        for (const std::string& name : names)
            manager.patients.push_back({name, name, "d", "", ""});
        // The search by diagnosis has its own request to the manager but must give the same order.
        for (const bool filtered : {false, true}) {
            QSignalSpy results(service.get(), &QmlPatientService::patientSearchResults);
            filtered ? service->searchPatientsFiltered("", "PLAG") : service->listAllPatients();
            ASSERT_TRUE(fendral::test::waitUntil([&] { return results.count() == 1; }));
            QStringList shown;
            for (const QVariant& row : results.at(0).at(0).toList())
                shown.append(row.toMap().value("name").toString());
            EXPECT_EQ(shown, c.expected) << c.language << (filtered ? ", by diagnosis" : "");
        }
    }
    // The published language is set through static functions and outlasts the fixture; leaving it
    // set would carry English over into later tests of the same process.
    core::Lang::clearPublishedLanguage();
}
