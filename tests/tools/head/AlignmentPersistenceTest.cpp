/*
 * Replays recorded head alignment histories onto an ellipsoid scan and checks where its points end
 * up, what the command manager stores and which events go out. The fixture poses a canonical
 * ellipsoid with a known rigid motion, so a correct landmark alignment must bring it back onto the
 * canonical one. The service reaches the mesh, the commands and the head handler through a scene
 * set before it subscribes to the bus. Refused histories must leave the mesh, the stored history
 * and the replay count as they were.
 */
#include "HeadTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/TestEnvironment.h"
#include "tools/head/AlignmentHistory.h"
#include "tools/head/AlignmentPersistenceService.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "viewport/HeadClinicalEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

const Vec3 kScanLeftEar{-60.0, 0.0, 0.0};
const Vec3 kScanRightEar{60.0, 0.0, 0.0};
const Vec3 kScanNasion{0.0, 70.0, 0.0};

// The same pose moves the ellipsoid and the three landmarks, so they stay matched and the landmark
// frame alone is enough to undo it.
Matrix4 scanPose()
{
    return test::rigidMotion(-17.0, 8.0, 0.0, 30.0, 12.0, -40.0);
}

// In these histories type 3 is the left ear, 4 the right ear and 5 the nasion.
QJsonObject marker(int type, const Vec3& p)
{
    return QJsonObject{{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", p[0]}, {"y", p[1]}, {"z", p[2]}};
}

class AlignmentPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EllipsoidShape shape;
        shape.rings = 40;
        shape.segments = 80;
        canonical = test::makeEllipsoid(shape);
        scan = test::transformedCopy(canonical, scanPose());
        module.meshHandler()->setMesh("default", mesh::Mesh(scan));
        // The handler comes from the module as a raw pointer, so the shared pointer gets a deleter
        // that does nothing; a default one would delete an object it does not own.
        head = std::make_unique<HeadAlignmentHandler>(
            std::shared_ptr<mesh::HeadMarkerHandler>(module.headMarkerHandler(), [](mesh::HeadMarkerHandler*) {}));
        AlignmentPersistenceService::Scene scene;
        scene.commands = &commands;
        scene.meshModule = &module;
        // The scene gets callbacks, not a fixed pointer: the head handler is looked up on each
        // call, and an activation request is only counted here.
        scene.headAlignment = [this]() { return head.get(); };
        scene.activateHeadAlignment = [this]() { ++activations; };
        service.setScene(scene);
        service.subscribeToEvents(&bus);
        bus.subscribe<viewport::HeadAlignmentHistoryReplayedEvent>(
            [this](viewport::HeadAlignmentHistoryReplayedEvent&) { ++replays; });
    }

    vtkPolyData* working() { return module.meshHandler()->getMesh("default")->polyData; }

    // The markers where they lie on the posed scan, then the landmark alignment, a turn and a shift.
    QJsonArray history() const
    {
        const Matrix4 pose = scanPose();
        return QJsonArray{marker(3, transformPoint(pose, kScanLeftEar)),
                          marker(4, transformPoint(pose, kScanRightEar)),
                          marker(5, transformPoint(pose, kScanNasion)),
                          QJsonObject{{"type", "APPLY_HEAD_ALIGNMENT"}},
                          QJsonObject{{"type", "ROTATE_MESH"},
                                      {"axisId", 2},
                                      {"angleDegrees", 90.0},
                                      {"centerX", 0.0},
                                      {"centerY", 0.0},
                                      {"centerZ", 0.0}},
                          QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 0.0}, {"tz", 5.0}}};
    }

    // The bus is declared first because the command manager and the module take its address.
    // Members are destroyed in reverse order, so it also outlives them and the service.
    core::EventBus bus;
    core::CommandManager commands{&bus};
    mesh::MeshModule module{&bus};
    std::unique_ptr<HeadAlignmentHandler> head;
    AlignmentPersistenceService service;
    vtkSmartPointer<vtkPolyData> canonical;
    vtkSmartPointer<vtkPolyData> scan;
    int activations = 0;
    int replays = 0;
};

TEST_F(AlignmentPersistenceTest, CommandReplayReachesThePoseOfTheHistory)
{
    const AlignmentPersistenceService::ReplayOutcome outcome = service.applyHistory(history());
    ASSERT_TRUE(outcome.applied) << outcome.reason.toStdString();
    // Aligned to the canonical frame, turned 90 degrees about z, lifted 5 mm.
    Matrix4 expected = identityMatrix();
    // The matrix is row-major: entries 0, 1, 4 and 5 hold the quarter turn and entry 11 the z
    // shift. The left ear at (-60, 0, 0), for example, must end at (0, -60, 5).
    expected[0] = 0.0;
    expected[1] = -1.0;
    expected[4] = 1.0;
    expected[5] = 0.0;
    expected[11] = 5.0;
    EXPECT_LT(test::largestPointDistance(working(), test::transformedCopy(canonical, expected)), 1e-6);
    // The pure replay of the same list describes the same motion of the scan.
    const ReplayedPose pose = replayAlignmentPose(history());
    // The pure replay gives one matrix for the whole list, so it is applied to the posed scan and
    // not to the canonical shape.
    EXPECT_LT(test::largestPointDistance(working(), test::transformedCopy(scan, pose.transform)), 1e-6);
    EXPECT_EQ(commands.replayedHistory(), history());
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(commands.undo()); // silent: nothing entered the undo history
}

TEST_F(AlignmentPersistenceTest, SavedHistoryReloadsAndReplaysToTheSamePose)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("history.json");
    ASSERT_TRUE(AlignmentPersistenceService::writeHistoryFile(path, history()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray reloaded = QJsonDocument::fromJson(file.readAll()).array();
    EXPECT_EQ(reloaded, history());
    ASSERT_TRUE(service.applyHistory(reloaded).applied);
    auto first = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy keeps the first result, since the working mesh is replaced before the second
    // replay.
    first->DeepCopy(working());

    // A fresh scan replayed from the file ends exactly where the first did.
    module.meshHandler()->setMesh("default", mesh::Mesh(scan));
    // Clears markers left by the first replay, so the second alignment rests only on the markers
    // it places itself.
    module.headMarkerHandler()->markers.clear();
    ASSERT_TRUE(service.applyHistory(reloaded).applied);
    EXPECT_LT(test::largestPointDistance(working(), first), 1e-9);

    // Writing into a folder that does not exist fails and leaves nothing behind.
    EXPECT_FALSE(AlignmentPersistenceService::writeHistoryFile(folder.filePath("missing/history.json"), history()));
    EXPECT_FALSE(QFile::exists(folder.filePath("missing/history.json")));
}

TEST_F(AlignmentPersistenceTest, FaultyHistoriesAreRefusedAndNamed)
{
    QJsonArray faulty = history();
    // Two separate faults: an unknown type in second place and, at the end, a rotation without its
    // angle. The reason must name both, so the check may not stop at the first one.
    faulty.insert(1, QJsonObject{{"type", "SHEAR_MESH"}});
    QJsonObject noAngle{{"type", "ROTATE_MESH"}, {"axisId", 1}};
    faulty.append(noAngle);
    const AlignmentPersistenceService::ReplayOutcome outcome = service.applyHistory(faulty);
    EXPECT_FALSE(outcome.applied);
    EXPECT_TRUE(outcome.reason.contains("SHEAR_MESH")) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.reason.contains("angleDegrees")) << outcome.reason.toStdString();
    // An exact zero, without tolerance: the valid marker and alignment steps around the faults
    // must not have moved the scan either.
    EXPECT_EQ(test::largestPointDistance(working(), scan), 0.0);
    EXPECT_TRUE(commands.replayedHistory().isEmpty());
    EXPECT_EQ(replays, 0);

    auto skew = vtkSmartPointer<vtkMatrix4x4>::New();
    // A new vtkMatrix4x4 is the identity, so this one entry adds 0.3 of y to x. The point (0, 10,
    // 0) would go to (3, 10, 0), which changes lengths and so cannot be a rigid motion.
    skew->SetElement(0, 1, 0.3);
    const AlignmentPersistenceService::ReplayOutcome direct = service.applyHistoryDirect(history(), skew);
    EXPECT_FALSE(direct.applied);
    EXPECT_TRUE(direct.reason.contains("rigid"));
    EXPECT_EQ(test::largestPointDistance(working(), scan), 0.0);
}

TEST_F(AlignmentPersistenceTest, ReplayWhileTheHistoryIsBusyIsRefusedAndNotStored)
{
    commands.beginHold();
    const AlignmentPersistenceService::ReplayOutcome outcome = service.applyHistory(history());
    // The hold is released before the checks, so they also show that the refused replay was not
    // kept back and run when the hold ended.
    commands.endHold();
    EXPECT_FALSE(outcome.applied);
    EXPECT_FALSE(outcome.reason.isEmpty());
    EXPECT_TRUE(commands.replayedHistory().isEmpty());
    EXPECT_EQ(test::largestPointDistance(working(), scan), 0.0);
    EXPECT_EQ(replays, 0);
}

