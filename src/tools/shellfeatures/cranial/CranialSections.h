#pragma once

// How the cranial step turns plane cuts of its layers into the 2D contours of the
// cross-section panel. Pure functions; the inputs are only read. Thread-safe.

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

inline constexpr std::int32_t kScanSectionKey = 1;
inline constexpr std::int32_t kTargetSectionKey = 90;
inline constexpr std::int32_t kSnapshotSectionKey = 0;
inline constexpr std::int32_t kMirroredSnapshotSectionKey = -2;
inline constexpr std::int32_t kNoSectionKey = -1;

// 1 for "default", 90 for "helmetTarget", n for "hsd_layer_<n>" (after the prefix: blanks, a
// sign and the leading digits; what follows them is ignored), -1 for any other name and for
// a layer name without digits or outside the 32-bit range.
std::int32_t slicerSectionLayerKey(const std::string& meshName);

// The points of the line cell with the most points (the first of equals), in cell order;
// empty for a null polydata, one without lines, or a longest line of one point.
std::vector<std::array<double, 3>> slicerLongestPolylinePoints(vtkPolyData* cut);

// The same line as pairs (coordinate firstAxis, coordinate secondAxis), axes 0..2.
std::vector<std::array<double, 2>> slicerLongestPolyline2D(vtkPolyData* cut, int firstAxis, int secondAxis);

// The unit normal of a plane tilted from +z by tiltDeg towards the azimuth (about z from +x):
// (sin t cos a, sin t sin a, cos t).
std::array<double, 3> cuttingPlaneNormal(double tiltDeg, double azimuthDeg);

// The longest line of a plane cut in the plane's own 2D frame: u = n x (0, 0, 1) (n x (1, 0, 0)
// for a horizontal plane), v = u x n turned to point upwards; each point p becomes
// ((p - origin) . u, (p - origin) . v). Empty when the cut has no line of two points.
std::vector<std::array<double, 2>> slicerProjectOntoPlaneAxes(const std::array<double, 3>& origin,
                                                        const std::array<double, 3>& normal, vtkPolyData* cut);

} // namespace fendral::tools::shellfeatures
