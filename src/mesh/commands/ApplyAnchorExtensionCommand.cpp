/*
 * Appends the block and shell surfaces to the working mesh and swaps the result in and out for
 * undo and redo. execute keeps a Mesh copy of the state before and the merged surface; undo and
 * redo only put one of these back through applySurface. A null meshBefore_ or mergedSurface_ means
 * that execute did not get that far, and undo or redo then returns at once. The callback comes
 * last in all three, after the handler and the surface are up to date.
 */
#include "mesh/commands/ApplyAnchorExtensionCommand.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/commands/AnchorExtensionSurfaces.h"
#include "mesh/commands/IAnchorExtensionHandler.h"
#include "mesh/commands/PolyDataSnapshot.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <utility>

namespace fendral::mesh {

namespace {

bool surfaceHasPoints(vtkPolyData* surface)
{
    return surface && surface->GetNumberOfPoints() > 0;
}

} // namespace

ApplyAnchorExtensionCommand::ApplyAnchorExtensionCommand(IAnchorExtensionHandler* handler, IMeshModule* module,
                                                         fendral::mesh::ISceneView* scene,
                                                         vtkSmartPointer<vtkPolyData> blockSurface,
                                                         vtkSmartPointer<vtkPolyData> shellSurface)
    : handler_(handler)
    , module_(module)
    , scene_(scene)
    , blockSurface_(std::move(blockSurface))
    , shellSurface_(std::move(shellSurface))
{ }

void ApplyAnchorExtensionCommand::execute()
{
    const Mesh* working = workingMesh(module_);
    if (!handler_ || !scene_ || !working) {
        return;
    }
    meshBefore_ = std::make_shared<Mesh>(*working);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    // vtkAppendPolyData keeps only the arrays that all its inputs share, so each input needs both
    // the tag and the normals; one input without them would lose them for the whole merged
    // surface.
    append->AddInputData(extractAnchorExtensionPart(withPointNormals(working->polyData), 0));
    // A missing or empty block or shell is left out. Without both, the merged surface is just the
    // scan with its tag.
    if (surfaceHasPoints(blockSurface_)) {
        append->AddInputData(extractAnchorExtensionPart(withPointNormals(blockSurface_), 1));
    }
    if (surfaceHasPoints(shellSurface_)) {
        append->AddInputData(extractAnchorExtensionPart(withPointNormals(shellSurface_), 1));
    }
    append->Update();
    mergedSurface_ = deepCopyPolyData(append->GetOutput());

    handler_->deactivate();
    applySurface(mergedSurface_);
    announceReplaced();
}

void ApplyAnchorExtensionCommand::undo()
{
    if (!meshBefore_ || !module_ || !scene_) {
        return;
    }
    applySurface(meshBefore_->polyData);
    if (handler_) {
        // The preview is rebuilt only after the scan is back in the working mesh, so the handler
        // does not see the merged surface.
        handler_->rebuildPreview();
    }
    announceReplaced();
}

void ApplyAnchorExtensionCommand::redo()
{
    if (!mergedSurface_ || !module_ || !scene_) {
        return;
    }
    if (handler_) {
        handler_->deactivate();
    }
    applySurface(mergedSurface_);
    announceReplaced();
}

void ApplyAnchorExtensionCommand::announceReplaced()
{
    if (surfaceReplaced_) {
        surfaceReplaced_();
    }
}

void ApplyAnchorExtensionCommand::applySurface(vtkPolyData* surface)
{
    Mesh* working = workingMesh(module_);
    if (!working || !working->polyData) {
        return;
    }
    restorePolyData(working->polyData, surface);
    if (working->mapper) {
        working->mapper->SetInputData(working->polyData);
        working->mapper->Update();
    }
    scene_->render();
}

std::size_t ApplyAnchorExtensionCommand::historyBytes() const
{
    // Counts the surfaces the command holds on to, including the block and shell, which stay
    // referenced after the merge.
    return keptBytes({blockSurface_.Get(), shellSurface_.Get(), surfaceOf(meshBefore_.get()), mergedSurface_.Get()});
}

} // namespace fendral::mesh
