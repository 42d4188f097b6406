/*
 * Runs ClientLogAdminService against a local backend: the administrator check, browsing,
 * downloading and decrypting sealed logs. Tests place files straight into the backend's storage
 * folder with putLog(), sealed with the public key the backend reports, and then drive the service
 * over HTTP. Results arrive as signals, so a QSignalSpy is set up before the call and
 * waitFinished() picks up the Result. The service gets token_ through a callback, which lets a
 * test change or drop the session midway. The path rules at the end need no backend.
 */
#include "infrastructure/logging/ClientLogAdminService.h"

#include "infrastructure/logging/SealedLog.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

using namespace fendral;
using namespace fendral::diagnostics;
using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;

namespace {

const QString kPassword = QStringLiteral("log reading passphrase");
// Seconds added to the backend's clock; raising it ages a token without waiting. Atomic, so the
// clock callback may run on another thread than the test.
std::atomic<std::int64_t> gClockOffset{0};

LocalBackendHarness::Options harnessOptions()
{
    LocalBackendHarness::Options options;
    // Reads the offset on each call, so a change takes effect on a running backend. With a
    // lifetime of 600 s, an offset of 3600 puts a fresh token well past its end.
    options.clock = [] { return QDateTime::currentSecsSinceEpoch() + gClockOffset.load(); };
    options.tokenLifetimeSeconds = 600;
    return options;
}

class ClientLogAdminServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        // A global, so an offset left by an earlier test has to be cleared.
        gClockOffset = 0;
        network_ = std::make_unique<QNetworkAccessManager>();
        ASSERT_TRUE(backend_.start());
        backend_.addUser(QStringLiteral("admin@fendral.test"), kPassword, QStringLiteral("HQ"),
                         {QStringLiteral("platform_admin")});
        backend_.addUser(QStringLiteral("doctor@klinik.test"), kPassword, QStringLiteral("Klinik"),
                         {QStringLiteral("admin")});
        // Logs must be sealed with this backend's own key, or the private key it hands to
        // administrators would not open them.
        const QByteArray hex = backend_.server().logPublicKeyHex().toLatin1();
        ASSERT_TRUE(decodeHexKey32(hex.constData(), std::size_t(hex.size()), publicKey_.data()));
        // Taken once, so the day folders of a test agree with each other even if midnight passes.
        today_ = QDateTime::currentDateTimeUtc().date();
    }

    QString signIn(const QString& email)
    {
        const HttpAnswer answer =
            backend_.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                          QJsonDocument(QJsonObject{{"email", email}, {"password", kPassword}}).toJson());
        EXPECT_EQ(answer.status, 200);
        return answer.json().value(QStringLiteral("access_token")).toString();
    }

    std::unique_ptr<ClientLogAdminService> service()
    {
        ClientLogAdminService::Config config;
        config.apiBaseUrl = backend_.baseUrl();
        config.anonKey = backend_.anonKey().toLatin1();
        // Reads the fixture's member, so the service must not outlive the fixture. A later change
        // of token_ reaches services already created.
        config.accessTokenProvider = [this] { return token_; };
        return std::make_unique<ClientLogAdminService>(config, nullptr, network_.get());
    }

    QString bucket() const { return QDir(backend_.dataDir()).filePath(QStringLiteral("storage/client-logs")); }

    // A sealed log in the bucket; cutTail drops the last bytes, leaving the final chunk incomplete.
    void putLog(const QString& objectPath, const QByteArray& firstChunk, const QByteArray& secondChunk = {},
                bool cutTail = false)
    {
        // An object path is also the relative file path in the bucket, so no upload is needed.
        const QString file = QDir(bucket()).filePath(objectPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        SealedLogWriter writer;
        // A failed ASSERT in a helper leaves only the helper; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(writer.open(file.toStdString(), publicKey_));
        ASSERT_TRUE(writer.appendChunk(firstChunk.constData(), std::size_t(firstChunk.size())));
        if (!secondChunk.isEmpty()) {
            ASSERT_TRUE(writer.appendChunk(secondChunk.constData(), std::size_t(secondChunk.size())));
        }
        writer.close();
        // Done after close(), so that the file has its full size. Losing 5 bytes damages the last
        // chunk and leaves the earlier one readable.
        if (cutTail)
            QFile::resize(file, QFileInfo(file).size() - 5);
    }

    // Negative values reach into the future: day(-1) is tomorrow.
    QString day(int daysBack) const { return today_.addDays(-daysBack).toString(Qt::ISODate); }

    // Waits only when nothing has arrived yet, because QSignalSpy::wait() needs a new signal and
    // would run into its timeout. Takes the entry out of the spy; without a signal the result is a
    // default one.
    ClientLogAdminService::Result waitFinished(QSignalSpy& spy, int timeoutMs = 60000)
    {
        if (spy.isEmpty()) {
            EXPECT_TRUE(spy.wait(timeoutMs));
        }
        EXPECT_EQ(spy.count(), 1);
        return spy.isEmpty() ? ClientLogAdminService::Result{}
                             : spy.takeFirst().at(0).value<ClientLogAdminService::Result>();
    }

    // Members are destroyed in reverse order, so the network manager is gone before the backend.
    LocalBackendHarness backend_{harnessOptions()};
    std::unique_ptr<QNetworkAccessManager> network_;
    LogKey publicKey_{};
    QDate today_;
    QString token_;
};

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one in a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(ClientLogAdminServiceTest, AdministratorListsTwoAndAHalfThousandObjectsInPagesAndDecryptsThemAll)
{
    const QString dayFolder = QStringLiteral("dev-1/") + day(0) + QLatin1Char('/');
    // Four digits with leading zeros make name order equal number order, so log-2499.enc comes
    // last in the listing.
    for (int i = 0; i < 2500; ++i)
        putLog(dayFolder + QStringLiteral("log-%1.enc").arg(i, 4, 10, QLatin1Char('0')),
               QStringLiteral("{\"event\":\"n%1\"}\n").arg(i).toUtf8());
    token_ = signIn(QStringLiteral("admin@fendral.test"));
    auto admin = service();

    QSignalSpy checked(admin.get(), &ClientLogAdminService::adminChecked);
    admin->checkAdmin();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_TRUE(checked.takeFirst().at(0).toBool());

    QSignalSpy browsed(admin.get(), &ClientLogAdminService::browsed);
    admin->browse(dayFolder);
    ASSERT_TRUE(browsed.wait(20000));
    const QVariantList entries = browsed.takeFirst().at(1).toList();
    // Takes three pages: 1000 + 1000 + 500.
    ASSERT_EQ(entries.size(), 2500); // the server answers at most 1000 a page
    EXPECT_EQ(entries.last().toMap().value("name").toString(), QStringLiteral("log-2499.enc"));
    EXPECT_FALSE(entries.first().toMap().value("isFolder").toBool());
    EXPECT_GT(entries.first().toMap().value("size").toLongLong(), 44);

    QTemporaryDir target;
    QSignalSpy finished(admin.get(), &ClientLogAdminService::finished);
    QSignalSpy progress(admin.get(), &ClientLogAdminService::progress);
    // An empty filter takes all devices, and 1 day means today only.
    EXPECT_TRUE(admin->download(QString(), 1, target.path()));
    EXPECT_FALSE(admin->download(QString(), 1, target.path())); // one job at a time
    const ClientLogAdminService::Result result = waitFinished(finished, 240000);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.total, 2500);
    EXPECT_EQ(result.downloaded, 2500);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(progress.first().at(0).toInt(), 0);
    EXPECT_EQ(progress.last().at(0).toInt(), 2500);
    // The target keeps the device and day folders and turns .enc into .jsonl.
    EXPECT_EQ(readFileBytes(QDir(target.path()).filePath(dayFolder + QStringLiteral("log-1234.jsonl"))),
              QByteArray("{\"event\":\"n1234\"}\n"));
    EXPECT_FALSE(admin->isBusy());
}

