/*
 * Reads and checks the whole file before touching the process-wide TLS configuration, so that a
 * failure leaves it as it was.
 */
#include "services/BackendTrust.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace fendral::services {

core::Result<int> trustBackendCertificateAuthorities(const QString& pemFile)
{
    if (pemFile.isEmpty()) {
        return core::Result<int>::success(0);
    }
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return core::Result<int>::failure("sys_backend_ca_file_unreadable");
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    for (const QSslCertificate& authority : authorities) {
        if (authority.isNull()) {
            return core::Result<int>::failure("sys_backend_ca_file_unreadable");
        }
    }
    // A readable file without any PEM certificate gives an empty list, which is a failure and not
    // a success with 0.
    if (authorities.isEmpty()) {
        return core::Result<int>::failure("sys_backend_ca_file_unreadable");
    }
    // Works on a copy of the current default, so authorities already in it are kept.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return core::Result<int>::success(int(authorities.size()));
}

} // namespace fendral::services
