#include "tools/scoliosis/ScoliosisHandler.h"

#include "ScoliosisHandlerFixture.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "mesh/BodyPreview.h"
#include "mesh/commands/CommandTestSupport.h"
#include "scoliosis/torso/CodeBuiltTorso.h"
#include "support/ManualDispatcher.h"
#include "tools/MeshEditEvents.h"
#include "tools/scoliosis/LandmarkCamera.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisJobs.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

using namespace fendral;
using namespace fendral::scoliosis;
using fendral::scoliosis::fixture::TorsoShape;
namespace sc = fendral::scoliosis;
using namespace scoliosis_handler_fixture;

namespace {

TEST_F(ScoliosisHandlerTest, TheThirdRequiredPickAlignsTheTurnedTorsoAndEstimatesIt)
{
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(workspace.working()->polyData);
    pickRequired();
    ASSERT_TRUE(handler->aligned());
    ASSERT_FALSE(alignedEvents->empty());
    EXPECT_TRUE(alignedEvents->back().ok);
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->name(), "ScoliosisAlignCommand");
    const UserLandmarks& lm = handler->landmarks();
    EXPECT_NEAR(lm.points[asisL][2], 0, 1e-9);
    EXPECT_NEAR(lm.points[asisR][2], 0, 1e-9);
    EXPECT_NEAR(lm.points[asisL][1], lm.points[asisR][1], 1e-9);
    EXPECT_GT(lm.points[asisR][0], lm.points[asisL][0]);
    EXPECT_GT(lm.points[c7][2], 400) << "the trunk stands along +Z";
    EXPECT_TRUE(handler->torsoEstimated());
    EXPECT_EQ(states->back().message, tr("scs_aligned_estimated"));
    EXPECT_TRUE(states->back().aligned);
    EXPECT_EQ(statuses->back().step, 1);
    EXPECT_TRUE(statuses->back().ok);
    // Mesh and landmarks moved by the same motion: the scan vertex nearest to each pick lies
    // as near to the aligned landmark after it.
    for (int i = 0; i < 3; ++i) {
        const vtkIdType id = scan->FindPoint(scanPoints[std::size_t(i)].data());
        const double* was = scan->GetPoint(id);
        const double* now = workspace.working()->polyData->GetPoint(id);
        double before = 0, after = 0;
        for (int k = 0; k < 3; ++k) {
            before += std::pow(was[k] - scanPoints[std::size_t(i)][std::size_t(k)], 2);
            after += std::pow(now[k] - lm.points[std::size_t(i)][std::size_t(k)], 2);
        }
        EXPECT_NEAR(std::sqrt(after), std::sqrt(before), 1e-4) << landmarkName(i); // float points
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(handler->landmarkActor(i), nullptr) << "a marker for each placed landmark";
    EXPECT_EQ(handler->landmarkActor(3), nullptr);
    EXPECT_NE(handler->spineActor(), nullptr);
    EXPECT_NE(handler->alignedSurface(), nullptr);
    EXPECT_FALSE(handler->torsoAxis().samples.empty());
}

TEST_F(ScoliosisHandlerTest, TheGuidedSequencePromptsTheNextMissingRequiredLandmark)
{
    pick(asisL, scanPoints[asisL]);
    EXPECT_EQ(handler->pickingLandmark(), int(c7));
    ASSERT_FALSE(states->empty());
    const std::string placed = core::Lang::s("scs_landmark_placed").arg("ASIS-L").toStdString();
    const std::string prompt = core::Lang::s("scs_pick_landmark_prompt").arg("C7").toStdString();
    EXPECT_EQ(states->back().message, placed + " " + prompt);
    EXPECT_EQ(active->back().index, int(c7));

    const std::size_t before = states->size();
    events.bus->publish(ScoliosisLandmarkPickRequestedEvent{10});
    EXPECT_EQ(active->back().index, -1);
    EXPECT_EQ(states->size(), before) << "index 10 sends no state message";
    EXPECT_EQ(handler->pickingLandmark(), -1);

    const std::size_t placedCount = states->size();
    viewport::ScoliosisPointPickedEvent stray;
    stray.position = scanPoints[c7];
    events.bus->publish(stray);
    EXPECT_FALSE(handler->landmarks().placed[c7]) << "a pick while nothing is being picked changes nothing";
    EXPECT_EQ(states->size(), placedCount);
}

TEST_F(ScoliosisHandlerTest, AnAlignmentTheHistoryRefusesChangesNothing)
{
    pick(c7, scanPoints[c7]);
    pick(asisL, scanPoints[asisL]);
    const std::vector<double> before = workspace.workingPoints();
    const UserLandmarks picked = handler->landmarks();
    core::CommandManager::AsyncJobHold hold = core::CommandManager::AsyncJobHold::tryAcquire(history);
    ASSERT_TRUE(hold.isHeld());
    pick(asisR, scanPoints[asisR]);
    EXPECT_FALSE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    EXPECT_EQ(workspace.workingPoints(), before) << "the mesh did not move";
    EXPECT_TRUE(replaced->empty());
    EXPECT_TRUE(history.undoStack().empty());
    const UserLandmarks& kept = handler->landmarks();
    EXPECT_TRUE(kept.hasRequired()) << "the picks are kept for the next try";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(kept.points[std::size_t(i)], picked.points[std::size_t(i)]) << "still in scan coordinates";
    EXPECT_TRUE(alignedEvents->empty()) << "no success is announced";
    EXPECT_EQ(states->back().message, tr("scs_align_history_busy"));
    EXPECT_FALSE(statuses->back().ok);

    hold.release();
    events.bus->publish(ScoliosisAlignRequestedEvent{});
    EXPECT_TRUE(handler->aligned()) << "once the history is free the same picks align";
    EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(ScoliosisHandlerTest, UndoOfTheAlignmentRestoresLandmarksAndDerivedResultsAndRedoTheAlignedPose)
{
    const std::vector<double> scan = workspace.workingPoints();
    pickRequired();
    events.bus->publish(ScoliosisAnalyzeRequestedEvent{});
    ASSERT_TRUE(handler->analysisReady());
    const UserLandmarks alignedLandmarks = handler->landmarks();
    const std::vector<double> alignedMesh = workspace.workingPoints();
    const int requestBefore = handler->mouldRequestId();

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_FALSE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    EXPECT_FALSE(handler->analysisReady()) << "an analysis of the undone pose is dropped";
    EXPECT_EQ(handler->alignedSurface(), nullptr);
    EXPECT_TRUE(handler->torsoAxis().samples.empty());
    EXPECT_GT(handler->mouldRequestId(), requestBefore) << "a design computation of the old pose is stale";
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(handler->landmarks().points[std::size_t(i)][std::size_t(k)],
                        scanPoints[std::size_t(i)][std::size_t(k)], 1e-9)
                << "landmark " << i << " is back in scan coordinates";
    }
    EXPECT_FALSE(states->back().aligned);
    EXPECT_EQ(handler->spineActor(), nullptr);

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(workspace.workingPoints(), alignedMesh);
    EXPECT_TRUE(handler->aligned());
    EXPECT_TRUE(handler->torsoEstimated());
    EXPECT_EQ(handler->landmarks().points, alignedLandmarks.points);
    EXPECT_NE(handler->alignedSurface(), nullptr);
    EXPECT_NE(handler->spineActor(), nullptr);
}

TEST_F(ScoliosisHandlerTest, AMovedRequiredLandmarkRealignsOnlyWhenTheFrameMovesNoticeably)
{
    pickRequired();
    ASSERT_EQ(history.undoStack().size(), 1u);
    const Vec3 left = handler->landmarks().points[sc::asisL];
    const Vec3 right = handler->landmarks().points[sc::asisR];
    // 4 mm outward: the pelvis slab still sets the origin and the ASIS line keeps its
    // direction, so only the estimate runs again.
    pick(sc::asisL, {left[0] - 4, left[1], left[2]});
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_TRUE(handler->torsoEstimated());
    EXPECT_EQ(statuses->back().text, tr("scs_landmark_estimate_done"));
    // ASIS-L 3 mm higher turns the ASIS line by about 1 degree: the scan is aligned again.
    pick(sc::asisL, {left[0] - 4, left[1], left[2] + 3});
    EXPECT_EQ(history.undoStack().size(), 2u);
    EXPECT_NEAR(handler->landmarks().points[sc::asisL][2], 0, 1e-9);
    EXPECT_NEAR(handler->landmarks().points[sc::asisR][2], 0, 1e-9);
}

TEST_F(ScoliosisHandlerTest, TheAnalysisOfTheSineGrooveGivesOneRightConvexCurve)
{
    pickRequired();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    ASSERT_TRUE(handler->analysisReady()) << "entering the analysis step runs it";
    ASSERT_FALSE(analyses->empty());
    const CurveAnalysis& surface = analyses->back().surface;
    ASSERT_EQ(surface.curves.size(), 1u);
    EXPECT_TRUE(surface.curves[0].convexRight);
    const double exact = 2 * std::atan(M_PI * 20 / 450) * kDegPerRad;
    EXPECT_NEAR(surface.curves[0].cobb, exact, 1.5);
    EXPECT_EQ(analyses->back().analysis.lenkeType, 1);
    EXPECT_EQ(statuses->back().step, 2);
    EXPECT_NE(statuses->back().text.find(QString::number(handler->analysis().mt.cobb, 'f', 1).toStdString()),
              std::string::npos);

    ClinicalData rx;
    RadiographCurve mt;
    mt.cobb = 32;
    rx.radiographCurves.push_back(mt);
    events.bus->publish(ScoliosisClinicalDataChangedEvent{rx});
    EXPECT_EQ(analyses->back().analysis.mt.cobb, 32);
    EXPECT_EQ(analyses->back().analysis.mt.source, 2);
    EXPECT_TRUE(analyses->back().analysis.radiographApplied);
}

TEST_F(ScoliosisHandlerTest, AnalysisWithoutLandmarksReportsAnErrorOnItsStep)
{
    events.bus->publish(ScoliosisAnalyzeRequestedEvent{});
    ASSERT_FALSE(statuses->empty());
    EXPECT_EQ(statuses->back().step, 2);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text, tr("scs_analysis_align_first"));
    EXPECT_TRUE(analyses->empty());
}

