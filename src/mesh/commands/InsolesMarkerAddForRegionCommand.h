#pragma once

#include "core/commands/ICommand.h"

#include <cstdint>

namespace fendral::mesh {
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Adds one marker sphere (radius 4) of the insoles region selection under the next free
// id of the mesh model's second marker handler. GUI thread only.
class InsolesMarkerAddForRegionCommand : public core::ICommand {
public:
    static constexpr double kMarkerRadius = 4.0;

    // scene may be null.
    InsolesMarkerAddForRegionCommand(MarkerHandler* markers, fendral::mesh::ISceneView* scene, double x, double y,
                                     double z);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return markerId_ >= 0; }

private:
    void addMarker(double radius);

    MarkerHandler* markers_;
    fendral::mesh::ISceneView* scene_;
    double position_[3];
    double radiusUsed_ = kMarkerRadius;
    std::int32_t markerId_ = -1;
};

} // namespace fendral::mesh
