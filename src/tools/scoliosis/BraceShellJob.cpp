#include "tools/scoliosis/BraceShellJob.h"

#include "mesh/boolean/MeshBooleans.h"
#include "mesh/DeepCopyPolyData.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>

namespace fendral::tools::scoliosis {

using fendral::scoliosis::BraceDesign;
using fendral::scoliosis::BraceEmboss;
using fendral::scoliosis::BraceFeatureLayout;
using fendral::scoliosis::MouldResult;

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
        job.outlines = embossTextOutlines(emboss.text, emboss.letterHeight);
    }
    job.textHeight = (mould.landmarks.asisLeft[2] + mould.landmarks.asisRight[2]) / 2 + emboss.offsetZ;
    job.textAngle = job.outlines.empty()
                        ? emboss.angle
                        : fendral::scoliosis::angleClearOfOpening(emboss.angle, outlineHalfWidth(job.outlines),
                                                                  mould.axis.radiusAt(job.textHeight), design.opening);
    job.params.wall = design.shell.wall;
    job.params.edgeWall = design.shell.edgeWall;
    job.params.edgeFalloff = design.shell.edgeFalloff;
    return job;
}

BraceShellOutcome buildBraceShell(const BraceShellJob& job, const std::atomic<bool>* cancel,
                                  const ShellProgress& progress)
{
    BraceShellOutcome out;
    ShellBuildResult& result = out.result;
    vtkSmartPointer<vtkPolyData> surface = torsoPiece(job.surface, out.piecesLeftOut);
    if (!job.features.features.empty()) {
        progress(5, "scs_shell_stage_features");
        surface = BraceFeatureCutter::cut(surface, job.features, cancel);
        if (!surface) {
            result.error = cancel->load() ? kShellCancelled : "scs_shell_err_features";
            return out;
        }
    }
    result = buildSolidShell(
        surface, job.params, [&progress](int percent, const char* key) { progress(percent * 75 / 100 + 15, key); },
        cancel);
    if (!result.shell || !result.error.empty() || job.outlines.empty() || cancel->load()) {
        return out;
    }
    progress(95, "scs_shell_stage_emboss");
    out.embossFailed = true;
    vtkSmartPointer<vtkPolyData> letters = embossText(job.outlines, result.shell, job.axis, job.textAngle,
                                                      job.textHeight, job.design.emboss.relief, nullptr);
    if (letters && letters->GetNumberOfCells() > 0) {
        // The letters reach into the wall: only the exact union makes one solid of them, else
        // they are left off with the reason.
        const mesh::BooleanResult joined = mesh::booleanMeshesCgal(result.shell, nullptr, {letters.Get()});
        if (!joined.ok() || !joined.value) {
            out.embossRefusedKey = joined.ok() ? mesh::kBooleanFailedKey : joined.errorKey;
            return out;
        }
        result.shell = joined.value;
        result.shellTriangles = joined.value->GetNumberOfCells();
        result.closed = mesh::isWatertight(joined.value);
        out.embossFailed = false;
    }
    return out;
}

} // namespace fendral::tools::scoliosis
