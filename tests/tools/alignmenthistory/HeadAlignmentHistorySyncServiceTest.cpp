/*
 * Drives the head alignment sync service against a local backend and checks which histories are
 * stored, under which scan and patient, and when a stored one is asked for. The fixture signs a
 * user in, puts the service and the history manager on one event bus and records the requests and
 * answers passing over it. A test plays the rest of the application: it publishes patient, upload
 * and download events, reports files as opened and pushes commands. A persist request then leads
 * to a save, whose row is read back over HTTP. The patient is set before the scan is opened,
 * because a change of patient drops the open scan.
 */
#include "tools/alignmenthistory/HeadAlignmentHistorySyncService.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/commands/TranslateMeshCommand.h"
#include "services/HeadAlignmentHistoryManager.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "tools/head/AlignmentHistory.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::alignmenthistory;
using fendral::geometry::head::Matrix4;
using fendral::geometry::head::Vec3;
using fendral::test::waitUntil;

namespace {

const QString kSyncPassword = QStringLiteral("correct horse battery");
const Vec3 kLeftEar{-60.0, 0.0, 0.0};
const Vec3 kRightEar{60.0, 0.0, 0.0};
const Vec3 kNasion{0.0, 70.0, 0.0};

// The scan as the scanner left it: turned 30 degrees about z and moved.
Matrix4 scannerPose()
{
    // The matrix is written row by row with the move in the fourth column. The right ear (60, 0,
    // 0) lands at (60 * 0.866 + 12, 60 * 0.5 - 7, 40), about (63.96, 23, 40), far enough from its
    // start that a missing or inverted pose fails the point checks.
    const double c = std::cos(M_PI / 6.0);
    const double s = std::sin(M_PI / 6.0);
    return {c, -s, 0.0, 12.0, s, c, 0.0, -7.0, 0.0, 0.0, 1.0, 40.0, 0.0, 0.0, 0.0, 1.0};
}

// Takes the position in the aligned frame and records where the scanner pose puts it, because
// markers are placed before the scan is aligned.
QJsonObject placedMarker(int type, const Vec3& canonical)
{
    const Vec3 p = geometry::head::transformPoint(scannerPose(), canonical);
    return QJsonObject{{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", p[0]}, {"y", p[1]}, {"z", p[2]}};
}

// The ears and the nasion placed on the posed scan and the landmark alignment: it brings the
// scan back to the frame in which the ears lie at (-60, 0, 0) and (60, 0, 0).
QJsonArray landmarkAlignment()
{
    // The alignment entry carries no matrix of its own: its pose follows from the three markers,
    // so they have to stand before it in the history.
    return QJsonArray{placedMarker(3, kLeftEar), placedMarker(4, kRightEar), placedMarker(5, kNasion),
                      QJsonObject{{"type", "APPLY_HEAD_ALIGNMENT"}}};
}

// Gives an array one text form without whitespace, so a stored transform can be compared as a
// string with the one an answer carries.
std::string compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// Accepts the 16 numbers as a JSON array or as a string that holds one. A wrong count is reported
// without ending the test, so the loop is bounded by both sizes and entries that are not there
// stay 0.
Matrix4 matrixOf(const QJsonValue& value)
{
    const QJsonArray numbers =
        value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).array() : value.toArray();
    Matrix4 matrix{};
    EXPECT_EQ(numbers.size(), 16);
    for (int i = 0; i < numbers.size() && i < 16; ++i) {
        matrix[static_cast<std::size_t>(i)] = numbers.at(i).toDouble();
    }
    return matrix;
}

// The tolerance leaves room for rounding in the solved pose and in the 30 degree turn, while
// staying far below the millimetre shifts the tests apply.
void expectPoint(const Vec3& actual, const Vec3& expected)
{
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "coordinate " << i;
    }
}

// Members are destroyed in reverse order of declaration, so the service goes before the loader and
// command manager it is attached to, and the bus and the backend outlast the objects that were
// given them. Keep that order when adding members.
class HeadAlignmentHistorySyncServiceTest : public ::testing::Test {
protected:
    // A fatal assertion in here makes GoogleTest skip the test body, so the tests can rely on a
    // token and on a server id for each of the four patients.
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<fendral::test::LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        const QString email = QStringLiteral("head@klinik.test");
        userId_ = backend_->addUser(email, kSyncPassword, QStringLiteral("Kuzey Klinik"));
        const fendral::test::HttpAnswer signIn = backend_->send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", email}, {"password", kSyncPassword}}).toJson(QJsonDocument::Compact));
        token_ = signIn.json().value("access_token").toString();
        ASSERT_FALSE(token_.isEmpty());
        for (const char* name : {"patient-7", "patient-8", "patient-a", "patient-b"}) {
            patients_[name] = backend_->addPatient(token_, QString::fromLatin1(name)).toStdString();
            ASSERT_FALSE(patients_[name].empty());
        }
        // The event carries the token just obtained, the same one storedRows() uses to read the
        // table back.
        bus_.publish(services::UserLoggedInEvent{std::make_shared<services::User>(
            userId_.toStdString(), email.toStdString(), token_.toStdString(), "", "", std::vector<std::string>{})});
        histories_ = std::make_unique<services::HeadAlignmentHistoryManager>(
            &bus_, &users_, services::BackendConnection{backend_->baseUrl(), backend_->anonKey()});
        histories_->subscribeToEvents();
        // Opened files reach the service through the loader and operations through the command
        // manager, so it is attached to both before a test opens a scan or pushes a command.
        sync_ = std::make_unique<HeadAlignmentHistorySyncService>(&bus_);
        sync_->attach(&commands_, &loader_);
        sync_->subscribeToEvents();
        QObject::connect(sync_.get(), &HeadAlignmentHistorySyncService::saveFinished,
                         [this](const QString& failure) { saveOutcomes_.push_back(failure); });
        // These listeners only record. The tests read the counts right after a publish, without
        // waiting, so they depend on the bus delivering inside publish(); only answers from the
        // server are waited for.
        bus_.subscribe<core::HeadAlignmentHistorySaveRequestedEvent>(
            [this](core::HeadAlignmentHistorySaveRequestedEvent&) { ++saveRequests_; },
            core::SubscriptionLifetime::Application);
        bus_.subscribe<core::HeadAlignmentHistoryFetchRequestedEvent>(
            [this](core::HeadAlignmentHistoryFetchRequestedEvent& event) { fetches_.push_back(event); },
            core::SubscriptionLifetime::Application);
        bus_.subscribe<core::HeadAlignmentHistoryLoadedEvent>(
            [this](core::HeadAlignmentHistoryLoadedEvent& event) { loaded_.push_back(event); },
            core::SubscriptionLifetime::Application);
    }

