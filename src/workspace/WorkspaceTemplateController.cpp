/*
 * Translates between the string step keys a tour uses and the integer step indexes of the
 * workspace's model. The step lookups share indexOf, whose -1 covers both an unknown key and a
 * workspace that is gone, so a non-negative index also shows the pointer was set.
 */
#include "workspace/WorkspaceTemplateController.h"

#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <QRegularExpression>

#include <algorithm>

namespace fendral::workspace {

WorkspaceTemplateController::WorkspaceTemplateController(WorkspaceTemplate* workspace)
    : workspace_(workspace)
{ }

std::string WorkspaceTemplateController::workspaceKey()
{
    return workspace_ ? workspace_->productCode().toStdString() : std::string();
}

bool WorkspaceTemplateController::gotoStep(const std::string& stepKey)
{
    const int index = indexOf(stepKey);
    if (index < 0)
        return false;
    workspace_->model()->gotoStep(index);
    // Success is read back from the model, so a step change it did not carry out gives false. The
    // pointer is tested again in case the workspace went away during the call.
    return workspace_ && workspace_->model()->currentStep() == index;
}

std::string WorkspaceTemplateController::currentStepKey()
{
    return workspace_ ? workspace_->model()->currentStepKey().toStdString() : std::string();
}

bool WorkspaceTemplateController::hasStep(const std::string& stepKey)
{
    return indexOf(stepKey) >= 0;
}

std::string WorkspaceTemplateController::prerequisiteFor(const std::string& stepKey)
{
    return workspace_ ? workspace_->auxiliaryText(QString::fromStdString(stepKey)).toStdString() : std::string();
}

std::string WorkspaceTemplateController::stepTitle(const std::string& stepKey)
{
    const int index = indexOf(stepKey);
    if (index < 0)
        return stepKey;
    // Digits count as a number only with a dot after them, so "3D view" stays whole.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*\\d+\\.\\s*"));
    QString title = workspace_->model()->stepNames().at(index);
    title.remove(leadingNumber);
    return title.isEmpty() ? stepKey : title.toStdString();
}

int WorkspaceTemplateController::indexOf(const std::string& stepKey) const
{
    if (!workspace_)
        return -1;
    const QString key = QString::fromStdString(stepKey);
    const QStringList& keys = workspace_->stepKeys();
    // Bounded by the shorter of the two, so an index found is valid for both the keys and the
    // model.
    const int count = std::min(workspace_->model()->stepCount(), static_cast<int>(keys.size()));
    for (int i = 0; i < count; ++i)
        if (keys.at(i) == key)
            return i;
    return -1;
}

} // namespace fendral::workspace
