#include "app/controllers/HeadClinicalController.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/HeadLayer.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadSlicer.h"
#include "ui/components/tools/IHeadSlicerPanel.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vtkPolyData.h>

#include <cmath>
#include <map>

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
    QStringList infoTexts;
    int tables = 0;
    std::vector<double> tableHeights;
    std::vector<double> tableVolumes;
    std::vector<double> tableQ1;
};

std::vector<workspace::ToolRecipe> slicerOnly()
{
    workspace::ToolRecipe recipe;
    recipe.part = workspace::ContainerPart::owned(workspace::OwnedHandler::HeadSlicer);
    recipe.create = [](workspace::ToolContainer& container) {
        container.own(workspace::OwnedHandler::HeadSlicer, std::make_unique<tools::headanalysis::HeadSlicer>());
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
        return container.ownedHandler<tools::headanalysis::HeadSlicer>(workspace::OwnedHandler::HeadSlicer);
    }
    size_t rings() const { return meshes.headLayerHandler()->layers.size(); }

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
