#pragma once

#include <QByteArray>
#include <QString>

namespace fendral::localbackend {

// Creates the folder (and its parents) if needed and restricts it to its owner.
// Returns false with a reason when it cannot be created.
bool ensurePrivateFolder(const QString& path, QString* error);

// Reads the secret stored in `path`, or, when the file does not exist, generates `bytes`
// random bytes, stores them (base64url, owner read/write only, never overwriting a file
// that appeared meanwhile) and returns them. A file readable by others is narrowed to its
// owner first. Returns an empty array with a reason on failure.
QByteArray loadOrCreateSecret(const QString& path, int bytes, QString* error);

// The content of a secret the server is given (a key, a password), which must exist, not
// be empty and be readable by its owner only; empty with a reason otherwise.
QByteArray readOwnerOnlyFile(const QString& path, QString* error);

// Constant-time comparison of two secrets of any length.
bool secretsEqual(const QByteArray& a, const QByteArray& b);

// Random bytes from the operating system, as base64url without padding.
QByteArray randomToken(int bytes);

} // namespace fendral::localbackend
