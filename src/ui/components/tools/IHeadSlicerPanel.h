#pragma once

#include <QString>

#include <vector>

namespace fendral::ui {

// The cranial indices of one slice: CI = ML / AP x 100 (%), CVA = longer - shorter diagonal
// (mm), CVAI = CVA / shorter diagonal x 100 (%), and the CVAI's severity class (0 within the
// normal range, 1 mild, 2 moderate, 3 severe, 4 very severe). Not valid for a slice whose
// widths or diagonals could not be measured.
struct HeadSliceIndices {
    bool valid = false;
    double cephalicIndex = 0.0;
    double cva = 0.0;
    double cvai = 0.0;
    int cvaiClass = 0;
};

// What the head clinical controller shows on the head-slicer page: one row per slice, keyed
// by its height in mm, and a progress text. GUI thread only.
class IHeadSlicerPanel {
public:
    virtual ~IHeadSlicerPanel() = default;

    virtual void addSliceRow(double z) = 0;
    virtual void setSliceMetrics(double z, double ap, double ml, double diagonal1, double diagonal2, double rmin,
                                 double rmax, double perimeter) = 0;
    // The indices of the slice at height z; nothing happens without its row.
    virtual void setSliceIndices(double z, const HeadSliceIndices& indices) = 0;
    virtual void removeSliceRow(double z) = 0;
    virtual void clearSlices() = 0;
    virtual void setInfoText(const QString& text) = 0;
    // The heights of the rows of the slice table.
    virtual std::vector<double> sliceHeights() const = 0;
    // The volume table: boundaries (mm) and per interval the volume and its quadrants (mm³).
    virtual void setMetricsTable(const std::vector<double>& heights, const std::vector<double>& volumes,
                                 const std::vector<double>& q1, const std::vector<double>& q2,
                                 const std::vector<double>& q3, const std::vector<double>& q4) = 0;
    // The height of the previewed slice, -1 for none.
    virtual void setFocusedZ(double z) = 0;
    // Sets the coordinate axes toggle without announcing it.
    virtual void setCoordinateAxesChecked(bool checked) = 0;
};

} // namespace fendral::ui
