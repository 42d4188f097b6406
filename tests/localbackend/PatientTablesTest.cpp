#include "localbackend/RestQuery.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::arrayOf;
using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::kRepresentation;
using fendral::test::LocalBackendHarness;

const QString kPatientTablesPassword = QStringLiteral("correct horse battery");

// A double-quoted filter value with LIKE's wildcards escaped: what a careful client sends.
QString quotedContains(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped = QLatin1Char('%') + escaped + QLatin1Char('%');
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString searchPath(const QString& text)
{
    const QString value = quotedContains(text);
    const QString condition = QStringLiteral("(name.ilike.%1,tc_no.ilike.%1)").arg(value);
    return QStringLiteral("/rest/v1/patients?or=") + QString::fromLatin1(QUrl::toPercentEncoding(condition)) +
           QStringLiteral("&order=name.asc");
}

QStringList namesOf(const QJsonArray& rows)
{
    QStringList names;
    for (const QJsonValue& row : rows) {
        names.append(row.toObject().value(QStringLiteral("name")).toString());
    }
    return names;
}

class PatientTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        northId_ = backend_->addUser(QStringLiteral("north@klinik.test"), kPatientTablesPassword,
                                     QStringLiteral("Kuzey Klinik"));
        southId_ = backend_->addUser(QStringLiteral("south@klinik.test"), kPatientTablesPassword,
                                     QStringLiteral("Guney Klinik"));
        north_ = signIn(QStringLiteral("north@klinik.test"));
        south_ = signIn(QStringLiteral("south@klinik.test"));
    }

    QString signIn(const QString& email)
    {
        const HttpAnswer answer = backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                 json({{"email", email}, {"password", kPatientTablesPassword}}));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().value(QStringLiteral("access_token")).toString();
    }

    QString createPatient(const QString& token, const QString& name, const QString& tcNo = {})
    {
        const HttpAnswer answer =
            backend_->send("POST", QStringLiteral("/rest/v1/patients"), json({{"name", name}, {"tc_no", tcNo}}), token,
                           nullptr, kRepresentation);
        EXPECT_EQ(answer.status, 201) << answer.body.constData();
        return arrayOf(answer).at(0).toObject().value(QStringLiteral("id")).toString();
    }

    // The clinic of the caller's first patient.
    QString clinicOf(const QString& token)
    {
        return arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patients?select=tenant_id"), {}, token))
            .at(0)
            .toObject()
            .value("tenant_id")
            .toString();
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    QString northId_, southId_, north_, south_;
};

TEST_F(PatientTablesTest, NewPatientBelongsToTheCallersClinicAndDoctor)
{
    const HttpAnswer created =
        backend_->send("POST", QStringLiteral("/rest/v1/patients"), json({{"name", "Ada Kaya"}, {"tc_no", "1"}}),
                       north_, nullptr, kRepresentation);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QJsonObject row = arrayOf(created).at(0).toObject();
    EXPECT_EQ(row.value("doctor_id").toString(), northId_);
    EXPECT_FALSE(row.value("tenant_id").toString().isEmpty());
    EXPECT_FALSE(row.value("id").toString().isEmpty());

    // Minimal answers carry no body.
    const HttpAnswer minimal =
        backend_->send("POST", QStringLiteral("/rest/v1/patients"), json({{"name", "Bo"}}), north_);
    EXPECT_EQ(minimal.status, 201);
    EXPECT_TRUE(minimal.body.isEmpty());
}

TEST_F(PatientTablesTest, BodyCannotChooseClinicDoctorOrId)
{
    const QString southPatient = createPatient(south_, QStringLiteral("Sud"));
    const QString southClinic = clinicOf(south_);
    ASSERT_FALSE(southClinic.isEmpty());
    struct Case {
        const char* what;
        QJsonObject body;
        int status;
    };
    const Case cases[] = {
        {"another clinic", {{"name", "X"}, {"tenant_id", southClinic}}, 403},
        {"another doctor", {{"name", "X"}, {"doctor_id", southId_}}, 403},
        {"own id", {{"name", "X"}, {"id", "chosen"}}, 400},
        {"server column", {{"name", "X"}, {"created_at", "2000-01-01"}}, 400},
        {"unknown column", {{"name", "X"}, {"colour", "red"}}, 400},
        {"empty name", {{"name", "  "}}, 400},
        {"number as name", {{"name", 5}}, 400},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send("POST", QStringLiteral("/rest/v1/patients"), json(c.body), north_);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
    }
    const HttpAnswer diagnosis =
        backend_->send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                       json({{"patient_id", southPatient}, {"disease_code", "plagiocephaly"}}), north_);
    EXPECT_EQ(diagnosis.status, 403) << "a diagnosis on another clinic's patient";
    EXPECT_EQ(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patients"), {}, north_)).size(), 0);
}

