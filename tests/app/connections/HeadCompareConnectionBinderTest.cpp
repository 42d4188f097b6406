/*
 * Checks how the head compare page takes scans in and sends them out to the tools. The tests emit
 * step changes by hand: reaching the compare step puts the working mesh, stored under "default",
 * into the comparison, unless the same poly data is already there. The scan aligner and the tool
 * session handler are tried as plain callables and also through a bound page. Each test binds the
 * page before it emits a step.
 */
#include "app/connections/HeadCompareConnectionBinder.h"

#include "app/connections/FeatureRegistration.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSCWorkspace.h"
#include "workspace/MeshAdoptionService.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>

using namespace fendral;
using namespace fendral::app;

namespace {

// The application exists before any widget member is made.
struct ApplicationBeforeCompareWidgets {
    ApplicationBeforeCompareWidgets() { test::guiApp(); }
};

// The second base class is constructed before the members below, so the widgets among them find an
// application; the constructor's own body would run too late for that.
struct CompareBinderFixture : ::testing::Test, ApplicationBeforeCompareWidgets {
    CompareBinderFixture()
    {
        test::guiApp();
        meshes.createHandlers();
        context.eventBus = &bus;
        context.meshModule = &meshes;
        panel = new reports::HeadCompareStepTool;
        workspace.toolbox()->registerPanel("head_compare", panel);
        setWorkingMesh(corpus::ellipsoid(70, 90, 75, 12, 16));
    }

    // The comparison tells working meshes apart by their poly data pointer, so passing new poly
    // data here counts as a new scan even though the mesh name stays "default".
    void setWorkingMesh(vtkSmartPointer<vtkPolyData> polyData)
    {
        meshes.meshHandler()->setMesh("default", mesh::Mesh(polyData));
    }

    reports::ModelCompareWorkspace* compare() const { return panel->compareWorkspace(); }

    // The bus and the mesh module come before the context and the workspace that point to them, so
    // they are destroyed after them.
    core::EventBus bus;
    mesh::MeshModule meshes;
    workspace::GlobalContext context;
    workspace::HSCWorkspace workspace{&bus, nullptr, app::familyToolPages(app::featureFamilies())};
    reports::HeadCompareStepTool* panel = nullptr;
};

} // namespace

TEST_F(CompareBinderFixture, EnteringTheCompareStepAddsTheWorkingMeshOncePerPolyData)
{
    ASSERT_EQ(HeadCompareConnectionBinder::comparePageOf(&workspace), panel);
    HeadCompareConnectionBinder::bind(panel, &bus, &workspace, &context, {},
                                      []() { return QString("/scans/baby_03.stl"); }, nullptr, {});
    ASSERT_NE(compare(), nullptr);

    emit workspace.stepChanged(2); // "head_slicer"
    EXPECT_EQ(compare()->loadedScanCount(), 0);
    emit workspace.stepChanged(4); // "head_compare"
    ASSERT_EQ(compare()->loadedScanCount(), 1);
    // The label is the file name of the path the callback returns: "/scans/baby_03.stl" gives
    // "baby_03.stl".
    EXPECT_EQ(compare()->loadedScans()[0].label, "baby_03.stl");
    EXPECT_EQ(compare()->loadedScans()[0].mesh.Get(), meshes.meshHandler()->getMesh("default")->polyData.Get());

    emit workspace.stepChanged(4);
    EXPECT_EQ(compare()->loadedScanCount(), 1);

    setWorkingMesh(corpus::ellipsoid(72, 92, 75, 12, 16));
    emit workspace.stepChanged(4);
    // The earlier scan stays in the list beside the new one.
    EXPECT_EQ(compare()->loadedScanCount(), 2);
}

TEST_F(CompareBinderFixture, WithoutAPathTheScanIsTheHeadModelAndMissingLinksDoNothing)
{
    // Dark mode is set before bind, so the title row can have its dark colour only if bind applies
    // the current mode and not just later changes.
    workspace.model()->setDarkMode(true);
    HeadCompareConnectionBinder::bind(panel, &bus, &workspace, &context, {}, {}, nullptr, {});
    EXPECT_TRUE(panel->findChild<QWidget*>("headCompareTitleRow")->styleSheet().contains("#0f172a"));
    emit workspace.stepChanged(4);
    ASSERT_EQ(compare()->loadedScanCount(), 1);
    EXPECT_FALSE(compare()->loadedScans()[0].label.isEmpty());
    EXPECT_TRUE(compare()->loadedScans()[0].sourcePath.isEmpty());

    // Without a working mesh the step adds nothing, and the scan taken in earlier is kept.
    meshes.meshHandler()->removeMesh("default");
    emit workspace.stepChanged(4);
    EXPECT_EQ(compare()->loadedScanCount(), 1);

    // A null page is accepted. A page bound without a bus, workspace or context still has its
    // compare workspace afterwards.
    HeadCompareConnectionBinder::bind(nullptr, &bus, &workspace, &context, {}, {}, nullptr, {});
    reports::HeadCompareStepTool lonely;
    HeadCompareConnectionBinder::bind(&lonely, nullptr, nullptr, nullptr, {}, {}, nullptr, {});
    EXPECT_NE(lonely.compareWorkspace(), nullptr);
}

