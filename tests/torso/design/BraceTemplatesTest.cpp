/*
 * Turns a curve analysis and clinical data into a brace design from a named template, and fits an
 * existing design to the side of the curves. The curves() and male() helpers supply small inputs,
 * designFromTemplate() builds the design, and the tests compare shifts, pad names and their order,
 * and trim flags. Mirroring and custom pads are checked on their own.
 */
#include "torso/design/BraceTemplates.h"

#include <gtest/gtest.h>

using namespace fendral::scoliosis;

namespace {

// Sets only the sizes, sides and class; the rest of the analysis keeps its defaults. The default
// class 3 is Rigo B1, which gets no pelvic counter pad, while class 0 does get one.
CurveAnalysis curves(double thoracic, double lumbar, bool thoracicRight = true, bool lumbarRight = true, int rigo = 3)
{
    CurveAnalysis a;
    a.mt.cobb = thoracic;
    a.mt.convexRight = thoracicRight;
    a.tl.cobb = lumbar;
    a.tl.convexRight = lumbarRight;
    a.rigoClass = static_cast<std::uint8_t>(rigo);
    return a;
}

std::vector<std::string> padNames(const BraceDesign& d)
{
    std::vector<std::string> names;
    for (const BracePad& p : d.pads)
        names.push_back(p.name);
    return names;
}

// Sex 2 keeps breast pads out, so the expected pad lists end with the template's own pads.
ClinicalData male()
{
    ClinicalData c;
    c.sex = 2;
    return c;
}

TEST(BraceTemplates, CatalogueListsFourTemplatesInOrder)
{
    const auto list = builtinBraceTemplates();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, "rigo_cheneau");
    EXPECT_EQ(list[3].id, "gentle");
    EXPECT_EQ(list[2].titleKey, "scd_tpl_night");
    EXPECT_EQ(list[1].descriptionKey, "scd_tpl_boston_desc");
}

TEST(BraceTemplates, RigoCheneauForAThoracicCurve)
{
    const BraceDesign d = designFromTemplate("rigo_cheneau", curves(30, 8), male());
    EXPECT_TRUE(d.valid);
    EXPECT_DOUBLE_EQ(d.correction.thoracicShift, 9.0);
    EXPECT_DOUBLE_EQ(d.correction.thoracicDerotation, 6.5);
    // A lumbar curve of 8 beside a thoracic one of 30 gets no correction at all.
    EXPECT_EQ(d.correction.lumbarShift, 0.0);
    EXPECT_EQ(d.correction.lumbarDerotation, 0.0);
    const std::vector<std::string> expected{
        "scp_pad_thoracic",         "scp_pad_dorsal_expansion", "scp_pad_ventral_counter", "scp_pad_ventral_expansion",
        "scp_pad_axillary_counter", "scp_pad_waist_left",       "scp_pad_waist_right"};
    EXPECT_EQ(padNames(d), expected); // Rigo B1: no pelvic counter pad
    // The dorsal expansion is 1.5 times as deep as the thoracic pad and has the opposite sign: 9.7
    // * 1.5 = 14.55.
    EXPECT_DOUBLE_EQ(d.pads[0].depth, -9.7);
    EXPECT_DOUBLE_EQ(d.pads[1].depth, 14.55);
    EXPECT_FALSE(d.trim.trochanterExtLeft || d.trim.trochanterExtRight);

    const BraceDesign a1 = designFromTemplate("rigo_cheneau", curves(30, 8, true, true, 0), male());
    ASSERT_EQ(a1.pads.size(), 8u);
    // The extra pad goes in before the two waist pads, which move to indexes 6 and 7, so code must
    // not rely on fixed pad positions.
    EXPECT_EQ(a1.pads[5].name, "scp_pad_pelvic_counter");
    EXPECT_EQ(a1.pads[5].group, 1);
    EXPECT_TRUE(a1.trim.trochanterExtLeft); // pad at 180 degrees: the left side
}

