#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>

class vtkPolyData;

namespace fendral::geometry::surface {

// Progress and cancellation of a long geometry job. Both may be empty; both are called on
// the job's own thread.
struct GeometryJobControl {
    std::function<void(int percent)> progress; // rising percentages 0 to 100
    std::function<bool()> cancelled; // true stops the job, which then returns no result

    void report(int percent) const
    {
        if (progress) {
            progress(percent);
        }
    }
    bool stopRequested() const { return cancelled && cancelled(); }
};

// Adds points to a triangle surface by splitting its longest edge at the midpoint, again and
// again, until the surface has targetPointCount points. The longest edge of the whole
// surface is always the longest edge of its triangles, so every split is a longest-edge
// bisection: the smallest angles stay bounded and the new points spread where the surface
// is coarsest. Point data are interpolated linearly (integer arrays rounded); the caller
// recomputes normals. Edges shared by more than two triangles are never split, so the
// topology is kept. Stops early when the surface reaches cellLimit triangles or when no
// edge can be split.
//
// Expects triangles only (other cells are left out of the result). Returns null only when
// control.cancelled() answered true; the input is never modified. Cost: O(k log n) for k
// splits over n edges, single-threaded, about 3 x 10^6 splits a second.
vtkSmartPointer<vtkPolyData> refineLongestEdgesToCount(vtkPolyData* triangles, std::int64_t targetPointCount,
                                                       std::int64_t cellLimit, const GeometryJobControl& control);

} // namespace fendral::geometry::surface
