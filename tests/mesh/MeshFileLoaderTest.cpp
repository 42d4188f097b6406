#include "mesh/MeshFileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

using namespace fendral;

namespace {
class MeshFileLoaderTest : public meshtest::MeshFileFixture { };
} // namespace

TEST_F(MeshFileLoaderTest, LoadsEveryFormatAndReportsThePathAsPlyUnlessPlyOrVtp)
{
    struct Case {
        const char* file;
        const char* reportedName;
        vtkIdType cells;
    };
    const Case cases[] = {
        {"tetra_binary.stl", "tetra_binary.ply", 4},
        {"tetra_ascii.stl", "tetra_ascii.ply", 4},
        {"TETRA_UPPER_CASE.STL", "TETRA_UPPER_CASE.ply", 4},
        {"binary_stl_header_starts_with_solid.stl", "binary_stl_header_starts_with_solid.ply", 4},
        {"binary_stl_without_extension", "binary_stl_without_extension.ply", 4},
        {"tetra_binary.ply", "tetra_binary.ply", 4},
        {"tetra_ascii.ply", "tetra_ascii.ply", 4},
        {"tetra.obj", "tetra.ply", 4},
        {"tetra.vtp", "tetra.vtp", 4},
        {"vtp_named_as.vtp.bak", "vtp_named_as.vtp.bak", 4},
        // The content test finds nothing in the first 512 bytes; the fallback order finds OBJ.
        {"obj_long_comment_header_without_extension", "obj_long_comment_header_without_extension.ply", 4},
    };
    for (const Case& c : cases) {
        const std::string path = fixture(c.file);
        const MeshLoadResult result = loader.loadMesh(path, "", "head_scan");
        ASSERT_TRUE(result.value) << c.file;
        EXPECT_TRUE(result.errorKey.empty());
        ASSERT_FALSE(loadedPaths.empty());
        EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.back())).fileName().toStdString(), c.reportedName)
            << c.file;
        EXPECT_EQ(QFileInfo(QString::fromStdString(loadedPaths.back())).absolutePath(),
                  QFileInfo(QString::fromStdString(path)).absolutePath());
        EXPECT_EQ(module.meshHandler()->getMesh("default")->polyData->GetNumberOfCells(), c.cells) << c.file;
        EXPECT_EQ(defaultLoaded->back().filePath.toStdString(), loadedPaths.back());
    }
    EXPECT_TRUE(autoScaled->empty()) << "the fixtures are already in millimetres";
}

TEST_F(MeshFileLoaderTest, AScanInMetresIsInMillimetresWhenAnnounced)
{
    double extentAtSignal = 0.0;
    QObject::connect(&loader, &MeshFileLoader::fileLoaded,
                     [&](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                         double bounds[6];
                         polyData->GetBounds(bounds);
                         extentAtSignal = bounds[1] - bounds[0];
                     });
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);

    EXPECT_NEAR(extentAtSignal, 210.0, 1e-3);
    EXPECT_EQ(order, (std::vector<std::string>{"fileLoaded", "DefaultMeshLoadedEvent", "MeshUnitAutoScaledEvent"}));
    ASSERT_EQ(autoScaled->size(), 1u);
    EXPECT_DOUBLE_EQ(autoScaled->back().factor, 1000.0);
    EXPECT_NEAR(autoScaled->back().extentBefore, 0.21, 1e-6);
    EXPECT_NEAR(autoScaled->back().extentAfter, 210.0, 1e-3);
    EXPECT_EQ(autoScaled->back().filePath, defaultLoaded->back().filePath);
}

TEST_F(MeshFileLoaderTest, AutoScaleIsOffOnlyForTheExactWordOff)
{
    settings().setValue(QStringLiteral("import/unitAutoScale"), QStringLiteral("off"));
    settings().sync();
    EXPECT_FALSE(MeshFileLoader::unitAutoScaleEnabled());
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);
    EXPECT_TRUE(autoScaled->empty());
    double bounds[6];
    module.meshHandler()->getMesh("default")->polyData->GetBounds(bounds);
    EXPECT_NEAR(bounds[1] - bounds[0], 0.21, 1e-6);

    settings().setValue(QStringLiteral("import/unitAutoScale"), QStringLiteral("Off"));
    settings().sync();
    EXPECT_TRUE(MeshFileLoader::unitAutoScaleEnabled());
    ASSERT_TRUE(loader.loadMesh(fixture("head_in_metres.ply"), "", "head_scan").value);
    EXPECT_EQ(autoScaled->size(), 1u);
}

