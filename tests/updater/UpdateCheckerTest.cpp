/*
 * Checks how a server reply becomes an update offer or a message that explains the refusal, and
 * how the updater picks its texts. The checker tests start from a correct, signed row, spoil one
 * thing at a time and pass it to evaluateVersionReply as JSON, with no network involved. Messages
 * are compared word for word, so the language is set to English first. That setting lives in
 * QSettings and outlasts a test, which is why each test sets its own.
 */
#include "UpdateChecker.h"

#include "TestSigning.h"
#include "UpdaterTexts.h"
#include "services/PackageSignature.h"
#include "services/UpdateRelease.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

using namespace fendral;
using namespace fendral::updater;

namespace {

const QString kPackageDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// The server answers with a list of rows, so even a single release is wrapped in an array.
QByteArray rowsBody(const QJsonObject& row)
{
    return QJsonDocument(QJsonArray{row}).toJson();
}

// The publisher's signature of a 42-byte package of this version.
QString signatureFor(const QString& version, const QByteArray& secretKey = test::testSecretKey())
{
    namespace updates = services::updates;
    // Size 42 and the digest must agree with linuxRow, because both are part of the signed text;
    // changing one in only one place makes the good row fail.
    return test::signText(updates::canonicalPackageText(updates::currentPlatform().name, version, 42, kPackageDigest),
                          secretKey);
}

// A row that passes when its version is newer than the installed one. The cases below copy it and
// change one column.
QJsonObject linuxRow(const QString& version)
{
    return {{"version_number", version},
            {"release_notes", "fixes"},
            {"is_mandatory", true},
            {"download_url_linux", "https://x/p.tar.gz"},
            {"sha256_linux", kPackageDigest},
            {"size_linux", 42},
            {"signature_linux", signatureFor(version)}};
}

// Only the first test key is trusted, which makes the second one a stranger in the cases below.
const QList<QByteArray> kTrusted{test::testPublicKey()};

void setLanguage(const QString& language)
{
    // Organisation and application name must match what updaterLanguage() reads, or the language
    // set here would have no effect.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FendralLabs"),
                       QStringLiteral("Fendral"));
    settings.setValue(QStringLiteral("ui/language"), language);
}

} // namespace

