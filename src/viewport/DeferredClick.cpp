/*
 * Holds one press back as a pending action that either runs at the release or is cancelled. The
 * caller defers at the press, tests movedBeyondSlop while the cursor moves, then calls cancel or
 * run. The slop is fixed at the press, so a change of screen afterwards does not alter it.
 */
#include "viewport/DeferredClick.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <vtkRenderWindowInteractor.h>

#include <cmath>

namespace fendral::viewport {

namespace {

double cursorScreenPixelRatio()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return 1.0;
    }
    // No screen is found when the cursor lies outside them all; the application's ratio then
    // serves.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        return screen->devicePixelRatio();
    }
    return app->devicePixelRatio();
}

} // namespace

double DeferredClick::slopFor(double devicePixelRatio)
{
    return devicePixelRatio > 0.0 ? kSlopLogicalPixels * devicePixelRatio : kSlopLogicalPixels;
}

void DeferredClick::defer(int x, int y, std::function<void()> action)
{
    pressX_ = x;
    pressY_ = y;
    slop_ = slopFor(cursorScreenPixelRatio());
    pending_ = true;
    action_ = std::move(action);
}

void DeferredClick::cancel()
{
    pending_ = false;
    action_ = nullptr;
}

bool DeferredClick::movedBeyondSlop(int x, int y) const
{
    return std::hypot(double(x - pressX_), double(y - pressY_)) >= slop_;
}

void DeferredClick::run(vtkRenderWindowInteractor* interactor)
{
    if (!pending_) {
        return;
    }
    // State is emptied before the action runs, so the action may defer a new click without losing
    // it here.
    pending_ = false;
    std::function<void()> action = std::move(action_);
    action_ = nullptr;
    if (!action) {
        return;
    }
    if (!interactor) {
        action();
        return;
    }
    int event[2];
    int last[2];
    interactor->GetEventPosition(event);
    interactor->GetLastEventPosition(last);
    interactor->SetEventPosition(pressX_, pressY_);
    action();
    interactor->SetEventPosition(event);
    // Comes second because SetEventPosition itself overwrites the last position.
    interactor->SetLastEventPosition(last);
}

} // namespace fendral::viewport
