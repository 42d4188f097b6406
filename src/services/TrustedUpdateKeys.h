#pragma once

#include <QByteArray>
#include <QList>

namespace fendral::services::updates {

// The Ed25519 public keys this build accepts package signatures from (two, so that a key
// can be replaced without a gap). Set when a program is built (TrustedUpdateKeys.cpp.in,
// configured into each program, never into a library); none means every package is refused.
QList<QByteArray> trustedUpdateKeys();

} // namespace fendral::services::updates
