#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace fendral::core {
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::helmet::session {
class DesignSession;
} // namespace fendral::tools::helmet::session

namespace fendral::tools::shellfeatures {

struct FlattenPatternResult;

// Plain pointers that outlive the handler.
struct HsdFlattenHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    // The design that says which pieces its shell is in (its wall and its locks), asked when a
    // template is asked for (the design is made after this handler); empty or null: one piece.
    std::function<const helmet::session::DesignSession*()> design;
};

// The flatten step of the helmet design workspace. A generate request copies the helmet's
// shell ("helmetShell", the one the validate step measures and the export writes; the working
// mesh "default" while there is none) and builds the 1:1 cutting template of its inner wall in a task of its
// own (buildFlattenPattern); the result comes back through the dispatcher and is kept for a
// later save request, which writes it as PNG (resolution recorded). One task at a time: a
// generate request while one runs is dropped without an answer. While it runs the task
// reports its progress in percent, and a cancel request stops it at its next check: the
// working mesh is never touched and the template of the run before stays, so a cancel
// leaves everything as it was. GUI thread only, except the task.
class HsdFlattenHandler : public core::ITool {
public:
    explicit HsdFlattenHandler(HsdFlattenHandlerDeps deps);
    // Cancels the running task, waits for it and drops its result.
    ~HsdFlattenHandler() override;
    HsdFlattenHandler(const HsdFlattenHandler&) = delete;
    HsdFlattenHandler& operator=(const HsdFlattenHandler&) = delete;

    // The first call subscribes; later calls do nothing.
    void subscribeToEvents();
    void onSave(const HsdFlattenSaveRequestedEvent& request);
    // Waits for the running task (tests, destruction).
    void waitForTask();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    bool busy() const { return busy_.load(); }
    const QImage& lastImage() const { return lastImage_; }

private:
    void onGenerate(const HsdFlattenGenerateRequestedEvent& request);
    void onPatternBuilt(const FlattenPatternResult& result);

    HsdFlattenHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> runningTask_;
    QImage lastImage_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