TEST_F(ClientLogAdminServiceTest, DownloadFollowsDeviceFilterDayWindowAndFileNameRules)
{
    // Of the eight files, a, b and f qualify. Two days cover today and yesterday, so c and d fall
    // outside; E.ENC has the wrong case in its file name, DEV-1 the wrong case in its device, and
    // other does not start with dev-1.
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc"), "today\n");
    putLog(QStringLiteral("dev-1/") + day(1) + QStringLiteral("/b.enc"), "yesterday\n", "more\n", true);
    putLog(QStringLiteral("dev-1/") + day(2) + QStringLiteral("/c.enc"), "too old\n");
    putLog(QStringLiteral("dev-1/") + day(-1) + QStringLiteral("/d.enc"), "tomorrow\n");
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/E.ENC"), "upper case\n");
    putLog(QStringLiteral("dev-12/") + day(0) + QStringLiteral("/f.enc"), "longer id\n");
    putLog(QStringLiteral("DEV-1/") + day(0) + QStringLiteral("/g.enc"), "other case\n");
    putLog(QStringLiteral("other/") + day(0) + QStringLiteral("/h.enc"), "other device\n");
    token_ = signIn(QStringLiteral("admin@fendral.test"));
    auto admin = service();
    QTemporaryDir target;
    QSignalSpy finished(admin.get(), &ClientLogAdminService::finished);
    // The filter is trimmed and then compared as a prefix, which is why dev-12 is included.
    ASSERT_TRUE(admin->download(QStringLiteral("  dev-1 "), 2, target.path()));
    const ClientLogAdminService::Result result = waitFinished(finished);
    EXPECT_TRUE(result.ok) << result.code.toStdString();
    EXPECT_EQ(result.total, 3);
    EXPECT_EQ(result.downloaded, 3);
    // A truncated file still counts as downloaded: the 3 include b.enc, which yields its first
    // chunk while "more" is lost.
    EXPECT_EQ(result.truncated, 1);
    const QDir out(target.path());
    EXPECT_EQ(readFileBytes(out.filePath(QStringLiteral("dev-1/") + day(1) + QStringLiteral("/b.jsonl"))),
              QByteArray("yesterday\n"));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("dev-12/") + day(0) + QStringLiteral("/f.jsonl"))));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("DEV-1"))));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("dev-1/") + day(-1))));

    // Memory fetch: remote paths once each, local sealed files by path; nothing touches the disk.
    QTemporaryDir local;
    const QString localFile = local.filePath(QStringLiteral("x.enc"));
    // A copy from the bucket is still sealed, so the local path goes through decryption too.
    QFile::copy(QDir(bucket()).filePath(QStringLiteral("other/") + day(0) + QStringLiteral("/h.enc")), localFile);
    QSignalSpy ready(admin.get(), &ClientLogAdminService::memoryLogReady);
    QSignalSpy memoryDone(admin.get(), &ClientLogAdminService::memoryFetchFinished);
    const QString remote = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc");
    // Three remote entries shrink to one: the duplicate is taken once and the path with .. is
    // dropped. With the local file that makes 2.
    ASSERT_TRUE(admin->fetchToMemory({remote, remote, QStringLiteral("../etc/passwd.enc")}, {localFile}));
    const ClientLogAdminService::Result memory = waitFinished(memoryDone);
    EXPECT_TRUE(memory.ok);
    EXPECT_EQ(memory.total, 2);
    // Checked before the map is built, which would hide a log delivered twice. The map leaves the
    // order of delivery open.
    ASSERT_EQ(ready.count(), 2);
    QMap<QString, QByteArray> delivered;
    for (const QList<QVariant>& signal : ready)
        delivered.insert(signal.at(0).toString(), signal.at(1).toByteArray());
    EXPECT_EQ(delivered.value(remote), QByteArray("today\n"));
    EXPECT_EQ(delivered.value(localFile), QByteArray("other device\n"));

    QSignalSpy emptyDone(admin.get(), &ClientLogAdminService::memoryFetchFinished);
    // With no usable path the job still starts and ends well, with a total of 0.
    ASSERT_TRUE(admin->fetchToMemory({QStringLiteral("bad path")}, {}));
    const ClientLogAdminService::Result empty = waitFinished(emptyDone);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.total, 0);
}

