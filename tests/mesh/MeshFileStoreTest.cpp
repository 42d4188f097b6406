/*
 * Exercises what the mesh file store does around a load: it writes a .vtp copy into the cache in
 * the background and then, unless something forbids it, requests an upload of that copy. The tests
 * drive it through the fixture's loader and store and read the outcome from the recorded uploads,
 * the fileSaved signal and the files on disk. Since the writes run in the background,
 * waitForBackgroundWork has to come before checks on files or uploads. The cases cover separate
 * copies per patient, training mode, failed writes, rewrites, cache trimming and uploads held back
 * until a scan is accepted.
 */
#include "core/events/StorageEvents.h"
#include "mesh/MeshCache.h"
#include "mesh/MeshFileTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <vtkXMLPolyDataReader.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {
// The empty subclass gives these tests a suite name of their own. GoogleTest builds a fresh
// fixture for each test, so one test's loads and uploads do not reach the next.
class MeshFileStoreTest : public meshtest::MeshFileFixture { };
} // namespace

namespace {

// Hashes the bytes now on disk, so it matches an upload's digest only once the write is finished
// and before a rewrite replaces the file. toHex gives lowercase digits, and the digest in the
// event must use them too.
QString md5Of(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

// Reads the file back with VTK's own reader, so the check does not lean on the project's readers.
vtkIdType cellsInVtp(const std::string& path)
{
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput()->GetNumberOfCells();
}

} // namespace

TEST_F(MeshFileStoreTest, TwoFilesOfOneNameKeepTheirOwnCacheCopies)
{
    QTemporaryDir first;
    QTemporaryDir second;
    const QString firstHead = first.filePath(QStringLiteral("head.ply"));
    const QString secondHead = second.filePath(QStringLiteral("head.ply"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("tetra_binary.ply")), firstHead));
    // The second patient's scan: a different mesh under the same file name.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture("head_in_metres.ply")), secondHead));

    ASSERT_TRUE(loader.loadMesh(firstHead.toStdString(), "p-1", "head_scan").value);
    // The path is known as soon as loadMesh returns, although the write may still be running. It
    // has to be kept now because the next load replaces it.
    const std::string firstCache = store.lastCachePath();
    ASSERT_TRUE(loader.loadMesh(secondHead.toStdString(), "p-2", "head_scan").value);
    const std::string secondCache = store.lastCachePath();
    waitForBackgroundWork(2);

    EXPECT_NE(firstCache, secondCache);
    EXPECT_EQ(QFileInfo(QString::fromStdString(firstCache)).fileName(), QStringLiteral("head.vtp"));
    // Both paths are cleaned first so that a doubled or trailing separator cannot spoil the prefix
    // comparison.
    EXPECT_TRUE(QDir::cleanPath(QString::fromStdString(firstCache)).startsWith(QDir::cleanPath(meshCacheDirectory())));
    ASSERT_EQ(uploads->size(), 2u);
    // The two writes run side by side on the pool; their requests come in either order.
    const bool inLoadOrder = uploads->at(0).localPath == firstCache;
    // From here on a is the first patient's request and b the second's, whichever arrived first.
    const core::MeshUploadRequestedEvent& a = uploads->at(inLoadOrder ? 0 : 1);
    const core::MeshUploadRequestedEvent& b = uploads->at(inLoadOrder ? 1 : 0);
    EXPECT_EQ(a.localPath, firstCache);
    EXPECT_EQ(b.localPath, secondCache);
    EXPECT_EQ(a.patientId, "p-1");
    EXPECT_EQ(b.patientId, "p-2");
    EXPECT_EQ(a.scanType, "head_scan");
    EXPECT_EQ(a.fileName, "head.vtp");
    EXPECT_EQ(b.fileName, "head.vtp");
    EXPECT_EQ(QString::fromStdString(a.md5Hex), md5Of(firstCache));
    EXPECT_EQ(QString::fromStdString(b.md5Hex), md5Of(secondCache));
    EXPECT_NE(a.md5Hex, b.md5Hex) << "each patient's upload carries that patient's mesh";
    EXPECT_EQ(a.sizeBytes, QFileInfo(QString::fromStdString(firstCache)).size());
    EXPECT_EQ(cellsInVtp(firstCache), 4);
}

TEST_F(MeshFileStoreTest, TheCurrentPatientStandsInForAnEmptyPatientId)
{
    // The event has to be published before the load, because the load is what needs a patient to
    // stand in.
    testBus.bus->publish(CurrentPatientChangedEvent{"p-17"});
    ASSERT_TRUE(loader.loadMesh(fixture("tetra.obj"), "", "head_scan").value);
    waitForBackgroundWork(1);
    ASSERT_EQ(uploads->size(), 1u);
    EXPECT_EQ(uploads->back().patientId, "p-17");
    EXPECT_EQ(store.lastPatientId(), "p-17");
    EXPECT_EQ(store.lastScanType(), "head_scan");
}

