#pragma once

// The mid-sagittal plane of the working head and the deviation of the head from its mirror
// image (and, when the shape weights ask for it, from a predicted symmetric head). The state
// is owned by the cranial symmetry handler; everything runs on the GUI thread.

#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/symmetry/PredictedSymmetricTarget.h"
#include "tools/shellfeatures/symmetry/SymmetryField.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {
class HeadMarkerHandler;
}

namespace fendral::tools::shellfeatures {

struct SymmetryPlane {
    core::Vec3 origin{};
    core::Vec3 normal{1.0, 0.0, 0.0};
    bool captured = false;
};

// The plane of a head: from the ear and orbitale landmarks when they give a head frame whose
// up side holds the head, else from the plane detector (seeded by the landmarks), else
// x = bounding-box centre (the ear midpoint's x when both ears are known) with normal +x.
// `markers` may be null (no landmarks). The mesh must not be null.
SymmetryPlane captureSymmetryPlane(vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers);

struct SymmetryDeviationState {
    SymmetryPlane plane;
    vtkSmartPointer<vtkPolyData> startShape; // snapshot at the first baseline; null: the mesh
    vtkSmartPointer<vtkPolyData> predictedTarget; // cached until its inputs change
    double sym = 1.0;
    double ratio = 0.0;
    double local = 0.0;
    double cephalicIndexPct = 0.0; // 0 while no prediction arrived
    double sliceZ = 0.0;
    bool sliceZKnown = false;
    SymmetryDistanceField deviationField; // mirror of the current mesh, predicted target
    SymmetryDistanceField referenceField; // mirror of the start shape, predicted target, start shape
};

// The target parameters for a start shape: the state's weights, the cephalic index moved into
// 75..90 (values at or below 0 kept), base 15 mm below the slice height or 35 % up the shape.
SymmetryTargetParams symmetryTargetParams(const SymmetryDeviationState& state, vtkPolyData* start);

// Captures the plane when not yet captured, builds the predicted target when the ratio or
// local weight asks for one and none is cached, writes kCranialSymmetryArray on `mesh` and
// rebuilds both fields. Nothing happens for a null mesh.
void computeSymmetryDeviation(SymmetryDeviationState& state, vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers);

} // namespace fendral::tools::shellfeatures
