#pragma once

#include "core/events/StorageEvents.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

// Requests to the head analysis calculators and their answers, and the rows of the head
// slicer. Each request carries the two scans being compared; in every answer the value of
// the first mesh precedes that of the second. The answers are published synchronously from
// the request's handler.

namespace fendral::mesh {

struct TrigonocephalyCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> firstMesh;
    vtkSmartPointer<vtkPolyData> secondMesh;
};

// Pairs interleaved: [0] first mesh, [1] second mesh. All zero and both profiles empty on
// failure.
struct TrigonocephalyCalculatedEvent {
    std::string requestId;
    bool success = false;
    std::string errorMessage;
    std::array<double, 2> frontalAngleDeg{};
    std::array<double, 2> mlToMeanDiagonal{};
    std::array<double, 2> chordToArc{};
    std::array<double, 2> apToMl{};
    std::array<double, 2> apToMeanDiagonal{};
    std::vector<double> firstRadialProfile;
    std::vector<double> secondRadialProfile;
};

struct DynamicSliceCalculationRequestedEvent {
    vtkSmartPointer<vtkPolyData> firstMesh;
    vtkSmartPointer<vtkPolyData> secondMesh;
    double heightMm = 0.0;
    std::string requestId;
};

// Lengths: perimeter, AP, ML, diagonal at 60 degrees, diagonal at 120 degrees (mm). A
// missing mesh or a failed cut leaves its values 0 and its contour empty.
struct DynamicSliceCalculatedEvent {
    std::string requestId;
    double heightMm = 0.0;
    std::array<double, 2> baseZ{};
    std::array<double, 2> cutZ{};
    std::array<double, 5> firstLengths{};
    std::array<double, 5> secondLengths{};
    std::vector<std::pair<double, double>> firstContour;
    std::vector<std::pair<double, double>> secondContour;
};

struct AsymmetryCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> firstMesh;
    vtkSmartPointer<vtkPolyData> secondMesh;
};

// Diagonal 1, diagonal 2, CVA (mm), CVAI (%); filled only on success.
struct AsymmetryCalculatedEvent {
    std::string requestId;
    bool success = false;
    std::string errorMessage;
    std::array<double, 4> firstAsymmetry{};
    std::array<double, 4> secondAsymmetry{};
};

struct BasicAnthropometryCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> firstMesh;
    vtkSmartPointer<vtkPolyData> secondMesh;
};

// Pairs interleaved; the values are copied even when a record is invalid.
struct BasicAnthropometryCalculatedEvent {
    std::string requestId;
    bool success = false;
    std::string errorMessage;
    std::array<double, 2> apLengthMm{};
    std::array<double, 2> mlWidthMm{};
    std::array<double, 2> headCircumferenceMm{};
    std::array<double, 2> cephalicIndex{};
};

// Every valid head-slicer slice as a row, in ascending height (empty when there are none).
struct HeadSlicerSlicesReadyEvent {
    std::vector<core::HeadSlicerSliceRow> slices;
};

// A head slice was removed; zHeight is the height the removal asked for.
struct HeadSlicerSliceRemovedEvent {
    double zHeight = 0.0;
};

} // namespace fendral::mesh
