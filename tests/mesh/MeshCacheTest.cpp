/*
 * Exercises the mesh cache folder below the fixture's home: how it is created and guarded, how
 * load folders are handed out, how old files are pruned and how the size limit comes out of the
 * settings. The pruning tests first plant files of a chosen size and age, then compare the
 * returned number of removals with what is left on disk. Sizes are in bytes and ages in minutes,
 * so a few hundred bytes are enough to go over a limit.
 */
#include "mesh/MeshCache.h"

#include "mesh/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <utime.h>

#include <ctime>

using namespace fendral;
using namespace fendral::mesh;

namespace {

class MeshCacheTest : public ::testing::Test {
protected:
    // Writes `size` bytes at relativePath under the cache, last modified `minutesAgo` ago.
    QString cacheFile(const QString& relativePath, int size, int minutesAgo)
    {
        // Cleaning the path first means the join below has exactly one separator, whatever form
        // the cache directory is returned in.
        const QString path = QDir::cleanPath(meshCacheDirectory()) + QLatin1Char('/') + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        // The bytes must reach the file before its time is set: a later write would move the
        // modification time back to now, and the file would count as new.
        file.flush();
        // The 60LL makes the product 64-bit. For example, minutesAgo 300 gives a time 18000
        // seconds in the past.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo), QFileDevice::FileModificationTime);
        file.close();
        return path;
    }

    // Constructed before the test body and destroyed after it, so a test starts with its own home.
    // The first test checks that the cache path lies below it.
    meshtest::PrivateHome home;
};

} // namespace

TEST_F(MeshCacheTest, FolderIsPerUserAndOwnerOnly)
{
    const QString cache = meshCacheDirectory();
    EXPECT_TRUE(cache.endsWith(QStringLiteral("/fendral_meshes")));
    EXPECT_TRUE(cache.startsWith(home.home.path())) << cache.toStdString();
    ASSERT_TRUE(ensureMeshCacheDirectory());
    // 0x7777 grants read, write and execute to owner, user, group and others. The second call must
    // therefore narrow a folder that already exists, not just create one with the right mode.
    ASSERT_TRUE(QFile::setPermissions(cache, QFileDevice::Permissions(0x7777)));
    ASSERT_TRUE(ensureMeshCacheDirectory());
    const QFileDevice::Permissions permissions = QFileInfo(cache).permissions();
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther | QFileDevice::ExeOther));

    const QString first = createCacheLoadFolder();
    const QString second = createCacheLoadFolder();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QDir::cleanPath(cache) + QLatin1Char('/')));
    EXPECT_FALSE(QFileInfo(first).permissions() & QFileDevice::ReadOther);
}

TEST_F(MeshCacheTest, AFolderMadeAheadIsTakenByOneLoadOnly)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    // One spare is prepared but two folders are taken, so the second take has to make its own and
    // must not return the first one again.
    prepareCacheLoadFolder();
    const QString first = takeCacheLoadFolder();
    const QString second = takeCacheLoadFolder();
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        EXPECT_TRUE(folder.startsWith(cache + QLatin1Char('/'))) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_FALSE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }

    // A spare removed meanwhile (another instance's prune) is not handed out.
    prepareCacheLoadFolder();
    // rmdir removes only empty folders, which is enough here because nothing has been written into
    // the spare.
    for (const QString& name : QDir(cache).entryList({QStringLiteral("load-*")}, QDir::Dirs)) {
        QDir(cache).rmdir(name);
    }
    const QString afterRemoval = takeCacheLoadFolder();
    ASSERT_FALSE(afterRemoval.isEmpty());
    EXPECT_TRUE(QFileInfo(afterRemoval).isDir());
}

