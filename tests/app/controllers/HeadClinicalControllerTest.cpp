#include "app/controllers/HeadClinicalController.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/HeadLayer.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/RenderCounter.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadTestMeshes.h"
#include "ui/components/tools/IHeadSlicerPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

// The page as rows by height, plus the last progress text.
class RecordingPanel : public ui::IHeadSlicerPanel {
public:
    void addSliceRow(double z) override { rows[z]; }
    void setSliceMetrics(double z, double ap, double ml, double, double, double, double, double perimeter) override
    {
        rows[z] = {ap, ml, perimeter};
    }
    void setSliceIndices(double z, const ui::HeadSliceIndices& shown) override { indices[z] = shown; }
    void removeSliceRow(double z) override { rows.erase(z); }
    void clearSlices() override { rows.clear(); }
    void setInfoText(const QString& text) override { infoTexts.append(text); }
    std::vector<double> sliceHeights() const override
    {
        std::vector<double> heights;
        for (const auto& entry : rows)
            heights.push_back(entry.first);
        return heights;
    }
    void setMetricsTable(const std::vector<double>& heights, const std::vector<double>& volumes,
                         const std::vector<double>& q1, const std::vector<double>&, const std::vector<double>&,
                         const std::vector<double>&) override
    {
        ++tables;
        tableHeights = heights;
        tableVolumes = volumes;
        tableQ1 = q1;
    }
    void setFocusedZ(double z) override { focusedZ = z; }
    void setCoordinateAxesChecked(bool checked) override { axesChecked = checked; }
    double focusedZ = -1.0;
    bool axesChecked = false;

    struct Row {
        double ap = 0.0;
        double ml = 0.0;
        double perimeter = 0.0;
    };
    std::map<double, Row> rows;
    std::map<double, ui::HeadSliceIndices> indices;
    QStringList infoTexts;
    int tables = 0;
    std::vector<double> tableHeights;
    std::vector<double> tableVolumes;
    std::vector<double> tableQ1;
};

std::vector<workspace::ToolRecipe> slicerOnly()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::owned<tools::headanalysis::HeadSlicer>();
    recipe.create = [](workspace::ToolContainer& container) {
        container.own(std::make_unique<tools::headanalysis::HeadSlicer>());
    };
    return {recipe};
}

// A scan-like head: an ellipsoid 140 mm wide, 180 mm long and 150 mm high, resting on
// z = 0, with scanner noise.
vtkSmartPointer<vtkPolyData> scannedHead()
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70, 90, 75, 48, 64);
    corpus::addScanNoise(head, 0.1, 0.2, 11);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + 75.0);
    }
    head->Modified();
    return head;
}

struct ControllerFixture : ::testing::Test {
    ControllerFixture()
    {
        test::guiApp();
        meshes.createHandlers();
        meshes.meshHandler()->setMesh("default", mesh::Mesh(scannedHead()));
        deps.bus = &bus;
        deps.meshModule = &meshes;
        deps.toolContainer = &container;
        deps.toolManager = &tools;
        controller.rebind(deps);
        controller.setSlicerPanelProvider([this]() { return &panel; });
        bus.subscribe<mesh::HeadSlicerSlicesReadyEvent>(
            [this](mesh::HeadSlicerSlicesReadyEvent& e) { published.push_back(e.slices); });
        bus.subscribe<mesh::HeadSlicerSliceRemovedEvent>(
            [this](mesh::HeadSlicerSliceRemovedEvent& e) { removedHeights.push_back(e.zHeight); });
    }

    tools::headanalysis::HeadSlicer* slicer() const
    {
        return container.ownedHandler<tools::headanalysis::HeadSlicer>();
    }
    size_t rings() const { return meshes.headLayerHandler()->layers.size(); }
    int sliceIdAt(double z) const
    {
        for (int id : slicer()->sliceIds()) {
            if (std::abs(slicer()->findSlice(id)->z - z) < 1e-6)
                return id;
        }
        return -1;
    }

