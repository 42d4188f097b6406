#pragma once

#include "torso/analysis/TorsoLandmarkEstimate.h"

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <vector>

class vtkDataSet;
class vtkPolyData;

namespace fendral::scoliosis {

// The centre line of an aligned torso with a section radius per height, outward point
// normals and the small polyline helpers the scoliosis views share. Pure; linear in the
// mesh size except the per-bin median (a partial sort per bin).

struct TorsoAxisSample {
    double z = 0;
    double cx = 0;
    double cy = 0;
    double radius = 0;
};

struct TorsoAxis {
    std::vector<TorsoAxisSample> samples; // increasing height

    std::array<double, 2> centerAt(double z) const; // (0, 0) without samples
    double radiusAt(double z) const; // 120 without samples
    double radialDistance(const Vec3& p) const;
    double angleAt(const Vec3& p) const; // degrees

    // A copy whose sample centres move by the (dx, dy) the function gives at each sample's
    // height; heights and radii stay. Without a function the copy is unchanged.
    TorsoAxis displaced(const std::function<std::array<double, 2>(double z)>& displacement) const;
};

// Bins of `step` mm (at least 2); a bin with fewer than 8 points gives no sample.
TorsoAxis buildTorsoAxis(vtkDataSet* surface, const TorsoLandmarks& torso, double step);
// One unit normal per point, pointing away from the axis.
std::vector<Vec3> outwardNormals(vtkPolyData* surface, const TorsoAxis& axis);
std::vector<Vec3> spineDisplayPoints(const TorsoLandmarks& torso);
// One line cell through the points (closed: back to the first); empty below two points.
vtkSmartPointer<vtkPolyData> polylinePolyData(const std::vector<Vec3>& points, bool closed);
double meshHeight(vtkDataSet* surface);

} // namespace fendral::scoliosis
