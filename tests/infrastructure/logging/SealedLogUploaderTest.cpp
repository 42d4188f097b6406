/*
 * Runs SealedLogUploader on sealed files in a temporary folder and checks which are sent, deleted
 * or kept. A test writes its files, builds a config that points at a fake, silent or local server,
 * starts the uploader and waits for a condition on the folder, the recorded requests or the
 * uploader's state. The fixture's fixed clock decides how old a file counts as, so file names and
 * modification times are chosen relative to it. A sealed file leaves the folder once the server
 * has taken it or holds a copy of the same size.
 */
#include "infrastructure/logging/SealedLogUploader.h"

#include "FakeBackend.h"
#include "LogTestKeys.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstring>
#include <mutex>

using namespace fendral;
using namespace fendral::diagnostics;
using fendral::test::answer;
using fendral::test::FakeBackend;

namespace {

// A real sealed file of one line in the folder.
QString writeSealed(const QString& folder, const QString& name, const std::string& text = "{\"event\":\"x\"}\n")
{
    const QString path = QDir(folder).filePath(name);
    // EXPECT is used because ASSERT needs a function returning void. The writer is closed first,
    // so callers get a finished file whose size and time they can use.
    SealedLogWriter writer;
    EXPECT_TRUE(writer.open(QFile::encodeName(path).toStdString(), logPublicKeyOf(test::logSecretKey())));
    EXPECT_TRUE(writer.appendChunk(text.data(), text.size()));
    writer.close();
    return path;
}

// Call it after the last write to the file, since a later write would set the time from the real
// clock, not the fixture's.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

struct UploaderFixture {
    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

    SealedLogUploader::Config config(const QString& baseUrl)
    {
        SealedLogUploader::Config config;
        config.folder = dir.path();
        config.baseName = QStringLiteral("fendral_events");
        config.deviceId = QStringLiteral("device-1");
        config.uploadUrl = baseUrl + QStringLiteral("/storage/v1/object/client-logs");
        config.apiKey = QByteArrayLiteral("anon-key");
        config.recipientKey = logPublicKeyOf(test::logSecretKey());
        // The lambda holds the fixture's address, so the fixture has to outlive the uploader built
        // from this config; the tests declare it first.
        config.utcNow = [this]() { return now; };
        config.firstScanDelayMs = 0;
        // Regular scans are a minute apart while a failure is retried after 150 ms, so a quick
        // second attempt in a test comes from the retry and not from the next scan.
        config.scanIntervalMs = 60000;
        config.failureRetryMs = 150;
        return config;
    }

    // The pattern has to match the whole name, so files that still end in .enc.part are not
    // listed.
    QStringList sealed() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*.enc")}, QDir::Files, QDir::Name);
    }
};

} // namespace

TEST(SealedLogUploaderPaths, NameTheDeviceFolderAndTheDay)
{
    EXPECT_EQ(SealedLogUploader::deviceFolder(QStringLiteral("ab c/d-é9")), QStringLiteral("abcd-9"));
    // An id with nothing usable left, whether empty from the start or emptied by the filter, falls
    // back to one fixed folder name.
    EXPECT_EQ(SealedLogUploader::deviceFolder(QString()), QStringLiteral("unknown-device"));
    EXPECT_EQ(SealedLogUploader::deviceFolder(QStringLiteral("/ é ")), QStringLiteral("unknown-device"));
    EXPECT_EQ(SealedLogUploader::deviceFolder(QString(200, QLatin1Char('a'))).size(), 128);

    test::coreApp();
    UploaderFixture fixture;
    SealedLogUploader uploader(fixture.config(QStringLiteral("http://127.0.0.1:9")));
    // The day comes from the stamp in the name, 20240430, although the clock already says 1 May.
    // The next name has no readable stamp, so the clock's day is used.
    EXPECT_EQ(uploader.objectPath(QStringLiteral("fendral_events_20240430T235959_0a0b0c0d.enc")),
              QStringLiteral("device-1/2024-04-30/fendral_events_20240430T235959_0a0b0c0d.enc"));
    EXPECT_EQ(uploader.objectPath(QStringLiteral("fendral_events_garbage.enc")),
              QStringLiteral("device-1/2024-05-01/fendral_events_garbage.enc"));
}

