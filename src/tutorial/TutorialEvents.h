#pragma once

#include <string>

namespace fendral::tutorial {

// A step of a training case became the current one; step is its token
// (e.g. "hsc.import.shell_check").
struct TutorialStepActivatedEvent {
    std::string step;
};

} // namespace fendral::tutorial
