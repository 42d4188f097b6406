#pragma once

#include "core/threading/IMainThreadDispatcher.h"

#include <QObject>

// Lets qobject_cast<IMainThreadDispatcher*> find the interface part of a dispatcher.
Q_DECLARE_INTERFACE(fendral::core::IMainThreadDispatcher, "IMainThreadDispatcher")

namespace fendral::ui {

// Runs posted closures on the thread that owns this object (the GUI thread), as queued
// events of this object: in posting order, never inside post(), and dropped unrun (with
// what they captured) when the dispatcher is destroyed first. post() is thread-safe.
class QtMainThreadDispatcher : public QObject, public core::IMainThreadDispatcher {
    Q_OBJECT
    Q_INTERFACES(fendral::core::IMainThreadDispatcher)
public:
    explicit QtMainThreadDispatcher(QObject* parent = nullptr);

    void post(std::function<void()> task) override;
};

} // namespace fendral::ui
