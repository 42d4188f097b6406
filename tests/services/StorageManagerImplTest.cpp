/*
 * Drives the mesh storage service from end to end: requests go in on an event bus, travel over
 * HTTP to a server inside the test process, and come back as events that the tests record. Most
 * service behaviour runs against a real local backend with two clinics, so ownership is checked by
 * the server itself. Retry, refusal and abort behaviour runs against a scripted server whose
 * answers and request log the test controls. Answers may arrive during the publishing call or
 * later through the event loop, so recorders have to be in place before a request is made. The
 * remaining tests check the path, filter and JSON helpers directly, and the certificate trust that
 * https needs.
 */
#include "services/StorageManagerImpl.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "localbackend/LocalBackendConfig.h"
#include "services/AuthManager.h"
#include "services/BackendTrust.h"
#include "services/ServiceEvents.h"
#include "services/StorageFormats.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

using namespace fendral;
using namespace fendral::services;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

const QString kStoragePassword = QStringLiteral("correct horse battery");
// Short waits keep the retry tests quick. Those tests compute their lower bounds from the fields
// of this same object, so changing a value here moves the bounds with it.
const StorageTimings kFastTimings{2000, 20, 50, 20, 50};

// Collects the events of one type for as long as the object lives. The subscription captures this,
// which is why copying is deleted, and the destructor uses the bus, so the bus has to outlive the
// recorder. Events published before construction are missed.
template <typename E> struct Recorded {
    std::vector<E> events;
    core::EventBus& bus;
    std::uint64_t id = 0;
    explicit Recorded(core::EventBus& on)
        : bus(on)
    {
        id = bus.subscribe<E>([this](E& event) { events.push_back(event); }, core::SubscriptionLifetime::Application);
    }
    ~Recorded() { bus.unsubscribe(id); }
    Recorded(const Recorded&) = delete;
    Recorded& operator=(const Recorded&) = delete;
    // Waits until count events have arrived in total since construction, then returns the one at
    // that position, so waitFirst(2) gives the second event and not the next new one. The
    // reference points into the vector: a later event can move the storage, so finish reading it
    // before causing another.
    const E& waitFirst(std::size_t count = 1)
    {
        EXPECT_TRUE(waitUntil([this, count] { return events.size() >= count; }, 30000));
        // On a timeout the failed expectation is recorded and the caller still gets a valid,
        // default-built event to read. It is static because a reference to it leaves the function.
        static const E none{};
        return events.size() >= count ? events.at(count - 1) : none;
    }
};

// A refresh that hands out a new token for the same user, as the auth service would.
class TokenRotatingAuth : public AuthManager {
public:
    TokenRotatingAuth(core::EventBus* bus, std::string userId, std::string nextToken)
        : AuthManager(bus)
        , userId_(std::move(userId))
        , nextToken_(std::move(nextToken))
    { }
    void login(const std::string&, const std::string&) override { }
    void logout() override { }
    // The new token is published inside this call, so subscribers have handled it before the
    // caller continues. With an empty nextToken_ only the counter moves, which plays a refresh
    // that yields no token.
    void refreshIfStale() override
    {
        ++refreshes;
        if (!nextToken_.empty()) {
            eventBus()->publish(AuthTokenRefreshedEvent{userId_, nextToken_});
        }
    }
    int refreshes = 0;

private:
    std::string userId_;
    std::string nextToken_;
};

// One clinician signed in on their own bus, with their own storage service.
struct StorageClinician {
    // The order of these members matters: users and storage keep pointers to the bus, and members
    // are destroyed in reverse order, so the bus goes last.
    core::EventBus bus;
    UserManager users{&bus};
    std::string userId;
    std::unique_ptr<StorageManagerImpl> storage;
    bool trainingMode = false;

    StorageClinician(const QString& baseUrl, const QString& anonKey, const std::string& id, const std::string& token,
                     AuthManager* auth = nullptr)
        : userId(id)
    {
        // An empty id skips the login event, so users never learns of a user. That is how a test
        // gets a desktop with nobody signed in.
        if (!id.empty()) {
            bus.publish(UserLoggedInEvent{
                std::make_shared<User>(id, "u@klinik.test", token, "", "", std::vector<std::string>{})});
        }
        StorageTrainingGuard guard;
        // The guard reads trainingMode when it is asked, not when it is built, so a test can
        // switch the mode in the middle of its run. The patient id "training" counts as a training
        // upload even while the mode is off.
        guard.isTrainingUpload = [this](const std::string& patientId, const std::string&) {
            return trainingMode || patientId == "training";
        };
        guard.isTrainingMode = [this]() { return trainingMode; };
        // Without an auth argument the service gets a null AuthManager. Tests that need token
        // refreshes replace this storage afterwards, because their auth object needs the bus that
        // this struct owns.
        storage = std::make_unique<StorageManagerImpl>(&bus, auth, &users, BackendConnection{baseUrl, anonKey}, guard,
                                                       kFastTimings);
        // The service answers published requests only after this call; direct calls such as
        // uploadFile do not go through these subscriptions.
        storage->subscribeToEvents();
    }
};

