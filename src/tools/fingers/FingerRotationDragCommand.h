#pragma once

#include "core/commands/ICommand.h"
#include "geometry/fingers/SegmentRotationGeometry.h"
#include "mesh/KeptBytes.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::fingers {

class FingerRotationHandler;

// One finger rotation step ("APPLY_FINGER_ROTATION"), recorded after the mesh already holds
// it: undo and redo copy the points and normals of the copy before or after back into the
// working mesh and give the handler its records. When the working mesh no longer has the
// copy's point count (a crop or remesh came since), nothing is restored: putting the whole
// older surface back would throw the later work away; the user is told instead.
// The handler belongs to the same workspace. GUI thread only.
class FingerRotationDragCommand : public core::ICommand {
public:
    FingerRotationDragCommand(FingerRotationHandler* handler, mesh::IMeshModule* meshModule,
                              mesh::ISceneView* sceneView, core::EventBus* bus, vtkSmartPointer<vtkPolyData> before,
                              geometry::fingers::SegmentRotationTable beforeStates, vtkSmartPointer<vtkPolyData> after,
                              geometry::fingers::SegmentRotationTable afterStates);

    void execute() override { }
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override;
    std::string name() const override { return "APPLY_FINGER_ROTATION"; }

private:
    void restore(vtkPolyData* copy, const geometry::fingers::SegmentRotationTable& states);

    FingerRotationHandler* handler_ = nullptr;
    mesh::IMeshModule* meshModule_ = nullptr;
    mesh::ISceneView* sceneView_ = nullptr;
    core::EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> before_;
    vtkSmartPointer<vtkPolyData> after_;
    geometry::fingers::SegmentRotationTable beforeStates_;
    geometry::fingers::SegmentRotationTable afterStates_;
};

// Copies the points (and float normals of equal count) of the copy into the mesh; false and
// nothing changed when the point counts differ.
bool copyPointsAndNormals(vtkPolyData* copy, vtkPolyData* mesh);

} // namespace fendral::tools::fingers
