#pragma once

// The shell step's build, on copies the caller owns: the assembly of the openings and the solid
// shell (HelmetAssembly.h), then the figures the shell page and the validate page show: closed
// and free of crossing triangles as the export gate judges it, the wall, the foam under the
// shell against the head, and the donning check. Pure geometry on the calling thread (the step's worker); the inputs
// are only read. Cancellable between its stages and inside the foam checks; the longest stages without a check of their
// own are the rim between the two skins and the judging of the solid.

#include "geometry/helmet/HelmetAssemblyResult.h"
#include "geometry/helmet/HelmetCheckRecords.h"

#include <atomic>

class vtkPolyData;

namespace fendral::tools::helmet {

// How much narrower than the head the opening may be: the shell gives that much when it is put on.
inline constexpr double kDonningToleranceMm = 3.0;

struct ShellBuildJobInput {
    vtkPolyData* innerSurface = nullptr; // the shell's inner surface ("helmetShellInner")
    // The foam's contact surface; may be null. Where given, the inner-volume check measures the
    // cavity inside it: the room the head has once the helmet is lined.
    vtkPolyData* contactSurface = nullptr;
    vtkPolyData* headScan = nullptr; // may be null: no compression or donning figures
    double wallMm = 4.0; // crown wall; the rim wall is at most 3 mm
    // Contact points farther than this from the inner surface lie beyond a crop of the shell.
    double foamReachMm = 12.0;
    // The inner-volume check (the cavity holds the head and three weeks of its growth) needs
    // the head's circumference (cm; 0: not known, the check is not made) and the growth: a
    // volume in cm³, or negative for the estimate from the circumference.
    double headCircumferenceCm = 0.0;
    double threeWeekGrowthCc = -1.0;
};

struct ShellBuildJobResult {
    HelmetAssemblyResult assembly;
    ShellCheckFigures checks;
    // Stopped by the cancel flag: neither the assembly nor the figures are complete.
    bool cancelled = false;
};

// The solid builder's parameters of the shell step for a crown wall of wallMm.
shell::SolidHelmetParams shellSolidParams(double wallMm);

// cancel may be null.
ShellBuildJobResult runShellBuildJob(const ShellBuildJobInput& input, const std::atomic<bool>* cancel);

} // namespace fendral::tools::helmet