// Opening with WriteOnly truncates, so writing to the same path again replaces the content. The
// local QFile closes on return, so the bytes are flushed before the caller hands the path on. A
// failed open is reported, but the path is returned all the same.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Gives each test its own backend and two signed-in users of different clinics, so a test can act
// as one and check what the other sees. The helpers turn the publish-and-wait exchange into plain
// calls that return a result.
class StorageManagerImplTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object comes first, since the event loop and the network classes depend
        // on it. The backend must be listening before the clinicians are made, because making one
        // logs in over HTTP.
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>(harnessOptions());
        ASSERT_TRUE(backend_->start());
        north_ = clinician(QStringLiteral("north@klinik.test"), QStringLiteral("Kuzey Klinik"));
        south_ = clinician(QStringLiteral("south@klinik.test"), QStringLiteral("Guney Klinik"));
    }

    // Called from SetUp and not from the constructor, so an override in a derived fixture takes
    // effect and may use what that fixture prepared beforehand.
    virtual LocalBackendHarness::Options harnessOptions() { return {}; }

    // Registers the account, then signs in through the token endpoint as a client would, so the
    // clinician holds a token issued by the backend. An empty token is reported here, where the
    // cause is still visible, and not as a puzzling failure in a later upload.
    std::unique_ptr<StorageClinician> clinician(const QString& email, const QString& clinic)
    {
        const QString userId = backend_->addUser(email, kStoragePassword, clinic);
        const fendral::test::HttpAnswer answer =
            backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                           QJsonDocument(QJsonObject{{"email", email}, {"password", kStoragePassword}})
                               .toJson(QJsonDocument::Compact));
        const std::string token = answer.json().value("access_token").toString().toStdString();
        EXPECT_FALSE(token.empty());
        return std::make_unique<StorageClinician>(backend_->baseUrl(), backend_->anonKey(), userId.toStdString(),
                                                  token);
    }

    core::MeshUploadedEvent upload(StorageClinician& who, const QString& path, const std::string& patientId,
                                   const std::string& scanType = "head_scan")
    {
        // The recorder must exist before the publish, because a refused file is answered during
        // the call. The result is returned by value, as the recorder and its events end with this
        // function.
        Recorded<core::MeshUploadedEvent> uploaded(who.bus);
        who.bus.publish(core::MeshUploadRequestedEvent{path.toStdString(), QFileInfo(path).fileName().toStdString(), "",
                                                       QFileInfo(path).size(), patientId, scanType});
        return uploaded.waitFirst();
    }

    // Lists through the same request and answer events the application uses. The answer has to
    // repeat the patient id exactly as asked, blanks included, so a caller can match it to its
    // request.
    std::vector<core::CloudMeshRecord> list(StorageClinician& who, const std::string& patientId,
                                            const std::string& scanType = {})
    {
        Recorded<core::MeshRecordsReceivedEvent> received(who.bus);
        who.bus.publish(core::FetchMeshRecordsRequestedEvent{patientId, scanType});
        const core::MeshRecordsReceivedEvent& answer = received.waitFirst();
        EXPECT_TRUE(answer.success) << answer.errorMessage;
        EXPECT_EQ(answer.patientId, patientId);
        return answer.records;
    }

    // Declaration order sets the teardown: the clinicians go first, then the backend they talk to,
    // then the folder with the files.
    QTemporaryDir files_;
    std::unique_ptr<LocalBackendHarness> backend_;
    std::unique_ptr<StorageClinician> north_;
    std::unique_ptr<StorageClinician> south_;
};

// Follows one file through upload, listing, download and replacement, and checks at each stage
// that the other clinic sees none of it. The stages build on each other: the download uses the
// path from the listing, and the replacement relies on the first row being there.
TEST_F(StorageManagerImplTest, UploadListAndDownloadKeepTheBytesAndTheirClinic)
{
    QByteArray bytes;
    // The repeating run of 23 letters makes neighbouring blocks differ, so lost, doubled or
    // swapped chunks would change the hash and the comparison after the download. A file of one
    // repeated byte would hide a swap.
    for (int i = 0; i < 300000; ++i) {
        bytes += char('a' + i % 23);
    }
    const QString path = writeFile(files_.filePath(QStringLiteral("Ada Head #1.ply")), bytes);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());

    const std::string patient =
        backend_->addPatient(QString::fromStdString(north_->users.currentAccessToken()), QStringLiteral("Ada"))
            .toStdString();
    Recorded<core::MeshUploadProgressEvent> progress(north_->bus);
    const core::MeshUploadedEvent uploaded = upload(*north_, path, patient);
    ASSERT_TRUE(uploaded.success) << uploaded.errorMessage;
    // The expected hash was computed from the bytes in memory, so this also covers the service's
    // reading of the file.
    EXPECT_EQ(uploaded.fileHash, md5.toStdString());
    EXPECT_FALSE(uploaded.meshUuid.empty());
    EXPECT_EQ(uploaded.patientId, patient);
    ASSERT_FALSE(progress.events.empty());
    EXPECT_EQ(progress.events.back().percent, 100);
    EXPECT_EQ(progress.events.back().totalBytes, bytes.size());

    const std::vector<core::CloudMeshRecord> records = list(*north_, patient, "head_scan");
    ASSERT_EQ(records.size(), 1u);
    const core::CloudMeshRecord& record = records.front();
    EXPECT_EQ(record.meshUuid, uploaded.meshUuid);
    // The space and the '#' come back unencoded in the stored path, although both need encoding in
    // a URL: a bare '#' would start the fragment and cut off the rest of the name.
    EXPECT_EQ(record.storagePath, north_->userId + "/" + patient + "/Ada Head #1.ply");
    EXPECT_EQ(record.fileSize, bytes.size());
    EXPECT_EQ(record.scanType, "head_scan");
    EXPECT_FALSE(record.scanDate.isValid());
    // " DEV " returns the record although it belongs to another patient, so this text does not act
    // as a patient filter. "P-18" does filter, and finds nothing.
    EXPECT_EQ(list(*north_, " DEV ").size(), 1u);
    EXPECT_TRUE(list(*north_, "P-18").empty());
    EXPECT_TRUE(list(*south_, "").empty());

    // The authenticated URL opens the object for its owner.
    const QString cloudPath = QString::fromStdString(uploaded.cloudUrl).mid(backend_->baseUrl().size());
    // The helper takes a path below the base URL, so the host part was cut from the address. The
    // request carries the owner's token; the address alone is not what is being tested.
    EXPECT_EQ(backend_->send("GET", cloudPath, {}, QString::fromStdString(north_->users.currentAccessToken())).body,
              bytes);

    Recorded<core::MeshDownloadedEvent> downloaded(north_->bus);
    Recorded<core::MeshDownloadProgressEvent> fetching(north_->bus);
    const QString target = files_.filePath(QStringLiteral("downloaded.ply"));
    // The 3 is the slot the caller wants filled. The service only carries it along, and the
    // progress and final events must return it so that the result reaches the right place.
    north_->bus.publish(core::MeshDownloadRequestedEvent{record.storagePath, record.meshUuid, target.toStdString(), 3});
    const core::MeshDownloadedEvent& done = downloaded.waitFirst();
    ASSERT_TRUE(done.success) << done.errorMessage;
    // Its progress named the request and ended with the whole file.
    ASSERT_FALSE(fetching.events.empty());
    EXPECT_EQ(fetching.events.back().meshUuid, record.meshUuid);
    EXPECT_EQ(fetching.events.back().localPath, target.toStdString());
    EXPECT_EQ(fetching.events.back().slotIndex, 3);
    EXPECT_EQ(fetching.events.back().bytesReceived, bytes.size());
    EXPECT_EQ(fetching.events.back().bytesTotal, bytes.size());
    EXPECT_EQ(done.slotIndex, 3);
    EXPECT_EQ(done.meshUuid, record.meshUuid);
    QFile result(target);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), bytes);

    // Another clinic can neither sign nor fetch it; an existing destination stays as it was.
    const QString kept = writeFile(files_.filePath(QStringLiteral("kept.ply")), "earlier work");
    Recorded<core::MeshDownloadedEvent> refused(south_->bus);
    // The southern clinician asks with the true storage path and row id, so the refusal comes from
    // ownership and not from a wrong name. It happens while asking for the signed URL, and the
    // local file must not have been opened for writing by then.
    south_->bus.publish(core::MeshDownloadRequestedEvent{record.storagePath, record.meshUuid, kept.toStdString(), 1});
    EXPECT_FALSE(refused.waitFirst().success);
    EXPECT_EQ(refused.waitFirst().errorMessage, "Failed to get signed URL");
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("earlier work"));

    // Same name again: the object is replaced and the same row updated.
    writeFile(path, bytes + "more");
    const core::MeshUploadedEvent again = upload(*north_, path, patient);
    ASSERT_TRUE(again.success) << again.errorMessage;
    // The file grew by four bytes, so its hash must change while the row id stays. A second row
    // would show up in the count below.
    EXPECT_NE(again.fileHash, uploaded.fileHash);
    const std::vector<core::CloudMeshRecord> after = list(*north_, "");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().meshUuid, uploaded.meshUuid);
    EXPECT_EQ(after.front().fileHash, again.fileHash);

    // A patient id the server does not know: the object is stored in its "local_" folder, the
    // row is refused, and the clinician reads why.
    const core::MeshUploadedEvent unknown = upload(*north_, path, "P-17");
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.errorMessage, core::Lang::s("sys_cloud_record_refused")
                                        .arg(400)
                                        .arg(QStringLiteral("no patient of that id is known to the server"))
                                        .toStdString());
    // Only the earlier row is listed: the object stored for the unknown patient has no row and
    // therefore does not appear.
    EXPECT_EQ(list(*north_, "").size(), 1u);
}

