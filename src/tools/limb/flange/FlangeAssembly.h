#pragma once

#include "tools/limb/flange/FlangeEdgeSelection.h"
#include "tools/limb/flange/FlangePipeline.h"
#include "workspace/FlangeProfileConfig.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <functional>
#include <map>
#include <vector>

class vtkPolyData;

// How the runs of a loop become flange pieces, for the live preview (sheets) and the apply
// (solids). Pure; any thread.

namespace fendral::tools::flange {

// A run with the geometry built for it.
struct FlangeRunPiece {
    const RunExtraction* run = nullptr;
    pipeline::RunGeometry geometry;
};

// A junction sheet with the colour of the run it starts from.
struct FlangeJunctionSheet {
    vtkSmartPointer<vtkPolyData> sheet;
    std::array<std::uint8_t, 3> colour{};
};

// Builds each run's sheet (full = false) or solid (full = true); keeps the runs whose
// geometry has a surface and at least 2 rows and 2 columns, in order. progress (may be
// empty) hears the share of runs done, 0 to 100.
std::vector<FlangeRunPiece> buildRunGeometries(const std::vector<RunExtraction>& runs,
                                               const workspace::FlangeProfileConfig& config, bool full,
                                               const std::function<void(int)>& progress = {});

// The junction sheets between the kept runs (see junctionPairs); the closing sheet takes
// the last run's colour, the others the colour of the first run of their pair.
std::vector<FlangeJunctionSheet> buildJunctionSheets(const std::vector<FlangeRunPiece>& pieces);

// What a flange apply works from: the loop selected on one surface, the regions and settings.
struct FlangeApplyInput {
    // The surface the loop was selected on and its modification time then; the apply is
    // refused when the working mesh is no longer that surface.
    vtkWeakPointer<vtkPolyData> selectedOn;
    vtkMTimeType selectedRevision = 0;
    std::vector<vtkIdType> loopPointIds;
    std::vector<std::map<double, vtkIdType>> angleMaps;
    std::vector<workspace::EdgeRegion> regions;
    workspace::FlangeProfileConfig config;
};

// The flange solid of every run plus the junction sheets between them (empty when no run
// yields a surface); runs that follow on one from the next without a gap (a region and the
// transitions beside it) make one solid. Pure; any thread. progress (may be empty) hears
// percentages.
std::vector<vtkSmartPointer<vtkPolyData>> buildFlangePieces(vtkPolyData* mesh, const FlangeApplyInput& input,
                                                            const std::function<void(int)>& progress = {});

} // namespace fendral::tools::flange