    core::EventBus bus;
    mesh::MeshModule meshes;
    workspace::ToolContainer container{&bus, nullptr, workspace::makeProductFlags(""), slicerOnly()};
    workspace::ToolManager tools{workspace::ToolManager::ToolLookup([](core::ToolId) { return nullptr; }), &bus};
    ControllerDeps deps;
    HeadClinicalController controller;
    RecordingPanel panel;
    std::vector<std::vector<core::HeadSlicerSliceRow>> published;
    std::vector<double> removedHeights;
};

} // namespace

TEST_F(ControllerFixture, AddingASliceDrawsARingShowsARowAndPublishesTheRows)
{
    ASSERT_NE(slicer(), nullptr);
    controller.addSliceAt(60.0);
    EXPECT_EQ(tools.activeTool(), core::ToolHeadSlices);
    ASSERT_EQ(slicer()->sliceIds().size(), 1u);
    EXPECT_EQ(rings(), 1u);
    ASSERT_EQ(panel.rows.size(), 1u);
    const RecordingPanel::Row& row = panel.rows.begin()->second;
    // The ellipse at 60 mm: 15 mm below the equator of a 75 mm half-height.
    const double scale = std::sqrt(1.0 - (15.0 / 75.0) * (15.0 / 75.0));
    EXPECT_NEAR(row.ml, 140.0 * scale, 2.0);
    EXPECT_NEAR(row.ap, 180.0 * scale, 2.0);
    ASSERT_EQ(published.size(), 1u);
    ASSERT_EQ(published.back().size(), 1u);

    // 0.0005 mm above is the same slice.
    controller.addSliceAt(60.0005);
    EXPECT_EQ(slicer()->sliceIds().size(), 1u);
    EXPECT_EQ(published.size(), 1u);
}

TEST_F(ControllerFixture, RemovingPublishesTheAskedHeightAndUnknownHeightsChangeNothing)
{
    controller.addSliceAt(40.0);
    controller.addSliceAt(80.0);
    controller.removeSliceAt(55.0);
    EXPECT_EQ(slicer()->sliceIds().size(), 2u);
    EXPECT_TRUE(removedHeights.empty());

    controller.removeSliceAt(40.0008);
    EXPECT_EQ(slicer()->sliceIds().size(), 1u);
    EXPECT_EQ(rings(), 1u);
    EXPECT_EQ(panel.rows.size(), 2u); // the page removes the row of the asked height, 40.0008
    ASSERT_EQ(removedHeights.size(), 1u);
    EXPECT_DOUBLE_EQ(removedHeights[0], 40.0008);
}

TEST_F(ControllerFixture, ClearingEmptiesRingsRowsAndPublishesAnEmptyList)
{
    controller.addSliceAt(30.0);
    controller.addSliceAt(70.0);
    controller.clearSlices();
    EXPECT_TRUE(slicer()->sliceIds().empty());
    EXPECT_EQ(rings(), 0u);
    EXPECT_TRUE(panel.rows.empty());
    ASSERT_FALSE(published.empty());
    EXPECT_TRUE(published.back().empty());
}

TEST_F(ControllerFixture, AutomaticPopulationAddsTheFixedHeightsAndTheWidestOnce)
{
    controller.autoPopulateSlicesIfEmpty();
    EXPECT_TRUE(controller.maxScanBusy());
    ASSERT_FALSE(panel.infoTexts.isEmpty());
    ASSERT_TRUE(test::waitUntil([this]() { return !controller.maxScanBusy(); }, 30000));
    // 0, 10, 20, 30, 40, 60 and the widest slice near the equator (about 75 mm up); the
    // cut at 0 misses the head.
    const std::vector<int> ids = slicer()->sliceIds();
    EXPECT_GE(ids.size(), 6u);
    EXPECT_LE(ids.size(), 7u);
    ASSERT_FALSE(published.empty());
    const std::vector<core::HeadSlicerSliceRow>& rows = published.back();
    double widest = 0.0;
    for (const core::HeadSlicerSliceRow& row : rows)
        widest = std::max(widest, row.circumference);
    // Ramanujan's perimeter of the 70 x 90 mm ellipse.
    const double a = 90.0, b = 70.0;
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double equator = M_PI * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
    EXPECT_NEAR(widest, equator, 0.02 * equator);
    // The volume table comes last and clears the busy text.
    EXPECT_TRUE(test::waitUntil([this]() { return panel.tableVolumes.size() >= 5 && panel.infoTexts.back().isEmpty(); },
                                30000));

    // Slices present: nothing more happens.
    const size_t before = published.size();
    controller.autoPopulateSlicesIfEmpty();
    EXPECT_FALSE(controller.maxScanBusy());
    EXPECT_EQ(published.size(), before);
}