    // Emits the loader's signal directly with no mesh data. Nothing is read from disk, so the
    // paths in the tests need not exist.
    void openScan(const std::string& path) { emit loader_.fileLoaded(path, nullptr); }

    // Leaves a history of five operations: the three markers and the alignment as replayed
    // entries, then a pushed move of lift along z. The command gets null pointers because only its
    // recorded numbers matter here, not a mesh to move.
    void aligned(double lift)
    {
        commands_.setReplayedHistory(landmarkAlignment());
        commands_.pushCommand(std::make_unique<mesh::TranslateMeshCommand>(nullptr, nullptr, nullptr, 0.0, 0.0, lift));
    }

    // Asks to persist and waits for the answer; the text of the failure, empty on success.
    QString persist()
    {
        // Counted before the publish, so an answer that arrives during it is not missed. Call this
        // only where a save is expected: without one it waits the full 30 seconds and fails. Tests
        // that expect no save publish the event themselves.
        const std::size_t before = saveOutcomes_.size();
        bus_.publish(workspace::HeadAlignmentPersistRequestedEvent{});
        EXPECT_TRUE(waitUntil([&] { return saveOutcomes_.size() > before; }, 30000));
        // Rows are ordered by their millisecond timestamps: keep consecutive saves apart.
        QThread::msleep(3);
        // The fallback text is not empty, so a missing answer cannot pass for a success.
        return saveOutcomes_.size() > before ? saveOutcomes_.back() : QStringLiteral("no answer");
    }

    // Reads the table with the user's token and without going through the history manager, so it
    // shows what really reached the server. Oldest row first; the backend has to be running.
    QJsonArray storedRows()
    {
        const fendral::test::HttpAnswer answer =
            backend_->send("GET",
                           QStringLiteral("/rest/v1/operation_histories?select=mesh_uuid,mesh_file_name,patient_id,"
                                          "operations,final_transform,workspace&order=created_at.asc"),
                           {}, token_);
        EXPECT_EQ(answer.status, 200);
        return QJsonDocument::fromJson(answer.body).array();
    }