// Uploads identical bytes twice under one name and expects one row with one id, then adds a file
// without a patient. This keeps a repeated click on upload from producing duplicate entries.
TEST_F(StorageManagerImplTest, UuidPatientsKeepTheirFolderAndReuploadsMergeTheRow)
{
    const std::string patient =
        backend_->addPatient(QString::fromStdString(north_->users.currentAccessToken()), QStringLiteral("Ayak"))
            .toStdString();
    const QString path = writeFile(files_.filePath(QStringLiteral("foot.STL")), "solid foot");
    const core::MeshUploadedEvent first = upload(*north_, path, patient, "");
    ASSERT_TRUE(first.success) << first.errorMessage;
    const core::MeshUploadedEvent second = upload(*north_, path, patient, "");
    ASSERT_TRUE(second.success) << second.errorMessage;
    EXPECT_EQ(first.meshUuid, second.meshUuid);
    const std::vector<core::CloudMeshRecord> records = list(*north_, patient);
    ASSERT_EQ(records.size(), 1u);
    // The patient's UUID is used as the folder as it stands, and the upper-case extension survives
    // in the stored name.
    EXPECT_EQ(records.front().storagePath, north_->userId + "/" + patient + "/foot.STL");
    EXPECT_TRUE(records.front().scanType.empty());

    const QString loose = writeFile(files_.filePath(QStringLiteral("loose.obj")), "v 0 0 0");
    Recorded<core::MeshUploadedEvent> uploaded(north_->bus);
    // Called directly and without a patient, so the object lands straight in the user's folder,
    // with no patient level in between.
    north_->storage->uploadFile(loose.toStdString(), "loose.obj");
    ASSERT_TRUE(uploaded.waitFirst().success) << uploaded.waitFirst().errorMessage;
    const std::vector<core::CloudMeshRecord> all = list(*north_, "");
    ASSERT_EQ(all.size(), 2u);
    // The file uploaded last is expected at the front, so the listing runs from newest to oldest.
    EXPECT_EQ(all.front().storagePath, north_->userId + "/loose.obj");
}

// Covers the ways a request ends without any transfer: the file is refused, the data is for
// training, or nobody is signed in. Refusals are answered, whereas training uploads are dropped
// silently, so the two need different checks.
TEST_F(StorageManagerImplTest, RefusedFilesAndTrainingDataSendNothing)
{
    const QString exact = files_.filePath(QStringLiteral("exact.vtp"));
    QFile sized(exact);
    ASSERT_TRUE(sized.open(QIODevice::WriteOnly));
    // Resizing gives the file its length without writing the content. The limit itself is still
    // allowed, and this file is checked at exactly that size.
    ASSERT_TRUE(sized.resize(storage::kMaxMeshFileBytes));
    sized.close();
    QString problem;
    EXPECT_TRUE(storage::validateMeshFile(exact, &problem)) << problem.toStdString();
    // One byte over the limit. The same file now serves as the first refused case, so the passing
    // check has to stay ahead of this line.
    ASSERT_TRUE(sized.resize(storage::kMaxMeshFileBytes + 1));

    struct Case {
        QString path;
        const char* message;
    };
    // Only the last extension counts, so "head.ply.bak" is refused although it contains ".ply".
    // The expected texts are compared word for word.
    const Case cases[] = {
        {exact, "File size exceeds 100MB limit"},
        {files_.filePath(QStringLiteral("missing.ply")), "File does not exist"},
        {writeFile(files_.filePath(QStringLiteral("empty.ply")), {}), "File is empty"},
        {writeFile(files_.filePath(QStringLiteral("head.ply.bak")), "x"),
         "Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed"},
        {writeFile(files_.filePath(QStringLiteral("noext")), "x"),
         "Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed"},
    };
    for (const Case& c : cases) {
        Recorded<core::MeshUploadedEvent> uploaded(north_->bus);
        // The name passed along is a valid one in all of these cases, so the refusal must come
        // from the file at the path.
        north_->storage->uploadFile(c.path.toStdString(), "name.ply");
        ASSERT_EQ(uploaded.events.size(), 1u) << c.message; // answered before returning
        EXPECT_FALSE(uploaded.events.front().success);
        EXPECT_EQ(uploaded.events.front().errorMessage, c.message);
        EXPECT_TRUE(uploaded.events.front().cloudUrl.empty());
    }
    // The extension is compared without regard to case.
    EXPECT_TRUE(storage::validateMeshFile(writeFile(files_.filePath(QStringLiteral("caps.PLY")), "x"), &problem));

    // Training uploads and scan dates are dropped without an answer.
    const QString scan = writeFile(files_.filePath(QStringLiteral("train.ply")), "ply");
    Recorded<core::MeshUploadedEvent> uploaded(north_->bus);
    Recorded<core::MeshScanDateUpdatedEvent> dated(north_->bus);
    // Two separate grounds for dropping an upload: here the patient id marks it while the mode is
    // off, and below an ordinary patient is dropped because the mode is on.
    north_->bus.publish(core::MeshUploadRequestedEvent{scan.toStdString(), "train.ply", "", 3, "training", ""});
    north_->trainingMode = true;
    north_->bus.publish(core::MeshUploadRequestedEvent{scan.toStdString(), "train.ply", "", 3, "P", ""});
    north_->bus.publish(core::MeshScanDateUpdateRequestedEvent{QStringLiteral("x"), QDate(2025, 1, 2)});
    // The condition never holds, so this spends the full 300 ms. Absence can only be shown by
    // giving a late answer time to arrive, and the return value is ignored on purpose.
    fendral::test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(uploaded.events.empty());
    EXPECT_TRUE(dated.events.empty());
    // Training mode is still on, yet listing works and is answered; the empty result shows that
    // neither upload reached the server.
    EXPECT_TRUE(list(*north_, "").empty());

    // Nobody signed in: nothing is sent and each operation says why.
    StorageClinician nobody(backend_->baseUrl(), backend_->anonKey(), "", "");
    nobody.storage->subscribeToEvents(); // renewed bindings do not answer twice
    Recorded<core::MeshRecordsReceivedEvent> listed(nobody.bus);
    nobody.bus.publish(core::FetchMeshRecordsRequestedEvent{"P", ""});
    // Checked without waiting: the refusal arrives during the publish. A count of two would mean
    // that the second subscribeToEvents had added handlers next to the first ones.
    ASSERT_EQ(listed.events.size(), 1u);
    EXPECT_EQ(QString::fromStdString(listed.events.front().errorMessage),
              core::Lang::s("sys_cloud_login_required_for_scans"));
    Recorded<core::MeshUploadedEvent> refused(nobody.bus);
    nobody.storage->uploadFile(scan.toStdString(), "train.ply");
    EXPECT_EQ(refused.waitFirst().errorMessage, "Upload requires a signed-in user");
}

