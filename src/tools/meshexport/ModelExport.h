#pragma once

#include "mesh/MeshQuickSaveService.h"
#include "tools/meshexport/ExportDialogs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::workspace {
class ToolContainer;
} // namespace fendral::workspace

namespace fendral::tools::meshexport {

// What one export of the export step works with.
struct ModelExportDeps {
    core::EventBus* bus = nullptr;
    QPointer<QWidget> dialogParent;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    // Announces written files; may be null.
    mesh::MeshFileStore* fileStore = nullptr;
    core::CommandManager* commands = nullptr;
    // The workspace's tools: the raw VTP export writes the regions selected on the scan.
    workspace::ToolContainer* tools = nullptr;
    QString productName;
    bool cncMode = false;
    ExportDialogs dialogs;
    // Whose export service writes the file (MeshExportService::of), which writes one file at
    // a time; nothing is written without one. When it is destroyed meanwhile the file is
    // still written, but not announced.
    QPointer<QObject> jobOwner;
};

// The model export of the export step. What it writes comes from the product
// (planModelExport); the file is asked for and written through askAndWrite, without waiting
// for the write. A device that fails the gate is written only after the user confirms the
// listed failures; the saved hint names what the gate measured and a failed write is shown
// in a box. A product that must be watertight asks first, saying how many separate pieces
// the repair will drop, and repairs in the background before exporting. GUI thread.
void exportModel(const ModelExportDeps& deps);

// The raw VTP export: the regions selected on the scan when there are any, else the working
// mesh as it is, described by the gate and never refused. GUI thread.
void exportVtp(const ModelExportDeps& deps);

// Quick save's write of surface to path: judged the way the export step would judge it (the
// product's device surface is one closed solid, anything else is described as it is), written
// only once it passes or the user confirms the listed failures, read back, and announced.
// Waits for the write, processing events meanwhile. Uses bus, meshModule, fileStore,
// productName, dialogs and jobOwner of deps. GUI thread.
mesh::MeshQuickSaveService::WriteOutcome quickSaveThroughTheGate(const ModelExportDeps& deps, const QString& path,
                                                                 vtkPolyData* surface);

} // namespace fendral::tools::meshexport