    std::unique_ptr<fendral::test::LocalBackendHarness> backend_;
    QString userId_;
    QString token_;
    std::map<std::string, std::string> patients_; // the server's ids of the patients named
    core::EventBus bus_;
    services::UserManager users_{&bus_};
    std::unique_ptr<services::HeadAlignmentHistoryManager> histories_;
    core::CommandManager commands_{&bus_};
    mesh::MeshFileLoader loader_{nullptr, nullptr};
    std::unique_ptr<HeadAlignmentHistorySyncService> sync_;
    std::vector<QString> saveOutcomes_;
    // Counts requests, including those that fail; saveOutcomes_ holds how they ended.
    int saveRequests_ = 0;
    std::vector<core::HeadAlignmentHistoryFetchRequestedEvent> fetches_;
    std::vector<core::HeadAlignmentHistoryLoadedEvent> loaded_;
};

TEST_F(HeadAlignmentHistorySyncServiceTest, PersistStoresTheOperationsAndThePoseUnderTheUploadedScan)
{
    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-7")});
    openScan("/scans/Bebek Ölçüm 2.ply");
    // The name is the one the scan is uploaded under, not the one on disk: spaces become
    // underscores, accented letters their plain forms, and .ply becomes .vtp. Uploads are matched
    // by this name.
    EXPECT_EQ(sync_->fileName(), "Bebek_Olcum_2.vtp");
    // Uploads of another file or for another patient name another scan.
    bus_.publish(
        core::MeshUploadedEvent{"u", "other.vtp", "h", "mesh-other", true, "", false, patients_.at("patient-7")});
    bus_.publish(core::MeshUploadedEvent{"u", "Bebek_Olcum_2.vtp", "h", "mesh-foreign", true, "", false,
                                         patients_.at("patient-8")});
    bus_.publish(core::MeshUploadedEvent{"u", "Bebek_Olcum_2.vtp", "h", "mesh-failed", false, "x", false,
                                         patients_.at("patient-7")});
    // Each of the three uploads misses on one point alone: file name, patient or success flag. An
    // id taken from one of them would file the history under the wrong scan.
    EXPECT_EQ(sync_->meshId(), "");
    bus_.publish(
        core::MeshUploadedEvent{"u", "Bebek_Olcum_2.vtp", "h", "mesh-77", true, "", false, patients_.at("patient-7")});
    EXPECT_EQ(sync_->meshId(), "mesh-77");

    aligned(25.0);
    ASSERT_EQ(persist(), "");

    const QJsonArray rows = storedRows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(row.value("mesh_uuid").toString(), "mesh-77");
    EXPECT_EQ(row.value("mesh_file_name").toString(), "Bebek_Olcum_2.vtp");
    EXPECT_EQ(row.value("patient_id").toString().toStdString(), patients_.at("patient-7"));
    EXPECT_EQ(row.value("workspace").toString(), "head");
    QJsonArray expected = landmarkAlignment();
    expected.append(QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 0.0}, {"tz", 25.0}});
    EXPECT_EQ(row.value("operations").toArray(), expected);
    // The stored pose takes the posed scan back to its frame and then lifts it by 25 mm.
    const Matrix4 pose = matrixOf(row.value("final_transform"));
    const Matrix4 scanner = scannerPose();
    // The right ear goes from about (63.96, 23, 40) on the posed scan to (60, 0, 0) by the
    // alignment and to (60, 0, 25) by the lift. The nasion, off the line between the ears, also
    // pins the turn about that line.
    expectPoint(geometry::head::transformPoint(pose, geometry::head::transformPoint(scanner, kRightEar)),
                {60.0, 0.0, 25.0});
    expectPoint(geometry::head::transformPoint(pose, geometry::head::transformPoint(scanner, kNasion)),
                {0.0, 70.0, 25.0});

    // Leaving the step again with nothing changed stores nothing more; a change is stored.
    bus_.publish(workspace::HeadAlignmentPersistRequestedEvent{});
    // Still the one request of the first save. persist() would not do here, since no answer comes
    // when nothing is sent.
    EXPECT_EQ(saveRequests_, 1);
    commands_.pushCommand(std::make_unique<mesh::TranslateMeshCommand>(nullptr, nullptr, nullptr, 5.0, 0.0, 0.0));
    ASSERT_EQ(persist(), "");
    // The changed history becomes a row of its own; the earlier row is kept rather than
    // overwritten.
    EXPECT_EQ(storedRows().size(), 2);
    // Nothing of this asked the server for a history.
    EXPECT_TRUE(fetches_.empty());
}

TEST_F(HeadAlignmentHistorySyncServiceTest, ADownloadedScanFetchesItsStoredHistoryOnceWithTheSameTransform)
{
    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-7")});
    // The download is announced before its file is read (a load in the background).
    bus_.publish(core::MeshDownloadedEvent{"https://x/head.ply", "mesh-9", "/tmp/cloud/head.ply", 0, true, ""});
    // An id alone is not enough: the fetch waits until the file at the announced path is the open
    // scan.
    EXPECT_TRUE(fetches_.empty());
    openScan("/tmp/cloud/head.ply");
    EXPECT_EQ(sync_->meshId(), "mesh-9");
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_EQ(fetches_[0].meshId, "mesh-9");
    EXPECT_EQ(fetches_[0].requester, "");
    ASSERT_TRUE(waitUntil([this] { return loaded_.size() == 1; }, 30000));
    // Finished but not found is the answer for a scan with no stored history, which is different
    // from a request that failed.
    EXPECT_TRUE(loaded_[0].requestFinished);
    EXPECT_FALSE(loaded_[0].historyFound);

    aligned(-12.5);
    ASSERT_EQ(persist(), "");
    // Kept as text, because the later fetch has to hand back this very transform and not just a
    // close one.
    const std::string savedTransform = compact(storedRows().at(0).toObject().value("final_transform").toArray());

    // The scan's own upload after the load keeps the id of the download it came from.
    bus_.publish(
        core::MeshUploadedEvent{"u", "head.vtp", "h", "mesh-copy", true, "", false, patients_.at("patient-7")});
    EXPECT_EQ(sync_->meshId(), "mesh-9");

    // A later session: a fresh workspace, the file read first, its download announced after.
    core::CommandManager later(&bus_);
    // Attaching to another command manager starts over: the scan of the earlier session is no
    // longer the open one, as the empty file name shows.
    sync_->attach(&later, &loader_);
    sync_->subscribeToEvents();
    EXPECT_EQ(sync_->fileName(), "");
    openScan("/tmp/cloud/head.stl");
    // The opened file has no known mesh id yet, so the count stays at the one fetch of the first
    // session.
    EXPECT_EQ(fetches_.size(), 1u);
    bus_.publish(core::MeshDownloadedEvent{"https://x/head.stl", "mesh-9", "/tmp/cloud/head.stl", 0, true, ""});
    ASSERT_EQ(fetches_.size(), 2u);
    ASSERT_TRUE(waitUntil([this] { return loaded_.size() == 2; }, 30000));
    const core::HeadAlignmentHistoryLoadedEvent& answer = loaded_[1];
    EXPECT_TRUE(answer.requestFinished);
    EXPECT_TRUE(answer.historyFound);
    EXPECT_EQ(answer.requester, "");
    EXPECT_EQ(answer.finalTransformJson, savedTransform);
    QJsonArray expected = landmarkAlignment();
    expected.append(QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 0.0}, {"tz", -12.5}});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(answer.operationsJson)).array(), expected);
    const Matrix4 pose =
        matrixOf(QJsonDocument::fromJson(QByteArray::fromStdString(answer.finalTransformJson)).array());
    // The left ear comes back to (-60, 0, 0) and is then moved by -12.5 along z, so the fetched
    // pose is usable as it stands and includes the later move.
    expectPoint(geometry::head::transformPoint(pose, geometry::head::transformPoint(scannerPose(), kLeftEar)),
                {-60.0, 0.0, -12.5});

    // The same download announced again, a comparison panel's download and a failed one ask nothing.
    bus_.publish(core::MeshDownloadedEvent{"https://x/head.stl", "mesh-9", "/tmp/cloud/head.stl", 0, true, ""});
    // All three events name the path of the open scan, so a matching path does not suffice: the
    // fourth value, 0 for the main view and 1 here, and the success flag count as well.
    bus_.publish(core::MeshDownloadedEvent{"https://x/b.ply", "mesh-b", "/tmp/cloud/head.stl", 1, true, ""});
    bus_.publish(core::MeshDownloadedEvent{"https://x/c.ply", "mesh-c", "/tmp/cloud/head.stl", 0, false, "gone"});
    EXPECT_EQ(fetches_.size(), 2u);
    EXPECT_EQ(sync_->meshId(), "mesh-9");
}

