#include "tools/scoliosis/BraceShellJob.h"

#include "core/threading/StoppableRun.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/boolean/MeshBooleans.h"
#include "tools/scoliosis/BraceTextOutlines.h"
#include "torso/brace/BraceFeatureCutter.h"

#include <QString>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace fendral::tools::scoliosis {

using fendral::scoliosis::BraceDesign;
using fendral::scoliosis::BraceEmboss;
using fendral::scoliosis::BraceFeatureLayout;
using fendral::scoliosis::MouldResult;
namespace scoliosis = geometry::scoliosis;

namespace {

// The brace is worn on the torso: bodies scanned apart from it within the trim band (the arms)
// are no part of its wall. The largest piece, and how many others were left out.
vtkSmartPointer<vtkPolyData> torsoPiece(vtkPolyData* surface, int& leftOut)
{
    auto pieces = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    pieces->SetInputData(surface);
    pieces->SetExtractionModeToAllRegions();
    pieces->Update();
    leftOut = std::max(0, pieces->GetNumberOfExtractedRegions() - 1);
    if (leftOut == 0) {
        return surface;
    }
    pieces->SetExtractionModeToLargestRegion();
    pieces->Update();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(pieces->GetOutputPort());
    clean->PointMergingOff();
    clean->Update();
    vtkSmartPointer<vtkPolyData> torso = clean->GetOutput();
    return torso;
}

// Pieces of the union smaller than this (mm3) are crumbs of the boolean, not of the brace.
constexpr double kUnionCrumbMm3 = 1.0;

// The union of the wall and its letters without the crumbs the exact boolean leaves where a
// letter's flat base meets a rough skin: hair-thin cavities sealed between them and slivers of
// no volume. A letter that did not join stays a piece of its own.
vtkSmartPointer<vtkPolyData> withoutUnionCrumbs(vtkPolyData* solid)
{
    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(solid);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    vtkPolyData* coloured = regions->GetOutput();
    // The filter marks the points of each region; a cell's region is its corners'.
    auto* regionOfPoint = vtkIdTypeArray::SafeDownCast(coloured->GetPointData()->GetArray("RegionId"));
    const int count = regions->GetNumberOfExtractedRegions();
    if (!regionOfPoint || count <= 1) {
        return solid;
    }
    std::vector<double> volume(std::size_t(count), 0.0);
    vtkPoints* points = coloured->GetPoints();
    const vtkIdType cells = coloured->GetNumberOfCells();
    const auto regionOf = [&](vtkIdType cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        coloured->GetCellPoints(cell, size, ids);
        return size > 0 ? regionOfPoint->GetValue(ids[0]) : vtkIdType(-1);
    };
    for (vtkIdType c = 0; c < cells; ++c) {
        const vtkIdType region = regionOf(c);
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        coloured->GetCellPoints(c, size, ids);
        if (size != 3 || region < 0 || region >= count) {
            continue;
        }
        double a[3], b[3], d[3];
        points->GetPoint(ids[0], a);
        points->GetPoint(ids[1], b);
        points->GetPoint(ids[2], d);
        volume[std::size_t(region)] += (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                                        a[2] * (b[0] * d[1] - b[1] * d[0])) /
                                       6.0;
    }
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < cells; ++c) {
        const vtkIdType region = regionOf(c);
        if (region >= 0 && region < count && std::abs(volume[std::size_t(region)]) < kUnionCrumbMm3) {
            continue;
        }
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        coloured->GetCellPoints(c, size, ids);
        kept->InsertNextCell(size, ids);
    }
    if (kept->GetNumberOfCells() == cells) {
        return solid;
    }
    auto trimmed = vtkSmartPointer<vtkPolyData>::New();
    trimmed->SetPoints(coloured->GetPoints());
    // The region marks are not the brace's.
    trimmed->SetPolys(kept);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(trimmed);
    clean->PointMergingOff();
    clean->Update();
    vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
    return out;
}

// The exact union of the wall and its letters; nullopt once cancel is set. The union reads
// and frees the whole wall in exact arithmetic (seconds on a large brace) without looking at a
// stop request between, so it runs where the job need not wait for it: a stop returns at once,
// and the union left running gives up at its next look at its own flag.
std::optional<mesh::BooleanResult> uniteUnlessCancelled(vtkSmartPointer<vtkPolyData> wall,
                                                        vtkSmartPointer<vtkPolyData> letters,
                                                        const std::atomic<bool>* cancel)
{
    auto joined = std::make_shared<mesh::BooleanResult>(mesh::BooleanResult::failure(mesh::kBooleanFailedKey));
    // The union works on copies of its own: a stop leaves it running, and VTK's collector may
    // walk a polydata the caller lets go of while the other thread still uses it.
    if (!core::runUnlessCancelledTellingWork(
            [wall = mesh::deepCopyPolyData(wall), letters = mesh::deepCopyPolyData(letters),
             joined](const std::atomic<bool>* givenUp) {
                *joined = mesh::booleanMeshesCgal(wall, nullptr, {letters.Get()}, givenUp);
            },
            cancel)) {
        return std::nullopt;
    }
    return *joined;
}

} // namespace

