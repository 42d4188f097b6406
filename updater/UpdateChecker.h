#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace fendral::updater {

// The verdict of one version query.
struct UpdateInfo {
    QString version; // "version_number" as received
    QString downloadUrl;
    QString releaseNotes;
    QString sha256; // trimmed, lower-case
    bool isInstaller = false;
    bool isMandatory = false;
    QString message; // for the user when no update is offered; empty when one is
    qint64 size = -1; // bytes, as the row gives it
    QString signature; // base64, as the row gives it
    bool untrustedSignature = false; // refused: signed by no trusted key, or over another package
};

// Reads the reply of the "app_versions" query: whether the newest published version is
// newer than `installed` and has a package this platform can download and install: its size
// and digest given and its signature made by one of `publicKeys` (raw Ed25519 keys). Pure.
UpdateInfo evaluateVersionReply(QNetworkReply::NetworkError error, const QByteArray& body, const QString& installed,
                                const QList<QByteArray>& publicKeys, bool* available);

// Asks the backend for the newest published version once. GUI thread.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(QString apiBaseUrl, QString anonKey, QList<QByteArray> publicKeys, QObject* parent = nullptr);

    // Sends the query and returns; onResult runs once on this thread when the reply came
    // (never when none comes: the caller's watchdog ends the program then).
    void check(std::function<void(bool available, const UpdateInfo& info)> onResult);

private:
    QString apiBaseUrl_;
    QString anonKey_;
    QList<QByteArray> publicKeys_;
    QNetworkAccessManager* network_;
};

// Command line: whether the exact argument is present; the argument after the first
// occurrence of `name`, trimmed, empty when absent, last, empty or starting with "-".
bool hasArgument(const QString& name);
QString argumentValue(const QString& name);

// The installed version: "0.0.0" with --force or --repair; else --current; else
// "version.txt" in the installation folder; else the install record; else "0.0.0".
QString installedVersion();
// The installation folder: --install-dir when it exists; this program's folder when the
// application is there; the install record's folder when the application is there; this
// program's folder.
QString resolveInstallDir();

} // namespace fendral::updater