TEST_F(MeshFileLoaderTest, BrokenFilesFailClearlyAndLeaveTheWorkingMeshAlone)
{
    ASSERT_TRUE(loader.loadMesh(fixture("tetra_binary.ply"), "p-1", "head_scan").value);
    waitForBackgroundWork(1);
    const Mesh* working = module.meshHandler()->getMesh("default");
    const std::string cachePath = store.lastCachePath();
    const std::size_t cacheFolders = QDir(QFileInfo(QString::fromStdString(cachePath)).absolutePath() + "/..")
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                         .size();
    order.clear();
    actorsAdded->clear();
    actorsRemoved->clear();

    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("a_folder.stl"));
    QDir().mkpath(folder);
    const QString dangling = scratch.filePath(QStringLiteral("dangling.ply"));
    QFile::link(scratch.filePath(QStringLiteral("gone.ply")), dangling);

    struct Case {
        std::string path;
        const char* errorKey;
    };
    std::vector<Case> cases = {
        {fixture("empty.stl"), "sys_mesh_load_invalid"},
        {fixture("random_bytes.stl"), "sys_mesh_load_invalid"},
        {fixture("binary_stl_count_exceeds_file.stl"), "sys_mesh_load_invalid"},
        {fixture("ascii_ply_fewer_vertices_than_header.ply"), "sys_mesh_load_invalid"},
        {fixture("binary_ply_fewer_vertices_than_header.ply"), "sys_mesh_load_invalid"},
        {fixture("binary_ply_huge_vertex_count.ply"), "sys_mesh_load_invalid"},
        {fixture("ply_face_index_out_of_range.ply"), "sys_mesh_load_invalid"},
        {fixture("ascii_ply_named_as.stl"), "sys_mesh_load_invalid"},
        {fixture("obj_comments_only.obj"), "sys_mesh_load_invalid"},
        {fixture("no_such_file.ply"), "sys_mesh_load_unreadable"},
        {folder.toStdString(), "sys_mesh_load_unreadable"},
        {dangling.toStdString(), "sys_mesh_load_unreadable"},
    };
    if (::geteuid() != 0) {
        // Permissions do not bind the superuser, so this case only runs for other users.
        const QString locked = scratch.filePath(QStringLiteral("locked.ply"));
        QFile::copy(QString::fromStdString(fixture("tetra_binary.ply")), locked);
        QFile::setPermissions(locked, QFileDevice::Permissions());
        cases.push_back({locked.toStdString(), "sys_mesh_load_unreadable"});
    }
    for (const Case& c : cases) {
        const MeshLoadResult result = loader.loadMesh(c.path, "p-1", "head_scan");
        EXPECT_FALSE(result.value) << c.path;
        EXPECT_EQ(result.errorKey, c.errorKey) << c.path;
    }
    waitForBackgroundWork(1);

    EXPECT_TRUE(order.empty()) << "no signal and no event for a failed load";
    EXPECT_TRUE(actorsAdded->empty());
    EXPECT_TRUE(actorsRemoved->empty());
    EXPECT_EQ(module.meshHandler()->getMesh("default"), working);
    EXPECT_EQ(working->polyData->GetNumberOfCells(), 4);
    EXPECT_EQ(store.lastCachePath(), cachePath);
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(cachePath)).absolutePath() + "/..")
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              cacheFolders)
        << "a failed load leaves nothing in the cache";
}

TEST_F(MeshFileLoaderTest, AnEmptyPathDoesNothingAtAll)
{
    const MeshLoadResult result = loader.loadMesh("", "p-1", "head_scan");
    EXPECT_FALSE(result.value);
    EXPECT_TRUE(result.errorKey.empty());
    EXPECT_TRUE(order.empty());
}

TEST_F(MeshFileLoaderTest, AnnouncesOnItsOwnBusAndCachesNothingWithoutAStore)
{
    EventBus workspaceBus;
    const auto announced = meshtest::record<DefaultMeshLoadedEvent>(workspaceBus);
    MeshFileLoader standalone{&workspaceBus, nullptr};
    std::vector<std::string> loaded;
    QObject::connect(&standalone, &MeshFileLoader::fileLoaded,
                     [&](const std::string& path, vtkSmartPointer<vtkPolyData>) { loaded.push_back(path); });

    ASSERT_TRUE(standalone.loadMesh(fixture("tetra.obj"), "p-1", "head_scan").value);
    waitForBackgroundWork();

    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(announced->size(), 1u);
    EXPECT_EQ(announced->front().filePath.toStdString(), loaded.front());
    EXPECT_TRUE(defaultLoaded->empty()) << "nothing reaches a bus the loader was not given";
    EXPECT_TRUE(uploads->empty());
    EXPECT_TRUE(store.lastCachePath().empty());
}

TEST(MeshFileIntegrity, ReaderOfEachFormatRejectsWhatItCannotTrust)
{
    auto fixture = [](const char* name) {
        return fendral::test::dataFile(QStringLiteral("mesh/") + QLatin1String(name)).toStdString();
    };
    const MeshReadResult good = MeshFileLoader::readMeshFile(MeshFormatPly, fixture("tetra_binary.ply"));
    ASSERT_TRUE(good.value);
    EXPECT_EQ(good.value->GetNumberOfCells(), 4);
    EXPECT_TRUE(good.errorKey.empty());

    const struct {
        MeshFormat format;
        const char* file;
    } rejected[] = {
        {MeshFormatPly, "binary_ply_fewer_vertices_than_header.ply"},
        {MeshFormatStl, "binary_stl_count_exceeds_file.stl"},
        {MeshFormatUnknown, "tetra_binary.ply"},
        {MeshFormatVtp, "empty.stl"},
    };
    for (const auto& row : rejected) {
        const MeshReadResult result = MeshFileLoader::readMeshFile(row.format, fixture(row.file));
        EXPECT_FALSE(result.value) << row.file;
        EXPECT_EQ(result.errorKey, "sys_mesh_load_invalid") << row.file;
    }
}
