// Clinic isolation through clinicians who belong to two clinics: what belongs to a patient is
// seen by the members of the patient's clinic on every route, whoever uploaded it.

#include "localbackend/Administration.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <utility>

using namespace fendral;

namespace {

using fendral::test::arrayOf;
using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::kRepresentation;
using fendral::test::LocalBackendHarness;

// The password is shared by the accounts that clinician() creates, since it passes this constant
// both to addUser and to the sign-in request.
const QString kIsolationPassword = QStringLiteral("correct horse battery");
// The clinic names double as lookup keys: clinician() passes them to addUser and
// addMembershipByEmail, and one test puts kNorth between single quotes in raw SQL, so a name
// containing a quote would break that statement.
const QString kNorth = QStringLiteral("Kuzey Klinik");
const QString kSouth = QStringLiteral("Guney Klinik");
// Of the form of the server's patient ids, but no patient's.
const QString kUnknownPatient = QStringLiteral("0b6e2a52-8a0e-4c7e-9d0f-3f1c2b4a5d6e");

// A clinician of the north clinic, one of the south clinic, two of both (one acting for the
// north clinic, the older membership, one for the south), and a caller who holds the public
// key alone.
class ClinicIsolationTest : public ::testing::Test {
protected:
    // The id is also the first folder of the storage paths this clinician writes to, and the token
    // goes with the requests made in the clinician's name. Both stay empty for a caller who has
    // not signed in.
    struct Clinician {
        QString id;
        QString token;
    };

    // The order matters: the server must be running before accounts can sign in, and the accounts
    // must hold tokens before they can add patients. A failed start is fatal here, and GoogleTest
    // then skips the test body, so no test runs against a server that is down.
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        north_ = clinician(QStringLiteral("north@klinik.test"), {kNorth});
        south_ = clinician(QStringLiteral("south@klinik.test"), {kSouth});
        // The order of the list is the point of these two accounts. The first name becomes the
        // older membership, so both_ acts for north and bothSouthFirst_ for south, although they
        // belong to the same two clinics.
        both_ = clinician(QStringLiteral("both@klinik.test"), {kNorth, kSouth});
        bothSouthFirst_ = clinician(QStringLiteral("south-first@klinik.test"), {kSouth, kNorth});
        // No clinic is named when a patient is added; the token is all that places Nora in the
        // north clinic and Sam in the south one.
        northPatient_ = addPatient(north_, QStringLiteral("Nora North"));
        southPatient_ = addPatient(south_, QStringLiteral("Sam South"));
    }

