#pragma once

#include <cstdint>

namespace fendral::viewport {

// The input router's time limits, from the environment, read once on first use.
namespace input_timing {

constexpr int kDefaultMouseMoveMinMs = 4;
constexpr int kDefaultHudHoverMinMs = 16;
// Hover events and brush cursor renders are limited to one per this interval.
constexpr std::int64_t kHoverPublishMinMs = 16;

// An environment value below 1 (unset, not an integer, zero or negative) gives the default.
int intervalOrDefault(int value, int fallback);

// FENDRAL_MOUSE_MOVE_MIN_MS: idle moves closer than this are dropped.
int mouseMoveMinMs();
// FENDRAL_HUD_HOVER_MIN_MS: minimum interval between rotation-ring hover picks.
int hudHoverMinMs();

std::int64_t nowNs();

// A gate that lets one event through per interval; an unstamped gate lets the first through.
class RateGate {
public:
    bool pass(std::int64_t intervalMs);
    void reset() { valid_ = false; }

private:
    std::int64_t last_ = 0;
    bool valid_ = false;
};

} // namespace input_timing

} // namespace fendral::viewport
