#pragma once

#include <functional>

namespace fendral::core {

// Hands a closure to the GUI thread. post() always queues, also when called on the GUI
// thread; closures run in posting order and are dropped unrun when the dispatcher is
// destroyed first. Safe to call from any thread.
class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    virtual void post(std::function<void()> task) = 0;
};

} // namespace fendral::core
