#pragma once

#include "app/controllers/ControllerDeps.h"
#include "core/commands/CommandManager.h"

#include <QObject>

namespace fendral::app {

// The controller of the whole-mesh edits: sculpt brushes, smoothing and alignment. The mesh
// editing operations are not part of the program yet, so this controller only keeps the
// workspace it is bound to and the sculpt-apply state that a workspace teardown resets.
// GUI thread only.
class MeshEditingController : public QObject {
    Q_OBJECT
public:
    explicit MeshEditingController(QObject* parent = nullptr);

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }

    // Stops any background work; nothing runs yet, so only the pending flag is cleared.
    void stopBackgroundWork() { pending = false; }

    // Held while a sculpt result is applied.
    core::CommandManager::AsyncJobHold queueHold;
    bool pending = false;
    bool applyRunning = false;
    int appliedCount = 0;
    int queuedCount = 0;
    int currentIndex = -1;

private:
    ControllerDeps deps_;
};

} // namespace fendral::app
