/*
 * Takes the workspace to the workflow step a tutorial step needs, then waits for the step's target
 * element to appear. activate() drives the sequence: navigateTo() collects the controller's
 * answers, lets decide() choose an outcome and acts on it, and that outcome settles whether a
 * callback runs at once or the timer starts. onPollTimer() then probes until the target is found
 * or the polls run out. The two waiting callbacks are a pair: running one discards the other, and
 * cancel() discards both.
 */
#include "tutorial/StepActivator.h"

namespace fendral::tutorial {

StepActivator::StepActivator(QObject* parent, int pollIntervalMs, int maxPolls)
    : QObject(parent)
    , pollIntervalMs_(pollIntervalMs)
    , maxPolls_(maxPolls)
{
    // A coarse timer may drift by some percent per tick; the precise type keeps the default wait
    // near 15 x 100 ms = 1.5 s.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &StepActivator::onPollTimer);
}

StepActivator::Context StepActivator::gatherContext(const std::string& stepKey)
{
    Context context;
    context.workspaceKey = controller_->workspaceKey();
    context.currentStepKey = controller_->currentStepKey();
    // Stands in with the last step reached or set by setCurrentStepKey() when the controller names
    // none.
    if (context.currentStepKey.empty())
        context.currentStepKey = currentStepKey_;
    if (!stepKey.empty() && !controller_->hasStep(stepKey)) {
        context.hasStep = false;
        return context;
    }
    if (!stepKey.empty())
        context.prerequisite = controller_->prerequisiteFor(stepKey);
    return context;
}

// The order of the tests is their priority: a request for "AFO" while "HSC" is open is Unavailable
// even if the step keys match. An empty workspace key on either side skips that test.
std::pair<int, const char*> StepActivator::decide(const std::string& workspaceKey, const std::string& stepKey,
                                                  const Context& context)
{
    if (stepKey.empty())
        return {AutoNavOutcome::NoStepKey, "no_step_key"};
    if (!workspaceKey.empty() && !context.workspaceKey.empty() && workspaceKey != context.workspaceKey)
        return {AutoNavOutcome::Unavailable, "other_workspace"};
    if (!context.hasStep)
        return {AutoNavOutcome::Unavailable, "unknown_step"};
    if (!context.currentStepKey.empty() && context.currentStepKey == stepKey)
        return {AutoNavOutcome::AlreadyThere, "already_there"};
    if (!context.prerequisite.empty())
        return {AutoNavOutcome::Prerequisite, "prerequisite"};
    return {AutoNavOutcome::Switch, "switch"};
}

bool StepActivator::needsSwitch(const std::string& workspaceKey, const std::string& stepKey)
{
    if (!controller_)
        return false;
    return decide(workspaceKey, stepKey, gatherContext(stepKey)).first == AutoNavOutcome::Switch;
}

void StepActivator::navigateTo(const std::string& workspaceKey, const std::string& stepKey)
{
    // Reset before the early return, so activate() cannot mistake an earlier switch for one of its
    // own.
    lastOutcome_ = AutoNavOutcome();
    lastOutcome_.to = stepKey;
    if (stepKey.empty() || !controller_)
        return;
    const Context context = gatherContext(stepKey);
    const auto [kind, reason] = decide(workspaceKey, stepKey, context);
    lastOutcome_.kind = kind;
    lastOutcome_.reason = reason;
    lastOutcome_.from = context.currentStepKey;
    lastOutcome_.prerequisite = context.prerequisite;
    if (kind != AutoNavOutcome::Unavailable)
        lastOutcome_.stepTitle = controller_->stepTitle(stepKey);
    if (kind == AutoNavOutcome::Switch) {
        lastOutcome_.attempted = true;
        lastOutcome_.ok = controller_->gotoStep(stepKey);
        if (lastOutcome_.ok)
            currentStepKey_ = stepKey;
    } else if (kind == AutoNavOutcome::AlreadyThere) {
        lastOutcome_.ok = true;
        currentStepKey_ = stepKey;
    }
    // A switch is reported even when gotoStep() refused it, so the receiver has to read ok.
    if (kind != AutoNavOutcome::AlreadyThere && onAutoNav_)
        onAutoNav_(lastOutcome_);
}

void StepActivator::cancel()
{
    timer_.stop();
    pendingReady_ = nullptr;
    pendingMissing_ = nullptr;
}

void StepActivator::activate(const std::string& workspaceKey, const std::string& stepKey, const TutorialStep& step,
                             std::function<void()> onReady, std::function<void()> onTargetMissing)
{
    timer_.stop();
    primarySelector_.clear();
    extraSelectors_.clear();
    pollsLeft_ = 0;
    pendingReady_ = std::move(onReady);
    pendingMissing_ = std::move(onTargetMissing);

    navigateTo(workspaceKey, stepKey);
    // After a successful switch, an element found at once could still belong to the step being
    // left, so the first probe waits one interval.
    const bool navigated = lastOutcome_.attempted && lastOutcome_.ok;
    primarySelector_ = step.target.selector;
    extraSelectors_ = step.target.extraSelectors;

    // Both members are emptied before the call, so a callback may start a new activation without
    // losing the pair that one stores.
    auto callNow = [](std::function<void()>& chosen, std::function<void()>& other) {
        std::function<void()> callback = std::move(chosen);
        chosen = nullptr;
        other = nullptr;
        if (callback)
            callback();
    };
    if (primarySelector_.empty() || !selectorProbe_ || (!navigated && targetPresent())) {
        callNow(pendingReady_, pendingMissing_);
        return;
    }
    // A blocked step will not show its target, so the miss is reported without polling. This comes
    // after the presence test: a target already visible still counts as ready.
    if (lastOutcome_.kind == AutoNavOutcome::Prerequisite) {
        callNow(pendingMissing_, pendingReady_);
        return;
    }
    pollsLeft_ = maxPolls_;
    timer_.setInterval(pollIntervalMs_);
    timer_.start();
}

bool StepActivator::targetPresent() const
{
    if (!selectorProbe_)
        return false;
    if (selectorProbe_(primarySelector_))
        return true;
    for (const std::string& extra : extraSelectors_)
        if (!extra.empty() && selectorProbe_(extra))
            return true;
    return false;
}

void StepActivator::onPollTimer()
{
    if (primarySelector_.empty() || !selectorProbe_) {
        timer_.stop();
        return;
    }
    if (targetPresent()) {
        timer_.stop();
        pendingMissing_ = nullptr;
        std::function<void()> ready = std::move(pendingReady_);
        pendingReady_ = nullptr;
        if (ready)
            ready();
        return;
    }
    // With 15 polls the counter reaches 0 on the fifteenth miss, which falls through to the
    // give-up path.
    if (--pollsLeft_ > 0)
        return;
    timer_.stop();
    if (diagnosticSink_)
        diagnosticSink_("[Tutorial] selector miss after 1.5s polling: " + primarySelector_);
    pendingReady_ = nullptr;
    std::function<void()> missing = std::move(pendingMissing_);
    pendingMissing_ = nullptr;
    if (missing)
        missing();
}

} // namespace fendral::tutorial
