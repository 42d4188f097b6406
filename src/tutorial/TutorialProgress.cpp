/*
 * Moves one user's place in a guided tour and clears stored tours on request. The record holds
 * plain indexes, so advance and setPosition check them against the flow passed in with the call.
 * Changes are made in memory and stamped with the time; storing the record is left to the caller.
 * resetAllTutorialProgress instead works on the settings store directly.
 */
#include "tutorial/TutorialProgress.h"

#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialRepository.h"

#include <QSettings>

#include <chrono>

namespace fendral::tutorial {

// The repository stores these names and compares them on load, so changing one makes statuses
// saved under the old name load as NotStarted.
const char* tutorialStatusName(TutorialStatus status)
{
    switch (status) {
    case TutorialStatus::Active:
        return "Active";
    case TutorialStatus::Paused:
        return "Paused";
    case TutorialStatus::Skipped:
        return "Skipped";
    case TutorialStatus::Completed:
        return "Completed";
    case TutorialStatus::NotStarted:
        break;
    }
    return "NotStarted";
}

std::int64_t nowTicks()
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // The cast drops any fraction of a tick: 1.5 seconds after the epoch gives 15000000.
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool TutorialProgress::advance(const TutorialFlow& flow)
{
    const TutorialStep* step = flow.stepAt(chapterIndex, stepIndex);
    if (!step)
        return false;
    // Recorded before the move, so the last step of a tour is marked as well.
    completed[step->id] = true;

    const auto& chapters = flow.chapters;
    const auto current = static_cast<size_t>(chapterIndex);
    // With chapters main, main, optional, finishing index 1 gives false and the tour completes.
    // From an optional chapter at index 2 a following chapter at index 3 is entered whatever its
    // kind.
    const bool hasNextChapter =
        current + 1 < chapters.size() && (chapters[current].optional || !chapters[current + 1].optional);
    if (static_cast<size_t>(stepIndex) + 1 < chapters[current].steps.size()) {
        ++stepIndex;
        status = TutorialStatus::Active;
    } else if (!hasNextChapter) {
        status = TutorialStatus::Completed;
    } else {
        ++chapterIndex;
        stepIndex = 0;
        status = TutorialStatus::Active;
    }
    lastUpdatedAt = nowTicks();
    return true;
}

// Leaves status and the completed steps as they are; only the position and the time change.
bool TutorialProgress::back(const TutorialFlow& flow)
{
    if (stepIndex >= 1) {
        --stepIndex;
    } else if (chapterIndex < 1) {
        return false;
    } else {
        --chapterIndex;
        const auto chapter = static_cast<size_t>(chapterIndex);
        // A chapter that is empty or outside the flow gives step 0 rather than -1.
        const int steps = chapter < flow.chapters.size() ? static_cast<int>(flow.chapters[chapter].steps.size()) : 0;
        stepIndex = steps > 0 ? steps - 1 : 0;
    }
    lastUpdatedAt = nowTicks();
    return true;
}

// A valid jump makes the run Active whatever its status was, and marks no step as completed.
bool TutorialProgress::setPosition(const TutorialFlow& flow, int chapter, int step)
{
    if (!flow.isValidPosition(chapter, step))
        return false;
    chapterIndex = chapter;
    stepIndex = step;
    status = TutorialStatus::Active;
    lastUpdatedAt = nowTicks();
    return true;
}

std::string TutorialProgress::currentStepId(const TutorialFlow& flow) const
{
    const TutorialStep* step = flow.stepAt(chapterIndex, stepIndex);
    return step ? step->id : std::string();
}

void TutorialProgress::markPaused()
{
    status = TutorialStatus::Paused;
    lastUpdatedAt = nowTicks();
}

void TutorialProgress::markSkipped()
{
    status = TutorialStatus::Skipped;
    lastUpdatedAt = nowTicks();
}

// The completed map is kept, so steps finished in an earlier run stay marked.
void TutorialProgress::restart()
{
    chapterIndex = 0;
    stepIndex = 0;
    status = TutorialStatus::Active;
    lastUpdatedAt = nowTicks();
}

void TutorialProgress::markActive()
{
    // Only a run that never started is put at the first step; a paused one resumes where it stood.
    if (status == TutorialStatus::NotStarted) {
        chapterIndex = 0;
        stepIndex = 0;
    }
    status = TutorialStatus::Active;
    lastUpdatedAt = nowTicks();
}

int resetAllTutorialProgress()
{
    // A save still pending would otherwise bring a tour back right after the reset.
    QSettingsTutorialRepository::discardAllPending();
    QSettings store(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    int removed = 0;

    store.beginGroup(QStringLiteral("global"));
    // The whole group counts as one, however many tours it holds: a user with three stored tours
    // adds 1 to the result.
    if (store.childGroups().contains(QStringLiteral("tutorial"))) {
        store.remove(QStringLiteral("tutorial"));
        ++removed;
    }
    store.endGroup();

    store.beginGroup(QStringLiteral("users"));
    for (const QString& user : store.childGroups()) {
        store.beginGroup(user);
        if (store.childGroups().contains(QStringLiteral("tutorial"))) {
            store.remove(QStringLiteral("tutorial"));
            ++removed;
        }
        store.endGroup();
    }
    store.endGroup();

    store.sync();
    return removed;
}

} // namespace fendral::tutorial