    // The list must hold at least one clinic, because first() may not be called on an empty list.
    // The first clinic comes with the account and the others are added one after another, so list
    // order becomes membership age.
    Clinician clinician(const QString& email, const QStringList& clinics)
    {
        Clinician who;
        who.id = backend_->addUser(email, kIsolationPassword, clinics.first());
        // With a single clinic, mid(1) is an empty list and the loop does nothing. For {kNorth,
        // kSouth} it runs once, for kSouth.
        for (const QString& clinic : clinics.mid(1)) {
            QString error;
            EXPECT_TRUE(localbackend::addMembershipByEmail(backend_->server(), email, clinic, {}, &error))
                << error.toStdString();
        }
        // Sign-in comes after the memberships are in place and goes through the real token route,
        // so the tests use the kind of token a client would hold.
        const HttpAnswer signedIn = backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                   json({{"email", email}, {"password", kIsolationPassword}}));
        EXPECT_EQ(signedIn.status, 200) << signedIn.body.constData();
        // If sign-in fails, the missing field reads as an empty string and the clinician ends up
        // with no token. The status check above then explains the refusals that follow in the
        // test.
        who.token = signedIn.json().value(QStringLiteral("access_token")).toString();
        return who;
    }

    QString addPatient(const Clinician& who, const QString& name)
    {
        const QString id = backend_->addPatient(who.token, name);
        // EXPECT is used here and in the other helpers that return a value, because GoogleTest's
        // ASSERT macros return without a value and compile only in void functions.
        EXPECT_FALSE(id.isEmpty());
        return id;
    }

    // What `who` stored of one scan: its object, row, snapshot and history.
    struct StoredScan {
        // The bucket name is not part of the path; the routes put "mesh-uploads/" in front of it.
        // The same string goes into the row's storage_path, which ties the row to the object.
        QString objectPath; // "<owner>/.../<file>"
        QString meshId;
        QString snapshotId;
        QString historyId;
    };

    // Stores the four parts as separate requests, object first and then the rows. The scan row
    // must precede the snapshot, which refers to it by id. An empty patientId makes a scan without
    // a patient: no patient folder in the path and no patient_id in the rows.
    StoredScan storeScan(const Clinician& who, const QString& patientId, const QString& file)
    {
        StoredScan scan;
        // For a patient the path is "<who>/<patient>/north.stl"; without one it is
        // "<who>/loose.stl", with no empty folder in between.
        scan.objectPath =
            who.id + QLatin1Char('/') + (patientId.isEmpty() ? QString() : patientId + QLatin1Char('/')) + file;
        const HttpAnswer object =
            backend_->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + scan.objectPath, "solid scan",
                           who.token, nullptr, {{"Content-Type", "application/octet-stream"}});
        EXPECT_EQ(object.status, 200) << object.body.constData();
        QJsonObject row{{"file_name", file}, {"storage_path", scan.objectPath}};
        // The key is left out instead of being sent as an empty string, so the request really
        // names no patient.
        if (!patientId.isEmpty()) {
            row.insert("patient_id", patientId);
        }
        scan.meshId = createdId(who, QStringLiteral("mesh_uploads"), row);
        // The snapshot names no patient itself. Its one link to a patient runs through
        // mesh_upload_id to the scan row. The "front" key is what routesOpenTo later looks for in
        // the snapshot procedure's answer.
        scan.snapshotId = createdId(
            who, QStringLiteral("cranial_snapshots"),
            {{"mesh_filename", file}, {"mesh_upload_id", scan.meshId}, {"images", QJsonObject{{"front", "AAAA"}}}});
        // A history carries no scan id, just the file name, so the patient is named on the row
        // directly when there is one.
        QJsonObject history{{"workspace", "cranial"}, {"mesh_file_name", file}, {"operations", QJsonArray{}}};
        if (!patientId.isEmpty()) {
            history.insert("patient_id", patientId);
        }
        scan.historyId = createdId(who, QStringLiteral("operation_histories"), history);
        return scan;
    }

    // Inserts one row and reads its id from the answer, which works because kRepresentation is
    // sent along with the request. If the insert is refused, the status check fails and the
    // missing element reads as an empty id, so the test goes on and reports further mismatches.
    QString createdId(const Clinician& who, const QString& table, const QJsonObject& row)
    {
        const HttpAnswer created =
            backend_->send("POST", QStringLiteral("/rest/v1/") + table, json(row), who.token, nullptr, kRepresentation);
        EXPECT_EQ(created.status, 201) << table.toStdString() << ": " << created.body.constData();
        return arrayOf(created).at(0).toObject().value(QStringLiteral("id")).toString();
    }

    bool seesRow(const Clinician& who, const QString& table, const QString& id)
    {
        // The filter is on the row's id, so a visible row gives an array of exactly one element. A
        // hidden row is expected to be missing from the answer, which is why the array size is
        // tested and not the status.
        return arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id), {}, who.token))
                   .size() == 1;
    }

    // Which routes give `who` the scan: one letter per route, "-" where refused.
    QString routesOpenTo(const Clinician& who, const StoredScan& scan)
    {
        // The letters are appended in a fixed order and a refusal keeps its place, so the position
        // also identifies the route. A reader refused the signed URL alone would give "ro-smh".
        // Tests compare the whole string, so a changed order here must be matched in their
        // expected values.
        QString open;
        const auto mark = [&open](bool allowed, char letter) {
            open += allowed ? QLatin1Char(letter) : QLatin1Char('-');
        };
        mark(seesRow(who, QStringLiteral("mesh_uploads"), scan.meshId), 'r');
        const HttpAnswer bytes = backend_->send(
            "GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + scan.objectPath, {}, who.token);
        // The content is compared as well as the status, so a 200 with some other body counts as
        // refused.
        mark(bytes.status == 200 && bytes.body == "solid scan", 'o');
        const HttpAnswer signedUrl =
            backend_->send("POST", QStringLiteral("/storage/v1/object/sign/mesh-uploads/") + scan.objectPath,
                           json({{"expiresIn", 60}}), who.token);
        // The signed URL given out must also give the bytes, with no token.
        const QString url = signedUrl.json().value(QStringLiteral("signedURL")).toString();
        // The signedURL value is relative to "/storage/v1", which has to be put back in front. If
        // signing was refused there is no URL to follow, and the default answer stands in for the
        // request, so the route is marked closed.
        const HttpAnswer throughUrl =
            url.isEmpty() ? HttpAnswer{} : backend_->send("GET", QStringLiteral("/storage/v1") + url, {});
        mark(signedUrl.status == 200 && throughUrl.status == 200 && throughUrl.body == "solid scan", 'u');
        mark(seesRow(who, QStringLiteral("cranial_snapshots"), scan.snapshotId), 's');
        // The procedure is asked by scan id, not by snapshot id, so it tests a different way in
        // than the snapshot row above. An error answer has no image_keys, which reads as an empty
        // array and gives "-".
        const HttpAnswer meta = backend_->send("POST", QStringLiteral("/rest/v1/rpc/cranial_snapshot_meta"),
                                               json({{"p_mesh_upload_id", scan.meshId}}), who.token);
        mark(meta.json().value(QStringLiteral("image_keys")).toArray().contains(QStringLiteral("front")), 'm');
        mark(seesRow(who, QStringLiteral("operation_histories"), scan.historyId), 'h');
        return open;
    }

    // Which routes give `who` the patient: p the patient's row, d a diagnosis row with the
    // patient embedded in it, e the embedded patient's name, c the patient's detail procedure.
    QString patientRoutesOpenTo(const Clinician& who, const QString& patientId, const QString& name)
    {
        // Works like routesOpenTo, with four places instead of six: a full view is "pdec" and no
        // view is "----".
        QString open;
        const auto mark = [&open](bool allowed, char letter) {
            open += allowed ? QLatin1Char(letter) : QLatin1Char('-');
        };
        mark(seesRow(who, QStringLiteral("patients"), patientId), 'p');
        // Expects the calling test to have stored exactly one diagnosis for the patient. With none
        // or two, the size test below fails and both "d" and "e" turn to "-", even for a reader
        // who may see the patient.
        const QJsonArray diagnoses = arrayOf(backend_->send(
            "GET",
            QStringLiteral("/rest/v1/patient_diseases?select=disease_code,patients(name)&patient_id=eq.") + patientId,
            {}, who.token));
        mark(diagnoses.size() == 1, 'd');
        // Checked apart from "d" because a row could be given while the patient embedded in it is
        // held back. The size test comes first so that at(0) is read only when there is a row.
        mark(
            diagnoses.size() == 1 &&
                diagnoses.at(0).toObject().value(QStringLiteral("patients")).toObject().value(QStringLiteral("name")) ==
                    name,
            'e');
        const HttpAnswer detail = backend_->send("POST", QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1"),
                                                 json({{"p_hasta", patientId}}), who.token);
        // The name is searched for as UTF-8 bytes anywhere in the body, so the check does not
        // depend on how the procedure lays out its answer.
        mark(detail.status == 200 && detail.body.contains(name.toUtf8()), 'c');
        return open;
    }

    // GoogleTest builds a new fixture object for each test and SetUp fills this pointer again, so
    // accounts, ids and tokens are set up anew for each test.
    std::unique_ptr<LocalBackendHarness> backend_;
    Clinician north_, south_, both_, bothSouthFirst_;
    // Its empty id and token let the route helpers treat it like any other reader.
    const Clinician anonymous_{}; // no sign-in: the public key alone
    QString northPatient_, southPatient_;
};

// Routes: r the scan row, o the object's bytes, u a signed URL, s the snapshot row, m the
// snapshot procedure, h the history row.
TEST_F(ClinicIsolationTest, EveryRouteShowsAPatientsScanToThePatientsClinicAlone)
{
    const StoredScan northScanByBoth = storeScan(both_, northPatient_, QStringLiteral("north.stl"));
    // This is the scan that separates the two possible rules. Its uploader acts for north but its
    // patient belongs to south: if the uploader's clinic decided, north would see it and south
    // would not, the reverse of what the table expects.
    const StoredScan southScanByBoth = storeScan(both_, southPatient_, QStringLiteral("south.stl"));
    const StoredScan northScanByNorth = storeScan(north_, northPatient_, QStringLiteral("own.stl"));
    // The three scans without a patient differ in their uploader alone, so the uploader's clinic
    // is what decides who sees them.
    const StoredScan looseByBoth = storeScan(both_, QString(), QStringLiteral("loose.stl"));
    const StoredScan looseByNorth = storeScan(north_, QString(), QStringLiteral("loose-north.stl"));
    const StoredScan looseBySouthFirst = storeScan(bothSouthFirst_, QString(), QStringLiteral("loose-south.stl"));
    const QString all = QStringLiteral("rousmh");
    const QString none = QStringLiteral("------");
    // The reader and the scan are held by pointer, to fixture members and to locals of this test,
    // which outlive the loop over the table.
    struct Case {
        const char* what;
        const Clinician* reader;
        const StoredScan* scan;
        QString open;
    };
    const Case cases[] = {
        {"north reads the north patient's scan uploaded by the two-clinic clinician", &north_, &northScanByBoth, all},
        {"south does not", &south_, &northScanByBoth, none},
        {"the uploader does", &both_, &northScanByBoth, all},
        {"south reads the south patient's scan uploaded by the two-clinic clinician", &south_, &southScanByBoth, all},
        {"north does not", &north_, &southScanByBoth, none},
        {"the two-clinic clinician reads a north scan uploaded by north", &both_, &northScanByNorth, all},
        {"south does not read it", &south_, &northScanByNorth, none},
        // With no patient, a scan follows its uploader's active clinic (the oldest membership).
        {"north reads a patient-less scan of the clinician acting for north", &north_, &looseByBoth, all},
        {"south, her other clinic, does not", &south_, &looseByBoth, none},
        {"the clinician acting for south reads it as a north member", &bothSouthFirst_, &looseByBoth, all},
        {"south reads a patient-less scan of the clinician acting for south", &south_, &looseBySouthFirst, all},
        {"north, her other clinic, does not", &north_, &looseBySouthFirst, none},
        {"the clinician acting for north reads it as a south member", &both_, &looseBySouthFirst, all},
        {"the uploader does", &bothSouthFirst_, &looseBySouthFirst, all},
        {"south does not read north's patient-less scan", &south_, &looseByNorth, none},
        {"the two-clinic clinician does", &both_, &looseByNorth, all},
        {"a caller with the public key alone reads no scan", &anonymous_, &northScanByBoth, none},
        {"nor a patient-less one", &anonymous_, &looseByBoth, none},
    };
    // The strings are compared as std::string so that a failure prints readable text such as
    // "r-----" against "------", which shows at once which route differs.
    for (const Case& c : cases) {
        EXPECT_EQ(routesOpenTo(*c.reader, *c.scan).toStdString(), c.open.toStdString())
            << c.what << " (" << test::testStoreName().toStdString() << ")";
    }
    // The patient's folder decides even before the scan row is written.
    const QString early = both_.id + QLatin1Char('/') + northPatient_ + QStringLiteral("/early.stl");
    // No scan row is created for this object, so the folder in its path is the one thing that
    // names the patient.
    ASSERT_EQ(backend_
                  ->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + early, "solid scan", both_.token,
                         nullptr, {{"Content-Type", "application/octet-stream"}})
                  .status,
              200);
    // A refused read is expected as 404, whereas the write test expects 403 for uploading into the
    // folder of another clinic's patient.
    EXPECT_EQ(
        backend_
            ->send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + early, {}, south_.token)
            .status,
        404);
    // A scan row naming a patient decides for an object outside the patient's folder.
    const QString flat = both_.id + QStringLiteral("/flat.stl");
    // This path has just the owner and the file name, so nothing names a patient until the row
    // below is written.
    ASSERT_EQ(backend_
                  ->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + flat, "solid scan", both_.token,
                         nullptr, {{"Content-Type", "application/octet-stream"}})
                  .status,
              200);
    // The row is tied to the object through storage_path, which must equal the uploaded path. The
    // returned id is not needed here.
    createdId(both_, QStringLiteral("mesh_uploads"),
              {{"file_name", "flat.stl"}, {"storage_path", flat}, {"patient_id", northPatient_}});
    EXPECT_EQ(
        backend_->send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + flat, {}, south_.token)
            .status,
        404);
    EXPECT_EQ(
        backend_->send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + flat, {}, north_.token)
            .status,
        200);
}

// The patient's own rows follow the same rule: the patient's clinic alone, whoever asks.
TEST_F(ClinicIsolationTest, EveryRouteShowsAPatientToThePatientsClinicAlone)
{
    // Gives each patient the single diagnosis that patientRoutesOpenTo counts on, written by a
    // member of the patient's own clinic. Without these rows "d" and "e" would be "-" for
    // everyone.
    for (const auto& [patient, who] : {std::pair{northPatient_, &north_}, std::pair{southPatient_, &south_}}) {
        const HttpAnswer diagnosis =
            backend_->send("POST", QStringLiteral("/rest/v1/patient_diseases"),
                           json({{"patient_id", patient}, {"disease_code", "plagiocephaly"}}), who->token);
        ASSERT_EQ(diagnosis.status, 201) << diagnosis.body.constData();
    }
    const QString all = QStringLiteral("pdec");
    const QString none = QStringLiteral("----");
    struct Case {
        const char* what;
        const Clinician* reader;
        QString patient;
        QString name;
        QString open;
    };
    // The two-clinic clinician is expected to read Sam South as well, although she acts for north:
    // reading a patient depends on being a member of the patient's clinic, not on the clinic acted
    // for.
    const Case cases[] = {
        {"north reads its patient", &north_, northPatient_, QStringLiteral("Nora North"), all},
        {"south does not", &south_, northPatient_, QStringLiteral("Nora North"), none},
        {"the two-clinic clinician reads the north patient", &both_, northPatient_, QStringLiteral("Nora North"), all},
        {"and the south patient", &both_, southPatient_, QStringLiteral("Sam South"), all},
        {"north does not read the south patient", &north_, southPatient_, QStringLiteral("Sam South"), none},
        {"a caller with the public key alone reads no patient", &anonymous_, northPatient_,
         QStringLiteral("Nora North"), none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patientRoutesOpenTo(*c.reader, c.patient, c.name).toStdString(), c.open.toStdString())
            << c.what << " (" << test::testStoreName().toStdString() << ")";
    }
}

// Writes that name a patient are checked against the patient's clinic; a patient the server
// does not know is refused as well.
TEST_F(ClinicIsolationTest, WritesNamingAnotherClinicsPatientAreRefused)
{
    // Returns the answer unchecked, unlike createdId, because many of the writes below are meant
    // to be refused.
    const auto post = [this](const Clinician& who, const QString& table, const QJsonObject& row) {
        return backend_->send("POST", QStringLiteral("/rest/v1/") + table, json(row), who.token, nullptr,
                              kRepresentation);
    };
    // The path lies directly in the writer's own folder, so patient_id is the one place that names
    // the patient and the status can be traced to it. No object is uploaded first; the accepted
    // cases show that a row can exist without one.
    const auto meshRow = [](const Clinician& who, const QString& file, const QString& patient) {
        return QJsonObject{
            {"file_name", file}, {"storage_path", who.id + QLatin1Char('/') + file}, {"patient_id", patient}};
    };
    const auto historyRow = [](const QString& patient) {
        return QJsonObject{{"workspace", "cranial"}, {"operations", QJsonArray{}}, {"patient_id", patient}};
    };
    struct Case {
        const char* what;
        const Clinician* writer;
        QString table;
        QJsonObject row;
        int status;
    };
    // Two refusals are kept apart: 403 for a patient who exists in another clinic, 400 for an id
    // that belongs to no patient, whether or not it has the form of one. The file name "d.stl" can
    // be used twice because neither of those rows is expected to be stored.
    const Case cases[] = {
        {"south names the north patient on a scan row", &south_, "mesh_uploads",
         meshRow(south_, "a.stl", northPatient_), 403},
        {"north names the north patient", &north_, "mesh_uploads", meshRow(north_, "b.stl", northPatient_), 201},
        {"the two-clinic clinician names either", &both_, "mesh_uploads", meshRow(both_, "c.stl", southPatient_), 201},
        {"a patient id the server does not know", &south_, "mesh_uploads", meshRow(south_, "d.stl", "local-7"), 400},
        {"nor one of the server's form", &south_, "mesh_uploads", meshRow(south_, "d.stl", kUnknownPatient), 400},
        {"no patient at all", &south_, "mesh_uploads",
         QJsonObject{{"file_name", "f.stl"}, {"storage_path", south_.id + QStringLiteral("/f.stl")}}, 201},
        {"south names the north patient on a history", &south_, "operation_histories", historyRow(northPatient_), 403},
        {"south names its own patient on a history", &south_, "operation_histories", historyRow(southPatient_), 201},
        {"a history naming an unknown patient", &south_, "operation_histories", historyRow(kUnknownPatient), 400},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = post(*c.writer, c.table, c.row);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
    }
    // Nor may a row be moved to another clinic's patient afterwards, or merged onto one.
    const QString own = createdId(south_, QStringLiteral("mesh_uploads"), meshRow(south_, "e.stl", southPatient_));
    // South may edit this row, since it created it for its own patient; what must be refused is
    // the new patient_id. The next request repeats the change with an unknown id and expects 400,
    // as on insert.
    EXPECT_EQ(backend_
                  ->send("PATCH", QStringLiteral("/rest/v1/mesh_uploads?id=eq.") + own,
                         json({{"patient_id", northPatient_}}), south_.token)
                  .status,
              403);
    EXPECT_EQ(backend_
                  ->send("PATCH", QStringLiteral("/rest/v1/mesh_uploads?id=eq.") + own,
                         json({{"patient_id", kUnknownPatient}}), south_.token)
                  .status,
              400);
    // The row has the same writer and file name as the one stored above, so its storage_path
    // collides with it. The insert would therefore become an update of that row, a second way to
    // change its patient.
    EXPECT_EQ(backend_
                  ->send("POST", QStringLiteral("/rest/v1/mesh_uploads?on_conflict=storage_path"),
                         json(meshRow(south_, "e.stl", northPatient_)), south_.token, nullptr,
                         {{"Prefer", "resolution=merge-duplicates,return=representation"}})
                  .status,
              403);
    // Reads the database directly, so no clinic rule can hide the result. After the three refusals
    // the row must still name southPatient_, and comparing with a one-element list also checks
    // that exactly one row has this id.
    EXPECT_EQ(backend_->queryColumn(QStringLiteral("SELECT patient_id FROM mesh_uploads WHERE id = '%1'").arg(own)),
              QStringList{southPatient_});

    // Objects: nobody uploads into the folder of another clinic's patient.
    const auto upload = [this](const Clinician& who, const QString& folder) {
        // The folder takes the place of the patient id in the path, giving
        // "<who>/<folder>/scan.stl". Only the status is returned, as that is all the checks below
        // compare.
        return backend_
            ->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/%1/%2/scan.stl").arg(who.id, folder),
                   "solid scan", who.token, nullptr, {{"Content-Type", "application/octet-stream"}})
            .status;
    };
    // The same writer gets three different answers depending on the folder alone: 403 for another
    // clinic's patient, 400 for an unknown one, 200 for her own clinic's.
    EXPECT_EQ(upload(south_, northPatient_), 403);
    EXPECT_EQ(upload(south_, kUnknownPatient), 400);
    EXPECT_EQ(upload(south_, southPatient_), 200);
    EXPECT_EQ(upload(both_, northPatient_), 200);
    // A folder not of a patient id's form names no patient (the desktop's "local_" folders).
    EXPECT_EQ(upload(south_, QStringLiteral("local_0123456789abcdef")), 200);
    // Looks for leftovers of the refused requests above: a write answered with 400 must not have
    // left a scan row naming the unknown patient.
    EXPECT_TRUE(
        backend_
            ->queryColumn(QStringLiteral("SELECT id FROM mesh_uploads WHERE patient_id = '%1'").arg(kUnknownPatient))
            .isEmpty());
}

