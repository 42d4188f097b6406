/*
 * Tries the growth shell, then the spectral target, then the mirror target, and stops at the first
 * that yields a surface with points. The attempts fill one shared outcome: each adds its messages
 * before it is judged, so the log also tells why earlier ones were passed over. The other fields
 * are written only after an attempt has succeeded, so a failed one leaves no figures behind for
 * the next. The live setting selects coarser sampling for quicker work in the first two.
 */
#include "geometry/helmet/HelmetTargetChain.h"

#include "geometry/helmet/GrowthShell.h"
#include "geometry/helmet/HarmonicProfileTarget.h"
#include "geometry/helmet/HelmetRelief.h"
#include "geometry/helmet/MirrorTarget.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::helmet {

namespace {

bool hasPoints(vtkPolyData* surface)
{
    return surface && surface->GetNumberOfPoints() > 0;
}

bool tryGrowthShell(vtkPolyData* scan, const HelmetTargetSettings& settings, HelmetTargetOutcome& outcome)
{
    GrowthShellParams params;
    params.targetCvaiPct = settings.targetCvaiPct;
    // Zero, negative and NaN inputs all go on as -1.0, so the builder never gets a current
    // asymmetry of 0.
    params.currentCvaiPct = settings.currentCvaiPct > 0.0 ? settings.currentCvaiPct : -1.0;
    params.targetCiPct = settings.targetCiPct;
    params.currentCiPct = settings.currentCiPct;
    params.shellOffsetMm = settings.shellOffsetMm;
    // The aligned head's mid-sagittal plane: the alignment puts the ears' midpoint at the origin,
    // the right ear on +x and the nasion on +y (geometry/head/HeadLandmarkFrame.h), so the plane
    // through the ears' midpoint square to the ear line, which holds the nasion, is x = 0.
    params.midSagittalX = 0.0;
    params.live = settings.live;
    params.bumpRegions = settings.bumpRegions;
    params.orientedScan = settings.orientedScan;
    // Only the live run overrides the sample count; otherwise the default of GrowthShellParams
    // stays.
    if (settings.live) {
        params.angularSamples = 64;
    }
    const GrowthShellResult grown = buildGrowthShell(scan, params);
    outcome.log.insert(outcome.log.end(), grown.diagnostics.begin(), grown.diagnostics.end());
    if (!grown.ok || !hasPoints(grown.shell)) {
        return false;
    }
    outcome.target = grown.shell;
    // The shell is both target and source, so the values are copied by index and the array is
    // written onto the shell itself. If their number does not fit the points, only the relief, gap
    // and pressure figures are left unset; the shell is still used.
    const HelmetReliefResult relief =
        computeHelmetRelief(grown.shell, grown.shell, grown.pointGrowthMm, grown.growthP98Mm);
    if (relief.ok) {
        for (const float value : grown.pointGrowthMm) {
            if (std::isfinite(value)) {
                // Negative growth lies inward, so the pressure is the deepest inward move: values
                // of 2.0, -1.5 and -0.3 give 1.5. Non-finite entries are skipped.
                outcome.pressureMm = std::max(outcome.pressureMm, -static_cast<double>(value));
            }
        }
        outcome.gapMm = grown.growthP98Mm;
        outcome.relief = true;
        outcome.reliefRangeMaxMm = relief.rangeMaxMm;
    }
    outcome.strategy = "GrowthShell";
    outcome.cvaiBefore = grown.cvaiBefore;
    outcome.cvaiAfter = grown.cvaiAfter;
    // A negative offset is reported as no allowance, although the builder received it unchanged.
    outcome.growthAllowanceMm = std::max(params.shellOffsetMm, 0.0);
    outcome.confidence = grown.confidence;
    outcome.watertight = false;
    return true;
}

bool trySpectralTarget(vtkPolyData* scan, const HelmetTargetSettings& settings, HelmetTargetOutcome& outcome)
{
    const SpectralTargetResult spectral = buildSpectralTarget(scan, pipelineSpectralParams(settings));
    outcome.log.insert(outcome.log.end(), spectral.messages.begin(), spectral.messages.end());
    // Failure here is an ordinary outcome, for instance when the head's field is too poor, and
    // sends the caller on to the mirror target.
    if (!spectral.ok || !hasPoints(spectral.target)) {
        return false;
    }
    outcome.target = spectral.target;
    outcome.strategy = "Spectrum";
    outcome.cvaiBefore = spectral.cvaiBefore;
    outcome.cvaiAfter = spectral.cvaiAfter;
    // The smallest radial change is the deepest inward one, so -2.3 gives 2.3. Without samples it
    // is 1e300, which the lower limit turns into 0.
    outcome.pressureMm = std::max(-spectral.minRadialChangeMm, 0.0);
    outcome.confidence = spectral.confidence;
    outcome.watertight = false;
    return true;
}

bool tryMirrorTarget(vtkPolyData* scan, const HelmetTargetSettings& settings, HelmetTargetOutcome& outcome)
{
    // The aligned head's mid-sagittal plane: x = the centre of its bounds.
    double bounds[6];
    scan->GetBounds(bounds);
    // With the normal along x, only the x of this point fixes the plane; y and z merely place it
    // at the middle of the bounds.
    const double origin[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                              (bounds[4] + bounds[5]) / 2.0};
    const double normal[3] = {1.0, 0.0, 0.0};
    const MirrorTargetResult mirrored = buildMirrorTarget(scan, origin, normal, settings.currentCvaiPct, {});
    outcome.log.insert(outcome.log.end(), mirrored.messages.begin(), mirrored.messages.end());
    if (!mirrored.ok || !hasPoints(mirrored.target)) {
        return false;
    }
    outcome.target = mirrored.target;
    outcome.strategy = "Mirror";
    // The asymmetry before is the caller's figure, not a measured one. The asymmetry after and the
    // pressure keep their defaults on this path.
    outcome.cvaiBefore = settings.currentCvaiPct;
    outcome.confidence = mirrored.confidence;
    outcome.watertight = mirrored.watertight;
    return true;
}

} // namespace

