#pragma once

#include "tools/limb/flange/FlangePipeline.h"

#include <vector>

class vtkParametricSpline;

// The steps of FlangePipeline::buildPreview, exposed for tests. Pure; any thread.

namespace fendral::tools::flange::pipeline {

// Inputs of the sheet sweep.
struct FlangeSurfaceInput {
    TaperedSetting extension;
    double flareAngle = 30.0;
    std::function<double(double)> flareField;
    double curveAngle = 0.0;
    std::function<double(double)> bendingHeight;
    int profileRows = 12;
    int normalSmoothingPasses = 3;
    bool closed = false;
};

RunGeometry buildFlangeSurface(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                               const FlangeSurfaceInput& input);

// Cumulative length along the points (without the closing segment) over the total.
std::vector<double> arcLengthParameters(const std::vector<Vec3>& points);
std::vector<Vec3> smoothNormals(const std::vector<Vec3>& normals, int passes);
// k points evenly spaced by arc length; the points unchanged unless 2 < k < n.
std::vector<Vec3> resampleByArcLength(const std::vector<Vec3>& points, int k, bool closed);
// Parameter of each point on the spline, moving only forwards along it.
std::vector<double> splineParameters(vtkParametricSpline* spline, const std::vector<Vec3>& points, bool closed);
void smoothVectors(std::vector<Vec3>& vectors, bool closed, int passes);
std::vector<Vec3> computeGridNormals(const std::vector<Vec3>& grid, int rows, int cols);
// Two triangles per grid cell; closed also joins the last column to the first.
vtkSmartPointer<vtkPolyData> triangulateGrid(const std::vector<Vec3>& grid, int rows, int cols, bool closed);

} // namespace fendral::tools::flange::pipeline
