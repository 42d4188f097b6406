#include "PasswordHash.h"

#include <sodium.h>

namespace fendral::localbackend {

QByteArray hashPassword(const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, utf8.constData(), std::size_t(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return QByteArray();
    }
    return QByteArray(hashed);
}

bool verifyPassword(const QString& password, const QByteArray& storedHash)
{
    if (storedHash.isEmpty() || storedHash.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(storedHash.constData(), utf8.constData(), std::size_t(utf8.size())) == 0;
}

void spendVerificationEffort(const QString& password)
{
    static const QByteArray decoy = hashPassword(QStringLiteral("decoy password that matches nothing"));
    verifyPassword(password, decoy);
}

} // namespace fendral::localbackend