TEST_F(PatientTablesTest, TwoClinicsNeverSeeEachOthersPatients)
{
    const QString northPatient = createPatient(north_, QStringLiteral("Nora North"), QStringLiteral("111"));
    const QString southPatient = createPatient(south_, QStringLiteral("Sam South"), QStringLiteral("222"));
    ASSERT_EQ(backend_
                  ->send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                         json({{"patient_id", northPatient}, {"disease_code", "plagiocephaly"}}), north_)
                  .status,
              201);

    const auto visibleNames = [&](const QString& token, const QString& path) {
        return namesOf(arrayOf(backend_->send("GET", path, {}, token)));
    };
    EXPECT_EQ(visibleNames(south_, QStringLiteral("/rest/v1/patients")), QStringList{"Sam South"});
    EXPECT_EQ(visibleNames(north_, QStringLiteral("/rest/v1/patients")), QStringList{"Nora North"});
    EXPECT_TRUE(visibleNames(south_, searchPath(QStringLiteral("Nora"))).isEmpty());
    EXPECT_TRUE(visibleNames(south_, QStringLiteral("/rest/v1/patients?id=eq.") + northPatient).isEmpty());
    EXPECT_TRUE(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patient_diseases?patient_id=eq.") + northPatient,
                                       {}, south_))
                    .isEmpty());

    const HttpAnswer update = backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.") + northPatient,
                                             json({{"name", "Taken"}}), south_, nullptr, kRepresentation);
    EXPECT_EQ(update.status, 200);
    EXPECT_TRUE(arrayOf(update).isEmpty());
    const HttpAnswer removal = backend_->send("DELETE", QStringLiteral("/rest/v1/patients?id=eq.") + northPatient, {},
                                              south_, nullptr, kRepresentation);
    EXPECT_TRUE(arrayOf(removal).isEmpty());
    const HttpAnswer diagnosisRemoval =
        backend_->send("DELETE", QStringLiteral("/rest/v1/patient_diseases?patient_id=eq.") + northPatient, {}, south_,
                       nullptr, kRepresentation);
    EXPECT_TRUE(arrayOf(diagnosisRemoval).isEmpty());

    EXPECT_EQ(visibleNames(north_, QStringLiteral("/rest/v1/patients")), QStringList{"Nora North"});
    EXPECT_EQ(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patient_diseases"), {}, north_)).size(), 1);
    EXPECT_FALSE(southPatient.isEmpty());
}

TEST_F(PatientTablesTest, QuotedSearchTextMatchesLiterallyAndAddsNoFilter)
{
    const QStringList names = {QStringLiteral("Ali, Veli (Jr.)"), QStringLiteral("Quote \"Q\" Back\\slash"),
                               QStringLiteral("Percent 50% Off"), QStringLiteral("Plain Name"),
                               QStringLiteral("Under_score"),     QStringLiteral("Şule Öztürk")};
    for (const QString& name : names) {
        createPatient(north_, name);
    }
    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral(", Veli ("), {QStringLiteral("Ali, Veli (Jr.)")}},
        {QStringLiteral("(Jr.)"), {QStringLiteral("Ali, Veli (Jr.)")}},
        {QStringLiteral("\"Q\""), {QStringLiteral("Quote \"Q\" Back\\slash")}},
        {QStringLiteral("k\\s"), {QStringLiteral("Quote \"Q\" Back\\slash")}},
        {QStringLiteral("50%"), {QStringLiteral("Percent 50% Off")}},
        {QStringLiteral("%"), {QStringLiteral("Percent 50% Off")}},
        {QStringLiteral("_"), {QStringLiteral("Under_score")}},
        {QStringLiteral("ŞULE"), {QStringLiteral("Şule Öztürk")}},
        {QStringLiteral("plain"), {QStringLiteral("Plain Name")}},
        // Attempts to close the value and add conditions stay search text.
        {QStringLiteral("x\",name.neq.\""), {}},
        {QStringLiteral("a),or=(id.neq.x"), {}},
        {QStringLiteral("*"), {}},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send("GET", searchPath(c.text), {}, north_);
        EXPECT_EQ(answer.status, 200) << c.text.toStdString() << ": " << answer.body.constData();
        EXPECT_EQ(namesOf(arrayOf(answer)), c.expected) << c.text.toStdString();
    }
}