// Shows that a successful answer does not prove a change: a write to someone else's row also
// reports success. What counts is the owner's listing, which is read again after each write.
TEST_F(StorageManagerImplTest, ScanDatesAreWrittenAndClearedOnOwnRowsOnly)
{
    const core::MeshUploadedEvent uploaded =
        upload(*north_, writeFile(files_.filePath(QStringLiteral("s.ply")), "ply"), "");
    ASSERT_TRUE(uploaded.success) << uploaded.errorMessage;
    const QString id = QString::fromStdString(uploaded.meshUuid);

    // The return type is deduced as a plain value, so the event is copied out before the recorder
    // is destroyed. Returning a reference here would leave it dangling.
    const auto setDate = [](StorageClinician& who, const QString& meshId, const QDate& date) {
        Recorded<core::MeshScanDateUpdatedEvent> dated(who.bus);
        who.bus.publish(core::MeshScanDateUpdateRequestedEvent{meshId, date});
        return dated.waitFirst();
    };
    EXPECT_TRUE(setDate(*north_, id, QDate(2025, 3, 5)).success);
    EXPECT_EQ(list(*north_, "").front().scanDate, QDate(2025, 3, 5));
    // Another user's mesh: the backend answers 204 and changes nothing.
    EXPECT_TRUE(setDate(*south_, id, QDate(2020, 1, 1)).success);
    EXPECT_EQ(list(*north_, "").front().scanDate, QDate(2025, 3, 5));
    // An invalid QDate is the way to clear a stored date, so it must be sent on and not rejected
    // as bad input.
    EXPECT_TRUE(setDate(*north_, id, QDate()).success);
    EXPECT_FALSE(list(*north_, "").front().scanDate.isValid());
    // An empty id is refused with a message; compare the foreign id above, which is accepted and
    // has no effect.
    const core::MeshScanDateUpdatedEvent noId = setDate(*north_, {}, QDate(2025, 1, 1));
    EXPECT_FALSE(noId.success);
    EXPECT_EQ(noId.errorMessage, QStringLiteral("mesh uuid boş"));

    // A destination folder that does not exist.
    Recorded<core::MeshDownloadedEvent> downloaded(north_->bus);
    const std::string nowhere = files_.filePath(QStringLiteral("no/such/folder/x.ply")).toStdString();
    north_->bus.publish(
        core::MeshDownloadRequestedEvent{list(*north_, "").front().storagePath, uploaded.meshUuid, nowhere, 0});
    // The request itself is valid and the object exists, so the failure can only come from the
    // local side. The message carries the full target path.
    EXPECT_FALSE(downloaded.waitFirst().success);
    EXPECT_EQ(downloaded.waitFirst().errorMessage, "Failed to open local file for writing: " + nowhere);
}

