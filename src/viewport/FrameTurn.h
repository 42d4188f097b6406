#pragma once

#include <QObject>

namespace fendral::viewport {

// One frame per turn of the event loop for the views that share it. A software rasteriser
// takes a few hundred milliseconds for one frame of a large scan, so two views drawn in one
// paint of their window stall it for twice that: a view whose paint finds the turn taken
// shows its last frame and draws on a later turn. The turn is freed by a queued call, which
// the event loop delivers only after the events it is dispatching now. GUI thread only.
class FrameTurn : public QObject {
public:
    explicit FrameTurn(QObject* parent = nullptr);

    // True when no view drew since the event loop last turned; the turn is taken either way.
    bool take();
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

} // namespace fendral::viewport
