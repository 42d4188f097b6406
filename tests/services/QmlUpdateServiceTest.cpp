/*
 * Publishes version rows in a local backend and checks what the update service reports about them.
 * A check ends in a signal whose reason the tests compare, while the version gate is a separate
 * request that can block the running version. Rows are signed with a test key, and the service
 * trusts a configurable list of public keys, so tests can change the row or the trust. The newest
 * row decides, so a test moves from one situation to the next by publishing another.
 */
#include "services/QmlUpdateService.h"

#include "services/PackageSignature.h"
#include "services/UpdateRelease.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "updater/TestSigning.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using namespace fendral;
using namespace fendral::services;
using fendral::test::LocalBackendHarness;

namespace {

// Lower case, as used in the signed text. Rows publish it in upper case by default, so the service
// has to accept either case and still verify the signature.
const QString kPackageDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

class QmlUpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        ASSERT_TRUE(backend_.start());
        // The preference is read through a callback, so a test can change the flag after the
        // service has been built.
        service_ = std::make_unique<QmlUpdateService>(&network_, [this]() { return launchCheckAllowed_; });
        service_->setBackend({backend_.baseUrl(), backend_.anonKey()});
        service_->setTrustedKeys({test::testPublicKey()});
    }

    // The signature the publisher's key gives the package of this version (10 bytes).
    static QString signatureFor(const QString& version, const QByteArray& secretKey = test::testSecretKey())
    {
        return test::signText(
            updates::canonicalPackageText(updates::currentPlatform().name, version, 10, kPackageDigest), secretKey);
    }

    // size: the SQL value of the size column ("NULL" for none).
    void publishRow(const QString& version, const QString& url, bool mandatory = false, QString signature = {},
                    const QString& size = QStringLiteral("10"), const QString& digest = kPackageDigest.toUpper())
    {
        // The sequence number gives both the row id and the seconds of its creation time: 3
        // becomes r3 and 00:00:03Z, so a later row is a newer one. The counter runs on across the
        // tests of a process, which must therefore publish fewer than 60 rows.
        static int counter = 0;
        const int sequence = ++counter;
        // A null signature asks for a correct one for this version; any other value is stored as
        // it is.
        if (signature.isNull())
            signature = signatureFor(version);
        // Each arg() call fills the lowest placeholders left, so the order of the calls matters
        // and not the order in the SQL: the last call puts the signature in %7 and the size in %8.
        // The size has no quotes around it, so "NULL" becomes a real SQL null.
        ASSERT_TRUE(backend_.execSql(
            QStringLiteral("INSERT INTO app_versions (id, version_number, is_mandatory, download_url_linux,"
                           " sha256_linux, size_linux, signature_linux, created_at) VALUES ('r%1', '%2', %3, '%4',"
                           " '%5', %8, '%7', '2026-01-01T00:00:%6Z')")
                .arg(sequence)
                .arg(version)
                .arg(mandatory ? 1 : 0)
                .arg(url, digest)
                .arg(sequence, 2, 10, QLatin1Char('0'))
                .arg(signature, size)));
    }

    QString check(bool now)
    {
        // The spy is attached before the check starts, so a check that finishes inside the call is
        // not missed. The second signal argument is the reason; a timeout gives an empty string.
        QSignalSpy finished(service_.get(), &QmlUpdateService::updateCheckFinished);
        now ? service_->checkForUpdateNow() : service_->checkForUpdate();
        EXPECT_TRUE(test::waitUntil([&finished]() { return !finished.isEmpty(); }, 30000));
        return finished.isEmpty() ? QString() : finished.first().at(1).toString();
    }

    void gate()
    {
        // Waits for the network reply itself, then processes the remaining events so that the
        // service can handle the reply before the test reads the gate. No other request may be
        // running on this manager, since its end would stop the wait too early.
        QSignalSpy done(&network_, &QNetworkAccessManager::finished);
        service_->checkVersionGate();
        EXPECT_TRUE(test::waitUntil([&done]() { return !done.isEmpty(); }, 30000));
        QCoreApplication::processEvents();
    }

    LocalBackendHarness backend_;
    QNetworkAccessManager network_;
    bool launchCheckAllowed_ = true;
    std::unique_ptr<QmlUpdateService> service_;
};

} // namespace