TEST(SealedLogUploaderScan, SealsOldOrphansAndLegacyLogsOnly)
{
    UploaderFixture fixture;
    const QString dir = fixture.dir.path();
    // Named 40 min ago: sealed when untouched for 20 min, left when written 10 min ago.
    const QString oldQuiet = writeSealed(dir, QStringLiteral("fendral_events_20240501T092000_00000001.enc.part"));
    setModified(oldQuiet, fixture.now.addSecs(-20 * 60));
    const QString oldBusy = writeSealed(dir, QStringLiteral("fendral_events_20240501T092000_00000002.enc.part"));
    setModified(oldBusy, fixture.now.addSecs(-10 * 60));
    // Two hours old by its name and untouched for an hour, this file would pass as an orphan; it
    // stays because its path is passed in as the current file.
    const QString current = writeSealed(dir, QStringLiteral("fendral_events_20240501T080000_00000003.enc.part"));
    setModified(current, fixture.now.addSecs(-3600));
    const QString headerOnly = QDir(dir).filePath(QStringLiteral("fendral_events_20240501T080000_00000004.enc.part"));
    {
        QFile file(headerOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file ends after these 44 filler bytes, with no chunk behind them. It has nothing to
        // upload, so the scan deletes it and does not return it.
        file.write(QByteArray(44, 'h'));
    }
    setModified(headerOnly, fixture.now.addSecs(-3600));
    // Without a stamp the name gives no age, and an hour without writes does not make up for that:
    // the file is left alone.
    const QString noTime = writeSealed(dir, QStringLiteral("fendral_events_x.enc.part"));
    setModified(noTime, fixture.now.addSecs(-3600));
    // A plain text log under the base name itself is sealed into a new file with _legacy in its
    // name, and the plain one is removed. The text read back at the end must be identical.
    QFile legacy(QDir(dir).filePath(QStringLiteral("fendral_events.log")));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("[2020-01-01 10:00:00] app_launch\n");
    legacy.close();

    const QStringList files = SealedLogUploader::collectSealedFiles(fixture.config(QString()), current, fixture.now);
    QStringList names;
    for (const QString& file : files)
        names.append(QFileInfo(file).fileName());
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(QStringLiteral("fendral_events_20240501T092000_00000001.enc")));
    EXPECT_TRUE(names.filter(QStringLiteral("_legacy")).size() == 1);
    EXPECT_FALSE(QFile::exists(legacy.fileName()));
    EXPECT_FALSE(QFile::exists(headerOnly));
    EXPECT_TRUE(QFile::exists(oldBusy));
    EXPECT_TRUE(QFile::exists(current));
    EXPECT_TRUE(QFile::exists(noTime));

    QFile migrated(files.filter(QStringLiteral("_legacy")).first());
    ASSERT_TRUE(migrated.open(QIODevice::ReadOnly));
    const QByteArray bytes = migrated.readAll();
    const SealedLogResult read = openSealedLog(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               std::size_t(bytes.size()), test::logSecretKey());
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.plaintext, "[2020-01-01 10:00:00] app_launch\n");
}

TEST(SealedLogUploader, UploadsEachFileAndDeletesItOnlyOnceConfirmed)
{
    test::coreApp();
    UploaderFixture fixture;
    FakeBackend backend;
    ASSERT_TRUE(backend.isListening());
    int failuresLeft = 1;
    backend.respond = [&failuresLeft](const FakeBackend::Request&) {
        // The first request sees 1 and gets 503; the second sees 0 and, like those after it, gets
        // 200.
        return failuresLeft-- > 0 ? answer(503) : answer(200, "{\"Key\":\"x\"}");
    };
    writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T090000_0000000a.enc"));
    writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T091000_0000000b.enc"));

    SealedLogUploader uploader(fixture.config(backend.url()));
    uploader.start();
    // The server error stops the batch with both files kept; the retry sends both.
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() >= 1; }));
    EXPECT_EQ(fixture.sealed().size(), 2);
    ASSERT_TRUE(test::waitUntil([&]() { return fixture.sealed().isEmpty(); }));
    ASSERT_EQ(backend.requests.size(), 3u);
    // Index 1 is the first request of the retry. Files go out in name order, so it is 0000000a,
    // stored under the device id and the day from its name.
    EXPECT_EQ(backend.requests[1].path, QStringLiteral("/storage/v1/object/client-logs/device-1/2024-05-01/"
                                                       "fendral_events_20240501T090000_0000000a.enc"));
    EXPECT_EQ(backend.requests[1].apiKey, QByteArrayLiteral("anon-key"));
    EXPECT_EQ(backend.requests[1].authorization, QByteArrayLiteral("Bearer anon-key"));
    EXPECT_EQ(backend.requests[1].upsert, QByteArrayLiteral("false"));
    EXPECT_TRUE(backend.requests[1].body.startsWith("FNDRLLOG"));
}

