/*
 * Asks the backend for its newest release row and turns the answer into either an update offer or
 * a version gate, then hands installation to a separate updater program. Both checks share one
 * request builder and one package test, but they treat the outcome differently: the update check
 * reports each result through updateCheckFinished, while the gate check only logs unless it has to
 * block. Replies are handled asynchronously, so a check returns before its result is known. The
 * offer, the latest version and the gate flag live in members that outlast a single check.
 * Starting an update doesn't depend on a check having run.
 */
#include "services/QmlUpdateService.h"

#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"
#include "services/ApplicationVersion.h"
#include "services/BackendConfig.h"
#include "services/PackageSignature.h"
#include "services/UpdateRelease.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSysInfo>
#include <QTimer>

namespace fendral::services {

// The backend address and key are copied once here, so a later configuration change does not reach
// an existing service. The network manager is used without a null check and must stay alive while
// checks can be started.
QmlUpdateService::QmlUpdateService(QNetworkAccessManager* networkManager, std::function<bool()> autoCheckAllowed,
                                   QObject* parent)
    : QObject(parent)
    , networkManager_(networkManager)
    , autoCheckAllowed_(std::move(autoCheckAllowed))
    , backend_{QString::fromStdString(BackendConfig::instance().apiBaseUrl),
               QString::fromStdString(BackendConfig::instance().anonKey)}
{
    // Constructing the service sends no request by itself. The first periodic check comes one full
    // interval after the timer starts, so a check at startup needs an explicit call.
    periodicTimer_ = new QTimer(this);
    periodicTimer_->setInterval(kPeriodicCheckMs);
    connect(periodicTimer_, &QTimer::timeout, this, &QmlUpdateService::checkForUpdateNow);
    periodicTimer_->start();
}

void QmlUpdateService::checkForUpdate()
{
    // The force flag is read and cleared before anything else, so one forceNextCheck() covers
    // exactly one call and can't leak into the next.
    const bool forced = forceNextCheck_;
    forceNextCheck_ = false;
    if (!forced && autoCheckAllowed_ && !autoCheckAllowed_()) {
        core::logging::LogManager::instance().log(QStringLiteral("update_check"),
                                                  {{QStringLiteral("result"), QStringLiteral("disabled")}});
        // This answer is emitted before checkForUpdate() returns, unlike the network results, so
        // listeners must be connected before the call. An unset autoCheckAllowed_ counts as
        // permission and never gets here.
        emit updateCheckFinished(false, QStringLiteral("disabled"));
        return;
    }
    QNetworkReply* reply = requestNewestVersion(kCheckTimeoutMs);
    // Passing this as the context object drops the connection if the service is destroyed first,
    // so the lambda can't run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { finishCheck(reply); });
}

namespace {

using core::logging::LogManager;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The newest row of a reply body; false when the body is not a non-empty JSON array.
bool newestRow(const QByteArray& body, QJsonObject* row)
{
    // A body that is not valid JSON gives a null document, which fails the array test. An array
    // whose first element is not an object still returns true, with an empty row, so callers must
    // check the fields they need.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty()) {
        return false;
    }
    *row = document.array().first().toObject();
    return true;
}

} // namespace

// Returns an empty string when the row's package can be installed here, otherwise the result code
// that callers log, and that finishCheck also emits. Usability is tested first, so the signature
// is only computed for a package that was actually found for this platform.
QString QmlUpdateService::packageProblem(const QJsonObject& row) const
{
    const updates::PackagePlatform platform = updates::currentPlatform();
    const updates::PackageChoice package = updates::pickPackage(row, platform);
    if (!updates::isUsablePackage(package)) {
        return QStringLiteral("noArtifact");
    }
    const QString version = row.value(QStringLiteral("version_number")).toString();
    // The signed text binds platform name, version, size and hash together. A signature made for
    // one version or platform therefore does not verify when copied to a row for another.
    const QByteArray signedText = updates::canonicalPackageText(platform.name, version, package.size, package.sha256);
    // Any outcome other than Valid counts as unverified, so a new SignatureCheck value is refused
    // by default.
    if (updates::verifyPackageSignature(trustedKeys_, signedText, package.signature) !=
        updates::SignatureCheck::Valid) {
        return QStringLiteral("unverified");
    }
    return QString();
}