// Turkish users type İ/ı where English and Italian ones type I/i, and either may type in any
// case: every spelling finds the name, accents still count, and names sort by letter.
TEST_F(PatientTablesTest, SearchFoldsCaseAndEveryLatinIAndNamesSortByLetter)
{
    const QStringList names = {QStringLiteral("Yüzde Kaya"),   QStringLiteral("İsmail Işık"),
                               QStringLiteral("Elif Şahin"),   QStringLiteral("Niccolò Bianchi"),
                               QStringLiteral("Irene Ingram"), QStringLiteral("Çağla Öztürk"),
                               QStringLiteral("Ilaria Fabbri")};
    for (const QString& name : names) {
        createPatient(north_, name);
    }
    // A name stored decomposed (I followed by a combining dot) is the same name.
    createPatient(north_, QStringLiteral("I\u0307lker Demir"));
    struct Case {
        QString text;
        QStringList expected; // in the server's order
    };
    const QString ismail = QStringLiteral("İsmail Işık");
    const Case cases[] = {
        {QStringLiteral("ismail"), {ismail}},
        {QStringLiteral("İSMAİL"), {ismail}},
        {QStringLiteral("ISMAIL"), {ismail}},
        {QStringLiteral("ısmaıl"), {ismail}},
        {QStringLiteral("ışık"), {ismail}},
        {QStringLiteral("IŞIK"), {ismail}},
        {QStringLiteral("işik"), {ismail}},
        {QStringLiteral("ŞAHİN"), {QStringLiteral("Elif Şahin")}},
        {QStringLiteral("şahin"), {QStringLiteral("Elif Şahin")}},
        {QStringLiteral("SAHIN"), {}}, // ş is its own letter
        {QStringLiteral("NICCOLÒ"), {QStringLiteral("Niccolò Bianchi")}},
        {QStringLiteral("niccolò"), {QStringLiteral("Niccolò Bianchi")}},
        {QStringLiteral("niccolo"), {}},
        {QStringLiteral("irene"), {QStringLiteral("Irene Ingram")}},
        {QStringLiteral("İRENE"), {QStringLiteral("Irene Ingram")}},
        {QStringLiteral("ılarıa"), {QStringLiteral("Ilaria Fabbri")}},
        {QStringLiteral("çağla öztürk"), {QStringLiteral("Çağla Öztürk")}},
        {QStringLiteral("ÇAĞLA ÖZTÜRK"), {QStringLiteral("Çağla Öztürk")}},
        {QStringLiteral("ilker"), {QStringLiteral("I\u0307lker Demir")}},
        {QStringLiteral("İLKER"), {QStringLiteral("I\u0307lker Demir")}},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send("GET", searchPath(c.text), {}, north_);
        EXPECT_EQ(answer.status, 200) << c.text.toStdString() << ": " << answer.body.constData();
        EXPECT_EQ(namesOf(arrayOf(answer)), c.expected) << c.text.toStdString();
    }

    // Letters in Unicode's root order: İ beside I, Ç beside C, Y after all of them.
    const QStringList sorted =
        namesOf(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patients?order=name.asc"), {}, north_)));
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("Çağla Öztürk"), QStringLiteral("Elif Şahin"),
                                   QStringLiteral("Ilaria Fabbri"), QStringLiteral("I\u0307lker Demir"),
                                   QStringLiteral("Irene Ingram"), QStringLiteral("İsmail Işık"),
                                   QStringLiteral("Niccolò Bianchi"), QStringLiteral("Yüzde Kaya")}));
    const QStringList reversed =
        namesOf(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patients?order=name.desc"), {}, north_)));
    EXPECT_EQ(reversed.value(0), QStringLiteral("Yüzde Kaya"));
    EXPECT_EQ(reversed.value(reversed.size() - 1), QStringLiteral("Çağla Öztürk"));
}

TEST_F(PatientTablesTest, DiagnosesEmbedPatientsAndKeepTheCatalogue)
{
    const QString ada = createPatient(north_, QStringLiteral("Ada"));
    const QString ben = createPatient(north_, QStringLiteral("Ben"));
    const auto addDiagnosis = [&](const QString& patient, const char* code) {
        return backend_
            ->send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                   json({{"patient_id", patient}, {"disease_code", code}, {"doctor_id", northId_}}), north_)
            .status;
    };
    EXPECT_EQ(addDiagnosis(ada, "plagiocephaly"), 201);
    EXPECT_EQ(addDiagnosis(ben, "scoliosis_idiopathic"), 201);
    EXPECT_EQ(addDiagnosis(ada, "plagiocephaly"), 409) << "the same diagnosis twice";
    EXPECT_EQ(addDiagnosis(ada, "no_such_code"), 409) << "a code outside the catalogue";

    const QJsonArray recent = arrayOf(backend_->send(
        "GET",
        QStringLiteral("/rest/v1/patient_diseases?select=patient_id,updated_at,patients(id,name,doctor_id)"
                       "&doctor_id=eq.%1&order=updated_at.desc&limit=5")
            .arg(northId_),
        {}, north_));
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).toObject().value("patients").toObject().value("name").toString(), "Ben");
    EXPECT_EQ(recent.at(1).toObject().value("patients").toObject().value("name").toString(), "Ada");

    const QJsonArray byIds = arrayOf(backend_->send(
        "GET",
        QStringLiteral("/rest/v1/patient_diseases?select=patient_id,disease_code&patient_id=in.(\"%1\",%2)")
            .arg(ada, ben),
        {}, north_));
    EXPECT_EQ(byIds.size(), 2);

    const QJsonArray catalogue = arrayOf(backend_->send(
        "GET", QStringLiteral("/rest/v1/disease_types?select=code,display_name&order=display_name.asc"), {}, south_));
    EXPECT_GE(catalogue.size(), 10);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/disease_types"), json({{"code", "x"}}), north_).status,
              405);

    const HttpAnswer removed = backend_->send(
        "DELETE", QStringLiteral("/rest/v1/patient_diseases?patient_id=eq.%1&disease_code=eq.plagiocephaly").arg(ada),
        {}, north_, nullptr, kRepresentation);
    EXPECT_EQ(arrayOf(removed).size(), 1);
    // Deleting a patient takes their diagnoses along.
    backend_->send("DELETE", QStringLiteral("/rest/v1/patients?id=eq.") + ben, {}, north_);
    EXPECT_TRUE(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/patient_diseases"), {}, north_)).isEmpty());
}

TEST_F(PatientTablesTest, WritesNeedAFilterAndReportWhatTheyChanged)
{
    const QString ada = createPatient(north_, QStringLiteral("Ada"));
    EXPECT_EQ(backend_->send("DELETE", QStringLiteral("/rest/v1/patients"), {}, north_).status, 400);
    EXPECT_EQ(backend_->send("PATCH", QStringLiteral("/rest/v1/patients"), json({{"notes", "x"}}), north_).status, 400);
    EXPECT_EQ(
        backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.") + ada, json({{"tenant_id", "x"}}), north_)
            .status,
        400);

    const HttpAnswer notes =
        backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.") + ada,
                       json({{"notes", "first line\nsecond \"line\""}}), north_, nullptr, kRepresentation);
    ASSERT_EQ(notes.status, 200);
    EXPECT_EQ(arrayOf(notes).at(0).toObject().value("notes").toString(), "first line\nsecond \"line\"");
    EXPECT_EQ(backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.") + ada, json({{"notes", "y"}}), north_)
                  .status,
              204);
    EXPECT_TRUE(arrayOf(backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.missing"),
                                       json({{"notes", "y"}}), north_, nullptr, kRepresentation))
                    .isEmpty());
}

