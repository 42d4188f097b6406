#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fendral::core {
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::scoliosis {

// The four kinds of background work of a brace case.
enum class ScoliosisJobKind { shell = 0, mould, mouldExport, visit };

// Runs the brace case's background jobs: one std::async job per kind at a time (starting a
// job first waits for the previous one of its kind), each on copies of its inputs that the
// caller captures into `work`. The result comes back through the dispatcher and `apply` runs
// on the GUI thread only while the owner lives; `apply` drops a stale result itself (it
// compares the request stamp it captured). A job that throws hands `apply` no value and the
// error text, so every busy flag its owner set can be cleared. The destructor clears the
// alive flag, so no later closure touches the owner, and waits for the jobs in kind order.
// start() is called on the GUI thread; `work` runs on a worker and must not touch the owner.
class ScoliosisJobs {
public:
    explicit ScoliosisJobs(core::IMainThreadDispatcher* dispatcher);
    ~ScoliosisJobs();
    ScoliosisJobs(const ScoliosisJobs&) = delete;
    ScoliosisJobs& operator=(const ScoliosisJobs&) = delete;

    template <typename Result>
    void start(ScoliosisJobKind kind, std::function<Result()> work,
               std::function<void(std::optional<Result>, const std::string& error)> apply)
    {
        std::future<void>& slot = slots_[static_cast<std::size_t>(kind)];
        if (slot.valid()) {
            slot.wait();
        }
        slot = std::async(std::launch::async, [alive = alive_, dispatcher = dispatcher_, work = std::move(work),
                                               apply = std::move(apply)]() mutable {
            std::optional<Result> result;
            std::string error;
            try {
                result = work();
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "unknown error";
            }
            post(dispatcher, alive, [apply = std::move(apply), result = std::move(result), error]() mutable {
                apply(std::move(result), error);
            });
        });
    }

    // Waits for the running job of the kind, if any.
    void wait(ScoliosisJobKind kind);
    bool running(ScoliosisJobKind kind) const;
    // Shared by every posted closure; false once the owner is gone.
    const std::shared_ptr<std::atomic_bool>& alive() const { return alive_; }

private:
    static void post(core::IMainThreadDispatcher* dispatcher, const std::shared_ptr<std::atomic_bool>& alive,
                     std::function<void()> task);

    core::IMainThreadDispatcher* dispatcher_ = nullptr;
    std::shared_ptr<std::atomic_bool> alive_ = std::make_shared<std::atomic_bool>(true);
    std::array<std::future<void>, 4> slots_;
};

} // namespace fendral::scoliosis
