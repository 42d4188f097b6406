#include "tools/shellfeatures/layers/HsdLayerManager.h"

#include "geometry/shellfeatures/LayerTransforms.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/shellfeatures/layers/LayerTestHeads.h"
#include "ui/panels/HsdLayerEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

namespace {

class HsdLayerManagerTest : public ::testing::Test {
protected:
    HsdLayerManagerTest()
        : workspace(test::scanLikeLayerHead(), events.bus.get())
        , manager(HsdLayerManagerDeps{events.bus.get(), &workspace.module, &workspace.scene})
    {
        manager.subscribeToEvents();
    }

    mesh::Mesh* meshNamed(const std::string& name) const { return workspace.module.meshHandler()->getMesh(name); }
    std::vector<std::string> meshNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : workspace.module.meshHandler()->meshes()) {
            names.push_back(entry.first);
        }
        return names;
    }
    void duplicate(std::int32_t source, std::int32_t made)
    {
        events.bus->publish(ui::HsdLayerDuplicatedEvent{source, made});
    }

    TestBus events;
    Workspace workspace;
    HsdLayerManager manager;
    std::shared_ptr<std::vector<ui::HsdLayersChangedEvent>> changes = events.record<ui::HsdLayersChangedEvent>();
};

} // namespace

TEST_F(HsdLayerManagerTest, DuplicatingLayerOneCopiesTheWorkingMeshHiddenInTheScene)
{
    const std::vector<double> working = workspace.workingPoints();
    duplicate(1, 2);

    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default", "hsd_layer_2"}));
    mesh::Mesh* copy = meshNamed("hsd_layer_2");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->polyData.Get(), workspace.working()->polyData.Get()) << "a copy of its own";
    EXPECT_EQ(coordinates(copy->polyData), working);
    EXPECT_EQ(test::polygonIds(copy->polyData), test::polygonIds(workspace.working()->polyData));
    ASSERT_TRUE(copy->actor);
    EXPECT_NE(copy->actor.Get(), workspace.working()->actor.Get());
    EXPECT_TRUE(workspace.scene.hasProp(copy->actor));
    EXPECT_FALSE(copy->actor->GetVisibility());
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    EXPECT_EQ(manager.activeLayer(), 2);
    EXPECT_EQ(changes->size(), 1u);
    EXPECT_GE(workspace.scene.renders, 1);
}

TEST_F(HsdLayerManagerTest, DuplicatingALayerWithoutMeshCopiesTheWorkingMesh)
{
    duplicate(7, 3);
    ASSERT_NE(meshNamed("hsd_layer_3"), nullptr);
    EXPECT_EQ(coordinates(meshNamed("hsd_layer_3")->polyData), workspace.workingPoints());
    EXPECT_EQ(meshNamed("hsd_layer_7"), nullptr);
    EXPECT_EQ(changes->size(), 1u);
}

TEST_F(HsdLayerManagerTest, DuplicatingAnEditedLayerCopiesItsOwnShape)
{
    duplicate(1, 2);
    events.bus->publish(ui::HsdLayerScaleRequestedEvent{2, 1.05});
    const std::vector<double> scaled = coordinates(meshNamed("hsd_layer_2")->polyData);
    ASSERT_NE(scaled, workspace.workingPoints());

    duplicate(2, 3);
    EXPECT_EQ(coordinates(meshNamed("hsd_layer_3")->polyData), scaled);
    EXPECT_EQ(manager.activeLayer(), 3);
    EXPECT_EQ(changes->size(), 3u);
}

TEST_F(HsdLayerManagerTest, ACopyOverAnExistingLayerTakesTheOldActorOutOfTheScene)
{
    duplicate(1, 2);
    vtkActor* oldActor = meshNamed("hsd_layer_2")->actor;
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 0});

    duplicate(1, 2);
    mesh::Mesh* replaced = meshNamed("hsd_layer_2");
    EXPECT_EQ(coordinates(replaced->polyData), workspace.workingPoints()) << "the mirror image is replaced";
    EXPECT_FALSE(workspace.scene.hasProp(oldActor));
    EXPECT_TRUE(workspace.scene.hasProp(replaced->actor));
    EXPECT_EQ(workspace.scene.props.size(), 2u) << "the working mesh and one layer";

    // Copying a layer onto itself keeps its shape and leaves one actor of it in the scene.
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 1});
    const std::vector<double> mirrored = coordinates(meshNamed("hsd_layer_2")->polyData);
    duplicate(2, 2);
    EXPECT_EQ(coordinates(meshNamed("hsd_layer_2")->polyData), mirrored);
    EXPECT_EQ(workspace.scene.props.size(), 2u);
    EXPECT_EQ(changes->size(), 5u);
}

TEST_F(HsdLayerManagerTest, DuplicatingWithoutAnyMeshOrIntoLayerOneChangesNothing)
{
    duplicate(1, 1);
    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    EXPECT_EQ(manager.activeLayer(), 1);

    workspace.module.meshHandler()->removeMesh("default");
    duplicate(1, 2);
    EXPECT_TRUE(meshNames().empty());
    EXPECT_TRUE(changes->empty());
}

