/*
 * Checks DesignSession, which holds the state of one helmet design, through its setters and the
 * DesignSnapshot copies it returns. The tests build their own sessions, drive them along the
 * pipeline (target, zones, liner and inner surface, shell, fit, approval) and compare snapshots
 * taken before and after a call. Two rules recur: a change of the design raises the revision and
 * withdraws approval and checklist, while log lines, confirmations and measured findings leave the
 * revision alone. Confirmations and exports also belong to one patient and scan, so the last tests
 * move the owner or the measured surface and expect the old results to lapse.
 */
#include "tools/helmet/DesignSession.h"

#include "mesh/MeasuredCrossings.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <thread>

using namespace fendral;
using namespace fendral::tools::helmet;
using namespace fendral::tools::helmet::session;

namespace {

// Gives a report that counts as clean although its issue list is not empty: the entry's first
// field is 1, while the issue that must block in the clean-fit cases has 2. Callers vary the
// minimum clearance and add penetration or further issues themselves.
HelmetFitReport sessionTestCleanFit(double minClearanceMm = 0.42)
{
    HelmetFitReport fit;
    fit.valid = true;
    fit.minClearanceMm = minClearanceMm;
    fit.medianClearanceMm = 2.5;
    fit.issues.push_back({1, "POINT_CONTACT", "nokta teması", 0.3, {0.0, 0.0, 0.0}});
    return fit;
}

// Nearly all figures differ from zero, so a test can tell a stored figure from a cleared one. The
// volume checks and donningOk keep their defaults here; the test of a shell not built sets them
// itself. The four components are the two main parts and the two lock parts.
ShellCheckFigures sessionTestMeasuredShell()
{
    ShellCheckFigures figures;
    figures.shellBuilt = true;
    figures.watertight = true;
    figures.noCompression = true;
    figures.wallOk = true;
    figures.minWallMm = 3.2;
    figures.minClearanceMm = 1.1;
    figures.donningChecked = true;
    figures.donningUndercutMm = 0.0;
    figures.closedRingLevels = 4;
    figures.openEdgeLoops = 2;
    figures.componentCount = 4;
    figures.mainPartCount = 2;
    figures.lockPartCount = 2;
    figures.excludedLockSeats = 1;
    figures.materialVolumeCc = 210.5;
    figures.triangleCount = 1'200'000;
    figures.outerSizeXMm = 160.0;
    figures.outerSizeYMm = 190.0;
    figures.outerSizeZMm = 120.0;
    return figures;
}

// Approves and ticks everything, so a test can see what an operation withdraws.
void sessionTestApproveAll(DesignSession& session)
{
    // The fifth tick is the fit. The session does not take it from the caller, so the checklist
    // becomes complete only when a clean fit is stored as well. Call this after the last design
    // change, since such a change withdraws the ticks and the approval again.
    session.setChecklist(true, true, true, true, true, true);
    session.setOrthotistApproval(true, "not", {"Dr. Aydın", "u-aydin"});
}

} // namespace

TEST(DesignSession, FreshSessionHoldsTheDefaults)
{
    DesignSession session;
    const DesignSnapshot s = session.snapshot();
    // The position in the array is the parameter's identity: this order, the order of the snapshot
    // fields below and the order setDesignParameters expects must stay the same. Index 1 is the
    // ratio correction, 9 the passive maximum and 10 the smoothing sigma.
    const double expected[11] = {1.0, 0.0, 0.0, 82.0, 10.0, 4.0, 1.5, 2.5, 6.0, 8.0, 8.0};
    const double actual[11] = {s.asymmetryCorrection, s.ratioCorrection, s.localCorrection, s.targetCiPct,
                               s.linerThicknessMm,    s.wallThicknessMm, s.activeMinMm,     s.activeMaxMm,
                               s.passiveMinMm,        s.passiveMaxMm,    s.smoothingSigmaMm};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "parameter " << i;
    EXPECT_EQ(s.targetMethod, "None");
    EXPECT_EQ(s.revision, 0u);
    EXPECT_EQ(s.exportedRevision, 0u);
    EXPECT_TRUE(s.designLog.empty());
    EXPECT_FALSE(s.calvariaMetrics.valid);
    // The class starts at 1, not 0, even though no metrics have been stored yet.
    EXPECT_EQ(s.targetMetrics.ciClass, 1);

    const HelmetDesignCheckpoint checkpoint = session.captureCheckpoint();
    EXPECT_EQ(checkpoint.targetCiPct, 82.0);
    EXPECT_EQ(checkpoint.smoothingSigmaMm, 8.0);
    EXPECT_FALSE(checkpoint.fitPresent);

    // Each of the eleven values differs from its default, so a parameter that was not taken over
    // would still show the old number: index 9 goes from 8.0 to 7.0 and index 10 from 8.0 to 6.0.
    const double changed[11] = {0.5, 0.2, 0.3, 80.0, 8.0, 3.5, 1.0, 2.0, 5.0, 7.0, 6.0};
    session.setDesignParameters(changed);
    const DesignSnapshot after = session.snapshot();
    EXPECT_EQ(after.ratioCorrection, 0.2);
    EXPECT_EQ(after.passiveMaxMm, 7.0);
    EXPECT_EQ(after.smoothingSigmaMm, 6.0);
    // Storing parameters alone does not count as a change of the design; the revision rises when a
    // stage delivers its result.
    EXPECT_EQ(after.revision, 0u);
}