// Makes an image of a single colour, so one pixel tells which photo it was. The tests read (32,
// 24), the centre of 64 by 48, away from the edges.
QImage photo(QRgb colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Saves snapshots in several steps and reads them back in different forms. The read recorder lives
// through the whole test, so the numbers given to waitFirst count all answers since its creation,
// and a new request in the middle shifts the ones after it.
TEST_F(StorageManagerImplTest, CranialSnapshotsMergePhotosAndReadBack)
{
    const core::MeshUploadedEvent uploaded =
        upload(*north_, writeFile(files_.filePath(QStringLiteral("head.ply")), "ply"), "");
    ASSERT_TRUE(uploaded.success);
    const QString meshId = QString::fromStdString(uploaded.meshUuid);

    // Sends one save request and returns its outcome. It waits for the callback before returning,
    // because that callback writes into a vector local to this call.
    const auto save = [this](const QMap<QString, QImage>& images, const QList<core::HeadSlicerSliceRow>& rows,
                             const QString& fileName, const QString& id) {
        std::vector<bool> outcomes;
        core::CranialImagesUploadRequestedEvent request;
        request.meshFileName = fileName;
        request.meshUuid = id;
        request.images = images;
        request.sliceRows = rows;
        request.isSmoothingApplied = true;
        request.onFinished = [&outcomes](bool ok) { outcomes.push_back(ok); };
        north_->bus.publish(request);
        EXPECT_TRUE(waitUntil([&] { return !outcomes.empty(); }, 30000));
        // Keeps the event loop running a little longer after the first outcome, so that a callback
        // made twice is caught by the count below.
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(outcomes.size(), 1u);
        return !outcomes.empty() && outcomes.front();
    };
    core::HeadSlicerSliceRow row;
    row.nominalMm = 40;
    // 151.25 and 7.5 are exact in binary, so a difference after the round trip through JSON would
    // be a real change and not rounding.
    row.ap = 151.25;
    row.q4 = 7.5;
    Recorded<core::CranialSnapshotUuidUpdatedEvent> announced(north_->bus);
    ASSERT_TRUE(
        save({{QStringLiteral("front"), photo(qRgb(255, 0, 0))}, {QStringLiteral("left"), photo(qRgb(0, 0, 255))}},
             {row}, QStringLiteral("head.ply"), meshId));
    // The announcement is expected because this save named a mesh and the stored row refers to it.
    EXPECT_EQ(announced.waitFirst().meshUuid, meshId);
    // A new front photo replaces the stored one; left stays; rows stay when none are sent.
    ASSERT_TRUE(save({{QStringLiteral("front"), photo(qRgb(0, 255, 0))}}, {}, QStringLiteral("head.ply"), meshId));

    Recorded<core::CranialImagesDownloadedEvent> read(north_->bus);
    // Asks by mesh id with both flags off, which returns the photos and the slice rows together.
    // The 4 is the slot to be echoed.
    north_->bus.publish(core::CranialImagesDownloadRequestedEvent{{}, meshId, 4, false, false});
    const core::CranialImagesDownloadedEvent& full = read.waitFirst();
    EXPECT_TRUE(full.found);
    EXPECT_EQ(full.key, meshId);
    EXPECT_EQ(full.slotIndex, 4);
    // QMap returns its keys sorted, so "front" comes before "left" whatever the order of saving.
    ASSERT_EQ(full.images.keys(), (QList<QString>{QStringLiteral("front"), QStringLiteral("left")}));
    // The first front photo was pure red, with a green value of 0, so a value above 200 proves
    // that the second save replaced it. A threshold is used because image encoding may shift
    // colours slightly.
    EXPECT_GT(qGreen(full.images.value(QStringLiteral("front")).pixel(32, 24)), 200);
    EXPECT_GT(qBlue(full.images.value(QStringLiteral("left")).pixel(32, 24)), 200);
    // The second save sent no rows, so this row comes from the first one.
    ASSERT_EQ(full.sliceRows.size(), 1);
    EXPECT_EQ(full.sliceRows.front().nominalMm, 40);
    EXPECT_DOUBLE_EQ(full.sliceRows.front().ap, 151.25);
    EXPECT_DOUBLE_EQ(full.sliceRows.front().q4, 7.5);

    north_->bus.publish(core::CranialImagesDownloadRequestedEvent{{}, meshId, 5, false, true});
    // This second answer may have moved the recorded events, so the reference full is not used
    // from here on. The key is expected to be empty although the request named a mesh.
    const core::CranialImagesDownloadedEvent& meta = read.waitFirst(2);
    EXPECT_TRUE(meta.found);
    EXPECT_TRUE(meta.key.isEmpty());
    EXPECT_TRUE(meta.isSmoothingApplied);
    EXPECT_EQ(meta.imageKeys.size(), 2);

    // Another clinic finds nothing.
    Recorded<core::CranialImagesDownloadedEvent> theirs(south_->bus);
    // Uses the true mesh id, so finding nothing is due to the other clinic's rights and not to a
    // wrong key.
    south_->bus.publish(core::CranialImagesDownloadRequestedEvent{{}, meshId, 1, false, false});
    EXPECT_FALSE(theirs.waitFirst().found);

    // By file name, folders flattened; slice rows alone write nothing.
    ASSERT_TRUE(
        save({{QStringLiteral("top"), photo(qRgb(9, 9, 9))}}, {row}, QStringLiteral("scans/left/head2.ply"), {}));
    north_->bus.publish(
        core::CranialImagesDownloadRequestedEvent{QStringLiteral("scans/left/head2.ply"), {}, 6, true, true});
    const core::CranialImagesDownloadedEvent& byName = read.waitFirst(3);
    // The answer repeats the name as it was asked for, with its slashes, although the stored name
    // has them replaced. Callers can match it without knowing the stored form.
    EXPECT_EQ(byName.key, QStringLiteral("scans/left/head2.ply"));
    EXPECT_TRUE(byName.found);
    EXPECT_TRUE(byName.images.isEmpty()); // slices only
    // Rows without a photo report success, yet the read that follows finds nothing. A caller must
    // not take the success as proof that the rows were stored.
    EXPECT_TRUE(save({}, {row}, QStringLiteral("rows-only.ply"), {}));
    north_->bus.publish(core::CranialImagesDownloadRequestedEvent{QStringLiteral("rows-only.ply"), {}, 7, true, false});
    EXPECT_FALSE(read.waitFirst(4).found);
}

// A backend whose every answer the test scripts; records the requests' method and path.
class ScriptedBackend {
public:
    using Script = std::function<std::optional<QHttpServerResponse>(const QHttpServerRequest&)>;

    // No routes are registered, so the missing handler receives whatever the client asks for, and
    // one function can script all answers.
    explicit ScriptedBackend(Script script)
        : script_(std::move(script))
    {
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // Logged before the script runs, so requests that never get an answer are counted too.
            // Methods other than GET are all noted as "SEND".
            requests.append(
                QString::fromLatin1(request.method() == QHttpServerRequest::Method::Get ? "GET " : "SEND ") +
                request.url().path());
            std::optional<QHttpServerResponse> answer = script_(request);
            if (answer) {
                answer->write(std::move(responder));
            } else {
                // Keeping the responder leaves the request open without an answer, which plays a
                // server that hangs. The handler would otherwise destroy it on return.
                held_.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
            }
        });
        // Port 0 lets the system choose a free one, so several servers can run side by side. The
        // address is known only from here on.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QStringList requests;

private:
    Script script_;
    QHttpServer server_;
    quint16 port_ = 0;
    // Declared after server_, so the open responders are destroyed before the server they belong
    // to.
    std::vector<std::unique_ptr<QHttpServerResponder>> held_;
};

// Serialises arrays as arrays and anything else as an object, so a plain string or number would go
// out as an empty object.
QHttpServerResponse jsonAnswer(const QJsonValue& value, QHttpServerResponse::StatusCode status)
{
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return QHttpServerResponse(QByteArrayLiteral("application/json"), body, status);
}

