#include "Downloader.h"

#include "services/PackageSignature.h"
#include "TestPackages.h"
#include "TestSigning.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

using namespace fendral;
using namespace fendral::updater;
using fendral::services::updates::canonicalPackageText;

namespace {

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FendralLabs"),
                  QStringLiteral("Fendral"))
            .setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
        settings_.publicKeys = {test::testPublicKey()};
        settings_.platform = QStringLiteral("linux-x86_64");
        settings_.installDir = root_.filePath(QStringLiteral("install"));
        settings_.stateFolder = root_.filePath(QStringLiteral("state"));
        settings_.appLockFile = root_.filePath(QStringLiteral("state/fendral.lock"));
        settings_.tempRoot = root_.filePath(QStringLiteral("tmp"));
        QDir().mkpath(settings_.tempRoot);
        ASSERT_TRUE(test::writeFile(settings_.installDir + QStringLiteral("/QFendralApp"), "old"));
    }

    UpdateInfo signedInfo(const QString& url, const QByteArray& bytes)
    {
        UpdateInfo info;
        info.version = QStringLiteral("1.6.0");
        info.downloadUrl = url;
        info.size = bytes.size();
        info.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        info.signature = test::signText(canonicalPackageText(settings_.platform, info.version, info.size, info.sha256),
                                        test::testSecretKey());
        return info;
    }

    QTemporaryDir root_;
    DownloadSettings settings_;
};

} // namespace

TEST_F(DownloaderTest, RefusesBeforeFetchingWhatItCouldNotVerify)
{
    const QByteArray bytes("package");
    struct Case {
        const char* what;
        std::function<void(UpdateInfo&, DownloadSettings&)> change;
        const char* status;
    };
    const Case cases[] = {
        {"capital scheme", [](UpdateInfo& i, DownloadSettings&) { i.downloadUrl = "HTTPS://x/p.tar.gz"; },
         "The update address is not secure (HTTPS required). The current version is kept."},
        {"short digest", [](UpdateInfo& i, DownloadSettings&) { i.sha256.chop(1); },
         "The update package cannot be verified (SHA-256 missing). The current version is kept."},
        {"no keys built in", [](UpdateInfo&, DownloadSettings& s) { s.publicKeys.clear(); },
         "The update installer's digital signature could not be verified. The file was not run; your current "
         "version was not changed."},
        {"no signature", [](UpdateInfo& i, DownloadSettings&) { i.signature.clear(); },
         "The update installer's digital signature could not be verified. The file was not run; your current "
         "version was not changed."},
    };
    for (const Case& c : cases) {
        UpdateInfo info = signedInfo(QStringLiteral("https://x/p.tar.gz"), bytes);
        DownloadSettings settings = settings_;
        c.change(info, settings);
        Downloader downloader(info, settings);
        EXPECT_TRUE(downloader.hasError()) << c.what;
        EXPECT_TRUE(downloader.isFinished()) << c.what;
        EXPECT_EQ(downloader.phase(), Failed) << c.what;
        EXPECT_EQ(downloader.status(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_TRUE(QDir(settings_.tempRoot).isEmpty()) << c.what;
    }
}

TEST_F(DownloaderTest, AStalledTransferIsADownloadErrorNotACancel)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &held]() {
        QTcpSocket* socket = server.nextPendingConnection();
        held.append(socket);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\npa");
    });
    settings_.transferTimeoutMs = 300;
    const UpdateInfo info =
        signedInfo(QStringLiteral("http://127.0.0.1:%1/p.tar.gz").arg(server.serverPort()), "package");
    Downloader downloader(info, settings_);
    bool done = false;
    QObject::connect(&downloader, &Downloader::done, [&done]() { done = true; });
    ASSERT_TRUE(test::waitUntil([&downloader]() { return downloader.isFinished(); }, 30000));
    EXPECT_TRUE(downloader.hasError());
    EXPECT_FALSE(done);
    EXPECT_TRUE(downloader.status().startsWith(QStringLiteral("Download error: no data received")))
        << downloader.status().toStdString();
    EXPECT_TRUE(QDir(settings_.tempRoot).isEmpty()) << "the partial package is deleted";
}

TEST_F(DownloaderTest, ACancelDuringExtractionInstallsNothing)
{
    test::LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    const QByteArray bytes =
        test::tarGz({{"Fendral/", '5', {}, {}, 0755}, {"Fendral/QFendralApp", '0', "new", {}, 0755}});
    ASSERT_TRUE(test::writeFile(backend.dataDir() + QStringLiteral("/updates/p.tar.gz"), bytes));
    const UpdateInfo info =
        signedInfo(backend.baseUrl() + QStringLiteral("/storage/v1/object/public/updates/p.tar.gz"), bytes);
    const auto before = test::snapshot(settings_.installDir);
    Downloader downloader(info, settings_);
    downloader.setAutoMode(true);
    bool done = false;
    QObject::connect(&downloader, &Downloader::done, [&done]() { done = true; });
    QObject::connect(&downloader, &Downloader::phaseChanged, [&downloader]() {
        if (downloader.phase() == Extracting) {
            downloader.cancel();
        }
    });
    ASSERT_TRUE(test::waitUntil([&done]() { return done; }, 20000));
    EXPECT_FALSE(downloader.hasError());
    EXPECT_NE(downloader.phase(), Done);
    QThread::msleep(500);
    EXPECT_EQ(test::snapshot(settings_.installDir), before);
    EXPECT_FALSE(QFileInfo::exists(settings_.stateFolder + QStringLiteral("/fendral_update.status")));
    EXPECT_TRUE(QDir(settings_.tempRoot).isEmpty());
}