TEST_F(ControllerFixture, TheWidestSliceIsCutWhereTheHeadIsWidestWhereverItsLowestPointLies)
{
    // The same head moved down so that its equator lies at z = -30: the widest slice must be
    // cut at that height, not at its distance above the head's lowest point.
    vtkSmartPointer<vtkPolyData> lowered = scannedHead();
    vtkPoints* points = lowered->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] - 105.0);
    }
    lowered->Modified();
    meshes.meshHandler()->setMesh("default", mesh::Mesh(lowered));
    controller.autoPopulateSlicesIfEmpty();
    ASSERT_TRUE(test::waitUntil([this]() { return !controller.maxScanBusy(); }, 30000));

    bool cutNearEquator = false;
    for (int id : slicer()->sliceIds()) {
        const tools::headanalysis::HeadSlice* slice = slicer()->findSlice(id);
        if (slice && std::abs(slice->z + 30.0) <= 1.0)
            cutNearEquator = true;
    }
    EXPECT_TRUE(cutNearEquator);
    ASSERT_FALSE(published.empty());
    double widest = 0.0;
    for (const core::HeadSlicerSliceRow& row : published.back())
        widest = std::max(widest, row.circumference);
    const double a = 90.0, b = 70.0;
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    const double equator = M_PI * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
    EXPECT_NEAR(widest, equator, 0.02 * equator);
}

TEST_F(ControllerFixture, AStaleScanResultIsDropped)
{
    // A newer modification time than any background scan of the fixture's head saw, so the
    // controller scans it itself instead of taking a finished result at once.
    meshes.meshHandler()->getMesh("default")->polyData->Modified();
    controller.autoPopulateSlicesIfEmpty();
    meshes.meshHandler()->setMesh("default", mesh::Mesh(scannedHead()));
    ASSERT_TRUE(test::waitUntil([this]() { return !controller.maxScanBusy(); }, 30000));
    EXPECT_TRUE(slicer()->sliceIds().empty());
    EXPECT_TRUE(panel.infoTexts.back().isEmpty());
}

TEST_F(ControllerFixture, ReAlignmentReCutsEverySliceAtItsHeight)
{
    controller.addSliceAt(50.0);
    controller.addSliceAt(100.0);
    const double apBefore = panel.rows[50.0].ap;
    // Turn the head a quarter around z: AP and ML swap at every height.
    vtkPolyData* head = meshes.meshHandler()->getMesh("default")->polyData;
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, -p[1], p[0], p[2]);
    }
    head->Modified();
    published.clear();
    controller.onAlignmentChanged();
    EXPECT_EQ(slicer()->sliceIds().size(), 2u);
    EXPECT_NEAR(panel.rows[50.0].ml, apBefore, 1.0);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].size(), 2u);
}

TEST_F(ControllerFixture, TheVolumeTableFollowsTheSlicesAndShowsOnlyTheNewestRequest)
{
    controller.updateAllVolumes();
    // No slices: only the base, so the table is emptied at once.
    ASSERT_EQ(panel.tables, 1);
    EXPECT_EQ(panel.tableHeights, std::vector<double>{0.0});
    EXPECT_TRUE(panel.tableVolumes.empty());

    controller.addSliceAt(30.0);
    controller.addSliceAt(75.0);
    controller.addSliceAt(120.0);
    ASSERT_TRUE(test::waitUntil([this]() { return panel.tableVolumes.size() == 3; }, 30000));
    // Three requests were started; let every late answer arrive, only the newest is shown.
    test::waitUntil([]() { return false; }, 300);
    EXPECT_EQ(panel.tableHeights, (std::vector<double>{0.0, 30.0, 75.0, 120.0}));
    // The ellipsoid's slab volume: pi a b (h - ((z1 - c)^3 - (z0 - c)^3) / (3 c^2)).
    const auto slab = [](double z0, double z1) {
        const double c = 75.0;
        const double cube = (std::pow(z1 - c, 3) - std::pow(z0 - c, 3)) / (3.0 * c * c);
        return M_PI * 70.0 * 90.0 * ((z1 - z0) - cube);
    };
    EXPECT_NEAR(panel.tableVolumes[0], slab(0.0, 30.0), 0.02 * slab(0.0, 30.0));
    EXPECT_NEAR(panel.tableVolumes[1], slab(30.0, 75.0), 0.02 * slab(30.0, 75.0));
    EXPECT_NEAR(panel.tableQ1[1], panel.tableVolumes[1] / 4.0, 0.03 * panel.tableVolumes[1] / 4.0);
    EXPECT_TRUE(panel.infoTexts.back().isEmpty());
}

namespace {

// The controller with a command history.
struct SlicerPageFixture : ControllerFixture {
    SlicerPageFixture()
    {
        deps.commandManager = &history;
        controller.rebind(deps);
    }

    core::CommandManager history{&bus};
};

// Half the chord through the centre of an ellipse with semi-axes a (along `turnDeg`) and b,
// in the direction `angleDeg` from +x.
double ellipseRadius(double a, double b, double turnDeg, double angleDeg)
{
    const double alpha = (angleDeg - turnDeg) * M_PI / 180.0;
    return 1.0 / std::sqrt(std::pow(std::cos(alpha) / a, 2) + std::pow(std::sin(alpha) / b, 2));
}

} // namespace

TEST_F(SlicerPageFixture, TheIndicesOfATurnedEllipsoidHeadMatchTheClosedForm)
{
    // A head 120 mm wide and 150 mm long, turned 12 degrees about z, centred 80 mm up: its
    // diagonals (60 and 120 degrees from +x) differ, so CVA and CVAI are not zero.
    test::EllipsoidShape shape;
    shape.a = 60.0;
    shape.b = 75.0;
    shape.c = 80.0;
    shape.rings = 160;
    shape.segments = 720;
    shape.rotationDeg = 12.0;
    shape.centre[2] = 80.0;
    meshes.meshHandler()->setMesh("default", mesh::Mesh(test::makeEllipsoid(shape)));
    const double z = 95.0;
    controller.addSliceAt(z);
    ASSERT_EQ(panel.indices.count(z), 1u);
    const ui::HeadSliceIndices& shown = panel.indices[z];

    const double scale = std::sqrt(1.0 - std::pow((z - 80.0) / 80.0, 2));
    const auto chord = [&](double angle) { return 2.0 * scale * ellipseRadius(60.0, 75.0, 12.0, angle); };
    const double ml = chord(0.0), ap = chord(90.0), d1 = chord(60.0), d2 = chord(120.0);
    const double ci = ml / ap * 100.0;
    const double cva = std::abs(d1 - d2);
    const double cvai = cva / std::min(d1, d2) * 100.0;
    ASSERT_GT(cva, 5.0) << "the fixture must be asymmetric";

    ASSERT_TRUE(shown.valid);
    EXPECT_NEAR(shown.cephalicIndex, ci, 0.05);
    EXPECT_NEAR(shown.cva, cva, 0.05);
    EXPECT_NEAR(shown.cvai, cvai, 0.05);
    // The severity class of that CVAI (mild from 3.5 %, moderate from 6.25 %, severe from 8.75 %,
    // very severe from 11 %).
    const int expectedClass = cvai < 3.5 ? 0 : cvai < 6.25 ? 1 : cvai < 8.75 ? 2 : cvai < 11.0 ? 3 : 4;
    EXPECT_EQ(shown.cvaiClass, expectedClass) << "CVAI " << cvai;
}

TEST_F(SlicerPageFixture, AnAddedLayerIsOneUndoStepAndComesBackWithItsId)
{
    controller.addSliceAt(50.0);
    controller.addSliceAt(90.0);
    ASSERT_EQ(slicer()->sliceIds().size(), 2u);
    const int id = sliceIdAt(90.0);
    ASSERT_GE(id, 0);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(slicer()->sliceIds().size(), 1u);
    EXPECT_LT(sliceIdAt(90.0), 0);
    EXPECT_EQ(panel.sliceHeights(), std::vector<double>{50.0});
    EXPECT_EQ(rings(), 1u);
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back().size(), 1u) << "the remaining rows are announced";

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(panel.sliceHeights(), (std::vector<double>{50.0, 90.0}));
    EXPECT_EQ(sliceIdAt(90.0), id) << "later line edits of the slice still find it";
    EXPECT_EQ(rings(), 2u);

    // A request that adds nothing (a slice is already there) leaves no step behind.
    controller.addSliceAt(90.0);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(panel.sliceHeights(), std::vector<double>{50.0});
}

namespace {

// The application started for OpenGL before the controller's fixture makes it.
struct OpenGlApplication {
    OpenGlApplication() { test::guiApp(true); }
};

// The controller drawing into a shown view.
struct ShownViewFixture : OpenGlApplication, ControllerFixture {
    ShownViewFixture()
    {
        view = std::make_unique<viewport::VtkWidget>(nullptr, &bus, false);
        view->resize(480, 360);
        deps.vtkWidget = view.get();
        deps.sceneView = view->sceneView();
        controller.rebind(deps);
    }

    vtkCamera* camera() const { return view->mainRenderingHandler()->renderer()->GetActiveCamera(); }
    int clippingPlanes() const
    {
        vtkMapper* mapper = meshes.meshHandler()->getMesh("default")->actor->GetMapper();
        return mapper && mapper->GetClippingPlanes() ? mapper->GetClippingPlanes()->GetNumberOfItems() : 0;
    }

    std::unique_ptr<viewport::VtkWidget> view;
};

} // namespace

// Every step change ends the slice preview: with none shown the view is not drawn at all, and
// ending a shown one draws it once, with the camera and the whole head back.
TEST_F(ShownViewFixture, EndingThePreviewDrawsTheViewOnlyWhenOneWasShownAndThenOnce)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X server for OpenGL";
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));
    controller.addSliceAt(60.0);
    QTest::qWait(300);
    double before[3];
    camera()->GetPosition(before);
    {
        test::RenderCounter drawings(view->renderWindow());
        controller.endSlicePreview();
        QTest::qWait(300);
        EXPECT_EQ(drawings.count, 0) << "nothing shown changed";
    }

    controller.focusSlice(60.0);
    ASSERT_TRUE(controller.previewActive);
    EXPECT_EQ(clippingPlanes(), 1) << "the head above the slice is cut away";
    double previewing[3];
    camera()->GetPosition(previewing);
    EXPECT_GT(std::abs(previewing[2] - before[2]) + std::abs(previewing[1] - before[1]), 1.0);
    QTest::qWait(300);

    test::RenderCounter drawings(view->renderWindow());
    controller.endSlicePreview();
    QTest::qWait(300);
    EXPECT_EQ(drawings.count, 1) << "drawn once on the next paint";
    EXPECT_FALSE(controller.previewActive);
    EXPECT_EQ(clippingPlanes(), 0);
    double after[3];
    camera()->GetPosition(after);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_DOUBLE_EQ(after[axis], before[axis]) << axis;
}