// Newest means most recently created, not highest numbered: if 3.0 is published and then 2.1, the
// single row returned is 2.1. The anon key fills both credential arguments, so a check works
// without a signed-in user.
QNetworkReply* QmlUpdateService::requestNewestVersion(int timeoutMs)
{
    QNetworkRequest request = backend::acceptJsonRequest(
        backend::endpointUrl(backend_.apiBaseUrl,
                             QStringLiteral("/rest/v1/app_versions?select=*&order=created_at.desc&limit=1")),
        backend_.anonKey, backend_.anonKey);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A transfer that stalls this long is aborted and still emits finished with an error, so
    // callers need no timer of their own.
    request.setTransferTimeout(timeoutMs);
    return networkManager_->get(request);
}

void QmlUpdateService::finishCheck(QNetworkReply* reply)
{
    // Deletion is deferred to the event loop, so the reply stays readable for the rest of this
    // function on every return path.
    reply->deleteLater();
    const QString current = currentVersion();
    if (reply->error() != QNetworkReply::NoError) {
        LogManager::instance().log(QStringLiteral("update_check"),
                                   {{QStringLiteral("result"), QStringLiteral("network")},
                                    {QStringLiteral("severity"), QStringLiteral("warn")},
                                    {QStringLiteral("error"), reply->errorString()}});
        emit updateCheckFinished(false, QStringLiteral("network"));
        return;
    }
    // readAll() drains the reply, so the body is kept for the two parses that follow.
    const QByteArray body = reply->readAll();
    // The server answered with no release at all: nothing published yet, not a failure to read.
    if (const QJsonDocument listed = QJsonDocument::fromJson(body); listed.isArray() && listed.array().isEmpty()) {
        LogManager::instance().log(
            QStringLiteral("update_check"),
            {{QStringLiteral("result"), QStringLiteral("noRelease")}, {QStringLiteral("current"), current}});
        emit updateCheckFinished(false, QStringLiteral("noRelease"));
        return;
    }
    QJsonObject row;
    const bool hasRow = newestRow(body, &row);
    const QString server = row.value(QStringLiteral("version_number")).toString();
    // Here "[]" has already been handled as noRelease. A non-array body, or "[{}]" with no
    // version_number, ends up as noData.
    if (!hasRow || server.isEmpty()) {
        LogManager::instance().log(QStringLiteral("update_check"),
                                   {{QStringLiteral("result"), QStringLiteral("noData")},
                                    {QStringLiteral("severity"), QStringLiteral("warn")}});
        emit updateCheckFinished(false, QStringLiteral("noData"));
        return;
    }
    // packageProblem() below runs even when the version is not newer, because the if statement's
    // initializer is evaluated first; its result then has no effect.
    const bool newer = updates::isNewerVersion(server, current);
    // Only a package this program could install is offered.
    if (const QString problem = packageProblem(row); newer && !problem.isEmpty()) {
        LogManager::instance().log(QStringLiteral("update_check"),
                                   {{QStringLiteral("result"), problem},
                                    {QStringLiteral("severity"), QStringLiteral("warn")},
                                    {QStringLiteral("server"), server},
                                    {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}});
        // An offer from an earlier check is withdrawn, since the newest row can no longer be
        // installed here.
        if (updateAvailable_) {
            updateAvailable_ = false;
            emit updateAvailableChanged();
        }
        emit updateCheckFinished(false, problem);
        return;
    }
    if (newer) {
        const bool mandatory = row.value(QStringLiteral("is_mandatory")).toBool(false);
        const bool wasAvailable = updateAvailable_;
        // All three members are set before any signal goes out, so a slot reacting to one signal
        // reads matching values from the others. Availability is announced only when it changes,
        // the other two on each successful offer.
        latestVersion_ = server;
        updateMandatory_ = mandatory;
        updateAvailable_ = true;
        emit latestVersionChanged();
        emit updateMandatoryChanged();
        if (!wasAvailable) {
            emit updateAvailableChanged();
        }
        LogManager::instance().log(QStringLiteral("update_check"),
                                   {{QStringLiteral("result"), QStringLiteral("available")},
                                    {QStringLiteral("current"), current},
                                    {QStringLiteral("server"), server},
                                    {QStringLiteral("mandatory"), boolText(mandatory)}});
        emit updateCheckFinished(true, QStringLiteral("available"));
        return;
    }
    // An earlier offer can become stale, for example when its row was removed and the newest
    // remaining one is not above the running version.
    if (updateAvailable_) {
        updateAvailable_ = false;
        emit updateAvailableChanged();
    }
    LogManager::instance().log(QStringLiteral("update_check"), {{QStringLiteral("result"), QStringLiteral("upToDate")},
                                                                {QStringLiteral("current"), current},
                                                                {QStringLiteral("server"), server}});
    emit updateCheckFinished(false, QStringLiteral("upToDate"));
}

