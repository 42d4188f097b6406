#include "ui/components/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace fendral::ui {

namespace {

// The controls whose value a wheel changes (a tab bar's is its current tab). A spin box's
// line edit and a combo box's editor are their own widgets: the wheel over them reaches the
// control through its parent. Scroll bars are sliders too, but scrolling is what the wheel
// is for there (a scroll area hands its wheel to them).
bool takesValueFromWheel(const QObject* object)
{
    if (qobject_cast<const QScrollBar*>(object)) {
        return false;
    }
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           qobject_cast<const QAbstractSlider*>(object) || qobject_cast<const QTabBar*>(object);
}

// The control an event on this widget belongs to: itself, or the control holding it.
QWidget* controlOf(QObject* watched)
{
    QWidget* widget = qobject_cast<QWidget*>(watched);
    for (int depth = 0; widget && depth < 2; ++depth, widget = widget->parentWidget()) {
        if (takesValueFromWheel(widget)) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

WheelGuard::WheelGuard(QObject* parent)
    : QObject(parent)
{ }

void WheelGuard::installOn(QCoreApplication* application)
{
    application->installEventFilter(new WheelGuard(application));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish && takesValueFromWheel(watched)) {
        // A wheel would otherwise give the control focus, and its next notch the value.
        QWidget* control = static_cast<QWidget*>(watched);
        if (control->focusPolicy() == Qt::WheelFocus) {
            control->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    }
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    QWidget* control = controlOf(watched);
    if (!control || control->hasFocus() || (control->focusProxy() && control->focusProxy()->hasFocus())) {
        return false;
    }
    // Unhandled, so Qt offers the wheel to the parents: the panel scrolls.
    event->ignore();
    return true;
}

} // namespace fendral::ui
