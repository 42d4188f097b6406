#pragma once

#include <QWidget>

#include <vector>

namespace fendral::ui {

// Buttons side by side, in the order added, sharing the row's spare width; when the row is
// narrower than their texts need, they stand one under the other at the full width instead,
// so no text is ever cut. Reports its height for a width, for the layout it sits in. GUI
// thread only.
class ButtonRow : public QWidget {
public:
    explicit ButtonRow(QWidget* parent = nullptr, int spacing = 6);

    // Takes the widget as a child and places it after the others.
    void addWidget(QWidget* widget);
    bool stacked() const { return stacked_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fitsSideBySide(int width) const;
    void placeWidgets();

    std::vector<QWidget*> widgets_;
    int spacing_;
    bool stacked_ = false;
};

} // namespace fendral::ui
