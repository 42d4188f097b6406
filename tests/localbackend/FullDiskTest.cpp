/*
 * Runs the backend with its data folder on an 8 MiB tmpfs and sends uploads and token refreshes
 * until the space is gone. What the answers claim is recorded as they come: name and bytes of an
 * acknowledged upload, the name of a refused one, the newest refresh token. Then the space is
 * freed, the server is restarted on the same folder, and the records are compared with what it
 * serves and with the files on disk. The order matters: the space must be free before the restart,
 * and the first refresh after it yields the access token for the reads. Where the mount fails, the
 * test is skipped.
 */
#include "localbackend/LocalBackendConfig.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace fendral;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::LocalBackendHarness;

const QString kFullDiskPassword = QStringLiteral("correct horse battery");
const QString kFullDiskRefreshPath = QStringLiteral("/auth/v1/token?grant_type=refresh_token");

// A file system of its own, a few MiB large, mounted for the test (tmpfs; needs root).
class SmallFileSystem {
public:
    explicit SmallFileSystem(int mebibytes)
    {
        // For 8 this gives "size=8m,mode=0700": writes past 8 MiB are refused, and other users
        // cannot enter the folder.
        const QByteArray options = "size=" + QByteArray::number(mebibytes) + "m,mode=0700";
        const QByteArray path = QFile::encodeName(dir_.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0) {
            mounted_ = true;
        } else {
            // Kept for the skip message; errno has to be read before another call overwrites it.
            why_ = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~SmallFileSystem()
    {
        // This body runs before dir_ is destroyed, so the mount is off the path when the temporary
        // folder is removed. MNT_DETACH lets the unmount succeed even while a file on it is still
        // open.
        if (mounted_) {
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return dir_.path(); }

    // Writes a file until the file system refuses more; the bytes written.
    qint64 fill(const QString& name) const
    {
        // Unbuffered, so that a refusal by the file system shows in the very write that met it.
        QFile filler(QDir(dir_.path()).filePath(name));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return 0;
        }
        const QByteArray block(4096, 'f');
        qint64 written = 0;
        // A short or failed write ends the loop, and full blocks alone are counted. The file stays
        // behind and holds the space until the caller deletes it.
        while (filler.write(block) == block.size()) {
            written += block.size();
        }
        return written;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

// The data folder on a small file system that the uploads fill: an upload or a refresh is
// either acknowledged and then survives (read back after space is freed and the server has
// restarted), or refused with a status that says so, leaving nothing behind and the old
// token valid.
TEST(LocalBackendFullDisk, AcknowledgedUploadsAndRefreshesSurviveAndRefusedOnesSaySo)
{
    fendral::test::coreApp();
    // Declared before the backend and so destroyed after it: the server is gone when the file
    // system is unmounted.
    SmallFileSystem disk(8);
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why().toStdString() << "); this test needs root";
    }
    // A folder below the mount point, so that the reserve and the filler lie beside the server's
    // data and not in it.
    const QString dataDir = QDir(disk.path()).filePath(QStringLiteral("backend"));
    LocalBackendHarness::Options options;
    options.configure = [dataDir](localbackend::LocalBackendConfig& config) { config.dataDir = dataDir; };
    LocalBackendHarness backend(options);
    ASSERT_TRUE(backend.start());
    const QString userId = backend.addUser(QStringLiteral("north@klinik.test"), kFullDiskPassword);
    const HttpAnswer signedIn =
        backend.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                     json({{"email", QStringLiteral("north@klinik.test")}, {"password", kFullDiskPassword}}));
    ASSERT_EQ(signedIn.status, 200);
    const QString accessToken = signedIn.json().value(QStringLiteral("access_token")).toString();
    QString refreshToken = signedIn.json().value(QStringLiteral("refresh_token")).toString();

    // Space kept back for the restart below: the uploads may fill the disk to its last page.
    QFile reserve(QDir(disk.path()).filePath(QStringLiteral("reserve")));
    ASSERT_TRUE(reserve.open(QIODevice::WriteOnly) && reserve.write(QByteArray(256 * 1024, 'r')) == 256 * 1024);
    // Closing flushes what QFile may still buffer, so the space is taken before the first upload.
    reserve.close();

    // Small and large uploads in turn, past the point where the disk is full; then, with not
    // a byte left, small ones.
    QHash<QString, QByteArray> acknowledged;
    QStringList refused;
    int smallRefused = 0;
    // Sorts each upload by its answer. No name is sent twice, so a name ends up either in
    // acknowledged or in refused.
    const auto upload = [&](const QString& name, const QByteArray& content) {
        const HttpAnswer answer =
            backend.send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + name, content, accessToken,
                         nullptr, {{"Content-Type", "application/octet-stream"}});
        if (answer.status == 200) {
            acknowledged.insert(name, content);
            return;
        }
        EXPECT_EQ(answer.status, 507) << name.toStdString() << ": " << answer.body.constData();
        EXPECT_TRUE(answer.body.contains("storage is full")) << answer.body.constData();
        refused.append(name);
        // Counts refusals of 16 KiB or less; a refused 700 KiB upload alone would not show that
        // small ones are handled too.
        smallRefused += content.size() <= 16 * 1024 ? 1 : 0;
    };
    // Four sizes make about 720 KiB a round, and 56 uploads are 14 rounds: some 9.8 MiB offered to
    // 8 MiB, so they cannot all fit.
    const int sizes[] = {4 * 1024, 16 * 1024, 700 * 1024, 1};
    for (int i = 0; i < 56; ++i) {
        upload(userId + QStringLiteral("/scan-%1.stl").arg(i), fendral::test::patternedBytes(sizes[i % 4], i));
    }
    EXPECT_FALSE(refused.isEmpty()) << "the uploads never filled the disk";
    // A refused large upload can leave a gap in which small ones still fit; the filler takes that
    // gap.
    disk.fill(QStringLiteral("filler"));
    for (int i = 0; i < 6; ++i) {
        upload(userId + QStringLiteral("/small-%1.stl").arg(i),
               fendral::test::patternedBytes(i % 2 ? 16 * 1024 : 1, i));
    }
    EXPECT_GT(smallRefused, 0) << "no upload of 16 KiB or less met the full disk";
    EXPECT_FALSE(acknowledged.isEmpty());

    // Refreshes with not a byte left for the database.
    int refreshesRefused = 0;
    // A successful refresh replaces the token for the next round. After a refusal the same token
    // is sent again, so a refusal that spent it would show later. How many are refused is printed
    // but not checked.
    for (int i = 0; i < 12; ++i) {
        const HttpAnswer answer = backend.send("POST", kFullDiskRefreshPath, json({{"refresh_token", refreshToken}}));
        if (answer.status == 200) {
            refreshToken = answer.json().value(QStringLiteral("refresh_token")).toString();
            continue;
        }
        ++refreshesRefused;
        // A refused refresh answers 500, unlike a refused upload, which answers 507.
        EXPECT_EQ(answer.status, 500) << answer.body.constData();
        EXPECT_TRUE(answer.body.contains("could not be stored")) << answer.body.constData();
    }
    std::printf("%lld uploads acknowledged, %lld refused; %d of 12 refreshes refused on a full disk\n",
                static_cast<long long>(acknowledged.size()), static_cast<long long>(refused.size()), refreshesRefused);

    // Both files go before the restart, which needs room to write.
    ASSERT_TRUE(QFile::remove(QDir(disk.path()).filePath(QStringLiteral("filler"))));
    ASSERT_TRUE(reserve.remove());
    backend.stop();
    ASSERT_TRUE(backend.start());
    // This token came with the last refresh answered 200, or with the sign-in if there was none,
    // so it must work even if refusals followed.
    const HttpAnswer renewed = backend.send("POST", kFullDiskRefreshPath, json({{"refresh_token", refreshToken}}));
    EXPECT_EQ(renewed.status, 200) << "the last refresh token handed out: " << renewed.body.constData();
    const QString freshAccess = renewed.json().value(QStringLiteral("access_token")).toString();
    for (auto it = acknowledged.cbegin(); it != acknowledged.cend(); ++it) {
        const HttpAnswer read = backend.send(
            "GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + it.key(), {}, freshAccess);
        EXPECT_EQ(read.status, 200) << it.key().toStdString();
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not up to 700 KiB
        // of content.
        EXPECT_TRUE(read.body == it.value())
            << it.key().toStdString() << ": " << read.body.size() << " bytes read of " << it.value().size();
    }
    for (const QString& name : refused) {
        EXPECT_EQ(
            backend
                .send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + name, {}, freshAccess)
                .status,
            404)
            << name.toStdString();
    }
    // Nothing but the acknowledged objects is left: no empty file, no temporary one.
    QStringList files;
    // Hidden files are included and subfolders walked, since objects lie in a folder named after
    // the user and a leftover may have a dot name.
    QDirIterator walk(QDir(dataDir).filePath(QStringLiteral("storage/mesh-uploads")), QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        files.append(walk.next());
    }
    // The acknowledged objects were read back above, so an equal count means one file for each and
    // none besides.
    EXPECT_EQ(files.size(), acknowledged.size()) << files.join(QLatin1Char(' ')).toStdString();
}

} // namespace