TEST_F(HsdLayerManagerTest, EachTransformChangesOnlyTheNamedLayerInPlace)
{
    duplicate(1, 2);
    duplicate(1, 3);
    changes->clear();

    using Expected = std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)>;
    const struct {
        const char* name;
        std::function<void()> request;
        Expected expected;
    } cases[] = {
        {"mirror y",
         [&] {
             events.bus->publish(ui::HsdLayerMirrorRequestedEvent{3, 1});
         },
         [](vtkPolyData* s) { return mirroredAboutBoundsCentre(s, 1); }},
        {"mirror axis 5",
         [&] {
             events.bus->publish(ui::HsdLayerMirrorRequestedEvent{3, 5});
         },
         [](vtkPolyData* s) { return mirroredAboutBoundsCentre(s, 0); }},
        {"rotate x",
         [&] {
             events.bus->publish(ui::HsdLayerRotateRequestedEvent{3, 0, -15.0});
         },
         [](vtkPolyData* s) { return rotatedAboutBoundsCentre(s, 0, -15.0); }},
        {"rotate axis 5",
         [&] {
             events.bus->publish(ui::HsdLayerRotateRequestedEvent{3, 5, 15.0});
         },
         [](vtkPolyData* s) { return rotatedAboutBoundsCentre(s, 2, 15.0); }},
        {"scale",
         [&] {
             events.bus->publish(ui::HsdLayerScaleRequestedEvent{3, 0.95});
         },
         [](vtkPolyData* s) { return scaledAboutBoundsCentre(s, 0.95); }},
    };
    const std::vector<double> working = workspace.workingPoints();
    const std::vector<double> second = coordinates(meshNamed("hsd_layer_2")->polyData);
    mesh::Mesh* layer = meshNamed("hsd_layer_3");
    vtkPolyData* surface = layer->polyData;
    std::size_t expectedChanges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = vtkSmartPointer<vtkPolyData>::New();
        before->DeepCopy(layer->polyData);
        c.request();
        ++expectedChanges;

        EXPECT_EQ(meshNamed("hsd_layer_3"), layer);
        EXPECT_EQ(layer->polyData.Get(), surface) << "the layer keeps its polydata object";
        EXPECT_EQ(layer->mapper->GetInput(), surface);
        const vtkSmartPointer<vtkPolyData> expected = c.expected(before);
        EXPECT_EQ(coordinates(layer->polyData), coordinates(expected));
        EXPECT_EQ(test::polygonIds(layer->polyData), test::polygonIds(expected));
        EXPECT_NE(coordinates(layer->polyData), coordinates(before));
        EXPECT_EQ(workspace.workingPoints(), working);
        EXPECT_EQ(coordinates(meshNamed("hsd_layer_2")->polyData), second);
        EXPECT_EQ(changes->size(), expectedChanges) << "one announcement per change";
    }
}

TEST_F(HsdLayerManagerTest, MirroringALayerTwiceGivesBackItsPointsAndTriangles)
{
    duplicate(1, 2);
    mesh::Mesh* layer = meshNamed("hsd_layer_2");
    const std::vector<double> first = coordinates(layer->polyData);
    const auto firstCells = test::polygonIds(layer->polyData);
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 2});
    EXPECT_NE(coordinates(layer->polyData), first);
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 2});
    const std::vector<double> back = coordinates(layer->polyData);
    ASSERT_EQ(back.size(), first.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        ASSERT_NEAR(back[i], first[i], 1e-9) << "coordinate " << i;
    }
    EXPECT_EQ(test::polygonIds(layer->polyData), firstCells);
    EXPECT_EQ(changes->size(), 3u);
}

TEST_F(HsdLayerManagerTest, AFullTurnAndANegativeScaleKeepTheShapeButStillAnnounce)
{
    duplicate(1, 2);
    mesh::Mesh* layer = meshNamed("hsd_layer_2");
    const std::vector<double> first = coordinates(layer->polyData);
    const vtkMTimeType stamp = layer->polyData->GetMTime();

    events.bus->publish(ui::HsdLayerRotateRequestedEvent{2, 1, 360.0});
    events.bus->publish(ui::HsdLayerScaleRequestedEvent{2, -2.0});
    const std::vector<double> after = coordinates(layer->polyData);
    ASSERT_EQ(after.size(), first.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_NEAR(after[i], first[i], 1e-9);
    }
    EXPECT_GT(layer->polyData->GetMTime(), stamp) << "the content was replaced";
    EXPECT_EQ(changes->size(), 3u);
}

TEST_F(HsdLayerManagerTest, LayerOneIsNeverTransformedHiddenOrDeleted)
{
    const std::vector<double> working = workspace.workingPoints();
    vtkPolyData* surface = workspace.working()->polyData;
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{1, 0});
    events.bus->publish(ui::HsdLayerRotateRequestedEvent{1, 2, 15.0});
    events.bus->publish(ui::HsdLayerScaleRequestedEvent{1, 1.05});
    events.bus->publish(ui::HsdLayerVisibilityChangedEvent{1, false});
    events.bus->publish(ui::HsdLayerDeleteRequestedEvent{1});

    ASSERT_NE(workspace.working(), nullptr);
    EXPECT_EQ(workspace.working()->polyData.Get(), surface);
    EXPECT_EQ(workspace.workingPoints(), working);
    EXPECT_TRUE(workspace.working()->actor->GetVisibility());
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));
    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default"}));
    EXPECT_EQ(manager.layerMesh(1), nullptr);
    EXPECT_TRUE(changes->empty());
}

