/*
 * Checks which findings the rules report for a brace design, how severe they are, in what order
 * they come and which exports they block. A fixture starts from a design without errors, a test
 * changes a few values and runs the rules, and find picks a finding by its id. Severity is
 * compared as a number: 0 is a pass, 2 a warning and 3 an error. Blocking is a separate step, as
 * blockFlags also takes two arguments from its caller.
 */
#include "torso/design/DesignValidation.h"

#include "BracePhantoms.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

struct Validation {
    BraceDesign design = neutralDesign();
    CurveAnalysis analysis = rightThoracicAnalysis();
    ValidationInput input;

    Validation()
    {
        // The baseline lies inside the limits probed below: axilla margins from 20 up pass, a wall
        // of 3.5 is in range and the edge of 2.5 is thinner than the wall. Changing it can add
        // findings to unrelated cases.
        design.trim.axillaLeft = design.trim.axillaRight = 25;
        design.trim.pubis = 15;
        design.shell.wall = 3.5;
        design.shell.edgeWall = 2.5;
        input.mouldOk = true;
        input.span = 400;
        input.deepestPressure = 8;
    }
    ValidationReport run()
    {
        // The pointers are set at each run and not in the constructor, so a copied Validation uses
        // its own design and analysis instead of those of the original.
        input.design = &design;
        input.analysis = &analysis;
        return validateBraceDesign(input);
    }
};

// The finding of a rule, or a check with an empty id when the rule reported nothing.
ValidationCheck find(const ValidationReport& r, const std::string& id)
{
    // This takes the first match, so a rule that reports twice, as pad_side can, shows only its
    // first finding.
    auto it = std::find_if(r.checks.begin(), r.checks.end(), [&](const ValidationCheck& c) { return c.id == id; });
    return it == r.checks.end() ? ValidationCheck{} : *it;
}