TEST(DesignSession, TargetMethodAndConfidenceFollowThePresenceOfATarget)
{
    // The first four fields are what the caller passes, the last three what the session must hold
    // afterwards.
    struct Case {
        bool hasTarget;
        double confidence;
        bool watertight;
        std::string method;
        double storedConfidence;
        bool storedWatertight;
        std::string storedMethod;
    };
    // Without a target the confidence and the watertight flag are forced to 0.0 and false,
    // whatever was passed: 0.7 and true become 0.0 and false in the first row. An empty method
    // becomes "None" without a target and "Unknown" with one, but a method that was named is kept
    // in both cases, as "Spectrum" in the last row shows.
    const Case cases[] = {
        {false, 0.7, true, "", 0.0, false, "None"},
        {true, 0.7, true, "", 0.7, true, "Unknown"},
        {true, 0.4, false, "Mirror", 0.4, false, "Mirror"},
        {false, 0.9, true, "Spectrum", 0.0, false, "Spectrum"},
    };
    for (const Case& c : cases) {
        DesignSession session;
        session.setTargetResult(c.hasTarget, c.confidence, c.watertight, c.method);
        const DesignSnapshot s = session.snapshot();
        EXPECT_EQ(s.hasTarget, c.hasTarget);
        EXPECT_EQ(s.targetConfidence, c.storedConfidence);
        EXPECT_EQ(s.targetWatertight, c.storedWatertight);
        EXPECT_EQ(s.targetMethod, c.storedMethod);
        // Storing the absence of a target counts as a change too, so every row ends at revision 1.
        EXPECT_EQ(s.revision, 1u);
    }
}

// Fills all stages, then steps back to ever earlier ones: the liner first, then the zones, then
// the target. After each step the stages behind it must be empty and those before it untouched.
TEST(DesignSession, AnEarlierStageClearsEveryLaterOne)
{
    DesignSession session;
    geometry::head::CranialDeformityAssessment metrics;
    metrics.valid = true;
    metrics.cvai = 7.5;
    session.setCalvariaMetrics(metrics);
    session.setTargetMetrics(metrics, {});
    session.setTargetCommitted(true);
    session.setTargetResult(true, 0.8, true, "GrowthShell");
    // Only the liner is ready here, not the inner surface, and the zones were never set by this
    // test.
    session.setLinerInnerReady(true, false);
    EXPECT_TRUE(session.snapshot().zonesApplied) << "a liner implies applied zones";
    session.setLinerInnerReady(true, true);
    session.setShellChecks(sessionTestMeasuredShell());
    session.setFitReport(sessionTestCleanFit());
    DesignSnapshot s = session.snapshot();
    ASSERT_TRUE(s.shellBuilt && s.shellWatertight && s.fitPresent && s.seatingFitPresent);

    // Losing the liner takes the shell, its checks and the fit with it. The report itself is
    // emptied, not just the flag that says it is present, so no stale issue or seating text can be
    // shown.
    session.setLinerInnerReady(false, false);
    s = session.snapshot();
    EXPECT_TRUE(s.zonesApplied) << "clearing the liner keeps the zones";
    EXPECT_FALSE(s.shellBuilt || s.shellWatertight || s.shellWallOk || s.donningChecked);
    EXPECT_FALSE(s.fitPresent);
    EXPECT_FALSE(s.fitReport.valid);
    EXPECT_TRUE(s.fitReport.issues.empty());
    EXPECT_TRUE(s.seatingSummary.empty());

    session.setLinerInnerReady(true, true);
    // The zones were already applied, yet setting them again with the same value still clears the
    // liner and the inner surface: the call means the stage was run again, not that a flag was
    // compared.
    session.setZonesApplied(true);
    s = session.snapshot();
    EXPECT_TRUE(s.zonesApplied);
    EXPECT_FALSE(s.linerReady || s.innerReady);

    session.setLinerInnerReady(true, true);
    // Going back to no target empties everything from the zones on and the target's metrics. The
    // calvaria metrics and the committed flag are not results of that stage and stay as they were
    // set.
    session.setTargetResult(false, 0.0, false, "");
    s = session.snapshot();
    EXPECT_FALSE(s.zonesApplied || s.linerReady || s.innerReady);
    EXPECT_FALSE(s.targetMetrics.valid) << "no target, no target metrics";
    EXPECT_TRUE(s.calvariaMetrics.valid);
    EXPECT_EQ(s.calvariaMetrics.cvai, 7.5);
    EXPECT_TRUE(s.targetCommitted);
}

TEST(DesignSession, CheckFitIsDerivedFromTheStoredFit)
{
    DesignSession session;
    session.setChecklist(true, true, true, true, true, true);
    DesignSnapshot s = session.snapshot();
    EXPECT_FALSE(s.checkFit) << "no fit stored";
    EXPECT_TRUE(s.checkAlignment && s.checkMetrics && s.checkTarget && s.checkTrimZones && s.checkParentInfo);

    // The fit has to come before the ticks, because storing it is a change of the design and would
    // withdraw them. It also accounts for the single revision expected at the end.
    session.setFitReport(sessionTestCleanFit());
    session.setChecklist(true, false, true, true, false, true);
    s = session.snapshot();
    EXPECT_TRUE(s.checkFit) << "the caller's fit tick is not used";
    EXPECT_FALSE(s.checkMetrics);
    EXPECT_EQ(s.revision, 1u) << "the checklist does not change the design";
}

