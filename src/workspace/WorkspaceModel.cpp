#include "workspace/WorkspaceModel.h"

namespace fendral::workspace {

WorkspaceModel::WorkspaceModel(QObject* parent, bool trainingCase)
    : QObject(parent)
    , trainingCase_(trainingCase)
{ }

QString WorkspaceModel::currentStepKey() const
{
    if (currentStep_ < 0 || currentStep_ >= stepKeys_.size())
        return {};
    return stepKeys_.at(currentStep_);
}

void WorkspaceModel::setDarkMode(bool enabled)
{
    if (darkMode_ == enabled)
        return;
    darkMode_ = enabled;
    emit darkModeChanged();
}

void WorkspaceModel::setWorkspaceName(const QString& name)
{
    if (workspaceName_ == name)
        return;
    workspaceName_ = name;
    emit workspaceNameChanged();
}

void WorkspaceModel::setStepNames(const QStringList& names)
{
    if (stepNames_ == names)
        return;
    stepNames_ = names;
    emit stepNamesChanged();
    emit stepCountChanged();
    emit canGoNavChanged();
    if (currentStep_ != 0 && !names.isEmpty() && currentStep_ >= names.size())
        moveTo(0);
}

void WorkspaceModel::setStepDescriptions(const QStringList& descriptions)
{
    if (stepDescriptions_ == descriptions)
        return;
    stepDescriptions_ = descriptions;
    emit stepDescriptionsChanged();
}

void WorkspaceModel::nextStep()
{
    if (currentStep_ >= stepCount() - 1)
        return;
    moveTo(currentStep_ + 1);
}

void WorkspaceModel::prevStep()
{
    if (currentStep_ <= 0)
        return;
    moveTo(currentStep_ - 1);
}

void WorkspaceModel::gotoStep(int step)
{
    if (step < 0 || step >= stepCount() || step == currentStep_)
        return;
    moveTo(step);
}

bool WorkspaceModel::canGoPrev() const
{
    return currentStep_ > 0;
}

bool WorkspaceModel::canGoNext() const
{
    return currentStep_ < stepCount() - 1;
}

void WorkspaceModel::resetToFirstStep()
{
    if (stepCount() == 0 || currentStep_ == 0)
        return;
    moveTo(0);
}

void WorkspaceModel::requestHelp()
{
    emit helpRequested();
}

void WorkspaceModel::requestUndo()
{
    emit undoRequested();
}

void WorkspaceModel::requestRedo()
{
    emit redoRequested();
}

void WorkspaceModel::moveTo(int step)
{
    currentStep_ = step;
    emit currentStepChanged();
    emit stepChanged(step);
    emit canGoNavChanged();
}

} // namespace fendral::workspace
