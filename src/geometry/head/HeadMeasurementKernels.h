#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace fendral::geometry::head {

// What the head analysis calculators need from the head measurement geometry, as plain
// records: the slice, contour and asymmetry primitives are computed elsewhere and handed in
// here, so the calculators only route requests and answers. Every function may be called
// with a null or empty mesh and then returns an invalid or empty record.

struct TrigonocephalyFigures {
    bool valid = false;
    double frontalAngleDeg = 0.0;
    double mlToMeanDiagonal = 0.0;
    double chordToArc = 0.0;
    double apToMl = 0.0;
    double apToMeanDiagonal = 0.0;
    std::vector<double> radialProfile;
};

struct DynamicSliceFigures {
    double baseZ = 0.0;
    double cutZ = 0.0;
    double perimeterMm = 0.0;
    double apMm = 0.0;
    double mlMm = 0.0;
    double diagonal60Mm = 0.0;
    double diagonal120Mm = 0.0;
    std::vector<std::pair<double, double>> contour;
};

struct AsymmetryFigures {
    bool valid = false;
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    double cvaMm = 0.0;
    double cvaiPercent = 0.0;
};

// One horizontal cut: its lengths, and the base height the cut was measured from.
struct SliceFigures {
    bool valid = false;
    double baseZ = 0.0;
    double perimeterMm = 0.0;
    double apMm = 0.0;
    double mlMm = 0.0;
};

struct HeadMeasurementKernels {
    // (mesh, slice height above the base, arc length walked on each side of the front).
    std::function<TrigonocephalyFigures(vtkSmartPointer<vtkPolyData>, double, double)> trigonocephaly;
    // (mesh, height above the base).
    std::function<DynamicSliceFigures(vtkSmartPointer<vtkPolyData>, double)> dynamicSlice;
    std::function<AsymmetryFigures(vtkSmartPointer<vtkPolyData>)> asymmetry;
    // The cached scan for the slice of largest circumference; nothing when none was found.
    std::function<std::optional<SliceFigures>(vtkSmartPointer<vtkPolyData>)> maxCircumferenceSlice;
    // (mesh, number of cuts from 5 % to 95 % of the height): the largest contour perimeter,
    // nothing when no cut gave a contour.
    std::function<std::optional<double>(vtkSmartPointer<vtkPolyData>, int)> largestContourPerimeter;
    // (mesh, height above the base, base or nothing for the automatic base).
    std::function<SliceFigures(vtkSmartPointer<vtkPolyData>, double, std::optional<double>)> measureSlice;
};

// The kernels over the head measurement geometry: slice contours, the forehead analysis, the
// widest-slice scan and its caches, the asymmetry of the widest slice.
HeadMeasurementKernels headMeasurementKernels();

} // namespace fendral::geometry::head
