/*
 * Checks how a package signature is verified and how the configured public keys are read. A
 * signature covers the canonical text built from platform, version, size and digest, so the tests
 * sign one text and then vary either the key or the text. The results are distinct values, which
 * lets a caller tell absent keys, an absent signature, an unreadable one and a wrong one apart.
 */
#include "services/PackageSignature.h"

#include "TestSigning.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::services::updates;

namespace {

// 64 hex digits, the length of a SHA-256 digest.
const QString kDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

} // namespace

TEST(PackageSignature, AcceptsEitherTrustedKeyAndNothingElse)
{
    const QByteArray text =
        canonicalPackageText(QStringLiteral("linux-x86_64"), QStringLiteral("1.6.0"), 1234, kDigest);
    // The second key must work as well as the first, so verification cannot stop at the first key
    // that fails.
    const QList<QByteArray> keys{test::testPublicKey(0), test::testPublicKey(1)};
    EXPECT_EQ(verifyPackageSignature(keys, text, test::signText(text, test::testSecretKey(0))), SignatureCheck::Valid);
    EXPECT_EQ(verifyPackageSignature(keys, text, test::signText(text, test::testSecretKey(1))), SignatureCheck::Valid);

    // Another key, or the right key over any other version, size, digest or platform.
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    // libsodium must be initialised before use; the testSecretKey calls above have done that.
    crypto_sign_keypair(otherPublic, otherSecret);
    const QByteArray strangerKey(reinterpret_cast<const char*>(otherSecret), int(sizeof otherSecret));
    EXPECT_EQ(verifyPackageSignature(keys, text, test::signText(text, strangerKey)), SignatureCheck::Invalid);
    const QByteArray variants[] = {
        canonicalPackageText(QStringLiteral("linux-x86_64"), QStringLiteral("1.4.0"), 1234, kDigest),
        canonicalPackageText(QStringLiteral("linux-x86_64"), QStringLiteral("1.6.0"), 1235, kDigest),
        canonicalPackageText(QStringLiteral("windows-x86_64"), QStringLiteral("1.6.0"), 1234, kDigest),
        canonicalPackageText(QStringLiteral("linux-x86_64"), QStringLiteral("1.6.0"), 1234,
                             QString(kDigest).replace(0, 1, QStringLiteral("0"))),
    };
    // Each variant differs from the signed text in one field, such as 1235 bytes for 1234, while
    // the signature stays that of the original text.
    for (const QByteArray& other : variants) {
        EXPECT_EQ(verifyPackageSignature(keys, other, test::signText(text, test::testSecretKey(0))),
                  SignatureCheck::Invalid)
            << other.constData();
    }
}

TEST(PackageSignature, FailsClosedWithoutKeysOrSignature)
{
    const QByteArray text = canonicalPackageText(QStringLiteral("linux-x86_64"), QStringLiteral("1.6.0"), 1, kDigest);
    const QString signature = test::signText(text, test::testSecretKey(0));
    // Missing keys are reported even though the signature itself is good.
    EXPECT_EQ(verifyPackageSignature({}, text, signature), SignatureCheck::NoKeys);
    // Five bytes cannot be an Ed25519 public key, which has 32, so the list counts as having no
    // usable key.
    EXPECT_EQ(verifyPackageSignature({QByteArray("short")}, text, signature), SignatureCheck::NoKeys);
    EXPECT_EQ(verifyPackageSignature({test::testPublicKey()}, text, QString()), SignatureCheck::NoSignature);
    EXPECT_EQ(verifyPackageSignature({test::testPublicKey()}, text, QStringLiteral("not base64 !")),
              SignatureCheck::Malformed);
    // Correct base64, but it decodes to 3 bytes where an Ed25519 signature has 64.
    EXPECT_EQ(verifyPackageSignature({test::testPublicKey()}, text, QStringLiteral("AAAA")), SignatureCheck::Malformed);
}

TEST(PackageSignature, ParsesConfiguredKeys)
{
    const QString one = QString::fromLatin1(test::testPublicKey(0).toBase64());
    const QString two = QString::fromLatin1(test::testPublicKey(1).toBase64());
    EXPECT_EQ(parsePublicKeys(one + QStringLiteral(" , ") + two).size(), 2);
    // Empty pieces and text that is no key are skipped without losing the good keys around them,
    // and the order is kept.
    EXPECT_EQ(parsePublicKeys(one + QStringLiteral(";;garbage;") + two),
              (QList<QByteArray>{test::testPublicKey(0), test::testPublicKey(1)}));
    EXPECT_TRUE(parsePublicKeys(QString()).isEmpty());
}
