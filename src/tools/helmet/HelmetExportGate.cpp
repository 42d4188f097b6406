#include "tools/helmet/HelmetExportGate.h"

#include "core/events/EventBus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/ShellMeasurement.h"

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
    // What the design makes, not what the measure found: a loose sliver is no lock part.
    expected.parts = s.railMeasured ? validation::kHelmetMainParts + s.lockSeats : 0;
    if (s.railMeasured && s.shellMinWallMm > 0.0) {
        expected.wall.thinnestMm = s.shellMinWallMm;
        expected.minimumWallMm = validation::kRailAcceptedMinimumWallMm;
    }
    return expected;
}

} // namespace fendral::tools::helmet
