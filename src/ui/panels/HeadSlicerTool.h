#pragma once

#include "ui/components/tools/IHeadSlicerPanel.h"

#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

class LengthSpinBox;

// The page of the head slicing step: one row per horizontal slice with its measures (AP,
// ML, diagonals, Rmin, Rmax, perimeter), the cranial indices (CI, CVA, CVAI and the CVAI's
// severity class) of the current slice on the line above the table, the volumes between neighbouring
// slices with their quadrants, and the requests to add, delete, preview and edit a slice.
// The current slice is the selected row, else the previewed one, else the widest (longest
// perimeter). It computes nothing: it emits requests and shows what the head clinical
// controller gives it. Cells keep their raw values (mm, cm³) so a unit change re-renders
// them. Columns are never narrower than their headers: when the page is too narrow for them
// the tables ask for the width they need. GUI thread only.
class HeadSlicerTool : public QWidget, public IHeadSlicerPanel {
    Q_OBJECT
public:
    // Item data roles of the table cells.
    static constexpr int kHeightRole = Qt::UserRole + 1;
    static constexpr int kValueRole = Qt::UserRole + 2;
    static constexpr int kKindRole = Qt::UserRole + 3;
    static constexpr int kUpperRole = Qt::UserRole + 4;
    // On column 0 of the slice table: the slice's HeadSliceIndices (absent until given).
    static constexpr int kCephalicIndexRole = Qt::UserRole + 5;
    static constexpr int kCvaRole = Qt::UserRole + 6;
    static constexpr int kCvaiRole = Qt::UserRole + 7;
    static constexpr int kCvaiClassRole = Qt::UserRole + 8;
    enum CellKind { LengthCell = 1, VolumeCell = 2, RangeCell = 3 };

    explicit HeadSlicerTool(QWidget* parent = nullptr);

    // The bus of the tutorial events; none published without one.
    void setEventBus(core::EventBus* bus) { bus_ = bus; }

    void addSliceRow(double z) override;
    void setSliceMetrics(double z, double ap, double ml, double diagonal1, double diagonal2, double rmin, double rmax,
                         double perimeter) override;
    void setSliceIndices(double z, const HeadSliceIndices& indices) override;
    void removeSliceRow(double z) override;
    void clearSlices() override;
    void setInfoText(const QString& text) override;
    std::vector<double> sliceHeights() const override;
    void setMetricsTable(const std::vector<double>& heights, const std::vector<double>& volumes,
                         const std::vector<double>& q1, const std::vector<double>& q2, const std::vector<double>& q3,
                         const std::vector<double>& q4) override;

    void setCoordinateAxesChecked(bool checked) override;
    void setDarkMode(bool dark);
    void setFocusedZ(double z) override;
    double focusedZ() const { return focusedZ_; }
    // The height of the selected row, -1 when none is selected.
    double selectedSliceZ() const;
    // The height of the slice whose indices are shown, -1 when none are.
    double indicesSliceZ() const { return indicesZ_; }

    // mm shown in the current unit: hundredths rounded, no decimals from 100 up, else one
    // decimal without a trailing ".0".
    static QString formatSliceLength(double mm);

    QStandardItemModel* sliceModel() const { return sliceModel_; }
    QStandardItemModel* volumeModel() const { return volumeModel_; }
    QTableView* sliceTable() const { return sliceTable_; }
    QTableView* volumeTable() const { return volumeTable_; }
    // The line of the indices; its tooltip names the slice they belong to.
    QWidget* indicesBox() const { return indicesBox_; }
    QLabel* cephalicIndexLabel() const { return ciValue_; }
    QLabel* cvaLabel() const { return cvaValue_; }
    QLabel* cvaiLabel() const { return cvaiValue_; }
    QLabel* cvaiClassLabel() const { return cvaiClass_; }
    QLabel* busyLabel() const { return busyLabel_; }
    QCheckBox* editCheckBox() const { return editCheck_; }
    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* addButton() const { return addButton_; }
    LengthSpinBox* zSpinBox() const { return zSpin_; }
    QPushButton* legendToggle() const { return legendToggle_; }
    QPushButton* coordinatesToggle() const { return coordinatesToggle_; }

signals:
    void addLayerRequested(double zHeight);
    void removeLayerRequested(double zHeight);
    void exportPlyRequested();
    void layerZChanged(double oldZ, double newZ);
    void showPlanesToggled(bool visible);
    void legendToggled(bool visible);
    void showCoordinateAxesToggled(bool visible);
    void focusSliceRequested(double zHeight);
    void unfocusSliceRequested();
    void focusedZChanged(double z);
    void headSlicerEditModeToggled(bool enabled);
    void headSlicerOverlayVisibilityChanged(QString key, bool visible);
    void autoSlicesRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    QWidget* buildIndicesBox(QWidget* parent);
    void refreshIndices();
    int currentIndicesRow() const;
    static void fitColumnsToHeaders(QTableView* table);
    static void reserveHeaderWidths(QTableView* table);
    void applyTableStyle();
    void setHeaderTooltips();
    void refreshSliceButtons();
    void togglePreview();
    void onEditToggled(bool enabled);
    void refreshUnits();
    void publishPreview(bool shown, double z);
    int rowOf(double z) const;
    static QStandardItem* lengthItem(double mm);
    static QStandardItem* volumeItem(double mm3);
    static QStandardItem* rangeItem(double lower, double upper);
    static void renderCell(QStandardItem* item);

    core::EventBus* bus_ = nullptr;
    LengthSpinBox* zSpin_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QCheckBox* editCheck_ = nullptr;
    QStandardItemModel* sliceModel_ = nullptr;
    QStandardItemModel* volumeModel_ = nullptr;
    QTableView* sliceTable_ = nullptr;
    QTableView* volumeTable_ = nullptr;
    QLabel* busyLabel_ = nullptr;
    QWidget* indicesBox_ = nullptr;
    QLabel* ciValue_ = nullptr;
    QLabel* cvaValue_ = nullptr;
    QLabel* cvaiValue_ = nullptr;
    QLabel* cvaiClass_ = nullptr;
    double indicesZ_ = -1.0;
    QPushButton* previewButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* legendToggle_ = nullptr;
    QPushButton* coordinatesToggle_ = nullptr;
    double focusedZ_ = -1.0;
    bool dark_ = false;
};

} // namespace fendral::ui
