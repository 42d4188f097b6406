#pragma once

#include "core/commands/ICommand.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::workspace {

class IPrincipalAxesAligner;

// Turns a mesh to its principal axes through the alignment tool, keeping exact copies of
// the points before and after so that undo and redo restore them bit for bit. Each
// snapshot costs a deep copy of the mesh. GUI thread only.
class AlignmentCommand : public core::ICommand {
public:
    AlignmentCommand(IPrincipalAxesAligner* aligner, vtkSmartPointer<vtkPolyData> polyData);
    ~AlignmentCommand() override;

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return executed_; }
    std::string name() const override { return "ALIGNMENT"; }
    std::string category() const override { return {}; }
    QJsonObject toJson() const override { return {}; }

private:
    IPrincipalAxesAligner* aligner_ = nullptr;
    vtkSmartPointer<vtkPolyData> polyData_;
    vtkSmartPointer<vtkPolyData> before_;
    vtkSmartPointer<vtkPolyData> after_;
    bool executed_ = false;
};

} // namespace fendral::workspace
