/*
 * Drives the remote log browser end to end against a local backend. Sealed logs are written
 * straight into the backend's storage folder, then the controller lists devices, dates and files
 * and loads one day into memory. SetUp signs in an administrator and fetches the public key that
 * putLog seals with, so it has to succeed before a log is placed. The controller's answers arrive
 * later, so the test makes a call and then waits until a property shows the outcome. The admin_
 * flag is read through a callback, which lets the test withdraw the rights midway.
 */
#include "core/i18n/Lang.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/SealedLog.h"
#include "infrastructure/logging/viewer/LogViewerController.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>

using namespace fendral;
using namespace fendral::diagnostics;
using namespace fendral::diagnostics::viewer;

namespace {

const QString kBrowserPassword = QStringLiteral("remote browser passphrase");

class RemoteLogBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        ASSERT_TRUE(backend_.start());
        backend_.addUser(QStringLiteral("admin@fendral.test"), kBrowserPassword, QStringLiteral("HQ"),
                         {QStringLiteral("platform_admin")});
        const test::HttpAnswer answer = backend_.send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", "admin@fendral.test"}, {"password", kBrowserPassword}}).toJson());
        token_ = answer.json().value(QStringLiteral("access_token")).toString();
        const QByteArray hex = backend_.server().logPublicKeyHex().toLatin1();
        ASSERT_TRUE(decodeHexKey32(hex.constData(), std::size_t(hex.size()), publicKey_.data()));
        ClientLogAdminService::Config config;
        config.apiBaseUrl = backend_.baseUrl();
        config.anonKey = backend_.anonKey().toLatin1();
        // Asked through the fixture rather than copied, so the service sees whatever token_ holds
        // at the time of the call.
        config.accessTokenProvider = [this] { return token_; };
        service_ = new ClientLogAdminService(config);
        controller_ = std::make_unique<LogViewerController>(service_, [this] { return admin_; });
        // The service is created with a plain new; with the controller as its Qt parent it is
        // deleted along with it, and nothing else here may delete it.
        service_->setParent(controller_.get());
    }

    // objectPath is device/date/name. The file goes to disk without an upload, so the device and
    // date folders have to be made first.
    void putLog(const QString& objectPath, const QByteArray& plaintext)
    {
        const QString file = QDir(backend_.dataDir()).filePath(QStringLiteral("storage/client-logs/") + objectPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        SealedLogWriter writer;
        ASSERT_TRUE(writer.open(file.toStdString(), publicKey_));
        ASSERT_TRUE(writer.appendChunk(plaintext.constData(), std::size_t(plaintext.size())));
    }

    // Gives an empty map for an unknown id, so value("files", -1) reads -1 both for a device not
    // listed yet and for one not counted yet.
    QVariantMap device(const QString& id) const
    {
        for (const QVariant& row : controller_->devices()) {
            if (row.toMap().value(QStringLiteral("id")).toString() == id)
                return row.toMap();
        }
        return {};
    }

    test::LocalBackendHarness backend_;
    QString token_;
    bool admin_ = true;
    LogKey publicKey_{};
    ClientLogAdminService* service_ = nullptr;
    // Declared last and so destroyed first, while the backend, token_ and admin_ that its
    // callbacks reach are still alive.
    std::unique_ptr<LogViewerController> controller_;
};

} // namespace

TEST_F(RemoteLogBrowserTest, DevicesFillInTheirDatesAndFilesAndADayLoadsIntoMemory)
{
    putLog(QStringLiteral("dev-a/2024-01-02/one.enc"), "{\"event\":\"session_start\"}\n");
    putLog(QStringLiteral("dev-a/2024-03-01/two.enc"), "{\"event\":\"session_start\",\"version\":\"3\"}\n");
    putLog(QStringLiteral("dev-a/2024-03-01/three.enc"), "{\"event\":\"vtk_error\",\"text\":\"x\"}\n");
    putLog(QStringLiteral("dev-a/2023-12-31/four.enc"), "{\"event\":\"a\"}\n");
    // A device folder with no date in it, to see how a device without logs is listed.
    ASSERT_TRUE(QDir().mkpath(QDir(backend_.dataDir()).filePath(QStringLiteral("storage/client-logs/dev-empty"))));

    controller_->refreshDevices();
    EXPECT_TRUE(controller_->remoteBusy());
    ASSERT_TRUE(
        test::waitUntil([&] { return device(QStringLiteral("dev-a")).value("files", -1).toInt() >= 0; }, 20000));
    EXPECT_FALSE(controller_->remoteBusy());
    EXPECT_EQ(controller_->devices().size(), 2);
    const QVariantMap a = device(QStringLiteral("dev-a"));
    EXPECT_EQ(a.value("dates").toInt(), 3);
    EXPECT_EQ(a.value("lastDate").toString(), QStringLiteral("2024-03-01"));
    // Counts the files of the newest date alone: two on 2024-03-01, although the device has four
    // in all.
    EXPECT_EQ(a.value("files").toInt(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return device(QStringLiteral("dev-empty")).value("dates", -1).toInt() == 0; }));
    // With no date there is nothing to count, so files stays at -1 instead of turning 0.
    EXPECT_EQ(device(QStringLiteral("dev-empty")).value("files").toInt(), -1);

    controller_->selectDate(QStringLiteral("2024-03-01")); // no device chosen yet
    EXPECT_TRUE(controller_->remoteDate().isEmpty());
    controller_->selectDevice(QStringLiteral("dev-a"));
    ASSERT_TRUE(test::waitUntil([&] { return controller_->dates().size() == 3; }));
    EXPECT_EQ(controller_->dates().first().toMap().value("date").toString(), QStringLiteral("2024-03-01"));
    // Month and day without their leading zeros are refused, and the chosen date stays empty.
    controller_->selectDate(QStringLiteral("2024-3-1"));
    EXPECT_TRUE(controller_->remoteDate().isEmpty());
    controller_->selectDate(QStringLiteral("2024-03-01"));
    ASSERT_TRUE(test::waitUntil([&] { return controller_->files().size() == 2; }));

    // A name that climbs out of the date folder starts no work: neither busy flag goes up.
    controller_->loadRemoteFiles({QStringLiteral("../x.enc")});
    EXPECT_FALSE(controller_->remoteBusy());
    EXPECT_FALSE(controller_->busy());

    controller_->loadRemoteDate();
    EXPECT_TRUE(controller_->busy());
    ASSERT_TRUE(test::waitUntil([&] { return !controller_->busy(); }, 20000));
    EXPECT_FALSE(controller_->remoteBusy());
    EXPECT_EQ(controller_->recordCount(), 2);
    // Sorted paths: "three" before "two"; the first failing run becomes the current one.
    EXPECT_EQ(controller_->sourceNames(), (QStringList{"three.enc", "two.enc"}));
    // Index 0 is three.enc, which holds the vtk_error line; two.enc has just a session_start.
    EXPECT_EQ(controller_->currentSession(), 0);

    // Rights withdrawn while the window is open: the browser refuses from then on.
    admin_ = false;
    EXPECT_FALSE(controller_->remoteAvailable());
    controller_->refreshDevices();
    EXPECT_EQ(controller_->remoteStatus(), core::Lang::s("st_accountpanel_logs_err_not_admin"));
    // The refusal sets the status text and leaves the devices already listed in place.
    EXPECT_EQ(controller_->devices().size(), 2);
}