namespace {

// VTK stores bounds as a minimum and maximum for each axis in turn, so axis 1 reads entries 2 and
// 3. An extent from -20 to 120 gives 0.5 * 100 = 50.
double centreOf(vtkPolyData* mesh, int axis)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
}

bool writeScan(vtkPolyData* mesh, const std::string& path)
{
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileName(path.c_str());
    writer->SetFileTypeToBinary();
    // The writer returns 1 on success, so a file that could not be written fails the caller's
    // assertion.
    return writer->Write() == 1;
}

vtkSmartPointer<vtkPolyData> movedEllipsoid(double dx)
{
    vtkSmartPointer<vtkPolyData> mesh = corpus::ellipsoid(70, 90, 75, 12, 16);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return mesh;
}

} // namespace

TEST_F(CompareBinderFixture, TheScanAlignerCentresACopyAndAsksForACloudScansHistory)
{
    workspace::MeshAdoptionService adoption({}, []() { return QString(); });
    QList<core::HeadAlignmentHistoryFetchRequestedEvent> fetches;
    bus.subscribe<core::HeadAlignmentHistoryFetchRequestedEvent>(
        [&fetches](core::HeadAlignmentHistoryFetchRequestedEvent& e) { fetches.append(e); });
    const auto aligner = HeadCompareConnectionBinder::scanAligner([&adoption]() { return &adoption; }, &bus);

    const vtkSmartPointer<vtkPolyData> moved = movedEllipsoid(50.0);
    vtkPolyData* working = meshes.meshHandler()->getMesh("default")->polyData;
    // With true as the last argument no history is requested, although a cloud id is given. The
    // result is a separate mesh moved from x = 50 to 0, and the working mesh keeps its poly data.
    const vtkSmartPointer<vtkPolyData> kept = aligner(moved, "/scans/b.ply", "cloud-7", true);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept.Get(), moved.Get());
    EXPECT_NEAR(centreOf(kept, 0), 0.0, 1e-9);
    EXPECT_NEAR(centreOf(moved, 0), 50.0, 1e-9); // the input is left alone
    EXPECT_EQ(meshes.meshHandler()->getMesh("default")->polyData.Get(), working);
    EXPECT_TRUE(fetches.isEmpty());

    // With false the same cloud id sends one request, which carries the id and leaves the file
    // name empty.
    aligner(moved, "https://store/b.ply?token=abc", "cloud-7", false);
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0].meshId, "cloud-7");
    EXPECT_TRUE(fetches[0].fileName.empty());
    // An empty cloud id and a null mesh each send nothing, so the count stays at 1.
    aligner(moved, "/scans/b.ply", "", false);
    aligner(nullptr, "/scans/b.ply", "cloud-8", false);
    EXPECT_EQ(fetches.size(), 1);

    // The service can be absent in two ways, as an empty getter or as a getter that returns null.
    // Both give a null mesh instead of the unaligned input.
    const auto withoutService = HeadCompareConnectionBinder::scanAligner({}, &bus);
    EXPECT_EQ(withoutService(moved, "/scans/b.ply", "cloud-7", true), nullptr);
    EXPECT_EQ(HeadCompareConnectionBinder::scanAligner([]() { return nullptr; }, &bus)(moved, "", "", true), nullptr);

    // Scans added from disk go through it.
    HeadCompareConnectionBinder::bind(panel, &bus, &workspace, &context, [&adoption]() { return &adoption; }, {},
                                      nullptr, {});
    QTemporaryDir dir;
    const QString path = dir.filePath("second.stl");
    ASSERT_TRUE(writeScan(moved, path.toStdString()));
    ASSERT_TRUE(compare()->loadIntoPanel(0, path));
    ASSERT_EQ(compare()->loadedScanCount(), 1);
    // The tolerance is wider than the 1e-9 above because STL stores coordinates in single
    // precision.
    EXPECT_NEAR(centreOf(compare()->loadedScans()[0].mesh, 0), 0.0, 1e-3);
    EXPECT_EQ(compare()->loadedScans()[0].label, "second.stl");
}

