/*
 * Drives a tour as a loop: activate the current step, announce it, wait for a token or the button,
 * advance, save, and activate again. requestStepActivation is the common way into a step, and
 * announceStep follows at once without an activator, or from the activator's callbacks. flow_ and
 * progress_ together define the current step, so a null step ends the waiting. activation_ ties
 * queued tokens to the step they were reported for, and stepDone_ remembers that a gated step has
 * seen its event.
 */
#include "tutorial/TutorialOrchestrator.h"

#include "tutorial/TutorialEvents.h"

#include <QMetaObject>
#include <QPointer>

namespace fendral::tutorial {

namespace {

using Clock = std::chrono::steady_clock;

long long millisSince(Clock::time_point since)
{
    // A default-constructed time point stands for "not yet", so a log line written before any step
    // was shown reports 0.
    if (since == Clock::time_point{})
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

TutorialOrchestrator::TutorialOrchestrator(std::shared_ptr<core::EventBus> bus, ITutorialRepository* repository,
                                           const std::vector<StepCompletionWatcher::Registry>& registries,
                                           QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , repository_(repository)
    , watcher_(std::make_unique<StepCompletionWatcher>(bus_, registries))
{
    watcher_->setCompletionCallback([this](const std::string& token) {
        // The number is taken when the token is reported, not when it is handled. If two tokens
        // are queued under activation 7 and the first advances the tour, activation_ becomes 8 and
        // the second is dropped.
        const std::uint64_t reportedFor = activation_;
        QMetaObject::invokeMethod(
            this,
            [this, token, reportedFor] {
                if (reportedFor == activation_)
                    onCompletionToken(token);
            },
            Qt::QueuedConnection);
    });
}

TutorialOrchestrator::~TutorialOrchestrator() = default;

void TutorialOrchestrator::setActivator(StepActivator* activator)
{
    activator_ = activator;
    if (!activator_)
        return;
    // via_ is read when the outcome arrives, so a temporary "cta" or "button" labels only outcomes
    // reported before requestStepActivation returns.
    activator_->setAutoNavCallback([this](const AutoNavOutcome& outcome) {
        logEvent("tutorial_auto_nav", {{"from", outcome.from},
                                       {"to", outcome.to},
                                       {"ok", outcome.ok ? "1" : "0"},
                                       {"reason", outcome.reason},
                                       {"via", via_}});
    });
}

const TutorialChapter* TutorialOrchestrator::currentChapter() const
{
    const int c = progress_.chapterIndex;
    if (c < 0 || c >= static_cast<int>(flow_.chapters.size()))
        return nullptr;
    return &flow_.chapters[static_cast<size_t>(c)];
}

void TutorialOrchestrator::logEvent(const std::string& name, LogFields fields)
{
    if (!logSink_)
        return;
    // emplace keeps a field the caller already set. That lets completeStep log the finished step's
    // id although progress_ has already moved to the next one.
    fields.emplace("flow", progress_.flowId.empty() ? flow_.flowId : progress_.flowId);
    fields.emplace("step", progress_.currentStepId(flow_));
    logSink_(name, fields);
}

std::string TutorialOrchestrator::msSinceShown() const
{
    return std::to_string(millisSince(stepShownAt_));
}

void TutorialOrchestrator::save()
{
    if (repository_)
        repository_->saveProgress(progress_);
}

void TutorialOrchestrator::stopAwaiting()
{
    // Raising the count makes tokens already queued stale, and the impossible position makes the
    // next activation count as new even if it is for the same step.
    ++activation_;
    activatedPosition_ = {-1, -1};
    watcher_->setAwaitedTokens({});
    if (activator_)
        activator_->cancel();
}

void TutorialOrchestrator::requestStepActivation()
{
    const TutorialStep* step = currentStep();
    if (!step) {
        stopAwaiting();
        return;
    }
    const std::pair<int, int> position{progress_.chapterIndex, progress_.stepIndex};
    // Activating the same position again, as a navigation retry does, keeps the number, so a token
    // already queued for this step still counts.
    if (position != activatedPosition_) {
        ++activation_;
        activatedPosition_ = position;
    }
    // A gated step whose event has been seen stays done when it is activated again; only a
    // different step id resets it.
    if (step->id != lastActivatedStepId_)
        stepDone_ = false;
    lastActivatedStepId_ = step->id;
    watcher_->setAwaitedTokens(step->condition.completionEvents);

    if (!activator_) {
        announceStep(*step);
        return;
    }
    const TutorialChapter& chapter = *currentChapter();
    // The callbacks own a copy because flow_ may be replaced before they run, and the QPointer
    // lets them do nothing once the orchestrator is gone.
    const TutorialStep copy = *step;
    QPointer<TutorialOrchestrator> self(this);
    activator_->activate(
        chapter.workspaceKey, chapter.workflowStepKey, copy,
        [self, copy] {
            if (!self)
                return;
            self->targetMissing_ = false;
            self->announceStep(copy);
        },
        [self, copy] {
            if (!self)
                return;
            self->logEvent("tutorial_target_missing", {{"selector", copy.target.selector}});
            // A missing target does not stop the tour: the step is still announced, with the flag
            // raised just for that announcement.
            self->targetMissing_ = true;
            self->announceStep(copy);
            self->targetMissing_ = false;
        });
}

void TutorialOrchestrator::announceStep(const TutorialStep& step)
{
    StepActivationInfo info;
    const int c = progress_.chapterIndex;
    const TutorialChapter* chapter = currentChapter();
    // Optional chapters are left out of the numbering unless the tour is inside one. With chapters
    // of 3, 2 (optional) and 4 steps, the second step of the last chapter is 5 of 7, while the
    // first step of the optional one is 4 of 9.
    const bool inOptional = chapter && chapter->optional;
    for (size_t i = 0; i < flow_.chapters.size(); ++i) {
        const TutorialChapter& each = flow_.chapters[i];
        if (!inOptional && each.optional)
            continue;
        const int steps = static_cast<int>(each.steps.size());
        info.stepTotal += steps;
        if (static_cast<int>(i) < c)
            info.stepNumber += steps;
    }
    info.stepNumber += progress_.stepIndex + 1;
    if (chapter) {
        info.chapterTitleKey = chapter->titleKey;
        info.chapterStepNumber = progress_.stepIndex + 1;
        info.chapterStepCount = static_cast<int>(chapter->steps.size());
    }
    if (activator_) {
        const AutoNavOutcome& nav = activator_->lastOutcome();
        info.navKind = nav.kind;
        info.navReason = nav.reason;
        info.navFrom = nav.from;
        info.navTo = nav.to;
        info.navStepTitle = nav.stepTitle;
        info.navPrerequisite = nav.prerequisite;
        info.navAttempted = nav.attempted;
        info.navOk = nav.ok;
    }
    info.targetMissing = targetMissing_;
    // Restarts on each announcement, so the logged milliseconds run from the latest showing of a
    // step, not its first.
    stepShownAt_ = Clock::now();
    logEvent("tutorial_step_shown", {{"pos", std::to_string(info.stepNumber) + "/" + std::to_string(info.stepTotal)}});
    if (bus_)
        bus_->publish(TutorialStepActivatedEvent{step.id});
    if (onStepActivated_)
        onStepActivated_(step, info);
}

void TutorialOrchestrator::completeStep(const std::string& via)
{
    if (flow_.chapters.empty())
        return;
    const TutorialStep* step = currentStep();
    const TutorialChapter* chapter = currentChapter();
    // When a step with a target lives in another workspace or workflow step, the button first
    // takes the user there and completes nothing; a later press can complete it.
    if (via == "cta" && step && !step->target.selector.empty() && activator_ && chapter &&
        activator_->needsSwitch(chapter->workspaceKey, chapter->workflowStepKey)) {
        via_ = "cta";
        requestStepActivation();
        via_ = "auto";
        return;
    }
    // A gated step needs its event first, after which the button works even if no button token is
    // listed. An ungated step awaiting only ["X"] ignores the button. Tokens skip both checks
    // because their via is not "cta".
    if (via == "cta" && step && (step->condition.gatesContinue() ? !stepDone_ : !step->condition.completesByAction()))
        return;

    // Both are read before the move: advancing changes the current step, and showing the next one
    // restarts the clock.
    const std::string doneId = step ? step->id : std::string();
    const std::string ms = msSinceShown();
    if (!progress_.advance(flow_))
        return;
    if (!doneId.empty()) {
        logEvent("tutorial_step_done", {{"step", doneId}, {"ms", ms}, {"via", via}});
        if (bus_)
            bus_->publish(TutorialStepCompletedEvent{doneId});
    }
    // Saved before the finish event or the next activation, so whatever reacts to those finds the
    // new position stored.
    save();
    if (progress_.status == TutorialStatus::Completed) {
        logEvent("tutorial_finished", {{"step", ""}, {"s", std::to_string(millisSince(runStartedAt_) / 1000)}});
        if (bus_)
            bus_->publish(TutorialSessionFinishedEvent{progress_.flowId});
        stopAwaiting();
        return;
    }
    requestStepActivation();
}

void TutorialOrchestrator::onCompletionToken(const std::string& token)
{
    const TutorialStep* step = currentStep();
    // Here the event only opens the gate; the user still has to press the button. Later tokens for
    // the same step return early, so the done callback and its log line happen once.
    if (step && !step->condition.autoAdvanceOnCompletion && step->condition.gatesContinue()) {
        if (stepDone_)
            return;
        stepDone_ = true;
        logEvent("tutorial_step_event", {{"event", token}});
        if (onStepDone_)
            onStepDone_(*step);
        return;
    }
    completeStep(token.empty() ? std::string("event") : token);
}

void TutorialOrchestrator::start(const std::string& flowId)
{
    if (!repository_)
        return;
    flow_ = repository_->loadFlow(flowId);
    progress_ = repository_->loadProgress(flowId);
    // Stored progress may point past the end of a flow that has since become shorter. An
    // unfinished run then starts over as new, while Skipped and Completed keep their status and go
    // through restart() below.
    if (!flow_.isValidPosition(progress_.chapterIndex, progress_.stepIndex)) {
        progress_.chapterIndex = 0;
        progress_.stepIndex = 0;
        if (progress_.status == TutorialStatus::Active || progress_.status == TutorialStatus::Paused)
            progress_.status = TutorialStatus::NotStarted;
    }
    // Kept from before the switch changes it, because only a run found Paused is logged as
    // resumed.
    const TutorialStatus found = progress_.status;
    switch (found) {
    case TutorialStatus::NotStarted:
        progress_.flowId = flowId;
        progress_.markActive();
        break;
    case TutorialStatus::Paused:
        progress_.markActive();
        break;
    case TutorialStatus::Skipped:
    case TutorialStatus::Completed:
        progress_.flowId = flowId;
        progress_.restart();
        break;
    case TutorialStatus::Active:
        break;
    }
    save();
    runStartedAt_ = Clock::now();
    logEvent("tutorial_started", {{"resumed", found == TutorialStatus::Paused ? "1" : "0"}});
    requestStepActivation();
}

void TutorialOrchestrator::ensureFlowLoaded(const std::string& flowId)
{
    // Loads only while no chapters are held, so a flow already in use is not replaced, even by a
    // different id. Progress is not touched.
    if (repository_ && flow_.chapters.empty())
        flow_ = repository_->loadFlow(flowId);
}

bool TutorialOrchestrator::openChapter(const std::string& flowId, const std::string& chapterId)
{
    if (!repository_)
        return false;
    // The flow in use is searched as it is, keeping its progress; otherwise a candidate is loaded
    // and replaces flow_ only once the chapter is found and has steps. An empty chapterId means
    // the first chapter.
    const bool loaded = flowId == progress_.flowId && !flow_.chapters.empty();
    const TutorialFlow candidate = loaded ? flow_ : repository_->loadFlow(flowId);
    int chapter = -1;
    if (chapterId.empty() && !candidate.chapters.empty()) {
        chapter = 0;
    } else {
        for (size_t i = 0; i < candidate.chapters.size(); ++i)
            if (candidate.chapters[i].id == chapterId) {
                chapter = static_cast<int>(i);
                break;
            }
    }
    if (chapter < 0 || candidate.chapters[static_cast<size_t>(chapter)].steps.empty())
        return false;
    if (!loaded) {
        flow_ = candidate;
        progress_ = repository_->loadProgress(flowId);
        runStartedAt_ = Clock::now();
    }
    progress_.flowId = flowId;
    if (!progress_.setPosition(flow_, chapter, 0))
        return false;
    logEvent("tutorial_chapter_jump", {{"chapter", std::to_string(chapter)}, {"via", "faq"}});
    save();
    requestStepActivation();
    return true;
}

bool TutorialOrchestrator::jumpToChapter(int chapterIndex)
{
    if (!progress_.setPosition(flow_, chapterIndex, 0))
        return false;
    // Written after the move, so its step field names the chapter's first step; back() logs before
    // moving and names the step being left.
    logEvent("tutorial_chapter_jump", {{"chapter", std::to_string(chapterIndex)}});
    save();
    requestStepActivation();
    return true;
}

bool TutorialOrchestrator::back()
{
    logEvent("tutorial_step_back", {{"ms", msSinceShown()}});
    if (!progress_.back(flow_))
        return false;
    save();
    requestStepActivation();
    return true;
}

void TutorialOrchestrator::skip()
{
    logEvent("tutorial_skipped", {{"ms", msSinceShown()}});
    progress_.markSkipped();
    save();
    if (bus_)
        bus_->publish(TutorialSessionFinishedEvent{progress_.flowId});
    stopAwaiting();
}

void TutorialOrchestrator::pause()
{
    logEvent("tutorial_paused", {{"ms", msSinceShown()}});
    progress_.markPaused();
    save();
    if (bus_)
        bus_->publish(TutorialSessionPausedEvent{progress_.flowId});
    stopAwaiting();
}

bool TutorialOrchestrator::retryNavigation()
{
    if (!currentStep())
        return false;
    // Set only around the request, so the navigation log shows that the user asked for it. The
    // position is unchanged, so stepDone_ survives.
    via_ = "button";
    requestStepActivation();
    via_ = "auto";
    return true;
}

bool TutorialOrchestrator::needsNavigation()
{
    const TutorialChapter* chapter = currentChapter();
    return activator_ && chapter && activator_->needsSwitch(chapter->workspaceKey, chapter->workflowStepKey);
}

bool TutorialOrchestrator::isContinueGated() const
{
    // Uses the same gate as completeStep, so a button disabled by this answer matches a press that
    // would be ignored there.
    const TutorialStep* step = currentStep();
    return step && step->condition.gatesContinue() && !stepDone_;
}

} // namespace fendral::tutorial
