#pragma once

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <functional>

class vtkRenderPass;
class vtkRenderWindow;
class vtkRenderer;

namespace fendral::mesh {

// Keeps drags responsive on large scans: while an interaction runs, the renderer's render
// pass (ambient occlusion when it is on) is taken away and renders are let through at
// most once per minimum interval; the end of the interaction puts the pass back and
// renders once at full quality. One process-wide instance, so at most one interaction
// is active at a time. The interval comes from FENDRAL_INTERACT_MIN_MS (default 16 ms).
// GUI thread only; no lock.
class InteractiveRenderThrottle {
public:
    using SteadyClockNs = std::function<std::int64_t()>;

    static constexpr std::int64_t kDefaultIntervalMs = 16;

    static InteractiveRenderThrottle& instance();

    // A private throttle with its own interval and clock (nanoseconds of a monotonic clock).
    explicit InteractiveRenderThrottle(std::int64_t intervalMs, SteadyClockNs clock = {});

    // The interval for a FENDRAL_INTERACT_MIN_MS text: a base-10 integer read from the
    // start (leading blanks and trailing text allowed) within 1..9999, else 16.
    static std::int64_t parseIntervalMs(const char* text);

    bool active() const { return active_; }
    std::int64_t intervalMs() const { return intervalMs_; }

    // Starts an interaction without rendering; ignored while one is active.
    void beginInteraction(vtkRenderer* renderer);
    // Starts on the given renderer, or on the remembered one when it is null, and renders
    // when due. Returns whether it rendered.
    bool beginInteractionOn(vtkRenderWindow* window, vtkRenderer* renderer);
    // Puts the pass back (on the given renderer, else the remembered one) and renders the
    // window once when given, also when no interaction was active.
    void endInteraction(vtkRenderer* renderer, vtkRenderWindow* window);
    // Renders at once and restarts the interval.
    void renderNow(vtkRenderWindow* window);
    bool renderIfDue(vtkRenderWindow* window);
    // The interval test; stamps the time when it answers true.
    bool isDue();

private:
    void startOn(vtkRenderer* renderer);
    std::int64_t now() const;

    bool active_ = false;
    // Held, not just remembered: once taken off the renderer nothing else may keep it alive.
    vtkSmartPointer<vtkRenderPass> savedPass_;
    // A renderer destroyed during an interaction is simply forgotten.
    vtkWeakPointer<vtkRenderer> renderer_;
    std::int64_t lastRenderTime_ = 0;
    bool lastRenderValid_ = false;
    std::int64_t intervalMs_ = kDefaultIntervalMs;
    SteadyClockNs clock_;
};

} // namespace fendral::mesh