TEST_F(AlignmentPersistenceTest, DirectReplayIsOneUndoStep)
{
    // The stored final transform of the history: into the landmark frame, then the turn.
    const auto frame =
        landmarkHeadFrame(transformPoint(scanPose(), kScanLeftEar), transformPoint(scanPose(), kScanRightEar),
                          transformPoint(scanPose(), kScanNasion));
    ASSERT_TRUE(frame);
    // The frame alone takes the posed scan to the canonical one. The marker list below has no turn
    // or shift, so the expected result is the canonical ellipsoid itself.
    const Matrix4 final = *frame;
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->DeepCopy(final.data());
    const QJsonArray markers{
        marker(3, transformPoint(scanPose(), kScanLeftEar)), marker(4, transformPoint(scanPose(), kScanRightEar)),
        marker(5, transformPoint(scanPose(), kScanNasion)), QJsonObject{{"type", "APPLY_HEAD_ALIGNMENT"}}};
    ASSERT_TRUE(service.applyHistoryDirect(markers, matrix).applied);
    // The ears' midpoint is the origin already, so the centring adds nothing.
    EXPECT_LT(test::largestPointDistance(working(), canonical), 1e-6);
    // The list passed in is what gets stored for later saving, although the motion itself came
    // from the matrix.
    EXPECT_EQ(commands.replayedHistory(), markers);
    EXPECT_EQ(replays, 1);
    ASSERT_TRUE(commands.undo());
    EXPECT_LT(test::largestPointDistance(working(), scan), 1e-9);
}

TEST_F(AlignmentPersistenceTest, LoadedHistoriesReplayOnlyForHeadWorkspacesAndTheirOwnFetches)
{
    // One event is published three times: with a requester named, with none in a lower-extremity
    // workspace, and with none in a head-scan workspace. Only the last may replay, so the count
    // stays 0 until then.
    core::HeadAlignmentHistoryLoadedEvent loaded;
    loaded.operationsJson = QJsonDocument(history()).toJson().toStdString();
    loaded.requestFinished = true;
    loaded.historyFound = true;
    loaded.requester = "compare_workspace";
    bus.publish(loaded);
    EXPECT_EQ(replays, 0);

    bus.publish(workspace::WorkspaceSelectedEvent{"Lower Extremity"});
    loaded.requester.clear();
    bus.publish(loaded);
    EXPECT_EQ(replays, 0);
    EXPECT_EQ(test::largestPointDistance(working(), scan), 0.0);

    bus.publish(workspace::WorkspaceSelectedEvent{"Zazo Duroda Zezezozi"}); // a head-scan workspace
    EXPECT_EQ(service.workspaceName(), "Zazo Duroda Zezezozi");
    bus.publish(loaded);
    EXPECT_EQ(replays, 1);
    // Only asks that the scan has clearly moved; the exact pose is covered by the command replay
    // test.
    EXPECT_GT(test::largestPointDistance(working(), scan), 1.0);

    bus.publish(workspace::MeshImportCenteredEvent{1.5, -2.0, 3.0});
    EXPECT_EQ(service.importOffset(), (std::array<double, 3>{1.5, -2.0, 3.0}));
}

TEST_F(AlignmentPersistenceTest, AutoSaveWritesOnlyAnAlignmentHistory)
{
    // Test mode sends QStandardPaths to separate test folders. It is switched on before the path
    // is asked for, so that a user's own files are not touched.
    QStandardPaths::setTestModeEnabled(true);
    const QString path = AlignmentPersistenceService::autoSavePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope closes the file, which flushes it to disk before the auto-save runs.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A single operation, while history() has six, so the entry count tells which of the two
        // is on disk.
        earlier.write("[{\"type\":\"TRANSLATE_MESH\",\"tx\":1,\"ty\":2,\"tz\":3}]");
    }
    service.autoSave(); // nothing recorded yet: the earlier file stays as it was
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(kept.readAll()).array().size(), 1);
    // Closed before the next save, because some platforms do not let a file be replaced while it
    // is open.
    kept.close();

    commands.setReplayedHistory(history());
    service.autoSave();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).array(), history());
    written.close();
    QFile::remove(path);
    // Test mode holds for the whole process, so it is switched off again for the tests that
    // follow.
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(AlignmentPersistenceTest, ABurstOfAlignmentOperationsIsAutosavedOnce)
{
    test::guiApp();
    QStandardPaths::setTestModeEnabled(true);
    const QString path = AlignmentPersistenceService::autoSavePath();
    commands.setReplayedHistory(history());
    // A short delay keeps the test quick while still leaving the save to happen after the
    // publishing loop.
    service.setAutoSaveDelay(50);
    int saves = 0;
    QObject::connect(&service, &AlignmentPersistenceService::autoSaved, [&saves]() { ++saves; });
    for (int i = 0; i < 5; ++i)
        bus.publish(mesh::AlignmentOperationCompletedEvent{});
    // Publishing must return with nothing written yet: the save is put off, not done inside the
    // event handler.
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(test::waitUntil([&saves]() { return saves > 0; }, 30000));
    // The condition is never true, so this waits out the full 200, well past the delay of 50. A
    // second save from the burst would show up in that time.
    test::waitUntil([]() { return false; }, 200);
    EXPECT_EQ(saves, 1);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).array(), history());
    written.close();
    QFile::remove(path);
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace
