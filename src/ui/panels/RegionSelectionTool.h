#pragma once

#include <QWidget>

#include <cstddef>

class QLabel;
class QPushButton;

namespace fendral::ui {

// The page of the selection product's region step: the button that turns on the region
// selection in the 3D view, how to outline a region there, the buttons that add the closed
// outline to the selected regions or drop them all, and what is selected (the export writes
// the selected regions alone, or the whole scan without any). Presents and forwards; GUI
// thread only.
class RegionSelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit RegionSelectionTool(QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* statusLabel() const { return status_; }

    // Shows how many regions and triangles are selected.
    void showSelection(int regions, std::size_t cells);

signals:
    void regionSelectionRequested();
    void addRegionRequested();
    void clearRegionsRequested();

private:
    QPushButton* button_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui
