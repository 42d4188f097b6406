#pragma once

#include "core/commands/ICommand.h"
#include "mesh/commands/IInsolesShellCreatorService.h"

#include <functional>
#include <memory>
#include <string>

namespace fendral::mesh {
class IMeshModule;
class Mesh;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// Builds the insole shell from the source mesh into the target mesh (normally "default"
// into "insoles_shell"), taking the source's look. The result callback hears once per
// execute whether a shell was built, also when the service throws (then before the
// exception leaves execute); a command that built nothing stays out of the history.
// Undo shows the previous shell again, or removes the target when there was none.
// GUI thread only.
class ApplyInsolesShellCommand : public core::ICommand {
public:
    ApplyInsolesShellCommand(IMeshModule* module, fendral::mesh::ISceneView* scene,
                             IInsolesShellCreatorService* service, InsolesShellParameters parameters,
                             std::string sourceName, std::string targetName);

    void setResultCallback(std::function<void(bool built)> callback) { resultCallback_ = std::move(callback); }

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return built_; }

private:
    void buildShell();
    void showTarget(const Mesh& mesh);

    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    IInsolesShellCreatorService* service_;
    InsolesShellParameters parameters_;
    std::string sourceName_;
    std::string targetName_;
    bool built_ = false;
    std::function<void(bool)> resultCallback_;
    bool targetExistedBefore_ = false;
    std::shared_ptr<Mesh> meshBefore_;
    std::shared_ptr<Mesh> meshAfter_;
};

} // namespace fendral::mesh
