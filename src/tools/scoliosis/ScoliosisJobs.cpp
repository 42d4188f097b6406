/*
 * Carries the waiting, polling and posting behind start(), while the job itself runs inside the
 * template in the header.
 */
#include "tools/scoliosis/ScoliosisJobs.h"

#include "core/threading/IMainThreadDispatcher.h"

#include <chrono>

namespace fendral::scoliosis {

ScoliosisJobs::ScoliosisJobs(core::IMainThreadDispatcher* dispatcher)
    : dispatcher_(dispatcher)
{ }

ScoliosisJobs::~ScoliosisJobs()
{
    alive_->store(false);
    for (std::future<void>& slot : slots_) {
        if (slot.valid()) {
            slot.wait();
        }
    }
}

// Returns when the worker is done; its `apply` may still be queued.
void ScoliosisJobs::wait(ScoliosisJobKind kind)
{
    std::future<void>& slot = slots_[static_cast<std::size_t>(kind)];
    if (slot.valid()) {
        slot.wait();
    }
}

bool ScoliosisJobs::running(ScoliosisJobKind kind) const
{
    const std::future<void>& slot = slots_[static_cast<std::size_t>(kind)];
    return slot.valid() && slot.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void ScoliosisJobs::post(core::IMainThreadDispatcher* dispatcher, const std::shared_ptr<std::atomic_bool>& alive,
                         std::function<void()> task)
{
    // Tested here on the worker and again inside the closure, because the owner can go away while
    // the closure waits in the queue.
    if (!dispatcher || !alive->load()) {
        return;
    }
    dispatcher->post([alive, task = std::move(task)]() {
        if (alive->load()) {
            task();
        }
    });
}

} // namespace fendral::scoliosis
