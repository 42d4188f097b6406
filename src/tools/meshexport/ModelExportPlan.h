#pragma once

#include "mesh/ExportGate.h"

#include <QString>

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>

class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class MeshHandler;
} // namespace fendral::mesh

namespace fendral::geometry::surface {
class IExportStrategy;
} // namespace fendral::geometry::surface

namespace fendral::tools::meshexport {

// What the export step of a product writes, decided at the click from what the product
// declares (its name and CNC mode) and the meshes it holds.
struct ModelExportPlan {
    // The reason the product exports nothing from here (the helmet shell leaves from its
    // validation step); null otherwise.
    const char* refusalKey = nullptr;
    // The working mesh, or the insole shell for "Insoles" when it has points.
    std::string meshName = "default";
    // What is written: that mesh, or the insole's top and shell closed into one solid; null
    // when the product has no such mesh.
    vtkSmartPointer<vtkPolyData> surface;
    // A device (limb shell, splint, AFO, insole) is one closed, outward solid; the other
    // products' models (a head scan, a generic scan) are described, not refused.
    mesh::ExportExpectations expected;
    // The crossing pairs the mesh's record carries (they hold only for that very surface).
    mesh::MeasuredCrossings crossings;
    // The watertight repair the product asks for before the write, when offered; null when
    // the surface is written as it is.
    std::shared_ptr<geometry::surface::IExportStrategy> repair;
    // The separate pieces that repair drops.
    int droppedPieces = 0;
};

// Reads the meshes only. offerRepair false plans the write of a surface the repair already
// ran on (or was declined for). GUI thread (the meshes are the scene's).
ModelExportPlan planModelExport(const QString& productName, bool cncMode, mesh::MeshHandler* meshes,
                                bool offerRepair = true);

// Runs the plan's watertight repair on the working mesh in the background as one command of
// the history, then done(succeeded, separate pieces it dropped) on the GUI thread. GUI thread.
void repairBeforeExport(core::CommandManager& commands, mesh::IMeshModule* meshModule, mesh::ISceneView* sceneView,
                        core::EventBus* bus, std::shared_ptr<geometry::surface::IExportStrategy> repair,
                        std::function<void(bool succeeded, int droppedPieces)> done);

// A raw export (the VTP page, a scan as it was taken): described by the gate, never refused.
mesh::ExportExpectations asTakenExpectations();

} // namespace fendral::tools::meshexport
