#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "geometry/insoles/FootGeometry.h"
#include "tools/trimlines/TrimLineStrategies.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::insoles {

// Announces that a landmark slot, the pose or the foot side changed.
struct InsolesLandmarksChangedEvent { };

struct LandmarkSlot {
    bool placed = false;
    std::int64_t cellId = -1;
    std::int32_t subId = 0;
    std::array<double, 3> pcoords{};
    core::Vec3 position{}; // last evaluated world position (mm)
};

struct FootPose {
    bool aligned = false;
    double rearfootAngleDeg = 0.0;
};

// The foot landmarks of one workspace, attached to the working mesh ("default") as a cell,
// a sub-cell and parametric coordinates, so they follow every point-by-point move of the
// surface (rotation, flip) without copying. When the surface's topology changes (other point
// or cell count) each landmark is snapped again from its last world position to the closest
// point of the new surface; one that would move further than max(3 mm, 2 % of the surface's
// bounds diagonal) (its part of the scan was cut away) is taken off instead of landing on
// the rim, and is reported by takeDroppedLandmarks().
// Also keeps the chosen foot side and the pose the alignment commands brought the foot into.
// Every change publishes InsolesLandmarksChangedEvent. Nothing is persisted.
// Reads cost one cell evaluation; a re-snap builds one cell locator for all slots.
// GUI thread only; the module and the bus must outlive the store.
class FootLandmarkStore : public trimlines::IFootLandmarkStore {
public:
    FootLandmarkStore(mesh::IMeshModule& meshModule, core::EventBus& bus);
    ~FootLandmarkStore() override;
    FootLandmarkStore(const FootLandmarkStore&) = delete;
    FootLandmarkStore& operator=(const FootLandmarkStore&) = delete;

    // Follows every replacement of the working surface; called again, it replaces the
    // subscription.
    void subscribeEvents();

    // Snaps the point onto the working surface (the cell hint first when valid) and stores
    // it; false and nothing published for an index outside 0..8, no working surface or a
    // failed snap.
    bool placeLandmark(int landmark, const core::Vec3& worldPoint, std::int64_t cellHint);
    void clear();
    bool hasLandmark(int landmark) const;
    int requiredLandmarkCount() const;
    std::optional<core::Vec3> landmarkPosition(int landmark) const;
    geometry::insoles::FootLandmarkSet collectFootLandmarks() const;
    const LandmarkSlot& slot(int landmark) const;

    // Heel, first and fifth metatarsal heads; up towards +Z once aligned, else towards the
    // surface's centroid.
    std::optional<geometry::insoles::FootFrame> footFrame() const;

    geometry::insoles::InsolesFootSide footSide() const { return footSide_; }
    void setFootSide(geometry::insoles::InsolesFootSide side);
    FootPose footPose() const { return pose_; }
    void setFootPose(FootPose pose);

    // The working surface, or null when there is none or it has no cells.
    vtkPolyData* defaultMesh() const;

    // Re-reads the landmarks from the working surface (handler of DefaultMeshSurfaceReplacedEvent).
    // A landmark taken off by a cut comes back as it was when the very surface it was placed
    // on returns (an undone crop); landmarks placed since stay as they are.
    void syncToMesh();
    // Landmarks the last re-snaps took off because they would have moved too far; emptied.
    std::vector<int> takeDroppedLandmarks();

    // For the insole outline.
    std::optional<geometry::insoles::FootFrame> computeFootFrame() const override { return footFrame(); }
    geometry::trimlines::FootPoint landmark(int index) const override;

private:
    bool snap(vtkPolyData* mesh, const core::Vec3& p, std::int64_t cellHint, LandmarkSlot& out) const;
    std::optional<core::Vec3> evaluate(const LandmarkSlot& slot) const;
    void restoreFromEarlierSurface(vtkPolyData* mesh, std::uint64_t fingerprint);
    void publishChanged();

    mesh::IMeshModule& meshModule_;
    core::EventBus& bus_;
    std::array<LandmarkSlot, geometry::insoles::kLandmarkCount> slots_{};
    std::int64_t recordedCellCount_ = -1;
    std::int64_t recordedPointCount_ = -1;
    // The surfaces the landmarks stood on before the last re-snaps, newest last, with the
    // landmarks as they were there.
    struct EarlierSurface {
        std::uint64_t fingerprint = 0;
        std::array<LandmarkSlot, geometry::insoles::kLandmarkCount> landmarks{};
    };
    std::uint64_t recordedFingerprint_ = 0;
    std::vector<EarlierSurface> earlierSurfaces_;
    geometry::insoles::InsolesFootSide footSide_ = geometry::insoles::FootRight;
    FootPose pose_;
    std::vector<int> dropped_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::insoles
