#pragma once

#include "core/commands/IBackgroundCommand.h"
#include "geometry/surface/SmoothingParams.h"
#include "geometry/surface/SmoothingService.h"
#include "tools/WorkingSurfaceUndo.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::surface {

// Smooths the working mesh in the background with the given smoother and parameters. One
// deep copy is taken on the GUI thread for the worker to smooth in place, and the smoothed
// copy itself becomes the mesh's polydata. For undo and redo only the replaced points (and
// data that differ) are kept while the cells stay the same (see WorkingSurfaceUndo); undo
// and redo exchange states without copying and restore them exactly.
class SmoothingCommand : public core::IBackgroundCommand {
public:
    SmoothingCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                     std::unique_ptr<geometry::surface::SmoothingService> smoother,
                     const geometry::surface::SmoothingParams& parameters, core::EventBus* bus);
    ~SmoothingCommand() override;

    // Throw, leaving the mesh alone, when the surface shown is no longer the one this run left.
    void undo() override;
    void redo() override;
    bool succeeded() const override { return succeededFlag; }
    std::size_t historyBytes() const override { return surfaces.bytes(); }
    std::string name() const override { return "SMOOTHING"; }

    bool prepareForeground() override;
    void computeBackground() override;
    void finishForeground() override;
    std::string busyMessage() const override;

private:
    mesh::IMeshModule* meshModule = nullptr;
    fendral::mesh::ISceneView* sceneView = nullptr;
    core::EventBus* bus = nullptr;
    std::unique_ptr<geometry::surface::SmoothingService> smoother;
    geometry::surface::SmoothingParams parameters;
    bool succeededFlag = false;
    WorkingSurfaceUndo surfaces;
    vtkSmartPointer<vtkPolyData> workingPolyData;
};

} // namespace fendral::tools::surface