TEST_F(ClientLogAdminServiceTest, NonAdministratorGetsNotAdminAndNeverTheKey)
{
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc"), "secret clinic data\n");
    token_ = signIn(QStringLiteral("doctor@klinik.test"));
    auto doctor = service();
    QSignalSpy checked(doctor.get(), &ClientLogAdminService::adminChecked);
    doctor->checkAdmin();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_FALSE(checked.takeFirst().at(0).toBool());

    QTemporaryDir target;
    QSignalSpy finished(doctor.get(), &ClientLogAdminService::finished);
    // Starting succeeds; the refusal comes later through the finished signal.
    ASSERT_TRUE(doctor->download(QString(), 1, target.path()));
    const ClientLogAdminService::Result result = waitFinished(finished);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, QStringLiteral("not_admin"));
    EXPECT_TRUE(QDir(target.path()).isEmpty());

    QSignalSpy failed(doctor.get(), &ClientLogAdminService::browseFailed);
    doctor->browse(QString());
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(failed.takeFirst().at(1).toString(), QStringLiteral("not_admin"));

    // The key and the files stay with the administrators at the HTTP level as well.
    const HttpAnswer key = backend_.send("POST", QStringLiteral("/rest/v1/rpc/log_ozel_anahtari"), "{}", token_);
    EXPECT_EQ(key.status, 403);
    EXPECT_FALSE(key.body.contains('"' + backend_.server().logPublicKeyHex().toLatin1()));
    EXPECT_EQ(key.body.size() < 120, true);
    const HttpAnswer file = backend_.send(
        "GET", QStringLiteral("/storage/v1/object/client-logs/dev-1/") + day(0) + QStringLiteral("/a.enc"), {}, token_);
    EXPECT_EQ(file.status, 403);
    // The service asks for the token again, so the same object now reports a missing sign-in
    // instead of a missing role.
    token_.clear();
    QSignalSpy notSignedIn(doctor.get(), &ClientLogAdminService::finished);
    ASSERT_TRUE(doctor->download(QString(), 1, target.path()));
    EXPECT_EQ(waitFinished(notSignedIn).code, QStringLiteral("not_signed_in"));
}

