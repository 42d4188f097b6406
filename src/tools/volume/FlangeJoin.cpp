/*
 * Splits a working surface into the part that still needs a wall and the flange pieces that are
 * already solid, then unites those pieces with the finished wall. separateFlanges runs first; its
 * rest and flanges go into buildWallWithFlanges, which thickens the rest and hands the result to
 * joinFlanges. solidsOfCarriedParts prepares other carried parts as solids of the same kind.
 * Results tell a stop from a refusal: a stopped join has no solid, a refused one still holds the
 * bare wall with joined false.
 */
#include "tools/volume/FlangeJoin.h"

#include "core/threading/StoppableRun.h"
#include "geometry/volume/FlangesAgainstTheRim.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/FlangePart.h"
#include "mesh/boolean/LocalUnion.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/ShellAnalysis.h"
#include "tools/volume/VolumeCompositionStrategy.h"

#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkUnsignedCharArray.h>

#include <cstdint>
#include <memory>

namespace fendral::tools::volume {

namespace volume = geometry::volume;

namespace {

// One shell of the labelled surface (labelShells' numbering), without cell and point arrays.
vtkSmartPointer<vtkPolyData> shellOf(vtkPolyData* surface, int shell)
{
    // The shell number is passed on as the filter's region id, so both labellings have to number
    // the pieces alike.
    auto pick = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    pick->SetInputData(surface);
    pick->SetExtractionModeToSpecifiedRegions();
    pick->AddSpecifiedRegion(shell);
    pick->Update();
    auto piece = vtkSmartPointer<vtkPolyData>::New();
    piece->DeepCopy(pick->GetOutput());
    piece->GetCellData()->Initialize();
    piece->GetPointData()->Initialize();
    return piece;
}

} // namespace

FlangeSplit separateFlanges(vtkPolyData* surface)
{
    FlangeSplit split;
    // Set first, so that an early return means no flanges and a wall built on the whole input.
    split.rest = surface;
    if (!surface) {
        return split;
    }
    // Saved in a format without cell arrays and opened again, the flanges lie unflagged
    // against the shell's rim.
    vtkSmartPointer<vtkPolyData> foundAgain;
    // From here surface may point at the flagged copy, which foundAgain keeps alive to the end of
    // the function. split.rest still holds the caller's surface until the split succeeds.
    if (!surface->GetCellData()->GetArray(mesh::kFlangePartArray)) {
        foundAgain = volume::withFlangesFoundAgainstTheRim(surface);
        if (foundAgain) {
            surface = foundAgain;
        }
    }
    auto flags = vtkUnsignedCharArray::SafeDownCast(surface->GetCellData()->GetArray(mesh::kFlangePartArray));
    // The cast gives null for an array of another type, and a tuple count that differs from the
    // cell count could not be matched to cells.
    if (!flags || flags->GetNumberOfTuples() != surface->GetNumberOfCells()) {
        return split;
    }
    vtkSmartPointer<vtkPolyData> rest = extractAnchorExtensionPart(surface, mesh::kFlangePartArray, 0);
    vtkSmartPointer<vtkPolyData> flagged = extractAnchorExtensionPart(surface, mesh::kFlangePartArray, 1);
    if (!rest || rest->GetNumberOfCells() == 0 || !flagged || flagged->GetNumberOfCells() == 0) {
        return split;
    }
    split.rest = rest;
    const mesh::ShellLabels labels = mesh::labelShells(flagged);
    for (int shell = 0; shell < labels.shellCount; ++shell) {
        vtkSmartPointer<vtkPolyData> piece = shellOf(flagged, shell);
        // An open piece goes neither into flanges nor back into rest. With three flagged pieces of
        // which one is an open sheet of 40 triangles, flanges has 2 entries, openPieces is 1 and
        // openTriangles is 40.
        if (mesh::isWatertight(piece)) {
            split.flanges.push_back(piece);
        } else {
            ++split.openPieces;
            split.openTriangles += piece->GetNumberOfCells();
        }
    }
    return split;
}

std::vector<vtkSmartPointer<vtkPolyData>>
solidsOfCarriedParts(vtkPolyData* parts, const volume::VolumeSolidParams& params, const std::atomic<bool>* cancel)
{
    std::vector<vtkSmartPointer<vtkPolyData>> solids;
    if (!parts || parts->GetNumberOfCells() == 0) {
        return solids;
    }
    const mesh::ShellLabels labels = mesh::labelShells(parts, cancel);
    for (int shell = 0; shell < labels.shellCount; ++shell) {
        if (volume::isSet(cancel)) {
            // All or nothing: a stop or one failed piece drops the solids already made, so a
            // caller never gets part of the set.
            return {};
        }
        vtkSmartPointer<vtkPolyData> piece = shellOf(parts, shell);
        if (mesh::isWatertight(piece)) {
            solids.push_back(piece);
            continue;
        }
        // The sheet alone, without the points of the other pieces.
        auto used = vtkSmartPointer<vtkCleanPolyData>::New();
        // With merging off the filter drops unused points but does not weld coincident ones, so
        // the sheet's connectivity stays as it was.
        used->SetInputData(piece);
        used->PointMergingOff();
        used->Update();
        // A copy, so the caller's params keep their own finish setting.
        volume::VolumeSolidParams sheet = params;
        sheet.finish = false;
        vtkSmartPointer<vtkPolyData> wall = volume::buildVolumeSolid(used->GetOutput(), sheet, {}, cancel);
        if (!wall || !mesh::isWatertight(wall)) {
            return {};
        }
        solids.push_back(wall);
    }
    return solids;
}

JoinedFlanges joinFlanges(vtkPolyData* wall, const std::vector<vtkSmartPointer<vtkPolyData>>& flanges,
                          const std::atomic<bool>* cancel, const std::function<void(int)>& progress)
{
    JoinedFlanges joined;
    // The wall is the default answer. It stays in place when the union fails, and each stop
    // replaces it with null.
    joined.solid = wall;
    if (!wall || flanges.empty()) {
        return joined;
    }
    if (volume::isSet(cancel)) {
        joined.solid = nullptr;
        return joined;
    }
    const auto report = [&progress](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    report(0);
    // The local union looks at no stop (up to a second on a forearm's wall under load): it
    // runs on copies of its own so that a stop returns at once, and the whole-wall union left
    // running gives up at its next look.
    std::vector<vtkSmartPointer<vtkPolyData>> ownFlanges;
    // After a stop the worker may still be running when this function has returned, so it must not
    // touch the caller's meshes.
    for (const auto& flange : flanges) {
        ownFlanges.push_back(mesh::deepCopyPolyData(flange));
    }
    // Shared with the worker for the same reason: an abandoned run still has a live place to write
    // its result.
    auto unitedShared = std::make_shared<mesh::BooleanResult>(mesh::BooleanResult::failure(mesh::kBooleanFailedKey));
    const bool finished = core::runUnlessCancelledTellingWork(
        [ownWall = mesh::deepCopyPolyData(wall), ownFlanges, unitedShared](const std::atomic<bool>* givenUp) {
            // Raw pointers are enough here, since the lambda's own ownFlanges holds the meshes for
            // as long as it runs.
            std::vector<vtkPolyData*> tools;
            for (const auto& flange : ownFlanges) {
                tools.push_back(flange);
            }
            *unitedShared = mesh::uniteLocally(ownWall, tools);
            // The whole-wall union is the fallback for a failed local one, and is not started once
            // the caller has given up.
            if (!unitedShared->ok() && !volume::isSet(givenUp)) {
                *unitedShared = mesh::booleanMeshesCgal(ownWall, nullptr, tools, givenUp);
            }
        },
        cancel);
    // Checked before unitedShared is read: an unfinished worker may still be writing to it.
    if (!finished || volume::isSet(cancel)) {
        joined.solid = nullptr;
        return joined;
    }
    const mesh::BooleanResult& united = *unitedShared;
    if (!united.ok() || !united.value) {
        return joined;
    }
    report(60);
    // The union is counted here, so the step hands on no solid it has not counted.
    std::int64_t crossings = -1;
    vtkSmartPointer<vtkPolyData> stored = volume::atFilePrecisionUncrossed(united.value, cancel, &crossings);
    if (!stored || volume::isSet(cancel)) {
        joined.solid = nullptr;
        return joined;
    }
    joined.solid = stored;
    joined.joined = true;
    joined.crossingPairs = crossings;
    return joined;
}

WallWithFlanges buildWallWithFlanges(vtkPolyData* rest, const std::vector<vtkSmartPointer<vtkPolyData>>& flanges,
                                     const volume::VolumeSolidParams& params,
                                     const geometry::volume::BoundaryExclusion& exclusion,
                                     const std::atomic<bool>* cancel, const volume::VolumeProgress& progress,
                                     const std::function<void(int)>& joining, mesh::WallFigures* madeWall,
                                     std::int64_t* crossingPairs)
{
    WallWithFlanges built;
    built.solid = volume::buildVolumeSolid(rest, params, exclusion, cancel, progress, madeWall, crossingPairs);
    // With no flanges the wall is the result, and crossingPairs keeps the count made on it.
    if (flanges.empty() || !built.solid || volume::isSet(cancel)) {
        return built;
    }
    const JoinedFlanges joined = joinFlanges(built.solid, flanges, cancel, joining);
    // The wall's count no longer describes the result. The union's count replaces it, or -1 when
    // the join was refused or stopped.
    if (crossingPairs) {
        *crossingPairs = joined.crossingPairs;
    }
    if (joined.solid && !joined.joined) {
        // The wall alone would be the device without the flange the page applied, and its
        // file byte for byte the one without it.
        built.solid = nullptr;
        built.flangesRefused = true;
        return built;
    }
    built.solid = joined.solid;
    // For two flanges this gives 2 after a successful join and 0 when the join returned no solid;
    // a refusal has already returned above.
    built.flangesUnited = joined.solid ? static_cast<int>(flanges.size()) : 0;
    return built;
}

} // namespace fendral::tools::volume
