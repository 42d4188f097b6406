#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/MouldJob.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class vtkDataSet;
class vtkPolyData;

namespace fendral::scoliosis {

// The manufacturing plan of a positive mould milled from a foam block and thermoformed:
// the mould's height range (the trim band plus a margin, at least 2 mm inside the untrimmed
// surface), its size and stock, the block fit and layers, the sheet and oven values; on export
// also the closed mould solid in block coordinates (stock corner at the origin: the largest
// connected piece in the range, so bodies scanned apart from the torso are not milled), its
// volumes and the two trim lines. The size, the stock and the trim lines are those of that
// piece too. Pure. The plan alone is two passes over the triangles; the solid adds a clip, two
// caps, a clean, a normals pass and a volume.

struct ManufacturingPlan {
    bool ok = false;
    std::string error; // translation key
    double zMin = 0.0, zMax = 0.0;
    double sizeX = 0.0, sizeY = 0.0, sizeZ = 0.0;
    double stockX = 0.0, stockY = 0.0, stockZ = 0.0;
    double offsetX = 0.0, offsetY = 0.0, offsetZ = 0.0;
    bool fits = false;
    bool fitsRotated = false;
    int layers = 0;
    double girth = 0.0;
    vtkSmartPointer<vtkPolyData> solid;
    bool watertight = false;
    double mouldVolume = 0.0; // cm^3
    double stockVolume = 0.0; // cm^3
    double wastePercent = 0.0;
    double foamMass = 0.0; // kg
    std::vector<std::array<double, 3>> upperLine, lowerLine;
    bool thermoformable = true;
    double sheetThickness = 0.0;
    double sheetWidth = 0.0, sheetHeight = 0.0;
    int ovenMin = 0, ovenMax = 0;
    int heatMinutes = 0;
};

// The key of a plan stopped by its cancel flag.
inline constexpr const char* kMouldPlanCancelledKey = "scs_mfg_export_cancelled";

// Failure keys: "scs_mfg_err_no_mould" (no computed mould, or no point in the range),
// "scs_mfg_err_too_short" (range under 50 mm) and kMouldPlanCancelledKey; a failed plan keeps
// ok false, no solid and the values computed before the failure. The solid's stages look at
// cancel (may be null) between them, and their clip, clean-up, connectivity and normals
// filters at their own progress reports, and report a rising percentage to progress (may be
// empty).
ManufacturingPlan computeMouldPlan(const MouldResult& mould, const BraceDesign& design, bool buildSolid,
                                   const std::atomic<bool>* cancel = nullptr,
                                   const std::function<void(int percent)>& progress = {});

// Edges used by one cell only.
vtkIdType boundaryEdgeCount(vtkPolyData* surface);
// The part above (keepAbove) or below the horizontal plane at the height. Once cancel (may be
// null) is set the clip stops at its next progress report and its part is incomplete.
vtkSmartPointer<vtkPolyData> clipAtHeight(vtkPolyData* surface, double height, bool keepAbove,
                                          const std::atomic<bool>* cancel = nullptr);
// The cut of the horizontal plane at the height, contiguous segments joined into polylines.
vtkSmartPointer<vtkPolyData> sectionPolylines(vtkDataSet* dataset, double height);
// The section with the horizontal plane, joined into closed loops and triangulated.
vtkSmartPointer<vtkPolyData> capAtHeight(vtkPolyData* surface, double height);
// Only triangles with three different point ids, on the points some triangle still uses.
vtkSmartPointer<vtkPolyData> dropDegenerateTriangles(vtkPolyData* surface);

} // namespace fendral::scoliosis
