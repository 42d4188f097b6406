/*
 * Makes one step's named surfaces, its arrays on the target and the design session's state change
 * together as a single history entry. The setters record the state they find when called, so they
 * have to run before the first execute, which would otherwise leave its own result as the state to
 * go back to. Session state is kept as two checkpoints taken around the session writer: undo
 * restores the first, a repeated execute the second.
 */
#include "tools/helmet/HelmetStageCommand.h"

#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"

#include <vtkActor.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cstddef>
#include <utility>

namespace fendral::tools::helmet {

HelmetStageCommand::HelmetStageCommand(std::string name, session::DesignSession& design, mesh::IMeshModule* meshModule,
                                       mesh::ISceneView* view)
    : name_(std::move(name))
    , design_(design)
    , meshModule_(meshModule)
    , view_(view)
{ }

// Builds one earlier state per new one, in the same order, because undo pairs the two lists by
// index. A name without a mesh gets an entry with a null surface, which an install reads as "take
// this name out".
void HelmetStageCommand::setSurfaces(std::vector<StageSurface> after)
{
    mesh::MeshHandler* meshes = meshModule_ ? meshModule_->meshHandler() : nullptr;
    before_.clear();
    for (const StageSurface& made : after) {
        StageSurface previous{made.name, nullptr, made.shown};
        if (mesh::Mesh* present = meshes ? meshes->getMesh(made.name) : nullptr) {
            previous.surface = present->polyData;
            previous.crossings = present->crossings;
            previous.shown = view_ && present->actor ? view_->hasProp(present->actor) : made.shown;
        }
        before_.push_back(std::move(previous));
    }
    after_ = std::move(after);
}

void HelmetStageCommand::setTargetArrays(vtkSmartPointer<vtkPolyData> target,
                                         std::vector<vtkSmartPointer<vtkDataArray>> after)
{
    target_ = std::move(target);
    arrayNames_.clear();
    arraysBefore_.clear();
    for (const vtkSmartPointer<vtkDataArray>& array : after) {
        const std::string arrayName = array && array->GetName() ? array->GetName() : "";
        arrayNames_.push_back(arrayName);
        // Null when the target has no array of that name yet; undo then just removes the new one.
        // A present array is kept alive by the list while it is off the target.
        vtkDataArray* present = target_ ? target_->GetPointData()->GetArray(arrayName.c_str()) : nullptr;
        arraysBefore_.push_back(present);
    }
    arraysAfter_ = std::move(after);
}

void HelmetStageCommand::installSurfaces(const std::vector<StageSurface>& surfaces)
{
    mesh::MeshHandler* meshes = meshModule_ ? meshModule_->meshHandler() : nullptr;
    if (!meshes) {
        return;
    }
    for (const StageSurface& state : surfaces) {
        // The actor is reached through the mesh, so it leaves the view before the mesh leaves the
        // model; the other way round it could no longer be looked up here.
        if (mesh::Mesh* present = meshes->getMesh(state.name)) {
            if (view_ && present->actor) {
                view_->removeProp(present->actor);
            }
            meshes->removeMesh(state.name);
        }
        if (!state.surface) {
            continue;
        }
        // The scene draws the history's own surface: the steps that follow make new surfaces
        // rather than edit it, so one copy serves the view, the undo and the redo.
        mesh::Mesh* installed = meshes->shareMesh(state.name, state.surface);
        installed->crossings = state.crossings;
        if (view_ && installed->actor && state.shown) {
            view_->addProp(installed->actor);
        }
    }
    if (view_) {
        view_->render();
    }
}

void HelmetStageCommand::installArrays(const std::vector<vtkSmartPointer<vtkDataArray>>& arrays)
{
    if (!target_) {
        return;
    }
    vtkPointData* data = target_->GetPointData();
    for (std::size_t i = 0; i < arrayNames_.size(); ++i) {
        // Removing first lets a null entry mean "absent". The list passed in must run parallel to
        // the names, as both kept lists do.
        data->RemoveArray(arrayNames_[i].c_str());
        if (arrays[i]) {
            data->AddArray(arrays[i]);
        }
    }
    target_->Modified();
}

void HelmetStageCommand::execute()
{
    installSurfaces(after_);
    installArrays(arraysAfter_);
    // The session writer runs once, with the new surfaces and arrays already installed. A redo
    // restores the recorded outcome instead of computing it again, so it ends in the same session
    // state as the first run.
    if (!executed_) {
        sessionBefore_ = design_.captureCheckpoint();
        if (writeSession_) {
            writeSession_(design_);
        }
        sessionAfter_ = design_.captureCheckpoint();
        executed_ = true;
    } else {
        design_.restoreCheckpoint(sessionAfter_);
    }
    // Comes last, when surfaces, arrays and session agree again; the argument is false going
    // forward and true for an undo.
    if (announce_) {
        announce_(false);
    }
}

void HelmetStageCommand::undo()
{
    // A surface the run found absent and only withdrew was not touched by it: its undo leaves
    // alone what a later step (of another history) made under that name.
    std::vector<StageSurface> restored;
    // With earlier surfaces {none, A, none} and later ones {none, B, C}, the first entry is
    // skipped, the second gets A back and the third is kept although its earlier surface is null,
    // so that C is taken out.
    for (std::size_t i = 0; i < before_.size(); ++i) {
        if (before_[i].surface || after_[i].surface) {
            restored.push_back(before_[i]);
        }
    }
    installSurfaces(restored);
    installArrays(arraysBefore_);
    design_.restoreCheckpoint(sessionBefore_);
    if (announce_) {
        announce_(true);
    }
}

void HelmetStageCommand::redo()
{
    execute();
}

} // namespace fendral::tools::helmet