TEST(DesignSession, CleanFitUsesTheNoiseBandAndBlockingIssues)
{
    struct Case {
        const char* what;
        HelmetFitReport fit;
        bool clean;
    };
    // The band's edge is inclusive: a minimum of -0.15 mm is still clean, and -0.1500001 mm is
    // not.
    HelmetFitReport atBand = sessionTestCleanFit(-0.15);
    HelmetFitReport belowBand = sessionTestCleanFit(-0.1500001);
    // The remaining reports each spoil a single condition while the others stay good. With a
    // comfortable minimum of 0.5 mm, three penetrations, an issue whose first field is 2, or an
    // invalid report must each be enough to refuse the fit.
    HelmetFitReport penetrating = sessionTestCleanFit(0.5);
    penetrating.penetrationCount = 3;
    HelmetFitReport blocking = sessionTestCleanFit(0.5);
    blocking.issues.push_back({2, "LOOSE_HOLD", "gevşek", 4.2, {0.0, 0.0, 0.0}});
    HelmetFitReport invalid = sessionTestCleanFit(0.5);
    invalid.valid = false;
    // Every ordered comparison with NaN is false, so a plain test for "below the band" would let
    // this report through. The minimum has to be known to be finite, or be tested the other way
    // round.
    HelmetFitReport notANumber = sessionTestCleanFit(std::nan(""));
    const Case cases[] = {{"at the band", atBand, true},       {"below the band", belowBand, false},
                          {"penetrating", penetrating, false}, {"blocking issue", blocking, false},
                          {"invalid", invalid, false},         {"non-finite minimum", notANumber, false}};
    for (const Case& c : cases) {
        DesignSession session;
        session.setFitReport(c.fit);
        const DesignSnapshot s = session.snapshot();
        // The stored tick and the verdict computed by the snapshot are compared separately,
        // because both have to follow the same rule.
        EXPECT_EQ(s.checkFit, c.clean) << c.what;
        EXPECT_EQ(s.isFitClean(), c.clean) << c.what;
    }
}

TEST(DesignSession, ChangesOfTheDesignWithdrawApprovalAndChecklist)
{
    DesignSession session;
    // The fit is stored before the approval for two reasons: the checklist is not complete without
    // it, and storing it later would withdraw the approval again.
    session.setFitReport(sessionTestCleanFit());
    sessionTestApproveAll(session);
    ASSERT_TRUE(session.snapshot().approved);
    ASSERT_TRUE(session.snapshot().isChecklistComplete());
    const std::uint64_t before = session.snapshot().revision;

    session.setShellBuilt(true);
    const DesignSnapshot s = session.snapshot();
    EXPECT_TRUE(s.shellBuilt);
    EXPECT_TRUE(s.fitPresent) << "a new shell keeps the fit";
    EXPECT_EQ(s.fitReport.minClearanceMm, 0.42);
    EXPECT_FALSE(s.approved);
    EXPECT_TRUE(s.approvedBy.empty() && s.approvedAt.empty());
    // The note outlives the approval it was written for; the approver and the time do not.
    EXPECT_EQ(s.approvalNote, "not");
    // checkFit falls with the other ticks although the clean fit is still stored. A snapshot can
    // therefore have isFitClean() true and checkFit false until the tick is derived again.
    EXPECT_FALSE(s.checkAlignment || s.checkMetrics || s.checkTarget || s.checkTrimZones || s.checkFit ||
                 s.checkParentInfo);
    EXPECT_EQ(s.revision, before + 1);

    // Operations that do not touch the design leave approval and revision alone.
    sessionTestApproveAll(session);
    session.setTargetCommitted(true);
    session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"});
    session.appendLog("satır");
    // Marking an export copies the revision into exportedRevision without raising it, which is why
    // the two are equal below.
    EXPECT_TRUE(session.markExported(session.snapshot()));
    const DesignSnapshot kept = session.snapshot();
    EXPECT_TRUE(kept.approved);
    EXPECT_TRUE(kept.checkParentInfo);
    EXPECT_EQ(kept.revision, before + 1);
    EXPECT_EQ(kept.exportedRevision, kept.revision);
}

TEST(DesignSession, ApprovalKeepsItsFirstApproverAndWithdrawalKeepsTheNote)
{
    DesignSession session;
    EXPECT_TRUE(session.setOrthotistApproval(true, "ilk", {"Dr. Aydın", "u-aydin"}));
    const DesignSnapshot first = session.snapshot();
    EXPECT_EQ(first.approvedBy, "Dr. Aydın");
    EXPECT_EQ(first.approvedById, "u-aydin");
    EXPECT_FALSE(first.approvedAt.empty());

    // Approving a design that is already approved replaces only the note. The first approver and
    // the first time stay until the approval is withdrawn.
    session.setOrthotistApproval(true, "ikinci", {"Dr. Kaya", "u-kaya"});
    DesignSnapshot s = session.snapshot();
    EXPECT_EQ(s.approvedBy, "Dr. Aydın");
    EXPECT_EQ(s.approvedAt, first.approvedAt);
    EXPECT_EQ(s.approvalNote, "ikinci");

    // An empty signer is accepted for a withdrawal. The name, the account and the time go, and the
    // note is replaced by the one passed along.
    session.setOrthotistApproval(false, "geri", {});
    s = session.snapshot();
    EXPECT_FALSE(s.approved);
    EXPECT_TRUE(s.approvedBy.empty());
    EXPECT_TRUE(s.approvedById.empty());
    EXPECT_TRUE(s.approvedAt.empty());
    EXPECT_EQ(s.approvalNote, "geri");
    // Approving, approving again and withdrawing all leave the revision alone, so an approval
    // cannot make an exported design look changed.
    EXPECT_EQ(s.revision, 0u);

    session.setSutureConfirmation(true, {"Dr. Kaya", "u-kaya"});
    s = session.snapshot();
    EXPECT_EQ(s.sutureConfirmedBy, "Dr. Kaya");
    EXPECT_EQ(s.sutureConfirmedById, "u-kaya");
    session.setSutureConfirmation(false, {});
    s = session.snapshot();
    EXPECT_FALSE(s.sutureConfirmed);
    EXPECT_TRUE(s.sutureConfirmedBy.empty() && s.sutureConfirmedById.empty());
}

