#pragma once

#include <QString>

namespace fendral::test {

// A certificate authority of its own and a server certificate it signed for 127.0.0.1 and
// "localhost", made by the openssl program into a folder: PEM files, the server's key
// readable by its owner only. Valid for two days from now.
struct TestServerCertificate {
    QString authorityFile; // the authority's certificate, as a desktop would be given it
    QString certificateFile;
    QString keyFile;
    bool ok() const { return !certificateFile.isEmpty(); }
};

// `name` distinguishes several sets in one folder. Empty paths, with the reason, on failure.
TestServerCertificate makeTestServerCertificate(const QString& folder, const QString& name, QString* error);

} // namespace fendral::test