// Scanned upright: the scan's own +Z is trusted, so a low C7 cannot turn the trunk over.
class UprightScoliosisHandlerTest : public ScoliosisHandlerTest {
protected:
    UprightScoliosisHandlerTest()
        : ScoliosisHandlerTest(sineGroove(20), 0, false)
    { }
};

TEST_F(UprightScoliosisHandlerTest, AC7JustAboveThePelvisIsWarnedAlignsButCannotBeEstimated)
{
    // On the back groove 45 mm above the ASIS: low on the scan, and a trunk too short.
    const Vec3 lowC7 = movedPoint(pose, {shape_.grooveX(145), fixture::backY(shape_, shape_.grooveX(145), 145), 145});
    pick(c7, lowC7);
    ASSERT_FALSE(states->empty());
    EXPECT_NE(states->back().message.find(tr("scs_c7_implausible")), std::string::npos) << states->back().message;
    EXPECT_TRUE(handler->landmarks().placed[c7]) << "the warning does not refuse the point";
    pick(asisL, scanPoints[asisL]);
    pick(asisR, scanPoints[asisR]);
    ASSERT_TRUE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    EXPECT_EQ(states->back().message, tr("scs_aligned_estimate_failed"));

    events.bus->publish(ScoliosisAutoLandmarksRequestedEvent{});
    EXPECT_EQ(states->back().message, tr("scs_landmark_estimate_failed_short"));
    EXPECT_EQ(statuses->back().text, tr("scs_landmark_estimate_failed"));
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(handler->spineActor(), nullptr);
}

