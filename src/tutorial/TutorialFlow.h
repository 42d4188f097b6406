#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace fendral::tutorial {

// A guided tour as read from its flow file: chapters bound to one workflow step of one
// product workspace, each an ordered list of steps. Plain values; the file's defaults are
// already merged into every step.

enum class TargetShape { Rect = 0, Circle = 1, RoundedRect = 2 };
enum class AnimationKind { None = 0, Cursor = 1, MiniDemo = 2, FadeIn = 3, FadeOut = 4, ConfettiCelebrate = 5 };
enum class GestureKind { None = 0, Hover = 1, Click = 2, DoubleClick = 3, Drag = 4, Scroll = 5 };

struct TutorialTarget {
    std::string selector;
    std::vector<std::string> extraSelectors;
    TargetShape shape = TargetShape::RoundedRect;
    int paddingPx = 8;
    bool clickThrough = false;
    std::vector<std::string> alsoClickThrough;
};

struct TutorialAnimation {
    AnimationKind kind = AnimationKind::Cursor;
    std::string assetId;
    int loopCount = 1;
    int durationMs = 1200;
};

struct TutorialGesture {
    GestureKind kind = GestureKind::None;
    std::string fromSelector;
    std::string toSelector;
    int durationMs = 900;
    double easing = 0.0;
};

struct TutorialCondition {
    std::vector<std::string> preconditionEvents;
    std::vector<std::string> completionEvents;
    bool autoAdvanceOnCompletion = true;

    // The step waits for a real event (not only its own action button) before the action
    // button may continue it.
    bool gatesContinue() const;
    // The step's own action button completes it: it awaits no token, or one of its tokens is
    // its action button's. A step that awaits only real events and advances on them is
    // completed by its work, never by a button.
    bool completesByAction() const;
};

struct TutorialStep {
    std::string id;
    std::string titleKey;
    std::string descriptionKey;
    std::string ctaKey;
    TutorialTarget target;
    TutorialAnimation animation;
    TutorialGesture gesture;
    TutorialCondition condition;
    std::optional<std::string> miniDemoId;
    std::optional<std::string> media;
    bool skippable = true;
    bool showBackButton = true;
};

struct TutorialChapter {
    std::string id;
    std::string titleKey;
    std::string workspaceKey;
    std::string workflowStepKey;
    bool optional = false;
    std::vector<TutorialStep> steps;
};

struct TutorialFlow {
    std::string flowId;
    std::string titleKey;
    std::vector<TutorialChapter> chapters;

    // The step at a position, or null when either index is out of range.
    const TutorialStep* stepAt(int chapterIndex, int stepIndex) const;
    bool isValidPosition(int chapterIndex, int stepIndex) const;
    int stepCount() const;
};

// Reads ":/src/resources/tutorial/<flowId>.json". Never throws: on a missing resource,
// malformed JSON or a non-object root it returns a flow holding only the requested id and
// sets errorString(); a wrong type for any key falls back to that key's default.
class TutorialFlowLoader {
public:
    TutorialFlow load(const std::string& flowId);
    // Parses a flow file's bytes; the same rules as load, for flows that are not resources.
    TutorialFlow parse(const std::string& flowId, const QByteArray& bytes);
    const QString& errorString() const { return error_; }

private:
    QString error_;
};

} // namespace fendral::tutorial
