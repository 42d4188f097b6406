/*
 * Runs a parallel loop in blocks, where a block holds one number from a shared stack while it
 * runs, so two blocks running together never see the same number. The stack lives for one call,
 * and a scoped holder takes the number and gives it back.
 */
#include "geometry/helmet/ParallelSlots.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkSMPTools.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace fendral::tools::helmet::geom {

namespace {

class SlotStack {
public:
    explicit SlotStack(int count)
    {
        // Pushed from high to low so that slot 0 lies on top: with a count of 3, the first three
        // takes give 0, 1 and 2.
        for (int slot = count - 1; slot >= 0; --slot) {
            free_.push_back(slot);
        }
    }

    int take()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested again after a wake-up, so back() is not reached on an empty
        // stack.
        available_.wait(lock, [this] { return !free_.empty(); });
        const int slot = free_.back();
        free_.pop_back();
        return slot;
    }

    void giveBack(int slot)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(slot);
        }
        // Notified once the inner scope has released the mutex, so the woken thread does not block
        // on it.
        available_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<int> free_;
};

class HeldSlot {
public:
    explicit HeldSlot(SlotStack& stack)
        : stack_(stack)
        , slot_(stack.take())
    { }
    ~HeldSlot() { stack_.giveBack(slot_); }
    HeldSlot(const HeldSlot&) = delete;
    HeldSlot& operator=(const HeldSlot&) = delete;
    int slot() const { return slot_; }

private:
    SlotStack& stack_;
    int slot_;
};

} // namespace

void parallelForSlots(std::int64_t begin, std::int64_t end, int slotCount,
                      const std::function<void(std::int64_t, int)>& body)
{
    if (begin >= end) {
        return;
    }
    SlotStack freeSlots(slotCount < 1 ? 1 : slotCount);
    mesh::forBlocks(static_cast<vtkIdType>(begin), static_cast<vtkIdType>(end), [&](vtkIdType first, vtkIdType last) {
        const HeldSlot held(freeSlots);
        for (vtkIdType i = first; i < last; ++i) {
            body(static_cast<std::int64_t>(i), held.slot());
        }
    });
}

int estimatedThreadCount()
{
    return std::max(1, vtkSMPTools::GetEstimatedNumberOfThreads());
}

} // namespace fendral::tools::helmet::geom
