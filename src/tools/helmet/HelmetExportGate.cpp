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
    // The wall as the product's own check measured it: the rail's measure (the lock seats'
    // pockets, thin on purpose, left out) or the shell step's of the shell it built. Rays over
    // the whole file would count those pockets and the lock keys as thin wall.
    if ((s.railMeasured || pipelineShell) && s.shellMinWallMm > 0.0) {
        expected.wall.thinnestMm = s.shellMinWallMm;
        expected.minimumWallMm = validation::kRailAcceptedMinimumWallMm;
    }
    return expected;
}

} // namespace fendral::tools::helmet
