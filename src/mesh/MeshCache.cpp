#include "mesh/MeshCache.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace fendral::mesh {

namespace {

const QString kCacheFolderName = QStringLiteral("/fendral_meshes");
constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool ownedByCurrentUser(const QFileInfo& info)
{
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    Q_UNUSED(info);
    return true;
#endif
}

struct CacheEntry {
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

} // namespace

QString meshCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + kCacheFolderName;
}

bool isMeshCacheDirectory(const QString& path)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    if (cache.isEmpty() || !cache.endsWith(kCacheFolderName) || cache.count(QLatin1Char('/')) < 2) {
        return false;
    }
    if (QDir::cleanPath(path) != cache) {
        return false;
    }
    return !QFileInfo(cache).isSymLink();
}

bool ensureMeshCacheDirectory()
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    QFileInfo info(cache);
    if (info.isSymLink()) {
        return false;
    }
    if (!info.exists() && !QDir().mkpath(cache)) {
        return false;
    }
    info.refresh();
    if (info.isSymLink() || !info.isDir() || !ownedByCurrentUser(info)) {
        return false;
    }
    constexpr QFileDevice::Permissions kShared = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & kShared) {
        return QFile::setPermissions(cache, kOwnerOnly);
    }
    return true;
}

QString createCacheLoadFolder()
{
    if (!ensureMeshCacheDirectory()) {
        return {};
    }
    // QTemporaryDir makes the folder with a unique name and owner-only permissions.
    QTemporaryDir folder(QDir::cleanPath(meshCacheDirectory()) + QStringLiteral("/load-XXXXXX"));
    if (!folder.isValid()) {
        return {};
    }
    folder.setAutoRemove(false);
    return folder.path();
}

std::int64_t clampedCacheLimitGb(int configuredGb)
{
    return std::clamp(configuredGb, 1, 20);
}

std::int64_t cacheLimitBytesFromSettings()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    const int configured = settings.value(QStringLiteral("data/cacheLimitGb"), 8).toInt();
    return clampedCacheLimitGb(configured) * (std::int64_t(1) << 30);
}

int pruneMeshCacheFolder(const QString& folder, std::int64_t limitBytes, int minimumAgeMinutes)
{
    if (limitBytes <= 0) {
        return 0;
    }
    const QString root = QDir::cleanPath(folder);
    if (!isMeshCacheDirectory(root) || !QFileInfo(root).isDir()) {
        return 0;
    }

    std::vector<CacheEntry> entries;
    std::int64_t total = 0;
    QDirIterator files(root, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        if (!info.isFile() || info.isSymLink()) {
            continue;
        }
        entries.push_back({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }

    int removed = 0;
    const QDateTime cutOff = QDateTime::currentDateTime().addSecs(-60LL * minimumAgeMinutes);
    if (total > limitBytes) {
        std::sort(entries.begin(), entries.end(),
                  [](const CacheEntry& a, const CacheEntry& b) { return a.modified < b.modified; });
        const QString prefix = root + QLatin1Char('/');
        for (const CacheEntry& entry : entries) {
            if (total <= limitBytes) {
                break;
            }
            if (entry.modified > cutOff) {
                continue;
            }
            if (QDir::cleanPath(entry.path).startsWith(prefix) && QFile::remove(entry.path)) {
                total -= entry.size;
                ++removed;
            }
        }
    }

    // Load folders emptied by earlier prunes; recent ones may still be waiting for their write.
    QDirIterator folders(root, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (folders.hasNext()) {
        folders.next();
        const QFileInfo info = folders.fileInfo();
        if (info.isSymLink() || info.lastModified() > cutOff) {
            continue;
        }
        QDir(root).rmdir(info.fileName());
    }
    return removed;
}

int pruneMeshCache(std::int64_t limitBytes, int minimumAgeMinutes)
{
    return pruneMeshCacheFolder(meshCacheDirectory(), limitBytes, minimumAgeMinutes);
}

} // namespace fendral::mesh
