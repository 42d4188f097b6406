#pragma once

// The helmet target chain: the growth shell first (its flatter side grown toward its mirror
// across the aligned head's mid-sagittal plane x = 0), then the spectral target when the growth
// shell declines, then the mirror target about the mid-sagittal plane x = the centre of the
// head's bounds when the spectral path declines or fails. The first method that gives a
// target with points wins and names itself in strategy ("GrowthShell", "Spectrum", "Mirror");
// the log holds every tried method's lines in the order they ran.
//
// The scan is only read; nothing throws of its own; any thread (the chain creates its own VTK
// objects). Cost: one radial field and one pass over the points per method tried.

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet {

struct SpectralTargetParams;

// What the target step asks for, as the cranial page sends it.
struct HelmetTargetSettings {
    double targetCvaiPct = 3.5;
    double currentCvaiPct = 0.0; // 0 or less: not measured yet
    double targetCiPct = 0.0; // 0 or less: no cephalic index steering
    double currentCiPct = 0.0; // the scan's CI on the cranial page's measure; 0 or less: not measured yet
    double shellOffsetMm = 10.0;
    double symmetry = 1.0; // share of the asymmetry removed by the spectral target (0..1)
    double ciStrength = 0.0; // how strongly the spectral target steers the cephalic index (0..1)
    double highHarmonicDamping = 0.0; // damping of the spectral target's fine detail (0..1)
    bool live = false; // preview: coarser settings
    // Marked bumps as scan point ids, one list per region (the growth shell flattens them).
    std::vector<std::vector<vtkIdType>> bumpRegions;
    // computeOrientedNormals(scan) kept by the caller between requests on an unchanged scan;
    // null: the growth shell computes it.
    vtkSmartPointer<vtkPolyData> orientedScan;
};

struct HelmetTargetOutcome {
    vtkSmartPointer<vtkPolyData> target; // null when every method declined
    std::string strategy; // "GrowthShell", "Spectrum", "Mirror"; empty without a target
    double pressureMm = 0.0; // deepest point of the target inside the scan, 0 for none
    double gapMm = 0.0; // 98th percentile of the growth (growth shell only)
    // The growth shell's relief on its target ("HelmetReliefMm": growth per point in mm, NaN
    // below the growth floor, negative where the target would press into the scan) and the
    // upper end of its colour range; false and 0 for the methods that bring none.
    bool relief = false;
    double reliefRangeMaxMm = 0.0;
    double cvaiBefore = 0.0;
    double cvaiAfter = 0.0;
    // The room added for growth: the growth shell's lift (the request's shell offset, at least
    // 0); 0 for the methods that add none. Not the reshaping, which is in the target itself.
    double growthAllowanceMm = 0.0;
    double confidence = 0.0;
    bool watertight = false;
    std::vector<std::string> log;
};

HelmetTargetOutcome generateHelmetTarget(vtkPolyData* scan, const HelmetTargetSettings& settings);

// The settings the chain hands the spectral target: 256 rays and 2 mm slices in the band
// 0.15..0.85 (128 rays, 4 mm in a preview), 12 harmonics (8 in a preview), the CI solver's
// limits, smoothing across slices and a Q_sec threshold of 0.7.
SpectralTargetParams pipelineSpectralParams(const HelmetTargetSettings& settings);

} // namespace fendral::tools::helmet