TEST(SealedLogUploader, ThreeClientErrorsInARowStopUploadsForTheSession)
{
    test::coreApp();
    UploaderFixture fixture;
    FakeBackend backend;
    backend.respond = [](const FakeBackend::Request&) { return answer(403, "{\"error\":\"forbidden\"}"); };
    for (int i = 0; i < 4; ++i)
        writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T09000%1_0000000a.enc").arg(i));
    SealedLogUploader uploader(fixture.config(backend.url()));
    uploader.start();
    ASSERT_TRUE(test::waitUntil([&]() { return uploader.isDisabled(); }));
    // The predicate never holds, so this is a plain wait of 300 ms, twice the retry delay: a retry
    // or a fourth upload would show up in the counts below.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(backend.requests.size(), 3u);
    EXPECT_EQ(fixture.sealed().size(), 4);
}

TEST(SealedLogUploader, TwoClientErrorsThenASuccessKeepUploading)
{
    test::coreApp();
    UploaderFixture fixture;
    FakeBackend backend;
    int calls = 0;
    // Files 0 and 1 get 403 and file 2 gets 200. Unlike a 503, a client error does not end the
    // batch: the uploader goes on to the next file, which is why two files remain and not none.
    backend.respond = [&calls](const FakeBackend::Request&) { return ++calls <= 2 ? answer(403) : answer(200); };
    for (int i = 0; i < 3; ++i)
        writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T09000%1_0000000a.enc").arg(i));
    SealedLogUploader uploader(fixture.config(backend.url()));
    uploader.start();
    // A request is recorded before the uploader has handled its answer; waiting for idle as well
    // lets the accepted file be deleted first.
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() >= 3u && uploader.isIdle(); }));
    EXPECT_FALSE(uploader.isDisabled());
    EXPECT_EQ(fixture.sealed().size(), 2); // the two refused files stay for a later scan
}

// The server's per-address budget (429) is waited out, however often it comes: the uploader
// is not disabled and sends the files once they are taken again.
TEST(SealedLogUploader, TooManyUploadsAnswersAreWaitedOutAndNeverDisableUploads)
{
    test::coreApp();
    UploaderFixture fixture;
    FakeBackend backend;
    int calls = 0;
    backend.respond = [&calls](const FakeBackend::Request&) {
        ++calls;
        return calls <= SealedLogUploader::kMaxClientErrors ? answer(429, "{\"code\":\"too_many_log_uploads\"}")
                                                            : answer(200);
    };
    for (int i = 0; i < 2; ++i)
        writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T09000%1_0000000a.enc").arg(i));
    SealedLogUploader uploader(fixture.config(backend.url()));
    uploader.start();
    ASSERT_TRUE(test::waitUntil([&]() { return fixture.sealed().isEmpty(); }, 20000));
    EXPECT_FALSE(uploader.isDisabled());
    // The count is exact: kMaxClientErrors refused attempts, then one accepted upload for each of
    // the two files.
    EXPECT_EQ(calls, SealedLogUploader::kMaxClientErrors + 2);
}