TEST_F(ScoliosisHandlerTest, CoincidentAsisGiveAFailedAlignmentAndNoCommand)
{
    pick(c7, scanPoints[c7]);
    pick(asisL, scanPoints[asisL]);
    pick(asisR, scanPoints[asisL]);
    ASSERT_FALSE(alignedEvents->empty());
    EXPECT_FALSE(alignedEvents->back().ok);
    EXPECT_EQ(alignedEvents->back().pelvicObliquityDeg, 0);
    EXPECT_EQ(alignedEvents->back().message, tr("scs_align_frame_failed_short"));
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(handler->aligned());
}

TEST_F(ScoliosisHandlerTest, ClearingDropsLandmarksMarkersAndTheAlignedState)
{
    pickRequired();
    events.bus->publish(ScoliosisClearLandmarksRequestedEvent{});
    EXPECT_FALSE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    for (int i = 0; i < kTorsoLandmarkCount; ++i)
        EXPECT_EQ(handler->landmarkActor(i), nullptr);
    EXPECT_EQ(handler->spineActor(), nullptr);
    EXPECT_EQ(states->back().message, tr("scs_landmarks_cleared"));
    EXPECT_FALSE(states->back().ready);
    EXPECT_EQ(std::count(states->back().placed.begin(), states->back().placed.end(), true), 0);
}

