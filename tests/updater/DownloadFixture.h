#pragma once

// A download set up as the update checker sets one up, in a temporary folder of the test's
// own (an installation holding an old program, a state folder, a folder for the run's files),
// speaking the language given, and a server that stalls part way through a package.

#include "Downloader.h"
#include "TestPackages.h"
#include "TestSigning.h"
#include "services/PackageSignature.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QList>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>

namespace fendral::test {

class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        coreApp();
        speak(QStringLiteral("en"));
        settings_.publicKeys = {testPublicKey()};
        settings_.platform = QStringLiteral("linux-x86_64");
        settings_.installDir = root_.filePath(QStringLiteral("install"));
        settings_.stateFolder = root_.filePath(QStringLiteral("state"));
        settings_.appLockFile = root_.filePath(QStringLiteral("state/fendral.lock"));
        settings_.tempRoot = root_.filePath(QStringLiteral("tmp"));
        QDir().mkpath(settings_.tempRoot);
        ASSERT_TRUE(writeFile(settings_.installDir + QStringLiteral("/QFendralApp"), "old"));
    }

    // The language the updater's texts are read in (the application's setting).
    static void speak(const QString& language)
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("FendralLabs"),
                  QStringLiteral("Fendral"))
            .setValue(QStringLiteral("ui/language"), language);
    }

    // The package of these bytes at the address, signed with the key for this platform.
    updater::UpdateInfo signedInfo(const QString& url, const QByteArray& bytes,
                                   const QByteArray& secretKey = testSecretKey()) const
    {
        updater::UpdateInfo info;
        info.version = QStringLiteral("1.6.0");
        info.downloadUrl = url;
        info.size = bytes.size();
        info.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        info.signature =
            signText(services::updates::canonicalPackageText(settings_.platform, info.version, info.size, info.sha256),
                     secretKey);
        return info;
    }

    QTemporaryDir root_;
    updater::DownloadSettings settings_;
};

// A loopback server that answers every request with the first 2 bytes of a 7-byte package
// ("package") and then sends nothing, keeping the connection open.
class StalledPackageServer {
public:
    StalledPackageServer()
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
            QTcpSocket* socket = server_.nextPendingConnection();
            held_.append(socket);
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\npa");
            // Then a byte at a time, and never the last one: the client sees the transfer
            // under way before it stalls.
            for (int k = 1; k <= 4; ++k)
                QTimer::singleShot(150 * k, socket, [socket]() { socket->write("c"); });
        });
    }

    bool listening() const { return server_.isListening(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/p.tar.gz").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QList<QTcpSocket*> held_;
};

} // namespace fendral::test