TEST_F(CompareBinderFixture, AScanSentToTheToolsOpensItsFileAndComesBackEdited)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("visit2.stl");
    ASSERT_TRUE(writeScan(movedEllipsoid(0.0), path.toStdString()));
    ui::CranialPhotoCaptureTool* capture =
        workspace.toolbox()->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture"));
    ASSERT_NE(capture, nullptr);
    // One photo is put in so that the later check for an empty capture page proves the photos were
    // cleared.
    capture->setCapturedImage("front", QImage(4, 4, QImage::Format_RGB32));

    QStringList opened;
    QList<core::MeshDownloadedEvent> downloads;
    int resets = 0;
    bus.subscribe<core::MeshDownloadedEvent>([&downloads](core::MeshDownloadedEvent& e) { downloads.append(e); });
    bus.subscribe<workspace::HeadSlicesResetEvent>([&resets](workspace::HeadSlicesResetEvent&) { ++resets; });
    // The opener only records the path and loads nothing, which is why the test sets the edited
    // working mesh by hand later.
    HeadCompareConnectionBinder::bind(panel, &bus, &workspace, &context, {}, {}, nullptr,
                                      [&opened](const QString& file) { opened << file; });
    emit workspace.stepChanged(4);
    // The working mesh took index 0 on entering the step, so this file becomes scan 1.
    ASSERT_TRUE(compare()->loadIntoPanel(1, path));
    ASSERT_EQ(compare()->loadedScanCount(), 2);

    // The working scan has no file: it cannot go out.
    EXPECT_FALSE(compare()->openScanInTools(0));
    EXPECT_TRUE(compare()->pendingToolSessionScanId().isEmpty());

    ASSERT_TRUE(compare()->openScanInTools(1));
    EXPECT_EQ(opened, QStringList{path});
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(downloads.isEmpty()); // a local scan is not announced as downloaded
    EXPECT_TRUE(capture->collectPhotos().isEmpty());
    EXPECT_EQ(workspace.stepKey(workspace.model()->currentStep()), "head_align");
    // The pending id remembers which scan went out, so the next entry to the compare step knows
    // what to replace.
    EXPECT_FALSE(compare()->pendingToolSessionScanId().isEmpty());

    // Back at the comparison the edited working mesh replaces that scan, not a new one.
    setWorkingMesh(corpus::ellipsoid(60, 80, 70, 12, 16));
    vtkPolyData* edited = meshes.meshHandler()->getMesh("default")->polyData;
    emit workspace.stepChanged(4);
    ASSERT_EQ(compare()->loadedScanCount(), 2);
    // The count stays at 2 because scan 1 receives the edited poly data, and the pending id is
    // cleared once it has been used.
    EXPECT_EQ(compare()->loadedScans()[1].mesh.Get(), edited);
    EXPECT_TRUE(compare()->pendingToolSessionScanId().isEmpty());

    const auto handler = HeadCompareConnectionBinder::toolSessionHandler(
        [&opened](const QString& file) { opened << file; }, &bus, &workspace);
    // A path to a missing file and an empty path are both refused before the opener is called, so
    // the list still holds the one earlier entry.
    EXPECT_FALSE(handler({"scan-9", "", dir.filePath("missing.stl"), "", "", ""}));
    EXPECT_FALSE(handler({"scan-9", "", "", "", "", ""}));
    EXPECT_EQ(opened.size(), 1);
    // A scan with a cloud id is announced as downloaded, unlike the local one before. The event
    // takes the id, the local path and the URL from the request's second, third and fifth values.
    ASSERT_TRUE(handler({"scan-9", "cloud-3", path, "visit2", "https://store/visit2.stl", "p-1"}));
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].meshUuid, "cloud-3");
    EXPECT_EQ(downloads[0].localPath, path.toStdString());
    EXPECT_EQ(downloads[0].downloadUrl, "https://store/visit2.stl");
    EXPECT_TRUE(downloads[0].success);
    // Without a workspace the handler returns false even though the file exists.
    EXPECT_FALSE(HeadCompareConnectionBinder::toolSessionHandler([](const QString&) {}, &bus,
                                                                 nullptr)({"scan-9", "", path, "", "", ""}));
}
