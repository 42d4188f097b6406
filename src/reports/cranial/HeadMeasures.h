#pragma once

#include "reports/cranial/EarShift.h"

#include <QPointF>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <vector>

class vtkPolyData;

// The head measures the cranial report model reads, handed in by whoever builds the model
// (the application fills them from the head analysis and its caches), so the report code
// owns no second implementation of a slice, a maximum-circumference scan or a forehead angle.
// Lengths are mm in the aligned head frame (z up from the head's base at z = 0). An empty
// function stands for a measure that is not available: the model then records nothing for it.
// The functions are called on the thread that builds the model.

namespace fendral::reports::cranialreport {

// One horizontal cut: the chords through the contour's area centre (ML along 0, AP along 90,
// diagonal 1 along 60 and diagonal 2 along 120 degrees) and the contour.
struct MeasuredSlice {
    bool valid = false;
    double cutZ = 0.0;
    double perimeterMm = 0.0;
    double apMm = 0.0;
    double mlMm = 0.0;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    std::vector<QPointF> contour;
};

struct MaxCircumferencePlane {
    bool found = false;
    int heightMm = 0;
    MeasuredSlice slice;
};

// The forehead analysis as the reports read it: its frontal angle, shown as "FA30".
struct FrontalShape {
    bool valid = false;
    double frontalAngleDeg = 0.0;
};

// The head's volume in one horizontal band (mm³), whole and in the quadrants around the
// vertical axis: q1 x >= 0, y >= 0; q2 x <= 0, y >= 0; q3 x <= 0, y <= 0; q4 x >= 0, y <= 0.
struct BandVolume {
    double total = 0.0;
    std::array<double, 4> quadrants{0.0, 0.0, 0.0, 0.0};
};

struct HeadMeasures {
    // The cut at a whole-millimetre height above the base, through the slice cache.
    std::function<MeasuredSlice(const vtkSmartPointer<vtkPolyData>&, int heightMm)> sliceAt;
    // The cached scan for the slice of largest circumference.
    std::function<MaxCircumferencePlane(const vtkSmartPointer<vtkPolyData>&)> maxCircumference;
    // For ascending whole-millimetre heights, one band per height: from the height before it
    // (the lowest from the base, z = 0, or the mesh's bottom when that lies above) up to it.
    std::function<std::vector<BandVolume>(const vtkSmartPointer<vtkPolyData>&, const std::vector<int>& heightsMm)>
        bandVolumes;
    // The forehead analysis at the report's settings.
    std::function<FrontalShape(const vtkSmartPointer<vtkPolyData>&)> frontalShape;
    // The ear shift of the placed ears and nasion, as the screens measure it.
    std::function<internal::TpdEstimate(const internal::PlacedLandmarks&)> earShift;
};

} // namespace fendral::reports::cranialreport