TEST_F(HsdLayerManagerTest, DeletingALayerTakesItOutOfTheModelAndTheScene)
{
    duplicate(1, 2);
    duplicate(1, 3);
    vtkActor* doomed = meshNamed("hsd_layer_2")->actor;
    vtkActor* kept = meshNamed("hsd_layer_3")->actor;
    changes->clear();

    events.bus->publish(ui::HsdLayerDeleteRequestedEvent{2});
    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default", "hsd_layer_3"}));
    EXPECT_FALSE(workspace.scene.hasProp(doomed));
    EXPECT_TRUE(workspace.scene.hasProp(kept));
    EXPECT_EQ(manager.layerMesh(2), nullptr);
    EXPECT_EQ(changes->size(), 1u);

    // A layer that is already gone is still announced, so the list and the sections agree.
    events.bus->publish(ui::HsdLayerDeleteRequestedEvent{2});
    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default", "hsd_layer_3"}));
    EXPECT_EQ(changes->size(), 2u);
}

TEST_F(HsdLayerManagerTest, UnknownLayersAreRefusedQuietly)
{
    duplicate(1, 2);
    changes->clear();
    const std::vector<double> layer = coordinates(meshNamed("hsd_layer_2")->polyData);
    const int renders = workspace.scene.renders;

    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{42, 0});
    events.bus->publish(ui::HsdLayerRotateRequestedEvent{-3, 2, 15.0});
    events.bus->publish(ui::HsdLayerScaleRequestedEvent{0, 1.05});
    events.bus->publish(ui::HsdLayerVisibilityChangedEvent{42, true});
    EXPECT_TRUE(changes->empty());
    EXPECT_EQ(workspace.scene.renders, renders);
    EXPECT_EQ(coordinates(meshNamed("hsd_layer_2")->polyData), layer);
    EXPECT_EQ(meshNames(), (std::vector<std::string>{"default", "hsd_layer_2"}));

    // A layer mesh without polydata is not transformed either.
    meshNamed("hsd_layer_2")->polyData = nullptr;
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 0});
    EXPECT_TRUE(changes->empty());
}

TEST_F(HsdLayerManagerTest, VisibilityShowsAndHidesTheLayerWithoutAnnouncingAChange)
{
    duplicate(1, 2);
    changes->clear();
    vtkActor* actor = meshNamed("hsd_layer_2")->actor;
    const int renders = workspace.scene.renders;
    events.bus->publish(ui::HsdLayerVisibilityChangedEvent{2, true});
    EXPECT_TRUE(actor->GetVisibility());
    events.bus->publish(ui::HsdLayerVisibilityChangedEvent{2, false});
    EXPECT_FALSE(actor->GetVisibility());
    EXPECT_EQ(workspace.scene.renders, renders + 2);
    EXPECT_TRUE(changes->empty());
}

TEST_F(HsdLayerManagerTest, ActiveLayerFollowsThePanelAndASecondSubscriptionChangesNothing)
{
    events.bus->publish(ui::HsdLayerActiveChangedEvent{4});
    EXPECT_EQ(manager.activeLayer(), 4);

    manager.subscribeToEvents();
    duplicate(1, 2);
    EXPECT_EQ(changes->size(), 1u) << "one subscription, one copy, one announcement";
}

TEST(HsdLayerManagerWithoutView, LayersStillChangeAndAreAnnounced)
{
    TestBus events;
    Workspace workspace(test::scanLikeLayerHead(), events.bus.get());
    HsdLayerManager manager(HsdLayerManagerDeps{events.bus.get(), &workspace.module, nullptr});
    manager.subscribeToEvents();
    const auto changes = events.record<ui::HsdLayersChangedEvent>();

    events.bus->publish(ui::HsdLayerDuplicatedEvent{1, 2});
    ASSERT_NE(manager.layerMesh(2), nullptr);
    events.bus->publish(ui::HsdLayerMirrorRequestedEvent{2, 0});
    EXPECT_NE(coordinates(manager.layerMesh(2)->polyData), workspace.workingPoints());
    events.bus->publish(ui::HsdLayerDeleteRequestedEvent{2});
    EXPECT_EQ(manager.layerMesh(2), nullptr);
    EXPECT_EQ(changes->size(), 3u);
}

TEST(HsdLayerManagerNames, LayerIdsNameTheirMeshes)
{
    EXPECT_EQ(HsdLayerManager::meshNameForLayer(2), "hsd_layer_2");
    EXPECT_EQ(HsdLayerManager::meshNameForLayer(12), "hsd_layer_12");
    EXPECT_EQ(HsdLayerManager::meshNameForLayer(-4), "hsd_layer_-4");
}
