#pragma once

// One step of the helmet design pipeline as one entry of the history: the named meshes it
// made (shown or kept hidden), the per-point arrays it wrote on the helmet target and the
// design session's stages. The first execute installs the step's result and lets the step
// write the session; undo puts back the meshes, arrays and session stages of before; redo
// those of after. Every run ends with the step's announcement (undo true for an undo).
// The scene shows the recorded surfaces themselves, not copies: a surface handed to the
// command is not edited afterwards, by its maker or by what later reads it from the scene.
// GUI thread only.

#include "core/commands/ICommand.h"
#include "mesh/MeasuredCrossings.h"
#include "tools/helmet/DesignSnapshot.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class vtkDataArray;
class vtkPolyData;

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::helmet {

namespace session {
class DesignSession;
} // namespace session

struct StageSurface {
    StageSurface(std::string meshName, vtkSmartPointer<vtkPolyData> madeSurface, bool isShown = true,
                 mesh::MeasuredCrossings counted = {})
        : name(std::move(meshName))
        , surface(std::move(madeSurface))
        , shown(isShown)
        , crossings(counted)
    { }

    std::string name;
    vtkSmartPointer<vtkPolyData> surface; // null: the mesh is removed
    bool shown = true;
    // Carried to the mesh record when the step counted them.
    mesh::MeasuredCrossings crossings;
};

class HelmetStageCommand : public core::ICommand {
public:
    HelmetStageCommand(std::string name, session::DesignSession& design, mesh::IMeshModule* meshModule,
                       mesh::ISceneView* view);

    // Meshes the step makes (or withdraws: a null surface); their present state is what the
    // undo puts back.
    void setSurfaces(std::vector<StageSurface> after);
    // Arrays the step writes on the target (replacing arrays of the same names); the
    // target's present arrays of those names are remembered for the undo.
    void setTargetArrays(vtkSmartPointer<vtkPolyData> target, std::vector<vtkSmartPointer<vtkDataArray>> after);
    // Writes the step's outcome into the design session on the first execute.
    void setSessionWriter(std::function<void(session::DesignSession&)> write) { writeSession_ = std::move(write); }
    void setAnnouncement(std::function<void(bool undo)> announce) { announce_ = std::move(announce); }

    void execute() override;
    void undo() override;
    void redo() override;
    std::string name() const override { return name_; }

private:
    void installSurfaces(const std::vector<StageSurface>& surfaces);
    void installArrays(const std::vector<vtkSmartPointer<vtkDataArray>>& arrays);

    std::string name_;
    session::DesignSession& design_;
    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* view_;
    std::vector<StageSurface> before_;
    std::vector<StageSurface> after_;
    vtkSmartPointer<vtkPolyData> target_;
    std::vector<std::string> arrayNames_;
    std::vector<vtkSmartPointer<vtkDataArray>> arraysBefore_;
    std::vector<vtkSmartPointer<vtkDataArray>> arraysAfter_;
    std::function<void(session::DesignSession&)> writeSession_;
    std::function<void(bool undo)> announce_;
    session::HelmetDesignCheckpoint sessionBefore_;
    session::HelmetDesignCheckpoint sessionAfter_;
    bool executed_ = false;
};

} // namespace fendral::tools::helmet
