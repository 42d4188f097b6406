#pragma once

#include <QWidget>

class QPushButton;

namespace fendral::ui {

// The page of the region selection step: one button, a cue for the step while the region is
// picked in the 3D view. Nothing is connected to it. GUI thread only.
class RegionSelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit RegionSelectionTool(QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }

private:
    QPushButton* button_ = nullptr;
};

} // namespace fendral::ui