// The gate fails open: an unreachable server, an unreadable body or an unusable package leaves the
// gate flag as it was. No path here emits updateCheckFinished, so the outcome shows only in the
// log and the gate signals.
void QmlUpdateService::finishGate(QNetworkReply* reply)
{
    reply->deleteLater();
    const QString current = currentVersion();
    if (reply->error() != QNetworkReply::NoError) {
        LogManager::instance().log(QStringLiteral("version_gate"),
                                   {{QStringLiteral("result"), QStringLiteral("unreachable")},
                                    {QStringLiteral("severity"), QStringLiteral("warn")},
                                    {QStringLiteral("error"), reply->errorString()},
                                    {QStringLiteral("current"), current}});
        return;
    }
    QJsonObject row;
    if (!newestRow(reply->readAll(), &row)) {
        LogManager::instance().log(QStringLiteral("version_gate"),
                                   {{QStringLiteral("result"), QStringLiteral("noData")},
                                    {QStringLiteral("severity"), QStringLiteral("warn")}});
        return;
    }
    const QString server = row.value(QStringLiteral("version_number")).toString();
    if (!updates::isNewerVersion(server, current)) {
        LogManager::instance().log(QStringLiteral("version_gate"),
                                   {{QStringLiteral("result"), QStringLiteral("upToDate")},
                                    {QStringLiteral("current"), current},
                                    {QStringLiteral("server"), server}});
        return;
    }
    // A newer version that this platform cannot download and verify never locks anyone out.
    if (const QString problem = packageProblem(row); !problem.isEmpty()) {
        LogManager::instance().log(QStringLiteral("version_gate"),
                                   {{QStringLiteral("result"), problem},
                                    {QStringLiteral("severity"), QStringLiteral("warn")},
                                    {QStringLiteral("current"), current},
                                    {QStringLiteral("server"), server},
                                    {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}});
        return;
    }
    // The version is stored and announced before the gate flag, so a slot on
    // versionGateBlockedChanged can already show which version is required.
    latestVersion_ = server;
    emit latestVersionChanged();
    if (!versionGateBlocked_) {
        versionGateBlocked_ = true;
        emit versionGateBlockedChanged();
    }
    LogManager::instance().log(QStringLiteral("version_gate"), {{QStringLiteral("result"), QStringLiteral("blocked")},
                                                                {QStringLiteral("severity"), QStringLiteral("warn")},
                                                                {QStringLiteral("current"), current},
                                                                {QStringLiteral("server"), server}});
}

void QmlUpdateService::checkForUpdateNow()
{
    // Must come before checkForUpdate(), which consumes the flag.
    forceNextCheck();
    checkForUpdate();
}

void QmlUpdateService::checkVersionGate()
{
    QNetworkReply* reply = requestNewestVersion(kGateTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { finishGate(reply); });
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
    // A repair needs a positive answer: with no confirm_ callback set, or a refusal, it ends
    // silently without launching or reporting an error. An ordinary update skips the question.
    if (repair && !(confirm_ && confirm_(core::Lang::s("dlg_update_repair_confirm")))) {
        return;
    }
    // Arguments go as a list, so an install path with spaces stays one argument. A repair yields
    // --current, the version, --force, --install-dir and the directory, in that order.
    QStringList arguments{QStringLiteral("--current"), currentVersion()};
    if (repair)
        arguments << QStringLiteral("--force");
    arguments << QStringLiteral("--install-dir") << QCoreApplication::applicationDirPath();
    // Detached, so the updater keeps running after this application quits.
    const bool started = QProcess::startDetached(updater, arguments);
    core::logging::LogManager::instance().log(
        QStringLiteral("update_start"),
        {{QStringLiteral("result"), started ? QStringLiteral("started") : QStringLiteral("launchFailed")},
         {QStringLiteral("severity"), started ? QStringLiteral("info") : QStringLiteral("warn")},
         {QStringLiteral("current"), currentVersion()},
         {QStringLiteral("repair"), repair ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("gate"), versionGateBlocked_ ? QStringLiteral("true") : QStringLiteral("false")}});
    if (started) {
        // The application object is the context, so the quit still happens if this service is
        // destroyed within the 800 ms. After a failed launch the application keeps running.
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
    return backend_.apiBaseUrl + QStringLiteral("/downloads/");
}

QString QmlUpdateService::updaterPath()
{
    // Resolved against the executable's own directory, not the working directory, and looked up
    // again on each call. An empty result means the updater is not there.
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("FendralUpdateCheck"));
    return QFileInfo::exists(path) ? path : QString();
}

bool QmlUpdateService::updaterAvailable()
{
    return !updaterPath().isEmpty();
}

} // namespace fendral::services