TEST_F(ScoliosisHandlerTest, AsisRPickedOnThePatientsLeftMovesToAsisL)
{
    pick(c7, scanPoints[c7]);
    // 15 mm to the patient's left of the midline, on the front of the torso.
    const double x = -15;
    const double y = 100 * std::sqrt(1 - (x / 150) * (x / 150));
    pick(asisR, movedPoint(pose, {x, y, 100}));
    EXPECT_TRUE(handler->landmarks().placed[asisL]);
    EXPECT_FALSE(handler->landmarks().placed[asisR]);
    EXPECT_EQ(handler->pickingLandmark(), int(asisR)) << "the next prompt asks for the missing side";
    EXPECT_NE(states->back().message.find(tr("scs_landmark_side_fixed")), std::string::npos);
}

TEST_F(ScoliosisHandlerTest, StepRulesAndPreviewOptions)
{
    events.bus->publish(ScoliosisLandmarkPickRequestedEvent{0});
    ASSERT_EQ(handler->pickingLandmark(), 0);
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"AFO", "import"});
    EXPECT_EQ(handler->pickingLandmark(), 0) << "another product's step is ignored";
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    EXPECT_EQ(handler->pickingLandmark(), -1);
    EXPECT_EQ(handler->currentStep(), "scoliosis_analysis");

    for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{7, 2}, {-3, 0}, {1, 1}}) {
        events.bus->publish(ScoliosisPreviewOptionsEvent{given, true, false});
        EXPECT_EQ(handler->colorMode(), stored) << given;
    }
    events.bus->publish(fendral::workspace::WorkspaceTeardownEvent{});
    EXPECT_TRUE(handler->currentStep().empty());
}

TEST_F(ScoliosisHandlerTest, ACommittedDesignEditIsUndoableAndAnEditBackToTheStartIsNotRecorded)
{
    pickRequired();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    ASSERT_TRUE(handler->analysisReady());
    const std::size_t aligned = history.undoStack().size();
    BraceDesign edited;
    edited.valid = true;
    edited.templateId = "rigo_cheneau";
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_EQ(handler->design(), edited);
    EXPECT_EQ(handler->lastAppliedDesign(), edited);
    ASSERT_EQ(history.undoStack().size(), aligned + 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), BraceDesign{}) << "undo announces the earlier design and the handler adopts it";
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(handler->design(), edited);

    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_EQ(history.undoStack().size(), aligned + 1) << "an edit that ends where it started is not recorded";
}

TEST_F(ScoliosisHandlerTest, ADesignEditBeforeTheAnalysisIsRefusedOnTheDesignStep)
{
    BraceDesign edited;
    edited.valid = true;
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(handler->design().valid);
    ASSERT_FALSE(statuses->empty());
    EXPECT_EQ(statuses->back().step, 3);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text, tr("scs_complete_align_analysis_first"));
}

