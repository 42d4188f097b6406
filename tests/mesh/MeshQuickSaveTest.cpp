/*
 * Tests quick save from the request event to the written file, and the export writer beneath it. A
 * request makes the service take the "default" mesh, reuse its remembered path or prompt for one,
 * and pass both to a write callback that answers written, declined or failed. The tests replace
 * the prompt, the write gate and the warning with lambdas that count calls and return scripted
 * answers. Later cases call the store and writer directly to check formats, refusals and file
 * names.
 */
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/MeshQuickSaveService.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkPoints.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A file that cannot be opened gives an empty array, which the size and content checks of the
// callers then catch.
QByteArray savedBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Holds the service and its collaborators on one bus. Tests script the user through answers and
// decline, then read prompts, gateCalls, warnings and saved to see what happened.
class MeshQuickSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        saved = meshtest::record<MeshQuickSavedEvent>(bus);
    }

    void setWorkingMesh(vtkSmartPointer<vtkPolyData> polyData)
    {
        // The service gets its surface from the module, so storing a mesh under "default" is all
        // it takes to have something to save.
        module.meshHandler()->setMesh("default", Mesh(polyData));
    }

    // Tests check results right after this call, so they rely on the request being handled before
    // publish returns.
    void quickSave(bool saveAs) { bus.publish(MeshQuickSaveRequestedEvent{saveAs}); }

    // Order matters: the store, loader and service take the address of this bus, so it must be
    // built first. The service's lambdas use members declared below it, so they may run only once
    // the whole fixture is built.
    core::EventBus bus;
    MeshModule module;
    MeshFileStore store{&bus};
    MeshFileLoader loader{&bus, &store};
    // The gate's side stands in for the export road: it declines when told to, else writes.
    MeshQuickSaveService service{
        {&bus, &loader, &module,
         [this](const QString& path, vtkPolyData* surface) {
             // Counted before the decline check, so a refused write also shows that the gate was
             // reached.
             ++gateCalls;
             if (decline) {
                 return MeshQuickSaveService::WriteOutcome::declined;
             }
             return store.saveMeshByExtension(path, surface) ? MeshQuickSaveService::WriteOutcome::written
                                                             : MeshQuickSaveService::WriteOutcome::failed;
         }},
        [this]() {
            ++prompts;
            // An empty path stands for a cancelled dialog, so a test that queues no answers
            // cancels each prompt. The check also keeps takeFirst off an empty list.
            return answers.empty() ? QString() : answers.takeFirst();
        },
        [this](const QString& title, const QString& text) { warnings.append(title + QStringLiteral("|") + text); }};
    bool decline = false;
    int gateCalls = 0;
    QTemporaryDir folder;
    QStringList answers;
    int prompts = 0;
    QStringList warnings;
    std::shared_ptr<std::vector<MeshQuickSavedEvent>> saved;
};

} // namespace

TEST_F(MeshQuickSaveTest, WithoutAWorkingMeshNothingHappens)
{
    quickSave(false);
    // The missing mesh is noticed before the user is asked for a path.
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(saved->empty());
}

TEST_F(MeshQuickSaveTest, FirstSaveAsksThenTheSamePathIsReused)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString path = folder.filePath(QStringLiteral("scan.stl"));
    answers = {path};
    quickSave(false);
    // No answer is left, so a second prompt would count as cancelled and only one save would be
    // recorded.
    quickSave(false);
    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(saved->size(), 2u);
    EXPECT_EQ(saved->back().filePath, path);
    // Binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle, so two triangles
    // give 184 bytes.
    EXPECT_EQ(savedBytes(path).size(), 84 + 50 * 2) << "binary STL of the two triangles";
}

TEST_F(MeshQuickSaveTest, SaveAsAlwaysAsksAndItsPathIsUsedNext)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString first = folder.filePath(QStringLiteral("first.obj"));
    const QString second = folder.filePath(QStringLiteral("second.vtp"));
    answers = {first, second};
    quickSave(false);
    // Asks although a path is already remembered, and the answer replaces it. The plain save that
    // follows goes to second without a prompt.
    quickSave(true);
    quickSave(false);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(service.lastPath(), second);
    ASSERT_EQ(saved->size(), 3u);
    EXPECT_EQ(saved->at(2).filePath, second);
    EXPECT_TRUE(QFile::exists(first));
}

