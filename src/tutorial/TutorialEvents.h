#pragma once

#include <string>

namespace fendral::tutorial {

// A step of a guided tour or training case became the current one; step is its id
// (e.g. "hsc.import.shell_check").
struct TutorialStepActivatedEvent {
    std::string step;
};

// A tour step was completed and the tour moved on.
struct TutorialStepCompletedEvent {
    std::string stepId;
};

// The tour ended: its last step was completed or the user skipped it; flowId is the
// resource id its progress is stored under.
struct TutorialSessionFinishedEvent {
    std::string flowId;
};

// The user closed the tour for now.
struct TutorialSessionPausedEvent {
    std::string flowId;
};

} // namespace fendral::tutorial
