#include "ui/components/WrappedLabel.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace fendral::ui {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    // A new text asks the parent to lay out again: that is when its height is measured anew.
    if (parent)
        parent->installEventFilter(this);
}

void WrappedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        fitHeight();
}

bool WrappedLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QLabel::eventFilter(watched, event);
}

void WrappedLabel::fitHeight()
{
    // Not yet shown, a label has no width of its own to measure at: it keeps the height it was
    // given (a layout leaves hidden widgets out anyway).
    if (!isVisible() || width() <= 0)
        return;
    const int height = text().isEmpty() ? 0 : heightForWidth(width());
    if (height != minimumHeight())
        setMinimumHeight(std::max(height, 0));
}

} // namespace fendral::ui
