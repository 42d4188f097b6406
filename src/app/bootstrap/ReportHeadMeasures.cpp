/*
 * Adapts the head geometry functions to the measures the cranial report asks for, so the report
 * needs only its own types. reportHeadMeasures returns a set of callables that keep no state of
 * their own: each takes a mesh or landmarks, runs the geometry and converts the result, with
 * measuredSlice shared by the two that return a slice. placedReportLandmarks supplies landmarks in
 * the form the earShift callable takes.
 */
#include "app/bootstrap/ReportHeadMeasures.h"

#include "geometry/head/HeadLandmarkFrame.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceContourMetrics.h"
#include "geometry/head/SliceVolumes.h"
#include "geometry/head/TrigonocephalyMetrics.h"
#include "tools/head/PlacedHeadLandmarks.h"

#include <vtkPolyData.h>

#include <cmath>

namespace fendral::app::bootstrap {
namespace {

namespace head = geometry::head;
namespace cr = reports::cranialreport;

constexpr double kFrontalSliceHeightMm = 40.0;
constexpr double kFrontalWalkMm = 30.0;

// Copies the numbers even when the slice is not valid, so a reader must test valid first.
cr::MeasuredSlice measuredSlice(const head::SliceContourMetrics& metrics)
{
    cr::MeasuredSlice slice;
    slice.valid = metrics.valid;
    slice.cutZ = metrics.cutZ;
    slice.perimeterMm = metrics.perimeter;
    slice.apMm = metrics.apWidth;
    slice.mlMm = metrics.mlWidth;
    slice.diagonal1Mm = metrics.diagonal1;
    slice.diagonal2Mm = metrics.diagonal2;
    slice.contour.reserve(metrics.contour.size());
    for (const head::Point2& p : metrics.contour)
        slice.contour.emplace_back(p[0], p[1]);
    return slice;
}

} // namespace

cr::HeadMeasures reportHeadMeasures()
{
    cr::HeadMeasures measures;
    measures.earShift = [](const cr::internal::PlacedLandmarks& placed) {
        const head::EarShift shift = head::earShiftOfLandmarks(placed.leftEar, placed.rightEar, placed.nasion);
        cr::internal::TpdEstimate tpd;
        tpd.valid = shift.valid;
        tpd.angleDeg = shift.angleDeg;
        // The signed shift is split into a size and a side: -6.0 gives offsetMm 6.0 with
        // rightForward false, and 4.0 gives 4.0 with true. A shift of exactly zero also reads as
        // false.
        tpd.offsetMm = std::abs(shift.shiftMm);
        tpd.rightForward = shift.shiftMm > 0.0;
        return tpd;
    };
    measures.sliceAt = [](const vtkSmartPointer<vtkPolyData>& mesh, int heightMm) {
        return measuredSlice(head::measureSliceContourCached(mesh, heightMm));
    };
    measures.maxCircumference = [](const vtkSmartPointer<vtkPolyData>& mesh) {
        const head::MaxCircumferenceScanResult scan = head::scanMaxCircumferenceCached(mesh);
        cr::MaxCircumferencePlane plane;
        // The scan counts its heights from the mesh's own base; the report's levels are heights
        // in the aligned frame the slices are cut in, so the plane is named by its cut.
        plane.found = scan.found;
        // Rounded to the nearest whole millimetre, so a cut at 62.4 is named 62, while the slice
        // keeps the exact cutZ.
        plane.heightMm = static_cast<int>(std::lround(scan.slice.cutZ));
        plane.slice = measuredSlice(scan.slice);
        return plane;
    };
    measures.bandVolumes = [](const vtkSmartPointer<vtkPolyData>& mesh, const std::vector<int>& heightsMm) {
        // One band per requested height, in the order asked. A height that matches no boundary
        // keeps its default band, so the result always lines up with heightsMm.
        std::vector<cr::BandVolume> bands(heightsMm.size());
        // Tested before the bounds are read, because an empty mesh has no meaningful z range.
        if (!mesh || mesh->GetNumberOfPoints() == 0 || heightsMm.empty())
            return bands;
        double bounds[6];
        mesh->GetBounds(bounds);
        // VTK orders bounds as x, y and z pairs, so entries 4 and 5 are the lowest and highest z.
        const std::pair<double, double> zRange{bounds[4], bounds[5]};
        std::vector<double> heights(heightsMm.begin(), heightsMm.end());
        const std::vector<double> boundaries = head::sliceVolumeBoundaries(heights, zRange);
        const head::SliceVolumes volumes = head::computeSliceVolumes(mesh, boundaries, zRange);
        // Interval i ends at boundary i + 1: the band of the height that boundary is.
        for (size_t k = 0; k < heightsMm.size(); ++k) {
            // For boundaries 0, 20 and 40, height 40 matches boundary 2 and takes interval 1, from
            // 20 to 40. Boundary 0 closes no interval and is never matched. Searching anew for
            // each height lets a height asked for twice get its band both times.
            for (size_t i = 0; i + 1 < boundaries.size() && i < volumes.volumes.size(); ++i) {
                if (std::abs(boundaries[i + 1] - heights[k]) < 1e-6)
                    bands[k] = {volumes.volumes[i], {volumes.q1[i], volumes.q2[i], volumes.q3[i], volumes.q4[i]}};
            }
        }
        return bands;
    };
    measures.frontalShape = [](const vtkSmartPointer<vtkPolyData>& mesh) {
        const head::TrigonocephalyMetrics metrics =
            head::computeTrigonocephalyMetrics(kFrontalSliceHeightMm, kFrontalWalkMm, mesh);
        return cr::FrontalShape{metrics.valid, metrics.frontalAngleDeg};
    };
    return measures;
}

cr::internal::PlacedLandmarks placedReportLandmarks(mesh::IMeshModule* meshes)
{
    const head::EarLandmarks placed = tools::headanalysis::placedHeadLandmarks(meshes);
    cr::internal::PlacedLandmarks landmarks;
    // The positions below are copied whether or not this is true, so they mean something only when
    // known is set.
    landmarks.known = placed.leftKnown && placed.rightKnown && placed.nasionKnown;
    landmarks.leftEar = placed.left;
    landmarks.rightEar = placed.right;
    landmarks.nasion = placed.nasion;
    return landmarks;
}

} // namespace fendral::app::bootstrap
