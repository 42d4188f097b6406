#pragma once

#include <QPushButton>

namespace fendral::ui {

// A push button whose text breaks between words onto as many lines as its width needs, instead
// of being cut off at its sides in a narrow page; its height follows its width. text() stays
// the whole text. A single word wider than the button is still cut. GUI thread only.
class WrappingPushButton : public QPushButton {
public:
    WrappingPushButton(const QString& text, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The text as the button draws it at that width: its words broken into lines.
    QString linesAt(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the button needs around a text of those lines (the style's margins and the icon).
    QSize sizeAround(const QString& lines) const;
};

} // namespace fendral::ui
