#include "TestPackages.h"
#include "TestSigning.h"
#include "services/PackageSignature.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace fendral;
using fendral::test::LocalBackendHarness;

namespace {

const QString kPassword = QStringLiteral("release manager passphrase");
const QString kPlatform = QStringLiteral("linux-x86_64");
// The update log's line for a package handed to the installation script.
const QString kHandOff = QStringLiteral("handed ");

struct Package {
    QByteArray bytes;
    QString sha256;
};

Package package(const QByteArray& appContent)
{
    Package p;
    p.bytes = test::tarGz({{"Fendral/", '5', {}, {}, 0755},
                           {"Fendral/QFendralApp", '0', appContent, {}, 0755},
                           {"Fendral/lib/", '5', {}, {}, 0755},
                           {"Fendral/lib/libfendral.so", '0', QByteArray(200000, 'L')}});
    p.sha256 = QString::fromLatin1(QCryptographicHash::hash(p.bytes, QCryptographicHash::Sha256).toHex());
    return p;
}

// Runs the update checker built with the tests' keys against the backend, in a home of its own.
class UpdaterEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(backend_.start());
        backend_.addUser(QStringLiteral("release@fendral.test"), kPassword, QStringLiteral("Fendral HQ"),
                         {QStringLiteral("platform_admin")});
        const test::HttpAnswer signIn = backend_.send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", "release@fendral.test"}, {"password", kPassword}}).toJson());
        ASSERT_EQ(signIn.status, 200);
        adminToken_ = signIn.json().value(QStringLiteral("access_token")).toString();
        installDir_ = home_.filePath(QStringLiteral("opt/Fendral Labs"));
        ASSERT_TRUE(test::writeFile(installDir_ + QStringLiteral("/QFendralApp"), "app 1.5.1"));
        ASSERT_TRUE(test::writeFile(installDir_ + QStringLiteral("/version.txt"), "1.5.1\n"));
    }

    QString stateFile(const QString& name) const
    {
        return home_.filePath(QStringLiteral("data/FendralLabs/updates/") + name);
    }

    // Serves the bytes as the named package and publishes a row for it.
    void publish(const QString& version, const QString& file, const QByteArray& served, qint64 size,
                 const QString& sha256, const QString& signature)
    {
        ASSERT_TRUE(test::writeFile(backend_.dataDir() + QStringLiteral("/updates/") + file, served));
        const QJsonObject row{
            {"version_number", version},
            {"download_url_linux", backend_.baseUrl() + QStringLiteral("/storage/v1/object/public/updates/") + file},
            {"sha256_linux", sha256},
            {"size_linux", size},
            {"signature_linux", signature}};
        const test::HttpAnswer answer =
            backend_.send("POST", QStringLiteral("/rest/v1/app_versions"), QJsonDocument(row).toJson(), adminToken_);
        ASSERT_EQ(answer.status, 201) << answer.body.constData();
        // Rows of one second share a time stamp closely; keep them apart.
        QThread::msleep(5);
    }

    void publishSigned(const QString& version, const Package& p)
    {
        const QString signature =
            test::signText(services::updates::canonicalPackageText(kPlatform, version, p.bytes.size(), p.sha256),
                           test::testSecretKey());
        publish(version, QStringLiteral("fendral-") + version + QStringLiteral(".tar.gz"), p.bytes, p.bytes.size(),
                p.sha256, signature);
    }

    // Runs the program in background mode and waits for it, and for the script it started.
    QString runUpdater(const QString& current)
    {
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        QDir().mkpath(home_.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), home_.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("FENDRAL_BACKEND_URL"), backend_.baseUrl());
        environment.insert(QStringLiteral("FENDRAL_BACKEND_ANON_KEY"), backend_.anonKey());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        updater.setProcessEnvironment(environment);
        QFile::remove(stateFile(QStringLiteral("fendral_update.status")));
        const int handOffsBefore = updateLog().count(kHandOff);
        updater.start(fendral::test::buildFile(QStringLiteral("tests/updater-bin/FendralUpdateCheck")),
                      {QStringLiteral("--auto"), QStringLiteral("--current"), current, QStringLiteral("--install-dir"),
                       installDir_});
        // The backend runs in this process: keep its event loop turning while waiting.
        EXPECT_TRUE(test::waitUntil([&updater]() { return updater.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().constData();
        // A refused package starts no script and nothing will write the status; a handed-off
        // one does, from a script that outlives the program.
        if (updateLog().count(kHandOff) == handOffsBefore)
            return QString::fromUtf8(readStatus()).trimmed();
        // The script creates the status file and then writes its word: wait for the word.
        test::waitUntil(
            [this]() {
                const QFileInfo status(stateFile(QStringLiteral("fendral_update.status")));
                return status.exists() && status.size() > 0;
            },
            30000);
        return QString::fromUtf8(readStatus()).trimmed();
    }

    QByteArray readStatus() const
    {
        QFile status(stateFile(QStringLiteral("fendral_update.status")));
        status.open(QIODevice::ReadOnly);
        return status.readAll();
    }

    QString updateLog() const
    {
        QFile log(stateFile(QStringLiteral("fendral_update.log")));
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll());
    }

    void expectTmpLeftClean()
    {
        // Qt keeps its runtime folder there too; the run's own folders must be gone.
        EXPECT_TRUE(QDir(home_.filePath(QStringLiteral("tmp")))
                        .entryList({QStringLiteral("fendral-update-*")}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty())
            << "no working files left behind";
    }

    QTemporaryDir home_;
    LocalBackendHarness backend_;
    QString adminToken_;
    QString installDir_;
};

} // namespace

