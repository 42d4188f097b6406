#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/toecap/ToeCapParams.h"
#include "tools/insoles/FootToolDeps.h"
#include "tools/toecap/ToeCapPreviewCache.h"

#include <vtkSmartPointer.h>

#include <array>
#include <optional>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::toecap {

// The plane through the metatarsal line, tilted only about it, its normal pointing from the
// heel towards the toes; the origin moved distally by the offset. None when the metatarsal
// heads coincide or the heel lies on their line.
struct CutPlane {
    core::Vec3 origin{};
    core::Vec3 normal{};
};
std::optional<CutPlane> computeCutPlane(const core::Vec3& firstMtp, const core::Vec3& fifthMtp, const core::Vec3& heel,
                                        double cutOffsetMm);

// Where the point lies along the heel-to-toe direction g, as a fraction of the foot's length
// from the heel (every stride-th mesh point); -1 without points or length.
double footLengthRatio(vtkPolyData* mesh, const core::Vec3& heel, const core::Vec3& point, const core::Vec3& g);

// True when every point lies within max(2 % of the bounds diagonal, 3 mm) of a mesh vertex.
bool sharedLandmarksOnMesh(vtkPolyData* mesh, const std::array<core::Vec3, 3>& points);

// The toe cap step (tool 53): three points (first and fifth metatarsal heads, heel), picked or
// taken over from the shared foot landmarks when they lie on the mesh, give the metatarsal
// line and the cut plane; a live preview shows the fitted toe box joined by its band, and the
// panel gets the box dimensions. Apply replaces the toes of the working mesh by the box as one
// undoable command; a refused apply (busy history) keeps the points and the preview and says
// so. The preview runs synchronously on every change, recomputing only what the change
// touches (ToeCapPreviewCache, dropped when the step is left, after apply and whenever the
// working surface is another or changed; bench/toe_cap_bench.cpp for its cost). GUI thread
// only; the deps outlive it.
class ToeCapHandler : public core::ITool {
public:
    explicit ToeCapHandler(tools::insoles::FootToolDeps deps);
    ~ToeCapHandler() override;
    ToeCapHandler(const ToeCapHandler&) = delete;
    ToeCapHandler& operator=(const ToeCapHandler&) = delete;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void subscribeEvents();

    void onPickPointRequested(int index);
    void onPointPicked(const core::Vec3& position);
    void applyToeCap();
    void clearAll();

    int pendingPick() const { return pendingPick_; }
    int pointCount() const;
    const std::array<core::Vec3, 3>& points() const { return points_; }
    vtkActor* boxPreview() const;
    const ::fendral::geometry::toecap::ToeCapBoxMetricsEvent& lastMetrics() const { return lastMetrics_; }

private:
    void onFootLandmarksShared(bool valid, const std::array<core::Vec3, 3>& points, bool fromInsoles);
    void tryPrefill();
    void setPoint(int index, const core::Vec3& p, bool prefilled);
    void updatePreview();
    void updateBoxPreview();
    void removeOverlays();
    void resetPoints();
    void publishPointsState();
    void publishPrefillState();
    void publishMetrics(const ::fendral::geometry::toecap::ToeCapBoxMetricsEvent& metrics);
    void finish(bool success, const char* key);
    void showActor(vtkSmartPointer<vtkActor>& slot, vtkSmartPointer<vtkActor> actor);

    tools::insoles::FootToolDeps deps_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    int pendingPick_ = -1;
    bool sharedValid_ = false;
    bool sharedFromInsoles_ = false;
    std::array<core::Vec3, 3> sharedPoints_{};
    std::array<bool, 3> prefilled_{};
    std::array<bool, 3> pointSet_{};
    std::array<core::Vec3, 3> points_{};
    ::fendral::geometry::toecap::ToeCapShapeParams shape_;
    double cutOffsetMm_ = 0.0;
    double bandMm_ = 15.0;
    ::fendral::geometry::toecap::ToeCapBoxMetricsEvent lastMetrics_;
    ToeCapPreviewCache previewCache_;
    std::array<vtkSmartPointer<vtkActor>, 3> markers_;
    vtkSmartPointer<vtkActor> lineActor_;
    vtkSmartPointer<vtkActor> planeActor_;
    vtkSmartPointer<vtkActor> boxActor_;
};

} // namespace fendral::tools::toecap