BraceShellJob braceShellJob(const MouldResult& mould, const BraceFeatureLayout& features, const BraceDesign& design)
{
    BraceShellJob job;
    job.surface = mesh::deepCopyPolyData(mould.surface);
    job.features = features;
    job.design = design;
    job.axis = mould.axis;
    const BraceEmboss& emboss = design.emboss;
    if (emboss.enabled && !emboss.text.empty()) {
        QString undrawn;
        job.outlines = embossTextOutlines(emboss.text, emboss.letterHeight, &undrawn);
        job.lettersWithoutGlyph = undrawn.toStdString();
    }
    job.textHeight = (mould.landmarks.asisLeft[2] + mould.landmarks.asisRight[2]) / 2 + emboss.offsetZ;
    job.textAngle =
        job.outlines.empty()
            ? emboss.angle
            : fendral::scoliosis::angleClearOfOpening(emboss.angle, scoliosis::outlineHalfWidth(job.outlines),
                                                      mould.axis.radiusAt(job.textHeight), design.opening);
    job.params.wall = design.shell.wall;
    job.params.edgeWall = design.shell.edgeWall;
    job.params.edgeFalloff = design.shell.edgeFalloff;
    return job;
}

BraceShellOutcome buildBraceShell(const BraceShellJob& job, const std::atomic<bool>* cancel,
                                  const scoliosis::ShellProgress& progress)
{
    BraceShellOutcome out;
    scoliosis::ShellBuildResult& result = out.result;
    vtkSmartPointer<vtkPolyData> surface = torsoPiece(job.surface, out.piecesLeftOut);
    if (!job.features.features.empty()) {
        progress(5, "scs_shell_stage_features");
        surface = scoliosis::BraceFeatureCutter::cut(surface, job.features, cancel);
        if (!surface) {
            result.error = cancel->load() ? scoliosis::kShellCancelled : "scs_shell_err_features";
            return out;
        }
    }
    result = scoliosis::buildSolidShell(
        surface, job.params, [&progress](int percent, const char* key) { progress(percent * 75 / 100 + 15, key); },
        cancel);
    if (result.shell && result.error.empty() && cancel->load()) {
        result.error = scoliosis::kShellCancelled;
        result.shell = nullptr;
    }
    if (result.shell && result.error.empty() && !job.lettersWithoutGlyph.empty()) {
        out.embossFailed = true;
        out.lettersWithoutGlyph = job.lettersWithoutGlyph;
    }
    if (!result.shell || !result.error.empty() || job.outlines.empty()) {
        return out;
    }
    progress(95, "scs_shell_stage_emboss");
    out.embossFailed = true;
    vtkSmartPointer<vtkPolyData> letters = scoliosis::embossText(job.outlines, result.shell, job.axis, job.textAngle,
                                                                 job.textHeight, job.design.emboss.relief, nullptr);
    if (letters && letters->GetNumberOfCells() > 0) {
        // The letters reach into the wall: only the exact union makes one solid of them, else
        // they are left off with the reason.
        const std::optional<mesh::BooleanResult> united = uniteUnlessCancelled(result.shell, letters, cancel);
        if (!united) {
            result.error = scoliosis::kShellCancelled;
            result.shell = nullptr;
            return out;
        }
        const mesh::BooleanResult& joined = *united;
        if (!joined.ok() || !joined.value) {
            out.embossRefusedKey = joined.ok() ? mesh::kBooleanFailedKey : joined.errorKey;
            return out;
        }
        // The union's corners at single precision, as the file stores them, can cross where a
        // letter meets the wall at a sliver: those are refilled.
        result.shell = geometry::volume::atFilePrecisionUncrossed(withoutUnionCrumbs(joined.value), cancel);
        if (!result.shell) {
            result.error = scoliosis::kShellCancelled;
            return out;
        }
        result.shellTriangles = result.shell->GetNumberOfCells();
        result.closed = mesh::isWatertight(result.shell);
        out.embossFailed = false;
    }
    if (cancel->load()) {
        result.error = scoliosis::kShellCancelled;
        result.shell = nullptr;
    }
    return out;
}

} // namespace fendral::tools::scoliosis