TEST_F(MeshQuickSaveTest, ACancelledDialogChangesNothing)
{
    setWorkingMesh(meshtest::makeSquare(10));
    quickSave(false);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(service.lastPath().isEmpty());
    EXPECT_TRUE(saved->empty());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(MeshQuickSaveTest, LoadingAnotherScanMakesTheNextSaveAsk)
{
    setWorkingMesh(meshtest::makeSquare(10));
    answers = {folder.filePath(QStringLiteral("a.ply")), folder.filePath(QStringLiteral("b.ply"))};
    quickSave(false);
    // The signal is emitted by hand, so no such file has to exist. If the service kept its path,
    // the next save would write the new scan over the previous one's file.
    emit loader.fileLoaded("/scans/other.ply", meshtest::makeSquare(5));
    EXPECT_TRUE(service.lastPath().isEmpty());
    quickSave(false);
    EXPECT_EQ(prompts, 2);
}

TEST_F(MeshQuickSaveTest, AFolderThatWentAwayMeansAskingAgain)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString doomedFolder = folder.filePath(QStringLiteral("doomed"));
    QDir().mkpath(doomedFolder);
    const QString replacement = folder.filePath(QStringLiteral("kept.ply"));
    answers = {doomedFolder + QStringLiteral("/scan.ply"), replacement};
    quickSave(false);
    // The remembered path now points into a folder that is gone. The service has to notice this
    // before it writes, because a failed write would warn instead of asking again.
    QDir(doomedFolder).removeRecursively();
    quickSave(false);
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(saved->back().filePath, replacement);
}

TEST_F(MeshQuickSaveTest, AnUnknownExtensionIsWrittenAsPly)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString path = folder.filePath(QStringLiteral("scan.xyz"));
    answers = {path};
    quickSave(false);
    // The chosen name is kept as it is, and only the content falls back to PLY.
    EXPECT_TRUE(savedBytes(path).startsWith("ply\n"));
}

TEST_F(MeshQuickSaveTest, AFailedWriteWarnsKeepsThePreviousFileAndForgetsThePath)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString path = folder.filePath(QStringLiteral("scan.ply"));
    answers = {path};
    quickSave(false);
    // Kept to compare with after the failed save. The non-empty check stops that comparison from
    // passing on two unreadable files.
    const QByteArray good = savedBytes(path);
    ASSERT_FALSE(good.isEmpty());

    // No room to write the new file: the scratch space is gone.
    setWorkingMesh(meshtest::makeSquare(30));
    // The variable applies to the whole process, so it is put back right after the save, before an
    // assertion can leave the test. The larger mesh set above would change the file's bytes if it
    // did get written.
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    qputenv("TMPDIR", folder.filePath(QStringLiteral("no/such/folder")).toUtf8());
    quickSave(false);
    qputenv("TMPDIR", temporaryFolder);

    EXPECT_EQ(saved->size(), 1u) << "no confirmation for a failed write";
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().contains(path)) << warnings.front().toStdString();
    // After a failure the path is forgotten, so the next save asks for a new one.
    EXPECT_TRUE(service.lastPath().isEmpty());
    EXPECT_EQ(savedBytes(path), good) << "the earlier save survives the failed one";
}

