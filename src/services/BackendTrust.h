#pragma once

#include "core/Result.h"

#include <QString>

namespace fendral::services {

// Makes every https connection of this process trust the certificate authorities in a PEM
// file as well as the system's trust store: how a desktop accepts the certificate of its
// clinic's own server. Every QNetworkAccessManager uses Qt's default TLS configuration, which
// this extends; call it before the first request. Gives the number of certificates added.
// An empty path changes nothing (0). A file that cannot be read or holds no valid
// certificate fails with "sys_backend_ca_file_unreadable" and changes nothing.
core::Result<int> trustBackendCertificateAuthorities(const QString& pemFile);

} // namespace fendral::services
