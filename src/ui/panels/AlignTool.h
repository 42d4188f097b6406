#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace fendral::ui {

// The page of the alignment step: switch the align tool on, flip the model end for end and
// apply the alignment. Emits only; the activate button's text follows the active tool
// through setActive. GUI thread only.
class AlignTool : public QWidget {
    Q_OBJECT
public:
    explicit AlignTool(QWidget* parent = nullptr);

    void setActive(bool active);

    QPushButton* activateButton() const { return activateButton_; }
    QPushButton* flipButton() const { return flipButton_; }
    QPushButton* applyButton() const { return applyButton_; }

signals:
    void alignActivateRequested();
    void applyAlignRequested();
    void alignFlipRequested();

private:
    void buildUi();
    void connectSignals();

    QPushButton* activateButton_ = nullptr;
    QPushButton* flipButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

} // namespace fendral::ui