// The clinic a two-clinic clinician acts for is her oldest active membership, as the desktop
// signs in: a patient she creates without naming a clinic joins it; when that membership ends,
// her patient-less scans go with it, never into her other clinic.
TEST_F(ClinicIsolationTest, AClinicianActsForHerOldestActiveClinic)
{
    const QString byBoth = addPatient(both_, QStringLiteral("Nil Both"));
    const QString bySouthFirst = addPatient(bothSouthFirst_, QStringLiteral("Su South First"));
    // Each patient is checked from both clinics, so a patient visible to both, or to neither,
    // fails the test as well.
    EXPECT_TRUE(seesRow(north_, QStringLiteral("patients"), byBoth));
    EXPECT_FALSE(seesRow(south_, QStringLiteral("patients"), byBoth));
    EXPECT_TRUE(seesRow(south_, QStringLiteral("patients"), bySouthFirst));
    EXPECT_FALSE(seesRow(north_, QStringLiteral("patients"), bySouthFirst));

    // Read by both clinics before the membership changes, so the later results can be compared
    // with a known starting point for the same scan.
    const StoredScan loose = storeScan(both_, QString(), QStringLiteral("loose.stl"));
    EXPECT_EQ(routesOpenTo(north_, loose).toStdString(), "rousmh");
    EXPECT_EQ(routesOpenTo(south_, loose).toStdString(), "------");
    // Ends the north membership directly in the database and leaves the south one as it was. The
    // scan, its rows and the tokens are untouched, so any change in the two reads below comes from
    // the membership alone. That rules out a clinic fixed at upload time.
    backend_->queryColumn(QStringLiteral("UPDATE ops_uyelikler SET aktif = 0 WHERE user_id = '%1' AND tenant_id ="
                                         " (SELECT id FROM ops_tenants WHERE ad = '%2')")
                              .arg(both_.id, kNorth));
    EXPECT_EQ(routesOpenTo(north_, loose).toStdString(), "------") << "north after her north membership ended";
    EXPECT_EQ(routesOpenTo(south_, loose).toStdString(), "rousmh") << "south, the clinic she now acts for";
}