// A duplicate is deleted only when the stored object has the file's size; a duplicate of
// another size belongs to someone else, so the file is renamed and sent again.
TEST(SealedLogUploader, TrustsADuplicateOnlyWhenTheStoredSizeMatches)
{
    test::coreApp();
    UploaderFixture fixture;
    const QString ours = writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T090000_0000000a.enc"));
    const qint64 ourSize = QFileInfo(ours).size();
    writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T091000_0000000b.enc"));
    FakeBackend backend;
    backend.respond = [ourSize](const FakeBackend::Request& request) {
        // This branch has to come first: an info path for 0000000a also holds the file name and
        // would otherwise be answered with 409.
        if (request.path.contains(QStringLiteral("/object/info/")))
            return answer(200, QByteArray("{\"size\":") +
                                   QByteArray::number(request.path.contains(QStringLiteral("0000000a")) ? ourSize : 7) +
                                   "}");
        // The second file is matched by its ending: once renamed to 0000000b_ plus a suffix it no
        // longer ends in _0000000b.enc and gets 200.
        if (request.path.contains(QStringLiteral("_0000000a.enc")) ||
            request.path.endsWith(QStringLiteral("_0000000b.enc")))
            return answer(409, "{\"statusCode\":\"409\",\"error\":\"Duplicate\"}");
        return answer(200);
    };
    SealedLogUploader uploader(fixture.config(backend.url()));
    uploader.start();
    // Two uploads and two size queries make four requests. The rename follows the last answer,
    // hence the wait for idle.
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() >= 4u && uploader.isIdle(); }));
    EXPECT_FALSE(QFile::exists(ours));
    const QStringList left = fixture.sealed();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("fendral_events_20240501T091000_0000000b_")));
    // The renamed file goes out with the next scan under its new name.
    uploader.requestScan();
    ASSERT_TRUE(test::waitUntil([&]() { return fixture.sealed().isEmpty(); }));
    // The list was read before the second scan, so the last request is compared with the name that
    // the rename produced.
    EXPECT_TRUE(backend.requests.back().path.endsWith(left.first()));
}

