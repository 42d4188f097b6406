#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Authenticity of an update package: an Ed25519 signature (libsodium) over a canonical text
// that names the platform, the version, the size and the SHA-256 of the package, checked
// against the public keys built into the program. A digest alone, taken from the same row
// as the download address, proves nothing about who published it; the signature does, and
// binding the version into the signed text keeps an old signed package from being replayed
// as a newer one. Thread-safe.

namespace fendral::services::updates {

// "fendral-update-v1\nplatform=<p>\nversion=<v>\nsize=<n>\nsha256=<hex>\n", UTF-8.
QByteArray canonicalPackageText(const QString& platform, const QString& version, qint64 size, const QString& sha256);

enum class SignatureCheck {
    Valid,
    NoKeys, // no public key built in: nothing can be accepted
    NoSignature,
    Malformed, // not base64 of 64 bytes
    Invalid, // made by no trusted key, or over another text
};

// publicKeys: raw 32-byte Ed25519 public keys (others are ignored).
SignatureCheck verifyPackageSignature(const QList<QByteArray>& publicKeys, const QByteArray& signedText,
                                      const QString& signatureBase64);

// Public keys from a build setting: base64 texts separated by "," or ";", blanks ignored;
// entries that do not decode to 32 bytes are dropped.
QList<QByteArray> parsePublicKeys(const QString& configured);

} // namespace fendral::services::updates
