/*
 * Collects the backend's settings from an environment lookup, two INI files and the local
 * backend's key files, and merges them into one BackendConfig. resolve() reads only the Sources it
 * is handed, defaultSources() names the real places, and instance() joins the two. Each setting is
 * picked on its own, so the address may come from one source and the key from another.
 */
#include "services/BackendConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace fendral::services {

namespace {

struct FileValues {
    QString url;
    QString anonKey;
    QString logRecipientKey;
    QString caFile;
};

FileValues readConfigFile(const QString& path)
{
    // A missing file yields four empty strings, which firstNonEmpty() later passes over.
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    QSettings file(path, QSettings::IniFormat);
    return {file.value(QStringLiteral("backend/url")).toString().trimmed(),
            file.value(QStringLiteral("backend/anonKey")).toString().trimmed(),
            file.value(QStringLiteral("backend/logRecipientKey")).toString().trimmed(),
            file.value(QStringLiteral("backend/caFile")).toString().trimmed()};
}

QString firstNonEmpty(std::initializer_list<QString> candidates)
{
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return {};
}

QString withoutTrailingSlashes(QString url)
{
    // Loops because several slashes may trail: "host//" becomes "host", ready for a path that
    // starts with "/".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString readKeyFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes are read; trimming drops a final newline, which would otherwise become
    // part of the key.
    return QString::fromLatin1(file.read(4096)).trimmed();
}

} // namespace

BackendConfig::Sources BackendConfig::defaultSources()
{
    Sources sources;
    sources.environment = [](const char* name) { return qEnvironmentVariable(name).trimmed(); };
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!configRoot.isEmpty())
        sources.userConfigFile = configRoot + QStringLiteral("/FendralLabs/backend.ini");
    // applicationDirPath() needs an application object; without one this source stays empty and is
    // skipped.
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!programDir.isEmpty())
        sources.programConfigFile = programDir + QStringLiteral("/backend.ini");
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataRoot.isEmpty()) {
        sources.localBackendKeyFile = dataRoot + QStringLiteral("/FendralLabs/FendralLocalBackend/anon-key");
        sources.localBackendLogKeyFile = dataRoot + QStringLiteral("/FendralLabs/FendralLocalBackend/log-public-key");
    }
    return sources;
}

BackendConfig BackendConfig::resolve(const Sources& sources)
{
    const auto env = [&sources](const char* name) {
        return sources.environment ? sources.environment(name).trimmed() : QString();
    };
    const FileValues user = readConfigFile(sources.userConfigFile);
    const FileValues program = readConfigFile(sources.programConfigFile);

    const QString url = firstNonEmpty({env("FENDRAL_BACKEND_URL"), user.url, program.url});
    QString key = firstNonEmpty({env("FENDRAL_BACKEND_ANON_KEY"), user.anonKey, program.anonKey});
    // The local key goes with the local address only: with a URL configured but no key, the key
    // stays empty instead of borrowing this one.
    if (url.isEmpty() && key.isEmpty())
        key = readKeyFile(sources.localBackendKeyFile);

    BackendConfig config;
    config.apiBaseUrl =
        withoutTrailingSlashes(url.isEmpty() ? QString::fromLatin1(kDefaultLocalBackendUrl) : url).toStdString();
    config.anonKey = key.toStdString();
    QString logKey = firstNonEmpty({env("FENDRAL_LOG_RECIPIENT_KEY"), user.logRecipientKey, program.logRecipientKey});
    if (url.isEmpty() && logKey.isEmpty())
        logKey = readKeyFile(sources.localBackendLogKeyFile);
    config.logRecipientKey = logKey.toStdString();
    config.caCertificateFile =
        firstNonEmpty({env("FENDRAL_BACKEND_CA_FILE"), user.caFile, program.caFile}).toStdString();
    return config;
}

const BackendConfig& BackendConfig::instance()
{
    // Built on the first call and kept, so QCoreApplication must exist by then for the file beside
    // the program to be found, and later edits to the files have no effect until a restart.
    static const BackendConfig config = resolve(defaultSources());
    return config;
}

} // namespace fendral::services
