#pragma once

#include <QScrollArea>

namespace fendral::ui {

// A tool page's scroll area: asks for the whole page's height, so that a window tall enough
// shows every control at once and only a smaller one scrolls; a change of the page's layout
// is passed on upwards. Frameless, transparent, never scrolls sideways; the vertical bar's
// room is kept whether or not the page scrolls, so the page's width never changes. GUI thread only.
class PageScrollArea : public QScrollArea {
public:
    explicit PageScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace fendral::ui