// Separates the two budgets of a transfer: three attempts for passing failures, and a repetition
// after a new token that does not use up an attempt. It also fixes the wording shown when the
// attempts run out.
TEST(StorageManagerRetries, TransfersAreTriedThreeTimesAndOnceMoreAfterANewToken)
{
    fendral::test::coreApp();
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("r.ply")), "ply");
    using Status = QHttpServerResponse::StatusCode;
    // Given up after three attempts, the clinician reads why in her language, then the server's words.
    struct GivingUp {
        Status status;
        QString why;
    };
    // The 500 shows just the server's word, while 429 and 408 put a translated reason first and
    // the server's word in brackets.
    const GivingUp givingUp[] = {
        {Status::InternalServerError, QStringLiteral("boom")},
        {Status::TooManyRequests, core::Lang::s("sys_cloud_refused_busy") + QStringLiteral(" (boom)")},
        {Status::RequestTimeout, core::Lang::s("sys_cloud_line_stalled") + QStringLiteral(" (boom)")},
    };
    for (const GivingUp& c : givingUp) {
        ScriptedBackend failing([&c](const QHttpServerRequest&) {
            return jsonAnswer(QJsonObject{{"message", "boom"}}, c.status);
        });
        StorageClinician who(failing.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
        Recorded<core::MeshUploadedEvent> uploaded(who.bus);
        who.storage->uploadFile(path.toStdString(), "r.ply");
        const core::MeshUploadedEvent& failed = uploaded.waitFirst();
        const QString message = QString::fromStdString(failed.errorMessage);
        EXPECT_FALSE(failed.success);
        EXPECT_EQ(message, core::Lang::s("sys_cloud_upload_gave_up").arg(3).arg(c.why)) << int(c.status);
        // Exactly three requests: the attempts are used up, and no row is written for an object
        // that was never stored.
        EXPECT_EQ(failing.requests.size(), 3) << int(c.status);
    }
    {
        int uploads = 0;
        // The upload meets 503, then 401, then 200. Requests outside "/storage/" are answered as
        // the row being written, with the id the final event must carry.
        ScriptedBackend rejectingOnce([&uploads](const QHttpServerRequest& request) {
            if (request.url().path().startsWith(QLatin1String("/storage/"))) {
                ++uploads;
                if (uploads == 2) {
                    return jsonAnswer(QJsonObject{{"message", "JWT expired"}}, Status::Unauthorized);
                }
                if (uploads == 1) {
                    return jsonAnswer(QJsonObject{{"message", "busy"}}, Status::ServiceUnavailable);
                }
                return jsonAnswer(QJsonObject{{"Key", "mesh-uploads/user-1/r.ply"}}, Status::Ok);
            }
            return jsonAnswer(QJsonArray{QJsonObject{{"id", "row-9"}}}, Status::Created);
        });
        StorageClinician who(rejectingOnce.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
        // The auth object needs the bus inside who, so it can only be made now, and the storage is
        // built a second time to receive it.
        auto auth = std::make_unique<TokenRotatingAuth>(&who.bus, "user-1", "token-2");
        who.storage = std::make_unique<StorageManagerImpl>(&who.bus, auth.get(), &who.users,
                                                           BackendConnection{rejectingOnce.baseUrl(), "anon"},
                                                           StorageTrainingGuard{}, kFastTimings);
        // The replacement starts without subscriptions of its own, so they are set up again here.
        who.storage->subscribeToEvents();
        Recorded<core::MeshUploadedEvent> uploaded(who.bus);
        who.storage->uploadFile(path.toStdString(), "r.ply");
        const core::MeshUploadedEvent& done = uploaded.waitFirst();
        EXPECT_TRUE(done.success) << done.errorMessage;
        EXPECT_EQ(done.meshUuid, "row-9");
        EXPECT_EQ(auth->refreshes, 1);
        EXPECT_EQ(uploads, 3); // attempt 1, attempt 2 rejected, attempt 2 again with the new token
        // The new token reached users through the event published by the refresh, not through a
        // return value.
        EXPECT_EQ(who.users.currentAccessToken(), "token-2");
        EXPECT_EQ(uploaded.events.size(), 1u);
    }
}

// A busy server's "Retry-After" is waited for before the next attempt; a refusal (too large,
// forbidden) is not sent again and says why.
TEST(StorageManagerRetries, RetryAfterIsHonouredAndRefusalsAreNotSentAgain)
{
    fendral::test::coreApp();
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("b.ply")), "ply");
    using Status = QHttpServerResponse::StatusCode;
    {
        std::vector<qint64> uploadTimes;
        ScriptedBackend busyOnce([&uploadTimes](const QHttpServerRequest& request) {
            if (!request.url().path().startsWith(QLatin1String("/storage/"))) {
                return jsonAnswer(QJsonArray{QJsonObject{{"id", "row-4"}}}, Status::Created);
            }
            // Only uploads are timed; the row written afterwards returned above and does not
            // disturb the count.
            uploadTimes.push_back(QDateTime::currentMSecsSinceEpoch());
            if (uploadTimes.size() == 1) {
                QHttpServerResponse busy = jsonAnswer(QJsonObject{{"message", "busy"}}, Status::ServiceUnavailable);
                // The header speaks of seconds, but the service multiplies by retryAfterSecondMs,
                // so the test does not have to wait six real seconds.
                busy.setHeader("Retry-After", "6");
                return busy;
            }
            return jsonAnswer(QJsonObject{{"Key", "mesh-uploads/user-1/b.ply"}}, Status::Ok);
        });
        StorageClinician who(busyOnce.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
        Recorded<core::MeshUploadedEvent> uploaded(who.bus);
        who.storage->uploadFile(path.toStdString(), "b.ply");
        const core::MeshUploadedEvent& done = uploaded.waitFirst();
        EXPECT_TRUE(done.success) << done.errorMessage;
        // Must stop the test if it fails, as the next line reads both entries.
        ASSERT_EQ(uploadTimes.size(), 2u);
        // Only a lower bound is checked, since a timer may fire late on a loaded machine but must
        // not fire early.
        EXPECT_GE(uploadTimes[1] - uploadTimes[0], 6 * kFastTimings.retryAfterSecondMs);
    }
    // Refusals that the same upload would get again: the clinician reads why, nothing is resent.
    const std::pair<Status, const char*> refusals[] = {
        {Status::PayloadTooLarge, "sys_cloud_refused_too_large"},
        {Status::Forbidden, "sys_cloud_refused_no_access"},
        {Status::InsufficientStorage, "sys_cloud_refused_no_room"},
    };
    for (const auto& [refusal, reason] : refusals) {
        // The init capture copies the status under its own name, because before C++20 a lambda
        // cannot capture a structured binding directly.
        ScriptedBackend refusing([refusal = refusal](const QHttpServerRequest&) {
            return jsonAnswer(QJsonObject{{"message", "not this one"}}, refusal);
        });
        StorageClinician who(refusing.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
        Recorded<core::MeshUploadedEvent> uploaded(who.bus);
        who.storage->uploadFile(path.toStdString(), "b.ply");
        const core::MeshUploadedEvent& failed = uploaded.waitFirst();
        EXPECT_FALSE(failed.success);
        // The message is made of the status number, the translated reason and then the server's
        // own text in brackets.
        EXPECT_EQ(QString::fromStdString(failed.errorMessage),
                  core::Lang::s("sys_cloud_upload_refused")
                      .arg(int(refusal))
                      .arg(core::Lang::s(reason) + QStringLiteral(" (not this one)")));
        // Ten times the base pause leaves room for a resend to show up; counting straight after
        // the failure would prove nothing.
        waitUntil([] { return false; }, 10 * kFastTimings.uploadRetryBaseMs);
        EXPECT_EQ(refusing.requests.size(), 1) << int(refusal);
    }
}

// Plays a session that cannot be renewed: the server rejects the token and the refresh brings no
// new one. The upload has to end with a clear message after a limited wait, neither hanging nor
// repeating with the rejected token.
TEST(StorageManagerRetries, ASessionThatGetsNoNewTokenEndsAfterTheWait)
{
    fendral::test::coreApp();
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("s.ply")), "ply");
    using Status = QHttpServerResponse::StatusCode;
    ScriptedBackend rejecting([](const QHttpServerRequest&) {
        return jsonAnswer(QJsonObject{{"message", "JWT expired"}}, Status::Unauthorized);
    });
    StorageClinician who(rejecting.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
    // The empty next token makes the refresh count itself without publishing anything.
    auto sameToken = std::make_unique<TokenRotatingAuth>(&who.bus, "user-1", "");
    who.storage = std::make_unique<StorageManagerImpl>(&who.bus, sameToken.get(), &who.users,
                                                       BackendConnection{rejecting.baseUrl(), "anon"},
                                                       StorageTrainingGuard{}, kFastTimings);
    Recorded<core::MeshUploadedEvent> uploaded(who.bus);
    // Taken before the upload starts, so the measured time covers the whole wait for a token.
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    who.storage->uploadFile(path.toStdString(), "s.ply");
    const core::MeshUploadedEvent& failed = uploaded.waitFirst();
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(QString::fromStdString(failed.errorMessage), core::Lang::s("sys_cloud_session_expired"));
    // Ending earlier would mean that the service gave up without leaving the refresh its time.
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - start, kFastTimings.tokenWaitMs);
    EXPECT_EQ(rejecting.requests.size(), 1); // no repetition without a new token
    EXPECT_EQ(sameToken->refreshes, 1);
}

