#pragma once

// Point merging and compaction for the walls' surfaces: bins sized for a surface's point
// spacing, merging within a share of the bounding box, unused points dropped. Pure VTK; the
// inputs are only read.

#include "mesh/geom/BoundaryLoops.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <vector>

class vtkPointLocator;
class vtkPolyData;

namespace fendral::geometry::volume {

// The mesh with points closer than 1e-6 of its bounding-box diagonal merged; a polygon whose
// corners merge becomes a line when polysToLines is set and is dropped otherwise (a vertex when
// one corner is left), the points renumbered in order of first use and unused ones dropped, as
// VTK's cleaner with a locator does. A surface of polygons alone without point or cell arrays
// is merged in linear passes of our own on VTK's pool (the result does not depend on the thread
// count; a point is merged into the first point before it within the tolerance, the one VTK's
// locator finds whenever only one is that near); anything else goes through VTK's cleaner,
// serial and deterministic (VTK's threaded static cleaner merges within a tolerance differently
// from run to run here, which left open seams along merged rims). progress (may be empty) hears
// the merge's share done (0..1) on the calling thread; once cancel (may be null) is set the
// merge stops at its next report and its result is incomplete.
vtkSmartPointer<vtkPolyData> mergeNearPoints(vtkPolyData* mesh, bool polysToLines,
                                             const std::atomic<bool>* cancel = nullptr,
                                             const std::function<void(double)>& progress = {});

// The same merge by VTK's cleaner whatever the mesh holds (point and cell arrays carried along).
vtkSmartPointer<vtkPolyData> mergedByVtk(vtkPolyData* mesh, bool polysToLines,
                                         const std::atomic<bool>* cancel = nullptr,
                                         const std::function<void(double)>& progress = {});

// A point locator for merging the points of a surface (mesh, not null): bins of about two
// point spacings of its bounding box's surface instead of the default 50 a side, at most 8e6.
// With exactMerge a vtkMergePoints (for filters that merge coincident points only).
vtkSmartPointer<vtkPointLocator> surfaceSizedPointLocator(vtkPolyData* mesh, bool exactMerge);

// A new copy without the points no cell uses, the rest renumbered in order of first use
// (vertices, lines, polygons, strips); a plain deep copy when every point is used and first
// met in id order. Null for a null surface.
vtkSmartPointer<vtkPolyData> compactUnusedPoints(vtkPolyData* surface);

// The surface itself where compactUnusedPoints would only copy it (polygons alone, every point
// used and first met in id order: the merge's own result), told side by side on the pool;
// otherwise compactUnusedPoints' copy. Null for a null surface.
vtkSmartPointer<vtkPolyData> withUnusedPointsDropped(vtkSmartPointer<vtkPolyData> surface);

// The edges used by exactly one polygon (or strip triangle), in that cell's direction,
// ordered by (smaller id, larger id).
std::vector<mesh::geom::Edge> collectBoundaryEdges(vtkPolyData* mesh);

} // namespace fendral::geometry::volume