TEST_F(ClientLogAdminServiceTest, MissingKeyExpiredSessionAndSignOutEndTheJob)
{
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc"), "x\n");
    token_ = signIn(QStringLiteral("admin@fendral.test"));
    auto admin = service();
    QTemporaryDir target;

    // Signing out while a download runs ends it at once; its late replies change nothing.
    QSignalSpy aborted(admin.get(), &ClientLogAdminService::finished);
    ASSERT_TRUE(admin->download(QString(), 1, target.path()));
    // Called before the test returns to the event loop. The finished signal arrives within this
    // call, hence no wait below.
    admin->resetSession();
    ASSERT_EQ(aborted.count(), 1);
    EXPECT_EQ(aborted.takeFirst().at(0).value<ClientLogAdminService::Result>().code, QStringLiteral("aborted"));
    // Lets replies still under way be delivered; the spy was emptied above, so a second finished
    // signal would show.
    QTest::qWait(300);
    EXPECT_EQ(aborted.count(), 0);

    // Without this file the running backend cannot hand out the key. It goes back afterwards so
    // that the next step fails for the session alone.
    ASSERT_TRUE(QFile::rename(QDir(backend_.dataDir()).filePath(QStringLiteral("log-key")),
                              QDir(backend_.dataDir()).filePath(QStringLiteral("log-key.away"))));
    QSignalSpy missing(admin.get(), &ClientLogAdminService::finished);
    ASSERT_TRUE(admin->download(QString(), 1, target.path()));
    EXPECT_EQ(waitFinished(missing).code, QStringLiteral("key_missing"));
    ASSERT_TRUE(QFile::rename(QDir(backend_.dataDir()).filePath(QStringLiteral("log-key.away")),
                              QDir(backend_.dataDir()).filePath(QStringLiteral("log-key"))));

    // 3600 s is past the 600 s lifetime. token_ is still set, so the code is session_expired and
    // not not_signed_in.
    gClockOffset = 3600;
    QSignalSpy expired(admin.get(), &ClientLogAdminService::memoryFetchFinished);
    ASSERT_TRUE(admin->fetchToMemory({QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc")}, {}));
    EXPECT_EQ(waitFinished(expired).code, QStringLiteral("session_expired"));

    QSignalSpy badFolder(admin.get(), &ClientLogAdminService::browseFailed);
    // Without its final slash the prefix is refused inside the call, so the signal is already
    // there and the expired session plays no part.
    admin->browse(QStringLiteral("dev-1/") + day(0));
    ASSERT_EQ(badFolder.count(), 1);
    EXPECT_EQ(badFolder.takeFirst().at(1).toString(), QStringLiteral("folder"));
}

TEST(ClientLogPaths, NameRules)
{
    // A path is device, calendar date and file name ending in .enc. Underscores pass in the file
    // name but not in the device, and February 30th fails although its digits fit the pattern.
    EXPECT_TRUE(isValidRemotePath(QStringLiteral("dev-1/2026-01-02/a_b.c.enc")));
    EXPECT_FALSE(isValidRemotePath(QStringLiteral("dev-1/2026-02-30/a.enc")));
    EXPECT_FALSE(isValidRemotePath(QStringLiteral("dev-1/2026-01-02/a..b.enc")));
    EXPECT_FALSE(isValidRemotePath(QStringLiteral("dev_1/2026-01-02/a.enc")));
    EXPECT_FALSE(isValidRemotePath(QStringLiteral("dev-1/2026-01-02/.enc")));
    EXPECT_FALSE(isValidRemotePath(QStringLiteral("dev-1//2026-01-02/a.enc")));
    // A prefix is either empty, for the top level, or made of whole folders closed by a slash; a
    // lone slash names no folder.
    EXPECT_TRUE(isValidBrowsePrefix(QString()));
    EXPECT_TRUE(isValidBrowsePrefix(QStringLiteral("dev-1/")));
    EXPECT_TRUE(isValidBrowsePrefix(QStringLiteral("dev-1/2026-01-02/")));
    EXPECT_FALSE(isValidBrowsePrefix(QStringLiteral("dev-1/2026-01-02")));
    EXPECT_FALSE(isValidBrowsePrefix(QStringLiteral("dev-1/2026-13-02/")));
    EXPECT_FALSE(isValidBrowsePrefix(QStringLiteral("/")));
}
