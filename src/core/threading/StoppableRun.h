#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace fendral::core {

// Runs work that cannot be stopped from inside (a library call that never looks at an abort
// flag) so that its caller can be: the work runs on a thread of its own while the caller
// waits, looking at cancel every 20 ms. True when the work finished (whatever it wrote may
// be read); false once cancel was set first: the caller returns at once and the work
// finishes unseen on its thread, which is joined at the latest when the program ends.
// Because of that, work must own everything it touches (copies held by value or by shared
// pointer), never the caller's locals. A null cancel runs the work on the calling thread.
// An exception leaving work is caught on its thread and rethrown to a caller still waiting.
// whileWaiting (may be empty) is called on the caller's thread at each look at cancel, so the
// caller can pass on the progress the work leaves in an atomic.
bool runUnlessCancelled(std::function<void()> work, const std::atomic<bool>* cancel,
                        const std::function<void()>& whileWaiting = {});

// As runUnlessCancelled, for work that looks at a stop flag of its own between long library
// calls: work is handed a flag that is set once the caller has given up on it, so the work
// left running ends at its next look instead of running to its end unseen. The flag is never
// set while the caller waits; with a null cancel it never is. whileWaiting as above.
bool runUnlessCancelledTellingWork(std::function<void(const std::atomic<bool>* givenUp)> work,
                                   const std::atomic<bool>* cancel, const std::function<void()>& whileWaiting = {});

// For the end of main, once everything of the user's is saved and closed: waits at most grace
// for the work left running by cancels, joining what ends, and returns code. Work still running
// after that is not waited for: the process ends at once with code (buffered output flushed,
// the destructors of statics not run, since that work may still use them). Without it, a
// library call left running by a Cancel (minutes on a hostile file) kept the program from
// exiting. Call it from the main thread with no other run starting.
int exitLeavingCancelledRuns(int code, std::chrono::milliseconds grace);

} // namespace fendral::core
