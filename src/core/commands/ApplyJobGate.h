#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace fendral::core {

// Admits one surface-committing job at a time in a workspace (the crop and the helmet
// hinge, hole and lid tools share one). A handler refused while another holds the gate
// leaves one retry (the newest wins, keeping its place in the queue); when the holder
// finishes, the oldest retry whose handler is still alive runs. Only the holder can release
// the gate, so a late or repeated finish never frees a newer job's hold. GUI thread only.
class ApplyJobGate {
public:
    using Owner = const void*;

    // Takes the gate for `owner` and returns true when it is free. Held by the same owner:
    // false, nothing queued. Held by another: the retry is queued (tied to `alive`: it is
    // dropped unrun once the token has expired), onBusy(holder's label) is called, false.
    bool tryBegin(Owner owner, const std::string& label, std::function<void()> retry,
                  const std::function<void(const std::string&)>& onBusy, std::weak_ptr<const void> alive);

    // Releases the gate when `owner` holds it, then runs the oldest live retry. False (and
    // nothing changed) when `owner` does not hold the gate.
    bool finishAndRunNext(Owner owner);

    // Drops the pending retry of an owner that goes away.
    void forget(Owner owner);

    bool busy() const { return busy_; }
    Owner holder() const { return holder_; }
    const std::string& label() const { return label_; }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Owner owner;
        std::function<void()> retry;
        std::weak_ptr<const void> alive;
    };

    void enqueue(Owner owner, std::function<void()> retry, std::weak_ptr<const void> alive);

    bool busy_ = false;
    Owner holder_ = nullptr;
    std::string label_;
    std::deque<Pending> pending_;
};

} // namespace fendral::core
