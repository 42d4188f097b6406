#pragma once

#include <functional>

namespace fendral::infrastructure {

// The window that asks, before the program quits, for the work that must finish first
// (flushing logs, uploads). The shell window implements it; the cross-cutting services
// hook into it without knowing the window.
class IBeforeQuitHost {
public:
    // Called with the completion to run once the work before quitting is done.
    using BeforeQuitHandler = std::function<void(std::function<void()> done)>;

    virtual ~IBeforeQuitHost() = default;
    // An empty handler removes the hook.
    virtual void setBeforeQuitHandler(BeforeQuitHandler handler) = 0;
};

} // namespace fendral::infrastructure