TEST_F(MeshCacheTest, ASymbolicLinkInPlaceOfTheFolderIsRefused)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    const QString elsewhere = home.home.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // The link needs an existing parent, while the cache path itself must still be free or
    // creating the link would fail.
    QDir().mkpath(QFileInfo(cache).absolutePath());
    ASSERT_TRUE(QFile::link(elsewhere, cache));

    EXPECT_FALSE(ensureMeshCacheDirectory());
    EXPECT_TRUE(createCacheLoadFolder().isEmpty());
    EXPECT_FALSE(isMeshCacheDirectory(cache));

    QFile old(elsewhere + QStringLiteral("/old.vtp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100, 'x'));
    old.flush();
    old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    old.close();
    // With a limit of 1 byte, the 100-byte file is over the limit, and at three days it is well
    // past 30 minutes. It survives only because the link is not followed.
    EXPECT_EQ(pruneMeshCache(1, 30), 0);
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/old.vtp")));
}

TEST_F(MeshCacheTest, OnlyTheCacheFolderItselfIsAccepted)
{
    const QString cache = QDir::cleanPath(meshCacheDirectory());
    EXPECT_TRUE(isMeshCacheDirectory(cache));
    EXPECT_TRUE(isMeshCacheDirectory(cache + QStringLiteral("/")));
    // Paths are compared after cleaning, so a detour through a subfolder still names the cache.
    // This test creates no folder, so the answer does not depend on one being there.
    EXPECT_TRUE(isMeshCacheDirectory(cache + QStringLiteral("/sub/..")));
    EXPECT_FALSE(isMeshCacheDirectory(cache + QStringLiteral("/sub")));
    EXPECT_FALSE(isMeshCacheDirectory(QFileInfo(cache).absolutePath()));
    // The right last name at the wrong place is refused: the whole path has to match.
    EXPECT_FALSE(isMeshCacheDirectory(QStringLiteral("/fendral_meshes")));
    EXPECT_FALSE(isMeshCacheDirectory(QString()));
}

TEST_F(MeshCacheTest, PruneRemovesOldestFilesUntilUnderTheLimit)
{
    const QString oldest = cacheFile(QStringLiteral("load-a/oldest.vtp"), 400, 300);
    const QString older = cacheFile(QStringLiteral("load-b/older.vtp"), 400, 200);
    const QString old = cacheFile(QStringLiteral("load-c/old.vtp"), 400, 100);
    const QString fresh = cacheFile(QStringLiteral("load-d/fresh.vtp"), 400, 1);

    // Four files of 400 bytes make 1600. Removing the oldest leaves 1200, still above 1000;
    // removing the next leaves 800, so pruning stops after two.
    EXPECT_EQ(pruneMeshCache(1000, 30), 2);
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_TRUE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(fresh));
}

TEST_F(MeshCacheTest, FilesYoungerThanTheMinimumAgeSurviveEvenOverTheLimit)
{
    // The 9 GiB over 8 GiB case, in bytes.
    const QString a = cacheFile(QStringLiteral("load-a/a.vtp"), 500, 29);
    // Together 900 bytes against a limit of 800, but at 29 and 5 minutes both are younger than the
    // 30-minute minimum.
    const QString b = cacheFile(QStringLiteral("load-b/b.vtp"), 400, 5);
    EXPECT_EQ(pruneMeshCache(800, 30), 0);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(pruneMeshCache(0, 30), 0) << "a limit of 0 does nothing";
}

TEST_F(MeshCacheTest, PruneRefusesAFolderThatIsNotTheCache)
{
    const QString other = home.home.filePath(QStringLiteral("documents"));
    QDir().mkpath(other);
    QFile file(other + QStringLiteral("/patient.ply"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.flush();
    file.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime);
    file.close();
    // Size and age would both qualify the file for removal, so the folder check is what keeps it.
    EXPECT_EQ(pruneMeshCacheFolder(other, 1, 30), 0);
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/patient.ply")));
}

TEST_F(MeshCacheTest, EmptiedLoadFoldersGoOnceOldEnough)
{
    ASSERT_TRUE(ensureMeshCacheDirectory());
    const QString staleFolder = QDir::cleanPath(meshCacheDirectory()) + QStringLiteral("/load-stale");
    ASSERT_TRUE(QDir().mkpath(staleFolder));
    const std::time_t twoHoursAgo = std::time(nullptr) - 2 * 3600;
    const struct utimbuf times = {twoHoursAgo, twoHoursAgo};
    // Sets the folder's own time. This comes after the folder is made, since creating it stamps it
    // with the current time.
    ASSERT_EQ(::utime(staleFolder.toLocal8Bit().constData(), &times), 0);
    const QString recentFolder = createCacheLoadFolder();
    ASSERT_FALSE(recentFolder.isEmpty());

    // No file was written to the cache, so the size limit gives no reason to remove anything; the
    // stale folder goes by its age.
    pruneMeshCache(1, 30);
    EXPECT_FALSE(QFileInfo::exists(staleFolder));
    EXPECT_TRUE(QFileInfo::exists(recentFolder)) << "a new load folder may still await its write";
}

TEST_F(MeshCacheTest, LimitSettingIsClampedToOneToTwentyGiB)
{
    struct Case {
        int configured;
        std::int64_t expectedGb;
    };
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{50, 20}, Case{8, 8}, Case{20, 20}, Case{1, 1}}) {
        EXPECT_EQ(clampedCacheLimitGb(c.configured), c.expectedGb) << c.configured;
    }
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    // Without a stored value the default of 8 GiB must come back.
    settings.remove(QStringLiteral("data/cacheLimitGb"));
    EXPECT_EQ(cacheLimitBytesFromSettings(), 8LL << 30);
    settings.setValue(QStringLiteral("data/cacheLimitGb"), 50);
    settings.sync();
    // The stored 50 comes back as 20 GiB, so the clamp also applies to the value read from the
    // settings.
    EXPECT_EQ(cacheLimitBytesFromSettings(), 20LL << 30);
    settings.remove(QStringLiteral("data/cacheLimitGb"));
}
