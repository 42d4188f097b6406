#include "tools/helmet/HelmetExportGate.h"

#include "core/events/EventBus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "geometry/helmet/ShellMeasurement.h"

#include <algorithm>

namespace fendral::tools::helmet {

HelmetExportClearance clearHelmetExport(core::EventBus* bus, const session::DesignSession& design)
{
    if (bus)
        bus->publish(HelmetExportPreflightEvent{}); // its handlers run before the snapshot
    HelmetExportClearance clearance;
    clearance.design = design.snapshot();
    clearance.ready = clearance.design.isExportReady();
    if (!clearance.ready)
        clearance.blockers = clearance.design.blockerTexts();
    clearance.expected = helmetExportExpectations(clearance.design);
    return clearance;
}

mesh::ExportExpectations helmetExportExpectations(const session::DesignSnapshot& s)
{
    mesh::ExportExpectations expected;
    // What the design makes, not what the measure found: a loose sliver is no lock part. The
    // pipeline's shell is one solid until the lid cuts it in two, with the keys the volume step
    // added beside it.
    const bool pipelineShell = !s.railMeasured && s.shellBuilt && s.pipelineStarted();
    if (s.railMeasured)
        expected.parts = validation::kHelmetMainParts + s.lockSeats;
    else if (pipelineShell)
        expected.parts = (s.shellSplitByLid ? validation::kHelmetMainParts : 1) + s.shellLockKeys;
    else
        expected.parts = 0;
    // The rail's wall is the one its measure found in the very surface written, the lock
    // seats' pockets (thin on purpose) left out. The pipeline's shell was measured before the
    // lid, the vents and the locks changed it, so the gate measures the wall in the file: on
    // the front and the back only (not the keys) and outside the seats.
    if (s.railMeasured && s.shellMinWallMm > 0.0) {
        expected.wall.thinnestMm = s.shellMinWallMm;
        expected.minimumWallMm = validation::kRailAcceptedMinimumWallMm;
    } else if (pipelineShell && s.shellMinWallMm > 0.0) {
        expected.builtWall = {s.shellMinWallMm, std::max(s.shellMinWallMm, s.wallThicknessMm)};
        expected.minimumWallMm = validation::kRailAcceptedMinimumWallMm;
        expected.wallPieces = s.shellSplitByLid ? validation::kHelmetMainParts : 1;
        expected.evenWall = true;
        if (!s.lidSeatBoxes.empty()) {
            expected.wallLeftOut = [seats = s.lidSeatBoxes](const double point[3]) {
                return std::any_of(seats.begin(), seats.end(),
                                   [point](const LidSeatBox& seat) { return seat.contains(point); });
            };
        }
    }
    return expected;
}

mesh::ExportWallReading exportWallOf(const session::DesignSnapshot& design)
{
    const mesh::ExportExpectations expected = helmetExportExpectations(design);
    mesh::ExportWallReading row;
    row.byRays = expected.builtWall.known();
    if (!row.byRays)
        return row;
    const mesh::WallRayFigures& wall = design.exportWall;
    const mesh::WallShortfalls shortfalls = mesh::wallShortfalls(wall, expected);
    row.leastMm = shortfalls.leastMm;
    row.measured = wall.measured();
    if (!row.measured)
        return row;
    row.lowMm = wall.percentile5Mm;
    row.highMm = wall.percentile95Mm;
    row.thinPatchMm = wall.thinPatchMm;
    row.ok = !shortfalls.any();
    return row;
}

} // namespace fendral::tools::helmet
