/*
 * Repairs a mesh into one closed piece for CNC export, or hands it through untouched, depending on
 * the strategy the factory at the end picks. The repair runs in a fixed order: clean and
 * triangulate, patch each boundary loop, weld and relax the patches, try the faired fill on what
 * stayed open, let VTK close the rest, then keep the largest region and make its triangle order
 * consistent. Each stage works on the previous one's output, so point ids found before the weld no
 * longer hold after it. Progress climbs from 1 to 100, and a null result means there was too
 * little surface to work with.
 */
#include "geometry/surface/ExportStrategy.h"

#include "mesh/geom/BoundaryLoops.h"
#include "mesh/holes/FairedLoopPatches.h"
#include "mesh/holes/HoleFillPatch.h"
#include "mesh/holes/HoleFillSmoothing.h"
#include "mesh/holes/MedianEdgeLength.h"

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkFillHolesFilter.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

namespace fendral::geometry::surface {

namespace {

// Calling an empty std::function throws, so progress goes through this check.
void report(const std::function<void(int)>& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

} // namespace

// Returns the caller's own mesh with one more reference, not a copy: later changes to either show
// in both. Null in gives null out, and progress is never called.
vtkSmartPointer<vtkPolyData> StandardExportStrategy::makeWatertight(vtkPolyData* mesh, const std::function<void(int)>&,
                                                                    int* droppedRegions) const
{
    if (droppedRegions) {
        *droppedRegions = 0;
    }
    return mesh;
}

vtkSmartPointer<vtkPolyData> CncWatertightExportStrategy::makeWatertight(vtkPolyData* mesh,
                                                                         const std::function<void(int)>& progress,
                                                                         int* droppedRegions) const
{
    // Zeroed before the early returns, so a failed repair still leaves a defined count.
    if (droppedRegions) {
        *droppedRegions = 0;
    }
    if (!mesh) {
        return nullptr;
    }
    report(progress, 1);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputConnection(clean->GetOutputPort());
    triangulate->Update();
    vtkSmartPointer<vtkPolyData> surface = triangulate->GetOutput();
    if (surface->GetNumberOfPoints() <= 3) {
        return nullptr;
    }

    const double edgeLength = mesh::medianEdgeLength(surface);
    const auto holes = mesh::geom::boundaryLoopsBySize(surface, false, 3);
    report(progress, 8);
    // A loop without a usable patch doesn't abort the repair; it only sets unpatched, which sends
    // the remaining loops to the faired fill further down.
    std::vector<vtkSmartPointer<vtkPolyData>> patches;
    bool unpatched = false;
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const std::vector<vtkIdType> loop(holes[i].begin(), holes[i].end());
        const mesh::HoleFillPatchResult patch = mesh::buildHoleFillPatch(surface, loop, edgeLength, 20000);
        if (patch.ok() && patch.value) {
            patches.push_back(patch.value);
        } else {
            unpatched = true;
        }
        // Patching covers 8 to 48 percent: with 4 holes the first reports 40 / 4 + 8 = 18 and the
        // last 160 / 4 + 8 = 48.
        report(progress, static_cast<int>((40 * i + 40) / holes.size()) + 8);
    }

    vtkSmartPointer<vtkPolyData> merged = surface;
    if (!patches.empty()) {
        // vtkAppendPolyData passes on only the point arrays that all its inputs have, so the
        // surface needs this array as well, with 0 at each of its own points. It goes on a shallow
        // copy to keep surface itself without it.
        auto flags = vtkSmartPointer<vtkDoubleArray>::New();
        flags->SetName(mesh::kHoleFillInteriorArray);
        flags->SetNumberOfTuples(surface->GetNumberOfPoints());
        flags->Fill(0.0);
        auto flagged = vtkSmartPointer<vtkPolyData>::New();
        flagged->ShallowCopy(surface);
        flagged->GetPointData()->AddArray(flags);
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputData(flagged);
        for (const auto& patch : patches) {
            append->AddInputData(patch);
        }
        // Appending leaves a patch's rim and the hole's rim as separate points. Merging points
        // within a ten-thousandth of the median edge (0.0002 for an edge of 2) joins them without
        // pulling real neighbours together.
        auto weld = vtkSmartPointer<vtkCleanPolyData>::New();
        weld->SetInputConnection(append->GetOutputPort());
        weld->PointMergingOn();
        weld->ToleranceIsAbsoluteOn();
        weld->SetTolerance(0.0);
        weld->SetAbsoluteTolerance(1e-4 * edgeLength);
        weld->Update();
        merged = vtkSmartPointer<vtkPolyData>::New();
        merged->DeepCopy(weld->GetOutput());
        report(progress, 50);
        mesh::smoothHoleFillInterior(merged, 24, 0.5,
                                     [&progress](int done, int total) { report(progress, done * 38 / total + 50); });
        merged->GetPointData()->RemoveArray(mesh::kHoleFillInteriorArray);
    }
    // A loop that folds over itself in every plane (scan holes notching an open end) gets the
    // faired fill, which needs no plane, once the other holes are closed (one touching it at a
    // corner would otherwise be filled twice); the planar hole filler below fails on it.
    if (unpatched) {
        // The loops are searched again because welding may have renumbered the points, and the
        // patched ones are no longer open.
        std::vector<std::vector<vtkIdType>> left;
        for (const auto& loop : mesh::geom::boundaryLoopsBySize(merged, false, 3)) {
            left.emplace_back(loop.begin(), loop.end());
        }
        merged = mesh::withFairedHolePatches(merged, left, nullptr);
    }

    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    fill->SetInputData(merged);
    // A limit this large is meant to let no hole be skipped for its size.
    fill->SetHoleSize(1000000.0);
    fill->Update();
    report(progress, 92);

    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    largest->SetInputConnection(fill->GetOutputPort());
    largest->SetExtractionModeToLargestRegion();
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(largest->GetOutputPort());
    // Triangles are reordered to agree with their neighbours, but not turned to face outward.
    // Splitting stays off because it would duplicate points along sharp edges and open the closed
    // surface again.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->NonManifoldTraversalOff();
    normals->Update();
    // Read only after normals->Update(), which runs the connectivity filter. Three regions found
    // give 2 dropped.
    if (droppedRegions) {
        *droppedRegions = std::max(0, largest->GetNumberOfExtractedRegions() - 1);
    }

    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    result->GetPointData()->RemoveArray(mesh::kHoleFillInteriorArray);
    if (result->GetNumberOfPoints() <= 3) {
        return nullptr;
    }
    report(progress, 100);
    return result;
}

std::unique_ptr<IExportStrategy> makeExportStrategy(const std::string& productName, bool cncMode)
{
    // The comparison is case-sensitive: "afo" in CNC mode still gets the standard strategy.
    if (cncMode && (productName == "AFO" || productName == "Lower Extremity")) {
        return std::make_unique<CncWatertightExportStrategy>();
    }
    return std::make_unique<StandardExportStrategy>();
}

} // namespace fendral::geometry::surface
