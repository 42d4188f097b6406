/*
 * Cuts a shell by reducing the chosen field to one scalar per point, scaled so that the cut always
 * lies at the value depth, and clipping there. The palm region comes first, because both the
 * distances and the later choice of pieces are measured from it. Clipped pieces are merged,
 * labelled by connectivity and kept when they come near that region. The working scalars go onto a
 * copy, so the caller's mesh keeps its own arrays.
 */
#include "geometry/splint/PalmarCut.h"

#include "geometry/crop/CutCellHelpers.h"
#include "geometry/splint/PalmarDistanceField.h"
#include "geometry/splint/SplintMeshMath.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace fendral::geometry::splint {

namespace {

// Expects a non-null result. The connectivity filter labels points and cells alike, so RegionId
// has to go from both.
void removeWorkingArrays(vtkPolyData* result)
{
    vtkPointData* pointData = result->GetPointData();
    pointData->SetActiveScalars(nullptr);
    pointData->RemoveArray("PalmarDist");
    pointData->RemoveArray("RegionId");
    result->GetCellData()->RemoveArray("RegionId");
}

// The copy shares no arrays with its source, so adding or removing arrays on it leaves the
// caller's mesh or a filter's output as it was.
vtkSmartPointer<vtkPolyData> deepCopyOf(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

} // namespace

vtkSmartPointer<vtkPolyData> clipPalmarShell(vtkPolyData* mesh, const std::vector<double>& clipScalars, double depth,
                                             vtkPolyData* palmRegion)
{
    // Scalars are matched to points by index, so a differing count has no meaningful clip.
    if (!mesh || static_cast<vtkIdType>(clipScalars.size()) != mesh->GetNumberOfPoints()) {
        return nullptr;
    }
    const double diag = boundsDiagonalOf(mesh);
    auto copy = deepCopyOf(mesh);
    vtkNew<vtkDoubleArray> scalars;
    scalars->SetName("PalmarDist");
    scalars->SetNumberOfComponents(1);
    scalars->SetNumberOfTuples(static_cast<vtkIdType>(clipScalars.size()));
    for (std::size_t i = 0; i < clipScalars.size(); ++i) {
        scalars->SetValue(static_cast<vtkIdType>(i), clipScalars[i]);
    }
    copy->GetPointData()->AddArray(scalars);
    copy->GetPointData()->SetActiveScalars("PalmarDist");

    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(copy);
    clip->SetValue(depth);
    // Keeps the side below depth; without it the clip would return the part far from the palm.
    clip->InsideOutOn();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(clip->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Merging has to come before labelling, because the connectivity filter joins cells only
    // through shared point ids. The tolerance follows the mesh size: a diagonal of 300 gives
    // 0.0003.
    clean->SetAbsoluteTolerance(diag * 1e-6);
    clean->Update();
    vtkPolyData* cleaned = clean->GetOutput();
    if (!cleaned || cleaned->GetNumberOfCells() == 0) {
        return nullptr;
    }

    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputData(cleaned);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->ColorRegionsOn();
    connectivity->Update();
    vtkPolyData* labelled = connectivity->GetOutput();
    const int regionCount = connectivity->GetNumberOfExtractedRegions();
    vtkDataArray* pointRegions = labelled->GetPointData()->GetArray("RegionId");
    vtkDataArray* cellRegions = labelled->GetCellData()->GetArray("RegionId");

    vtkSmartPointer<vtkPolyData> result;
    // With a single piece, or no palm region to measure from, there is nothing to choose and the
    // whole clip is kept.
    if (regionCount > 1 && pointRegions && cellRegions && palmRegion) {
        vtkSmartPointer<vtkImplicitPolyDataDistance> distance = makeDistanceFunction(palmRegion);
        // One point strictly nearer than this is enough to keep its piece. Depth 8 and diagonal
        // 300 give max(0.03, 2) = 2; the diagonal term keeps the reach above zero for very small
        // depths.
        const double reach = std::max(diag * 1e-4, 0.25 * depth);
        std::set<long> touching;
        for (vtkIdType i = 0; i < labelled->GetNumberOfPoints(); ++i) {
            double p[3];
            labelled->GetPoint(i, p);
            if (std::abs(distance->EvaluateFunction(p)) < reach) {
                // Labels are read back as doubles, so they are rounded here and for the cells
                // below to compare as whole numbers.
                touching.insert(std::lround(pointRegions->GetComponent(i, 0)));
            }
        }
        if (!touching.empty()) {
            geometry::crop::CellMask mask(static_cast<std::size_t>(labelled->GetNumberOfCells()), 0);
            for (vtkIdType c = 0; c < labelled->GetNumberOfCells(); ++c) {
                if (touching.count(std::lround(cellRegions->GetComponent(c, 0))) > 0) {
                    mask[static_cast<std::size_t>(c)] = 1;
                }
            }
            vtkSmartPointer<vtkCellArray> polys;
            std::vector<vtkIdType> sourceIds;
            geometry::crop::selectMarkedPolys(labelled, mask, polys, sourceIds);
            if (polys && polys->GetNumberOfCells() > 0) {
                result = geometry::crop::removeUnusedPoints(
                    geometry::crop::buildPolyDataFromPolys(labelled, polys, sourceIds));
            } else {
                // An empty selection falls back to the whole clip rather than to an empty shell.
                result = deepCopyOf(cleaned);
            }
        } else {
            vtkNew<vtkPolyDataConnectivityFilter> largest;
            largest->SetInputData(cleaned);
            largest->SetExtractionModeToLargestRegion();
            largest->Update();
            result = deepCopyOf(largest->GetOutput());
        }
    } else {
        result = deepCopyOf(cleaned);
    }
    removeWorkingArrays(result);
    return result;
}

// Piece sizes are cell counts. A largest piece of 250 cells gives trunc(2.5) = 2, so only
// single-cell pieces go; below 200 cells the threshold is at most 1 and nothing is dropped. Some
// paths return the input pointer itself, so the result may be the same object as the argument.
vtkSmartPointer<vtkPolyData> dropSmallFragments(vtkPolyData* shell)
{
    if (!shell || shell->GetNumberOfCells() == 0) {
        return shell;
    }
    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputData(shell);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->ColorRegionsOn();
    connectivity->Update();
    const int regionCount = connectivity->GetNumberOfExtractedRegions();
    vtkIdTypeArray* sizes = connectivity->GetRegionSizes();
    // Sizes are looked up by region id below, so the list must hold exactly one entry per region.
    if (regionCount <= 1 || !sizes || sizes->GetNumberOfTuples() != regionCount) {
        return shell;
    }
    vtkIdType largest = 0;
    for (vtkIdType r = 0; r < regionCount; ++r) {
        largest = std::max(largest, sizes->GetValue(r));
    }
    const auto threshold = static_cast<vtkIdType>(std::trunc(0.01 * static_cast<double>(largest)));
    vtkNew<vtkPolyDataConnectivityFilter> keep;
    keep->SetInputData(shell);
    keep->SetExtractionModeToSpecifiedRegions();
    for (vtkIdType r = 0; r < regionCount; ++r) {
        if (sizes->GetValue(r) >= threshold) {
            keep->AddSpecifiedRegion(static_cast<int>(r));
        }
    }
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(keep->GetOutputPort());
    // This pass only removes points that no cell uses; merging stays off so that the remaining
    // points are not joined again.
    clean->PointMergingOff();
    clean->Update();
    auto result = deepCopyOf(clean->GetOutput());
    result->GetPointData()->RemoveArray("RegionId");
    result->GetCellData()->RemoveArray("RegionId");
    return result;
}

vtkSmartPointer<vtkPolyData> cutPalmarShell(vtkPolyData* mesh, const std::array<double, 3>& palmDirection,
                                            double maxAngleDeg, double depth, const std::vector<double>& keepField,
                                            const std::vector<double>& offsetField)
{
    if (!mesh) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> region = extractPalmRegion(mesh, palmDirection, maxAngleDeg);
    if (!region) {
        return nullptr;
    }
    const std::vector<double> distance = computePalmarDistance(mesh, region);
    if (distance.empty()) {
        return nullptr;
    }
    const std::size_t count = distance.size();
    const double b = keepBandHalfWidth(depth);
    // A field of the wrong length, an empty one included, is passed over silently and the next
    // choice applies.
    const bool useKeep = keepField.size() == count;
    const bool useOffset = !useKeep && offsetField.size() == count;
    std::vector<double> scalars(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (useKeep) {
            // Maps a keep value of 1 to depth - b, 0.5 to depth and 0 to depth + b, so clipping at
            // depth cuts along keep value 0.5. With depth 10 and b 1, a value of 0.75 becomes 9.5
            // and is kept.
            scalars[i] = depth + b * (1.0 - 2.0 * keepField[i]);
        } else if (useOffset) {
            scalars[i] = depth + b * (1.0 - 2.0 * palmarKeepValue(depth, distance[i], offsetField[i]));
        } else {
            scalars[i] = distance[i];
        }
    }
    vtkSmartPointer<vtkPolyData> shell = clipPalmarShell(mesh, scalars, depth, region);
    // A plain distance cut keeps its small pieces; only the field-driven cuts are tidied.
    if ((useKeep || useOffset) && shell) {
        shell = dropSmallFragments(shell);
    }
    if (!shell || shell->GetNumberOfCells() == 0) {
        return nullptr;
    }
    return shell;
}

} // namespace fendral::geometry::splint