TEST_F(ScoliosisDesignHandlerTest, TheDesignStepDesignsAutomaticallyAndEachCommitIsOneUndoableRecomputedEntry)
{
    pickRequired();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    ASSERT_TRUE(handler->analysisReady());
    const std::size_t before = history.undoStack().size();

    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_design"});
    ASSERT_TRUE(handler->design().valid) << "entering the design step makes the automatic design";
    EXPECT_EQ(handler->design().templateId, "rigo_cheneau");
    EXPECT_EQ(history.undoStack().size(), before + 1) << "the automatic design is one history entry";
    ASSERT_FALSE(busy->empty());
    EXPECT_TRUE(busy->back().busy);
    settle();
    ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    EXPECT_FALSE(busy->back().busy);
    ASSERT_FALSE(designs->empty());
    EXPECT_TRUE(designs->back().mouldOk);
    EXPECT_EQ(designs->back().design, handler->design());
    EXPECT_EQ(designs->back().padHeights.size(), handler->design().pads.size());
    ASSERT_FALSE(maps->empty());
    ASSERT_TRUE(maps->back().data);
    EXPECT_TRUE(maps->back().data->valid);
    ASSERT_FALSE(validations->empty());
    EXPECT_FALSE(validations->back().checks.empty());
    EXPECT_TRUE(validations->back().stlExportBlocked) << "no shell is built yet";
    EXPECT_EQ(statuses->back().step, 3);
    EXPECT_TRUE(statuses->back().ok) << statuses->back().text;

    vtkActor* preview = handler->designPreviewActor();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(renderer->GetActors()->IsItemPresent(preview));
    vtkPolyData* firstSurface = handler->designResults().mould.surface;
    ASSERT_NE(firstSurface, nullptr);
    EXPECT_GT(firstSurface->GetNumberOfPoints(), 0);

    // A drag on the brace map: previews, then one commit.
    const BraceDesign automatic = handler->design();
    ASSERT_FALSE(automatic.pads.empty());
    BraceDesign moved = automatic;
    for (int step = 1; step <= 3; ++step) {
        moved.pads[0].offsetZ = automatic.pads[0].offsetZ + 10.0 * step;
        events.bus->publish(ScoliosisDesignEditEvent{moved, step == 3});
    }
    EXPECT_EQ(history.undoStack().size(), before + 2) << "one committed drag is one history entry";
    settle();
    EXPECT_EQ(designs->back().design, moved) << "the last result is computed from the last edit";
    ASSERT_NE(handler->designPreviewActor(), nullptr);
    EXPECT_NE(handler->designResults().mould.surface.Get(), firstSurface) << "the preview shows the new brace";
    EXPECT_TRUE(renderer->GetActors()->IsItemPresent(handler->designPreviewActor()));
    int handlerActors = 1 + int(handler->spineActor() != nullptr);
    for (int i = 0; i < kTorsoLandmarkCount; ++i)
        handlerActors += int(handler->landmarkActor(i) != nullptr);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), handlerActors) << "the old preview actor is gone";

    const std::size_t resultsBeforeUndo = designs->size();
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), automatic) << "undo restores the automatic design";
    settle();
    ASSERT_GT(designs->size(), resultsBeforeUndo) << "the restored design is recomputed";
    EXPECT_EQ(designs->back().design, automatic);
    EXPECT_TRUE(designs->back().mouldOk);
    EXPECT_NEAR(designs->back().padHeights[0], designs->at(resultsBeforeUndo - 1).padHeights[0] - 30.0, 1e-6);
}

// ---- commands -------------------------------------------------------------------------

TEST(ScoliosisMeshCommand, WithoutAWorkingMeshItIsNotASuccessAndNotRecorded)
{
    commandtest::TestBus events;
    commandtest::Workspace empty(nullptr, events.bus.get());
    core::CommandManager history(events.bus.get());
    auto replaced = events.record<tools::DefaultMeshSurfaceReplacedEvent>();
    auto command =
        std::make_unique<ScoliosisMeshCommand>(&empty.module, &empty.scene, nullptr, commandtest::sphereSurface(5),
                                               nullptr, "ScoliosisShellCommand", events.bus.get());
    ScoliosisMeshCommand* raw = command.get();
    raw->execute();
    EXPECT_FALSE(raw->succeeded());
    history.executeCommand(std::move(command));
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_TRUE(replaced->empty());
}

TEST(ScoliosisMeshCommand, ExecuteUndoRedoUndoSwapTheSurfacesAndMoveTheShownFollower)
{
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::sphereSurface(10), events.bus.get());
    core::CommandManager history(events.bus.get());
    auto replaced = events.record<tools::DefaultMeshSurfaceReplacedEvent>();
    const std::vector<double> before = workspace.workingPoints();
    mesh::BodyPreview follower;
    follower.polyData = commandtest::sphereSurface(3);
    follower.shown = true;
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(0, 0, 50);
    vtkSmartPointer<vtkPolyData> after = moved(workspace.working()->polyData, shift);
    const std::vector<double> afterPoints = commandtest::coordinates(after);
    ASSERT_TRUE(history.executeCommand(std::make_unique<ScoliosisMeshCommand>(
        &workspace.module, &workspace.scene, &follower, after, shift, "ScoliosisAlignCommand", events.bus.get())));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(workspace.workingPoints(), afterPoints);
    EXPECT_NEAR(follower.polyData->GetCenter()[2], 50, 1e-9);
    EXPECT_EQ(replaced->size(), 1u);

    const std::vector<std::pair<bool, std::vector<double>>> steps = {
        {true, before}, {false, afterPoints}, {true, before}};
    std::size_t expectedEvents = 1;
    for (const auto& [undo, expected] : steps) {
        ASSERT_TRUE(undo ? history.undo() : history.redo());
        EXPECT_EQ(workspace.workingPoints(), expected);
        EXPECT_NEAR(follower.polyData->GetCenter()[2], undo ? 0 : 50, 1e-9);
        EXPECT_EQ(replaced->size(), ++expectedEvents) << "one surface notice per step";
    }

    follower.shown = false;
    ASSERT_TRUE(history.redo());
    EXPECT_NEAR(follower.polyData->GetCenter()[2], 0, 1e-9) << "a hidden follower stays where it is";
}

