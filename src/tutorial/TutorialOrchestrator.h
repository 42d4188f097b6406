#pragma once

#include "core/events/EventBus.h"
#include "tutorial/StepActivator.h"
#include "tutorial/StepCompletionWatcher.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialProgress.h"
#include "tutorial/TutorialRepository.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fendral::tutorial {

// Runs one guided tour in one workspace: keeps the flow and its progress, activates the
// current step (navigation and target through the activator, awaited tokens through the
// watcher), announces it (callback, TutorialStepActivatedEvent, "tutorial_step_shown") and
// moves on when a token or the action button completes it. Every change of position or
// status is saved through the repository and logged.
//
// Tokens arrive from inside the bus delivery and are handled afterwards, one at a time, as
// queued calls. Each carries the activation it was reported for; a token queued for a step
// that is no longer current is dropped, so one user action advances at most one step even
// when it produces several awaited tokens. GUI thread only.
class TutorialOrchestrator : public QObject {
    Q_OBJECT
public:
    struct StepActivationInfo {
        int stepNumber = 0;
        int stepTotal = 0;
        std::string chapterTitleKey;
        int chapterStepNumber = 0;
        int chapterStepCount = 0;
        int navKind = 0;
        std::string navReason, navFrom, navTo, navStepTitle, navPrerequisite;
        bool navAttempted = false;
        bool navOk = false;
        bool targetMissing = false;
    };
    using LogFields = std::map<std::string, std::string>;

    TutorialOrchestrator(std::shared_ptr<core::EventBus> bus, ITutorialRepository* repository,
                         const std::vector<StepCompletionWatcher::Registry>& registries, QObject* parent = nullptr);
    ~TutorialOrchestrator() override;

    void setActivator(StepActivator* activator);
    void setStepActivatedCallback(std::function<void(const TutorialStep&, const StepActivationInfo&)> callback)
    {
        onStepActivated_ = std::move(callback);
    }
    void setStepDoneCallback(std::function<void(const TutorialStep&)> callback) { onStepDone_ = std::move(callback); }
    void setLogSink(std::function<void(const std::string&, const LogFields&)> sink) { logSink_ = std::move(sink); }

    void start(const std::string& flowId);
    bool openChapter(const std::string& flowId, const std::string& chapterId);
    bool jumpToChapter(int chapterIndex);
    void ensureFlowLoaded(const std::string& flowId);
    // "cta" for the action button; otherwise the completion token.
    void completeStep(const std::string& via);
    bool back();
    void skip();
    void pause();
    bool retryNavigation();
    bool needsNavigation();
    bool isContinueGated() const;

    const TutorialFlow& flow() const { return flow_; }
    const TutorialProgress& progress() const { return progress_; }

private:
    const TutorialStep* currentStep() const { return flow_.stepAt(progress_.chapterIndex, progress_.stepIndex); }
    const TutorialChapter* currentChapter() const;
    void requestStepActivation();
    void announceStep(const TutorialStep& step);
    void onCompletionToken(const std::string& token);
    void stopAwaiting();
    void save();
    void logEvent(const std::string& name, LogFields fields);
    std::string msSinceShown() const;

    std::shared_ptr<core::EventBus> bus_;
    ITutorialRepository* repository_;
    StepActivator* activator_ = nullptr;
    std::unique_ptr<StepCompletionWatcher> watcher_;
    TutorialFlow flow_;
    TutorialProgress progress_;
    std::function<void(const TutorialStep&, const StepActivationInfo&)> onStepActivated_;
    std::function<void(const TutorialStep&)> onStepDone_;
    std::function<void(const std::string&, const LogFields&)> logSink_;
    bool stepDone_ = false;
    bool targetMissing_ = false;
    std::string lastActivatedStepId_;
    std::string via_ = "auto";
    std::chrono::steady_clock::time_point stepShownAt_{};
    std::chrono::steady_clock::time_point runStartedAt_{};
    // Counts step activations; a queued token of an earlier one is stale.
    std::uint64_t activation_ = 0;
    std::pair<int, int> activatedPosition_{-1, -1};
};

} // namespace fendral::tutorial
