#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace fendral::tutorial {

struct TutorialFlow;

enum class TutorialStatus { NotStarted = 0, Active = 1, Paused = 2, Skipped = 3, Completed = 4 };

// "NotStarted", "Active", "Paused", "Skipped" or "Completed"; any other value "NotStarted".
const char* tutorialStatusName(TutorialStatus status);

// System-clock time in 100-nanosecond ticks since 1970-01-01 UTC.
std::int64_t nowTicks();

// Where one user stands in one guided tour: the current position, the run's status, every
// step ever completed and the time of the last change (nowTicks()). The operations that
// need the chapter layout take the flow; a position the flow does not hold is refused.
struct TutorialProgress {
    std::string flowId;
    int chapterIndex = 0;
    int stepIndex = 0;
    TutorialStatus status = TutorialStatus::NotStarted;
    std::unordered_map<std::string, bool> completed;
    std::int64_t lastUpdatedAt = 0;

    // Completes the current step and moves to the next. The main path ends in front of the
    // first optional chapter (status Completed, position kept); an optional chapter entered
    // by a jump runs on to the end of the flow. False, with nothing changed, on an invalid
    // position.
    bool advance(const TutorialFlow& flow);
    // One step back, into the previous chapter's last step; false at the first step.
    bool back(const TutorialFlow& flow);
    bool setPosition(const TutorialFlow& flow, int chapter, int step);
    std::string currentStepId(const TutorialFlow& flow) const;
    void markPaused();
    void markSkipped();
    void restart();
    void markActive();
};

// Forgets every skipped and finished guided tour (global and per user) in the tutorial
// settings store so that the tours are offered again; returns how many progress groups
// were removed. GUI thread.
int resetAllTutorialProgress();

} // namespace fendral::tutorial
