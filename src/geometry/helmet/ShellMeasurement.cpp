/*
 * Checks a finished shell against a head in stages, each resting on the one before. The surface is
 * cleaned and tested for closure, and only a closed one is oriented, because volume, wall
 * thickness, fit and donning all work on the oriented mesh. Unusable input ends with an error key,
 * whereas an open shell counts as measured and carries just its closure and topology figures.
 */
#include "geometry/helmet/ShellMeasurement.h"

#include "mesh/ExportGate.h"
#include "geometry/helmet/DonningCheck.h"
#include "geometry/helmet/ShellFit.h"
#include "geometry/helmet/ShellSolidMeasures.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/ShellWallThickness.h"

#include <vtkDataSet.h>
#include <vtkPolyData.h>

namespace fendral::tools::helmet::validation {

namespace {

constexpr double kRailCompressionNoiseBandMm = 0.15;

} // namespace

RailShellMeasurement measureRailShell(vtkDataObject* shell, vtkPolyData* head, const std::vector<LidSeatBox>& seats)
{
    RailShellMeasurement result;
    auto* shellSet = vtkDataSet::SafeDownCast(shell);
    if (!shellSet || shellSet->GetNumberOfPoints() == 0 || shellSet->GetNumberOfCells() == 0) {
        result.errorKey = "hel_err_rail_no_mesh";
        return result;
    }
    if (!head || head->GetNumberOfPoints() == 0) {
        result.errorKey = "hel_err_rail_no_scan";
        return result;
    }
    vtkSmartPointer<vtkPolyData> cleaned = cleanShellSurface(shell);
    if (!cleaned || cleaned->GetNumberOfCells() == 0) {
        result.errorKey = "hel_err_rail_no_mesh";
        return result;
    }

    ShellCheckFigures& checks = result.checks;
    checks.shellBuilt = true;
    // Closed as the export gate and the flatten step judge it, so the pages agree.
    mesh::SolidMeasureOptions edgesOnly;
    // Only closure is read from this measurement, so the search for crossing triangles is left
    // out.
    edgesOnly.crossings = false;
    checks.watertight = mesh::measureSolid(cleaned, edgesOnly).closed();
    analyzeShellTopology(cleaned, checks);
    if (!checks.watertight) {
        result.measured = true;
        return result;
    }

    OrientedShellMesh oriented;
    if (!orientShellComponents(cleaned, oriented)) {
        result.errorKey = "hel_err_rail_no_mesh";
        return result;
    }
    result.partCount = oriented.componentCount;
    checks.materialVolumeCc = orientedMeshVolumeCc(oriented);

    const WallThicknessResult wall = measureWallThickness(oriented, seats);
    result.wallSampleCount = wall.acceptedSamples;
    // Gives the number of seats passed in once at least one wall sample was excluded: three seats
    // and a single excluded sample give 3.
    checks.excludedLockSeats = wall.excludedSamples > 0 ? static_cast<std::int32_t>(seats.size()) : 0;
    checks.minWallMm = wall.valid ? wall.thinnestMm : 0.0;
    checks.wallOk = wall.valid && wall.thinnestMm >= kRailAcceptedMinimumWallMm;

    result.fit = analyzeShellFit(oriented, head, result.clearanceByPoint);
    checks.minClearanceMm = result.fit.valid ? result.fit.minClearanceMm : 0.0;
    // The band equals the one in analyzeShellFit, so a valid fit fails here exactly when it
    // carries a collision issue. Change both together.
    checks.noCompression = result.fit.valid && result.fit.minClearanceMm >= -kRailCompressionNoiseBandMm;

    checkOpeningDonning(oriented, head, checks);
    checks.volumeChecked = false;
    result.measured = true;
    return result;
}

} // namespace fendral::tools::helmet::validation
