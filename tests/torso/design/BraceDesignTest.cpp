/*
 * Checks that a copied BraceDesign shares no storage with its source, and that a new one has the
 * expected defaults.
 */
#include "torso/design/BraceDesign.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::scoliosis;

namespace {

TEST(BraceDesign, ACopyOwnsItsPadsAndTexts)
{
    scoliosis::BraceDesign source;
    for (const char* name : {"scp_thoracic", "scp_lumbar", "scp_axilla"}) {
        scoliosis::BracePad pad;
        pad.name = name;
        source.pads.push_back(pad);
    }
    source.emboss.text = "A.B.";

    scoliosis::BraceDesign copy(source);
    // The edits cover a vector element, a nested string and a fixed array; shared storage in one
    // of them would alter the source.
    copy.pads[1].name = "changed";
    copy.pads[1].depth = 4.0;
    copy.emboss.text = "C.D.";
    copy.trim.upperOffsets[3] = 7.0;

    EXPECT_EQ(source.pads[1].name, "scp_lumbar");
    // The source pad was never given a depth, so -10 is the default.
    EXPECT_DOUBLE_EQ(source.pads[1].depth, -10.0);
    EXPECT_EQ(source.emboss.text, "A.B.");
    EXPECT_DOUBLE_EQ(source.trim.upperOffsets[3], 0.0);
}

TEST(BraceDesign, ANewDesignIsVersionTwoAndNotYetValid)
{
    const scoliosis::BraceDesign design;
    EXPECT_EQ(design.version, 2);
    // Code that fills a design must set valid itself.
    EXPECT_FALSE(design.valid);
    EXPECT_TRUE(design.pads.empty());
    EXPECT_EQ(design.appearance.rgb, (std::array<std::int32_t, 3>{74, 144, 226}));
    EXPECT_TRUE(design.correction.lockPelvis);
    EXPECT_EQ(design.opening.type, 1);
}

} // namespace
