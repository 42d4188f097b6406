#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace fendral::ui {

class LengthSpinBox;

// The anchor extension page ("anchor_extension"): the block's X and Y size and its Z offset
// below the model's lowest point, Enable (place the block), Position (arrows on or off) and
// Apply. Every control change is emitted; the binder writes the built block's size back into
// the size boxes with their signals blocked. GUI thread only.
class AnchorExtensionTool : public QWidget {
    Q_OBJECT
public:
    explicit AnchorExtensionTool(QWidget* parent = nullptr);

    // An empty text hides the status line.
    void setStatus(const QString& text, bool warning);

    LengthSpinBox* xSizeBox() const { return xSize_; }
    LengthSpinBox* ySizeBox() const { return ySize_; }
    LengthSpinBox* offsetZBox() const { return offsetZ_; }
    QPushButton* enableButton() const { return enable_; }
    QPushButton* positionButton() const { return position_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* statusLabel() const { return status_; }

signals:
    void anchorExtensionActivateRequested();
    void translateAnchorExtensionRequested(bool enabled);
    void applyAnchorExtensionRequested();
    void xSizeChanged(double value);
    void ySizeChanged(double value);
    void offsetZChanged(double value);

private:
    void buildUi();
    LengthSpinBox* addValueRow(const char* labelKey, const char* tipKey, double minimumMm, double maximumMm,
                               double valueMm);

    LengthSpinBox* xSize_ = nullptr;
    LengthSpinBox* ySize_ = nullptr;
    LengthSpinBox* offsetZ_ = nullptr;
    QPushButton* enable_ = nullptr;
    QPushButton* position_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui
