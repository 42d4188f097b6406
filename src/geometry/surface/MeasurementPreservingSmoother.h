#pragma once

#include "geometry/surface/SmoothingService.h"

#include <atomic>
#include <functional>

namespace fendral::geometry::surface {

// Smooths a scan surface in place without letting it shrink or grow, so that circumferences,
// lengths and volumes measured on it stay close to the scan's. Optional spike removal and a
// Laplacian pre-pass come first, then VTK's windowed-sinc filter. Two guarantees hold against
// the surface as it was given (positions, normals and bounding box all taken before any pass,
// the spike pass included): no vertex ends up further than `maxNormalOffset` from its start
// along its start normal (the tangential part of a movement is kept), and, when asked, the
// bounding box is restored (to 1e-6 of its diagonal; where the two conflict, the limit wins).
//
// Only polygons with at least 3 distinct, valid point ids take part in the smoothing, a triangle
// repeating another's corners once; the mesh keeps all of its points, ids and cells. Cost: linear in the mesh size per filter iteration.
// Beside VTK's filters, which are its peak, it holds only the start positions of the points
// the spike pass moved; the start positions in doubles and the point normals in floats are
// taken after them.
// One instance per command or task; smooth() changes only the mesh it is given.
class MeasurementPreservingSmoother : public SmoothingService {
public:
    MeasurementPreservingSmoother() = default;

    void smooth(vtkPolyData* mesh) override;

    // smooth() for a worker job that may be stopped: true when the mesh was smoothed; false,
    // with the mesh as it was, once cancel is set (looked at every 20 ms). VTK's windowed-sinc
    // pass never looks at an abort request, so the smoothing runs on a copy of the points (over
    // the mesh's own cell buffers, which it only reads) on a thread of its own; a stopped one finishes that copy unseen and is joined at the latest when the
    // program ends. Without a flag or progress it is smooth(). progress (may be empty) hears
    // rising percentages of the smoothing on the calling thread while it waits.
    bool smoothUnlessCancelled(vtkPolyData* mesh, const std::atomic<bool>* cancel,
                               const std::function<void(int)>& progress = {}) override;

private:
    // smooth(), leaving its rising percentage in percent (may be null) as it goes.
    void smoothReporting(vtkPolyData* mesh, std::atomic<int>* percent);
};

} // namespace fendral::geometry::surface
