#pragma once

#include <QObject>

class QCoreApplication;

namespace fendral::ui {

// Keeps a mouse wheel that scrolls a panel from changing the value of a control it passes
// over: combo boxes, spin boxes, sliders and tab bars take the wheel only while they have the keyboard
// focus (a click or Tab gives it to them; the wheel itself no longer does). An unfocused
// control passes the wheel on to its parents, so the panel around it scrolls. Installed once
// on the application object, it covers every widget of the program. GUI thread only.
//
// Controls drawn by Qt Quick need nothing of this: their wheel is off unless a page turns it on.
class WheelGuard : public QObject {
public:
    explicit WheelGuard(QObject* parent = nullptr);

    // Creates a guard owned by the application and installs it there.
    static void installOn(QCoreApplication* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace fendral::ui
