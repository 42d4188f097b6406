#pragma once

#include "geometry/crop/LoopCutField.h"
#include "geometry/crop/SurfacePathSplit.h"

// Cutting a surface along a loop drawn on it. The loop is traced across the surface's
// triangles (TracedLoop.h) and the surface split along that line (SurfacePathSplit.h), so the
// side of every point follows from the surface's connections alone: a closed loop separates
// the surface into two sides that share no point any more; an open line opens a slot of the
// kerf width along it, measured only near the line. Pure functions: the input mesh and loop
// are never changed; results are new polydata. Thread-safe; meant for a worker thread. Cost
// linear in the mesh (adjacency, locator, one pass to assemble the result).

namespace fendral::geometry::crop {

struct CellPartition {
    std::vector<vtkIdType> seedSide; // ascending polygon ids
    std::vector<vtkIdType> otherSide;
};

struct SplineLoopCutService {
    // The mesh cut along the loop (both sides, or the mesh with its slot), or null when no cut
    // was made: missing mesh or loop, fewer than 3 loop points, a failed preparation, an open
    // line that selects no band cell, or nothing left. `kerfWidth` is the full slot width;
    // 0 or less cuts closed loops exactly and open lines with the default width.
    // Progress: 2, 8, 18, 32, 45, 62, (open: 76), 92.
    static vtkSmartPointer<vtkPolyData> cut(vtkPolyData* mesh, vtkPolyData* loop, const ProgressCallback& progress,
                                            double kerfWidth);

    // The same cut with its regions: for a closed loop the regions of the split (the mesh
    // split along the loop's line on the surface), for an open line none (regionCount 0).
    static PathSplit cutAlongLoop(vtkPolyData* mesh, vtkPolyData* loop, const ProgressCallback& progress,
                                  double kerfWidth);

    // The polygons on the seed point's side of a closed loop, and those on the other side
    // (polygons the loop's line passes through in neither). Empty lists when no partition can
    // be made.
    static CellPartition partitionCells(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3]);
    static std::vector<vtkIdType> cellsOnSeedSide(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3]);
};

// The connected pieces of `mesh` cut along `loop` (kerf 0), in region order (lowest cell id
// first); empty when the cut fails. Progress continues to 94 .. 98 while pieces are taken.
std::vector<vtkSmartPointer<vtkPolyData>> splitMeshByLoop(vtkPolyData* mesh, vtkPolyData* loop,
                                                          const ProgressCallback& progress);

} // namespace fendral::geometry::crop
