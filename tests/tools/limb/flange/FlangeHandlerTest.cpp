/*
 * Runs the flange tool from selection to apply and undo through events on a test bus. A select
 * request searches the rim and builds a preview, region changes refresh that preview, and an apply
 * merges the flange into the working mesh as one undoable step and reports its end with an event.
 * A selection belongs to the mesh it was made on: applying, undoing, loading or editing the mesh
 * makes it invalid. The last test holds back the delivery of search results to check what happens
 * in between.
 */
#include "tools/limb/flange/FlangeHandler.h"

#include "FlangeTestShells.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "ui/UiEvents.h"
#include "workspace/FlangeEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

using namespace fendral;
using namespace fendral::tools::flange;
using namespace commandtest;

namespace {

// The handler is declared after the bus, workspace and history it points to, so it is built after
// them and destroyed before them. It gets no dispatcher here, and the tests read a selection
// straight after publishing the request.
class FlangeHandlerTest : public ::testing::Test {
protected:
    explicit FlangeHandlerTest(vtkSmartPointer<vtkPolyData> surface = flangetest::tubeAt(40.0, 120.0, 25, 64))
        : app(test::coreApp())
        , workspace(surface, events.bus.get())
        , history(events.bus.get())
        , handler(FlangeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history})
    {
        handler.subscribeToEvents();
    }

    void selectEdges() { events.bus->publish(workspace::SelectFlangeEdgesRequestedEvent{}); }

    // The count is taken before publishing, because a refused apply may report its end before
    // publish returns. Waiting for the count to grow, not for a non-empty list, keeps an earlier
    // result from being taken for this one.
    bool applyAndWait()
    {
        const std::size_t before = finished->size();
        events.bus->publish(workspace::ApplyFlangeRequestedEvent{});
        EXPECT_TRUE(test::waitUntil([&] { return finished->size() > before; }, 60000));
        return !finished->empty() && finished->back().success;
    }

    void changeRegions(std::vector<workspace::EdgeRegion> regions, workspace::FlangeProfileConfig settings = {})
    {
        events.bus->publish(workspace::FlangeRegionChangedEvent{std::move(regions), settings});
    }

    // Counts only actors the handler still lists. Comparing this with the size of that list shows
    // whether each current preview actor is really in the scene.
    std::size_t previewPropsInScene() const
    {
        std::size_t shown = 0;
        for (const auto& actor : handler.previewActors()) {
            shown += workspace.scene.props.count(actor.Get());
        }
        return shown;
    }

    QCoreApplication* app;
    TestBus events;
    Workspace workspace;
    core::CommandManager history;
    FlangeHandler handler;
    std::shared_ptr<std::vector<FlangeApplyFinishedEvent>> finished = events.record<FlangeApplyFinishedEvent>();
    std::shared_ptr<std::vector<ui::OverlayHintRequestedEvent>> hints = events.record<ui::OverlayHintRequestedEvent>();
};

// The hint names the button to press, so the button's own translated label is filled into the
// sentence.
std::string nothingAppliedText()
{
    return core::Lang::s("tut_ue_msg_flange_nothing_applied").arg(core::Lang::s("select_edges")).toStdString();
}

// Hands the base a sphere in place of the default tube, so the same wiring runs on a mesh without
// an open edge.
class ClosedModelFlangeTest : public FlangeHandlerTest {
protected:
    ClosedModelFlangeTest()
        : FlangeHandlerTest(corpus::sphere(30.0, 12, 24))
    { }
};

} // namespace

TEST_F(FlangeHandlerTest, SelectEdgesFindsTheRimAndShowsItsPreview)
{
    selectEdges();
    EXPECT_EQ(handler.loopPointIds().size(), 64u);
    // The rim's edge tube and the flange sheet of the one closed run.
    ASSERT_EQ(handler.previewActors().size(), 2u);
    EXPECT_EQ(previewPropsInScene(), 2u);
    EXPECT_TRUE(hints->empty());

    // Deactivating the tool keeps the preview in the view.
    handler.activate();
    handler.deactivate();
    EXPECT_EQ(previewPropsInScene(), 2u);
}

