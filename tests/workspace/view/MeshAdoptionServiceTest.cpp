/*
 * Runs mesh adoption against a real view, mesh model, command manager and tool manager, with
 * StandInAligner as the alignment tool. Adopting a mesh replaces the working mesh, centres it,
 * updates the body preview and, depending on the product, turns it through the alignment tool;
 * adoptMeshAsIs prepares a copy and leaves the scene as it was. Bus handlers in the fixture record
 * offsets, resets, tool deactivations and rejected commands, which the tests compare with the mesh
 * and the scene.
 */
#include "workspace/MeshAdoptionService.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "geometry/head/HeadToolIds.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/TestEnvironment.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/AdoptionGeometrySupport.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/view/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkRenderer.h>

#include <memory>

using namespace fendral;
using namespace fendral::workspace;

namespace {

using fendral::test::StandInAligner;

// A workspace's mesh model, view, commands, tool switch and a container whose alignment
// tool is the stand-in, with the workspace's bus recording what adoption announces.
class MeshAdoptionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VIEW_APP();
        view = std::make_unique<viewport::VtkWidget>(nullptr, bus.get(), false);
        view->resize(640, 480);
        view->show();
        QCoreApplication::processEvents();

        ToolRecipe aligner;
        aligner.part = ContainerPart::tool(core::ToolAlignment);
        // Takes a plain pointer to the tool for the tests before std::move gives ownership to the
        // container, so it is usable for as long as the container keeps the tool. The member needs
        // this-> because the recipe variable has the same name.
        aligner.create = [this](ToolContainer& container) {
            auto tool = std::make_unique<StandInAligner>();
            this->aligner = tool.get();
            container.addTool(core::ToolAlignment, std::move(tool));
        };
        container =
            std::make_unique<ToolContainer>(bus.get(), nullptr, makeProductFlags(""), std::vector<ToolRecipe>{aligner});
        tools = std::make_unique<ToolManager>(container.get(), bus.get());

        // The records add up over the whole test, so a test that adopts more than once has to
        // clear them or compare with an earlier count.
        bus->subscribe<MeshImportCenteredEvent>([this](MeshImportCenteredEvent& e) {
            offsets.push_back({e.offsetX, e.offsetY, e.offsetZ});
        });
        bus->subscribe<HeadSlicesResetEvent>([this](HeadSlicesResetEvent&) { ++slicesResets; });
        bus->subscribe<HeadMarkersResetEvent>([this](HeadMarkersResetEvent&) { ++markersResets; });
        bus->subscribe<core::ToolsDeactivatedEvent>([this](core::ToolsDeactivatedEvent&) { ++toolsDeactivated; });
        bus->subscribe<core::HistoryMutationRejectedEvent>(
            [this](core::HistoryMutationRejectedEvent& e) { rejected.push_back(e.operation); });
    }

    // Stores the product in the fixture because the service asks for it through a callback. A
    // later call therefore changes the name for services made earlier too, and the fixture has to
    // outlive them.
    std::unique_ptr<MeshAdoptionService> service(const QString& product)
    {
        this->product = product;
        return std::make_unique<MeshAdoptionService>(
            MeshAdoptionService::Services{&meshModule, view.get(), &commands, tools.get(), container.get(), bus.get()},
            [this]() { return this->product; });
    }

    mesh::Mesh* workingMesh() { return meshModule.meshHandler()->getMesh("default"); }
    vtkRenderer* renderer() { return view->mainRenderingHandler()->renderer(); }
    bool inScene(vtkActor* actor) { return actor && renderer()->HasViewProp(actor); }

    // Declared first and so destroyed last: members below are built with a plain pointer to the
    // bus.
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    core::CommandManager commands{bus.get()};
    mesh::MeshModule meshModule{bus.get()};
    std::unique_ptr<viewport::VtkWidget> view;
    std::unique_ptr<ToolContainer> container;
    std::unique_ptr<ToolManager> tools;
    StandInAligner* aligner = nullptr;
    QString product;
    std::vector<std::array<double, 3>> offsets;
    int slicesResets = 0;
    int markersResets = 0;
    int toolsDeactivated = 0;
    std::vector<std::string> rejected;
};

TEST_F(MeshAdoptionServiceTest, AKnownBoxIsMovedByTheNegatedCentreOfItsBounds)
{
    // This product keeps the scanned orientation, so the box isn't turned and its bounds can be
    // worked out: x from 10 to 30 has its centre at 20, z from 0 to 100 at 50. After the shift x
    // starts at -10 and z ends at 50.
    auto adoption = service("Zazo Duroda Zezezozi");
    auto adopted = adoption->adoptMesh("box.ply", fendral::test::box(10.0, 30.0, -5.0, 5.0, 0.0, 100.0));
    ASSERT_NE(adopted, nullptr);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_DOUBLE_EQ(offsets[0][0], -20.0);
    EXPECT_DOUBLE_EQ(offsets[0][1], 0.0);
    EXPECT_DOUBLE_EQ(offsets[0][2], -50.0);
    EXPECT_EQ(adoption->lastCentringOffset(), offsets[0]);
    EXPECT_DOUBLE_EQ(view->mainRenderingHandler()->sceneSize(), 15.0);
    double bounds[6];
    adopted->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[0], -10.0);
    EXPECT_DOUBLE_EQ(bounds[5], 50.0);
    EXPECT_EQ(adopted, workingMesh()->polyData);
}

TEST_F(MeshAdoptionServiceTest, AdoptingTwiceLeavesOneWorkingMeshAndOnePreviewInTheScene)
{
    auto adoption = service("Lower Extremity");
    adoption->adoptMesh("first", fendral::test::ellipsoid(30.0, 20.0, 10.0));
    // Held so that a new actor cannot reuse the old one's address.
    vtkSmartPointer<vtkActor> firstActor = workingMesh()->actor;
    vtkSmartPointer<vtkActor> firstPreview = view->bodyPreview().actor;
    ASSERT_TRUE(inScene(firstActor));
    ASSERT_TRUE(inScene(firstPreview));

    adoption->adoptMesh("second", fendral::test::ellipsoid(25.0, 15.0, 8.0));
    EXPECT_EQ(meshModule.meshHandler()->meshes().size(), 1u);
    EXPECT_FALSE(inScene(firstActor));
    EXPECT_FALSE(inScene(firstPreview));
    EXPECT_TRUE(inScene(workingMesh()->actor));
    EXPECT_TRUE(inScene(view->bodyPreview().actor));
    int previews = 0;
    // The collection keeps the traversal position itself, so it has to be reset before the first
    // GetNextActor().
    vtkActorCollection* actors = renderer()->GetActors();
    actors->InitTraversal();
    while (vtkActor* actor = actors->GetNextActor())
        previews += (actor == view->bodyPreview().actor) ? 1 : 0;
    EXPECT_EQ(previews, 1);
    // The preview is ready but hidden, and it can't be picked in place of the working mesh.
    EXPECT_TRUE(view->bodyPreviewAvailable());
    EXPECT_FALSE(view->bodyPreviewVisible());
    EXPECT_FALSE(view->bodyPreview().actor->GetVisibility());
    EXPECT_FALSE(view->bodyPreview().actor->GetPickable());
}

TEST_F(MeshAdoptionServiceTest, TheHeadScanAnalysisHasNoBodyPreview)
{
    auto adoption = service("Zazo Duroda Zezezozi");
    adoption->adoptMesh("head", fendral::test::ellipsoid(80.0, 70.0, 60.0));
    EXPECT_FALSE(view->bodyPreviewAvailable());
    EXPECT_FALSE(view->bodyPreviewVisible());
    EXPECT_EQ(view->bodyPreview().actor, nullptr);
}

TEST_F(MeshAdoptionServiceTest, ATurnedScanIsAlignedThroughTheAlignmentToolOutsideTheHistory)
{
    auto adoption = service("Upper Extremity");
    auto adopted =
        adoption->adoptMesh("arm", fendral::test::turned(fendral::test::ellipsoid(30.0, 20.0, 10.0), 35, -20, 50));
    // The radii 30, 20 and 10 give extents of 60, 40 and 20. Finding them along z, x and y in that
    // order shows that the turn given to the scan was undone.
    const auto size = fendral::test::extents(adopted);
    EXPECT_NEAR(size[2], 60.0, 0.05);
    EXPECT_NEAR(size[0], 40.0, 0.05);
    EXPECT_NEAR(size[1], 20.0, 0.05);
    EXPECT_FALSE(aligner->widerEndUp);
    // The tool is off again after the alignment, with one deactivation announced, and there is
    // nothing to undo.
    EXPECT_FALSE(aligner->isActive());
    EXPECT_EQ(tools->activeTool(), core::ToolNone);
    EXPECT_EQ(toolsDeactivated, 1);
    EXPECT_FALSE(commands.canUndo());
    // The preview shows the aligned surface.
    EXPECT_NEAR(fendral::test::extents(view->bodyPreview().polyData)[2], 60.0, 0.05);
}

TEST_F(MeshAdoptionServiceTest, HeadProductsKeepTheScannedOrientationWhateverTheCase)
{
    for (const char* name : {"Zazo Duroda Zezezozi", "Vava Vuvavi Rodezi"}) {
        auto adoption = service(name);
        auto scan = fendral::test::turned(fendral::test::ellipsoid(30.0, 20.0, 10.0), 35, -20, 50);
        // Measured before adoption so that it doesn't depend on whether the input is changed.
        // Centring shifts a mesh without altering its extents, so a difference would point to a
        // turn.
        const auto before = fendral::test::extents(scan);
        const auto after = fendral::test::extents(adoption->adoptMesh("head", scan));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(after[k], before[k], 1e-4) << name;
        EXPECT_EQ(toolsDeactivated, 0) << name;
    }
}

TEST_F(MeshAdoptionServiceTest, TheLowerExtremityAsksForTheWiderEndUp)
{
    auto adoption = service("Lower Extremity");
    adoption->adoptMesh("leg", fendral::test::ellipsoid(30.0, 20.0, 10.0));
    EXPECT_TRUE(aligner->widerEndUp);
}

TEST_F(MeshAdoptionServiceTest, ABusyCommandQueueSkipsTheAlignmentButSwitchesTheToolOff)
{
    auto adoption = service("AFO");
    // While the hold lasts the command manager refuses the alignment command and reports it as a
    // rejected executeCommandSilently. Adoption goes on with the scan as it lies, and still has to
    // switch the tool off so that it doesn't stay active.
    commands.beginHold();
    auto scan = fendral::test::turned(fendral::test::ellipsoid(30.0, 20.0, 10.0), 35, -20, 50);
    const auto before = fendral::test::extents(scan);
    const auto after = fendral::test::extents(adoption->adoptMesh("foot", scan));
    commands.endHold();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-4);
    EXPECT_EQ(rejected, std::vector<std::string>({"executeCommandSilently"}));
    EXPECT_EQ(tools->activeTool(), core::ToolNone);
    EXPECT_EQ(toolsDeactivated, 1);
}

TEST_F(MeshAdoptionServiceTest, NullOrEmptyInputIsRefusedBeforeAnythingIsTouched)
{
    auto adoption = service("Upper Extremity");
    // A complete first adoption gives the refused calls something to lose: a working mesh, its
    // actor and a preview, plus a landmark added by hand.
    adoption->adoptMesh("first", fendral::test::box(0, 10, 0, 10, 0, 10));
    vtkPolyData* kept = workingMesh()->polyData;
    vtkActor* keptActor = workingMesh()->actor;
    vtkActor* keptPreview = view->bodyPreview().actor;
    meshModule.headMarkerHandler()->markers.push_back(std::make_shared<mesh::HeadMarker>(1.0, 2.0, 3.0, 1.5, 5));
    // The first adoption has already reset the slices and announced an offset, so the count is
    // remembered and the offsets are cleared.
    const int slicesBefore = slicesResets;
    offsets.clear();

    EXPECT_EQ(adoption->adoptMesh("null", nullptr), nullptr);
    EXPECT_EQ(adoption->adoptMesh("empty", vtkSmartPointer<vtkPolyData>::New()), nullptr);

    EXPECT_EQ(workingMesh()->polyData.Get(), kept);
    EXPECT_TRUE(inScene(keptActor));
    EXPECT_TRUE(inScene(keptPreview));
    EXPECT_EQ(meshModule.headMarkerHandler()->markers.size(), 1u);
    EXPECT_TRUE(offsets.empty());
    EXPECT_EQ(slicesResets, slicesBefore);
    EXPECT_EQ(markersResets, 0);
}

TEST_F(MeshAdoptionServiceTest, ThePreviousScansLandmarksGoAndSlicesAreResetEveryTime)
{
    auto adoption = service("Zazo Duroda Zezezozi");
    adoption->adoptMesh("first", fendral::test::box(0, 10, 0, 10, 0, 10));
    // Without landmarks there is nothing to drop, so no marker event is sent, whereas the slice
    // event comes with both adoptions.
    EXPECT_EQ(markersResets, 0);
    EXPECT_EQ(slicesResets, 1);

    auto marker = std::make_shared<mesh::HeadMarker>(1.0, 2.0, 3.0, 1.5, 5);
    // The test puts the marker's actor into the scene itself, and its own shared pointer keeps the
    // marker alive after the list is emptied, so the actor can still be looked up below.
    renderer()->AddActor(marker->mesh->actor);
    meshModule.headMarkerHandler()->markers.push_back(marker);
    adoption->adoptMesh("second", fendral::test::box(0, 10, 0, 10, 0, 10));
    EXPECT_EQ(markersResets, 1);
    EXPECT_EQ(slicesResets, 2);
    EXPECT_TRUE(meshModule.headMarkerHandler()->markers.empty());
    EXPECT_FALSE(inScene(marker->mesh->actor));
}

TEST_F(MeshAdoptionServiceTest, AsIsAdoptionPreparesACopyAndLeavesTheSceneAlone)
{
    auto adoption = service("Upper Extremity");
    EXPECT_EQ(adoption->adoptMeshAsIs(nullptr), nullptr);
    auto scan = fendral::test::turned(fendral::test::ellipsoid(30.0, 20.0, 10.0), 35, -20, 50, {100.0, 0.0, 0.0});
    auto copy = adoption->adoptMeshAsIs(scan);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), scan.Get());
    EXPECT_NEAR(fendral::test::extents(copy)[2], 60.0, 0.05);
    double bounds[6];
    // The scan sits around x = 100 with a largest radius of 30, so its lowest x is about 70 or
    // more. Had the scan itself been centred, that value would be negative.
    scan->GetBounds(bounds);
    EXPECT_GT(bounds[0], 50.0);
    EXPECT_EQ(workingMesh(), nullptr);
    EXPECT_TRUE(offsets.empty());
    EXPECT_EQ(adoption->lastCentringOffset(), (std::array<double, 3>{0.0, 0.0, 0.0}));
    EXPECT_EQ(toolsDeactivated, 0);
}

} // namespace
