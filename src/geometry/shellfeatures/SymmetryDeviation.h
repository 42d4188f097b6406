#pragma once

// The mid-sagittal plane of the working head and the deviation of the head from its mirror
// image (and, when the shape weights ask for it, from a predicted symmetric head). The state
// is owned by the cranial symmetry handler. Reading the landmarks needs the GUI thread; the
// rest runs on any thread that alone holds the state and the mesh it is given.

#include "core/geometry/Vec3.h"
#include "geometry/shellfeatures/PredictedSymmetricTarget.h"
#include "geometry/shellfeatures/SymmetryField.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <optional>

class vtkPolyData;

namespace fendral::mesh {
class HeadMarkerHandler;
}

namespace fendral::geometry::shellfeatures {

struct SymmetryPlane {
    core::Vec3 origin{};
    core::Vec3 normal{1.0, 0.0, 0.0};
    bool captured = false;
};

// The landmark positions the plane is seeded with, when the head has them.
struct SymmetryLandmarkPositions {
    std::optional<core::Vec3> frontUp;
    std::optional<core::Vec3> frontDown;
    std::optional<core::Vec3> back;
    std::optional<core::Vec3> leftEar;
    std::optional<core::Vec3> rightEar;
    std::optional<core::Vec3> orbitale;
};

// The first marker of each landmark type; `markers` may be null. GUI thread.
SymmetryLandmarkPositions symmetryLandmarkPositions(const mesh::HeadMarkerHandler* markers);

// The plane of a head: from the ear and orbitale landmarks when they give a head frame whose
// up side holds the head, else from the plane detector (seeded by the landmarks), else
// x = bounding-box centre (the ear midpoint's x when both ears are known) with normal +x.
// `markers` may be null (no landmarks). The mesh must not be null.
SymmetryPlane captureSymmetryPlane(vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers);
SymmetryPlane captureSymmetryPlane(vtkPolyData* mesh, const SymmetryLandmarkPositions& landmarks);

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

// Told the share done (0..100) between the stages; answering false stops the computation.
using SymmetryProgress = std::function<bool(int percent)>;

// The same from landmark positions, for a worker with its own copy of the state and mesh.
// False when the progress stopped it; the state and the mesh are then partly updated and to
// be thrown away.
bool computeSymmetryDeviation(SymmetryDeviationState& state, vtkPolyData* mesh,
                              const SymmetryLandmarkPositions& landmarks, const SymmetryProgress& progress);

} // namespace fendral::geometry::shellfeatures
