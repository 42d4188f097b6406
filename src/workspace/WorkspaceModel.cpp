/*
 * Holds the current step and the recorded work of a workspace, and tells its listeners about
 * changes. Navigation requests are checked against the number of step names, and forward ones also
 * against failed steps, before moveTo stores the index and emits the signals. Setters return early
 * when nothing changes, so repeated values cause no signals.
 */
#include "workspace/WorkspaceModel.h"

#include "core/i18n/Lang.h"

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
    // With step 5 current and four new names, 5 >= 4 moves back to step 0. An empty list leaves
    // the index alone, so names can be cleared and refilled without losing the step.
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
    // The check includes the current step, so a failure there also holds the user.
    if (const QString blocked = blockedBefore(currentStep_ + 1); !blocked.isEmpty()) {
        emit stepBlocked(blocked);
        return;
    }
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
    if (step > currentStep_) {
        if (const QString blocked = blockedBefore(step); !blocked.isEmpty()) {
            emit stepBlocked(blocked);
            return;
        }
    }
    moveTo(step);
}

bool WorkspaceModel::canGoPrev() const
{
    return currentStep_ > 0;
}

// Failed steps are not considered here; a blocked move is refused only when tried, through
// stepBlocked.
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

void WorkspaceModel::setTracksStepWork(bool tracks)
{
    if (tracksStepWork_ == tracks)
        return;
    tracksStepWork_ = tracks;
    emit stepStatesChanged();
}

QStringList WorkspaceModel::stepStates() const
{
    QStringList states;
    states.reserve(stepKeys_.size());
    for (const QString& key : stepKeys_)
        states << (failed_.contains(key) ? QStringLiteral("failed")
                   : done_.contains(key) ? QStringLiteral("done")
                                         : QString());
    return states;
}

void WorkspaceModel::setStepDone(const QString& key, bool done)
{
    // Passing false clears a failure too, so a failed step counts as changed either way.
    const bool changed =
        done ? (!done_.contains(key) || failed_.contains(key)) : (done_.contains(key) || failed_.contains(key));
    if (!changed)
        return;
    failed_.remove(key);
    if (done)
        done_.insert(key);
    else
        done_.remove(key);
    emit stepStatesChanged();
}

void WorkspaceModel::setStepFailed(const QString& key, const QString& reason)
{
    // The contains test is needed because value() returns an empty string for an absent key, which
    // would look the same as a failure with an empty reason.
    if (failed_.contains(key) && failed_.value(key) == reason)
        return;
    done_.remove(key);
    failed_.insert(key, reason);
    emit stepStatesChanged();
}

void WorkspaceModel::clearStepWork()
{
    if (done_.isEmpty() && failed_.isEmpty())
        return;
    done_.clear();
    failed_.clear();
    emit stepStatesChanged();
}

QString WorkspaceModel::blockedBefore(int step) const
{
    if (!tracksStepWork_)
        return {};
    // For a move from step 2 to step 5, steps 0 to 4 are checked, and the first failed one in key
    // order is reported.
    for (int i = 0; i < step && i < stepKeys_.size(); ++i) {
        const auto failed = failed_.constFind(stepKeys_.at(i));
        if (failed == failed_.constEnd())
            continue;
        const QString name = i < stepNames_.size() ? stepNames_.at(i) : stepKeys_.at(i);
        return core::Lang::s("workspace_step_blocked").arg(name, failed.value());
    }
    return {};
}

void WorkspaceModel::moveTo(int step)
{
    // The index is stored before any signal, so slots already read the new step. Callers must have
    // checked the range.
    currentStep_ = step;
    emit currentStepChanged();
    emit stepChanged(step);
    emit canGoNavChanged();
}

} // namespace fendral::workspace
