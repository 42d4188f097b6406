/*
 * Turns a wall thickness and a set of surfaces into a finished shell and the figures that judge
 * it, in one blocking call. The assembly runs first; its solid is then measured, counted into
 * parts, checked with the foam against the head and last assessed for donning. The stages write
 * into one result in that order, so a cancelled run returns with the later figures unset. The
 * cancel flag is polled between stages and also handed to the assembly, the solid measurement and
 * the foam checks.
 */
#include "geometry/helmet/ShellBuildJob.h"

#include "geometry/helmet/DonningCheck.h"
#include "geometry/helmet/FoamFit.h"
#include "geometry/helmet/FoamUnderShell.h"
#include "geometry/helmet/HelmetAssembly.h"
#include "geometry/helmet/ShellTopology.h"
#include "mesh/ExportGate.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::tools::helmet {

shell::SolidHelmetParams shellSolidParams(double wallMm)
{
    shell::SolidHelmetParams p;
    p.peakThicknessMm = wallMm;
    // The trim follows a thin wall but stops at 3 mm: a wall of 4 gives a trim of 3, a wall of 2.5
    // gives 2.5.
    p.trimThicknessMm = std::min(wallMm, 3.0);
    p.gradientWidthMm = 25.0;
    p.targetMinWallMm = 3.0;
    p.flareAngleDeg = 15.0;
    p.flareLengthMm = 8.0;
    p.flareBendMm = 3.0;
    p.rimBulge = -1.0;
    p.rimResolution = 4;
    p.rimMode = 0;
    p.threeWeekGrowthCc = -1.0;
    p.headCircumferenceCm = 0.0;
    p.referencePlaneOffsetMm = 2.0;
    p.checkSelfIntersections = false;
    return p;
}

ShellBuildJobResult runShellBuildJob(const ShellBuildJobInput& input, const std::atomic<bool>* cancel)
{
    ShellBuildJobResult result;
    // Latches: once a cancel has been seen, result.cancelled stays true even if the flag is
    // cleared afterwards. With a null flag this reports only what is already recorded.
    const auto stopped = [cancel, &result]() {
        result.cancelled = result.cancelled || (cancel && cancel->load());
        return result.cancelled;
    };
    shell::HelmetAssemblyParams params;
    params.solidParams = shellSolidParams(input.wallMm);
    params.solidParams.headCircumferenceCm = input.headCircumferenceCm;
    params.solidParams.threeWeekGrowthCc = input.threeWeekGrowthCc;
    result.assembly =
        shell::assembleLinerAndOpenings(input.innerSurface, params, input.headScan, cancel, input.contactSurface);
    if (result.assembly.cancelled || stopped()) {
        result.cancelled = true;
        return result;
    }
    const shell::SolidHelmetResult& solid = result.assembly.solidResult;
    ShellCheckFigures& checks = result.checks;
    checks.shellBuilt = result.assembly.valid;
    // Closed and free of crossings as the export gate and the flatten step judge it, so the
    // pages agree.
    if (result.assembly.shell) {
        mesh::SolidMeasureOptions options;
        options.cancel = cancel;
        const mesh::SolidMeasure measure = mesh::measureSolid(result.assembly.shell, options);
        if (measure.stopped || stopped()) {
            result.cancelled = true;
            return result;
        }
        checks.watertight = measure.closed();
        checks.crossingPairs = measure.crossingPairs;
    }
    checks.wallOk = solid.wallOk;
    checks.minWallMm = solid.minWallMm;
    checks.volumeChecked = solid.volumeGateChecked;
    checks.volumeOk = solid.volumeGatePassed;
    checks.materialVolumeCc = result.assembly.shellVolumeCc;
    // Its parts as the lid, the volume step and the fit count them, so the validate page states
    // a count for the shell as built.
    if (result.assembly.shell) {
        if (const vtkSmartPointer<vtkPolyData> cleaned = validation::cleanShellSurface(result.assembly.shell)) {
            validation::analyzeShellTopology(cleaned, checks);
        }
    }
    if (stopped()) {
        return result;
    }
    double minGap = 0.0;
    const vtkSmartPointer<vtkPolyData> foam =
        foamUnderShell(input.contactSurface, input.innerSurface, input.foamReachMm, cancel);
    // Short-circuits: without a head scan or foam the seating check does not run, so this is false
    // and minGap keeps its 0, which then means not measured.
    checks.noCompression = input.headScan && foam && isFoamSeatingClean(input.headScan, foam, 0.2, &minGap, cancel);
    checks.minClearanceMm = minGap;
    if (!input.headScan || stopped()) {
        return result;
    }
    const validation::DonningAssessment donning =
        validation::assessDonningUndercut(input.headScan, input.innerSurface, kDonningToleranceMm);
    checks.donningChecked = donning.assessed;
    checks.donningUndercutMm = donning.undercutMm;
    checks.donningOk = donning.openingVerified;
    checks.closedRingLevels = donning.closedRingLevels;
    // Records a cancel that came during the donning assessment; the return value is not needed
    // because the result goes back either way.
    stopped();
    return result;
}

} // namespace fendral::tools::helmet
