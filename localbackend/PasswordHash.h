#pragma once

#include <QByteArray>
#include <QString>

namespace fendral::localbackend {

// Salted, memory-hard password hashes (libsodium's Argon2id string format). Hashing costs
// about 64 MiB and a tenth of a second on purpose; call it off hot paths.

// Empty when the hash could not be computed (out of memory).
QByteArray hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QByteArray& storedHash);

// Spends the same effort as a verification, for sign-ins of unknown users, so that the
// answer time does not tell which e-mail addresses exist.
void spendVerificationEffort(const QString& password);

} // namespace fendral::localbackend
