/*
 * Finds a head's symmetry plane and fills the state's fields comparing the head with its mirror
 * image and, if wanted, a predicted target. Markers are first reduced to optional positions, which
 * feed the plane capture. The main compute function captures the plane if the state has none,
 * mirrors the mesh, builds the target when a shape weight is set, then fills the deviation field
 * and after it the reference field. Plane and target stay in the state and are reused by later
 * calls.
 */
#include "geometry/shellfeatures/SymmetryDeviation.h"

#include "geometry/head/SymmetryPlaneDetector.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/geom/HeadFrame.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <optional>

namespace fendral::geometry::shellfeatures {

namespace {

// These values are compared with marker->type, so they must keep matching the numbers the markers
// carry.
enum SymmetryMarkerType : std::int32_t {
    kFrontUpMarker = 0,
    kFrontDownMarker = 1,
    kBackMarker = 2,
    kLeftEarMarker = 3,
    kRightEarMarker = 4,
    kOrbitaleMarker = 5,
};

// The position of the first marker of the type, when it has one.
std::optional<core::Vec3> firstMarkerPosition(const mesh::HeadMarkerHandler* markers, std::int32_t type)
{
    if (!markers) {
        return std::nullopt;
    }
    for (const auto& marker : markers->markers) {
        if (marker && marker->type == type) {
            double p[3];
            // The first marker of the type decides: if its position cannot be had, later ones of
            // the same type are not tried.
            if (!mesh::markerWorldPosition(marker.get(), p)) {
                return std::nullopt;
            }
            return core::Vec3{p[0], p[1], p[2]};
        }
    }
    return std::nullopt;
}

} // namespace

SymmetryLandmarkPositions symmetryLandmarkPositions(const mesh::HeadMarkerHandler* markers)
{
    SymmetryLandmarkPositions positions;
    positions.frontUp = firstMarkerPosition(markers, kFrontUpMarker);
    positions.frontDown = firstMarkerPosition(markers, kFrontDownMarker);
    positions.back = firstMarkerPosition(markers, kBackMarker);
    positions.leftEar = firstMarkerPosition(markers, kLeftEarMarker);
    positions.rightEar = firstMarkerPosition(markers, kRightEarMarker);
    positions.orbitale = firstMarkerPosition(markers, kOrbitaleMarker);
    return positions;
}

SymmetryPlane captureSymmetryPlane(vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers)
{
    return captureSymmetryPlane(mesh, symmetryLandmarkPositions(markers));
}

SymmetryPlane captureSymmetryPlane(vtkPolyData* mesh, const SymmetryLandmarkPositions& positions)
{
    SymmetryPlane plane;
    double bounds[6];
    mesh->GetBounds(bounds);
    const core::Vec3 centre{0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                            0.5 * (bounds[4] + bounds[5])};
    // Starting plane, kept if neither the landmarks nor the detector gives a better one.
    plane.origin = centre;
    plane.normal = {1.0, 0.0, 0.0};

    head::SymmetryLandmarks landmarks;
    for (const std::optional<core::Vec3>* p :
         {&positions.orbitale, &positions.frontUp, &positions.frontDown, &positions.back}) {
        if (*p) {
            landmarks.midlinePoints.push_back(**p);
        }
    }
    const auto& left = positions.leftEar;
    const auto& right = positions.rightEar;
    if (left && right) {
        landmarks.earsKnown = true;
        landmarks.leftEar = *left;
        landmarks.rightEar = *right;
        // Ears move the plane sideways to their midpoint; y and z stay at the bounds centre.
        plane.origin[0] = 0.5 * ((*left)[0] + (*right)[0]);
    }

    const auto& orbitale = positions.orbitale;
    if (landmarks.earsKnown && orbitale) {
        const core::Vec3& l = landmarks.leftEar;
        const core::Vec3& r = landmarks.rightEar;
        const core::Vec3 mid = (l + r) * 0.5;
        // Normal of the plane through both ears and the orbitale. It points up when the right ear
        // has the larger x and the orbitale lies forward of the ears.
        const core::Vec3 n = mesh::geom::unitOrZero(core::cross(r - l, *orbitale - l));
        // The first test rejects a zero normal from points on one line. The second wants the
        // bounds centre more than 1 beyond the plane on the normal's side, so exchanged ears fall
        // through to detection.
        if (core::dot(n, n) >= 0.5 && core::dot(centre - mid, n) > 1.0) {
            const mesh::geom::AxisFrame frame = mesh::geom::computeHeadFrame(l, r, *orbitale, centre, 15.0);
            const double worst = std::max({mesh::geom::angleBetweenDeg(frame.side, {1.0, 0.0, 0.0}),
                                           mesh::geom::angleBetweenDeg(frame.front, {0.0, 1.0, 0.0}),
                                           mesh::geom::angleBetweenDeg(frame.up, {0.0, 0.0, 1.0})});
            plane.origin = frame.origin;
            // Within 3 degrees on each axis the head counts as aligned and gets exactly +x, which
            // also lets buildPredictedTarget skip its turn.
            plane.normal = worst <= 3.0 ? core::Vec3{1.0, 0.0, 0.0} : frame.side;
            plane.captured = true;
            return plane;
        }
    }

    const head::SymmetryDetectionParams params{6.0, 0.1, 0.05, 8.0, 60, 1200, 200};
    const head::SymmetryPlaneResult detected = head::detectSymmetryPlane(mesh, landmarks, nullptr, params);
    if (detected.valid && !detected.fallback) {
        plane.origin = detected.origin;
        plane.normal = detected.normal;
    }
    // Set even if detection failed, so the compute function does not search again on its next
    // call.
    plane.captured = true;
    return plane;
}

SymmetryTargetParams symmetryTargetParams(const SymmetryDeviationState& state, vtkPolyData* start)
{
    SymmetryTargetParams params;
    params.sym = state.sym;
    params.ratio = state.ratio;
    params.local = state.local;
    params.targetCiPct = state.cephalicIndexPct;
    // Limits the index to 75 to 90: 95 becomes 90 and 70 becomes 75. A value of 0 or less passes
    // unchanged, because it means no steering.
    if (state.cephalicIndexPct >= 90.0) {
        params.targetCiPct = 90.0;
    } else if (state.cephalicIndexPct > 0.0 && state.cephalicIndexPct < 75.0) {
        params.targetCiPct = 75.0;
    }
    params.thirdHarmonicTolerance = 0.035;
    if (state.sliceZKnown) {
        params.baseZ = state.sliceZ - 15.0;
    } else if (start) {
        double bounds[6];
        start->GetBounds(bounds);
        // Without a slice height the rings start 35 percent up the surface, at 70 for bounds from
        // 0 to 200.
        params.baseZ = bounds[4] + 0.35 * (bounds[5] - bounds[4]);
    }
    params.levelCount = 40;
    params.angleCount = 120;
    params.harmonicCount = 6;
    return params;
}

void computeSymmetryDeviation(SymmetryDeviationState& state, vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers)
{
    if (!mesh) {
        return;
    }
    computeSymmetryDeviation(state, mesh, symmetryLandmarkPositions(markers), {});
}

bool computeSymmetryDeviation(SymmetryDeviationState& state, vtkPolyData* mesh,
                              const SymmetryLandmarkPositions& landmarks, const SymmetryProgress& progress)
{
    // An empty callback means carry on; one that returns false stops the work.
    const auto goOn = [&progress](int percent) { return !progress || progress(percent); };
    if (!mesh) {
        // Having no mesh is not a cancellation, hence true.
        return true;
    }
    if (!state.plane.captured) {
        state.plane = captureSymmetryPlane(mesh, landmarks);
    }
    if (!goOn(20)) {
        return false;
    }
    vtkPolyData* start = state.startShape ? state.startShape.Get() : mesh;
    const vtkSmartPointer<vtkPolyData> mirrored = mirrorAcrossPlane(mesh, state.plane.origin, state.plane.normal);
    vtkPolyData* target = nullptr;
    // The sym weight alone builds no target, which then stays null.
    if (state.ratio > 1e-6 || state.local > 1e-6) {
        // A target already in the state is used as it stands, so changed weights take effect only
        // after it has been reset.
        if (!state.predictedTarget) {
            state.predictedTarget =
                buildPredictedTarget(start, symmetryTargetParams(state, start), state.plane.origin, state.plane.normal);
        }
        target = state.predictedTarget;
    }
    if (!goOn(30)) {
        return false;
    }
    computeSymmetryDeviationArray(state.deviationField, mesh, mirrored, target, nullptr);
    // Stopping here leaves the new deviation field in place while the reference field keeps its
    // earlier content.
    if (!goOn(90)) {
        return false;
    }
    const vtkSmartPointer<vtkPolyData> mirroredStart = mirrorAcrossPlane(start, state.plane.origin, state.plane.normal);
    state.referenceField.build(mirroredStart, target, start);
    return goOn(100);
}

} // namespace fendral::geometry::shellfeatures
