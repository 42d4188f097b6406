#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/toecap/ToeBoxFit.h"
#include "geometry/toecap/ToeBoxJoin.h"
#include "geometry/toecap/ToeCapParams.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <optional>

class vtkPolyData;

namespace fendral::tools::toecap {

// The toe box and its band for the preview, as buildToeBox and joinToeBoxToFoot (without the
// foot) give them. box null: no box (metrics all zero); joined null: the band did not join, the
// bare box is shown.
struct ToeCapPreview {
    vtkSmartPointer<vtkPolyData> box;
    vtkSmartPointer<vtkPolyData> joined;
    ::fendral::geometry::toecap::ToeCapBoxMetricsEvent metrics;
};

// What the toe cap preview keeps between updates, so a change of one parameter recomputes only
// what depends on it: the toe region in the box frame (the mesh and the cut plane: the three
// points and the cut offset), the foot's side of the band (the cut plane and the band), and the
// box (the cut plane and the shape). A shape change thus fits and contours the box and welds it
// to the kept band edge; a band change joins the kept box to a new band edge; the results are
// the uncached functions' polydata, bit for bit.
//
// Everything belongs to one surface, known by its address and modification time: a call with
// another surface, or with the same one changed since, drops everything first, so a new scan
// never sees the earlier one's toes. Not thread-safe; the handler's thread only. The polydata
// handed out are shared with the cache and must be read, not changed.
class ToeCapPreviewCache {
public:
    ToeCapPreview preview(vtkPolyData* mesh, const std::array<core::Vec3, 3>& points, double cutOffsetMm,
                          const ::fendral::geometry::toecap::ToeCapShapeParams& shape, double bandMm);
    // The box alone (what apply joins to the whole foot); null as in preview.
    vtkSmartPointer<vtkPolyData> box(vtkPolyData* mesh, const std::array<core::Vec3, 3>& points, double cutOffsetMm,
                                     const ::fendral::geometry::toecap::ToeCapShapeParams& shape);
    void clear();

    // How often each part was computed since construction, for tests and benchmarks.
    struct Work {
        int toeRegions = 0;
        int boxes = 0;
        int bandEdges = 0;
    };
    const Work& work() const { return work_; }

private:
    struct Plane {
        core::Vec3 origin{};
        core::Vec3 normal{};
        core::Vec3 lateral{};
    };
    void adopt(vtkPolyData* mesh);
    void dropWhatTheCutPlaneGives();
    const Plane* planeFor(const std::array<core::Vec3, 3>& points, double cutOffsetMm);
    void fitBox(const Plane& plane, const ::fendral::geometry::toecap::ToeCapShapeParams& shape);

    vtkPolyData* surface_ = nullptr;
    vtkMTimeType revision_ = 0;
    std::optional<core::Vec3> centroid_;

    bool havePlane_ = false;
    std::array<core::Vec3, 3> planePoints_{};
    double planeOffsetMm_ = 0.0;
    std::optional<Plane> plane_;
    std::optional<::fendral::geometry::toecap::ToeRegionSample> toes_;

    bool haveBox_ = false;
    ::fendral::geometry::toecap::ToeCapShapeParams boxShape_;
    vtkSmartPointer<vtkPolyData> box_;
    ::fendral::geometry::toecap::ToeCapBoxMetricsEvent boxMetrics_;

    bool haveBand_ = false;
    double bandMm_ = 0.0;
    std::optional<::fendral::geometry::toecap::ToeJoinFootSide> footSide_;

    Work work_;
};

} // namespace fendral::tools::toecap