TEST_F(HeadAlignmentHistorySyncServiceTest, ScansWithoutIdsAndPatientChangesStoreOnlyWhatBelongsTogether)
{
    // The operations are there before a scan is, so the missing scan is the only reason that no
    // save follows.
    aligned(3.0);
    // No scan open: nothing to store it under.
    bus_.publish(workspace::HeadAlignmentPersistRequestedEvent{});
    EXPECT_EQ(saveRequests_, 0);

    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-a")});
    openScan("/scans/local scan.ply");
    // Announced again for the same patient (each workspace build does): the scan stays.
    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-a")});
    EXPECT_EQ(sync_->fileName(), "local_scan.vtp");

    // Never uploaded: stored by its file name and patient, where the comparison finds it.
    ASSERT_EQ(persist(), "");
    QJsonArray rows = storedRows();
    ASSERT_EQ(rows.size(), 1);
    // toString() gives an empty string for a JSON null too, so this holds whether the column is
    // empty or null.
    EXPECT_EQ(rows.at(0).toObject().value("mesh_uuid").toString(), "");
    EXPECT_EQ(rows.at(0).toObject().value("patient_id").toString().toStdString(), patients_.at("patient-a"));
    // Asks as the comparison does, with no mesh id, by file name and patient. The row stored above
    // can only be found by that pair.
    bus_.publish(core::HeadAlignmentHistoryFetchRequestedEvent{
        {}, "local_scan.vtp", patients_.at("patient-a"), "compare_workspace"});
    ASSERT_TRUE(waitUntil([this] { return !loaded_.empty(); }, 30000));
    EXPECT_TRUE(loaded_.back().historyFound);

    // Another patient: the open scan was the previous patient's; its upload answered late
    // is not taken either, and nothing is stored under the new patient.
    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-b")});
    EXPECT_EQ(sync_->fileName(), "");
    bus_.publish(
        core::MeshUploadedEvent{"u", "local_scan.vtp", "h", "mesh-late", true, "", false, patients_.at("patient-a")});
    EXPECT_EQ(sync_->meshId(), "");
    // The new move makes the history differ from the one stored, so it is not the rule about
    // unchanged histories that keeps this request from saving.
    commands_.pushCommand(std::make_unique<mesh::TranslateMeshCommand>(nullptr, nullptr, nullptr, 1.0, 0.0, 0.0));
    bus_.publish(workspace::HeadAlignmentPersistRequestedEvent{});
    EXPECT_EQ(saveRequests_, 1);

    // A scan without any alignment operation stores nothing.
    core::CommandManager untouched(&bus_);
    // The scan is open and the patient set; the empty command history is all that stands against a
    // save.
    sync_->attach(&untouched, &loader_);
    openScan("/scans/fresh.ply");
    bus_.publish(workspace::HeadAlignmentPersistRequestedEvent{});
    EXPECT_EQ(saveRequests_, 1);
    EXPECT_EQ(storedRows().size(), 1);
}

TEST_F(HeadAlignmentHistorySyncServiceTest, AFailedSaveIsReportedAndTriedAgainOnTheNextRequest)
{
    bus_.publish(mesh::CurrentPatientChangedEvent{patients_.at("patient-7")});
    openScan("/scans/head.ply");
    aligned(8.0);
    backend_->stop();
    EXPECT_NE(persist(), "");
    // The history manager got its address in SetUp(), so the restarted backend has to answer at
    // that same address and still know the user and patient.
    ASSERT_TRUE(backend_->start());
    // The same history again: the failed one was not stored, so it is sent once more.
    ASSERT_EQ(persist(), "");
    // Both attempts were sent, yet there is one row. A failed save must not mark the history as
    // stored, or the second request would be dropped as unchanged and the alignment lost.
    EXPECT_EQ(saveRequests_, 2);
    EXPECT_EQ(storedRows().size(), 1);
}

} // namespace
