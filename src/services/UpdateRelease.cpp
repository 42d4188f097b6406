#include "services/UpdateRelease.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace fendral::services::updates {

namespace {

bool readComponent(const QString& text, int* value)
{
    if (text.isEmpty() || text.size() > 9) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    *value = text.toInt();
    return true;
}

PackageChoice packageFields(const QJsonObject& row, const QString& suffix, bool isInstaller)
{
    PackageChoice choice;
    choice.url = row.value(QStringLiteral("download_url_") + suffix).toString().trimmed();
    choice.sha256 = row.value(QStringLiteral("sha256_") + suffix).toString().trimmed().toLower();
    const QJsonValue size = row.value(QStringLiteral("size_") + suffix);
    choice.size = size.isDouble() ? qint64(size.toDouble(-1)) : -1;
    choice.signature = row.value(QStringLiteral("signature_") + suffix).toString().trimmed();
    choice.isInstaller = isInstaller;
    return choice;
}

} // namespace

VersionNumber parseVersion(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1Char('v')) || rest.startsWith(QLatin1Char('V'))) {
        rest.remove(0, 1);
    }
    const qsizetype cut = [&rest]() {
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        const qsizetype plus = rest.indexOf(QLatin1Char('+'));
        if (dash < 0) {
            return plus;
        }
        return plus < 0 ? dash : std::min(dash, plus);
    }();
    if (cut >= 0) {
        rest.truncate(cut);
    }
    VersionNumber version;
    if (rest.isEmpty()) {
        return version;
    }
    const QStringList parts = rest.split(QLatin1Char('.'));
    if (parts.size() > 3) {
        return version;
    }
    int* targets[] = {&version.major, &version.minor, &version.patch};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!readComponent(parts[i], targets[i])) {
            return VersionNumber{};
        }
    }
    version.valid = true;
    return version;
}

int compareVersions(const VersionNumber& a, const VersionNumber& b)
{
    if (a.major != b.major) {
        return a.major < b.major ? -1 : 1;
    }
    if (a.minor != b.minor) {
        return a.minor < b.minor ? -1 : 1;
    }
    if (a.patch != b.patch) {
        return a.patch < b.patch ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(const QString& candidate, const QString& installed)
{
    const VersionNumber a = parseVersion(candidate);
    const VersionNumber b = parseVersion(installed);
    return a.valid && b.valid && compareVersions(a, b) > 0;
}

PackagePlatform linuxPlatform()
{
    return {QStringLiteral("linux-x86_64"), QStringLiteral("linux"), false};
}

PackagePlatform windowsPlatform()
{
    return {QStringLiteral("windows-x86_64"), QStringLiteral("windows"), true};
}

PackagePlatform currentPlatform()
{
#ifdef Q_OS_WIN
    return windowsPlatform();
#else
    return linuxPlatform();
#endif
}

bool isSha256Hex(const QString& digest)
{
    if (digest.size() != 64) {
        return false;
    }
    for (const QChar c : digest) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter) {
            return false;
        }
    }
    return true;
}

bool isAcceptedPackageUrl(const QString& url)
{
    if (url.startsWith(QLatin1String("https://"))) {
        return QUrl(url, QUrl::StrictMode).isValid();
    }
    if (!url.startsWith(QLatin1String("http://"))) {
        return false;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.userInfo().isEmpty()) {
        return false;
    }
    const QString host = parsed.host();
    if (host == QLatin1String("localhost")) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isUsablePackage(const PackageChoice& package)
{
    return isAcceptedPackageUrl(package.url) && isSha256Hex(package.sha256) && package.size > 0 &&
           !package.signature.isEmpty();
}

PackageChoice pickPackage(const QJsonObject& row, const PackagePlatform& platform)
{
    if (platform.hasSetupProgram) {
        PackageChoice setup = packageFields(row, platform.fieldSuffix + QStringLiteral("_setup"), true);
        if (isUsablePackage(setup)) {
            return setup;
        }
    }
    return packageFields(row, platform.fieldSuffix, false);
}

} // namespace fendral::services::updates
