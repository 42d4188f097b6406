/*
 * Gives each load its own folder under the user's cache directory and deletes old files once that
 * directory outgrows a limit. The root is checked before a load folder is added to it; one folder
 * can be made ahead as a spare, which the next load takes if it is still usable. Pruning lists the
 * files, removes the oldest and then drops emptied folders. The spare is shared state behind a
 * mutex; pruning does not take that lock and passes over young folders by their age.
 */
#include "mesh/MeshCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fendral::mesh {

namespace {

// The leading slash makes the endsWith test below match a whole folder name, not the tail of a
// longer one.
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

// What the listing pass keeps of a file, so that sorting and removing need not ask the file system
// again.
struct CacheEntry {
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};

} // namespace

QString meshCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + kCacheFolderName;
}

bool isMeshCacheDirectory(const QString& path)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    // Two slashes mean there is a parent folder: /a/fendral_meshes passes, while /fendral_meshes,
    // which is what remains when no cache location is known, is refused.
    if (cache.isEmpty() || !cache.endsWith(kCacheFolderName) || cache.count(QLatin1Char('/')) < 2) {
        return false;
    }
    if (QDir::cleanPath(path) != cache) {
        return false;
    }
    // Through a link, pruning would delete files in whatever folder the link points to.
    return !QFileInfo(cache).isSymLink();
}

bool ensureMeshCacheDirectory()
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    QFileInfo info(cache);
    // Tested before exists(), which follows a link and so describes its target.
    if (info.isSymLink()) {
        return false;
    }
    if (!info.exists() && !QDir().mkpath(cache)) {
        return false;
    }
    // QFileInfo caches what it has read; without the refresh a folder just made would still look
    // absent.
    info.refresh();
    if (info.isSymLink() || !info.isDir() || !ownedByCurrentUser(info)) {
        return false;
    }
    constexpr QFileDevice::Permissions kShared = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A folder with mode 0755 is cut down to 0700, and a failure to do so fails the whole check.
    // One already at 0700 is not written to.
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
#ifdef Q_OS_UNIX
    // One mkdir with a random name, owner-only from the start; it fails rather than reuse a
    // name that exists, so another load's folder is never taken.
    const QByteArray cache = QFile::encodeName(QDir::cleanPath(meshCacheDirectory()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray path = cache + "/load-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (::mkdir(path.constData(), S_IRWXU) == 0) {
            return QFile::decodeName(path);
        }
        // Only a name collision is worth another try; other errors, such as a missing permission,
        // would come back with the next name too.
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
#else
    // QTemporaryDir makes the folder with a unique name and owner-only permissions.
    QTemporaryDir folder(QDir::cleanPath(meshCacheDirectory()) + QStringLiteral("/load-XXXXXX"));
    if (!folder.isValid()) {
        return {};
    }
    // Otherwise the destructor would delete the folder as this function returns.
    folder.setAutoRemove(false);
    return folder.path();
#endif
}

namespace {

// A load folder made ahead, between loads, for the next load of the session.
struct SpareLoadFolder {
    // Guards both path and made, which must be read and changed together.
    std::mutex lock;
    QString path;
    std::chrono::steady_clock::time_point made;
};

SpareLoadFolder& spareLoadFolder()
{
    static SpareLoadFolder spare;
    return spare;
}

// Younger than this, a spare cannot yet have been pruned as an old empty folder.
constexpr auto kSpareLife = std::chrono::minutes(10);

} // namespace

void prepareCacheLoadFolder()
{
    SpareLoadFolder& spare = spareLoadFolder();
    const std::lock_guard<std::mutex> guard(spare.lock);
    // A spare past its life is replaced, and its empty folder is left for pruning to drop.
    if (!spare.path.isEmpty() && std::chrono::steady_clock::now() - spare.made < kSpareLife) {
        return;
    }
    // A failure stores an empty path, which takeCacheLoadFolder treats as having no spare.
    spare.path = createCacheLoadFolder();
    spare.made = std::chrono::steady_clock::now();
}