// A scan whose patient was deleted is its uploader's alone: it falls into no clinic's view.
TEST_F(ClinicIsolationTest, AScanOfADeletedPatientIsItsUploadersAlone)
{
    // The uploader acts for north. If deleting the patient simply turned this into a scan without
    // a patient, it would follow her active clinic and north would go on seeing it, which is what
    // the checks below exclude.
    const StoredScan scan = storeScan(both_, northPatient_, QStringLiteral("north.stl"));
    const QString rowPath = both_.id + QStringLiteral("/row-only.stl");
    ASSERT_EQ(backend_
                  ->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + rowPath, "solid scan",
                         both_.token, nullptr, {{"Content-Type", "application/octet-stream"}})
                  .status,
              200);
    // The second scan names the patient in its row alone. The first also has the patient's id in
    // its path, which stays there after the deletion, so the two cover both ways a scan can be
    // tied to a patient.
    const QString rowOnly =
        createdId(both_, QStringLiteral("mesh_uploads"),
                  {{"file_name", "row-only.stl"}, {"storage_path", rowPath}, {"patient_id", northPatient_}});
    // The deletion is done by a north member who is not the uploader, and it must succeed, or the
    // checks below would be run on a patient who still exists.
    ASSERT_EQ(
        backend_->send("DELETE", QStringLiteral("/rest/v1/patients?id=eq.") + northPatient_, {}, north_.token).status,
        204);
    // All six routes must still answer the uploader, so deleting the patient may remove neither
    // the object nor its scan, snapshot and history rows.
    EXPECT_EQ(routesOpenTo(both_, scan).toStdString(), "rousmh");
    EXPECT_EQ(routesOpenTo(north_, scan).toStdString(), "------");
    EXPECT_EQ(routesOpenTo(south_, scan).toStdString(), "------");
    // This scan has no snapshot or history, so routesOpenTo does not fit it; the row and the
    // object's bytes are checked one by one.
    EXPECT_TRUE(seesRow(both_, QStringLiteral("mesh_uploads"), rowOnly));
    EXPECT_FALSE(seesRow(north_, QStringLiteral("mesh_uploads"), rowOnly));
    EXPECT_EQ(
        backend_
            ->send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + rowPath, {}, north_.token)
            .status,
        404);
}

} // namespace