TEST(BraceTemplates, OtherRowsAndFallbacks)
{
    const BraceDesign night = designFromTemplate("night", curves(60, 0), male());
    EXPECT_DOUBLE_EQ(night.correction.thoracicShift, 25.0);
    EXPECT_DOUBLE_EQ(night.correction.thoracicDerotation, 15.0);
    EXPECT_EQ(night.wearMode, 1);

    // With equal curves the thoracic one counts as the main curve and the lumbar one is left
    // uncorrected.
    const BraceDesign tie = designFromTemplate("gentle", curves(10, 10), male());
    EXPECT_GT(tie.correction.thoracicShift, 0.0);
    EXPECT_EQ(tie.correction.lumbarShift, 0.0);

    const BraceDesign boston = designFromTemplate("boston", curves(30, 20), male());
    EXPECT_EQ(boston.opening.type, 2);
    EXPECT_EQ(boston.correction.thoracicDerotation, 0.0);
    for (const BracePad& p : boston.pads) {
        EXPECT_NE(p.name, "scp_pad_ventral_counter");
        EXPECT_NE(p.name, "scp_pad_pelvic_counter");
        if (p.name == "scp_pad_waist_left")
            EXPECT_EQ(p.depth, -5);
    }
    EXPECT_EQ(padNames(boston).back(), "scp_pad_abdominal");

    // An unknown id falls back to rigo_cheneau, and the design records that id, not the one asked
    // for.
    const BraceDesign unknown = designFromTemplate("user:x", curves(30, 8), male());
    EXPECT_EQ(unknown.templateId, "rigo_cheneau");

    ClinicalData female;
    female.sex = 1;
    const BraceDesign withBreast = designFromTemplate("rigo_cheneau", curves(30, 8), female);
    // Breast pads are appended after the others, the right one last.
    EXPECT_EQ(withBreast.pads.back().name, "scp_pad_breast_right");
    EXPECT_EQ(withBreast.pads.back().level, 5);
}

TEST(BraceTemplates, MirroringFitsTheSidesAndIsItsOwnInverse)
{
    BraceDesign d = designFromTemplate("rigo_cheneau", curves(30, 20), male());
    // Eight different values make each sector traceable. Mirroring moves the value at index i to
    // (4 - i) mod 8: index 0 swaps with 4, 1 with 3 and 5 with 7, while 2 and 6 stay.
    d.trim.upperOffsets = {1, 2, 3, 4, 5, 6, 7, 8};
    d.opening.angleOffset = 12;
    // Only the thoracic side is turned to the left, so only group 1 pads may move; the loop below
    // checks that the others keep their angles.
    const CurveAnalysis left = curves(30, 20, false, true);
    const BraceDesign m = designMirroredToCurves(d, left);
    EXPECT_EQ(m.pads[0].angle, -135.0);
    EXPECT_EQ(m.pads[0].tilt, 20.0);
    EXPECT_EQ(m.trim.axillaLeft, d.trim.axillaRight);
    EXPECT_EQ(m.trim.upperOffsets, (SectorTable{5, 4, 3, 2, 1, 8, 7, 6}));
    EXPECT_EQ(m.opening.angleOffset, -12);
    for (std::size_t i = 0; i < d.pads.size(); ++i)
        if (d.pads[i].group != 1)
            EXPECT_EQ(m.pads[i].angle, d.pads[i].angle) << d.pads[i].name;
    // The side of the curves decides, not the way the design already faces: a second call with the
    // same left curves flips it back. Apply it once to a design built for right-sided curves,
    // which themselves leave it unchanged.
    EXPECT_TRUE(designMirroredToCurves(m, left) == d);
    EXPECT_TRUE(designMirroredToCurves(d, curves(30, 20)) == d);
}

TEST(BraceTemplates, CustomPad)
{
    // The angle wraps, 200 - 360 = -160, and the level is held between 1 and 17, although the JSON
    // reader accepts levels up to 18. The starting depth differs by kind: 10 for kind 2 and -6 for
    // kind 0.
    const BracePad p = customPad(2, 200, 20);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.group, 2);
    EXPECT_EQ(p.level, 17);
    EXPECT_EQ(p.angle, -160);
    EXPECT_EQ(p.depth, 10);
    EXPECT_EQ(p.anchor, 8);
    const BracePad q = customPad(0, -30, 0);
    EXPECT_EQ(q.group, 1);
    EXPECT_EQ(q.level, 1);
    EXPECT_EQ(q.depth, -6);
}

} // namespace