QString takeCacheLoadFolder()
{
    SpareLoadFolder& spare = spareLoadFolder();
    {
        const std::lock_guard<std::mutex> guard(spare.lock);
        // Emptying the slot under the lock keeps two loads from getting the same folder. It stays
        // empty even when the tests below turn the path down.
        QString path = std::exchange(spare.path, QString());
        // The folder may have been removed, or the cache location changed, since the spare was
        // made.
        if (!path.isEmpty() && std::chrono::steady_clock::now() - spare.made < kSpareLife &&
            path.startsWith(QDir::cleanPath(meshCacheDirectory()) + QLatin1Char('/')) && QFileInfo(path).isDir()) {
            return path;
        }
    }
    // Runs after the lock is released, so slow folder creation does not hold up other callers.
    return createCacheLoadFolder();
}

std::int64_t clampedCacheLimitGb(int configuredGb)
{
    // 0 becomes 1 and 50 becomes 20.
    return std::clamp(configuredGb, 1, 20);
}

std::int64_t cacheLimitBytesFromSettings()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    const int configured = settings.value(QStringLiteral("data/cacheLimitGb"), 8).toInt();
    // The default of 8 gives 8589934592 bytes, which needs the 64-bit product. A setting that is
    // not a number reads as 0 and ends up as 1 GB.
    return clampedCacheLimitGb(configured) * (std::int64_t(1) << 30);
}

int pruneMeshCacheFolder(const QString& folder, std::int64_t limitBytes, int minimumAgeMinutes)
{
    if (limitBytes <= 0) {
        return 0;
    }
    const QString root = QDir::cleanPath(folder);
    // Although the folder is a parameter, only the cache directory itself is accepted.
    if (!isMeshCacheDirectory(root) || !QFileInfo(root).isDir()) {
        return 0;
    }

    // Walked through the file system's own entries: one status per file and its time as the
    // file system keeps it, with no conversion to local time per file, so that a cache of
    // many loads costs each new load little.
    namespace fs = std::filesystem;
    const fs::path rootPath(QFile::encodeName(root).toStdString());
    std::vector<CacheEntry> entries;
    std::int64_t total = 0;
    std::error_code error;
    // With an error code the walk ends early instead of throwing, and the files listed so far are
    // still used.
    for (fs::recursive_directory_iterator it(rootPath, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // The link test comes first because is_regular_file follows links. Links are neither
        // counted nor removed.
        if (it->is_symlink(entryError) || !it->is_regular_file(entryError)) {
            continue;
        }
        const std::uintmax_t size = it->file_size(entryError);
        const fs::file_time_type modified = it->last_write_time(entryError);
        if (entryError) {
            continue;
        }
        entries.push_back({it->path(), size, modified});
        total += static_cast<std::int64_t>(size);
    }

    int removed = 0;
    const fs::file_time_type cutOff = fs::file_time_type::clock::now() - std::chrono::minutes(minimumAgeMinutes);
    if (total > limitBytes) {
        // Oldest first: with a limit of 10 and files of 4, 5 and 6 from old to new, the total goes
        // from 15 to 11 to 6 and the newest file stays.
        std::sort(entries.begin(), entries.end(),
                  [](const CacheEntry& a, const CacheEntry& b) { return a.modified < b.modified; });
        const QString prefix = root + QLatin1Char('/');
        for (const CacheEntry& entry : entries) {
            if (total <= limitBytes) {
                break;
            }
            // Files younger than the minimum age are kept even when the total then remains above
            // the limit.
            if (entry.modified > cutOff) {
                continue;
            }
            const QString path = QFile::decodeName(QByteArray::fromStdString(entry.path.string()));
            // A file that cannot be removed still counts in the total, so the loop goes on to the
            // next one.
            if (QDir::cleanPath(path).startsWith(prefix) && QFile::remove(path)) {
                total -= static_cast<std::int64_t>(entry.size);
                ++removed;
            }
        }
    }

    // Load folders emptied by earlier prunes; recent ones may still be waiting for their write.
    for (fs::directory_iterator it(rootPath, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_symlink(entryError) || !it->is_directory(entryError)) {
            continue;
        }
        const fs::file_time_type modified = it->last_write_time(entryError);
        if (entryError || modified > cutOff) {
            continue;
        }
        // rmdir fails on a folder that still holds something, so no separate test for emptiness is
        // needed.
        QDir(root).rmdir(QFile::decodeName(QByteArray::fromStdString(it->path().filename().string())));
    }
    // Counts files only, not the folders dropped.
    return removed;
}

int pruneMeshCache(std::int64_t limitBytes, int minimumAgeMinutes)
{
    return pruneMeshCacheFolder(meshCacheDirectory(), limitBytes, minimumAgeMinutes);
}

} // namespace fendral::mesh
