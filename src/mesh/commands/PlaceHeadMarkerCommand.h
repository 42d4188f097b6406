#pragma once

#include "core/commands/ICommand.h"

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh {
class HeadMarkerHandler;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Places (or replaces) the head landmark of one type at a surface point; undo brings the
// replaced marker back with its exact shape. Redo places again, taking a fresh copy of
// whatever marker of the type exists then. GUI thread only.
class PlaceHeadMarkerCommand : public core::ICommand {
public:
    PlaceHeadMarkerCommand(HeadMarkerHandler* markers, fendral::mesh::ISceneView* scene, std::int32_t markerType,
                           double x, double y, double z);

    void execute() override;
    void undo() override;
    // Nothing happens without a handler or for type 6, and such a command stays out of
    // the history.
    bool succeeded() const override { return ran_; }
    std::string name() const override { return "PLACE_HEAD_MARKER"; }
    QJsonObject toJson() const override;

private:
    void render();

    HeadMarkerHandler* markers_;
    fendral::mesh::ISceneView* scene_;
    std::int32_t markerType_;
    double position_[3];
    bool hadPrevious_ = false;
    std::int32_t previousType_ = 6;
    vtkSmartPointer<vtkPolyData> previousShape_;
    bool ran_ = false;
};

} // namespace fendral::mesh
