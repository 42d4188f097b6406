/*
 * Runs the alignment once and afterwards moves between two stored copies of the mesh, so redo
 * never calls the aligner again.
 */
#include "workspace/AlignmentCommand.h"

#include "workspace/IPrincipalAxesAligner.h"

#include <vtkPolyData.h>

namespace fendral::workspace {

namespace {

vtkSmartPointer<vtkPolyData> deepCopyOf(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

} // namespace

AlignmentCommand::AlignmentCommand(IPrincipalAxesAligner* aligner, vtkSmartPointer<vtkPolyData> polyData)
    : aligner_(aligner)
    , polyData_(std::move(polyData))
{ }

AlignmentCommand::~AlignmentCommand() = default;

void AlignmentCommand::execute()
{
    if (!aligner_ || !polyData_)
        return;
    // Must precede the aligner's work, which changes polyData_ in place.
    before_ = deepCopyOf(polyData_);
    aligner_->activate();
    if (aligner_->isActive())
        aligner_->applyPrincipalAxesAlignment(polyData_);
    after_ = deepCopyOf(polyData_);
    executed_ = true;
    polyData_->Modified();
}

void AlignmentCommand::undo()
{
    if (!executed_ || !before_)
        return;
    // Copying into the existing object keeps the pointer valid for others who hold this mesh.
    // Before a completed execute, undo does nothing.
    polyData_->DeepCopy(before_);
    polyData_->Modified();
}

void AlignmentCommand::redo()
{
    if (!executed_ || !after_)
        return;
    polyData_->DeepCopy(after_);
    polyData_->Modified();
}

} // namespace fendral::workspace
