/*
 * Keeps one owner in the gate and at most one waiting retry per other owner. A refused tryBegin
 * goes through enqueue, and the holder's finishAndRunNext later hands the turn to a waiting retry.
 */
#include "core/commands/ApplyJobGate.h"

#include <algorithm>
#include <utility>

namespace fendral::core {

bool ApplyJobGate::tryBegin(Owner owner, const std::string& label, std::function<void()> retry,
                            const std::function<void(const std::string&)>& onBusy, std::weak_ptr<const void> alive)
{
    if (!busy_) {
        busy_ = true;
        holder_ = owner;
        label_ = label;
        return true;
    }
    if (holder_ == owner) {
        return false;
    }
    enqueue(owner, std::move(retry), std::move(alive));
    if (onBusy) {
        onBusy(label_);
    }
    return false;
}

void ApplyJobGate::enqueue(Owner owner, std::function<void()> retry, std::weak_ptr<const void> alive)
{
    auto same = std::find_if(pending_.begin(), pending_.end(), [owner](const Pending& p) { return p.owner == owner; });
    if (same != pending_.end()) {
        // Replacing the callback in place keeps the owner's turn; the token is replaced with it,
        // so liveness is judged by the newest request.
        same->retry = std::move(retry);
        same->alive = std::move(alive);
        return;
    }
    pending_.push_back({owner, std::move(retry), std::move(alive)});
}

bool ApplyJobGate::finishAndRunNext(Owner owner)
{
    if (!busy_ || holder_ != owner) {
        return false;
    }
    // The gate is freed before the retry runs because the retry has to take it again through
    // tryBegin.
    busy_ = false;
    holder_ = nullptr;
    label_.clear();
    while (!pending_.empty()) {
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        // A dead or empty retry does not use up the turn; the loop moves on.
        if (next.alive.expired() || !next.retry) {
            continue;
        }
        next.retry();
        break;
    }
    return true;
}

void ApplyJobGate::forget(Owner owner)
{
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [owner](const Pending& p) { return p.owner == owner; }),
        pending_.end());
}

} // namespace fendral::core