TEST(DesignValidation, ThresholdTable)
{
    struct Case {
        const char* what;
        std::function<void(Validation&)> change;
        std::string id;
        int severity; // -1: no finding
        std::string key;
    } cases[] = {
        {"pressure 20 warns", [](Validation& s) { s.input.deepestPressure = 20; }, "compression", 2,
         "scv_compression_warn"},
        {"pressure 20.1 errs", [](Validation& s) { s.input.deepestPressure = 20.1; }, "compression", 3,
         "scv_compression_error"},
        {"pressure 15 passes", [](Validation& s) { s.input.deepestPressure = 15; }, "compression", 0,
         "scv_compression_ok"},
        {"no compression without a mould", [](Validation& s) { s.input.mouldOk = false; }, "compression", -1, ""},
        {"axilla 10 warns", [](Validation& s) { s.design.trim.axillaLeft = 10; }, "axilla", 2, "scv_axilla_warn"},
        {"axilla 9.9 errs", [](Validation& s) { s.design.trim.axillaRight = 9.9; }, "axilla", 3, "scv_axilla_error"},
        {"axilla 20 passes", [](Validation& s) { s.design.trim.axillaLeft = 20; }, "axilla", -1, ""},
        {"pubis 10 passes", [](Validation& s) { s.design.trim.pubis = 10; }, "sitting", -1, ""},
        {"pubis 9 warns", [](Validation& s) { s.design.trim.pubis = 9; }, "sitting", 2, "scv_sitting_warn"},
        {"PA12 at 2.5 passes",
         [](Validation& s) {
             // Walls of 2.5 pass for material 2 but warn in the next case, which keeps the default
             // material: the allowed range depends on the material.
             s.design.shell.material = 2;
             s.design.shell.wall = s.design.shell.edgeWall = 2.5;
         },
         "wall", -1, ""},
        {"PP at 2.5 warns", [](Validation& s) { s.design.shell.wall = s.design.shell.edgeWall = 2.5; }, "wall", 2,
         "scv_wall_range"},
        {"PP at 5 passes", [](Validation& s) { s.design.shell.wall = 5; }, "wall", -1, ""},
        {"PA11 at 5 warns",
         [](Validation& s) {
             // A wall of 5 passes for the default material in the case above and is out of range
             // for material 3.
             s.design.shell.material = 3;
             s.design.shell.wall = 5;
         },
         "wall", 2, "scv_wall_range"},
        {"open area 30 % passes", [](Validation& s) { s.input.openAreaFraction = 0.3; }, "open_area", -1, ""},
        {"open area 31 % warns", [](Validation& s) { s.input.openAreaFraction = 0.31; }, "open_area", 2,
         "scv_open_area_high"},
        {"correction 0 passes", [](Validation& s) { s.design.correction.lumbarShift = 0; }, "direction", 0,
         "scv_correction_direction_ok"},
        {"negative correction errs", [](Validation& s) { s.design.correction.lumbarDerotation = -1; }, "direction", 3,
         "scv_correction_reverses"},
        {"span 149 warns", [](Validation& s) { s.input.span = 149; }, "span", 2, "scv_span_short"},
        {"edge thicker", [](Validation& s) { s.design.shell.edgeWall = 3.6; }, "edge_wall", 2, "scv_edge_wall_thicker"},
        {"no radiograph", [](Validation&) {}, "radiograph", 2, "scv_no_radiograph"},
        {"indication borderline", [](Validation& s) { s.input.indication.level = 4; }, "indication", 2,
         "scv_indication_borderline"},
        {"opening with 0 straps",
         [](Validation& s) {
             s.design.opening.type = 1;
             s.design.straps.count = 0;
         },
         "straps", 2, "scv_straps_few"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps the changes from adding up.
        Validation s;
        c.change(s);
        const ValidationCheck found = find(s.run(), c.id);
        // A negative severity expects no finding at all. That differs from 0, where the rule does
        // report, with a pass.
        if (c.severity < 0) {
            EXPECT_TRUE(found.id.empty()) << c.what << ": " << found.messageKey;
            continue;
        }
        EXPECT_EQ(found.id, c.id) << c.what;
        EXPECT_EQ(int(found.severity), c.severity) << c.what;
        EXPECT_EQ(found.messageKey, c.key) << c.what;
    }
}

TEST(DesignValidation, OrderArgumentsAndPadSides)
{
    Validation s;
    s.design.opening.type = 1;
    // Three straps need two slots each, 6 in all, so the 4 slots set next give the arguments 4 and
    // 6.
    s.design.straps.count = 3;
    s.input.slotCount = 4;
    s.input.indication.level = 3;
    // The report shows this with one decimal, as 27.3.
    s.input.indication.decisiveCobb = 27.26;
    BracePad left;
    left.name = "scp_pad_thoracic";
    left.group = 1;
    left.kind = 0;
    left.angle = 180; // on the left, the thoracic curve is convex right
    BracePad right = left;
    right.angle = 0;
    BracePad lumbar = left;
    lumbar.group = 2;
    lumbar.angle = 0; // the lumbar curve is convex left
    // Two of the three pads are on the wrong side: the thoracic one at 180 degrees and the lumbar
    // one at 0. The thoracic pad at 0 sits on the convex side and adds no pad_side finding.
    s.design.pads = {left, right, lumbar};
    const ValidationReport r = s.run();
    std::vector<std::string> ids;
    for (const ValidationCheck& c : r.checks)
        ids.push_back(c.id);
    // The full list is compared, so a rule that is added, dropped or moved shows up here.
    EXPECT_EQ(ids, (std::vector<std::string>{"direction", "pad_side", "pad_side", "expansion_th", "expansion_lu",
                                             "compression", "radiograph", "indication", "strap_slots", "shell"}));
    EXPECT_EQ(r.checks[1].args, (std::vector<std::string>{"scp_pad_thoracic"}));
    EXPECT_EQ(find(r, "indication").args, (std::vector<std::string>{"27.3"}));
    EXPECT_EQ(find(r, "strap_slots").args, (std::vector<std::string>{"4", "6"}));
    EXPECT_EQ(find(r, "shell").messageKey, "scv_shell_not_built");

    // A curve below 10 degrees is not checked for the pad side; at 10.0 it is.
    s.analysis.mt.cobb = 9.9;
    s.design.pads = {left};
    EXPECT_TRUE(find(s.run(), "pad_side").id.empty());
    s.analysis.mt.cobb = 10.0;
    EXPECT_EQ(find(s.run(), "pad_side").severity, 3);
}

TEST(DesignValidation, ExportBlocks)
{
    Validation invalid;
    invalid.design.valid = false;
    const ValidationReport none = invalid.run();
    // An invalid design yields this one finding and no others, and it blocks both exports.
    ASSERT_EQ(none.checks.size(), 1u);
    EXPECT_EQ(none.checks[0].id, "design");
    EXPECT_EQ(none.blockFlags(true, false), std::make_pair(true, true));
    EXPECT_TRUE(ValidationReport{}.checks.empty());
    // An input without a design gives an empty report, not an error.
    EXPECT_TRUE(validateBraceDesign(ValidationInput{}).checks.empty());

    // A stale shell blocks the STL export, not the mould export.
    Validation stale;
    stale.input.shellIsWorkingMesh = true;
    stale.input.shellDesignMatches = false;
    const ValidationReport r = stale.run();
    EXPECT_EQ(find(r, "shell").messageKey, "scv_shell_stale");
    EXPECT_TRUE(r.hasErrors());
    EXPECT_EQ(r.blockFlags(true, true), std::make_pair(true, false));

    // No shell yet: information only, but the STL export needs a current shell.
    Validation unbuilt;
    const ValidationReport u = unbuilt.run();
    EXPECT_FALSE(u.hasErrors());
    // The first argument stands for a current shell, the second for a mould; the result holds the
    // STL block, then the mould block. Without a shell only STL is blocked, without either both
    // are.
    EXPECT_EQ(u.blockFlags(false, true), std::make_pair(true, false));
    EXPECT_EQ(u.blockFlags(false, false), std::make_pair(true, true));

    Validation closed;
    closed.input.shellIsWorkingMesh = closed.input.shellDesignMatches = closed.input.shellClosed = true;
    EXPECT_EQ(find(closed.run(), "shell").messageKey, "scv_shell_ok");
    // The radiograph warning of the baseline is still in this report, so a warning blocks neither
    // export.
    EXPECT_EQ(closed.run().blockFlags(true, true), std::make_pair(false, false));
}

} // namespace
