#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/commands/AlignmentSnapshots.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <map>

class vtkPolyData;

namespace fendral::mesh {
class HeadMarkerHandler;
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// One history entry for a whole alignment history that was replayed directly: it is
// pushed, never executed (execute does nothing), and its undo and redo move the mesh, the
// head markers and the body preview between the states before and after the replay.
// GUI thread only.
class BaselineAlignmentCommand : public core::ICommand {
public:
    using MarkerPositions = std::map<std::int32_t, std::array<double, 3>>;

    BaselineAlignmentCommand(IMeshModule* module, HeadMarkerHandler* markers, fendral::mesh::ISceneView* scene,
                             BodyPreview* bodyPreview, vtkSmartPointer<vtkPolyData> meshBefore,
                             vtkSmartPointer<vtkPolyData> meshAfter, HeadMarkerShapes shapesBefore,
                             HeadMarkerShapes shapesAfter, MarkerPositions positionsBefore,
                             vtkSmartPointer<vtkPolyData> previewBefore, vtkSmartPointer<vtkPolyData> previewAfter);

    void execute() override { }
    void undo() override;
    void redo() override;
    std::size_t historyBytes() const override
    {
        return keptBytes({meshBefore_.Get(), meshAfter_.Get(), previewBefore_.Get(), previewAfter_.Get()});
    }
    std::string name() const override { return "BASELINE_ALIGNMENT"; }

private:
    void hideMarkerOfType(std::int32_t type);
    void restoreMesh(vtkPolyData* snapshot);
    void render();

    IMeshModule* module_;
    HeadMarkerHandler* markers_;
    fendral::mesh::ISceneView* scene_;
    BodyPreview* bodyPreview_;
    vtkSmartPointer<vtkPolyData> meshBefore_;
    vtkSmartPointer<vtkPolyData> meshAfter_;
    HeadMarkerShapes shapesBefore_;
    HeadMarkerShapes shapesAfter_;
    MarkerPositions positionsBefore_;
    vtkSmartPointer<vtkPolyData> previewBefore_;
    vtkSmartPointer<vtkPolyData> previewAfter_;
};

} // namespace fendral::mesh
