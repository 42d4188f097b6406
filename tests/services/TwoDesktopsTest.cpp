// Two desktops on one clinic server: each desktop is a process of its own running the real
// client services (sign-in, patients, scan storage) against the server this test runs.

#include "AuthTestSupport.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "services/AuthManagerImpl.h"
#include "services/PatientsManagerImpl.h"
#include "services/ServiceEvents.h"
#include "services/StorageManagerImpl.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace fendral;
using namespace fendral::services;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

// Shared by all three accounts. The desktop process runs this same executable and so has the
// constant already, which is why runDesktop passes an email but no password.
const QString kDesktopPassword = QStringLiteral("correct horse battery");
// 150015 bytes, with a tail unlike the rest, so a cut-off copy would have a different hash. The
// uploading process and the checking test both build it from this line.
const QByteArray kScanBytes = QByteArray(150000, 's') + "end of the scan";

// What one desktop process did: "patients" it found (id and name), the "scans" of the
// patient it was asked about (file name and hash), and "created" ids.
QJsonObject runDesktop(const QString& role, const QString& email, const QString& baseUrl, const QString& anonKey,
                       const QString& folder, const QString& patientId = {})
{
    // The result file is named after the role, and all desktops share one folder, so each run in a
    // test needs a role of its own. With a repeated role, a run that failed early could be
    // mistaken for the earlier one whose file is still there.
    const QString output = folder + QStringLiteral("/") + role + QStringLiteral(".json");
    QProcess desktop;
    // Starting from the system environment matters because setProcessEnvironment replaces the
    // whole set. The child would otherwise lose variables such as its library and temporary paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_ROLE"), role);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_EMAIL"), email);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_URL"), baseUrl);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_KEY"), anonKey);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_FOLDER"), folder);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_PATIENT"), patientId);
    environment.insert(QStringLiteral("FENDRAL_DESKTOP_OUTPUT"), output);
    desktop.setProcessEnvironment(environment);
    // The child's gtest messages go straight to this process's output, so an assertion that fails
    // over there can be read here.
    desktop.setProcessChannelMode(QProcess::ForwardedChannels);
    // The test binary starts itself again, filtered down to the one test that plays a desktop.
    // That test has the DISABLED_ prefix, so the second flag is needed for it to run at all.
    desktop.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=DesktopProcess.DISABLED_Run"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
    // The server lives on this thread: keep serving while the desktop works.
    EXPECT_TRUE(waitUntil([&desktop] { return desktop.state() == QProcess::NotRunning; }, 120000))
        << role.toStdString();
    // A crash shows up as a different exit status, and a failed assertion in the child as a
    // non-zero exit code. Both are expectations, so whatever the child wrote is still read and
    // returned.
    EXPECT_EQ(desktop.exitStatus(), QProcess::NormalExit) << role.toStdString();
    EXPECT_EQ(desktop.exitCode(), 0) << role.toStdString();
    QFile file(output);
    // The child writes its file as its last step, so one that stopped early leaves none. The
    // caller then gets an empty object, in which every lookup yields an empty value.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A result without "patients" gives an empty list, the same as a search that found nobody. A test
// that expects no names therefore needs other proof that the desktop got as far as searching.
QStringList namesOf(const QJsonObject& result)
{
    QStringList names;
    for (const QJsonValue& patient : result.value(QStringLiteral("patients")).toArray()) {
        names.append(patient.toObject().value(QStringLiteral("name")).toString());
    }
    return names;
}

TEST(TwoDesktops, ShareTheClinicsPatientsAndScansAndNothingElse)
{
    // The application object has to exist before runDesktop asks it for the executable's path and
    // waits on the child's events.
    fendral::test::coreApp();
    LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    // The third argument decides who shares data: the first two accounts name the same clinic and
    // the third another one, which is the split the expectations below rely on.
    backend.addUser(QStringLiteral("reception@kuzey.test"), kDesktopPassword, QStringLiteral("Kuzey Klinik"));
    backend.addUser(QStringLiteral("orthotist@kuzey.test"), kDesktopPassword, QStringLiteral("Kuzey Klinik"));
    backend.addUser(QStringLiteral("orthotist@guney.test"), kDesktopPassword, QStringLiteral("Guney Klinik"));
    QTemporaryDir folder;

    // The orthotist registers a patient and uploads a scan at one desktop, then opens them at
    // another; the clinic's reception sees the patient too.
    const QJsonObject first = runDesktop(QStringLiteral("register"), QStringLiteral("orthotist@kuzey.test"),
                                         backend.baseUrl(), backend.anonKey(), folder.path());
    const QString patientId = first.value(QStringLiteral("created")).toString();
    // Everything after this asks about the new patient, so the test stops here without an id and
    // prints what the first desktop did report.
    ASSERT_FALSE(patientId.isEmpty()) << QJsonDocument(first).toJson().constData();

    // This process signs in afresh with its own bus and token store. Of the first run it is handed
    // only the patient id, so the name and the scan have to be found through its own services.
    const QJsonObject second = runDesktop(QStringLiteral("look"), QStringLiteral("orthotist@kuzey.test"),
                                          backend.baseUrl(), backend.anonKey(), folder.path(), patientId);
    // Comparing the whole list also rules out a duplicate or a stranger in the search result.
    EXPECT_EQ(namesOf(second), QStringList{QStringLiteral("Ada Desktop")});
    EXPECT_EQ(
        second.value(QStringLiteral("patients")).toArray().at(0).toObject().value(QStringLiteral("id")).toString(),
        patientId);
    const QJsonArray scans = second.value(QStringLiteral("scans")).toArray();
    // Stops before at(0) is read, and a second record for the single upload would fail here too.
    ASSERT_EQ(scans.size(), 1);
    // The expected hash is worked out from the bytes themselves and not taken from the first
    // desktop's report, so the record has to describe the content that was uploaded.
    EXPECT_EQ(scans.at(0).toObject().value(QStringLiteral("fileName")).toString(), QStringLiteral("ada-head.ply"));
    EXPECT_EQ(scans.at(0).toObject().value(QStringLiteral("fileHash")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(kScanBytes, QCryptographicHash::Md5).toHex()));

    const QJsonObject reception = runDesktop(QStringLiteral("reception"), QStringLiteral("reception@kuzey.test"),
                                             backend.baseUrl(), backend.anonKey(), folder.path(), patientId);
    EXPECT_EQ(namesOf(reception), QStringList{QStringLiteral("Ada Desktop")});

    // The other clinic's desktop is given the real patient id. It therefore tries both ways in:
    // searching by name and asking for the scans of a known patient.
    const QJsonObject otherClinic = runDesktop(QStringLiteral("elsewhere"), QStringLiteral("orthotist@guney.test"),
                                               backend.baseUrl(), backend.anonKey(), folder.path(), patientId);
    // Without this check the two empty lists below would prove nothing, since a desktop that
    // failed to sign in also reports no patients and no scans.
    EXPECT_TRUE(otherClinic.value(QStringLiteral("signedIn")).toBool());
    EXPECT_TRUE(namesOf(otherClinic).isEmpty());
    EXPECT_TRUE(otherClinic.value(QStringLiteral("scans")).toArray().isEmpty());
}

// One desktop, run by the test above in a process of its own (skipped when run directly).
TEST(DesktopProcess, DISABLED_Run)
{
    // All input comes from the environment set by runDesktop. The services answer later through
    // callbacks or the bus, so each step waits for its answer before the next begins, and a failed
    // ASSERT leaves before the result file is written.
    const QString role = qEnvironmentVariable("FENDRAL_DESKTOP_ROLE");
    if (role.isEmpty()) {
        GTEST_SKIP() << "a desktop of TwoDesktops.ShareTheClinicsPatientsAndScansAndNothingElse";
    }
    fendral::test::coreApp();
    const BackendConnection server{qEnvironmentVariable("FENDRAL_DESKTOP_URL"),
                                   qEnvironmentVariable("FENDRAL_DESKTOP_KEY")};
    // Declared before the services that keep a pointer to it, so that it is destroyed after them.
    core::EventBus bus;
    UserManager users{&bus};
    // Tokens live in memory only, so a sign-in neither finds nor leaves behind a stored session on
    // the machine.
    auto tokens = std::make_shared<authtest::MemoryTokenStore::State>();
    AuthManagerImpl auth(&bus, server, nullptr, std::make_unique<authtest::MemoryTokenStore>(tokens));
    auth.login(qEnvironmentVariable("FENDRAL_DESKTOP_EMAIL").toStdString(), kDesktopPassword.toStdString());
    // Login gives its answer later. The wait looks at UserManager because that is where the other
    // services take the access token from; it and the auth manager are connected here only through
    // the bus.
    ASSERT_TRUE(waitUntil([&users] { return !users.currentAccessToken().empty(); }, 30000));

    PatientsManagerImpl patients(&bus, &users, server, [](const std::string&) {});
    // Both questions are answered with no, so the scan goes through storage as an ordinary upload.
    StorageTrainingGuard notTraining;
    notTraining.isTrainingUpload = [](const std::string&, const std::string&) { return false; };
    notTraining.isTrainingMode = []() { return false; };
    StorageManagerImpl storage(&bus, &auth, &users, server, notTraining);
    // Storage is driven purely by events in this test, so it must be listening before the upload
    // and fetch requests below are published.
    storage.subscribeToEvents();

    // Can be set to true outright, because this line is reached only once an access token has
    // arrived.
    QJsonObject result{{QStringLiteral("signedIn"), true}};
    QString patientId = qEnvironmentVariable("FENDRAL_DESKTOP_PATIENT");
    if (role == QLatin1String("register")) {
        // The optional tells "no answer yet" from "answered with a failure". The string is the new
        // id on success and is printed as the explanation otherwise.
        std::optional<std::pair<bool, std::string>> created;
        patients.createPatient("Ada Desktop", "", [&created](bool ok, const std::string& id) { created = {ok, id}; });
        ASSERT_TRUE(waitUntil([&created] { return created.has_value(); }, 30000));
        ASSERT_TRUE(created->first) << created->second;
        // The registering desktop was started with an empty patient id. Replacing it here makes
        // the upload and the later scan listing ask about the patient just created.
        patientId = QString::fromStdString(created->second);
        result.insert(QStringLiteral("created"), patientId);

        const QString scan = qEnvironmentVariable("FENDRAL_DESKTOP_FOLDER") + QStringLiteral("/ada-head.ply");
        // QSaveFile puts the file under its final name only at commit, so the scan is complete on
        // disk before the upload request names its path.
        QSaveFile file(scan);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kScanBytes) == kScanBytes.size() && file.commit());
        std::optional<core::MeshUploadedEvent> uploaded;
        // Subscribed before the request is published, so the answer cannot arrive unheard.
        bus.subscribe<core::MeshUploadedEvent>([&uploaded](core::MeshUploadedEvent& event) { uploaded = event; },
                                               core::SubscriptionLifetime::Application);
        bus.publish(core::MeshUploadRequestedEvent{scan.toStdString(), "ada-head.ply", "", kScanBytes.size(),
                                                   patientId.toStdString(), "head_scan"});
        ASSERT_TRUE(waitUntil([&uploaded] { return uploaded.has_value(); }, 60000));
        ASSERT_TRUE(uploaded->success) << uploaded->errorMessage;
    }

    // Every role runs the search and the listing below. An empty answer still fills the optional,
    // so a desktop that may see nothing gets past the wait and reports an empty list.
    std::optional<std::vector<Patient>> found;
    patients.searchPatients("Ada", [&found](const std::vector<Patient>& list) { found = list; });
    ASSERT_TRUE(waitUntil([&found] { return found.has_value(); }, 30000));
    QJsonArray foundPatients;
    for (const Patient& patient : *found) {
        foundPatients.append(QJsonObject{{QStringLiteral("id"), QString::fromStdString(patient.id)},
                                         {QStringLiteral("name"), QString::fromStdString(patient.name)}});
    }
    result.insert(QStringLiteral("patients"), foundPatients);

    std::optional<core::MeshRecordsReceivedEvent> listed;
    bus.subscribe<core::MeshRecordsReceivedEvent>([&listed](core::MeshRecordsReceivedEvent& event) { listed = event; },
                                                  core::SubscriptionLifetime::Application);
    // The id is the one created above for the registering desktop, and the one handed in through
    // the environment for the others.
    bus.publish(core::FetchMeshRecordsRequestedEvent{patientId.toStdString(), ""});
    ASSERT_TRUE(waitUntil([&listed] { return listed.has_value(); }, 30000));
    QJsonArray scans;
    for (const core::CloudMeshRecord& record : listed->records) {
        scans.append(QJsonObject{{QStringLiteral("fileName"), QString::fromStdString(record.fileName)},
                                 {QStringLiteral("fileHash"), QString::fromStdString(record.fileHash)}});
    }
    result.insert(QStringLiteral("scans"), scans);

    // Written last and put in place by commit, so the parent finds either a complete result or no
    // file at all.
    QSaveFile output(qEnvironmentVariable("FENDRAL_DESKTOP_OUTPUT"));
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    output.write(QJsonDocument(result).toJson());
    ASSERT_TRUE(output.commit());
}

} // namespace