// Fixes the settings of the spectral path in one place. Shares from the settings are clamped to
// 0..1, and a live run takes fewer harmonics, samples and iterations.
SpectralTargetParams pipelineSpectralParams(const HelmetTargetSettings& settings)
{
    SpectralTargetParams params;
    params.radialField = headScanFieldParams(settings.live ? 128 : 256, settings.live ? 4.0 : 2.0, 0.15, 0.85,
                                             settings.live ? 1.5 : 1.0, 6);
    SpectralShapeParams& shape = params.shape;
    shape.symmetry = std::clamp(settings.symmetry, 0.0, 1.0);
    shape.targetCiPct = settings.targetCiPct;
    // Without a positive target index there is nothing to steer toward, so the strength is forced
    // to 0 whatever the setting says.
    shape.ciStrength = settings.targetCiPct > 0.0 ? std::clamp(settings.ciStrength, 0.0, 1.0) : 0.0;
    shape.highHarmonicDamping = std::clamp(settings.highHarmonicDamping, 0.0, 1.0);
    shape.maxHarmonics = settings.live ? 8 : 12;
    shape.growthMode = kGrowthModeAutomatic;
    shape.thirdHarmonicBlend = 0.0;
    shape.thirdHarmonicRatio = 0.036;
    shape.autoModeThresholdMm = 0.35;
    shape.maxDisplacementMm = 15.0;
    // With no tolerance, a slice is lifted as soon as the target would press into the head at all.
    shape.tauMm = 0.0;
    shape.ciTolerancePct = 0.5;
    shape.maxCiIterations = settings.live ? 2 : 3;
    shape.ciSampleCount = settings.live ? 128 : 256;
    params.sliceSmoothing.controlPoints = 14;
    params.sliceSmoothing.penaltyWeight = 0.0001;
    params.sliceSmoothing.minSamples = 6;
    // A fifth of the slice range fades at each end, which leaves the middle 60 % at full
    // correction.
    params.blendBandFraction = 0.2;
    params.smoothAcrossSlices = true;
    params.qSecThreshold = 0.7;
    return params;
}

HelmetTargetOutcome generateHelmetTarget(vtkPolyData* scan, const HelmetTargetSettings& settings)
{
    HelmetTargetOutcome outcome;
    // A missing or empty scan gives the default outcome, without a log line.
    if (!hasPoints(scan)) {
        return outcome;
    }
    // The order is the preference, and the short circuit keeps the spectral builder from running
    // once a growth shell exists.
    if (tryGrowthShell(scan, settings, outcome) || trySpectralTarget(scan, settings, outcome)) {
        return outcome;
    }
    // The return value is not needed: if this last attempt fails too, the outcome has no target
    // but still holds the messages of all three.
    tryMirrorTarget(scan, settings, outcome);
    return outcome;
}

} // namespace fendral::tools::helmet