// ---- jobs -----------------------------------------------------------------------------

TEST(ScoliosisJobs, AResultReachesTheGuiThreadOnlyWhileTheOwnerLives)
{
    test::ManualDispatcher dispatcher;
    int applied = 0;
    std::string error;
    {
        ScoliosisJobs jobs(&dispatcher);
        jobs.start<int>(
            ScoliosisJobKind::mould, []() { return 41 + 1; },
            [&](std::optional<int> value, const std::string&) { applied = value.value_or(-1); });
        jobs.wait(ScoliosisJobKind::mould);
        EXPECT_EQ(applied, 0) << "nothing runs on the worker's side";
        EXPECT_TRUE(dispatcher.hasTasks());
        dispatcher.runAll();
        EXPECT_EQ(applied, 42);

        jobs.start<int>(
            ScoliosisJobKind::visit, []() -> int { throw std::runtime_error("disk full"); },
            [&](std::optional<int> value, const std::string& why) {
                applied = value ? 1 : -2;
                error = why;
            });
        jobs.wait(ScoliosisJobKind::visit);
        dispatcher.runAll();
        EXPECT_EQ(applied, -2);
        EXPECT_EQ(error, "disk full");

        jobs.start<int>(
            ScoliosisJobKind::shell, []() { return 7; }, [&](std::optional<int>, const std::string&) { applied = 7; });
        // The owner goes away before the GUI thread runs the posted result.
    }
    dispatcher.runAll();
    EXPECT_EQ(applied, -2) << "a result arriving after the owner is gone is dropped";
}

TEST(ScoliosisJobs, AJobOfTheSameKindWaitsForThePreviousOne)
{
    test::ManualDispatcher dispatcher;
    ScoliosisJobs jobs(&dispatcher);
    std::atomic<int> order{0};
    std::atomic<int> firstEnded{-1};
    std::atomic<int> secondStarted{-1};
    jobs.start<int>(
        ScoliosisJobKind::mould,
        [&]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            firstEnded = order++;
            return 1;
        },
        [](std::optional<int>, const std::string&) {});
    jobs.start<int>(
        ScoliosisJobKind::mould,
        [&]() {
            secondStarted = order++;
            return 2;
        },
        [](std::optional<int>, const std::string&) {});
    jobs.wait(ScoliosisJobKind::mould);
    EXPECT_EQ(firstEnded, 0);
    EXPECT_EQ(secondStarted, 1);
    EXPECT_FALSE(jobs.running(ScoliosisJobKind::mould));
}

// ---- camera ---------------------------------------------------------------------------

TEST(LandmarkCamera, LooksFromBehindForC7FromTheSidesForSidePairsAndFromTheFrontOtherwise)
{
    TorsoFrame frame;
    frame.stage = 2;
    ScanFrame scan;
    scan.centre = {10, 20, 30};
    const struct {
        int index;
        Vec3 direction;
    } table[] = {{c7, {0, -1, 0}}, {asisL, {0, 1, 0}}, {pubis, {0, 1, 0}}, {axillaL, {-1, 0, 0}}, {trochR, {1, 0, 0}}};
    for (const auto& row : table) {
        const CameraPose pose = landmarkCameraPose(frame, scan, row.index, 500, {0, 1, 0});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pose.position[std::size_t(k)],
                        scan.centre[std::size_t(k)] + 500 * row.direction[std::size_t(k)], 1e-9)
                << landmarkName(row.index);
        EXPECT_EQ(pose.focalPoint, scan.centre);
        EXPECT_EQ(pose.viewUp, frame.zAxis);
    }
    frame.stage = 1;
    const CameraPose flipped = landmarkCameraPose(frame, scan, c7, 500, {0, 1, 0});
    EXPECT_NEAR(flipped.position[1], 20 + 500, 1e-9) << "without a known back the side facing the view is kept";
}

} // namespace