TEST_F(UpdaterEndToEndTest, InstallsANewerSignedPackage)
{
    const Package p = package("app 1.6.0");
    publishSigned(QStringLiteral("1.6.0"), p);
    EXPECT_EQ(runUpdater(QStringLiteral("1.5.1")), QStringLiteral("ok")) << updateLog().toStdString();
    QMap<QString, QByteArray> installed = test::snapshot(installDir_);
    EXPECT_EQ(installed.value(QStringLiteral("version.txt")), QByteArray("1.6.0\n"));
    EXPECT_EQ(installed.value(QStringLiteral("QFendralApp")), QByteArray("app 1.6.0"));
    EXPECT_EQ(installed.value(QStringLiteral("lib/libfendral.so")).size(), 200000);
    expectTmpLeftClean();
}

TEST_F(UpdaterEndToEndTest, RefusesTamperedForgedAndReplayedPackagesLeavingTheInstallationAsItWas)
{
    const QMap<QString, QByteArray> before = test::snapshot(installDir_);
    const Package genuine = package("app 1.6.0");
    const Package evil = package("evil");
    const QString genuineSignature =
        test::signText(services::updates::canonicalPackageText(kPlatform, QStringLiteral("1.6.0"), genuine.bytes.size(),
                                                               genuine.sha256),
                       test::testSecretKey());

    // The server's file was swapped after signing (same size, other bytes).
    QByteArray tampered = genuine.bytes;
    tampered[tampered.size() - 10] = char(tampered[tampered.size() - 10] ^ 0x5a);
    publish(QStringLiteral("1.6.0"), QStringLiteral("tampered.tar.gz"), tampered, genuine.bytes.size(), genuine.sha256,
            genuineSignature);
    EXPECT_EQ(runUpdater(QStringLiteral("1.5.1")), QString());
    EXPECT_TRUE(updateLog().contains(QStringLiteral("rejected: SHA-256"))) << updateLog().toStdString();
    EXPECT_EQ(test::snapshot(installDir_), before);

    // A digest that matches the evil file, signed by a key nobody trusts.
    unsigned char strangerPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char strangerSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(strangerPublic, strangerSecret);
    publish(QStringLiteral("1.6.1"), QStringLiteral("forged.tar.gz"), evil.bytes, evil.bytes.size(), evil.sha256,
            test::signText(services::updates::canonicalPackageText(kPlatform, QStringLiteral("1.6.1"),
                                                                   evil.bytes.size(), evil.sha256),
                           QByteArray(reinterpret_cast<const char*>(strangerSecret), int(sizeof strangerSecret))));
    EXPECT_EQ(runUpdater(QStringLiteral("1.5.1")), QString());
    EXPECT_EQ(test::snapshot(installDir_), before);

    // An old package with its genuine signature, republished as a newer version.
    const Package old = package("app 1.4.0 with a known flaw");
    const QString oldSignature = test::signText(
        services::updates::canonicalPackageText(kPlatform, QStringLiteral("1.4.0"), old.bytes.size(), old.sha256),
        test::testSecretKey());
    publish(QStringLiteral("1.7.0"), QStringLiteral("replayed.tar.gz"), old.bytes, old.bytes.size(), old.sha256,
            oldSignature);
    EXPECT_EQ(runUpdater(QStringLiteral("1.5.1")), QString());
    EXPECT_EQ(test::snapshot(installDir_), before);
    EXPECT_GE(updateLog().count(QStringLiteral("refused")), 2) << updateLog().toStdString();
    expectTmpLeftClean();
}

TEST_F(UpdaterEndToEndTest, RefusesAPackageWhosePathsLeaveTheFolder)
{
    QByteArray hostile = test::tarGz({{"Fendral/QFendralApp", '0', "app", {}, 0755}, {"../../escaped", '0', "x"}});
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(hostile, QCryptographicHash::Sha256).toHex());
    publish(
        QStringLiteral("1.6.0"), QStringLiteral("hostile.tar.gz"), hostile, hostile.size(), sha,
        test::signText(services::updates::canonicalPackageText(kPlatform, QStringLiteral("1.6.0"), hostile.size(), sha),
                       test::testSecretKey()));
    const QMap<QString, QByteArray> before = test::snapshot(installDir_);
    EXPECT_EQ(runUpdater(QStringLiteral("1.5.1")), QString());
    EXPECT_EQ(test::snapshot(installDir_), before);
    EXPECT_TRUE(updateLog().contains(QStringLiteral("points outside the package"))) << updateLog().toStdString();
    EXPECT_FALSE(QFileInfo::exists(home_.filePath(QStringLiteral("escaped"))));
    expectTmpLeftClean();
}
