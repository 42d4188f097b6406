#pragma once

#include <QByteArray>
#include <QList>

namespace fendral::updater {

// The Ed25519 public keys this build accepts package signatures from (two, so that a key
// can be replaced without a gap). Set when the program is built; none means every package
// is refused.
QList<QByteArray> trustedUpdateKeys();

} // namespace fendral::updater