TEST_F(MeshFileStoreTest, ATrainingCaseIsCachedButNeverUploaded)
{
    // Two separate things mark training: here the patient id, and below the global mode together
    // with an ordinary id.
    ASSERT_TRUE(loader.loadMesh(fixture("tetra.obj"), "training", "head_scan").value);
    waitForBackgroundWork();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(store.lastCachePath())));

    tutorial::setTrainingMode(true);
    ASSERT_TRUE(loader.loadMesh(fixture("tetra.obj"), "p-1", "head_scan").value);
    // The mode stays on until the background work is over, so it holds at whatever moment the
    // store looks at it. It is global state and is switched off again for the tests that follow.
    waitForBackgroundWork();
    tutorial::setTrainingMode(false);
    EXPECT_TRUE(uploads->empty());
}

TEST_F(MeshFileStoreTest, AFailedCacheWriteSkipsTheUpload)
{
    std::vector<std::string> saved;
    // The connection names no context object and lasts as long as store, while saved ends with the
    // test body. The background work must therefore be finished before the body returns.
    QObject::connect(&store, &MeshFileStore::fileSaved, [&](const std::string& path) { saved.push_back(path); });
    // While the mesh is announced (before its write starts) something takes the cache path.
    QObject::connect(&loader, &MeshFileLoader::fileLoaded, [this](const std::string&, vtkSmartPointer<vtkPolyData>) {
        // Creates a folder at the very path of the cache file, so the write cannot put its file
        // there. The load itself still succeeds; only the signal and the upload are missing.
        QDir().mkpath(QString::fromStdString(store.lastCachePath()));
    });
    ASSERT_TRUE(loader.loadMesh(fixture("tetra.obj"), "p-1", "head_scan").value);
    waitForBackgroundWork();
    EXPECT_TRUE(uploads->empty());
    EXPECT_TRUE(saved.empty());
}

TEST_F(MeshFileStoreTest, ARewriteWaitsForTheLoadWriteAndUploadsAgain)
{
    std::vector<std::string> saved;
    QObject::connect(&store, &MeshFileStore::fileSaved, [&](const std::string& path) { saved.push_back(path); });
    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.stl"), "p-1", "head_scan").value);
    // Makes sure that the rewrite below is requested while the load's own write is still pending,
    // which is the situation under test.
    ASSERT_TRUE(store.hasPendingSaves());
    auto rescaled = meshtest::makeSquare(100);
    store.rewriteLastLoadedVtp(rescaled);
    waitForBackgroundWork(2);

    ASSERT_EQ(uploads->size(), 2u);
    EXPECT_EQ(saved, (std::vector<std::string>{store.lastCachePath(), store.lastCachePath()}));
    EXPECT_EQ(uploads->at(1).localPath, store.lastCachePath());
    // Both requests name the same path, but the file now holds the second write, so only the
    // second digest can be compared with the disk. The cell count tells the meshes apart: the
    // tetrahedron has four cells, the square two.
    EXPECT_EQ(QString::fromStdString(uploads->at(1).md5Hex), md5Of(store.lastCachePath()));
    EXPECT_EQ(cellsInVtp(store.lastCachePath()), 2) << "the cache now holds the rewritten mesh";
}

TEST_F(MeshFileStoreTest, ARewriteBeforeAnyLoadDoesNothing)
{
    store.rewriteLastLoadedVtp(meshtest::makeSquare(100));
    EXPECT_FALSE(store.hasPendingSaves());
    waitForBackgroundWork();
    EXPECT_TRUE(uploads->empty());
}

TEST_F(MeshFileStoreTest, AsyncWritesReportTheirOutcomeAndJoinARunningWrite)
{
    QTemporaryDir folder;
    std::vector<std::string> saved;
    QObject::connect(&store, &MeshFileStore::fileSaved, [&](const std::string& path) { saved.push_back(path); });
    std::vector<std::pair<std::string, bool>> done;
    // The returned callback outlives the call to note, so it copies the label and refers only to
    // done, which lives as long as the test.
    auto note = [&done](const std::string& label) {
        return [&done, label](bool written) { done.emplace_back(label, written); };
    };

    // With no mesh the callback has already run with false when the call returns, as the check
    // right after it, without any wait, requires.
    store.saveVTPAsync(folder.filePath(QStringLiteral("none.vtp")).toStdString(), nullptr, note("null"));
    EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{"null", false}}));

    const std::string path = folder.filePath(QStringLiteral("mesh.vtp")).toStdString();
    store.saveVTPAsync(path, meshtest::makeSquare(10), note("first"));
    // A second request for a path that is still being written gets its own callback but no write
    // of its own: two callbacks report success while fileSaved names the path once.
    store.saveVTPAsync(path, meshtest::makeSquare(10), note("joined"));
    store.saveVTPAsync(folder.filePath(QStringLiteral("missing/folder.vtp")).toStdString(), meshtest::makeSquare(10),
                       note("bad"));
    waitForBackgroundWork();

    EXPECT_EQ(saved, (std::vector<std::string>{path}));
    EXPECT_EQ(done.size(), 4u);
    for (const auto& [label, written] : done) {
        EXPECT_EQ(written, label == "first" || label == "joined") << label;
    }
}

