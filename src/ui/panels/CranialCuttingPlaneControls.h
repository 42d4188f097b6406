#pragma once

#include "ui/components/SliceContourView.h"

#include <QColor>
#include <QVector>
#include <QWidget>

#include <array>

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace fendral::ui {

// The free cutting planes block of the cranial step's side panel: a button that adds a plane
// through the head, the list of planes in their line colours, the tilt and azimuth of the
// selected plane, a button that removes it, and its section with its perimeter. It keeps no
// planes of its own: the list is what the slice handler last published, and every change
// leaves as a signal. GUI thread only.
class CranialCuttingPlaneControls : public QWidget {
    Q_OBJECT
public:
    struct Plane {
        std::array<double, 3> origin{};
        std::array<double, 3> normal{0.0, 0.0, 1.0};
        QColor colour;
    };

    explicit CranialCuttingPlaneControls(QWidget* parent = nullptr);

    // The planes in index order. The selection stays on its row while it exists; a plane
    // announced by setNewPlaneAngles is selected when it arrives.
    void setPlanes(const QVector<Plane>& planes);
    // The starting angles of the plane just added at index.
    void setNewPlaneAngles(int index, double tiltDeg, double azimuthDeg);
    // The section of plane index and the perimeter of its scan curve (below 0: none).
    void setPlaneSection(int index, const QVector<SliceContourView::Contour>& drawn, double scanPerimeterMm);
    void setDarkMode(bool dark);
    // Shows the perimeter again in the current length unit.
    void refreshUnits();

    int planeCount() const { return planes_.size(); }
    int selectedPlane() const;
    // Degrees, as the selected plane's controls show them.
    double tiltDeg(int index) const;
    double azimuthDeg(int index) const;
    // Below 0 when nothing is selected or the selected plane misses the scan.
    double selectedPerimeterMm() const;

    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QListWidget* planeList() const { return list_; }
    QDoubleSpinBox* tiltBox() const { return tilt_; }
    QDoubleSpinBox* azimuthBox() const { return azimuth_; }
    SliceContourView* sectionView() const { return view_; }
    QLabel* perimeterLabel() const { return perimeter_; }

signals:
    void addRequested();
    void removeRequested(int index);
    void angleChanged(int index, double tiltDeg, double azimuthDeg);

private:
    struct Section {
        QVector<SliceContourView::Contour> drawn;
        double perimeterMm = -1.0; // below 0: no scan curve
    };
    struct Angles {
        double tilt = 0.0;
        double azimuth = 0.0;
    };

    void onRemoveClicked();
    void onAngleEdited();
    void showSelected();
    void refreshRow(int row);

    QVector<Plane> planes_;
    QVector<Angles> angles_;
    QVector<Section> sections_;
    int pendingSelection_ = -1;
    int pendingRemoval_ = -1;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QListWidget* list_ = nullptr;
    QDoubleSpinBox* tilt_ = nullptr;
    QDoubleSpinBox* azimuth_ = nullptr;
    SliceContourView* view_ = nullptr;
    QLabel* perimeter_ = nullptr;
};

} // namespace fendral::ui
