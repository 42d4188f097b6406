#include "tools/helmet/HelmetVentTarget.h"

#include "tools/helmet/DesignSnapshot.h"

#include <gtest/gtest.h>

#include <string>

using namespace fendral::tools::helmet;

namespace {

struct VentCase {
    const char* stages;
    bool hasTarget;
    bool committed;
    bool zones;
    bool liner;
    bool shellBuilt;
    bool shellMeshPresent;
    const char* mesh; // empty: refused
};

} // namespace

// The vents go into the helmet of the stage reached, never into the head scan.
TEST(HelmetVentTarget, TheHelmetOfTheStageReachedOrARefusal)
{
    const VentCase cases[] = {
        {"no design yet: the scan as loaded", false, false, false, false, false, false, "default"},
        {"target shown, not committed", true, false, false, false, false, false, ""},
        {"rail: the committed target", true, true, false, false, false, false, "default"},
        {"zones applied, no shell", true, false, true, false, false, false, ""},
        {"liner made, shell build failed", true, false, true, true, false, false, ""},
        {"shell built", true, false, true, true, true, true, "helmetShell"},
        {"shell built but its mesh is gone", true, false, true, true, true, false, ""},
        {"committed and pipeline: the pipeline's shell", true, true, true, true, true, true, "helmetShell"},
        {"committed and pipeline without shell", true, true, true, false, false, false, ""},
    };
    for (const VentCase& c : cases) {
        session::DesignSnapshot design;
        design.hasTarget = c.hasTarget;
        design.targetCommitted = c.committed;
        design.zonesApplied = c.zones;
        design.linerReady = c.liner;
        design.innerReady = c.liner;
        design.shellBuilt = c.shellBuilt;
        std::string refusal = "stale";
        const std::string mesh = helmetVentMeshName(design, c.shellMeshPresent, refusal);
        EXPECT_EQ(mesh, c.mesh) << c.stages;
        EXPECT_EQ(refusal, mesh.empty() ? "hsd_hole_status_no_shell" : "") << c.stages;
    }
}
