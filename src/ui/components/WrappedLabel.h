#pragma once

#include <QLabel>

namespace fendral::ui {

// A word-wrapped label that keeps the height of its wrapped lines. A box layout in a
// splitter's panel or a row of cards gave a plain wrapped label no more than its one-line
// minimum in a short window, so the widget beside it (a 3D view) took the rest and the last
// lines were cut. The minimum height follows the label's width and text; the label must
// have its parent when made.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString& text, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
};

} // namespace fendral::ui
