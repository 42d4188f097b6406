#include "app/connections/HeadCompareConnectionBinder.h"

#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "workspace/GlobalContext.h"
#include "workspace/HSCWorkspace.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::app;

namespace {

// The application exists before any widget member is made.
struct ApplicationBeforeCompareWidgets {
    ApplicationBeforeCompareWidgets() { test::guiApp(); }
};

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

    void setWorkingMesh(vtkSmartPointer<vtkPolyData> polyData)
    {
        meshes.meshHandler()->setMesh("default", mesh::Mesh(polyData));
    }

    reports::ModelCompareWorkspace* compare() const { return panel->compareWorkspace(); }

    core::EventBus bus;
    mesh::MeshModule meshes;
    workspace::GlobalContext context;
    workspace::HSCWorkspace workspace{&bus};
    reports::HeadCompareStepTool* panel = nullptr;
};

} // namespace

TEST_F(CompareBinderFixture, EnteringTheCompareStepAddsTheWorkingMeshOncePerPolyData)
{
    ASSERT_EQ(HeadCompareConnectionBinder::comparePageOf(&workspace), panel);
    HeadCompareConnectionBinder::bind(
        panel, &bus, &workspace, &context, []() { return QString("/scans/baby_03.stl"); }, nullptr);
    ASSERT_NE(compare(), nullptr);

    emit workspace.stepChanged(2); // "head_slicer"
    EXPECT_EQ(compare()->loadedScanCount(), 0);
    emit workspace.stepChanged(4); // "head_compare"
    ASSERT_EQ(compare()->loadedScanCount(), 1);
    EXPECT_EQ(compare()->loadedScans()[0].label, "baby_03.stl");
    EXPECT_EQ(compare()->loadedScans()[0].mesh.Get(), meshes.meshHandler()->getMesh("default")->polyData.Get());

    emit workspace.stepChanged(4);
    EXPECT_EQ(compare()->loadedScanCount(), 1);

    setWorkingMesh(corpus::ellipsoid(72, 92, 75, 12, 16));
    emit workspace.stepChanged(4);
    EXPECT_EQ(compare()->loadedScanCount(), 2);
}

TEST_F(CompareBinderFixture, WithoutAPathTheScanIsTheHeadModelAndMissingLinksDoNothing)
{
    workspace.model()->setDarkMode(true);
    HeadCompareConnectionBinder::bind(panel, &bus, &workspace, &context, {}, nullptr);
    EXPECT_TRUE(panel->findChild<QWidget*>("headCompareTitleRow")->styleSheet().contains("#0f172a"));
    emit workspace.stepChanged(4);
    ASSERT_EQ(compare()->loadedScanCount(), 1);
    EXPECT_FALSE(compare()->loadedScans()[0].label.isEmpty());
    EXPECT_TRUE(compare()->loadedScans()[0].sourcePath.isEmpty());

    meshes.meshHandler()->removeMesh("default");
    emit workspace.stepChanged(4);
    EXPECT_EQ(compare()->loadedScanCount(), 1);

    HeadCompareConnectionBinder::bind(nullptr, &bus, &workspace, &context, {}, nullptr);
    reports::HeadCompareStepTool lonely;
    HeadCompareConnectionBinder::bind(&lonely, nullptr, nullptr, nullptr, {}, nullptr);
    EXPECT_NE(lonely.compareWorkspace(), nullptr);
}