TEST_F(ClosedModelFlangeTest, AClosedModelIsRefusedWithAHint)
{
    selectEdges();
    EXPECT_TRUE(handler.loopPointIds().empty());
    EXPECT_TRUE(handler.previewActors().empty());
    ASSERT_EQ(hints->size(), 1u);
    EXPECT_EQ(hints->front().text, core::Lang::s("tut_ue_msg_flange_no_open_edge").toStdString());
    // Comparing one lookup with another would not show what the user reads, so the English
    // sentence is checked literally as well.
    EXPECT_EQ(hints->front().text, "No open edge found: the model is closed. Open an edge with Crop first.");
    EXPECT_EQ(hints->front().durationMs, 4500);
}

TEST_F(FlangeHandlerTest, RegionChangesReselectOnlyForANewFeatureAngleOrRegionCount)
{
    workspace::EdgeRegion region;
    changeRegions({region});
    // Before the first selection there is nothing to refresh, so a region change neither searches
    // nor draws.
    EXPECT_EQ(handler.loopSearchCount(), 0);
    EXPECT_TRUE(handler.previewActors().empty());

    selectEdges();
    ASSERT_EQ(handler.loopSearchCount(), 1);
    const std::size_t shownWithOneRegion = handler.previewActors().size();
    EXPECT_EQ(shownWithOneRegion, 4u); // region and transition: two tubes, two sheets

    workspace::FlangeProfileConfig settings;
    // A difference this small counts as the same feature angle. The changed end angle only
    // rebuilds the preview on the loop already found, so the search count stays at 1.
    settings.featureAngleDeg += 1e-7;
    region.endDeg = 200.0;
    changeRegions({region}, settings);
    EXPECT_EQ(handler.loopSearchCount(), 1);
    EXPECT_EQ(previewPropsInScene(), handler.previewActors().size());

    settings.featureAngleDeg = 50.0;
    changeRegions({region}, settings);
    EXPECT_EQ(handler.loopSearchCount(), 2);

    workspace::EdgeRegion second = region;
    second.startDeg = 220.0;
    second.endDeg = 300.0;
    changeRegions({region, second}, settings);
    EXPECT_EQ(handler.loopSearchCount(), 3);
    // Two regions and the two gaps between them make four runs, each with a tube and a sheet.
    EXPECT_EQ(handler.previewActors().size(), 8u);
    EXPECT_EQ(previewPropsInScene(), 8u);
}

TEST_F(FlangeHandlerTest, ApplyMergesTheFlangeAsOneStepThatUndoRestoresExactly)
{
    const std::vector<double> original = workspace.workingPoints();
    const vtkIdType originalCells = workspace.working()->polyData->GetNumberOfCells();
    selectEdges();
    ASSERT_TRUE(applyAndWait());
    // A lower bound and not an exact count: 64 rim points times 48 is 3072 cells on top of the
    // original ones.
    EXPECT_GT(workspace.working()->polyData->GetNumberOfCells(), originalCells + 64 * 12 * 4);
    EXPECT_TRUE(handler.previewActors().empty());
    EXPECT_TRUE(handler.loopPointIds().empty());
    EXPECT_EQ(history.undoStack().size(), 1u);
    const std::vector<double> flanged = workspace.workingPoints();

    // Nothing selected any more: a second apply applies nothing and says how to go on.
    EXPECT_FALSE(applyAndWait());
    ASSERT_FALSE(hints->empty());
    EXPECT_EQ(hints->back().text, nothingAppliedText());
    EXPECT_EQ(hints->back().text, "Flange not applied: select the open edge with Select Edges first.");
    EXPECT_EQ(history.undoStack().size(), 1u);

    // Selecting adds no step to the history, so the undo below still reaches the apply.
    selectEdges();
    ASSERT_TRUE(history.undo());
    // Compared without a tolerance: undo has to bring back the very same coordinates, and the redo
    // below the very same flanged ones.
    EXPECT_EQ(workspace.workingPoints(), original);
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), originalCells);
    EXPECT_TRUE(handler.loopPointIds().empty()) << "undo drops the selection made since";
    EXPECT_TRUE(handler.previewActors().empty());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.workingPoints(), flanged);
}

TEST_F(FlangeHandlerTest, AMeshReplacedOrChangedAfterTheSelectionIsNotFlanged)
{
    selectEdges();
    // Announcing a loaded mesh is enough to drop the selection, although the surface itself is
    // unchanged here.
    events.bus->publish(mesh::DefaultMeshLoadedEvent{});
    EXPECT_TRUE(handler.loopPointIds().empty());
    EXPECT_FALSE(applyAndWait());
    EXPECT_EQ(hints->back().text, nothingAppliedText());

    // Edited in place without an announcement: the apply notices and drops the result.
    selectEdges();
    const std::vector<double> before = workspace.workingPoints();
    vtkPolyData* surface = workspace.working()->polyData;
    double p[3];
    surface->GetPoint(0, p);
    surface->GetPoints()->SetPoint(0, p[0], p[1], p[2] + 1.0);
    // SetPoint does not mark the points as changed, so without this call the edit would not show
    // in VTK's modification time.
    surface->GetPoints()->Modified();
    const std::vector<double> edited = workspace.workingPoints();
    EXPECT_FALSE(applyAndWait());
    EXPECT_EQ(hints->back().text, core::Lang::s("flange_status_mesh_changed").toStdString());
    // The user's edit must survive: the dropped apply leaves the mesh as it was just before, not
    // as it was when the edge was selected.
    EXPECT_EQ(workspace.workingPoints(), edited);
    EXPECT_TRUE(history.undoStack().empty());
}

TEST(FlangeHandlerSearch, TheEdgeSearchRunsOffTheGuiThreadAndADroppedAnswerSaysSo)
{
    test::coreApp();
    TestBus events;
    Workspace workspace(flangetest::tubeAt(40.0, 120.0, 25, 64), events.bus.get());
    core::CommandManager history(events.bus.get());
    // Holds the answers until runAll is called, which gives the test a fixed moment between the
    // end of a search and its delivery.
    test::ManualDispatcher dispatcher;
    FlangeHandler handler(
        FlangeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history, &dispatcher});
    handler.subscribeToEvents();
    auto hints = events.record<ui::OverlayHintRequestedEvent>();

    events.bus->publish(workspace::SelectFlangeEdgesRequestedEvent{});
    // Waits for the search alone; its result is not taken over until the dispatcher runs.
    handler.waitForSelection();
    EXPECT_TRUE(handler.loopPointIds().empty()) << "the answer waits for the GUI thread";
    dispatcher.runAll();
    EXPECT_EQ(handler.loopPointIds().size(), 64u);
    EXPECT_EQ(handler.previewActors().size(), 2u);

    // The mesh changes while the search runs: its answer is dropped with a status text.
    events.bus->publish(workspace::SelectFlangeEdgesRequestedEvent{});
    handler.waitForSelection();
    vtkPolyData* surface = workspace.working()->polyData;
    // No coordinate moves, only the modification time. That is enough to make the answer stale,
    // and since the search is already over, the check must happen on delivery.
    surface->GetPoints()->Modified();
    dispatcher.runAll();
    // The selection from the first search is gone too; a dropped answer does not fall back to it.
    EXPECT_TRUE(handler.loopPointIds().empty());
    EXPECT_TRUE(handler.previewActors().empty());
    ASSERT_EQ(hints->size(), 1u);
    EXPECT_EQ(hints->front().text, core::Lang::s("flange_status_select_again").toStdString());

    // Of two searches in a row only the later answer counts.
    events.bus->publish(workspace::SelectFlangeEdgesRequestedEvent{});
    events.bus->publish(workspace::SelectFlangeEdgesRequestedEvent{});
    handler.waitForSelection();
    dispatcher.runAll();
    EXPECT_EQ(handler.loopPointIds().size(), 64u);
    EXPECT_EQ(handler.previewActors().size(), 2u);
    // Still the one hint from before: the answer of the overtaken search is dropped without a
    // message, unlike one dropped because the mesh changed.
    EXPECT_EQ(hints->size(), 1u);
}
