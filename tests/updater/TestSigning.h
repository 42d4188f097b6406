#pragma once

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <cstring>

namespace fendral::test {

// Signing keys of the tests only: the program built for the tests (FendralUpdateCheckForTests)
// trusts their public halves, the real program never does.
inline QByteArray testSecretKey(int which = 0)
{
    unsigned char seed[crypto_sign_SEEDBYTES] = {};
    const char* text = which == 0 ? "fendral-updater-test-key-only!!" : "fendral-updater-test-key-two!!!";
    std::memcpy(seed, text, std::strlen(text));
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    if (sodium_init() < 0) {
        return {};
    }
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    return QByteArray(reinterpret_cast<const char*>(secretKey), int(sizeof secretKey));
}

inline QByteArray testPublicKey(int which = 0)
{
    return testSecretKey(which).mid(crypto_sign_SEEDBYTES);
}

// Base64 Ed25519 signature of `text` with the secret key.
inline QString signText(const QByteArray& text, const QByteArray& secretKey)
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.constData()),
                         static_cast<unsigned long long>(text.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), int(sizeof signature)).toBase64());
}

} // namespace fendral::test
