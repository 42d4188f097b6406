#pragma once

#include "tutorial/TutorialFlow.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace fendral::tutorial {

// What the workspace answers about its workflow steps.
class ITutorialWorkspaceController {
public:
    virtual ~ITutorialWorkspaceController() = default;
    // Product code ("AFO", "HSC", ...); empty when the workspace is gone.
    virtual std::string workspaceKey() = 0;
    // True when the step is now current.
    virtual bool gotoStep(const std::string& stepKey) = 0;
    virtual std::string currentStepKey() = 0;
    virtual bool hasStep(const std::string& stepKey) = 0;
    // Why the step cannot be entered yet; empty when it can.
    virtual std::string prerequisiteFor(const std::string& stepKey) = 0;
    virtual std::string stepTitle(const std::string& stepKey) = 0;
};

// The navigation decided for one activation.
struct AutoNavOutcome {
    enum Kind { NoStepKey = 0, AlreadyThere = 1, Switch = 2, Prerequisite = 3, Unavailable = 4 };
    int kind = NoStepKey;
    std::string reason;
    std::string from;
    std::string to;
    std::string stepTitle;
    std::string prerequisite;
    bool attempted = false;
    bool ok = false;
};

// Brings the workspace onto a tutorial step's workflow step, then waits for the step's
// target element: ready at once when no switch happened and the target is present,
// otherwise probed every poll interval (100 ms), giving up after 15 misses with one
// diagnostic message and the target-missing callback. A new activation or cancel ends a
// running poll without calling its callbacks. GUI thread only.
class StepActivator : public QObject {
    Q_OBJECT
public:
    explicit StepActivator(QObject* parent = nullptr, int pollIntervalMs = 100, int maxPolls = 15);

    void setSelectorProbe(std::function<bool(const std::string&)> probe) { selectorProbe_ = std::move(probe); }
    void setDiagnosticSink(std::function<void(const std::string&)> sink) { diagnosticSink_ = std::move(sink); }
    void setController(ITutorialWorkspaceController* controller) { controller_ = controller; }
    void setAutoNavCallback(std::function<void(const AutoNavOutcome&)> callback) { onAutoNav_ = std::move(callback); }
    void setCurrentStepKey(const std::string& key) { currentStepKey_ = key; }

    void activate(const std::string& workspaceKey, const std::string& stepKey, const TutorialStep& step,
                  std::function<void()> onReady, std::function<void()> onTargetMissing);
    void cancel();
    bool needsSwitch(const std::string& workspaceKey, const std::string& stepKey);
    const AutoNavOutcome& lastOutcome() const { return lastOutcome_; }

private:
    struct Context {
        std::string workspaceKey;
        std::string currentStepKey;
        std::string prerequisite;
        bool hasStep = true;
    };

    void navigateTo(const std::string& workspaceKey, const std::string& stepKey);
    Context gatherContext(const std::string& stepKey);
    static std::pair<int, const char*> decide(const std::string& workspaceKey, const std::string& stepKey,
                                              const Context& context);
    bool targetPresent() const;
    void onPollTimer();

    std::function<bool(const std::string&)> selectorProbe_;
    std::function<void(const std::string&)> diagnosticSink_;
    ITutorialWorkspaceController* controller_ = nullptr;
    std::function<void(const AutoNavOutcome&)> onAutoNav_;
    AutoNavOutcome lastOutcome_;
    std::string currentStepKey_;
    QTimer timer_;
    std::string primarySelector_;
    std::vector<std::string> extraSelectors_;
    int pollIntervalMs_;
    int maxPolls_;
    int pollsLeft_ = 0;
    std::function<void()> pendingReady_;
    std::function<void()> pendingMissing_;
};

} // namespace fendral::tutorial
