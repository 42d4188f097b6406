/*
 * Drives a Downloader through refused input, a server that goes silent and a cancel, and checks
 * that the temporary folder ends up empty in each case. Tests adjust settings_ and the UpdateInfo
 * from signedInfo before constructing the Downloader, because no separate start call follows:
 * construction itself refuses or begins the work. The two transfer tests then poll with waitUntil
 * while signal handlers record what happened.
 */
#include "Downloader.h"

#include "DownloadFixture.h"
#include "TestPackages.h"
#include "TestSigning.h"
#include "services/PackageSignature.h"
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

using DownloaderTest = test::DownloadFixture;

} // namespace

TEST_F(DownloaderTest, RefusesBeforeFetchingWhatItCouldNotVerify)
{
    const QByteArray bytes("package");
    struct Case {
        const char* what;
        std::function<void(UpdateInfo&, DownloadSettings&)> change;
        const char* status;
    };
    // Each case spoils one field of an otherwise good pair. Chopping one character, for example,
    // leaves a 63-digit SHA-256, which is reported as missing rather than as a mismatch.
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
        // A copy per case, so that clearing the keys in one case does not carry over into the
        // next.
        DownloadSettings settings = settings_;
        c.change(info, settings);
        Downloader downloader(info, settings);
        // Nothing has waited or polled since the constructor, so the refusal must already be
        // complete when it returns.
        EXPECT_TRUE(downloader.hasError()) << c.what;
        EXPECT_TRUE(downloader.isFinished()) << c.what;
        EXPECT_EQ(downloader.phase(), Failed) << c.what;
        EXPECT_EQ(downloader.status(), QString::fromUtf8(c.status)) << c.what;
        EXPECT_TRUE(QDir(settings_.tempRoot).isEmpty()) << c.what;
    }
}

TEST_F(DownloaderTest, AStalledTransferIsADownloadErrorNotACancel)
{
    test::StalledPackageServer server;
    ASSERT_TRUE(server.listening());
    // Must stay far below the 30000 ms wait further down, or the wait would give up before the
    // transfer does.
    settings_.transferTimeoutMs = 300;
    const UpdateInfo info = signedInfo(server.url(), "package");
    Downloader downloader(info, settings_);
    bool done = false;
    QObject::connect(&downloader, &Downloader::done, [&done]() { done = true; });
    ASSERT_TRUE(test::waitUntil([&downloader]() { return downloader.isFinished(); }, 30000));
    EXPECT_TRUE(downloader.hasError());
    // A failed transfer ends through hasError() and isFinished() alone; done stays silent.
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
    // The signed bytes are the same ones the backend stores, so the package passes verification
    // and the run gets as far as extraction.
    const UpdateInfo info =
        signedInfo(backend.baseUrl() + QStringLiteral("/storage/v1/object/public/updates/p.tar.gz"), bytes);
    const auto before = test::snapshot(settings_.installDir);
    Downloader downloader(info, settings_);
    downloader.setAutoMode(true);
    bool done = false;
    QObject::connect(&downloader, &Downloader::done, [&done]() { done = true; });
    QObject::connect(&downloader, &Downloader::phaseChanged, [&downloader]() {
        // Cancelling from inside the signal hits the exact moment extraction begins, which a timer
        // could miss with so small a package.
        if (downloader.phase() == Extracting) {
            downloader.cancel();
        }
    });
    // Unlike a failure, a cancel does emit done, so listeners must check phase() before taking
    // done to mean an installed update.
    ASSERT_TRUE(test::waitUntil([&done]() { return done; }, 20000));
    EXPECT_FALSE(downloader.hasError());
    EXPECT_NE(downloader.phase(), Done);
    // Leaves time for a wrongly launched install script to touch the folder or write its status
    // file before both are checked.
    QThread::msleep(500);
    EXPECT_EQ(test::snapshot(settings_.installDir), before);
    EXPECT_FALSE(QFileInfo::exists(settings_.stateFolder + QStringLiteral("/fendral_update.status")));
    EXPECT_TRUE(QDir(settings_.tempRoot).isEmpty());
}
