/*
 * Drops repaint requests that come too soon after the last accepted one, and takes the renderer's
 * pass off for as long as an interaction runs. Both ways of starting reach startOn, which stores
 * the pass and the renderer; endInteraction reads them back and clears them. The timing state is
 * separate: isDue compares the clock with the last stamp, and renderIfDue and beginInteractionOn
 * render only when it answers true.
 */
#include "mesh/InteractiveRenderThrottle.h"

#include <vtkRenderPass.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace fendral::mesh {

InteractiveRenderThrottle& InteractiveRenderThrottle::instance()
{
    // The environment is read once, on the first call; later changes to the variable have no
    // effect.
    static InteractiveRenderThrottle throttle(parseIntervalMs(std::getenv("FENDRAL_INTERACT_MIN_MS")));
    return throttle;
}

InteractiveRenderThrottle::InteractiveRenderThrottle(std::int64_t intervalMs, SteadyClockNs clock)
    : intervalMs_(intervalMs)
    , clock_(std::move(clock))
{ }

std::int64_t InteractiveRenderThrottle::parseIntervalMs(const char* text)
{
    if (!text) {
        return kDefaultIntervalMs;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good value.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // "25ms" gives 25, while "abc", "0" and "10000" give the default.
    if (end == text || errno == ERANGE || value < 1 || value > 9999) {
        return kDefaultIntervalMs;
    }
    return value;
}

std::int64_t InteractiveRenderThrottle::now() const
{
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void InteractiveRenderThrottle::beginInteraction(vtkRenderer* renderer)
{
    if (active_) {
        return;
    }
    startOn(renderer);
}

void InteractiveRenderThrottle::startOn(vtkRenderer* renderer)
{
    active_ = true;
    savedPass_ = nullptr;
    renderer_ = renderer;
    if (renderer) {
        savedPass_ = renderer->GetPass();
        if (savedPass_) {
            renderer->SetPass(nullptr);
        }
    }
}

bool InteractiveRenderThrottle::beginInteractionOn(vtkRenderWindow* window, vtkRenderer* renderer)
{
    if (!window) {
        return false;
    }
    if (!renderer) {
        if (renderer_ && !active_) {
            startOn(renderer_);
        }
    } else if (!active_) {
        beginInteraction(renderer);
    }
    if (!isDue()) {
        return false;
    }
    window->Render();
    return true;
}

void InteractiveRenderThrottle::endInteraction(vtkRenderer* renderer, vtkRenderWindow* window)
{
    if (active_) {
        active_ = false;
        vtkRenderer* target = renderer ? renderer : renderer_.GetPointer();
        if (target && savedPass_) {
            target->SetPass(savedPass_);
        }
        savedPass_ = nullptr;
        renderer_ = nullptr;
        // The first render of the next interaction is then due at once, however soon it starts.
        lastRenderValid_ = false;
    }
    if (window) {
        window->Render();
    }
}

void InteractiveRenderThrottle::renderNow(vtkRenderWindow* window)
{
    if (!window) {
        return;
    }
    lastRenderValid_ = false;
    window->Render();
}

bool InteractiveRenderThrottle::renderIfDue(vtkRenderWindow* window)
{
    if (!window || !isDue()) {
        return false;
    }
    window->Render();
    return true;
}

bool InteractiveRenderThrottle::isDue()
{
    const std::int64_t current = now();
    // With 16 ms the limit is 16000000 ns: a call after 15999999 ns is refused, one after 16000000
    // ns passes. A refused call leaves the stamp alone, so a steady stream of calls cannot keep
    // postponing the next render.
    if (lastRenderValid_ && current - lastRenderTime_ < intervalMs_ * 1000000) {
        return false;
    }
    lastRenderTime_ = current;
    lastRenderValid_ = true;
    return true;
}

} // namespace fendral::mesh
