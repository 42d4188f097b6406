#pragma once

#include "scoliosis/design/BraceDesign.h"
#include "scoliosis/design/BraceMapData.h"
#include "scoliosis/torso/SurfaceCurveAnalysis.h"
#include "scoliosis/torso/TorsoAxis.h"

#include <vtkSmartPointer.h>

#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::scoliosis {

// The brace's inner surface regenerated from the aligned scan and a design: the correction
// is applied to a copy of the scan, the pads move it along its outward normals, it is cut to
// the trim band and the opening, and the trim edge is flared outward. Pure; reads the scan's
// points and the scan normals only (never writes them, nor traverses the scan's cells or
// asks its bounds, which keep state inside it), so both may be shared read-only with the GUI
// thread while nothing writes them there. Each stage is one pass over the points.

// Point arrays of the mould surfaces.
inline constexpr const char* kClearanceArray = "scoliosisClearanceMm"; // pad displacement, mm
inline constexpr const char* kDeviationArray = "scoliosisDeviationMm"; // brace minus scan along the scan normal
inline constexpr const char* kPadIndexArray = "scoliosisPadIndex"; // dominant pad, -1 none (16-bit)
inline constexpr const char* kKeepArray = "scoliosisKeepMm"; // only during the trim

struct MouldResult {
    vtkSmartPointer<vtkPolyData> surface; // trimmed and flared; null on failure
    vtkSmartPointer<vtkPolyData> fullSurface; // corrected and padded, before the trim
    TorsoLandmarks landmarks; // mapped through the correction
    TorsoAxis axis; // mapped through the correction
    TrimHeights trim;
    double deepestPressure = 0.0; // mm, >= 0
    double widestRelief = 0.0; // mm, >= 0
    std::string error; // translation key, empty on success

    bool ok() const { return surface != nullptr && error.empty(); }
};

// Named durations (ms) of the stages, appended in order when a sink is given.
using StageTimes = std::vector<std::pair<std::string, double>>;

// Failure keys: "scs_mesh_not_found" (no scan points), "scs_design_needs_analysis"
// (landmarks or analysis not valid), "scs_derotation_failed", "scs_trim_empty" (then
// fullSurface stays set). Without axis samples the axis is built from the scan (10 mm);
// scan normals are used when they number as many as the scan's points.
MouldResult computeMould(vtkPolyData* scan, const TorsoLandmarks& torso, const CurveAnalysis& analysis,
                         const BraceDesign& design, const TorsoAxis& axis, const std::vector<Vec3>* scanNormals,
                         StageTimes* times = nullptr);

// The trim heights from the landmarks and the design's margins, before the sector offsets;
// a missing point is all zeros.
TrimHeights baseTrimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);
// With the sector offsets; a band never narrower than 60 mm.
TrimHeights trimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);

vtkSmartPointer<vtkFloatArray> makeScalarArray(const char* name, vtkIdType count);

} // namespace fendral::scoliosis
