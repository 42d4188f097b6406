/*
 * Builds the text that an update signature covers and checks a detached Ed25519 signature of it
 * against a list of public keys. The signer has to produce the same bytes as canonicalPackageText,
 * and parsePublicKeys turns the configured text into the raw keys that verifyPackageSignature
 * expects.
 */
#include "services/PackageSignature.h"

#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

namespace fendral::services::updates {

QByteArray canonicalPackageText(const QString& platform, const QString& version, qint64 size, const QString& sha256)
{
    // The multi-string arg() fills the markers in one pass, so a "%1" inside a version or platform
    // is not replaced again.
    return QStringLiteral("fendral-update-v1\nplatform=%1\nversion=%2\nsize=%3\nsha256=%4\n")
        .arg(platform, version, QString::number(size), sha256)
        .toUtf8();
}

SignatureCheck verifyPackageSignature(const QList<QByteArray>& publicKeys, const QByteArray& signedText,
                                      const QString& signatureBase64)
{
    QList<QByteArray> usable;
    for (const QByteArray& key : publicKeys) {
        if (key.size() == crypto_sign_PUBLICKEYBYTES) {
            usable.append(key);
        }
    }
    // Tested before the signature, so a build without keys reports NoKeys whatever the package
    // carries.
    if (usable.isEmpty()) {
        return SignatureCheck::NoKeys;
    }
    if (signatureBase64.trimmed().isEmpty()) {
        return SignatureCheck::NoSignature;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES) {
        return SignatureCheck::Malformed;
    }
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure.
    if (sodium_init() < 0) {
        return SignatureCheck::Invalid;
    }
    // One matching key is enough, which lets an old and a new key be listed side by side.
    for (const QByteArray& key : usable) {
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
                                        reinterpret_cast<const unsigned char*>(signedText.constData()),
                                        static_cast<unsigned long long>(signedText.size()),
                                        reinterpret_cast<const unsigned char*>(key.constData())) == 0) {
            return SignatureCheck::Valid;
        }
    }
    return SignatureCheck::Invalid;
}

QList<QByteArray> parsePublicKeys(const QString& configured)
{
    QList<QByteArray> keys;
    const QStringList parts = configured.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (QString part : parts) {
        // Blanks go before decoding because the strict base64 option rejects them; a key wrapped
        // over two lines still decodes.
        part.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded = QByteArray::fromBase64Encoding(part.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == crypto_sign_PUBLICKEYBYTES) {
            keys.append(decoded.decoded);
        }
    }
    return keys;
}

} // namespace fendral::services::updates
