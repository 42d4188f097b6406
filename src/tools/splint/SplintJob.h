#pragma once

#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace fendral::tools::splint {

// A translated status text: key with %1 = the tool's name (toolKey's text), or = percent.
inline std::string toolMessage(const char* key, const char* toolKey)
{
    return core::Lang::s(key).arg(core::Lang::s(toolKey)).toStdString();
}
inline std::string percentMessage(const char* key, int percent)
{
    return core::Lang::s(key).arg(percent).toStdString();
}

// Runs compute on a new worker thread and posts progress(10), progress(90) and complete to the
// GUI thread, each only while alive holds; an exception inside compute is swallowed there
// (compute leaves its result empty, which complete reports). The previous task is waited for
// first. Without a dispatcher everything runs inside the call. GUI thread only.
inline void runSplintJob(std::future<void>& task, core::IMainThreadDispatcher* dispatcher,
                         const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> compute,
                         std::function<void(int)> progress, std::function<void()> complete)
{
    if (!dispatcher) {
        progress(10);
        compute();
        progress(90);
        complete();
        return;
    }
    if (task.valid()) {
        task.wait();
    }
    task = std::async(std::launch::async, [dispatcher, alive, compute = std::move(compute),
                                           progress = std::move(progress), complete = std::move(complete)]() {
        const auto post = [&](std::function<void()> step) {
            dispatcher->post([alive, step = std::move(step)]() {
                if (alive->load()) {
                    step();
                }
            });
        };
        post([progress]() { progress(10); });
        try {
            compute();
        } catch (...) { }
        post([progress]() { progress(90); });
        post(complete);
    });
}

} // namespace fendral::tools::splint
