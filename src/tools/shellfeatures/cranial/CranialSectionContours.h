#pragma once

// The 2D section contours of the cranial cross-section panel: the scan, the helmet target, the
// design layers and the symmetry snapshot cut by one plane, each reduced to the polyline of its
// cut with the most points. Pure functions over the surfaces handed in: the surfaces are only
// read, so they run on any thread on which no other thread writes those surfaces. The target
// section cache is the caller's and is not locked. Cost: one plane cut per surface (linear in
// its triangles), except the helmet target while its cache entry holds.

#include "geometry/helmet/PlaneSlicing.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"

#include <vtkType.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

using SectionPoint2D = std::array<double, 2>;
using SectionPoint3D = std::array<double, 3>;

// Layer keys of section contours besides the design layer numbers.
constexpr int kSectionKeyScan = 1; // the working mesh "default"
constexpr int kSectionKeyHelmetTarget = 90; // the mesh "helmetTarget"
constexpr int kSectionKeySymmetrySnapshot = 0; // the shape recaptured for the symmetry view
constexpr int kSectionKeyMirroredSnapshot = -2; // that shape mirrored across x = centre x
constexpr int kSectionKeyNone = -1; // a mesh that is not a section layer

// Design layers 2..79 appear in the axis sections; every layer appears in cutting-plane sections.
constexpr int kFirstAxisDesignLayerKey = 2;
constexpr int kLastAxisDesignLayerKey = 79;

// 1 for "default", 90 for "helmetTarget", n for "hsd_layer_" followed by optional white space,
// an optional sign and the decimal digits of n (later characters ignored); -1 for any other
// name, for no digits and for a number outside the 32-bit range.
int sectionLayerKey(const std::string& meshName);

// The points of the line cell with the most points (the first of equally long ones), in cell
// order. Empty for a null polydata, one without lines, or a longest line of a single point.
// Point ids outside the polydata's points are skipped.
std::vector<SectionPoint3D> longestPolylinePoints(vtkPolyData* cut);

// longestPolylinePoints reduced to two of its coordinates (0 x, 1 y, 2 z). Empty when either
// coordinate index is outside 0..2.
std::vector<SectionPoint2D> longestPolyline2D(vtkPolyData* cut, int firstCoordinate, int secondCoordinate);

// The unit normal of a plane tilted from +z by tiltDeg towards the azimuth (about z from +x):
// (sin t cos a, sin t sin a, cos t).
SectionPoint3D cuttingPlaneNormal(double tiltDeg, double azimuthDeg);

struct SectionPlane {
    SectionPoint3D origin{0.0, 0.0, 0.0};
    SectionPoint3D normal{0.0, 0.0, 1.0};
};

// The longest polyline of a cut in the plane's own frame: u = n x (0, 0, 1), or n x (1, 0, 0)
// for a horizontal plane, v = u x n turned to point upwards; each point p becomes
// (dot(p - o, u), dot(p - o, v)). A vertical plane thus has a horizontal u and the world's up
// as v; the plane z = const has u = (0, 1, 0) and v = (1, 0, 0). Empty for fewer than 2 points
// or a normal shorter than 1e-12.
std::vector<SectionPoint2D> projectOntoPlaneAxes(const SectionPlane& plane, vtkPolyData* cut);

// The surfaces that one section cuts.
struct NamedSurface {
    std::string name;
    vtkPolyData* surface = nullptr;
};

struct SectionSources {
    std::vector<NamedSurface> meshes; // the mesh model's meshes, in name order
    vtkPolyData* preparedScan = nullptr; // cut instead of the mesh "default" when set
    vtkPolyData* symmetrySnapshot = nullptr; // used when it has points
};

// The last cut of the helmet target along one axis: reused while the target's modification
// time and the plane position are unchanged.
struct TargetSectionCacheEntry {
    vtkMTimeType targetModified = 0;
    double position = 0.0;
    std::vector<SectionPoint2D> points;
    bool valid = false;
};

struct TargetSectionCache {
    std::array<TargetSectionCacheEntry, 3> axes;
    // The transverse cuts of every surface: while a slice is dragged each step reads only the
    // triangles near its height.
    geometry::helmet::HorizontalSlicerCache heights;

    // Forgets every axis and every height index: called when a target was generated or the
    // working mesh replaced.
    void clear();
};

struct AxisSectionRequest {
    int axis = 2; // plane normal: 0 x, 1 y, 2 z
    double position = 0.0; // the plane's coordinate along that axis, mm
    SectionPoint3D centre{0.0, 0.0, 0.0}; // the plane passes through it, its axis coordinate replaced
    int firstCoordinate = 0; // the coordinates kept of each contour point
    int secondCoordinate = 1;
    bool mainOnly = true; // only the scan and the helmet target (while a slice is dragged)
    bool symmetryView = false; // add the snapshot mirrored across x = centre x when the first coordinate is x
};

// The contours of an axis-aligned plane, ascending by layer key: the scan (key 1) and the helmet
// target (90) always, the design layers 2..79 and the symmetry snapshot (0) unless mainOnly,
// and, in the symmetry view with x as first coordinate, the first snapshot contour mirrored
// (key -2) at the end. Layers whose cut is empty are left out. Only the mesh named
// "helmetTarget" goes through the cache; a design layer numbered 90 is always cut. Empty for an
// axis or coordinate index outside 0..2.
std::vector<SectionContour> axisSectionContours(const SectionSources& sources, const AxisSectionRequest& request,
                                                TargetSectionCache& targetCache);

// The contours of a free plane in its own frame (projectOntoPlaneAxes), ascending by layer key:
// every mesh with a key of 0 or more and the symmetry snapshot whatever the view. No cache and
// no mirrored contour.
std::vector<SectionContour> cuttingPlaneContours(const SectionSources& sources, const SectionPlane& plane);

} // namespace fendral::tools::shellfeatures
