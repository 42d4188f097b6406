/*
 * Runs the patient registry against a local backend, with two clinicians of different clinics
 * signed in to the same server. Each test calls the asynchronous manager, passes it a sink that
 * stores the answer, and waits until the answer is there. The helpers on the clinician wrap that
 * pattern for creating, searching and calls that report success or failure. Because both clinics
 * share one backend, the tests can also show what one of them must not see or change in the other.
 * The search condition is checked on its own, without a server.
 */
#include "services/PatientsManagerImpl.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "localbackend/ClinicTables.h"
#include "localbackend/LocalBackendServer.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <optional>

using namespace fendral;
using namespace fendral::services;
using fendral::services::Patient;
using fendral::services::PatientsManagerImpl;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

const QString kPatientsPassword = QStringLiteral("correct horse battery");

// Waits for one callback's answer.
template <typename T> struct Answer {
    std::optional<T> value;
    auto sink()
    {
        // The sink keeps a pointer to this object, so the object must stay in place until the
        // callback has run.
        return [this](const T& v) { value = v; };
    }
    const T& wait()
    {
        // A timeout records a test failure but does not stop the test; the caller then gets a
        // reference to an empty value. Nothing resets the stored answer, so wait() can be called
        // repeatedly and gives the same value.
        EXPECT_TRUE(waitUntil([this] { return value.has_value(); }, 30000));
        static const T empty{};
        return value ? *value : empty;
    }
};

struct Outcome {
    bool ok = false;
    std::string text;
};

// Separate from Answer because these callbacks take two arguments, a success flag and a text,
// which are stored together as one outcome.
struct OutcomeAnswer {
    std::optional<Outcome> value;
    auto sink()
    {
        return [this](bool ok, const std::string& text) { value = Outcome{ok, text}; };
    }
    Outcome wait()
    {
        EXPECT_TRUE(waitUntil([this] { return value.has_value(); }, 30000));
        // After a timeout the result has ok == false. A test that expects a refusal still fails
        // then, through the expectation above.
        return value.value_or(Outcome{});
    }
};

std::vector<std::string> namesOf(const std::vector<Patient>& patients)
{
    std::vector<std::string> names;
    for (const Patient& patient : patients) {
        names.push_back(patient.name);
    }
    return names;
}

// One signed-in clinician with their own bus, user manager and patient registry.
struct Clinician {
    // The bus comes first because the user manager and the patients manager hold pointers to it.
    // Members are destroyed in reverse order, so the bus outlives both.
    core::EventBus bus;
    UserManager users{&bus};
    std::vector<std::string> announced;
    std::unique_ptr<PatientsManagerImpl> patients;

    // Creates the account, signs in over HTTP with the password, and publishes the resulting token
    // as a login on the bus. The patients manager is built last, with a pointer to the user
    // manager. Its announcement callback captures this, so a Clinician must not be moved; the
    // fixture holds it by pointer.
    Clinician(LocalBackendHarness& backend, const QString& email, const QString& clinic)
    {
        const QString userId = backend.addUser(email, kPatientsPassword, clinic);
        QString error;
        // The login event needs the clinic's id, while the account above was added with the
        // clinic's name.
        const QString clinicId = backend.server().clinics().ensureClinic(clinic, &error);
        const fendral::test::HttpAnswer answer =
            backend.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                         QJsonDocument(QJsonObject{{"email", email}, {"password", kPatientsPassword}})
                             .toJson(QJsonDocument::Compact));
        const std::string token = answer.json().value("access_token").toString().toStdString();
        EXPECT_FALSE(token.empty());
        bus.publish(UserLoggedInEvent{std::make_shared<User>(userId.toStdString(), email.toStdString(), token,
                                                             clinicId.toStdString(), clinic.toStdString(),
                                                             std::vector<std::string>{})});
        patients =
            std::make_unique<PatientsManagerImpl>(&bus, &users, BackendConnection{backend.baseUrl(), backend.anonKey()},
                                                  [this](const std::string& id) { announced.push_back(id); });
    }

    // On success the outcome's text is the id of the new patient, which is returned. A failure is
    // recorded with the server's text and gives an empty id.
    std::string create(const std::string& name, const std::string& tcNo = {})
    {
        OutcomeAnswer created;
        patients->createPatient(name, tcNo, created.sink());
        const Outcome outcome = created.wait();
        EXPECT_TRUE(outcome.ok) << outcome.text;
        return outcome.ok ? outcome.text : std::string();
    }

    std::vector<std::string> search(const std::string& query)
    {
        Answer<std::vector<Patient>> found;
        patients->searchPatients(query, found.sink());
        return namesOf(found.wait());
    }

    // Runs any call that ends in a success flag and a text. The caller's lambda receives the
    // callback and puts it in the right argument position, so one helper serves creation, updates,
    // deletion and diagnoses.
    Outcome result(const std::function<void(PatientsManagerImpl::ResultCallback)>& call)
    {
        OutcomeAnswer answer;
        call(answer.sink());
        return answer.wait();
    }
};

class PatientsManagerImplTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        north_ =
            std::make_unique<Clinician>(*backend_, QStringLiteral("north@klinik.test"), QStringLiteral("Kuzey Klinik"));
        south_ =
            std::make_unique<Clinician>(*backend_, QStringLiteral("south@klinik.test"), QStringLiteral("Guney Klinik"));
    }

    // Declared before the clinicians, so the server is destroyed after the managers that talk to
    // it.
    std::unique_ptr<LocalBackendHarness> backend_;
    std::unique_ptr<Clinician> north_;
    std::unique_ptr<Clinician> south_;
};

TEST_F(PatientsManagerImplTest, CreateSearchUpdateAndDelete)
{
    const std::string ada = north_->create("Ada Kaya", "12345678950");
    north_->create("Berk Demir", "98765432100");
    ASSERT_FALSE(ada.empty());

    EXPECT_EQ(north_->search(""), (std::vector<std::string>{"Ada Kaya", "Berk Demir"}));
    // Matching ignores case and accepts a part of the name; the next search shows that a part of
    // the identity number works too.
    EXPECT_EQ(north_->search("kaya"), (std::vector<std::string>{"Ada Kaya"}));
    EXPECT_EQ(north_->search("98765"), (std::vector<std::string>{"Berk Demir"}));
    EXPECT_EQ(north_->search("a K"), (std::vector<std::string>{"Ada Kaya"})) << "spaces are search text";

    EXPECT_TRUE(north_->result([&](auto done) { north_->patients->updatePatient(ada, "Ada Yilmaz", "1", done); }).ok);
    Answer<std::vector<Patient>> info;
    north_->patients->getPatientInfo(ada, info.sink());
    // Asserted, not just expected: the lines below call front(), which is undefined on an empty
    // vector.
    ASSERT_EQ(info.wait().size(), 1u);
    EXPECT_EQ(info.wait().front().name, "Ada Yilmaz");
    EXPECT_EQ(info.wait().front().tcNo, "1");

    EXPECT_TRUE(north_->result([&](auto done) { north_->patients->deletePatient(ada, done); }).ok);
    EXPECT_EQ(north_->search(""), (std::vector<std::string>{"Berk Demir"}));
    // The same delete again reached no row: a failure, not a success.
    const Outcome again = north_->result([&](auto done) { north_->patients->deletePatient(ada, done); });
    EXPECT_FALSE(again.ok);
    EXPECT_FALSE(again.text.empty());
    EXPECT_FALSE(north_->result([&](auto done) { north_->patients->updatePatient(ada, "X", "", done); }).ok);
}

TEST_F(PatientsManagerImplTest, SearchTextWithFilterSyntaxMatchesLiterally)
{
    // These names contain the characters that have a meaning in a filter: comma, parentheses,
    // quote, backslash, dot and percent. The last one tests case matching outside ASCII.
    const std::vector<std::string> names = {"Ali, Veli (Jr.)", "Quote \"Q\" Back\\slash", "Percent 50% Off", "Plain",
                                            "Şule Öztürk"};
    for (const std::string& name : names) {
        north_->create(name);
    }
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // As a wildcard, "%" would match all five names, and "_" would match any name with at least
    // one character. Taken literally, the first finds the one name with a percent sign and the
    // second finds none. The queries with quotes, parentheses or "&" would add conditions or
    // parameters if they broke out of their value; as plain text they match nothing.
    const Case cases[] = {
        {", Veli (", {"Ali, Veli (Jr.)"}},
        {"\"Q\" Back\\", {"Quote \"Q\" Back\\slash"}},
        {"50%", {"Percent 50% Off"}},
        {"%", {"Percent 50% Off"}},
        {"şULE", {"Şule Öztürk"}},
        {"x\",name.neq.\"", {}},
        {"),id.neq.(", {}},
        {"a&order=name.desc", {}},
        {"_", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(north_->search(c.query), c.expected) << c.query;
    }
}

// The registry's search and the diagnosis filter (matched here, not by the server) find the
// same names for every spelling of the Turkish and Latin i.
TEST_F(PatientsManagerImplTest, BothSearchesFindEverySpellingOfTheLetterI)
{
    // Each patient gets the same diagnosis, so the filtered search below depends on the query
    // alone.
    for (const std::string& name : {"İsmail Işık", "Elif Şahin", "Irene Ingram"}) {
        const std::string id = north_->create(name);
        EXPECT_TRUE(north_->result([&](auto done) { north_->patients->addPatientDisease(id, "plagiocephaly", done); }).ok);
    }
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // Dotted and dotless i, in either case, count as one letter, so "İRENE" finds Irene. Other
    // Turkish letters stay distinct: "sahin" does not find Şahin, because s and ş differ.
    const Case cases[] = {
        {"ismail", {"İsmail Işık"}}, {"İSMAİL", {"İsmail Işık"}}, {"ISMAIL", {"İsmail Işık"}},
        {"ışık", {"İsmail Işık"}},   {"IŞIK", {"İsmail Işık"}},   {"ŞAHİN", {"Elif Şahin"}},
        {"İRENE", {"Irene Ingram"}}, {"sahin", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(north_->search(c.query), c.expected) << c.query;
        Answer<std::vector<Patient>> filtered;
        north_->patients->searchPatientsFiltered(c.query, "plagiocephaly", filtered.sink());
        EXPECT_EQ(namesOf(filtered.wait()), c.expected) << "diagnosis filter, " << c.query;
    }
}

// Two records for one identity number split a patient's history: the second is refused with
// the name of the patient who holds the number, on creation and on edit; another clinic's
// patients and an empty number do not count.
TEST_F(PatientsManagerImplTest, AnIdentityNumberAlreadyRecordedIsRefused)
{
    const std::string ada = north_->create("Ada Kaya", "12345678950");
    const std::string berk = north_->create("Berk Demir", "98765432100");
    // Can and Cem both have no number, and create() expects success, so two empty numbers must not
    // collide.
    north_->create("Can", "");
    north_->create("Cem", "");
    south_->create("Sam South", "11111111110");

    OutcomeAnswer duplicate;
    north_->patients->createPatient("Ada Again", "12345678950", duplicate.sink());
    const Outcome refused = duplicate.wait();
    EXPECT_FALSE(refused.ok);
    // The expected text is built from the same language key, with the holder's name filled in, so
    // the check does not depend on the wording.
    EXPECT_EQ(refused.text, core::Lang::s("patient_identity_in_use").arg("Ada Kaya").toStdString());
    EXPECT_EQ(north_->search("Ada"), (std::vector<std::string>{"Ada Kaya"})) << "nothing was added";

    const Outcome edited =
        north_->result([&](auto done) { north_->patients->updatePatient(berk, "Berk Demir", "12345678950", done); });
    EXPECT_FALSE(edited.ok);
    EXPECT_NE(edited.text.find("Ada Kaya"), std::string::npos) << edited.text;
    // The refused edit must leave Berk's number alone; otherwise this search would find him as
    // well.
    EXPECT_EQ(north_->search("12345678950"), (std::vector<std::string>{"Ada Kaya"}));

    EXPECT_TRUE(
        north_->result([&](auto done) { north_->patients->updatePatient(ada, "Ada Yılmaz", "12345678950", done); }).ok)
        << "a record keeps its own number";
    // The same number as the southern clinic's patient. The check is inside create(), which
    // expects success.
    north_->create("Sam North", "11111111110");
}

TEST_F(PatientsManagerImplTest, DiagnosesNamesAndRecentList)
{
    const std::string ada = north_->create("Ada");
    const std::string ben = north_->create("Ben");
    const std::string cem = north_->create("Cem");
    // The order matters for the recent list below: Ada is diagnosed first and third, Ben second,
    // Cem last.
    for (const auto& entry : std::vector<std::pair<std::string, std::string>>{
             {ada, "plagiocephaly"}, {ben, "scoliosis_idiopathic"}, {ada, "torticollis"}, {cem, "drop_foot"}}) {
        const std::string& patient = entry.first;
        const std::string& code = entry.second;
        EXPECT_TRUE(north_->result([&](auto done) { north_->patients->addPatientDisease(patient, code, done); }).ok)
            << code;
    }
    // A patient can have a diagnosis once; adding it again is reported as a failure.
    EXPECT_FALSE(
        north_->result([&](auto done) { north_->patients->addPatientDisease(ada, "plagiocephaly", done); }).ok);

    Answer<std::vector<std::string>> names;
    north_->patients->getPatientDiseaseDisplayNames(ada, names.sink());
    // The names come in the order the diagnoses were added. Sorted by name, "Congenital" would
    // come before "Positional".
    EXPECT_EQ(names.wait(), (std::vector<std::string>{"Positional plagiocephaly", "Congenital muscular torticollis"}));

    Answer<std::map<std::string, std::vector<std::string>>> batch;
    // The unknown id has no names and is left out of the map, so three requested ids give two
    // entries.
    north_->patients->getPatientDiseaseDisplayNamesBatch({ada, ben, "no-such-id"}, batch.sink());
    EXPECT_EQ(batch.wait().size(), 2u);
    EXPECT_EQ(batch.wait().at(ben), (std::vector<std::string>{"Idiopathic scoliosis"}));

    // Newest diagnosis first; a patient appears once.
    Answer<std::vector<Patient>> recent;
    north_->patients->getRecentPatients(10, recent.sink());
    // Read from the last diagnosis back: Cem, then Ada through torticollis, then Ben. Ada's older
    // plagiocephaly entry does not add her a second time.
    EXPECT_EQ(namesOf(recent.wait()), (std::vector<std::string>{"Cem", "Ada", "Ben"}));

    Answer<std::vector<Patient>> filtered;
    // Both conditions must hold: the name contains the text, whatever its case, and the patient
    // has the diagnosis.
    north_->patients->searchPatientsFiltered("AD", "plagiocephaly", filtered.sink());
    EXPECT_EQ(namesOf(filtered.wait()), (std::vector<std::string>{"Ada"}));

    EXPECT_TRUE(
        north_->result([&](auto done) { north_->patients->removePatientDisease(ada, "plagiocephaly", done); }).ok);
    EXPECT_FALSE(
        north_->result([&](auto done) { north_->patients->removePatientDisease(ada, "plagiocephaly", done); }).ok)
        << "removing a diagnosis the patient does not have";
    Answer<std::vector<std::string>> codes;
    north_->patients->getPatientDiseases(ada, codes.sink());
    EXPECT_EQ(codes.wait(), (std::vector<std::string>{"torticollis"}));
}

TEST_F(PatientsManagerImplTest, NotesRoundTrip)
{
    const std::string ada = north_->create("Ada");
    // The line break, quotes, percent sign and Turkish letters would show any loss in JSON
    // encoding or storage.
    const std::string notes = "Helmet check in 3 weeks.\nParents: \"ok\", 50% better; ç ş ğ";
    EXPECT_TRUE(north_->result([&](auto done) { north_->patients->updatePatientNotes(ada, notes, done); }).ok);
    Answer<std::string> read;
    north_->patients->getPatientNotes(ada, read.sink());
    EXPECT_EQ(read.wait(), notes);
}

TEST_F(PatientsManagerImplTest, ClinicsNeverSeeEachOthersPatients)
{
    const std::string northPatient = north_->create("Nora North", "111");
    const std::string southPatient = south_->create("Sam South", "222");
    EXPECT_TRUE(
        north_->result([&](auto done) { north_->patients->addPatientDisease(northPatient, "clubfoot", done); }).ok);

    EXPECT_EQ(south_->search(""), (std::vector<std::string>{"Sam South"}));
    EXPECT_TRUE(south_->search("Nora").empty());
    EXPECT_TRUE(south_->search("111").empty());
    Answer<std::vector<Patient>> info;
    // Reading another clinic's patient by a valid id gives an empty answer, as if the patient did
    // not exist. The writes further down report failure instead.
    south_->patients->getPatientInfo(northPatient, info.sink());
    EXPECT_TRUE(info.wait().empty());
    Answer<std::string> notes;
    south_->patients->getPatientNotes(northPatient, notes.sink());
    EXPECT_TRUE(notes.wait().empty());

    EXPECT_FALSE(
        south_->result([&](auto done) { south_->patients->updatePatient(northPatient, "Taken", "", done); }).ok);
    EXPECT_FALSE(south_->result([&](auto done) { south_->patients->updatePatientNotes(northPatient, "x", done); }).ok);
    EXPECT_FALSE(south_->result([&](auto done) { south_->patients->deletePatient(northPatient, done); }).ok);
    EXPECT_FALSE(
        south_->result([&](auto done) { south_->patients->addPatientDisease(northPatient, "kyphosis", done); }).ok);
    EXPECT_FALSE(
        south_->result([&](auto done) { south_->patients->removePatientDisease(northPatient, "clubfoot", done); }).ok);

    // The refusals alone do not prove that nothing was written, so the owner reads the record
    // again: the name is not "Taken", clubfoot is still there, and kyphosis was not added.
    EXPECT_EQ(north_->search(""), (std::vector<std::string>{"Nora North"}));
    Answer<std::vector<std::string>> codes;
    north_->patients->getPatientDiseases(northPatient, codes.sink());
    EXPECT_EQ(codes.wait(), (std::vector<std::string>{"clubfoot"}));
    EXPECT_FALSE(southPatient.empty());
}

TEST_F(PatientsManagerImplTest, CurrentPatientIsAnnouncedAndFetched)
{
    const std::string ada = north_->create("Ada");
    const std::string ben = north_->create("Ben");
    PatientsManagerImpl& patients = *north_->patients;
    // None of these calls waits for the row it requests. Ada's row may still arrive after the
    // switch to Ben and must then be dropped, so the first patient to appear has to be Ben.
    patients.setCurrentPatientId(ada);
    patients.setCurrentPatientId(ada);
    patients.setCurrentPatientId(ben); // before Ada's row arrived
    ASSERT_TRUE(waitUntil([&] { return patients.currentPatient().has_value(); }, 30000));
    EXPECT_EQ(patients.currentPatient()->name, "Ben");
    // This id gives a patient at once, without a wait, so it does not depend on an answer from the
    // server.
    patients.setCurrentPatientId("training");
    ASSERT_TRUE(patients.currentPatient().has_value());
    EXPECT_EQ(patients.currentPatient()->diseaseType, "head");
    patients.setCurrentPatientId("");
    EXPECT_FALSE(patients.currentPatient().has_value());
    // Four announcements for five calls: setting the id that is already current announces nothing,
    // while clearing it announces the empty id.
    EXPECT_EQ(north_->announced, (std::vector<std::string>{ada, ben, "training", ""}));
}

TEST(PatientsManagerSearchCondition, EscapesWildcardsThenQuotes)
{
    struct Case {
        std::string text;
        QString expected;
    };
    // Two layers of escaping, in this order. The text 5%_ first becomes 5\%\_ for the pattern, and
    // quoting then doubles each backslash. A typed backslash is doubled twice and ends up as four.
    // In the reverse order, the pattern step would double the backslash that protects a quote, and
    // the quote would end the value early.
    const Case cases[] = {
        {"ada", QStringLiteral("(name.ilike.\"%ada%\",tc_no.ilike.\"%ada%\")")},
        {"5%_", QStringLiteral("(name.ilike.\"%5\\\\%\\\\_%\",tc_no.ilike.\"%5\\\\%\\\\_%\")")},
        {"a\"b\\", QStringLiteral("(name.ilike.\"%a\\\"b\\\\\\\\%\",tc_no.ilike.\"%a\\\"b\\\\\\\\%\")")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatientsManagerImpl::searchCondition(c.text), c.expected) << c.text;
    }
}

} // namespace

TEST_F(PatientsManagerImplTest, LimitedSearchesAnswerTheFirstMatchesByName)
{
    // Created out of alphabetical order, so an answer in order of creation would differ from the
    // expected one.
    for (const char* name : {"Deniz Ak", "Ada Ak", "Cem Ak", "Bora Ak", "Ece Kara"})
        north_->create(name);
    struct Case {
        std::string query;
        int limit;
        std::vector<std::string> names;
    };
    // The limit applies after sorting by name: "ak" with 3 drops Deniz, the last of four matches.
    // A limit of 0 means no limit, and a limit above the number of matches changes nothing.
    const Case cases[] = {
        {"", 2, {"Ada Ak", "Bora Ak"}},
        {"ak", 3, {"Ada Ak", "Bora Ak", "Cem Ak"}},
        {"ak", 0, {"Ada Ak", "Bora Ak", "Cem Ak", "Deniz Ak"}},
        {"kara", 10, {"Ece Kara"}},
    };
    for (const Case& c : cases) {
        Answer<std::vector<Patient>> found;
        north_->patients->searchPatientsLimited(c.query, c.limit, found.sink());
        EXPECT_EQ(namesOf(found.wait()), c.names) << "'" << c.query << "' limit " << c.limit;
    }
    Answer<std::vector<Patient>> otherClinic;
    south_->patients->searchPatientsLimited("", 10, otherClinic.sink());
    EXPECT_TRUE(otherClinic.wait().empty());
}
