#pragma once

#include "core/commands/ICommand.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace fendral::tools::shellfeatures {

// Records one change of a tool's state value so the user can take it back. Applying a state
// copies it into *target and then calls onChange; nothing happens once the owner's alive flag
// reads false (the owner went away while the command stayed in the history) or without a
// target. Always recorded. GUI thread only.
template <typename T> class HsdToolStateCommand : public core::ICommand {
public:
    HsdToolStateCommand(T* target, T before, T after, std::shared_ptr<std::atomic<bool>> alive,
                        std::function<void()> onChange, std::string name, std::string category)
        : target_(target)
        , before_(std::move(before))
        , after_(std::move(after))
        , alive_(std::move(alive))
        , onChange_(std::move(onChange))
        , name_(std::move(name))
        , category_(std::move(category))
    { }

    void execute() override { apply(after_); }
    void undo() override { apply(before_); }
    void redo() override { apply(after_); }
    std::string name() const override { return name_; }
    std::string category() const override { return category_; }

private:
    void apply(const T& state)
    {
        if (!target_ || (alive_ && !alive_->load())) {
            return;
        }
        if (&state != target_) {
            *target_ = state;
        }
        if (onChange_) {
            onChange_();
        }
    }

    T* target_;
    T before_;
    T after_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::function<void()> onChange_;
    std::string name_;
    std::string category_;
};

} // namespace fendral::tools::shellfeatures