TEST(SealedLogUploader, DrainSealsTheCurrentFileAndEndsWithinItsLimit)
{
    test::coreApp();
    UploaderFixture fixture;
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T090000_0000000a.enc"));
    std::vector<std::int64_t> sealRequests;
    SealedLogUploader::Config config = fixture.config(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    // A minute's delay keeps the first scan out of the test, so the seal request and the transfer
    // come from drain.
    config.firstScanDelayMs = 60000;
    config.sealIfOlderThan = [&sealRequests](std::int64_t minAgeMs) {
        sealRequests.push_back(minAgeMs);
        return false;
    };
    SealedLogUploader uploader(config);
    uploader.start();
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    uploader.drain([&done]() { ++done; }, 400);
    ASSERT_TRUE(test::waitUntil([&]() { return done == 1; }, 30000));
    // The limit, not an answer, ends the drain. The bound sits 50 ms below the 400 ms limit
    // because timers may fire a little early.
    EXPECT_GE(clock.elapsed(), 350);
    // One request with a minimum age of 0: drain asks for the current file to be sealed however
    // young it is.
    EXPECT_EQ(sealRequests, std::vector<std::int64_t>{0});
    EXPECT_EQ(fixture.sealed().size(), 1); // never confirmed, so kept
    uploader.drain([&done]() { ++done; }, 400); // closed: at once
    // Checked with no wait in between: on a closed uploader the callback runs inside the drain
    // call itself.
    EXPECT_EQ(done, 2);
}

TEST(SealedLogUploader, UploadsIntoTheLocalBackendWhichRefusesAnOverwrite)
{
    test::coreApp();
    test::LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    UploaderFixture fixture;
    const QString path = writeSealed(fixture.dir.path(), QStringLiteral("fendral_events_20240501T090000_0000000a.enc"));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Read before the upload, because the uploader deletes the file once the backend has it.
    const QByteArray bytes = original.readAll();
    original.close();

    SealedLogUploader::Config config = fixture.config(backend.baseUrl());
    config.apiKey = backend.anonKey().toLatin1();
    {
        // The block destroys this uploader before the file is written again, so the second attempt
        // belongs to the new uploader alone.
        SealedLogUploader uploader(config);
        uploader.start();
        ASSERT_TRUE(test::waitUntil([&]() { return fixture.sealed().isEmpty() && uploader.isIdle(); }));
    }
    const QString stored = QDir(backend.dataDir())
                               .filePath(QStringLiteral("storage/client-logs/device-1/2024-05-01/"
                                                        "fendral_events_20240501T090000_0000000a.enc"));
    QFile storedFile(stored);
    ASSERT_TRUE(storedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedFile.readAll(), bytes);

    // The same file again: the backend says duplicate, the size matches, the copy goes.
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(bytes);
    again.close();
    SealedLogUploader uploader(config);
    uploader.start();
    ASSERT_TRUE(test::waitUntil([&]() { return fixture.sealed().isEmpty() && uploader.isIdle(); }));
    EXPECT_FALSE(uploader.isDisabled());
}

// The first file of a session is sealed once it is a minute old, later ones at five.
TEST(SealedLogUploader, AsksForTheFirstSealAtOneMinuteAndLaterOnesAtFive)
{
    test::coreApp();
    UploaderFixture fixture;
    std::mutex mutex; // the scan job runs on the uploader's worker thread
    std::vector<std::int64_t> ages;
    SealedLogUploader::Config config = fixture.config(QStringLiteral("http://127.0.0.1:9"));
    config.scanIntervalMs = 20;
    config.sealIfOlderThan = [&](std::int64_t minAgeMs) {
        std::lock_guard<std::mutex> lock(mutex);
        ages.push_back(minAgeMs);
        return ages.size() == 2; // the second scan seals
    };
    SealedLogUploader uploader(config);
    uploader.start();
    // Returns a copy made under the lock, as the worker may append at the same moment.
    const auto seen = [&]() {
        std::lock_guard<std::mutex> lock(mutex);
        return ages;
    };
    ASSERT_TRUE(test::waitUntil([&]() { return seen().size() >= 4; }));
    const std::vector<std::int64_t> asked = seen();
    // Scan 1 asks with 60000 and gets false, scan 2 asks with 60000 again and gets true, scans 3
    // and 4 ask with 300000. The change follows a successful seal, not the first question. Later
    // scans may have added entries, so four are compared.
    EXPECT_EQ(std::vector<std::int64_t>(asked.begin(), asked.begin() + 4),
              (std::vector<std::int64_t>{60000, 60000, 300000, 300000}));
}

// On quit: the writer's file is sealed and uploaded within the budget; a backend that does
// not answer costs no more than the budget, and the file stays for the next session.
TEST(SealedLogUploader, UploadsBeforeQuitWithinItsBudget)
{
    test::coreApp();
    UploaderFixture fixture;
    FakeBackend backend;
    backend.respond = [](const FakeBackend::Request&) { return answer(200); };
    SealedLogUploader::Config config = fixture.config(backend.url());
    config.firstScanDelayMs = 60000;
    const QString dir = fixture.dir.path();
    // Plays the writer: the seal request itself creates the file to upload. Both uploaders below
    // use this callback, so the second quit also finds a newly written file, the one that is left
    // at the end.
    config.sealIfOlderThan = [dir](std::int64_t minAgeMs) {
        EXPECT_EQ(minAgeMs, 0);
        writeSealed(dir, QStringLiteral("fendral_events_20240501T095900_0000000f.enc"));
        return true;
    };
    {
        SealedLogUploader uploader(config);
        uploader.start();
        // Returns when the upload is done or the budget is spent, so the results are checked
        // straight afterwards without waitUntil.
        uploader.uploadBeforeQuit(3000);
        EXPECT_TRUE(fixture.sealed().isEmpty());
        ASSERT_EQ(backend.requests.size(), 1u);
        EXPECT_TRUE(backend.requests[0].path.endsWith(QStringLiteral("_0000000f.enc")));
    }

    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    config.uploadUrl = QStringLiteral("http://127.0.0.1:%1/storage/v1/object/client-logs").arg(silent.serverPort());
    SealedLogUploader uploader(config);
    uploader.start();
    QElapsedTimer clock;
    clock.start();
    uploader.uploadBeforeQuit(500);
    // The transfer itself would wait minutes for this server; a loaded machine adds seconds.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(fixture.sealed().size(), 1);
}
