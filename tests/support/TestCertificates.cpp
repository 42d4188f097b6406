/*
 * Builds a short-lived TLS certificate set by running the openssl program three times. The first
 * run makes a self-signed authority, the second a server key with its signing request, and the
 * third signs that request with the authority's key. The runs hand their results on as files in
 * the caller's folder, so their order matters. The first failure ends the chain, fills the
 * caller's error text and gives back empty paths.
 */
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace fendral::test {

namespace {

// Blocks until openssl ends or 30 seconds pass. On failure error is written without a null check,
// so callers must pass a valid string; on success it is left untouched.
bool runOpenssl(const QStringList& arguments, QString* error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // When openssl cannot be started the wait returns false and errorString() holds the reason;
    // when it ran and refused, the reason is in its merged output, so the message joins both. The
    // exit status is tested before the exit code, which means nothing after a crash.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
        return false;
    }
    return true;
}

} // namespace

TestServerCertificate makeTestServerCertificate(const QString& folder, const QString& name, QString* error)
{
    const QDir dir(folder);
    const QString authorityKey = dir.filePath(name + QStringLiteral("-ca.key"));
    const QString authority = dir.filePath(name + QStringLiteral("-ca.pem"));
    const QString key = dir.filePath(name + QStringLiteral("-server.key"));
    const QString request = dir.filePath(name + QStringLiteral("-server.csr"));
    const QString certificate = dir.filePath(name + QStringLiteral("-server.pem"));
    const QString extensions = dir.filePath(name + QStringLiteral("-server.ext"));
    QFile extensionFile(extensions);
    // The extensions go into a file because the signing step reads them through -extfile. Both
    // names are listed since clients match an address against IP entries and a host name against
    // DNS entries.
    if (!extensionFile.open(QIODevice::WriteOnly) ||
        extensionFile.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                            "subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0) {
        *error = QStringLiteral("cannot write %1").arg(extensions);
        return {};
    }
    // Closing flushes the buffered text to disk before openssl opens the file by name.
    extensionFile.close();
    // With -nodes the keys are written without a passphrase, so openssl never stops to ask for
    // one.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                        QStringList{QStringLiteral("-keyout"), authorityKey, QStringLiteral("-out"), authority,
                                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                    QStringLiteral("/CN=%1 test authority").arg(name), QStringLiteral("-addext"),
                                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    error) ||
        !runOpenssl(QStringList{QStringLiteral("req")} + ecKey +
                        QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    error) ||
        !runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                     QStringLiteral("-CA"), authority, QStringLiteral("-CAkey"), authorityKey,
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), extensions},
                    error)) {
        return {};
    }
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return TestServerCertificate{authority, certificate, key};
}

} // namespace fendral::test