// The clinical values a desktop entered are kept with the patient's row for every desktop of
// the clinic, and for no other clinic; a database made before the column existed gains it.
TEST_F(PatientTablesTest, ClinicalValuesStayWithThePatientForItsClinicOnly)
{
    const QString ada = createPatient(north_, QStringLiteral("Ada"));
    const QString path = QStringLiteral("/rest/v1/patients?id=eq.") + ada;
    const QString clinical = QStringLiteral("{\"age\":12.5,\"risser\":2,\"sanders\":3,\"sex\":1}");
    EXPECT_EQ(arrayOf(backend_->send("GET", path + QStringLiteral("&select=clinical"), {}, north_))
                  .at(0)
                  .toObject()
                  .value("clinical")
                  .type(),
              QJsonValue::Null)
        << "nothing entered yet";
    ASSERT_EQ(backend_->send("PATCH", path, json({{"clinical", clinical}}), north_).status, 204);
    EXPECT_TRUE(arrayOf(backend_->send("PATCH", path, json({{"clinical", "{}"}}), south_, nullptr, kRepresentation))
                    .isEmpty())
        << "another clinic changes nothing";
    EXPECT_TRUE(arrayOf(backend_->send("GET", path + QStringLiteral("&select=clinical"), {}, south_)).isEmpty());

    backend_->stop();
    ASSERT_TRUE(backend_->start());
    const QString again = signIn(QStringLiteral("north@klinik.test"));
    EXPECT_EQ(arrayOf(backend_->send("GET", path + QStringLiteral("&select=clinical"), {}, again))
                  .at(0)
                  .toObject()
                  .value("clinical")
                  .toString(),
              clinical);

    // The table as an earlier version stored it.
    backend_->stop();
    ASSERT_TRUE(backend_->execSql(QStringLiteral("ALTER TABLE patients DROP COLUMN clinical")));
    ASSERT_TRUE(backend_->execSql(QStringLiteral("DELETE FROM schema_migrations WHERE version >= 2")));
    ASSERT_TRUE(backend_->start());
    const QString upgraded = signIn(QStringLiteral("north@klinik.test"));
    EXPECT_EQ(backend_->send("PATCH", path, json({{"clinical", clinical}}), upgraded).status, 204);
    EXPECT_EQ(arrayOf(backend_->send("GET", path + QStringLiteral("&select=name,clinical"), {}, upgraded))
                  .at(0)
                  .toObject()
                  .value("clinical")
                  .toString(),
              clinical);
}

TEST_F(PatientTablesTest, DetailProcedureAnswersOnlyForTheCallersOwnClinic)
{
    const QString ada = createPatient(north_, QStringLiteral("Ada Kaya"), QStringLiteral("10000000146"));
    const QString sud = createPatient(south_, QStringLiteral("Sud"));
    ASSERT_EQ(backend_
                  ->send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                         json({{"patient_id", ada}, {"disease_code", "plagiocephaly"}}), north_)
                  .status,
              201);
    const QString northClinic = clinicOf(north_);
    const QString southClinic = clinicOf(south_);
    const QString path = QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1");

    const HttpAnswer detail = backend_->send("POST", path, json({{"p_tenant", northClinic}, {"p_hasta", ada}}), north_);
    ASSERT_EQ(detail.status, 200) << detail.body.constData();
    const QJsonObject patient = detail.json().value("hasta").toObject();
    EXPECT_EQ(patient.value("id").toString(), ada);
    EXPECT_EQ(patient.value("ad").toString(), "Ada Kaya");
    EXPECT_EQ(patient.value("tc_no").toString(), "10000000146");
    const QJsonArray diagnoses = detail.json().value("tanilar").toArray();
    ASSERT_EQ(diagnoses.size(), 1);
    EXPECT_EQ(diagnoses.at(0).toObject().value("kod").toString(), "plagiocephaly");
    EXPECT_EQ(diagnoses.at(0).toObject().value("ad").toString(), "Positional plagiocephaly");
    EXPECT_EQ(detail.json().value("sorumlu_doktor").toObject().value("id").toString(), northId_);
    EXPECT_TRUE(detail.json().value("eksik").isArray());

    struct Case {
        const char* what;
        QString token;
        QJsonObject body;
        int status;
    };
    const Case cases[] = {
        {"no clinic named", north_, {{"p_hasta", ada}}, 200},
        {"another clinic's patient", north_, {{"p_tenant", northClinic}, {"p_hasta", sud}}, 404},
        {"another clinic's patient, no clinic named", north_, {{"p_hasta", sud}}, 404},
        {"a clinic the caller is not in", north_, {{"p_tenant", southClinic}, {"p_hasta", sud}}, 403},
        {"own patient under the wrong clinic", south_, {{"p_tenant", southClinic}, {"p_hasta", ada}}, 404},
        {"no patient named", north_, {{"p_tenant", northClinic}}, 400},
        {"a missing patient", north_, {{"p_hasta", "nobody"}}, 404},
        {"not signed in", QString(), {{"p_hasta", ada}}, 401},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send("POST", path, json(c.body), c.token);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
        if (c.status != 200) {
            EXPECT_FALSE(answer.body.contains("Ada")) << c.what;
            EXPECT_FALSE(answer.body.contains("Sud")) << c.what;
        }
    }
}

