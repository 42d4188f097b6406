#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the helmet shell step: the foam liner and shell wall thicknesses and the
// liner offset, solid shell build and trim-line buttons. It only emits requests (lengths in
// millimetres whatever unit is shown); its wiring writes results back through the setters,
// which block the boxes' signals. Texts carrying a unit follow unit changes. GUI thread only.
class HelmetShellTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetShellTool(QWidget* parent = nullptr);

    // Shows stored values (clamped to the boxes' ranges) without emitting.
    void setShellParameters(double linerMm, double wallMm);
    void setStatusText(const QString& text);

    LengthSpinBox* linerBox() const { return liner_; }
    LengthSpinBox* wallBox() const { return wall_; }
    QPushButton* offsetButton() const { return offset_; }
    QPushButton* buildButton() const { return build_; }
    QPushButton* trimButton() const { return trim_; }
    QLabel* tipLabel() const { return tip_; }
    QLabel* statusLabel() const { return status_; }

signals:
    void offsetRequested(double linerMm);
    void shellBuildRequested(double wallMm);
    void trimGenerateRequested();

private:
    void buildUi();
    void connectSignals();
    void applyUnitTexts();

    LengthSpinBox* liner_ = nullptr;
    LengthSpinBox* wall_ = nullptr;
    QPushButton* offset_ = nullptr;
    QPushButton* build_ = nullptr;
    QPushButton* trim_ = nullptr;
    QLabel* tip_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui
