#pragma once

#include <string>

namespace fendral::ui {

// A short hint for the 3D view (refused undo while idle, leaving a step early, ...).
struct OverlayHintRequestedEvent {
    std::string text; // UTF-8, already translated
    int durationMs = 0; // 0 or less: the view's default
};

} // namespace fendral::ui
