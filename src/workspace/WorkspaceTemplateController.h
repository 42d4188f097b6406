#pragma once

#include "tutorial/StepActivator.h"

#include <QPointer>

namespace fendral::workspace {

class WorkspaceTemplate;

// Answers the tour's step activator for one product workspace: its product code, its
// workflow steps and their titles, and moves it to a step. Holds only a guarded pointer,
// so once the workspace is gone every answer is empty, false or the step key itself.
// GUI thread only.
class WorkspaceTemplateController : public tutorial::ITutorialWorkspaceController {
public:
    explicit WorkspaceTemplateController(WorkspaceTemplate* workspace);

    std::string workspaceKey() override;
    // False, and the model untouched, for a key the workspace does not have.
    bool gotoStep(const std::string& stepKey) override;
    std::string currentStepKey() override;
    bool hasStep(const std::string& stepKey) override;
    std::string prerequisiteFor(const std::string& stepKey) override;
    // The step's display name without its leading number ("5. Crop" gives "Crop"); the key
    // itself when the workspace lacks the step or the name is only a number.
    std::string stepTitle(const std::string& stepKey) override;

private:
    // The first index below the model's step count whose key matches, or -1.
    int indexOf(const std::string& stepKey) const;

    QPointer<WorkspaceTemplate> workspace_;
};

} // namespace fendral::workspace