TEST(UpdateChecker, OffersOnlyNewerSignedPackagesAndExplainsEveryRefusal)
{
    fendral::test::coreApp();
    setLanguage(QStringLiteral("en"));
    bool available = false;
    // The good row comes first: it shows that the refusals below are due to their one changed
    // field and not to the row itself.
    UpdateInfo info =
        evaluateVersionReply(QNetworkReply::NoError, rowsBody(linuxRow("1.6.0")), "1.5.1", kTrusted, &available);
    EXPECT_TRUE(available);
    EXPECT_TRUE(info.message.isEmpty());
    EXPECT_EQ(info.size, 42);
    EXPECT_TRUE(info.isMandatory);
    EXPECT_EQ(info.releaseNotes, QStringLiteral("fixes"));

    // One reply, the installed version it meets and the exact message expected.
    struct Case {
        QNetworkReply::NetworkError error;
        QByteArray body;
        QString installed;
        QString message;
    };
    QJsonObject insecure = linuxRow("1.6.0");
    insecure.insert("download_url_linux", "HTTP://x/p.tar.gz");
    QJsonObject shortDigest = linuxRow("1.6.0");
    // One digit short of 64, so it is refused for its form before the signature matters.
    shortDigest.insert("sha256_linux", kPackageDigest.left(63));
    QJsonObject unsigned_ = linuxRow("1.6.0");
    unsigned_.remove("signature_linux");
    QJsonObject noPackage = linuxRow("1.6.0");
    noPackage.remove("download_url_linux");
    QJsonObject stranger = linuxRow("1.6.0");
    // A correct signature over the right text, but made with the key that is not in kTrusted.
    stranger.insert("signature_linux", signatureFor("1.6.0", test::testSecretKey(1)));
    QJsonObject noSize = linuxRow("1.6.0");
    // The size is part of the signed text, so without it there is nothing to check the signature
    // against, and the message is the one for an unsigned package.
    noSize.remove("size_linux");
    QJsonObject otherSize = linuxRow("1.6.0");
    // The signature covers 42 bytes, so announcing 43 breaks it.
    otherSize.insert("size_linux", 43);
    QJsonObject otherDigest = linuxRow("1.6.0");
    // Still 64 hex digits, with the last one changed from 8 to 0. It passes the check of its form
    // and must be caught by the signature.
    otherDigest.insert("sha256_linux", kPackageDigest.left(63) + "0");
    QJsonObject replayed = linuxRow("1.6.0");
    // A genuine signature for 1.4.0 placed on a 1.6.0 row; it fails because the version is signed
    // too.
    replayed.insert("signature_linux", signatureFor("1.4.0"));
    const QString untrusted = QStringLiteral("The update package's signature does not come from a key this "
                                             "installation trusts. The current version is kept.");
    const Case cases[] = {
        {QNetworkReply::ConnectionRefusedError, {}, "1.5.1", "Could not fetch version information (network)."},
        {QNetworkReply::NoError, "[]", "1.5.1", "No release has been published on the server yet."},
        {QNetworkReply::NoError, "{}", "1.5.1", "Could not fetch version information."},
        {QNetworkReply::NoError, "not json", "1.5.1", "Could not fetch version information."},
        {QNetworkReply::NoError, rowsBody(linuxRow("1.5.1.0")), "1.5.1",
         "Could not fetch version information (invalid version: 1.5.1.0)."},
        {QNetworkReply::NoError, rowsBody(linuxRow("1.5.1")), "1.5.1", "Already up to date (1.5.1)."},
        {QNetworkReply::NoError, rowsBody(linuxRow("1.4.0")), "1.5.1", "Already up to date (1.5.1)."},
        {QNetworkReply::NoError, rowsBody(linuxRow("0.0.0")), "0.0.0", "Already up to date (0.0.0)."},
        {QNetworkReply::NoError, rowsBody(insecure), "1.5.1", "The update address is not secure."},
        {QNetworkReply::NoError, rowsBody(shortDigest), "1.5.1", "The update package cannot be verified (SHA-256)."},
        {QNetworkReply::NoError, rowsBody(noPackage), "1.5.1",
         "No package has been published for this operating system."},
        {QNetworkReply::NoError, rowsBody(unsigned_), "1.5.1",
         "The update package is not signed, so it cannot be verified. The current version is kept."},
        {QNetworkReply::NoError, rowsBody(noSize), "1.5.1",
         "The update package is not signed, so it cannot be verified. The current version is kept."},
        {QNetworkReply::NoError, rowsBody(otherSize), "1.5.1", untrusted},
        {QNetworkReply::NoError, rowsBody(otherDigest), "1.5.1", untrusted},
        {QNetworkReply::NoError, rowsBody(stranger), "1.5.1", untrusted},
        {QNetworkReply::NoError, rowsBody(replayed), "1.5.1", untrusted},
    };
    for (const Case& c : cases) {
        // available is still true from the good row, so the first case also proves that a refusal
        // writes false instead of leaving the variable alone.
        info = evaluateVersionReply(c.error, c.body, c.installed, kTrusted, &available);
        EXPECT_FALSE(available) << c.body.constData();
        EXPECT_EQ(info.message, c.message) << c.body.constData();
    }
    // A build without keys offers nothing, however well signed.
    info = evaluateVersionReply(QNetworkReply::NoError, rowsBody(linuxRow("1.6.0")), "1.5.1", {}, &available);
    EXPECT_FALSE(available);
    // An empty key list gives the same message as a signature from an unknown key.
    EXPECT_EQ(info.message, untrusted);
    // An installed version that does not parse counts as 0.0.0.
    evaluateVersionReply(QNetworkReply::NoError, rowsBody(linuxRow("0.0.1")), "broken", kTrusted, &available);
    EXPECT_TRUE(available);
}

TEST(UpdaterTexts, FollowsTheApplicationsLanguageAndFallsBackToTheKey)
{
    fendral::test::coreApp();
    // Upper case and a trailing space check that the stored value is normalised before it is
    // compared.
    setLanguage(QStringLiteral("EN "));
    EXPECT_EQ(updaterLanguage(), QStringLiteral("en"));
    EXPECT_EQ(uiText("upd_connecting"), QStringLiteral("Connecting..."));
    // An unknown key comes back as itself, so a missing text shows as its key and not as a blank.
    EXPECT_EQ(uiText("upd_no_such_key"), QStringLiteral("upd_no_such_key"));
    // 1572864 bytes divided by 1048576 is 1.5; the function takes megabytes, so the caller does
    // the division.
    EXPECT_EQ(formatMegabytes(1572864.0 / 1048576.0), QStringLiteral("1.5"));
    const QVariantMap map = updTextMap();
    EXPECT_EQ(map.value(QStringLiteral("upd_btn_cancel")).toString(), QStringLiteral("Cancel"));
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Guards the map against picking up keys that belong to other parts of the program.
        EXPECT_TRUE(it.key().startsWith(QLatin1String("upd_"))) << it.key().toStdString();
    }
    setLanguage(QStringLiteral("de"));
    // A language without updater texts falls back to Turkish and not to English, and the decimal
    // separator follows it: 1.5 becomes "1,5".
    EXPECT_EQ(updaterLanguage(), QStringLiteral("tr"));
    EXPECT_EQ(formatMegabytes(1.5), QStringLiteral("1,5"));
    setLanguage(QStringLiteral("it"));
    // Italian has texts of its own, so no fallback happens here, and it uses the decimal comma as
    // well.
    EXPECT_EQ(uiText("upd_btn_cancel"), QStringLiteral("Annulla"));
    EXPECT_EQ(formatMegabytes(0.5), QStringLiteral("0,5"));
}
