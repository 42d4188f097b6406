/*
 * Lays a closed trim line around a leg scan: the mesh centroid and the picked reference give an
 * upright frame, and the reference height and parameters give a height for each azimuth. The curve
 * projected from both is snapped if smoothing is asked for, then resampled. Heights are all
 * measured from the centroid, so reference, mesh range and profile compare directly. Each early
 * return hands back an empty line with ok false.
 */
#include "geometry/trimlines/LegTrimLine.h"

#include "mesh/geom/HeadFrame.h"
#include "mesh/geom/SurfaceCurves.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <utility>

namespace fendral::geometry::trimlines {

LegTrimLine LegTrimLineService::generate(vtkPolyData* mesh, const core::Vec3& reference, const LegTrimParams& params)
{
    LegTrimLine line;
    if (!mesh || mesh->GetNumberOfPoints() < 10) {
        return line;
    }
    const vtkIdType count = mesh->GetNumberOfPoints();
    core::Vec3 centroid{};
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = mesh->GetPoint(i);
        centroid = centroid + core::Vec3{p[0], p[1], p[2]};
    }
    centroid = centroid * (1.0 / static_cast<double>(count));

    mesh::geom::AxisFrame frame;
    frame.origin = centroid;
    frame.up = {0.0, 0.0, 1.0};
    frame.front = mesh::geom::unitOrZero({reference[0] - centroid[0], reference[1] - centroid[1], 0.0});
    // A unit vector has squared length 1 and a zero one 0, so 0.5 tells them apart; a reference
    // straight above the centroid gives no direction and world x takes over.
    if (core::dot(frame.front, frame.front) < 0.5) {
        frame.front = {1.0, 0.0, 0.0};
    }
    frame.side = mesh::geom::unitOrZero(core::cross(frame.front, frame.up));

    const double referenceHeight = reference[2] - centroid[2];
    double lowest = 1e30;
    double highest = -1e30;
    for (vtkIdType i = 0; i < count; ++i) {
        const double h = mesh->GetPoint(i)[2] - centroid[2];
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
    // With heights from -200 to 200, a reference at 120 and upOffset 15, base is 120 + 0.15 * 400
    // = 180.
    const double base = referenceHeight + params.upOffset / 100.0 * (highest - lowest);
    const std::vector<std::pair<double, double>> profile{
        {0.0, base + params.front},
        {90.0, base + params.side},
        {140.0, base + params.back - params.backDip},
        {180.0, base + params.back},
        {220.0, base + params.back - params.backDip},
        {270.0, base + params.side},
    };
    const auto heightAt = [&profile, lowest, highest](double azimuth) {
        const double h = mesh::geom::interpolatePeriodicProfile(azimuth, profile);
        // In that example a side value of 44 asks for 224 and is held at 194.
        if (h > highest - 6.0) {
            return highest - 6.0;
        }
        return h < lowest + 6.0 ? lowest + 6.0 : h;
    };
    mesh::geom::CurveProjectionSettings settings;
    settings.angleStep = 3.0;
    settings.rayLengthFactor = 2.0;
    settings.closeLoop = true;
    std::vector<core::Vec3> curve = mesh::geom::projectCurveOnSurface(mesh, frame, 0.0, 0.0, heightAt, settings);
    if (curve.size() < 12) {
        return line;
    }
    if (params.smoothing > 0) {
        curve = mesh::geom::snapPolylineToSurface(curve, mesh, params.smoothing, 0.5);
    }
    line.points = mesh::geom::resampleClosedPolyline(curve, params.sampleCount);
    line.ok = line.points.size() > 2;
    return line;
}

} // namespace fendral::geometry::trimlines
