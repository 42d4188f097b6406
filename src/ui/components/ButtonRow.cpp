/*
 * Places its widgets by hand, without a QLayout. fitsSideBySide compares the summed size hints
 * with a width; heightForWidth and placeWidgets both go by it, so the height reported matches the
 * arrangement made. Adding a widget, resizing the row and a child's layout request each lead to a
 * new placement.
 */
#include "ui/components/ButtonRow.h"

#include <QEvent>

#include <algorithm>

namespace fendral::ui {

ButtonRow::ButtonRow(QWidget* parent, int spacing)
    : QWidget(parent)
    , spacing_(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ButtonRow::addWidget(QWidget* widget)
{
    widget->setParent(this);
    widgets_.push_back(widget);
    updateGeometry();
    placeWidgets();
}

QSize ButtonRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QWidget* widget : widgets_) {
        const QSize hint = widget->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
    }
    width += spacing_ * std::max(0, static_cast<int>(widgets_.size()) - 1);
    return {width, height};
}

// The widest button sets the least width; the height is the one needed at that width, with several
// buttons the stacked one.
QSize ButtonRow::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget* widget : widgets_)
        width = std::max(width, widget->sizeHint().width());
    return {width, heightForWidth(width)};
}

bool ButtonRow::fitsSideBySide(int width) const
{
    return sizeHint().width() <= width;
}

int ButtonRow::heightForWidth(int width) const
{
    if (fitsSideBySide(width))
        return sizeHint().height();
    int height = 0;
    for (const QWidget* widget : widgets_)
        height += widget->sizeHint().height();
    return height + spacing_ * std::max(0, static_cast<int>(widgets_.size()) - 1);
}

bool ButtonRow::event(QEvent* event)
{
    // A child's text or font changed: its size hint with it.
    if (event->type() == QEvent::LayoutRequest) {
        // The height needed may have changed too, so the parent layout has to ask again.
        updateGeometry();
        placeWidgets();
    }
    return QWidget::event(event);
}

void ButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWidgets();
}

void ButtonRow::placeWidgets()
{
    if (widgets_.empty())
        return;
    const int count = static_cast<int>(widgets_.size());
    stacked_ = !fitsSideBySide(width());
    if (stacked_) {
        int y = 0;
        for (QWidget* widget : widgets_) {
            const int height = widget->sizeHint().height();
            widget->setGeometry(0, y, width(), height);
            y += height + spacing_;
        }
        return;
    }
    // The spare width is shared equally; the last button takes the rounding remainder.
    const int spare = width() - sizeHint().width();
    int x = 0;
    for (int i = 0; i < count; ++i) {
        QWidget* widget = widgets_[static_cast<std::size_t>(i)];
        // Three 80 px buttons with 6 px gaps need 252 px. In a 260 px row the spare 8 gives each
        // button 2 and the last one 2 + 2, so the row ends exactly at 260.
        const int share = spare / count + (i == count - 1 ? spare % count : 0);
        const int widgetWidth = widget->sizeHint().width() + share;
        widget->setGeometry(x, 0, widgetWidth, height());
        x += widgetWidth + spacing_;
    }
}

} // namespace fendral::ui