TEST_F(MeshFileStoreTest, SynchronousVtpSaveReplacesTheFileOnlyWhenWritten)
{
    QTemporaryDir folder;
    std::vector<std::string> saved;
    QObject::connect(&store, &MeshFileStore::fileSaved, [&](const std::string& path) { saved.push_back(path); });
    const std::string path = folder.filePath(QStringLiteral("model.vtp")).toStdString();
    ASSERT_TRUE(store.saveVTP(path, meshtest::makeSquare(10)));
    EXPECT_EQ(cellsInVtp(path), 2);
    EXPECT_EQ(saved, (std::vector<std::string>{path}));

    // After a good save come two that must fail, one with a folder as its target and one without a
    // mesh. Neither may emit fileSaved, and the file saved first must still hold its two cells.
    EXPECT_FALSE(store.saveVTP(folder.path().toStdString(), meshtest::makeSquare(10))) << "a folder is no file";
    EXPECT_FALSE(store.saveVTP(path, nullptr));
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(cellsInVtp(path), 2);
}

// Every load trims the cache to its limit, oldest first, without waiting for it: an old copy
// that puts the cache over 1 GiB goes, a copy younger than half an hour stays. The copies are
// sparse files, so their sizes cost no disk.
TEST_F(MeshFileStoreTest, EachLoadTrimsTheCacheOfItsOldestCopies)
{
    ASSERT_TRUE(ensureMeshCacheDirectory());
    const auto cachedCopy = [](const QString& name, qint64 size, int minutesAgo) {
        const QString folder = QDir::cleanPath(meshCacheDirectory()) + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/scan.vtp"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        // The time is set after the resize, which would otherwise mark the file as just changed,
        // and while the file is still open, as setFileTime requires.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo), QFileDevice::FileModificationTime);
        return file.fileName();
    };
    constexpr qint64 kGiB = qint64{1} << 30;
    // The two copies come to 1.5 GiB against a limit of 1 GiB. Dropping the one that is 90 minutes
    // old leaves half a GiB, so the one that is 5 minutes old can stay.
    const QString old = cachedCopy(QStringLiteral("load-old"), kGiB, 90);
    const QString recent = cachedCopy(QStringLiteral("load-recent"), kGiB / 2, 5);
    settings().setValue(QStringLiteral("data/cacheLimitGb"), 1);

    ASSERT_TRUE(loader.loadMesh(fixture("tetra.obj"), "p-1", "head_scan").value);
    EXPECT_EQ(loadedPaths.size(), 1u) << "the load does not wait for the trim";
    // The trim starts once the load's copy is written, and the copy is among those it spares.
    waitForBackgroundWork(1);
    // The trim runs apart from the load, so its result is polled for. The setting is removed only
    // afterwards, so that the limit still holds while the trim is at work.
    EXPECT_TRUE(fendral::test::waitUntil([&old] { return !QFile::exists(old); }));
    settings().remove(QStringLiteral("data/cacheLimitGb"));

    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(store.lastCachePath())));
}

// A product that checks its scan keeps the upload back: a scan refused is never uploaded, not
// even after it was rescaled while still refused, and a new scan drops the refused one's; an
// accepted scan is uploaded once, and its later rewrites at once.
TEST_F(MeshFileStoreTest, ARefusedScanIsNeverUploadedAndAnAcceptedOneIs)
{
    // This must be set before the load, or the copy would be requested for upload as soon as it is
    // written.
    store.setUploadsWaitForAcceptance(true);
    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.stl"), "p-1", "head_scan").value);
    waitForBackgroundWork();
    EXPECT_TRUE(uploads->empty()) << "written, waiting for its verdict";
    store.setLoadAccepted(false);
    store.rewriteLastLoadedVtp(meshtest::makeSquare(100));
    waitForBackgroundWork();
    EXPECT_TRUE(uploads->empty()) << "refused, rescaled, still refused";

    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.stl"), "p-1", "head_scan").value);
    const std::string second = store.lastCachePath();
    waitForBackgroundWork();
    // The copy is already written at this point, so the verdict itself releases the upload. One
    // request in total shows that the refused scan and its rewrite were dropped rather than
    // queued.
    store.setLoadAccepted(true);
    waitForBackgroundWork(1);
    ASSERT_EQ(uploads->size(), 1u) << "only the accepted scan";
    EXPECT_EQ(uploads->front().localPath, second);
    store.rewriteLastLoadedVtp(meshtest::makeSquare(100));
    // The count is the total so far, not the number of new requests: one from the acceptance and
    // one from the rewrite, which needs no second verdict.
    waitForBackgroundWork(2);
    ASSERT_EQ(uploads->size(), 2u) << "an accepted scan's rewrite goes up at once";
    EXPECT_EQ(uploads->back().localPath, second);
}