TEST_F(QmlUpdateServiceTest, ChecksTheNewestPublishedVersion)
{
    EXPECT_EQ(check(false), QStringLiteral("noRelease")) << "no release published is not a failure to read one";
    publishRow(QStringLiteral("v1.5.2-beta"), backend_.baseUrl() + QStringLiteral("/p.tar.gz"), true);
    EXPECT_EQ(check(false), QStringLiteral("available"));
    EXPECT_TRUE(service_->updateAvailable());
    EXPECT_TRUE(service_->updateMandatory());
    EXPECT_EQ(service_->latestVersion(), QStringLiteral("v1.5.2-beta"));

    // This row has a lower version than the one before but is newer, and the answer changes to
    // upToDate: the latest publication counts, not the highest number. The "v" prefix and the
    // suffixes do not prevent the comparison.
    publishRow(QStringLiteral("1.5.1+build7"), QStringLiteral("https://x/p.tar.gz"));
    EXPECT_EQ(check(false), QStringLiteral("upToDate"));
    EXPECT_FALSE(service_->updateAvailable());

    publishRow(QStringLiteral("1.6.0"), QStringLiteral("http://downloads.example.com/p.tar.gz"));
    EXPECT_EQ(check(false), QStringLiteral("noArtifact"));

    launchCheckAllowed_ = false;
    EXPECT_EQ(check(false), QStringLiteral("disabled"));
    EXPECT_EQ(check(true), QStringLiteral("noArtifact")) << "the user's check runs whatever the preference says";

    backend_.stop();
    // An unreachable server has its own reason, apart from noRelease, which needs a successful but
    // empty answer.
    EXPECT_EQ(check(true), QStringLiteral("network"));
}

TEST_F(QmlUpdateServiceTest, TheGateClosesOnlyForANewerVersionThatCanBeInstalled)
{
    publishRow(QStringLiteral("1.6.0"), QStringLiteral("http://downloads.example.com/p.tar.gz"));
    gate();
    EXPECT_FALSE(service_->versionGateBlocked()) << "a version nobody can install locks nobody out";
    publishRow(QStringLiteral("1.5.1"), QStringLiteral("https://x/p.tar.gz"));
    gate();
    EXPECT_FALSE(service_->versionGateBlocked());
    // The row is not marked mandatory, yet the gate closes: a newer version that can be installed
    // is enough.
    publishRow(QStringLiteral("1.6.0"), QStringLiteral("https://x/p.tar.gz"));
    gate();
    EXPECT_TRUE(service_->versionGateBlocked());
    EXPECT_EQ(service_->latestVersion(), QStringLiteral("1.6.0"));
    backend_.stop();
    gate();
    EXPECT_TRUE(service_->versionGateBlocked()) << "once closed it stays closed for the run";
}

// "Update ready" is said only of a package the update checker would install: its signature
// verifies against the build's keys over this version, size and digest, and the row gives
// both the size and the digest.
TEST_F(QmlUpdateServiceTest, OnlyAPackageSignedByATrustedKeyIsOffered)
{
    const QString url = QStringLiteral("https://x/p.tar.gz");
    const QByteArray stranger = test::testSecretKey(1);
    const QList<QByteArray> trusted{test::testPublicKey()};
    // The size and digest default to valid values, so a case lists just the part it breaks.
    struct Case {
        const char* what;
        QString signature;
        QList<QByteArray> trusted;
        QString reason;
        QString size = QStringLiteral("10");
        QString digest = kPackageDigest.toUpper();
    };
    // Two kinds of refusal: unverified when the row is complete but the signature does not fit it
    // or the trusted keys, noArtifact when the size or digest is missing or malformed. The altered
    // digest still has 64 digits, with the last changed from 8 to 0, so it fails on the signature
    // and not on its form.
    const Case cases[] = {
        {"a build without keys", signatureFor("1.6.0"), {}, "unverified"},
        {"signed by another key", signatureFor("1.6.0", stranger), trusted, "unverified"},
        {"an older version's signature", signatureFor("1.4.0"), trusted, "unverified"},
        {"not a signature", QStringLiteral("c2ln"), trusted, "unverified"},
        {"a size the signature does not cover", signatureFor("1.6.0"), trusted, "unverified", "11"},
        {"a digest the signature does not cover", signatureFor("1.6.0"), trusted, "unverified", "10",
         kPackageDigest.left(63) + QLatin1Char('0')},
        {"no size", signatureFor("1.6.0"), trusted, "noArtifact", "NULL"},
        {"a size of 0", signatureFor("1.6.0"), trusted, "noArtifact", "0"},
        {"a digest of 63 digits", signatureFor("1.6.0"), trusted, "noArtifact", "10", kPackageDigest.left(63)},
        {"no digest", signatureFor("1.6.0"), trusted, "noArtifact", "10", QString()},
        // Last: a closed gate stays closed for the run.
        {"signed by the trusted key", signatureFor("1.6.0"), trusted, "available"},
    };
    for (const Case& c : cases) {
        // The new row is the newest one, so the earlier cases in the table no longer affect the
        // check.
        publishRow(QStringLiteral("1.6.0"), url, false, c.signature, c.size, c.digest);
        service_->setTrustedKeys(c.trusted);
        EXPECT_EQ(check(true), c.reason) << c.what;
        EXPECT_EQ(service_->updateAvailable(), c.reason == QLatin1String("available")) << c.what;
        gate();
        EXPECT_FALSE(service_->versionGateBlocked() && c.reason != QLatin1String("available"))
            << c.what << ": an update nobody can install locks nobody out";
    }
}
