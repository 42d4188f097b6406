/*
 * Two undo steps that work in different ways. The mesh command acts itself: execute installs the
 * new surface and keeps copies of the follower from before and after, and undo and redo then
 * switch surface, follower and pose state in that order. The design command holds two whole
 * designs and only publishes one of them, leaving the change to whoever listens on the bus. Both
 * report through succeeded() whether there was a change to record.
 */
#include "tools/scoliosis/ScoliosisCommands.h"

#include "core/events/EventBus.h"
#include "mesh/BodyPreview.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/Mesh.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <stdexcept>
#include <utility>

namespace fendral::scoliosis {

namespace {

bool followerShown(const mesh::BodyPreview* follower)
{
    return follower && follower->shown && follower->polyData;
}

} // namespace

ScoliosisMeshCommand::ScoliosisMeshCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene,
                                           mesh::BodyPreview* follower, vtkSmartPointer<vtkPolyData> newPolyData,
                                           vtkSmartPointer<vtkTransform> transform, std::string name,
                                           core::EventBus* bus)
    : meshModule_(meshModule)
    , scene_(scene)
    , follower_(follower)
    , newPolyData_(std::move(newPolyData))
    , transform_(std::move(transform))
    , name_(std::move(name))
    , bus_(bus)
{ }

ScoliosisMeshCommand::~ScoliosisMeshCommand() = default;

// Call this before the first undo. execute never calls the restore hook, so the caller brings in
// the pose that belongs to the new surface; the later state is used by redo alone.
void ScoliosisMeshCommand::setPoseStates(ScoliosisPoseState before, ScoliosisPoseState after, PoseRestore restore)
{
    poseBefore_ = std::move(before);
    poseAfter_ = std::move(after);
    restore_ = std::move(restore);
    hasPoseStates_ = true;
}

void ScoliosisMeshCommand::setFollower(vtkPolyData* source)
{
    if (!followerShown(follower_) || !source) {
        return;
    }
    // The copy goes into the existing object, so whatever already refers to this polyData, such as
    // a mapper, shows the new points without being reconnected.
    follower_->polyData->DeepCopy(source);
    follower_->polyData->Modified();
    if (follower_->mapper) {
        follower_->mapper->Modified();
    }
}

void ScoliosisMeshCommand::execute()
{
    executed_ = false;
    mesh::Mesh* working = tools::findWorkingMesh(meshModule_);
    if (!working || !working->polyData || !newPolyData_) {
        return;
    }
    // The new surface is handed over here, so a second execute finds none, changes nothing and
    // leaves succeeded() false; redo is the way to repeat the step.
    surfaces_.install(*working, std::move(newPolyData_), scene_, bus_);
    newPolyData_ = nullptr;
    if (followerShown(follower_) && transform_) {
        // Without a shown follower or a transform both copies stay null, and setFollower then
        // ignores them on undo and redo.
        followerBefore_ = mesh::deepCopyPolyData(follower_->polyData);
        auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        filter->SetInputData(followerBefore_);
        filter->SetTransform(transform_);
        filter->Update();
        followerAfter_ = mesh::deepCopyPolyData(filter->GetOutput());
        setFollower(followerAfter_);
    }
    executed_ = true;
}

void ScoliosisMeshCommand::undo()
{
    mesh::Mesh* working = tools::findWorkingMesh(meshModule_);
    // Undo acts only while the result is showing, so a second undo in a row does nothing; redo has
    // the opposite condition.
    if (!working || !surfaces_.holdsState() || !surfaces_.showsResult()) {
        return;
    }
    // The surface goes first: if it cannot be set back, the throw leaves follower and pose
    // untouched.
    if (!surfaces_.undo(*working, scene_, bus_)) {
        throw std::runtime_error("the working surface is no longer the one this step left");
    }
    setFollower(followerBefore_);
    if (hasPoseStates_ && restore_) {
        restore_(poseBefore_);
    }
}

void ScoliosisMeshCommand::redo()
{
    mesh::Mesh* working = tools::findWorkingMesh(meshModule_);
    if (!working || !surfaces_.holdsState() || surfaces_.showsResult()) {
        return;
    }
    if (!surfaces_.redo(*working, scene_, bus_)) {
        throw std::runtime_error("the working surface is no longer the one this step was undone to");
    }
    setFollower(followerAfter_);
    if (hasPoseStates_ && restore_) {
        restore_(poseAfter_);
    }
}

ScoliosisDesignCommand::ScoliosisDesignCommand(BraceDesign before, BraceDesign after, core::EventBus* bus)
    : before_(std::move(before))
    , after_(std::move(after))
    , bus_(bus)
{ }

void ScoliosisDesignCommand::announce(const BraceDesign& design)
{
    if (bus_) {
        bus_->publish(ScoliosisDesignApplyEvent{design});
    }
}

void ScoliosisDesignCommand::execute()
{
    announce(after_);
}

void ScoliosisDesignCommand::undo()
{
    announce(before_);
}

void ScoliosisDesignCommand::redo()
{
    announce(after_);
}

bool ScoliosisDesignCommand::succeeded() const
{
    // Compares the two designs only, so it gives the same answer before execute and without a bus.
    return !(before_ == after_);
}

} // namespace fendral::scoliosis