TEST(DesignSession, NobodySignedInCanNeitherApproveNorConfirmTheSutures)
{
    DesignSession session;
    const ClinicalSigner nobody{"Dr. Aydın", ""}; // a name without an account is nobody
    EXPECT_FALSE(session.setOrthotistApproval(true, "not", nobody));
    EXPECT_FALSE(session.setSutureConfirmation(true, nobody));
    EXPECT_FALSE(session.setOrthotistApproval(true, "not", {}));
    DesignSnapshot s = session.snapshot();
    EXPECT_FALSE(s.approved);
    // A refused call must leave nothing behind: the note passed with it is not stored either.
    EXPECT_TRUE(s.approvalNote.empty());
    EXPECT_TRUE(s.approvedBy.empty());
    EXPECT_FALSE(s.sutureConfirmed);

    // Withdrawing is always possible: a user who signed out leaves no approval behind.
    ASSERT_TRUE(session.setOrthotistApproval(true, "", {"Dr. Aydın", "u-aydin"}));
    ASSERT_TRUE(session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"}));
    EXPECT_TRUE(session.setOrthotistApproval(false, "", {}));
    EXPECT_TRUE(session.setSutureConfirmation(false, {}));
    s = session.snapshot();
    EXPECT_FALSE(s.approved);
    EXPECT_FALSE(s.sutureConfirmed);
}

TEST(DesignSession, RailMeasurementStoresFiguresAndInvalidationClearsThem)
{
    DesignSession session;
    // With no measurement stored there is nothing to withdraw, so the call returns false and the
    // revision does not move.
    EXPECT_FALSE(session.invalidateRailMeasurement());
    EXPECT_EQ(session.snapshot().revision, 0u);

    // Shell figures and fit arrive in one call and count as one change, hence revision 1 below.
    // Some figures have other names in the snapshot: closedRingLevels, for example, is read as
    // donningClosedLevels.
    session.setRailMeasurement(sessionTestMeasuredShell(), sessionTestCleanFit());
    DesignSnapshot s = session.snapshot();
    EXPECT_TRUE(s.railMeasured && s.shellBuilt && s.shellWatertight && s.shellNoCompression && s.shellWallOk);
    EXPECT_TRUE(s.donningChecked);
    EXPECT_EQ(s.shellMinWallMm, 3.2);
    EXPECT_EQ(s.donningClosedLevels, 4);
    EXPECT_EQ(s.openEdgeLoops, 2);
    EXPECT_EQ(s.shellComponents, 4);
    EXPECT_EQ(s.mainParts, 2);
    EXPECT_EQ(s.lockParts, 2);
    EXPECT_EQ(s.excludedLockSeats, 1);
    EXPECT_EQ(s.materialVolumeCc, 210.5);
    EXPECT_EQ(s.triangleCount, 1'200'000);
    EXPECT_EQ(s.outerSizeYMm, 190.0);
    EXPECT_TRUE(s.fitPresent);
    EXPECT_TRUE(s.checkFit);
    EXPECT_EQ(s.revision, 1u);

    // Called without a surface, this withdraws the measurement unconditionally. The shell, its fit
    // and the derived tick go together, the counts return to 0, and the withdrawal is a change of
    // its own, which makes revision 2.
    EXPECT_TRUE(session.invalidateRailMeasurement());
    s = session.snapshot();
    EXPECT_FALSE(s.railMeasured || s.shellBuilt || s.shellWatertight || s.fitPresent || s.checkFit);
    EXPECT_EQ(s.mainParts, 0);
    EXPECT_EQ(s.triangleCount, 0);
    EXPECT_EQ(s.materialVolumeCc, 0.0);
    EXPECT_EQ(s.revision, 2u);
}

// A measurement is withdrawn only when the working mesh is not the surface it judged (or that
// is not known), and the design log says what went with it.
TEST(DesignSession, ARailMeasurementIsWithdrawnOnlyForAnotherSurfaceAndTheLogSaysWhatWent)
{
    struct Case {
        const char* what;
        std::uint64_t measured;
        std::uint64_t working;
        bool approved;
        const char* line; // null: kept, no line
    };
    // A fingerprint of 0 means that the surface is not known. It matches nothing, not even another
    // 0, so the last row withdraws although both numbers are equal. The log line mentions the
    // approval only if there was one to lose.
    const Case cases[] = {
        {"the surface measured", 7, 7, true, nullptr},
        {"another surface, approved", 7, 8, true, "Kask ölçüldükten sonra değişti: ölçüm ve onay geçersiz sayıldı"},
        {"another surface, not approved", 7, 8, false, "Kask ölçüldükten sonra değişti: ölçüm geçersiz sayıldı"},
        {"working surface not known", 7, 0, false, "Kask ölçüldükten sonra değişti: ölçüm geçersiz sayıldı"},
        {"measured surface not known", 0, 7, false, "Kask ölçüldükten sonra değişti: ölçüm geçersiz sayıldı"},
        {"neither known", 0, 0, false, "Kask ölçüldükten sonra değişti: ölçüm geçersiz sayıldı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignSession session;
        // Measuring comes first and approving second, because storing a measurement withdraws an
        // approval.
        session.setRailMeasurement(sessionTestMeasuredShell(), sessionTestCleanFit(), c.measured);
        if (c.approved)
            sessionTestApproveAll(session);
        const DesignSnapshot before = session.snapshot();
        ASSERT_EQ(before.railMeasuredSurface, c.measured);
        ASSERT_EQ(before.approved, c.approved);

        // The return value says whether something was withdrawn, which is the case exactly in the
        // rows that expect a log line.
        EXPECT_EQ(session.invalidateRailMeasurement(c.working), c.line != nullptr);
        const DesignSnapshot after = session.snapshot();
        if (!c.line) {
            EXPECT_TRUE(after.railMeasured && after.shellBuilt && after.fitPresent && after.approved);
            EXPECT_EQ(after.triangleCount, 1'200'000);
            EXPECT_EQ(after.revision, before.revision);
            EXPECT_EQ(after.designLog, before.designLog);
            continue;
        }
        EXPECT_FALSE(after.railMeasured || after.shellBuilt || after.fitPresent || after.approved || after.checkFit);
        EXPECT_EQ(after.railMeasuredSurface, 0u);
        EXPECT_EQ(after.triangleCount, 0);
        EXPECT_GT(after.revision, before.revision);
        ASSERT_EQ(after.designLog.size(), before.designLog.size() + 1);
        const std::string& line = after.designLog.back();
        // A log line is a timestamp, two spaces and the text. The timestamp has 19 characters and
        // no blank in it, so the first double space is found at 19 and the text starts at 21.
        EXPECT_EQ(line.substr(line.find("  ") + 2), c.line);

        // Nothing left to withdraw: a second change says nothing more.
        EXPECT_FALSE(session.invalidateRailMeasurement(c.working + 1));
        EXPECT_EQ(session.snapshot().designLog.size(), after.designLog.size());
    }
}

TEST(DesignSession, ShellChecksOfAShellNotBuiltDoNotCount)
{
    DesignSession session;
    ShellCheckFigures figures = sessionTestMeasuredShell();
    // With this one flag false, all the verdicts about the shell are stored as false, even those
    // delivered as true. Plain measurements are not masked: the minimum wall of 3.2 mm is still
    // kept.
    figures.shellBuilt = false;
    figures.volumeChecked = true;
    figures.volumeOk = true;
    figures.donningOk = true;
    session.setRailMeasurement(figures, sessionTestCleanFit());
    const DesignSnapshot s = session.snapshot();
    EXPECT_FALSE(s.shellBuilt || s.railMeasured || s.shellWatertight || s.shellNoCompression || s.shellWallOk ||
                 s.donningChecked || s.donningOk || s.cavityVolumeChecked);
    EXPECT_TRUE(s.cavityVolumeOk) << "the volume verdict is stored as delivered";
    EXPECT_EQ(s.shellMinWallMm, 3.2);

    session.setShellChecks(sessionTestMeasuredShell());
    const DesignSnapshot checked = session.snapshot();
    EXPECT_TRUE(checked.shellBuilt && checked.shellWatertight);
    EXPECT_FALSE(checked.railMeasured) << "shell checks alone are no rail measurement";
    EXPECT_EQ(checked.revision, 2u);
}

TEST(DesignSession, RestoringACheckpointDropsTheRailMeasurementButKeepsItsFigures)
{
    DesignSession session;
    session.setZonesApplied(true);
    // Taken after the zones and before any parts were counted, so restoring it must bring back
    // applied zones and a part count of 0.
    const HelmetDesignCheckpoint before = session.captureCheckpoint();
    session.setRailMeasurement(sessionTestMeasuredShell(), sessionTestCleanFit());
    sessionTestApproveAll(session);

    session.restoreCheckpoint(before);
    const DesignSnapshot s = session.snapshot();
    EXPECT_FALSE(s.railMeasured);
    EXPECT_FALSE(s.shellBuilt);
    EXPECT_FALSE(s.fitPresent);
    EXPECT_TRUE(s.seatingSummary.empty());
    EXPECT_TRUE(s.zonesApplied);
    // The parts are counted by the pipeline's steps too and go back with them; the figures only
    // the rail measurement takes stay.
    EXPECT_EQ(s.mainParts, 0) << "the parts counted when the checkpoint was taken";
    EXPECT_EQ(s.materialVolumeCc, 210.5) << "the rail's own figures are not part of a checkpoint";
    EXPECT_FALSE(s.approved);
    // Zones, rail measurement and restore are one change each. The revision counts on to 3 and
    // does not return to the value it had when the checkpoint was taken, so a restored design is
    // not mistaken for the earlier state.
    EXPECT_EQ(s.revision, 3u);
}

TEST(DesignSession, ResetLeavesOneLogLineAndZeroRevisions)
{
    DesignSession session;
    session.setTargetResult(true, 0.9, true, "GrowthShell");
    // Makes exportedRevision non-zero first; otherwise the zero expected after the reset would
    // prove nothing.
    EXPECT_TRUE(session.markExported(session.snapshot()));
    session.appendLog("hedef oluşturuldu");
    session.reset();
    const DesignSnapshot s = session.snapshot();
    ASSERT_EQ(s.designLog.size(), 1u);
    const std::string& line = s.designLog.front();
    // The old lines are gone and the line about the reset is the only one left, so it has to be
    // written after the log is emptied.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}  Oturum sıfırlandı)")))
        << line;
    EXPECT_EQ(s.revision, 0u);
    EXPECT_EQ(s.exportedRevision, 0u);
    EXPECT_FALSE(s.hasTarget);
    EXPECT_EQ(s.targetMethod, "None");
}

TEST(DesignSession, SeatingSummaryDescribesTheStoredFit)
{
    struct Case {
        const char* what;
        HelmetFitReport fit;
        std::string summary;
    };
    HelmetFitReport invalid;
    // This report is below the noise band as well, so it fixes the order of the texts: penetration
    // is named before the band. The area is shown in square centimetres, and 345 mm² become 3.45
    // cm².
    HelmetFitReport buried = sessionTestCleanFit(-1.25);
    buried.penetrationCount = 12;
    buried.penetrationAreaMm2 = 345.0;
    buried.maxPenetrationMm = 1.25;
    HelmetFitReport noisy = sessionTestCleanFit(-0.2);
    const Case cases[] = {
        {"clean", sessionTestCleanFit(0.42), "Oturma temiz — min 0.42 mm, medyan 2.50 mm"},
        {"invalid", invalid, "Oturma kontrolü geçersiz"},
        {"penetration", buried, "Gömülme: 3.45 cm², en derin 1.25 mm"},
        {"below the noise band", noisy, "En küçük boşluk gürültü bandı altında: -0.20 mm"},
    };
    for (const Case& c : cases) {
        DesignSession session;
        session.setFitReport(c.fit);
        const DesignSnapshot s = session.snapshot();
        EXPECT_EQ(s.seatingSummary, c.summary) << c.what;
        // Present means only that a report was stored: it is true for the invalid and the
        // penetrating report too.
        EXPECT_TRUE(s.seatingFitPresent);
        EXPECT_EQ(s.seatingMinClearanceMm, c.fit.minClearanceMm);
        EXPECT_EQ(s.seatingPenetrationCount, c.fit.penetrationCount);
    }
}

TEST(DesignSession, SynostosisScreenIsCopiedWhole)
{
    DesignSession session;
    geometry::head::SynostosisScreenResult screen;
    screen.screened = true;
    screen.suspected = true;
    screen.lambdoidSuspected = true;
    screen.lambdoidRightSide = true;
    screen.sagittalSuspected = false;
    screen.explanation = "sağ kulak geride";
    session.setSynostosisScreen(screen);
    const DesignSnapshot s = session.snapshot();
    EXPECT_TRUE(s.synostosisScreened && s.synostosisSuspected && s.lambdoidSuspected && s.lambdoidRightSide);
    EXPECT_FALSE(s.sagittalSuspected);
    EXPECT_EQ(s.synostosisText, "sağ kulak geride");
    // The screening is a finding about the head, not a change of the helmet, so the revision stays
    // at 0.
    EXPECT_EQ(s.revision, 0u);
}

TEST(DesignSession, ConcurrentWritersLoseNoRevisionAndReadersSeeWholeStates)
{
    DesignSession session;
    constexpr int kWriters = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&session, w] {
            // Even writers store a fit and odd ones a shell. Each round raises the revision by
            // one, even when it stores the same value again, and adds one log line.
            for (int i = 0; i < kRounds; ++i) {
                if (w % 2 == 0)
                    session.setFitReport(sessionTestCleanFit());
                else
                    session.setShellBuilt(true);
                session.appendLog("yazıcı");
            }
        });
    bool consistent = true;
    std::thread reader([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Both flags are false before the first fit arrives and true from then on, so they may
            // differ only if a snapshot were taken halfway through a write.
            const DesignSnapshot s = session.snapshot();
            // The seating copy is refreshed in the same lock as the fit it copies.
            if (s.fitPresent != s.seatingFitPresent)
                consistent = false;
        }
    });
    for (std::thread& t : threads)
        t.join();
    // consistent is an ordinary bool written by the reader alone. It may be read below only
    // because this join comes first.
    reader.join();
    const DesignSnapshot s = session.snapshot();
    EXPECT_TRUE(consistent);
    // Four writers with 500 rounds each make 2000. A smaller number would mean that two writers
    // had read the same revision and one step was lost.
    EXPECT_EQ(s.revision, std::uint64_t(kWriters * kRounds));
    EXPECT_EQ(s.designLog.size(), std::size_t(kWriters * kRounds));
}

