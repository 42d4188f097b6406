#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/region/RegionToolDeps.h"

#include <atomic>
#include <future>
#include <memory>

namespace fendral::tools::splint {

using SplintToolDeps = RegionToolDeps;

// Grows the working mesh ("default") uniformly about its centroid, by millimetres of mean
// radius or by percent, as one undoable command. A request (GUI thread) takes a
// deep copy stamped with the mesh's geometry, a worker grows the copy and posts progress and
// the result back through the dispatcher; the result is committed only while the handler
// lives and the mesh's geometry is unchanged. One grow at a time: a request while one runs
// is dropped. Every accepted request ends in exactly one GrowFinishedEvent (none once the
// handler is destroyed); a refused command reports failure with the reason. The destructor
// waits for the worker. Without a dispatcher the grow runs inside the request.
class SplintGrowHandler : public core::ITool {
public:
    explicit SplintGrowHandler(SplintToolDeps deps);
    ~SplintGrowHandler() override;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    // unitMode 0: millimetres (0 to 20), any other: percent (0 to 10).
    void applyGrow(double value, int unitMode);
    bool busy() const { return busy_.load(); }

private:
    struct Result;
    void complete(const std::shared_ptr<Result>& result);
    void publishFinished(bool success, const std::string& message);
    void publishProgress(int percent);

    SplintToolDeps deps_;
    bool active_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelled_{false};
    std::future<void> task_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
