/*
 * Drives the scoliosis workflow through an event bus and checks what comes out of it: handler
 * state, recorded events, undo history, mesh points and rendered actors. The stages build on each
 * other: three required picks (C7 and both ASIS) align the scan, the analysis needs that
 * alignment, and a design needs the analysis. Design results arrive later than the design itself,
 * so those tests call settle() before reading them. Recorded event vectors keep growing during a
 * test, and back() on them is the latest announcement. The tests near the end leave the handler
 * out and exercise the mesh command and the background jobs on their own.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "ScoliosisHandlerFixture.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/BodyPreview.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "support/ManualDispatcher.h"
#include "tools/MeshEditEvents.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisJobs.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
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
    // A deep copy keeps the coordinates from before the alignment; the loop at the end of the test
    // needs both poses of the same vertices.
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(workspace.working()->polyData);
    pickRequired();
    ASSERT_TRUE(handler->aligned());
    ASSERT_FALSE(alignedEvents->empty());
    EXPECT_TRUE(alignedEvents->back().ok);
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->name(), "ScoliosisAlignCommand");
    const UserLandmarks& lm = handler->landmarks();
    // These checks fix the aligned frame: both ASIS at height 0 and at the same depth, the
    // patient's right at larger x than the left, and C7 far above them. The coordinates in the
    // other tests rely on the same axes.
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
        // The vertex is looked up once, in the old scan, and its id is reused in the aligned
        // surface, so the alignment has to keep the vertex order. A rigid motion preserves
        // distances, hence the gap between pick and vertex must be the same before and after.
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
    // Index 3 is the first landmark after the three required ones. The estimate has run by now,
    // yet it gives that landmark no marker, since markers stand for placed points.
    EXPECT_EQ(handler->landmarkActor(3), nullptr);
    EXPECT_NE(handler->spineActor(), nullptr);
    EXPECT_NE(handler->alignedSurface(), nullptr);
    EXPECT_FALSE(handler->torsoAxis().samples.empty());
}

TEST_F(ScoliosisHandlerTest, TheGuidedSequencePromptsTheNextMissingRequiredLandmark)
{
    // ASIS-L is placed out of order on purpose: the next prompt goes back to C7, the first
    // required landmark still missing, and not on to ASIS-R.
    pick(asisL, scanPoints[asisL]);
    EXPECT_EQ(handler->pickingLandmark(), int(c7));
    ASSERT_FALSE(states->empty());
    const std::string placed = core::Lang::s("scs_landmark_placed").arg("ASIS-L").toStdString();
    const std::string prompt = core::Lang::s("scs_pick_landmark_prompt").arg("C7").toStdString();
    EXPECT_EQ(states->back().message, placed + " " + prompt);
    EXPECT_EQ(active->back().index, int(c7));

    const std::size_t before = states->size();
    // This ends the picking that the prompt had started: the active index becomes -1, while the
    // message count stays the same.
    events.bus->publish(ScoliosisLandmarkPickRequestedEvent{10});
    EXPECT_EQ(active->back().index, -1);
    EXPECT_EQ(states->size(), before) << "index 10 sends no state message";
    EXPECT_EQ(handler->pickingLandmark(), -1);

    const std::size_t placedCount = states->size();
    // The pick event goes straight onto the bus with no pick request before it, so the handler
    // receives a position while its picking index is -1.
    viewport::ScoliosisPointPickedEvent stray;
    stray.position = scanPoints[c7];
    events.bus->publish(stray);
    EXPECT_FALSE(handler->landmarks().placed[c7]) << "a pick while nothing is being picked changes nothing";
    EXPECT_EQ(states->size(), placedCount);
}

TEST_F(ScoliosisHandlerTest, AnAlignmentTheHistoryRefusesChangesNothing)
{
    // Two of the three points are placed while the history is still free. The alignment is tried
    // with the third pick, so the hold below has to be taken before that one.
    pick(c7, scanPoints[c7]);
    pick(asisL, scanPoints[asisL]);
    const std::vector<double> before = workspace.workingPoints();
    const UserLandmarks picked = handler->landmarks();
    // While the hold exists the history refuses commands. The handler therefore has to find out
    // that its align command was refused before it moves landmarks or announces anything.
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
    // Just the first two landmarks are compared, because the snapshot in picked was taken before
    // ASIS-R was placed. Had the landmarks been moved in spite of the refusal, they would no
    // longer match it exactly.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(kept.points[std::size_t(i)], picked.points[std::size_t(i)]) << "still in scan coordinates";
    EXPECT_TRUE(alignedEvents->empty()) << "no success is announced";
    EXPECT_EQ(states->back().message, tr("scs_align_history_busy"));
    EXPECT_FALSE(statuses->back().ok);

    // The hold has to go before the request, or the command would be refused again. No new pick is
    // made: the kept points are enough for the second try.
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
    // The request id tells a running design computation apart from later ones. Undo has to raise
    // it, so that a result computed for the aligned pose cannot be taken as belonging to the scan
    // pose.
    const int requestBefore = handler->mouldRequestId();

    ASSERT_TRUE(history.undo());
    // The points are compared without tolerance, so undo must bring back the very same
    // coordinates. Turning the float points back by an inverse motion would leave rounding
    // differences. The landmarks below are allowed 1e-9.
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
    // Redo is held to the same exact comparison, for the mesh as well as for the landmarks.
    // Aligned surface and spine have to be there again without any new pick or request.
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
    // Held by value, because the handler's landmarks change with the picks below. Both picks are
    // offsets from this one position, which works since the first of them leaves the mesh where it
    // is.
    const Vec3 left = handler->landmarks().points[sc::asisL];
    // 4 mm outward: the pelvis slab still sets the origin and the ASIS line keeps its
    // direction, so only the estimate runs again.
    pick(sc::asisL, {left[0] - 4, left[1], left[2]});
    EXPECT_EQ(history.undoStack().size(), 1u);
    EXPECT_TRUE(handler->torsoEstimated());
    // The status text tells the two outcomes apart: here it reports a finished estimate, and the
    // history still holds the single entry of the first alignment.
    EXPECT_EQ(statuses->back().text, tr("scs_landmark_estimate_done"));
    // ASIS-L 3 mm higher turns the ASIS line by about 1 degree: the scan is aligned again.
    pick(sc::asisL, {left[0] - 4, left[1], left[2] + 3});
    // The second alignment is an entry of its own and is not merged into the first. Afterwards
    // ASIS-L is back at height 0 although it was picked 3 mm above it, which shows that the frame
    // followed the landmark.
    EXPECT_EQ(history.undoStack().size(), 2u);
    EXPECT_NEAR(handler->landmarks().points[sc::asisL][2], 0, 1e-9);
    EXPECT_NEAR(handler->landmarks().points[sc::asisR][2], 0, 1e-9);
}

TEST_F(ScoliosisHandlerTest, TheAnalysisOfTheSineGrooveGivesOneRightConvexCurve)
{
    pickRequired();
    // No analyze request is sent here; entering the step is the trigger. The alignment must
    // already be in place, since an analysis without it ends in an error on step 2.
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    ASSERT_TRUE(handler->analysisReady()) << "entering the analysis step runs it";
    ASSERT_FALSE(analyses->empty());
    const CurveAnalysis& surface = analyses->back().surface;
    ASSERT_EQ(surface.curves.size(), 1u);
    EXPECT_TRUE(surface.curves[0].convexRight);
    // The angle between the end tangents of a half sine 20 high and 450 long: the slope there is
    // pi * 20 / 450 = 0.140, its arc tangent 7.95 degrees, and twice that 15.9 degrees. With the
    // tolerance of 1.5, measured values from 14.4 to 17.4 pass.
    const double exact = 2 * std::atan(M_PI * 20 / 450) * kDegPerRad;
    EXPECT_NEAR(surface.curves[0].cobb, exact, 1.5);
    EXPECT_EQ(analyses->back().analysis.lenkeType, 1);
    EXPECT_EQ(statuses->back().step, 2);
    // The status line has to quote the main curve's angle with one decimal, the same way the
    // expected string is formatted here.
    EXPECT_NE(statuses->back().text.find(QString::number(handler->analysis().mt.cobb, 'f', 1).toStdString()),
              std::string::npos);

    // A radiograph curve of 32 degrees is entered while the surface curve measures about 16. The
    // radiograph value has to replace the analysis value unchanged, be marked with source 2, and
    // arrive in a new analysis event without another analyze request.
    ClinicalData rx;
    RadiographCurve mt;
    mt.cobb = 32;
    rx.radiographCurves.push_back(mt);
    events.bus->publish(ScoliosisClinicalDataChangedEvent{rx});
    EXPECT_EQ(analyses->back().analysis.mt.cobb, 32);
    EXPECT_EQ(analyses->back().analysis.mt.source, 2);
    EXPECT_TRUE(analyses->back().analysis.radiographApplied);
}

// The estimate asked for with none or two of the three points says which are missing on the
// step and starts picking the first; the click that places the last one aligns and estimates.
TEST_F(ScoliosisHandlerTest, TheEstimateWithoutTheThreePointsNamesTheMissingOnesAndPicksTheFirst)
{
    // Builds the expected text from the translation key and the list of missing names, so the
    // checks depend on which names are listed and in what order, not on the wording.
    const auto needs = [](const char* missing) {
        return core::Lang::s("scs_estimate_needs_points").arg(QString::fromLatin1(missing)).toStdString();
    };
    events.bus->publish(ScoliosisAutoLandmarksRequestedEvent{});
    ASSERT_FALSE(statuses->empty());
    EXPECT_EQ(statuses->back().step, 1);
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(statuses->back().text, needs("C7, ASIS-L, ASIS-R"));
    EXPECT_EQ(handler->pickingLandmark(), int(c7));
    // rfind with position 0 is a prefix test: the state message has to begin with the list of
    // missing points, but may go on after it, for example with a prompt.
    EXPECT_EQ(states->back().message.rfind(needs("C7, ASIS-L, ASIS-R"), 0), 0u) << states->back().message;

    // After these two picks ASIS-R would be prompted anyway. Picking is stopped next, so that the
    // active index seen later can come from nothing but the estimate request.
    pick(c7, scanPoints[c7]);
    pick(asisL, scanPoints[asisL]);
    events.bus->publish(ScoliosisLandmarkPickRequestedEvent{-1}); // the person stops picking
    ASSERT_EQ(handler->pickingLandmark(), -1);
    events.bus->publish(ScoliosisAutoLandmarksRequestedEvent{});
    EXPECT_EQ(statuses->back().text, needs("ASIS-R"));
    EXPECT_EQ(handler->pickingLandmark(), int(asisR));
    EXPECT_FALSE(handler->aligned());

    // Published directly, with no pick request before it: the click has to land on the picking
    // that the estimate request began. Placing this last point aligns the scan and runs the
    // estimate in one go.
    viewport::ScoliosisPointPickedEvent picked;
    picked.position = scanPoints[asisR];
    events.bus->publish(picked);
    EXPECT_TRUE(handler->aligned());
    EXPECT_TRUE(handler->torsoEstimated());
}

TEST_F(ScoliosisHandlerTest, AnalysisWithoutLandmarksReportsAnErrorOnItsStep)
{
    // The request is made with nothing placed. The error belongs to step 2, where the analysis was
    // asked for, although the remedy is the alignment, and no analysis event may go out.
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
    // C7 is placed while neither ASIS is known, so the warning has to be drawn from this point and
    // the scan alone. The torso's ASIS height is 100, and 145 is the low C7.
    pick(c7, lowC7);
    ASSERT_FALSE(states->empty());
    EXPECT_NE(states->back().message.find(tr("scs_c7_implausible")), std::string::npos) << states->back().message;
    EXPECT_TRUE(handler->landmarks().placed[c7]) << "the warning does not refuse the point";
    pick(asisL, scanPoints[asisL]);
    pick(asisR, scanPoints[asisR]);
    // Alignment and estimate succeed or fail separately: three distinct points are enough for a
    // frame, whereas the estimate needs a long enough trunk. The scan therefore stays aligned and
    // the message names just the estimate as failed.
    ASSERT_TRUE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    EXPECT_EQ(states->back().message, tr("scs_aligned_estimate_failed"));

    // Asking again gives the same failure but through two different texts: a short one for the
    // state message and a longer one for the status of the step.
    events.bus->publish(ScoliosisAutoLandmarksRequestedEvent{});
    EXPECT_EQ(states->back().message, tr("scs_landmark_estimate_failed_short"));
    EXPECT_EQ(statuses->back().text, tr("scs_landmark_estimate_failed"));
    EXPECT_FALSE(statuses->back().ok);
    EXPECT_EQ(handler->spineActor(), nullptr);
}

TEST_F(UprightScoliosisHandlerTest, AnUprightScanIsLevelledAndItsLeanReportedAsMeasured)
{
    pickRequired();
    ASSERT_TRUE(handler->aligned());
    ASSERT_FALSE(alignedEvents->empty());
    const ScoliosisAlignedEvent& e = alignedEvents->back();
    EXPECT_FALSE(e.tiltCorrected) << "nothing was turned";
    EXPECT_LT(e.trunkTiltDeg, 0.5);
    // This is stricter than the limit of 0.5 above: both figures in the message have to read 0.0,
    // so they must round to zero at one decimal.
    const std::string expected =
        core::Lang::s("scs_align_done_tilt_kept").arg(QStringLiteral("0.0"), QStringLiteral("0.0")).toStdString();
    EXPECT_EQ(e.message, expected);
    EXPECT_EQ(statuses->back().text, expected);
}

vtkSmartPointer<vtkTransform> upsideDownPose()
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    // VTK puts each new call in front of the points first, so the half turn about x acts before
    // the shift: (x, y, z) becomes (x + 40, 10 - y, 900 - z). A point at height 100 lands at 800
    // and one at 500 lands at 400, which puts the pelvis above the shoulders.
    t->Translate(40, 10, 900);
    t->RotateX(180);
    return t;
}

class UpsideDownScoliosisHandlerTest : public ScoliosisHandlerTest {
protected:
    UpsideDownScoliosisHandlerTest()
        : ScoliosisHandlerTest(sineGroove(20), 0, false, upsideDownPose())
    { }
};

// Turning a scan over is asked about first: refused, it changes nothing and says why; asked
// again by the align button; an answer about landmarks since moved applies nothing; confirmed,
// the scan is turned upright, and its undo takes the confirmation back with the pose.
TEST_F(UpsideDownScoliosisHandlerTest, AScanStandingUpsideDownIsTurnedUprightOnlyOnceConfirmed)
{
    pickRequired();
    const std::string doubt = tr("scs_align_doubt_upside_down");
    // The third pick would normally align at once. Here it raises a question instead, and until
    // that is answered there is no command, no aligned event and no moved mesh.
    ASSERT_EQ(questions->size(), 1u);
    EXPECT_NE(questions->back().question.find(doubt), std::string::npos) << questions->back().question;
    EXPECT_FALSE(handler->aligned());
    EXPECT_TRUE(history.undoStack().empty()) << "nothing was applied";
    EXPECT_TRUE(alignedEvents->empty());
    const std::string waiting =
        core::Lang::s("scs_align_doubt_waiting").arg(QString::fromStdString(doubt)).toStdString();
    EXPECT_EQ(states->back().message, waiting);
    EXPECT_EQ(statuses->back().text, waiting);
    EXPECT_FALSE(statuses->back().ok);

    answerAlignment(false);
    EXPECT_FALSE(handler->aligned());
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_EQ(states->back().message,
              core::Lang::s("scs_align_doubt_declined").arg(QString::fromStdString(doubt)).toStdString());
    EXPECT_TRUE(handler->landmarks().hasRequired()) << "the refusal keeps the picks";
    // The refusal has closed the question, so this late yes has nothing to apply to. Without that
    // rule a repeated answer could turn the scan over after the user had declined.
    answerAlignment(true);
    EXPECT_FALSE(handler->aligned()) << "an answer to no open question applies nothing";

    events.bus->publish(ScoliosisAlignRequestedEvent{});
    ASSERT_EQ(questions->size(), 2u) << "the align button asks again";
    // The landmark moves by 1 mm while the second question is open. The answer to that question
    // would concern other points, so a third question takes its place.
    Vec3 moved = scanPoints[asisL];
    moved[0] += 1.0;
    pick(asisL, moved);
    ASSERT_EQ(questions->size(), 3u) << "a moved landmark asks about its own alignment";
    // The third question is refused and the landmark put back, which asks a fourth time. The final
    // yes is thus about the original picks, and the history ends with a single entry in spite of
    // four questions.
    handler->answerAlignmentQuestion(false);
    pick(asisL, scanPoints[asisL]);
    ASSERT_EQ(questions->size(), 4u);
    answerAlignment(true);
    ASSERT_TRUE(handler->aligned());
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(handler->confirmedCorrection(), doubt);
    const UserLandmarks& lm = handler->landmarks();
    // Together these three checks fix the orientation: up is +Z, the patient's right is +X and the
    // front is +Y. A half turn leads there, while merely negating the heights would mirror the
    // patient and swap left and right.
    EXPECT_GT(lm.points[c7][2], 400) << "C7 on top after the alignment";
    EXPECT_GT(lm.points[asisR][0], lm.points[asisL][0]) << "the picks keep their sides";
    EXPECT_LT(lm.points[c7][1], lm.points[asisL][1]) << "the patient faces +Y";
    // Goes through all messages since the start, not just the last one: at no point may the
    // upside-down scan be taken for swapped sides and ASIS picks be moved across.
    for (const auto& state : *states)
        EXPECT_EQ(state.message.find(tr("scs_landmark_side_fixed")), std::string::npos) << state.message;
    const ScoliosisAlignedEvent& e = alignedEvents->back();
    // The turn is told at the very start of the message. It does not count as a tilt correction,
    // and the remaining lean is measured in the upright pose.
    EXPECT_EQ(e.message.rfind(tr("scs_align_turned_upside_down"), 0), 0u) << e.message;
    EXPECT_FALSE(e.tiltCorrected);
    EXPECT_LT(e.trunkTiltDeg, 0.5);
    EXPECT_TRUE(handler->torsoEstimated());
    // The report is told what was confirmed, to say it in its own language.
    const auto reports = events.record<ScoliosisReportDataReadyEvent>();
    events.bus->publish(ScoliosisReportDataRequestedEvent{});
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_TRUE(reports->back().data->confirmedDoubts.upsideDown);
    EXPECT_FALSE(reports->back().data->confirmedDoubts.lying);

    history.undo();
    EXPECT_FALSE(handler->aligned());
    EXPECT_TRUE(handler->confirmedCorrection().empty()) << "the undone alignment takes its confirmation along";
    // Redo brings the confirmation text back together with the pose, without a further answer. The
    // two have to travel together, because the report takes its confirmed doubts from the handler.
    history.redo();
    EXPECT_TRUE(handler->aligned());
    EXPECT_EQ(handler->confirmedCorrection(), doubt);
}

TEST_F(ScoliosisHandlerTest, CoincidentAsisGiveAFailedAlignmentAndNoCommand)
{
    pick(c7, scanPoints[c7]);
    pick(asisL, scanPoints[asisL]);
    // ASIS-R is put on the very spot of ASIS-L, so the line between them has length 0 and gives no
    // direction for the x axis.
    pick(asisR, scanPoints[asisL]);
    ASSERT_FALSE(alignedEvents->empty());
    // Unlike an alignment refused by a busy history, which sends no aligned event, a frame that
    // cannot be built is announced with ok set to false. The obliquity in it is 0, so no leftover
    // angle reaches a listener.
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
    // All landmark slots are checked, not just the three that were picked, so a marker left behind
    // on another index would show as well.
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
    // The front of the torso is an ellipse with semi-axes 150 and 100. For x = -15 the squared
    // ratio is 0.01, so y = 100 * sqrt(0.99), about 99.5, puts the point on the skin.
    const double y = 100 * std::sqrt(1 - (x / 150) * (x / 150));
    // The point is given in torso coordinates at ASIS height and carried into the scan by the
    // fixture's pose, because picks arrive in scan coordinates.
    pick(asisR, movedPoint(pose, {x, y, 100}));
    // The point is moved and not copied: the left slot is filled and the right one is empty again,
    // so the required set is still incomplete and picking goes on with ASIS-R.
    EXPECT_TRUE(handler->landmarks().placed[asisL]);
    EXPECT_FALSE(handler->landmarks().placed[asisR]);
    EXPECT_EQ(handler->pickingLandmark(), int(asisR)) << "the next prompt asks for the missing side";
    EXPECT_NE(states->back().message.find(tr("scs_landmark_side_fixed")), std::string::npos);
}

TEST_F(ScoliosisHandlerTest, StepRulesAndPreviewOptions)
{
    events.bus->publish(ScoliosisLandmarkPickRequestedEvent{0});
    ASSERT_EQ(handler->pickingLandmark(), 0);
    // The scoliosis workflow has a step named "import" as well, so the product name has to be
    // compared too. Going by the step name alone would end the picking here.
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"AFO", "import"});
    EXPECT_EQ(handler->pickingLandmark(), 0) << "another product's step is ignored";
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    EXPECT_EQ(handler->pickingLandmark(), -1);
    EXPECT_EQ(handler->currentStep(), "scoliosis_analysis");

    // The colour mode is clamped to the range 0 to 2 and not rejected: 7 is stored as 2, -3 as 0,
    // and 1 stays as it is.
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
    // The alignment is already on the stack, so the design entries are counted from this size on
    // and not from zero.
    const std::size_t aligned = history.undoStack().size();
    BraceDesign edited;
    edited.valid = true;
    edited.templateId = "rigo_cheneau";
    // The second value marks the edit as committed. Edits without it are previews and leave the
    // history alone, as the drag in the design step test shows.
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_EQ(handler->design(), edited);
    EXPECT_EQ(handler->lastAppliedDesign(), edited);
    ASSERT_EQ(history.undoStack().size(), aligned + 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), BraceDesign{}) << "undo announces the earlier design and the handler adopts it";
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(handler->design(), edited);

    // After the redo the current design equals the edited one, so this commit starts and ends at
    // the same design. Recording it would give an undo step that changes nothing.
    events.bus->publish(ScoliosisDesignEditEvent{edited, true});
    EXPECT_EQ(history.undoStack().size(), aligned + 1) << "an edit that ends where it started is not recorded";
}

TEST_F(ScoliosisHandlerTest, ADesignEditBeforeTheAnalysisIsRefusedOnTheDesignStep)
{
    BraceDesign edited;
    edited.valid = true;
    // Nothing is aligned or analysed yet. The edit is dropped as a whole: it is neither adopted as
    // the current design nor recorded, and the message goes to step 3, where the edit was made.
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
    // The design itself is there as soon as the step is entered, while its surface is still being
    // computed. That is why the busy event reads true here and turns false only after settle().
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
    // Pads and heights correspond by index, so there must be as many heights as pads in the
    // design. The comparison at the end of the test reads height 0 for pad 0 on this basis.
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
    // Each edit is measured from the automatic design, not from the one before: the offsets are
    // 10, 20 and 30, and the last alone is committed. The whole drag therefore adds 30 to the
    // first pad and one entry to the history.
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
    // Adds up the actors the handler should own: one preview plus spine, scan overlay, outlines
    // and markers where they exist. A replaced preview still sitting in the renderer would make
    // the real count one too high.
    int handlerActors = 1 + int(handler->spineActor() != nullptr) + int(handler->scanOverlayActor() != nullptr) +
                        int(handler->featureOutlineActor() != nullptr);
    for (int i = 0; i < kTorsoLandmarkCount; ++i)
        handlerActors += int(handler->landmarkActor(i) != nullptr);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), handlerActors) << "the old preview actor is gone";

    // Remembers how many results exist before the undo, so that the last entry up to here is the
    // moved design and anything later comes from the restored one.
    const std::size_t resultsBeforeUndo = designs->size();
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(handler->design(), automatic) << "undo restores the automatic design";
    settle();
    ASSERT_GT(designs->size(), resultsBeforeUndo) << "the restored design is recomputed";
    EXPECT_EQ(designs->back().design, automatic);
    EXPECT_TRUE(designs->back().mouldOk);
    // The dragged pad had been raised by three steps of 10, so undoing the drag has to lower its
    // reported height by exactly 30. This shows that the heights are recomputed and not just the
    // design values put back.
    EXPECT_NEAR(designs->back().padHeights[0], designs->at(resultsBeforeUndo - 1).padHeights[0] - 30.0, 1e-6);
}

// ---- design preview and section ------------------------------------------------------

// The colour the preview shows for a value of its array: contact grey at 0, full red at 15 mm
// of pressure and more, full blue at 15 mm of relief and more; NaN in its own grey.
std::array<double, 3> previewColour(double value)
{
    // NaN fails every comparison, so it would pass through the clamping below and spoil all three
    // channels. It has to be taken out first.
    if (std::isnan(value))
        return {0.72, 0.72, 0.74};
    constexpr double grey[3] = {0.86, 0.87, 0.89};
    constexpr double red[3] = {0.82, 0.21, 0.19};
    constexpr double blue[3] = {0.18, 0.45, 0.88};
    // The value is scaled to the range -1 to 1, negative towards red and positive towards blue.
    // For -5 the weight is one third, which gives about 0.847, 0.65 and 0.657; beyond 15 either
    // way the colour stays at its end.
    const double t = std::clamp(value / 15.0, -1.0, 1.0);
    const double* end = t < 0 ? red : blue;
    const double w = std::fabs(t);
    return {grey[0] + (end[0] - grey[0]) * w, grey[1] + (end[1] - grey[1]) * w, grey[2] + (end[2] - grey[2]) * w};
}

// Points whose shown colour is not the one of their value in the array (one table step of
// slack), and how many points the array has.
int wronglyColouredPoints(vtkActor* preview, const char* arrayName)
{
    auto* mapper = vtkPolyDataMapper::SafeDownCast(preview->GetMapper());
    auto* surface = vtkPolyData::SafeDownCast(mapper->GetInput());
    vtkDataArray* values = surface->GetPointData()->GetArray(arrayName);
    // A missing array or switched-off colouring returns -1, so a caller that expects 0 wrong
    // points fails instead of passing for lack of anything to compare.
    if (!values || !mapper->GetScalarVisibility())
        return -1;
    // Asks the mapper for the colours it really draws, as bytes from 0 to 255. This also covers
    // the mapper's choice of array and its lookup table, not just the values on the surface.
    vtkUnsignedCharArray* colours = mapper->MapScalars(surface, 1.0);
    int wrong = 0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        const std::array<double, 3> expected = previewColour(values->GetTuple1(i));
        // Compares the three colour channels and leaves alpha out. Each channel counts for itself,
        // so one point can add up to 3 to the result.
        for (int c = 0; c < 3; ++c)
            wrong += int(std::fabs(colours->GetComponent(i, c) - 255.0 * expected[std::size_t(c)]) > 3.0);
    }
    return wrong;
}

int outlinedFeatures(const BraceFeatureLayout& layout)
{
    // Features with a kind of at most 2 get an outline. The test of the steps compares this number
    // with the cells of the outline mesh, one cell for each feature.
    return int(std::count_if(layout.features.begin(), layout.features.end(),
                             [](const BraceFeature& f) { return f.kind <= 2; }));
}

class ScoliosisPreviewHandlerTest : public ScoliosisDesignHandlerTest {
protected:
    // Recording begins in the constructor, before any test body runs, so sections and plans
    // published during the first design are caught as well.
    ScoliosisPreviewHandlerTest()
        : sections(events.record<ScoliosisSectionReadyEvent>())
        , plans(events.record<ScoliosisManufacturingPlanEvent>())
    { }

    // Takes the torso through picks, analysis and design in the order the handler demands. A
    // failed ASSERT leaves just this helper, not the calling test, and gtest allows it here
    // because the function returns void.
    void designOnTheAnalysedTorso()
    {
        pickRequired();
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
        ASSERT_TRUE(handler->analysisReady());
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_design"});
        settle();
        ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    }
    void commitEdit(const std::function<void(BraceDesign&)>& change)
    {
        // Works on a copy of the current design, so successive edits add up: switching off the
        // holes and then the straps ends with neither. The change is committed and computed before
        // the helper returns.
        BraceDesign edited = handler->design();
        change(edited);
        events.bus->publish(ScoliosisDesignEditEvent{edited, true});
        settle();
        ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    }

    // Both vectors grow while the test runs, so a reference taken from back() may dangle after the
    // next event. Copy the event if it is needed later.
    std::shared_ptr<std::vector<ScoliosisSectionReadyEvent>> sections;
    std::shared_ptr<std::vector<ScoliosisManufacturingPlanEvent>> plans;
};

TEST_F(ScoliosisPreviewHandlerTest, ThePreviewIsColouredByDeviationOrClearanceOrShowsTheDesignColour)
{
    designOnTheAnalysedTorso();
    vtkActor* preview = handler->designPreviewActor();
    ASSERT_NE(preview, nullptr);
    vtkPolyData* surface = handler->designResults().mould.surface;
    // The preview has to show the surface of the design result itself, not a copy, so the arrays
    // read below are the ones the mapper colours by.
    EXPECT_EQ(vtkPolyDataMapper::SafeDownCast(preview->GetMapper())->GetInput(), surface);

    // The two arrays differ, so colouring by the wrong one shows.
    vtkDataArray* deviation = surface->GetPointData()->GetArray("scoliosisDeviationMm");
    vtkDataArray* clearance = surface->GetPointData()->GetArray("scoliosisClearanceMm");
    ASSERT_TRUE(deviation && clearance);
    int differing = 0;
    double deepest = 0;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        // A difference of 2 mm is 2/15 of the colour range, which shifts the green channel by
        // about 22 of 255 on the red side. That is well beyond the slack of 3, so points counted
        // here can tell the two arrays apart unless their colours are already at full strength.
        differing += int(std::fabs(deviation->GetTuple1(i) - clearance->GetTuple1(i)) > 2.0);
        deepest = std::min(deepest, deviation->GetTuple1(i));
    }
    ASSERT_GT(differing, 100);
    ASSERT_LT(deepest, -5.0) << "the automatic design presses the torso";

    // No preview options have been sent up to this point, so this also shows that the deviation is
    // the colouring the preview starts with.
    EXPECT_EQ(wronglyColouredPoints(preview, "scoliosisDeviationMm"), 0) << "colour mode 0 is the deviation";
    events.bus->publish(ScoliosisPreviewOptionsEvent{1, false, true});
    EXPECT_EQ(wronglyColouredPoints(preview, "scoliosisClearanceMm"), 0) << "colour mode 1 is the clearance";
    EXPECT_GT(wronglyColouredPoints(preview, "scoliosisDeviationMm"), 100);

    commitEdit([](BraceDesign& d) { d.appearance.rgb = {200, 40, 10}; });
    events.bus->publish(ScoliosisPreviewOptionsEvent{7, false, true});
    ASSERT_EQ(handler->colorMode(), 2);
    // The committed edit has produced a new result and with it a new preview actor, so the pointer
    // from the start of the test must not be used any more.
    preview = handler->designPreviewActor();
    EXPECT_FALSE(preview->GetMapper()->GetScalarVisibility()) << "the design colour is not a colouring";
    double rgb[3];
    preview->GetProperty()->GetColor(rgb);
    EXPECT_NEAR(rgb[0], 200 / 255.0, 1e-12);
    EXPECT_NEAR(rgb[1], 40 / 255.0, 1e-12);
    EXPECT_NEAR(rgb[2], 10 / 255.0, 1e-12);

    // The colour mode survives the next design result.
    commitEdit([](BraceDesign& d) { d.pads[0].offsetZ += 15.0; });
    ASSERT_NE(handler->designPreviewActor(), nullptr);
    EXPECT_FALSE(handler->designPreviewActor()->GetMapper()->GetScalarVisibility());
    // Mode -1 is clamped to 0. The surface drawn by now is a later one than at the start, so the
    // switch back has to pick up the deviation array of the new result.
    events.bus->publish(ScoliosisPreviewOptionsEvent{-1, false, true});
    EXPECT_EQ(wronglyColouredPoints(handler->designPreviewActor(), "scoliosisDeviationMm"), 0);
}

TEST_F(ScoliosisPreviewHandlerTest, EachStepShowsItsObjectsAndTheOutlinesFollowTheFeatures)
{
    designOnTheAnalysedTorso();
    // The scan's own actor comes from the workspace. The handler hides it while the brace is
    // previewed and shows it again on the earlier steps.
    vtkActor* mesh = workspace.working()->actor;
    ASSERT_NE(handler->spineActor(), nullptr);
    ASSERT_NE(handler->landmarkActor(0), nullptr);
    ASSERT_NE(handler->scanOverlayActor(), nullptr);
    const BraceFeatureLayout& features = handler->designResults().features;
    ASSERT_GT(outlinedFeatures(features), 0) << "the automatic design has strap slots";
    ASSERT_NE(handler->featureOutlineActor(), nullptr);
    EXPECT_EQ(vtkPolyData::SafeDownCast(handler->featureOutlineActor()->GetMapper()->GetInputDataObject(0, 0))
                  ->GetNumberOfCells(),
              outlinedFeatures(features));

    // One row holds a step name and what should be visible after entering it, in the order of the
    // members, so the calls below read as a table.
    struct Shown {
        const char* step;
        bool scan, preview, overlay, outlines, landmarks, spine;
    };
    const auto check = [&](const Shown& want) {
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", want.step});
        EXPECT_EQ(bool(mesh->GetVisibility()), want.scan) << want.step;
        EXPECT_EQ(bool(handler->designPreviewActor()->GetVisibility()), want.preview) << want.step;
        EXPECT_EQ(bool(handler->scanOverlayActor()->GetVisibility()), want.overlay) << want.step;
        EXPECT_EQ(bool(handler->featureOutlineActor()->GetVisibility()), want.outlines) << want.step;
        // Landmarks that were never placed have no marker and are passed over; those that exist
        // must all share the visibility of the step.
        for (int i = 0; i < kTorsoLandmarkCount; ++i)
            if (vtkActor* marker = handler->landmarkActor(i))
                EXPECT_EQ(bool(marker->GetVisibility()), want.landmarks) << want.step << " landmark " << i;
        EXPECT_EQ(bool(handler->spineActor()->GetVisibility()), want.spine) << want.step;
    };
    check({"scoliosis_design", false, true, false, true, false, true});
    // The second value switches the scan overlay and the third the outlines. Both are now the
    // reverse of the starting state and must persist over the steps that follow.
    events.bus->publish(ScoliosisPreviewOptionsEvent{0, true, false});
    check({"scoliosis_pads", false, true, true, false, false, false});
    check({"scoliosis_final", false, true, true, false, false, false});
    // The overlay option is still on here, but there is no preview on this step and so no overlay
    // either: an option cannot show an object the step itself hides.
    check({"scoliosis_analysis", true, false, false, false, true, true});
    check({"spine_alignment", true, false, false, false, true, true});
    check({"import", true, false, false, false, false, false});
    events.bus->publish(ScoliosisPreviewOptionsEvent{0, false, true});
    check({"scoliosis_trimline", false, true, false, true, false, false});

    // Slots only, no holes: outlines still; no feature at all: no outline actor.
    commitEdit([](BraceDesign& d) { d.perforation.pattern = 0; });
    EXPECT_EQ(handler->designResults().features.holeCount, 0);
    EXPECT_NE(handler->featureOutlineActor(), nullptr);
    commitEdit([](BraceDesign& d) { d.straps.count = 0; });
    // Straps and holes are both gone now, as this edit builds on the one before. With an empty
    // feature list the outline actor is removed altogether and not kept as an empty mesh.
    ASSERT_TRUE(handler->designResults().features.features.empty());
    EXPECT_EQ(handler->featureOutlineActor(), nullptr);

    // A re-alignment drops the results with the preview, its overlay and outlines.
    handler->clearLandmarks();
    EXPECT_EQ(handler->designPreviewActor(), nullptr);
    EXPECT_EQ(handler->scanOverlayActor(), nullptr);
    // Zero actors means that spine and markers have gone too, not just the preview objects.
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
    // The current step is still the trimline, which hides the scan in favour of the preview. With
    // the preview dropped the scan has to come back, or the view would be left empty.
    EXPECT_TRUE(mesh->GetVisibility());
}

TEST_F(ScoliosisPreviewHandlerTest, TheSectionCutsTheAlignedScanAndTheBraceAtTheChosenLevel)
{
    // Levels are clamped to 1 to 17: 25 becomes 17 here, and 0 becomes 1 further down. A request
    // before the alignment is still answered, with the clamped level and otherwise empty data.
    events.bus->publish(ScoliosisSectionRequestedEvent{25});
    ASSERT_EQ(sections->size(), 1u);
    EXPECT_EQ(sections->back().level, 17);
    EXPECT_EQ(sections->back().z, 0.0) << "no section without alignment";
    EXPECT_TRUE(sections->back().scanContour.empty());
    EXPECT_TRUE(sections->back().braceContours.empty());
    EXPECT_EQ(sections->back().atrDeg, 0.0);

    pickRequired();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
    ASSERT_TRUE(handler->analysisReady());
    events.bus->publish(ScoliosisSectionRequestedEvent{0});
    // Copied and not held by reference, because the requests below append more events and the
    // vector may move its contents.
    ScoliosisSectionReadyEvent scanOnly = sections->back();
    EXPECT_EQ(scanOnly.level, 1);
    EXPECT_EQ(handler->sectionLevel(), 1);
    // The cut height is taken from the estimated torso point of the level, so it must match
    // exactly, without any tolerance.
    EXPECT_EQ(scanOnly.z, TorsoLandmarks::levelPoint(handler->torso(), 1)[2]);
    EXPECT_GT(scanOnly.z, 300.0) << "T1 sits high on the torso";
    EXPECT_TRUE(scanOnly.braceContours.empty()) << "no brace contour without a computed design";
    // The torso is an ellipse of semi-axes 150 and 100 with a groove in its back, standing
    // upright once aligned.
    ASSERT_GT(scanOnly.scanContour.size(), 300u);
    double minX = 1e9, maxX = -1e9, maxY = -1e9, minY = 1e9;
    for (const auto& p : scanOnly.scanContour) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    // Twice the semi-axes gives 300 across and 200 deep. A scan cut at a slant would come out
    // larger than this, so the numbers also confirm the upright pose. The groove lies in the back,
    // hence the wider tolerance for the depth.
    EXPECT_NEAR(maxX - minX, 300.0, 1.0);
    EXPECT_NEAR(maxY - minY, 200.0, 2.0);
    const std::vector<AtrSample>& profile = handler->analysis().atrProfile;
    ASSERT_FALSE(profile.empty());
    // The rotation angle shown with a section is that of the profile sample nearest in height. It
    // is not interpolated between samples, which is why the comparison below is exact.
    const auto nearest = std::min_element(profile.begin(), profile.end(), [&](const AtrSample& a, const AtrSample& b) {
        return std::fabs(a.z - scanOnly.z) < std::fabs(b.z - scanOnly.z);
    });
    EXPECT_EQ(scanOnly.atrDeg, nearest->atrDeg);

    // The level is remembered: the design result publishes its section there, with the brace.
    events.bus->publish(ScoliosisSectionRequestedEvent{12});
    const double z12 = sections->back().z;
    // Nothing asks for a section after this point. The one that arrives beyond this count has to
    // come from the design result, at level 12 and at the same height as before.
    const std::size_t before = sections->size();
    const std::size_t plansBefore = plans->size();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_design"});
    settle();
    ASSERT_TRUE(handler->designResults().computed());
    ASSERT_GT(sections->size(), before);
    const ScoliosisSectionReadyEvent& withBrace = sections->back();
    EXPECT_EQ(withBrace.level, 12);
    EXPECT_EQ(withBrace.z, z12);
    ASSERT_FALSE(withBrace.braceContours.empty());
    ASSERT_GT(withBrace.braceContours.front().size(), 10u);
    // The brace hugs the scan: every contour point lies within the pads' reach of it. Its
    // pieces together go round the trunk but for its opening: 10 degree sectors about the
    // scan's middle, all but a few met.
    double cx = 0, cy = 0;
    // The mean of the contour points serves as the middle of the trunk, from which the directions
    // of the brace points are measured.
    for (const auto& p : withBrace.scanContour) {
        cx += p[0] / double(withBrace.scanContour.size());
        cy += p[1] / double(withBrace.scanContour.size());
    }
    std::array<bool, 36> met{};
    for (const auto& piece : withBrace.braceContours)
        for (const auto& b : piece) {
            // The distance is taken to the nearest contour point, not to the segments between
            // them. The closely spaced contour keeps that difference small against the limit of
            // 40.
            double closest = 1e9;
            for (const auto& p : withBrace.scanContour)
                closest = std::min(closest, std::hypot(b[0] - p[0], b[1] - p[1]));
            ASSERT_LT(closest, 40.0);
            const double angle = std::atan2(b[1] - cy, b[0] - cx) * 180 / M_PI + 180;
            // atan2 plus 180 runs from 0 to 360, so a tenth of it gives the sector: the +x
            // direction is 180 degrees and sector 18. Exactly 360 would give 36, one past the end,
            // and is held at 35.
            met[std::size_t(std::min(35.0, angle / 10))] = true;
        }
    // With 33 of 36 sectors met, at most three may stay empty, which leaves up to 30 degrees for
    // the opening.
    EXPECT_GE(std::count(met.begin(), met.end(), true), 33) << "the section shows the whole brace";

    // The manufacturing plan of the result goes out with it.
    ASSERT_EQ(plans->size(), plansBefore + 1);
    // One design result sends one plan, and the event must carry the same plan the handler keeps.
    // The stock has to be larger than the part cut from it.
    const ManufacturingPlan& plan = plans->back().plan;
    EXPECT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.sizeZ, handler->designResults().plan.sizeZ);
    EXPECT_GT(plan.sizeZ, 50.0);
    EXPECT_GT(plan.stockX, plan.sizeX);
}

TEST_F(ScoliosisHandlerTest, TheImportStepAndEachNewSurfaceTellTheScansPointsCellsAndHeight)
{
    auto infos = events.record<ScoliosisMeshInfoEvent>();
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "import"});
    ASSERT_EQ(infos->size(), 1u);
    // Points, cells and the z extent of the working surface.
    const auto expected = [](vtkPolyData* surface) {
        // VTK gives bounds as pairs of minimum and maximum for x, y and z, so entries 4 and 5 are
        // the z extent that serves as height.
        double b[6];
        surface->GetBounds(b);
        return core::Lang::s("scs_mesh_info")
            .arg(surface->GetNumberOfPoints())
            .arg(surface->GetNumberOfCells())
            .arg(core::measure::formatLength(b[5] - b[4], 1) + QStringLiteral(" mm"))
            .toStdString();
    };
    // The smart pointer keeps the old surface alive through the alignment. Were it released, the
    // new surface could get the same address and the comparison of pointers below would mean
    // nothing.
    vtkSmartPointer<vtkPolyData> scan = workspace.working()->polyData;
    const std::string turned = expected(scan);
    EXPECT_EQ(infos->back().text, turned);

    // The alignment replaces the surface: the line follows the upright torso.
    pickRequired();
    ASSERT_TRUE(handler->aligned());
    ASSERT_GT(infos->size(), 1u);
    vtkPolyData* upright = workspace.working()->polyData;
    ASSERT_NE(upright, scan.Get());
    EXPECT_EQ(infos->back().text, expected(upright));
    EXPECT_NE(infos->back().text, turned) << "the turned scan has another height";

    const std::size_t before = infos->size();
    // The height is formatted text, so a change of unit makes the sent line outdated although the
    // mesh is the same. The handler has to send it again without a step or mesh event.
    core::measure::notifyUnitChanged();
    EXPECT_EQ(infos->size(), before + 1) << "a unit change writes the line again";

    // With the working mesh gone there is nothing to count, so entering the step gives the waiting
    // text and not a line of zeros.
    workspace.module.meshHandler()->removeMesh("default");
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "import"});
    EXPECT_EQ(infos->back().text, tr("scs_mesh_waiting"));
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
    // Executed directly first, since the result can be asked for just as long as the test owns the
    // command. Afterwards it is moved into the history, which may destroy a command it does not
    // record.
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
    // The follower is a sphere about the origin, so the z of its centre tells directly where it
    // stands: 50 with the command applied and 0 when undone.
    follower.polyData = commandtest::sphereSurface(3);
    follower.shown = true;
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(0, 0, 50);
    vtkSmartPointer<vtkPolyData> after = moved(workspace.working()->polyData, shift);
    const std::vector<double> afterPoints = commandtest::coordinates(after);
    // The command takes the finished surface for the mesh and the same motion as a transform for
    // the follower. The mesh is swapped, while the follower is moved by the transform or its
    // inverse.
    ASSERT_TRUE(history.executeCommand(std::make_unique<ScoliosisMeshCommand>(
        &workspace.module, &workspace.scene, &follower, after, shift, "ScoliosisAlignCommand", events.bus.get())));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(workspace.workingPoints(), afterPoints);
    EXPECT_NEAR(follower.polyData->GetCenter()[2], 50, 1e-9);
    EXPECT_EQ(replaced->size(), 1u);

    // Undo, redo and undo again, so that a swap which works just once would show. The sequence
    // ends undone, which the last part of the test needs for its redo.
    const std::vector<std::pair<bool, std::vector<double>>> steps = {
        {true, before}, {false, afterPoints}, {true, before}};
    std::size_t expectedEvents = 1;
    for (const auto& [undo, expected] : steps) {
        ASSERT_TRUE(undo ? history.undo() : history.redo());
        EXPECT_EQ(workspace.workingPoints(), expected);
        EXPECT_NEAR(follower.polyData->GetCenter()[2], undo ? 0 : 50, 1e-9);
        // The count goes up before the comparison: 2, 3 and 4 after the single notice of the first
        // execution.
        EXPECT_EQ(replaced->size(), ++expectedEvents) << "one surface notice per step";
    }

    // Hidden after the command was made, so visibility has to be looked at when the step runs. The
    // redo still moves the mesh, but the follower keeps its centre at 0.
    follower.shown = false;
    ASSERT_TRUE(history.redo());
    EXPECT_NEAR(follower.polyData->GetCenter()[2], 0, 1e-9) << "a hidden follower stays where it is";
}

// ---- jobs -----------------------------------------------------------------------------

TEST(ScoliosisJobs, AResultReachesTheGuiThreadOnlyWhileTheOwnerLives)
{
    // This dispatcher queues tasks until runAll() is called, so the test decides when the GUI
    // thread gets its turn and can look at the state before and after.
    test::ManualDispatcher dispatcher;
    int applied = 0;
    std::string error;
    {
        ScoliosisJobs jobs(&dispatcher);
        jobs.start<int>(
            ScoliosisJobKind::mould, []() { return 41 + 1; },
            [&](std::optional<int> value, const std::string&) { applied = value.value_or(-1); });
        // wait() returns once the worker is done. The result is merely queued by then, so applied
        // is still 0; it becomes 42 when the queue is run.
        jobs.wait(ScoliosisJobKind::mould);
        EXPECT_EQ(applied, 0) << "nothing runs on the worker's side";
        EXPECT_TRUE(dispatcher.hasTasks());
        dispatcher.runAll();
        EXPECT_EQ(applied, 42);

        // An exception in the worker must not escape from its thread. It reaches the callback as
        // an empty optional with the exception's text, and -2 marks that path, as no job here
        // returns that value.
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

        // The callback writes to a variable declared outside this block, so a call made after the
        // owner is gone would be seen as a 7. The value has to remain the -2 of the job before.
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
    // A shared counter hands out numbers in the order the events happen; -1 in the two others
    // means not reached yet.
    std::atomic<int> order{0};
    std::atomic<int> firstEnded{-1};
    std::atomic<int> secondStarted{-1};
    jobs.start<int>(
        ScoliosisJobKind::mould,
        [&]() {
            // Keeps the first job busy long enough that a second one started in parallel would
            // take number 0 before it.
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            firstEnded = order++;
            return 1;
        },
        [](std::optional<int>, const std::string&) {});
    // Started while the first job is still sleeping. It has to queue behind that one, as both are
    // of the same kind.
    jobs.start<int>(
        ScoliosisJobKind::mould,
        [&]() {
            secondStarted = order++;
            return 2;
        },
        [](std::optional<int>, const std::string&) {});
    // Waits for the second job, and through it for the first, so all three counters are final when
    // they are compared.
    jobs.wait(ScoliosisJobKind::mould);
    EXPECT_EQ(firstEnded, 0);
    EXPECT_EQ(secondStarted, 1);
    // The dispatcher has not been run, so both callbacks are still outstanding. A kind counts as
    // running while its worker is at work, not until its result has been delivered.
    EXPECT_FALSE(jobs.running(ScoliosisJobKind::mould));
}

} // namespace
