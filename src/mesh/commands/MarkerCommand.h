#pragma once

#include "core/commands/ICommand.h"

#include <array>
#include <cstdint>
#include <optional>

namespace fendral::mesh {
class ICropSpline;
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Adds a marker on the surface under the next free id and redraws the crop spline through
// the markers. Its category "marker" lets the history drop it when markers are deleted.
// GUI thread only.
class MarkerCommand : public core::ICommand {
public:
    static constexpr double kMarkerRadius = 4.0;

    // cropSpline may be null.
    MarkerCommand(MarkerHandler* markers, fendral::mesh::ISceneView* scene, ICropSpline* cropSpline,
                  std::optional<std::array<double, 3>> position);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return markerId_ >= 0; }
    std::string name() const override { return "MarkerCommand"; }
    std::string category() const override { return "marker"; }

    std::int32_t markerId() const { return markerId_; }

private:
    void placeMarker(double radius);
    void createMarker();
    void showMarker();
    void refreshSpline();
    void render();

    MarkerHandler* markers_;
    fendral::mesh::ISceneView* scene_;
    ICropSpline* cropSpline_;
    std::optional<std::array<double, 3>> position_;
    std::int32_t markerId_ = -1;
    std::array<double, 3> placedPosition_{0.0, 0.0, 0.0};
    double radius_ = 0.0;
};

} // namespace fendral::mesh