TEST(MeshExportWriter, WritesByExtensionAndReportsEveryFailure)
{
    fendral::test::coreApp();
    QTemporaryDir folder;
    // The store also works without a bus. Successful saves are counted through its fileSaved
    // signal instead.
    MeshFileStore store{nullptr};
    std::vector<std::string> saved;
    QObject::connect(&store, &MeshFileStore::fileSaved, [&](const std::string& path) { saved.push_back(path); });
    auto square = meshtest::makeSquare(10);
    // The application's own settings store, as the application names it.
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    // A QSettings built without arguments takes its names from the application, so both must be
    // set before it is created.
    QCoreApplication::setApplicationName(QStringLiteral("Fendral"));
    QSettings settings;

    settings.setValue(QStringLiteral("data/exportFormat"), QStringLiteral("ply-ascii"));
    // Writes the value out, so that code reading through its own QSettings object finds it.
    settings.sync();
    const QString asciiPly = folder.filePath(QStringLiteral("a.ply"));
    ASSERT_TRUE(store.saveMeshByExtension(asciiPly, square));
    EXPECT_TRUE(savedBytes(asciiPly).contains("format ascii"));
    // Without the key the PLY output is binary, as the next save shows.
    settings.remove(QStringLiteral("data/exportFormat"));
    settings.sync();
    const QString binaryPly = folder.filePath(QStringLiteral("b.PLY"));
    ASSERT_TRUE(store.saveMeshByExtension(binaryPly, square));
    EXPECT_TRUE(savedBytes(binaryPly).contains("format binary_little_endian"));

    const QString upperStl = folder.filePath(QStringLiteral("c.STL"));
    ASSERT_TRUE(store.saveMeshByExtension(upperStl, square));
    EXPECT_EQ(savedBytes(upperStl).size(), 84 + 50 * 2);
    // The folder's name ends in .stl but the file has no extension, so the result must be PLY and
    // not STL.
    const QString dottedFolder = folder.filePath(QStringLiteral("v1.stl"));
    QDir().mkpath(dottedFolder);
    const QString noExtension = dottedFolder + QStringLiteral("/scan");
    ASSERT_TRUE(store.saveMeshByExtension(noExtension, square));
    EXPECT_TRUE(savedBytes(noExtension).startsWith("ply\n"));
    // One signal for each successful save: ASCII PLY, binary PLY, STL and the file without
    // extension.
    EXPECT_EQ(saved.size(), 4u);

    // A mesh without points is refused before a writer sees it (and reports an error).
    for (const char* name : {"empty.ply", "empty.stl", "empty.obj"}) {
        EXPECT_FALSE(
            store.saveMeshByExtension(folder.filePath(QLatin1String(name)), vtkSmartPointer<vtkPolyData>::New()))
            << name;
        // A refused mesh must not leave an empty file behind either.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QLatin1String(name)))) << name;
    }
    EXPECT_FALSE(store.saveMeshByExtension(folder.filePath(QStringLiteral("missing/x.obj")), square));
    // The target is an existing folder, which cannot be opened as a file.
    EXPECT_FALSE(store.saveMeshByExtension(folder.path(), square));
    // Still four, so none of the refused or failed saves emitted the signal.
    EXPECT_EQ(saved.size(), 4u);
}

TEST(MeshExportWriter, TrainingCasesMarkTheirSuggestedFileNames)
{
    fendral::test::coreApp();
    // The mode is global, so the test sets it explicitly at the start and switches it off again at
    // the end for the tests that follow.
    tutorial::setTrainingMode(false);
    EXPECT_EQ(trainingFileName(QStringLiteral("scan.stl")), QStringLiteral("scan.stl"));
    tutorial::setTrainingMode(true);
    EXPECT_EQ(trainingFileName(QStringLiteral("scan.stl")),
              core::Lang::s("training_file_prefix") + QStringLiteral("scan.stl"));
    // With an empty prefix the comparison above would hold even if no marking took place.
    EXPECT_FALSE(core::Lang::s("training_file_prefix").isEmpty());
    tutorial::setTrainingMode(false);
}

TEST(MeshExportWriter, ObjFilesHoldTrianglesOnly)
{
    fendral::test::coreApp();
    QTemporaryDir folder;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(0, 1, 0);
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    // One cell with four corners, so the writer has to split it into triangles itself.
    const vtkIdType quad[4] = {0, 1, 2, 3};
    quads->InsertNextCell(4, quad);
    auto square = vtkSmartPointer<vtkPolyData>::New();
    square->SetPoints(points);
    square->SetPolys(quads);
    const QString path = folder.filePath(QStringLiteral("quad.obj"));
    ASSERT_TRUE(writeMeshByExtension(path, square));
    int faces = 0;
    for (const QByteArray& line : savedBytes(path).split('\n')) {
        if (line.startsWith("f ")) {
            ++faces;
            // A triangle line such as "f 1 2 3" splits into four parts, the keyword and three
            // corners. An unsplit quad would give five.
            EXPECT_EQ(line.trimmed().split(' ').size(), 4) << line.toStdString();
        }
    }
    EXPECT_EQ(faces, 2);
}

TEST_F(MeshQuickSaveTest, ASurfaceTheUserDeclinesAtTheGateIsNotWrittenAndThePathIsKept)
{
    setWorkingMesh(meshtest::makeSquare(10));
    const QString path = folder.filePath(QStringLiteral("shell.stl"));
    answers = {path};
    decline = true;
    quickSave(false);
    EXPECT_EQ(gateCalls, 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(saved->empty());
    EXPECT_TRUE(warnings.isEmpty()) << "the user's own answer is no failure";
    // A decline keeps the path, unlike a failed write, so the second save below reaches the gate
    // without another prompt.
    EXPECT_EQ(service.lastPath(), path);

    decline = false;
    quickSave(false);
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_EQ(saved->size(), 1u);
}
