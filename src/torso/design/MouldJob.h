#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/BraceMapData.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"
#include "torso/analysis/TorsoAxis.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class vtkFloatArray;
class vtkPolyData;

namespace fendral::scoliosis {

class CorrectionField;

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

// The corrected scan and its outward normals about the corrected axis, which depend on the scan
// and the correction field only: an edit of the pads, the trim, the opening or the features
// finds them unchanged. The surface is never written once stored; a mould works on its own copy.
struct CorrectedScan {
    vtkSmartPointer<vtkPolyData> surface;
    std::vector<Vec3> normals;
};

// The pads' directions (the outward normals averaged over a few millimetres) of the points of
// one corrected scan computed so far; each depends on the corrected scan alone, so the points
// a pad covered in an earlier edit need no new search.
struct PadDirectionMemo {
    std::vector<Vec3> directions; // meaningful where known
    std::vector<std::uint8_t> known;
};

// The last corrected scan, kept between design jobs, with the pad directions found on it;
// safe to share between threads.
class CorrectedScanCache {
public:
    // The stored one while it was built from this scan object at its present modification time
    // with an equal field, else null.
    std::shared_ptr<const CorrectedScan> find(vtkPolyData* scan, const CorrectionField& field) const;
    // Replaces the stored scan and drops the pad directions of the one before.
    void store(vtkPolyData* scan, const CorrectionField& field, std::shared_ptr<const CorrectedScan> corrected);
    std::shared_ptr<const CorrectedScan> stored() const;
    // The pad directions found on `corrected` while it is the stored scan, else null.
    std::shared_ptr<const PadDirectionMemo> padDirections(const CorrectedScan* corrected) const;
    // Kept only while `corrected` is the stored scan.
    void storePadDirections(const CorrectedScan* corrected, std::shared_ptr<const PadDirectionMemo> memo);

private:
    mutable std::mutex mutex_;
    // The scan's address, never followed: a later object at the same address has a later
    // modification time, and a weak pointer would write into the shared scan from the worker.
    const void* scan_ = nullptr;
    unsigned long long scanTime_ = 0;
    std::shared_ptr<const CorrectionField> field_;
    std::shared_ptr<const CorrectedScan> corrected_;
    std::shared_ptr<const PadDirectionMemo> padDirections_;
};

// Failure keys: "scs_mesh_not_found" (no scan points), "scs_design_needs_analysis"
// (landmarks or analysis not valid), "scs_derotation_failed", "scs_trim_empty" (then
// fullSurface stays set). Without axis samples the axis is built from the scan (10 mm);
// scan normals are used when they number as many as the scan's points. With a cache the
// corrected scan is taken from it when it holds the one for this scan and correction, and
// stored in it otherwise; the result is the same either way.
MouldResult computeMould(vtkPolyData* scan, const TorsoLandmarks& torso, const CurveAnalysis& analysis,
                         const BraceDesign& design, const TorsoAxis& axis, const std::vector<Vec3>* scanNormals,
                         StageTimes* times = nullptr, CorrectedScanCache* correctedScans = nullptr);

// The trim heights from the landmarks and the design's margins, before the sector offsets;
// a missing point is all zeros.
TrimHeights baseTrimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);
// With the sector offsets; a band never narrower than 60 mm.
TrimHeights trimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim);

vtkSmartPointer<vtkFloatArray> makeScalarArray(const char* name, vtkIdType count);

} // namespace fendral::scoliosis
