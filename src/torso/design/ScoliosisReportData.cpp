/*
 * Gathers the state of a brace design session into one data object for a report. The assembler
 * copies the plain values, picks the manufacturing plan, then lets two helpers derive the apex
 * section and the unrolled deviation map. Inputs that are absent leave their part of the report at
 * its defaults instead of failing the whole. Only a missing working mesh stops the assembly, and
 * the result is then returned without being marked valid.
 */
#include "torso/design/ScoliosisReportData.h"

#include "torso/design/DesignPreviewGeometry.h"
#include "torso/design/MouldJob.h"
#include "torso/design/UnrolledTorso.h"
#include "torso/analysis/TorsoAxis.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::scoliosis {

namespace {

constexpr int kReportMapColumns = 90;
// Used both for sampling the grid and for the row centre heights, which must agree.
constexpr double kReportMapRowHeight = 8.0;

bool mouldOk(const ReportDataSources& sources)
{
    // The null test comes first, so callers may ask before any design job has produced a result.
    return sources.result != nullptr && sources.result->mould.ok();
}

void fillApexSection(const ReportDataSources& sources, ScoliosisReportData& data)
{
    if (sources.alignedSurface == nullptr || !sources.torsoEstimated)
        return;
    // On equal Cobb angles mt is taken as the major curve.
    const SpinalCurve& major =
        sources.analysis.mt.cobb >= sources.analysis.tl.cobb ? sources.analysis.mt : sources.analysis.tl;
    data.apexLevel = std::clamp(major.apex, 1, 17);
    data.apexZ = TorsoLandmarks::levelPoint(sources.torso, data.apexLevel)[2];
    data.scanContour = sliceContour(sources.alignedSurface, data.apexZ);
    // The scan contour is kept even when there is no usable mould to cut at the same height.
    if (mouldOk(sources))
        data.braceContours = sliceContours(sources.result->mould.surface, data.apexZ);
}

void fillMap(const ReportDataSources& sources, ScoliosisReportData& data)
{
    if (!mouldOk(sources) || sources.result->mould.fullSurface == nullptr || sources.alignedSurface == nullptr)
        return;
    const MouldResult& mould = sources.result->mould;
    double bounds[6];
    mould.fullSurface->GetBounds(bounds);
    // VTK orders bounds as x, y, z pairs, so entries 4 and 5 are the lowest and highest z of the
    // full surface.
    data.map.deviation = sampleUnrolledGrid(mould.fullSurface, mould.axis, kDeviationArray, kReportMapColumns,
                                            kReportMapRowHeight, bounds[4], bounds[5]);
    for (int level = 0; level < kBraceMapLevelCount; ++level)
        data.map.levelHeights[static_cast<std::size_t>(level)] = TorsoLandmarks::levelPoint(mould.landmarks, level)[2];
    // Radii are taken at row centres: with the lowest z at 100, row 0 is read at 104 and row 1 at
    // 112.
    for (int row = 0; row < data.map.deviation.rows; ++row)
        data.map.rowRadius.push_back(mould.axis.radiusAt(bounds[4] + (row + 0.5) * kReportMapRowHeight));
    data.map.valid = data.map.deviation.rows > 0;
}

} // namespace

ManufacturingPlan reportPlan(const ReportDataSources& sources, bool& fromExport)
{
    // An exported plan counts only while the design it was made for still equals the current one;
    // after an edit the plan of the last result is used. With neither, the default plan is
    // returned, whose ok is false.
    fromExport = sources.exportedPlan != nullptr && sources.exportedPlan->ok && sources.exportedPlanDesign != nullptr &&
                 *sources.exportedPlanDesign == sources.design;
    ManufacturingPlan plan;
    if (fromExport)
        plan = *sources.exportedPlan;
    else if (sources.result != nullptr)
        plan = sources.result->plan;
    // Drops only this copy's reference, so the report does not keep the solid mesh alive while the
    // source plan still holds its own.
    plan.solid = nullptr;
    return plan;
}

std::shared_ptr<ScoliosisReportData> assembleReportData(const ReportDataSources& sources)
{
    // The pointer returned is never null; callers tell an unusable report by its valid flag.
    auto data = std::make_shared<ScoliosisReportData>();
    if (sources.workingMesh == nullptr)
        return data;
    data->analysis = sources.analysis;
    data->surfaceCurves = sources.surfaceCurves;
    data->clinical = sources.clinical;
    data->indication = sources.indication;
    data->design = sources.design;
    data->checks = sources.validation.checks;
    data->torso = sources.torso;
    data->pelvicObliquityDeg = sources.pelvicObliquityDeg;
    data->trunkTiltDeg = sources.trunkTiltDeg;
    data->trunkTiltCorrected = sources.trunkTiltCorrected;
    data->confirmedDoubts = sources.confirmedDoubts;
    data->aligned = sources.aligned;
    if (!sources.visitKey.isEmpty())
        data->visits = listVisits(sources.visitKey);
    data->plan = reportPlan(sources, data->planFromExport);

    data->analysisReady = sources.analysisReady;
    // Needs both a valid design and a usable mould.
    data->designComputed = sources.design.valid && mouldOk(sources);
    data->shellIsWorkingMesh = sources.shellIsWorkingMesh;
    data->shellIsCurrent = sources.shellIsCurrent;
    // Metrics of an outdated shell are left out, and the fields keep their defaults.
    if (sources.shellIsCurrent)
        data->metrics = sources.metrics;
    if (sources.result != nullptr) {
        const DesignJobResult& result = *sources.result;
        data->padHeights = result.padHeights;
        data->deepestPressureMm = result.mould.deepestPressure;
        data->widestReliefMm = result.mould.widestRelief;
        data->holeCount = result.features.holeCount;
        data->slotCount = result.features.slotCount;
        // The guard avoids dividing by zero when no area was computed; 1200 open out of 60000
        // gives 0.02.
        data->openAreaFraction = result.surfaceArea > 0.0 ? result.features.openArea / result.surfaceArea : 0.0;
        data->strapHeights = result.strapHeights;
    }
    fillApexSection(sources, *data);
    fillMap(sources, *data);

    // The scan's figures: its aligned copy, or the working mesh while that is still the scan
    // and not the shell built over it.
    vtkPolyData* scan = sources.alignedSurface != nullptr ? sources.alignedSurface
                        : sources.shellIsWorkingMesh      ? nullptr
                                                          : sources.workingMesh;
    // With no aligned copy and the shell as working mesh there is no scan to measure, so the
    // counts and height keep their defaults.
    if (scan != nullptr) {
        data->pointCount = scan->GetNumberOfPoints();
        data->cellCount = scan->GetNumberOfCells();
        data->heightMm = meshHeight(scan);
    }
    data->scanFileName = sources.scanFileName;
    data->valid = true;
    return data;
}

} // namespace fendral::scoliosis
