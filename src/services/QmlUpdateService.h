#pragma once

#include "services/BackendRequests.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace fendral::services {

// Update state for the QML screens: whether a newer version is published (the newest row of
// the backend table "app_versions" with a package this platform can download, whose size
// and digest are given and whose signature verifies against the trusted keys),
// the version gate that blocks sign-in on an outdated build, and the hand-over to the update
// checker program "FendralUpdateCheck" beside the application. A check runs when asked and
// every 4 hours. The QML screens reach the process's instance as the singleton
// "UpdateService" of "FendralBridge". GUI thread only.
class QmlUpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(bool updateMandatory READ updateMandatory NOTIFY updateMandatoryChanged)
    Q_PROPERTY(bool versionGateBlocked READ versionGateBlocked NOTIFY versionGateBlockedChanged)
public:
    static constexpr int kPeriodicCheckMs = 4 * 60 * 60 * 1000;
    static constexpr int kCheckTimeoutMs = 20000;
    static constexpr int kGateTimeoutMs = 15000;

    QmlUpdateService(QNetworkAccessManager* networkManager, std::function<bool()> autoCheckAllowed,
                     QObject* parent = nullptr);

    bool updateAvailable() const { return updateAvailable_; }
    QString latestVersion() const { return latestVersion_; }
    bool updateMandatory() const { return updateMandatory_; }
    bool versionGateBlocked() const { return versionGateBlocked_; }

    // Asks the user to confirm a question (the text already translated); the user interface
    // supplies it. Without one, a repair that needs confirmation does not start.
    using ConfirmPrompt = std::function<bool(const QString& question)>;
    void setConfirmPrompt(ConfirmPrompt prompt) { confirm_ = std::move(prompt); }

    // The Ed25519 public keys a package's signature must verify against before the update is
    // offered; none (the default) offers nothing.
    void setTrustedKeys(QList<QByteArray> keys) { trustedKeys_ = std::move(keys); }

    // The backend asked; by default the configured one (BackendConfig).
    void setBackend(BackendConnection backend) { backend_ = std::move(backend); }

    // The next checkForUpdate runs even when the launch preference is off.
    void forceNextCheck() { forceNextCheck_ = true; }

    Q_INVOKABLE void checkForUpdate();
    // The check the user asks for: it runs even when the launch preference is off.
    Q_INVOKABLE void checkForUpdateNow();
    void checkVersionGate();
    Q_INVOKABLE void startUpdate(bool repair);

    static QString currentVersion();
    QString downloadPageUrl() const;
    static QString updaterPath();
    static bool updaterAvailable();

signals:
    void updateAvailableChanged();
    void latestVersionChanged();
    void updateMandatoryChanged();
    void versionGateBlockedChanged();
    void updateCheckFinished(bool hasUpdate, QString reason);
    void errorOccurred(QString error);

private:
    QNetworkReply* requestNewestVersion(int timeoutMs);
    void finishCheck(QNetworkReply* reply);
    void finishGate(QNetworkReply* reply);

    // Why the newest row's package for this platform cannot be installed ("noArtifact",
    // "unverified"); empty when it can.
    QString packageProblem(const QJsonObject& row) const;

    QNetworkAccessManager* networkManager_;
    QList<QByteArray> trustedKeys_;
    std::function<bool()> autoCheckAllowed_;
    BackendConnection backend_;
    ConfirmPrompt confirm_;
    bool updateAvailable_ = false;
    QString latestVersion_;
    bool updateMandatory_ = false;
    bool versionGateBlocked_ = false;
    bool forceNextCheck_ = false;
    QTimer* periodicTimer_ = nullptr;
};

} // namespace fendral::services