TEST_F(PatientTablesTest, ContactColumnsAreWrittenReadAndAddedToATableOfAnEarlierVersion)
{
    const QString ada = createPatient(north_, QStringLiteral("Ada Kaya"));
    const QJsonObject contact{{"birth_date", "2021-03-05"}, {"sex", "K"},           {"phone", "+905321234567"},
                              {"province", "Adana"},        {"district", "Ceyhan"}, {"postal_code", "01960"}};
    ASSERT_EQ(backend_->send("PATCH", QStringLiteral("/rest/v1/patients?id=eq.") + ada, json(contact), north_).status,
              204);
    const QString columns =
        QStringLiteral("/rest/v1/patients?select=birth_date,sex,phone,province,district,postal_code");
    EXPECT_EQ(arrayOf(backend_->send("GET", columns, {}, north_)).at(0).toObject(), contact);
    EXPECT_TRUE(arrayOf(backend_->send("GET", columns, {}, south_)).isEmpty()) << "another clinic reads nothing";
    const HttpAnswer detail =
        backend_->send("POST", QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1"), json({{"p_hasta", ada}}), north_);
    EXPECT_EQ(detail.json().value("hasta").toObject().value("dogum").toString(), "2021-03-05");
    EXPECT_EQ(detail.json().value("hasta").toObject().value("cinsiyet").toString(), "K");

    // A patients table as the earlier version stored it gains the columns, empty, and keeps its rows.
    backend_->stop();
    for (const QString& column : contact.keys())
        ASSERT_TRUE(backend_->execSql(QStringLiteral("ALTER TABLE patients DROP COLUMN ") + column));
    ASSERT_TRUE(backend_->execSql(QStringLiteral("DROP TABLE schema_migrations")));
    ASSERT_TRUE(backend_->start());
    north_ = signIn(QStringLiteral("north@klinik.test"));
    const QJsonObject upgraded =
        arrayOf(backend_->send("GET", columns + QStringLiteral(",name"), {}, north_)).at(0).toObject();
    EXPECT_EQ(upgraded.value("name").toString(), "Ada Kaya");
    for (const QString& column : contact.keys())
        EXPECT_EQ(upgraded.value(column), QJsonValue(QString())) << column.toStdString();
}

TEST(RestQueryParse, QuotedValuesInGroupsAndLists)
{
    struct Case {
        QString query;
        bool ok;
        QStringList operands; // of the first "or" group, or the values of the first "in"
    };
    const Case cases[] = {
        {QStringLiteral("or=(name.ilike.\"a,b\",tc_no.ilike.\"(c)\")"), true, {"a,b", "(c)"}},
        {QStringLiteral("or=(name.ilike.\"q\\\"x\\\\y\",tc_no.eq.1)"), true, {"q\"x\\y", "1"}},
        {QStringLiteral("or=(name.eq.plain,tc_no.eq.2)"), true, {"plain", "2"}},
        {QStringLiteral("id=in.(\"a,b\",c, d)"), true, {"a,b", "c", "d"}},
        {QStringLiteral("or=(name.ilike.\"open)"), false, {}},
        {QStringLiteral("or=(name.ilike.\"a\"tail)"), false, {}},
        {QStringLiteral("or=(name.drop.x)"), false, {}},
        {QStringLiteral("or=name.eq.x"), false, {}},
        {QStringLiteral("or=(and(name.eq.x))"), false, {}},
        {QStringLiteral("id=in.a,b"), false, {}},
    };
    for (const Case& c : cases) {
        localbackend::RestQuery parsed;
        QString error;
        const bool ok = localbackend::parseRestQuery(QUrlQuery(c.query), &parsed, &error);
        ASSERT_EQ(ok, c.ok) << c.query.toStdString() << " " << error.toStdString();
        if (!ok) {
            continue;
        }
        QStringList operands;
        if (!parsed.anyOf.isEmpty()) {
            for (const localbackend::RestFilter& filter : parsed.anyOf.first()) {
                operands.append(filter.operand);
            }
        } else {
            operands = parsed.filters.first().values;
        }
        EXPECT_EQ(operands, c.operands) << c.query.toStdString();
    }
}

} // namespace
