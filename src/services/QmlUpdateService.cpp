#include "services/QmlUpdateService.h"

#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"
#include "services/ApplicationVersion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace fendral::services {

QmlUpdateService::QmlUpdateService(QNetworkAccessManager* networkManager, std::function<bool()> autoCheckAllowed,
                                   QObject* parent)
    : QObject(parent)
    , networkManager_(networkManager)
    , autoCheckAllowed_(std::move(autoCheckAllowed))
{
    periodicTimer_ = new QTimer(this);
    periodicTimer_->setInterval(kPeriodicCheckMs);
    connect(periodicTimer_, &QTimer::timeout, this, &QmlUpdateService::checkForUpdateNow);
    periodicTimer_->start();
}

void QmlUpdateService::checkForUpdate()
{
    const bool forced = forceNextCheck_;
    forceNextCheck_ = false;
    if (!forced && autoCheckAllowed_ && !autoCheckAllowed_()) {
        core::logging::LogManager::instance().log(QStringLiteral("update_check"),
                                                  {{QStringLiteral("result"), QStringLiteral("disabled")}});
        emit updateCheckFinished(false, QStringLiteral("disabled"));
        return;
    }
    // No client for the release list is built in yet: say so instead of claiming that a
    // server could not be reached.
    core::logging::LogManager::instance().log(QStringLiteral("update_check"),
                                              {{QStringLiteral("result"), QStringLiteral("unavailable")}});
    QMetaObject::invokeMethod(
        this, [this]() { emit updateCheckFinished(false, QStringLiteral("unavailable")); }, Qt::QueuedConnection);
}

void QmlUpdateService::checkForUpdateNow()
{
    forceNextCheck();
    checkForUpdate();
}

void QmlUpdateService::checkVersionGate()
{
    core::logging::LogManager::instance().log(QStringLiteral("version_gate"),
                                              {{QStringLiteral("result"), QStringLiteral("unreachable")},
                                               {QStringLiteral("severity"), QStringLiteral("warn")},
                                               {QStringLiteral("error"), QStringLiteral("release list not reachable")},
                                               {QStringLiteral("current"), currentVersion()}});
}

void QmlUpdateService::startUpdate(bool repair)
{
    const QString updater = updaterPath();
    if (updater.isEmpty()) {
        core::logging::LogManager::instance().log(QStringLiteral("update_start"),
                                                  {{QStringLiteral("result"), QStringLiteral("updaterMissing")},
                                                   {QStringLiteral("severity"), QStringLiteral("warn")},
                                                   {QStringLiteral("current"), currentVersion()}});
        emit errorOccurred(core::Lang::s("dlg_update_updater_not_found"));
        return;
    }
    if (repair && !(confirm_ && confirm_(core::Lang::s("dlg_update_repair_confirm")))) {
        return;
    }
    QStringList arguments{QStringLiteral("--current"), currentVersion()};
    if (repair)
        arguments << QStringLiteral("--force");
    arguments << QStringLiteral("--install-dir") << QCoreApplication::applicationDirPath();
    const bool started = QProcess::startDetached(updater, arguments);
    core::logging::LogManager::instance().log(
        QStringLiteral("update_start"),
        {{QStringLiteral("result"), started ? QStringLiteral("started") : QStringLiteral("launchFailed")},
         {QStringLiteral("severity"), started ? QStringLiteral("info") : QStringLiteral("warn")},
         {QStringLiteral("current"), currentVersion()},
         {QStringLiteral("repair"), repair ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("gate"), versionGateBlocked_ ? QStringLiteral("true") : QStringLiteral("false")}});
    if (started) {
        QTimer::singleShot(800, QCoreApplication::instance(), []() { QCoreApplication::quit(); });
    } else {
        emit errorOccurred(core::Lang::s("dlg_update_updater_launch_failed"));
    }
}

QString QmlUpdateService::currentVersion()
{
    return kApplicationVersion;
}

QString QmlUpdateService::downloadPageUrl() const
{
    return QString();
}

QString QmlUpdateService::updaterPath()
{
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("FendralUpdateCheck.exe"));
    return QFileInfo::exists(path) ? path : QString();
}

bool QmlUpdateService::updaterAvailable()
{
    return !updaterPath().isEmpty();
}

} // namespace fendral::services