TEST(DesignSession, TheHeadSurfaceAndTheMeshNameBelongToTheSession)
{
    DesignSession session;
    EXPECT_EQ(session.targetMeshName(), "helmetTarget");
    session.setTargetCommitted(true);
    EXPECT_EQ(session.targetMeshName(), "default");
    session.setTargetCommitted(false);

    EXPECT_EQ(session.headSurface(), nullptr);
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    session.setHeadSurface(scan);
    EXPECT_EQ(session.headSurface().Get(), scan.Get()) << "the session shares the surface";
    session.reset();
    EXPECT_EQ(session.headSurface().Get(), scan.Get()) << "a reset for the same scan keeps it";
    DesignSession other;
    EXPECT_EQ(other.headSurface(), nullptr) << "another session holds nothing of this one";
    // Nothing but scan may hold the surface after this. The pointers returned by headSurface()
    // above were temporaries that ended with their statements, so a count of 1 shows that the
    // session's own reference is gone.
    session.setHeadSurface(nullptr);
    EXPECT_EQ(scan->GetReferenceCount(), 1) << "the session let go of the scan";
}

// A design carried through target, suture confirmation and approval for one scan and patient,
// then another scan or another patient.
TEST(DesignSession, ANewScanOrAnotherPatientStartsAFreshDesignAndNoConfirmationCarriesOver)
{
    struct Case {
        const char* what;
        std::function<void(DesignSession&)> change;
        std::string patient;
        std::uint64_t scan;
        std::string scanName;
    };
    // A scan is identified by its serial, not its file name: loading "a.ply" again moves the
    // serial from 1 to 2. Changing the patient leaves the serial and the name as they were.
    const std::vector<Case> cases = {
        {"a new scan", [](DesignSession& s) { s.startScan("b.ply"); }, "p-1", 2, "b.ply"},
        {"the same file loaded again", [](DesignSession& s) { s.startScan("a.ply"); }, "p-1", 2, "a.ply"},
        {"another patient", [](DesignSession& s) { EXPECT_TRUE(s.setPatient("p-2")); }, "p-2", 1, "a.ply"},
    };
    for (const Case& c : cases) {
        DesignSession session;
        // Patient and scan are set before anything else, because either call starts the design
        // afresh and would drop the stages filled below. The approval comes last, since each later
        // design change would withdraw it.
        session.setPatient("p-1");
        session.startScan("a.ply");
        auto head = vtkSmartPointer<vtkPolyData>::New();
        session.setHeadSurface(head);
        session.setTargetResult(true, 0.9, true, "GrowthShell");
        session.setTargetCommitted(true);
        session.setZonesApplied(true);
        ASSERT_TRUE(session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"}));
        sessionTestApproveAll(session);
        const DesignSnapshot given = session.snapshot();
        ASSERT_TRUE(given.sutureConfirmationHolds()) << c.what;
        ASSERT_TRUE(given.approvalHolds()) << c.what;
        EXPECT_EQ(given.sutureConfirmedForPatientId, "p-1");
        EXPECT_EQ(given.sutureConfirmedForScanSerial, 1u);
        EXPECT_EQ(given.approvedForPatientId, "p-1");
        EXPECT_EQ(given.approvedForScanSerial, 1u);

        c.change(session);
        const DesignSnapshot s = session.snapshot();
        EXPECT_EQ(s.ownerPatientId, c.patient) << c.what;
        EXPECT_EQ(s.ownerScanSerial, c.scan) << c.what;
        EXPECT_EQ(s.ownerScanName, c.scanName) << c.what;
        EXPECT_FALSE(s.hasTarget) << c.what;
        EXPECT_FALSE(s.targetCommitted) << c.what;
        EXPECT_FALSE(s.zonesApplied) << c.what;
        EXPECT_FALSE(s.sutureConfirmed) << c.what;
        EXPECT_TRUE(s.sutureConfirmedBy.empty()) << c.what;
        EXPECT_FALSE(s.approved) << c.what;
        EXPECT_TRUE(s.approvedBy.empty()) << c.what;
        EXPECT_FALSE(s.checkAlignment) << c.what;
        EXPECT_FALSE(s.hasUnexportedChanges()) << c.what;
        EXPECT_EQ(session.headSurface(), nullptr) << c.what;
        EXPECT_EQ(session.targetMeshName(), "helmetTarget") << c.what;
        // Only the local pointer still holds the surface, so the session has released the previous
        // head and not merely stopped returning it.
        EXPECT_EQ(head->GetReferenceCount(), 1) << c.what;
        ASSERT_EQ(s.designLog.size(), 1u) << c.what;
    }
}

TEST(DesignSession, TheSamePatientAgainKeepsTheDesign)
{
    DesignSession session;
    EXPECT_TRUE(session.setPatient("p-1"));
    session.setTargetResult(true, 0.9, true, "Mirror");
    // The return value tells whether the patient changed. Announcing the same one again returns
    // false and clears nothing, unlike startScan, which starts afresh even for the same file.
    EXPECT_FALSE(session.setPatient("p-1"));
    EXPECT_TRUE(session.snapshot().hasTarget);
}

// A snapshot whose confirmations name another patient or scan than its owner does not count
// them: not on the page, in the export gate or in the blockers.
TEST(DesignSession, AConfirmationRecordedForAnotherScanOrPatientDoesNotHold)
{
    DesignSession session;
    session.setPatient("p-1");
    session.startScan("a.ply");
    ASSERT_TRUE(session.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"}));
    ASSERT_TRUE(session.setOrthotistApproval(true, "", {"Dr. Aydın", "u-aydin"}));
    const DesignSnapshot given = session.snapshot();
    // Only the copy is altered, once by patient and once by scan. The recorded confirmations still
    // name "p-1" and serial 1, and either mismatch is enough to void both of them.
    for (int variant = 0; variant < 2; ++variant) {
        DesignSnapshot moved = given;
        if (variant == 0)
            moved.ownerPatientId = "p-2";
        else
            moved.ownerScanSerial = 2;
        EXPECT_FALSE(moved.sutureConfirmationHolds()) << variant;
        EXPECT_FALSE(moved.approvalHolds()) << variant;
        const std::vector<std::string> blockers = moved.exportBlockers();
        const std::vector<std::string> ownBlockers = given.exportBlockers();
        EXPECT_EQ(blockers.size(), ownBlockers.size() + 2) << variant << ": suture and approval blockers";
    }
}

TEST(DesignSession, TimestampIsLocalTimeInWholeSeconds)
{
    const std::string stamp = currentLocalTimestamp();
    // This checks the form and no particular time. The seconds may begin with 6, which leaves room
    // for a leap second.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-(0[1-9]|1[0-2])-\d{2}T[0-2]\d:[0-5]\d:[0-6]\d)"))) << stamp;
}

TEST(DesignSession, UnexportedChangesNeedATargetAndARevisionAfterTheLastExport)
{
    DesignSession session;
    EXPECT_FALSE(session.snapshot().hasUnexportedChanges());
    session.setTargetResult(true, 0.8, true, "GrowthShell");
    session.setZonesApplied(true);
    EXPECT_TRUE(session.snapshot().hasUnexportedChanges());
    EXPECT_TRUE(session.markExported(session.snapshot()));
    EXPECT_FALSE(session.snapshot().hasUnexportedChanges());
    session.setLinerInnerReady(true, true);
    EXPECT_TRUE(session.snapshot().hasUnexportedChanges());

    // A file written from a design that changed, or was started afresh for another scan,
    // while it was written does not count as the design's export.
    const DesignSnapshot written = session.snapshot();
    // Stands for a change made while the file was being written: the snapshot in written is now
    // one state behind the session.
    session.setZonesApplied(false);
    EXPECT_FALSE(session.markExported(written));
    EXPECT_TRUE(session.snapshot().hasUnexportedChanges());
    const DesignSnapshot before = session.snapshot();
    session.startScan("second.stl");
    session.setTargetResult(true, 0.8, true, "GrowthShell");
    // Brings the new scan's revision up to the old number. The alternating value does not matter,
    // since every call counts as a change. With equal numbers, the refusal below can rest only on
    // the snapshot belonging to another scan.
    for (std::uint64_t k = session.snapshot().revision; k < before.revision; ++k)
        session.setZonesApplied(k % 2 == 0);
    ASSERT_EQ(session.snapshot().revision, before.revision) << "the same revision number on the new scan";
    EXPECT_FALSE(session.markExported(before));
    EXPECT_TRUE(session.snapshot().hasUnexportedChanges());
}

namespace {

// One triangle, its first point lifted by lift.
vtkSmartPointer<vtkPolyData> sessionTestTriangle(double lift)
{
    // The polydata keeps its own references to the points and cells, so they outlive the vtkNew
    // locals that go away on return.
    auto triangle = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0.0, 0.0, lift);
    points->InsertNextPoint(10.0, 0.0, 0.0);
    points->InsertNextPoint(0.0, 10.0, 0.0);
    vtkNew<vtkCellArray> cells;
    const vtkIdType ids[3] = {0, 1, 2};
    cells->InsertNextCell(3, ids);
    triangle->SetPoints(points);
    triangle->SetPolys(cells);
    return triangle;
}

} // namespace

// The export wall belongs to the surface it was measured in: it stays for that surface (a deep
// copy too) and goes, with a log line, for another one or for none; with nothing carried there
// is nothing to withdraw.
TEST(DesignSession, TheExportWallIsWithdrawnUnlessTheShellIsTheOneMeasured)
{
    // The three surfaces are owned here, outside the table, because the cases hold bare pointers
    // to them and every case runs after the table is built.
    const vtkSmartPointer<vtkPolyData> measuredShell = sessionTestTriangle(0.0);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(measuredShell);
    const vtkSmartPointer<vtkPolyData> moved = sessionTestTriangle(0.01);
    struct Case {
        const char* what;
        bool carried;
        vtkPolyData* shell;
        bool withdrawn;
    };
    // The copy is another object with the same points, so the comparison has to be by content, not
    // by address. A single point lifted by 0.01 is already enough to make it another surface.
    const Case cases[] = {
        {"the shell measured", true, measuredShell, false},
        {"a deep copy of it", true, copy, false},
        {"a point moved", true, moved, true},
        {"no shell", true, nullptr, true},
        {"nothing carried", false, moved, false},
    };
    mesh::WallRayFigures wall;
    wall.samples = 400;
    wall.percentile5Mm = 3.0;
    wall.thinPatchMm = 2.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesignSession session;
        session.setShellBuilt(true);
        // The fingerprint is that of the measured shell in every row; only the shell offered
        // afterwards varies.
        if (c.carried)
            session.setExportWall(wall, mesh::surfaceFingerprint(measuredShell));
        const DesignSnapshot before = session.snapshot();

        EXPECT_EQ(session.withdrawExportWallUnlessOf(c.shell), c.withdrawn);
        const DesignSnapshot after = session.snapshot();
        if (!c.withdrawn) {
            EXPECT_EQ(after.exportWall.samples, before.exportWall.samples);
            EXPECT_EQ(after.exportWallSurface, before.exportWallSurface);
            EXPECT_EQ(after.revision, before.revision);
            EXPECT_EQ(after.designLog, before.designLog);
            continue;
        }
        // Zero samples and a zero fingerprint mean that no wall measure is carried, which is why
        // the repeated call below finds nothing to withdraw.
        EXPECT_EQ(after.exportWall.samples, 0);
        EXPECT_EQ(after.exportWallSurface, 0u);
        EXPECT_GT(after.revision, before.revision);
        EXPECT_TRUE(after.shellBuilt) << "only the wall measure goes";
        ASSERT_EQ(after.designLog.size(), before.designLog.size() + 1);
        const std::string& line = after.designLog.back();
        EXPECT_EQ(line.substr(line.find("  ") + 2),
                  "Kabuk duvarı ölçüldükten sonra değişti: duvar ölçümü geçersiz sayıldı");
        EXPECT_FALSE(session.withdrawExportWallUnlessOf(c.shell)) << "nothing left to withdraw";
    }
}
