/*
 * Fetches the newest row of the version table and turns it into either an update offer or a
 * message saying why there is none. check() sends the request; when the reply finishes, its error
 * and body go with installedVersion() and the key list into evaluateVersionReply(), and the
 * verdict goes to the caller's callback. The installed version may come from a file in the folder
 * resolveInstallDir() picks, and both lookups read the command line first. They therefore need the
 * application object to exist.
 */
#include "UpdateChecker.h"

#include "SafeArchive.h"
#include "UpdaterTexts.h"
#include "services/InstallRecord.h"
#include "services/PackageSignature.h"
#include "services/UpdateRelease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace fendral::updater {

namespace updates = services::updates;

// The checks run in a fixed order and the first that fails sets the message, so *available turns
// true only in the very last branch. A refusal after the version comparison still returns the
// version, URL and other package fields, which lets the caller log what was refused.
UpdateInfo evaluateVersionReply(QNetworkReply::NetworkError error, const QByteArray& body, const QString& installed,
                                const QList<QByteArray>& publicKeys, bool* available)
{
    *available = false;
    UpdateInfo info;
    if (error != QNetworkReply::NoError) {
        info.message = uiText("upd_ver_net");
        return info;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // An empty array is a query that worked but found no rows, so it gets its own message. It must
    // be caught before first() is called below, which needs at least one element. A body that is
    // not JSON gives a null document and ends in the next check.
    if (document.isArray() && document.array().isEmpty()) {
        info.message = uiText("upd_ver_no_release");
        return info;
    }
    if (!document.isArray()) {
        info.message = uiText("upd_ver_failed");
        return info;
    }
    const QJsonObject row = document.array().first().toObject();
    info.version = row.value(QStringLiteral("version_number")).toString();
    if (info.version.isEmpty()) {
        info.message = uiText("upd_ver_failed");
        return info;
    }
    const updates::VersionNumber published = updates::parseVersion(info.version);
    if (!published.valid) {
        info.message = uiText("upd_ver_invalid").arg(info.version);
        return info;
    }
    updates::VersionNumber current = updates::parseVersion(installed);
    // An unreadable installed version counts as 0.0.0, so a damaged version text does not block
    // updating.
    if (!current.valid) {
        current = updates::VersionNumber{0, 0, 0, true};
    }
    // Equal versions stop here as well as older ones: published 1.4.2 against installed 1.4.2
    // compares as 0, so nothing is offered.
    if (updates::compareVersions(published, current) <= 0) {
        info.message = uiText("upd_up_to_date").arg(installed);
        return info;
    }
    info.releaseNotes = row.value(QStringLiteral("release_notes")).toString();
    info.isMandatory = row.value(QStringLiteral("is_mandatory")).toBool(false);
    const updates::PackageChoice package = updates::pickPackage(row, updates::currentPlatform());
    info.downloadUrl = package.url;
    info.sha256 = package.sha256;
    info.isInstaller = package.isInstaller;
    info.size = package.size;
    info.signature = package.signature;
    // The presence and form checks come first, the signature last. The signed text is built from
    // this platform's name, the version, the size and the digest, so a signature made for other
    // values does not match. Only that last refusal sets untrustedSignature; a missing signature
    // does not.
    if (info.downloadUrl.isEmpty() || info.sha256.isEmpty()) {
        info.message = uiText("upd_no_pkg_os");
    } else if (!updates::isAcceptedPackageUrl(info.downloadUrl)) {
        info.message = uiText("upd_insecure_url");
    } else if (!updates::isSha256Hex(info.sha256)) {
        info.message = uiText("upd_sha_unverifiable");
    } else if (info.size <= 0 || info.signature.isEmpty()) {
        info.message = uiText("upd_signature_missing");
    } else if (updates::verifyPackageSignature(
                   publicKeys,
                   updates::canonicalPackageText(updates::currentPlatform().name, info.version, info.size, info.sha256),
                   info.signature) != updates::SignatureCheck::Valid) {
        info.message = uiText("upd_signature_untrusted");
        info.untrustedSignature = true;
    } else {
        *available = true;
    }
    return info;
}

UpdateChecker::UpdateChecker(QString apiBaseUrl, QString anonKey, QList<QByteArray> publicKeys, QObject* parent)
    : QObject(parent)
    , apiBaseUrl_(std::move(apiBaseUrl))
    , anonKey_(std::move(anonKey))
    , publicKeys_(std::move(publicKeys))
    , network_(new QNetworkAccessManager(this))
{ }

void UpdateChecker::check(std::function<void(bool available, const UpdateInfo& info)> onResult)
{
    // Newest means created last, not highest version number: the rows are sorted by creation time
    // and a single one is returned.
    const QUrl url(QStringLiteral("%1/rest/v1/%2?select=*&order=created_at.desc&limit=1")
                       .arg(apiBaseUrl_, QStringLiteral("app_versions")));
    QNetworkRequest request(url);
    request.setRawHeader("apikey", anonKey_.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + anonKey_.toUtf8());
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // With `this` as context the handler is dropped if the checker is destroyed first. The reply
    // is released with deleteLater() because it is still emitting its signal here. The installed
    // version is read when the reply arrives, not when the query is sent.
    connect(reply, &QNetworkReply::finished, this, [this, reply, onResult = std::move(onResult)]() {
        reply->deleteLater();
        bool available = false;
        const UpdateInfo info =
            evaluateVersionReply(reply->error(), reply->readAll(), installedVersion(), publicKeys_, &available);
        onResult(available, info);
    });
}

bool hasArgument(const QString& name)
{
    return QCoreApplication::arguments().contains(name);
}

QString argumentValue(const QString& name)
{
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(name);
    // With the arguments "prog --current", at is 1 and the size is 2, so there is no value to
    // read.
    if (at < 0 || at + 1 >= arguments.size()) {
        return QString();
    }
    const QString value = arguments.at(at + 1).trimmed();
    // In "--install-dir --auto" the next word is another option, not a folder, so the result is
    // empty.
    return value.startsWith(QLatin1Char('-')) ? QString() : value;
}

QString installedVersion()
{
    // Tested before --current, so a forced run compares against 0.0.0 even when both are given.
    if (hasArgument(QStringLiteral("--force")) || hasArgument(QStringLiteral("--repair"))) {
        return QStringLiteral("0.0.0");
    }
    const QString current = argumentValue(QStringLiteral("--current"));
    if (!current.isEmpty()) {
        return current;
    }
    QFile versionFile(resolveInstallDir() + QStringLiteral("/version.txt"));
    if (versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = QString::fromUtf8(versionFile.readAll()).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    const QString recorded = services::InstallRecord().version().trimmed();
    return recorded.isEmpty() ? QStringLiteral("0.0.0") : recorded;
}

QString resolveInstallDir()
{
    const QString asked = argumentValue(QStringLiteral("--install-dir"));
    // A folder that does not exist is ignored without an error and the search goes on below.
    if (!asked.isEmpty() && QFileInfo(asked).isDir()) {
        return QDir(asked).absolutePath();
    }
    const QString own = QCoreApplication::applicationDirPath();
    if (!findAppExe(own).isEmpty()) {
        return own;
    }
    const QString recorded = services::InstallRecord().installDir();
    if (!recorded.isEmpty()) {
        const QString absolute = QDir(recorded).absolutePath();
        if (!findAppExe(absolute).isEmpty()) {
            return absolute;
        }
    }
    return own;
}

} // namespace fendral::updater