// Saving a snapshot first fetches the stored one and then writes the merged result. The first half
// fails the write twice and measures the pauses; the second half aborts during the fetch, and then
// sends the same request in training mode.
TEST(StorageManagerRetries, SnapshotWritesRetryWithGrowingPausesAndAbortsEndTheFetch)
{
    fendral::test::coreApp();
    using Status = QHttpServerResponse::StatusCode;
    int writes = 0;
    std::vector<qint64> writeTimes;
    ScriptedBackend flaky([&](const QHttpServerRequest& request) -> std::optional<QHttpServerResponse> {
        // An empty array means that nothing is stored yet, so the service goes on to the write.
        // GET requests are not counted as writes.
        if (request.method() == QHttpServerRequest::Method::Get) {
            return jsonAnswer(QJsonArray{}, Status::Ok);
        }
        ++writes;
        writeTimes.push_back(QDateTime::currentMSecsSinceEpoch());
        // Writes one and two get 502 and the third succeeds, which gives three times and two
        // pauses to compare.
        if (writes < 3) {
            return jsonAnswer(QJsonObject{{"message", "down"}}, Status::BadGateway);
        }
        return jsonAnswer(QJsonArray{QJsonObject{{"mesh_upload_id", QJsonValue()}}}, Status::Created);
    });
    StorageClinician who(flaky.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
    Recorded<core::CranialSnapshotUuidUpdatedEvent> announced(who.bus);
    std::vector<bool> outcomes;
    core::CranialImagesUploadRequestedEvent request;
    request.meshFileName = QStringLiteral("h.ply");
    request.images = {{QStringLiteral("front"), photo(qRgb(1, 2, 3))}};
    request.onFinished = [&outcomes](bool ok) { outcomes.push_back(ok); };
    who.bus.publish(request);
    ASSERT_TRUE(waitUntil([&] { return !outcomes.empty(); }, 30000));
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(writes, 3);
    ASSERT_EQ(writeTimes.size(), 3u);
    // The first pause is at least the base and the second at least three times the base, so a
    // constant pause would fail the second check.
    EXPECT_GE(writeTimes[1] - writeTimes[0], kFastTimings.snapshotRetryBaseMs);
    EXPECT_GE(writeTimes[2] - writeTimes[1], 3 * kFastTimings.snapshotRetryBaseMs);
    EXPECT_TRUE(announced.events.empty()); // the row named no mesh

    // A fetch that never answers is cut off by the abort: no write follows.
    ScriptedBackend silent(
        [](const QHttpServerRequest&) -> std::optional<QHttpServerResponse> { return std::nullopt; });
    StorageClinician waiting(silent.baseUrl(), QStringLiteral("anon"), "user-1", "token-1");
    std::vector<bool> aborted;
    // The request is reused with a new callback. The old one would add to outcomes, and the abort
    // could not be told apart from the earlier save.
    request.onFinished = [&aborted](bool ok) { aborted.push_back(ok); };
    waiting.bus.publish(request);
    // The abort is sent only once the fetch has reached the server, so it hits a request that is
    // really under way.
    ASSERT_TRUE(waitUntil([&] { return silent.requests.size() == 1; }, 30000));
    waiting.bus.publish(core::CranialUploadAbortRequestedEvent{});
    ASSERT_TRUE(waitUntil([&] { return !aborted.empty(); }, 30000));
    // Leaves time for a stray write or a second callback before both are counted.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(aborted, std::vector<bool>{false});
    EXPECT_EQ(silent.requests.size(), 1);

    // Training data completes at once and sends nothing.
    waiting.trainingMode = true;
    aborted.clear();
    waiting.bus.publish(request);
    // Read directly after the publish without waiting, so the callback must have run inside that
    // call. It reports true although nothing was saved.
    EXPECT_EQ(aborted, std::vector<bool>{true});
    EXPECT_EQ(silent.requests.size(), 1);
}

// Checks the helpers that shape paths, filters and rows, without a server. Input from JSON is
// treated leniently: a value of the wrong type leads to a default or a dropped entry, not to an
// error.
TEST(StorageFormats, LayoutAndRowsFollowTheBackendsShapes)
{
    // The first digit of the third group is the version and that of the fourth group the variant.
    // Here they are 4 and a; the next two lines change one of them at a time.
    EXPECT_TRUE(storage::isPatientUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_FALSE(storage::isPatientUuid(QStringLiteral("0f8fad5b-d9cb-669f-a165-70867728950e"))); // version 6
    EXPECT_FALSE(storage::isPatientUuid(QStringLiteral("0f8fad5b-d9cb-469f-c165-70867728950e"))); // variant c
    // An id that is not a UUID gets a folder built from the second argument, cut to 16 characters:
    // the 20 given here lose their last four. A shorter text is used whole, and an empty patient
    // id gives no folder at all.
    EXPECT_EQ(storage::patientFolderFor(QStringLiteral("P1"), QStringLiteral("0123456789abcdef0123")),
              QStringLiteral("local_0123456789abcdef"));
    EXPECT_EQ(storage::patientFolderFor(QStringLiteral("P1"), QStringLiteral("abc")), QStringLiteral("local_abc"));
    EXPECT_TRUE(storage::patientFolderFor({}, QStringLiteral("abc")).isEmpty());
    // Slashes stay because they separate folders, while the space, '&' and '#' become %20, %26 and
    // %23.
    EXPECT_EQ(storage::encodedObjectPath(QStringLiteral("u/a b/c&d#.ply")), QStringLiteral("u/a%20b/c%26d%23.ply"));
    // Encoding '&' and '=' keeps the whole text inside one filter value. Left as they are, they
    // would add a second user_id condition to the query.
    EXPECT_EQ(storage::eqFilter(QStringLiteral("x&user_id=eq.y")), QStringLiteral("eq.x%26user_id%3Deq.y"));

    // The size arrives as text and is still read as a number. Month 13 gives an invalid date, and
    // a numeric scan type gives an empty one, without spoiling the other fields.
    const core::CloudMeshRecord record = storage::meshRecordFromJson(QJsonObject{
        {"id", "m"}, {"file_size", "1572864"}, {"scan_date", "2025-13-01"}, {"is_processed", true}, {"scan_type", 5}});
    EXPECT_EQ(record.fileSize, 1572864);
    EXPECT_FALSE(record.scanDate.isValid());
    EXPECT_TRUE(record.isProcessed);
    EXPECT_TRUE(record.scanType.empty());

    // A row needs a positive whole number for nominalMm, so 0, 2.5 and the text "40" are dropped.
    // In the row that stays, the unreadable ml becomes 0 and vol is kept.
    const QJsonArray metrics{QJsonObject{{"nominalMm", 0}}, QJsonObject{{"nominalMm", 2.5}},
                             QJsonObject{{"nominalMm", "40"}}, QJsonObject{{"nominalMm", 60}, {"ml", "x"}, {"vol", 3}}};
    const QList<core::HeadSlicerSliceRow> rows = storage::sliceRowsFromJson(metrics);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().nominalMm, 60);
    EXPECT_EQ(rows.front().ml, 0.0);
    EXPECT_EQ(rows.front().vol, 3.0);
    // The comma in the searched text makes sure that the value is written as the bare number 60,
    // with no fraction and no quotes.
    EXPECT_TRUE(
        QJsonDocument(storage::sliceMetricsJson(rows)).toJson(QJsonDocument::Compact).contains("\"nominalMm\":60,"));

    // On the shared key b the new photo wins, a is kept and c is added. This is what lets a save
    // send only the views that changed.
    const QJsonObject stored{{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(storage::mergedPhotos(stored, QJsonObject{{"b", "3"}, {"c", "4"}}),
              (QJsonObject{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
    // The entry that yields no image is left out and the good one survives, so one damaged photo
    // does not cost the rest of the snapshot.
    const QMap<QString, QImage> decoded = storage::decodePhotos(
        QJsonObject{{"bad", "bm90IGFuIGltYWdl"}, {"ok", storage::encodePhotos({{"ok", photo(0)}}).value("ok")}});
    EXPECT_EQ(decoded.keys(), QList<QString>{QStringLiteral("ok")});
    // A null image produces no entry at all, so it cannot replace a stored photo when merging.
    EXPECT_TRUE(storage::encodePhotos({{"null", QImage()}}).isEmpty());
    // Folder separators become underscores, so the folders remain part of the name and equal file
    // names from different folders stay apart.
    EXPECT_EQ(storage::storedMeshFileName(QStringLiteral("scans/left/head.ply")),
              QStringLiteral("scans_left_head.ply"));
}

// The clinic's server over https: the desktop trusts it through the certificate authority
// file of its configuration, and refuses it without.
class StorageManagerOverHttpsTest : public StorageManagerImplTest {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        QString error;
        certificate_ = fendral::test::makeTestServerCertificate(files_.path(), QStringLiteral("clinic"), &error);
        ASSERT_TRUE(certificate_.ok()) << error.toStdString();
        // The current trust has to be saved before it is extended, and extended before the base
        // SetUp, which already signs in over https. In another order either the restore would be
        // useless or the sign-in would fail.
        systemTrust_ = QSslConfiguration::defaultConfiguration();
        const core::Result<int> trusted = trustBackendCertificateAuthorities(certificate_.authorityFile);
        ASSERT_TRUE(trusted.ok()) << trusted.errorKey;
        EXPECT_EQ(trusted.value, 1);
        StorageManagerImplTest::SetUp();
    }
    // The default configuration belongs to the whole process, so leaving it changed would let
    // later tests trust this authority.
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(systemTrust_); }

    LocalBackendHarness::Options harnessOptions() override
    {
        LocalBackendHarness::Options options;
        const fendral::test::TestServerCertificate certificate = certificate_;
        // The lambda holds its own copy of the certificate paths, so it does not depend on the
        // fixture when the harness calls it.
        options.configure = [certificate](localbackend::LocalBackendConfig& config) {
            config.tls = {certificate.certificateFile, certificate.keyFile};
        };
        return options;
    }

    fendral::test::TestServerCertificate certificate_;
    QSslConfiguration systemTrust_;
};

TEST_F(StorageManagerOverHttpsTest, UploadsWhenTheClinicAuthorityIsTrustedAndNotOtherwise)
{
    // Makes sure that the backend really runs over https; over plain http the rest would pass or
    // fail for reasons unrelated to trust.
    ASSERT_TRUE(backend_->baseUrl().startsWith(QStringLiteral("https://")));
    const QString path = writeFile(files_.filePath(QStringLiteral("scan.ply")), QByteArray(200000, 'x'));
    const std::string patient =
        backend_->addPatient(QString::fromStdString(north_->users.currentAccessToken()), QStringLiteral("Ada"))
            .toStdString();
    const core::MeshUploadedEvent uploaded = upload(*north_, path, patient);
    ASSERT_TRUE(uploaded.success) << uploaded.errorMessage;
    ASSERT_EQ(list(*north_, patient).size(), 1u);

    // A desktop without the clinic's authority: the same signed-in user, nothing is sent.
    QSslConfiguration::setDefaultConfiguration(systemTrust_);
    // User, token and file are the same as in the successful upload, so the missing authority is
    // the one difference that can explain the failure.
    StorageClinician untrusting(backend_->baseUrl(), backend_->anonKey(), north_->userId,
                                north_->users.currentAccessToken());
    const core::MeshUploadedEvent refused = upload(untrusting, path, patient);
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.meshUuid.empty());
}

// An empty path means that no authority is configured and adds none, whereas a missing file and
// one without a certificate both give the same error key. In all three cases the process-wide
// trust must stay as it was.
TEST(BackendTrust, RefusesFilesWithoutCertificatesAndChangesNothing)
{
    fendral::test::coreApp();
    QTemporaryDir dir;
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    EXPECT_EQ(trustBackendCertificateAuthorities(QString()).value, 0);
    const QString notPem = writeFile(dir.filePath(QStringLiteral("not.pem")), "not a certificate\n");
    for (const QString& path : {dir.filePath(QStringLiteral("missing.pem")), notPem}) {
        const core::Result<int> trusted = trustBackendCertificateAuthorities(path);
        EXPECT_EQ(trusted.errorKey, "sys_backend_ca_file_unreadable") << path.toStdString();
    }
    // The list is compared with the copy taken before the first call, so a partial change by any
    // of the calls would show.
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before.caCertificates());
}

} // namespace
