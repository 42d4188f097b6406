/*
 * Checks how the widths of a head slice become an asymmetry percentage and a width ratio, first on
 * bare numbers and then through the entry point that takes a mesh. FakeSlicer feeds fixed widths
 * to that entry point through callbacks, so the expected figures come from those widths and the
 * choice between the widest slice and the fallback slice can be observed. Input that cannot be
 * measured has to end in one all-zero, invalid result, which expectAllZeroAndInvalid checks field
 * by field.
 */
#include "geometry/head/SliceAsymmetry.h"

#include "support/SmoothingTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::head;

namespace {

struct AsymmetryCase {
    std::string name;
    SliceWidths slice;
    double asymmetryPercent;
    double ratioPercent;
};

// Asymmetry is the difference of the diagonals relative to the shorter one: |160 - 150| / 150 is
// 6.67 percent, whichever diagonal is longer. The ratio is ML over AP, so 154 / 140 gives 110 and
// values above 100 are legal.
TEST(SliceAsymmetry, PercentagesOfSymmetricAndSkewedSlices)
{
    // A zero, tiny or NaN width turns the figure that depends on it into 0, while the result stays
    // valid. The 1e-6 rows need a cutoff: plain division would give an ML ratio near 6e-7, outside
    // the 1e-9 tolerance.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // slice: {valid, AP, ML, diagonal 1, diagonal 2}
    const AsymmetryCase cases[] = {
        {"symmetric", {true, 180.0, 144.0, 160.0, 160.0}, 0.0, 80.0},
        {"diagonal 1 longer", {true, 170.0, 150.0, 160.0, 150.0}, 100.0 / 15.0, 150.0 / 170.0 * 100.0},
        {"diagonal 2 longer", {true, 170.0, 150.0, 150.0, 160.0}, 100.0 / 15.0, 150.0 / 170.0 * 100.0},
        {"wider than long", {true, 140.0, 154.0, 150.0, 165.0}, 10.0, 110.0},
        {"no AP width", {true, 0.0, 150.0, 150.0, 160.0}, 100.0 / 15.0, 0.0},
        {"no ML width", {true, 170.0, 1e-6, 150.0, 160.0}, 100.0 / 15.0, 0.0},
        {"vanishing diagonal", {true, 170.0, 150.0, 1e-6, 160.0}, 0.0, 150.0 / 170.0 * 100.0},
        {"NaN widths", {true, nan, 150.0, nan, 160.0}, 0.0, 0.0},
    };
    for (const AsymmetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SliceAsymmetryResult result = sliceAsymmetryFromWidths(c.slice);
        EXPECT_TRUE(result.valid);
        EXPECT_NEAR(result.asymmetryPercent, c.asymmetryPercent, 1e-9);
        EXPECT_NEAR(result.ratioPercent, c.ratioPercent, 1e-9);
        EXPECT_EQ(result.reservedValue, 0.0);
        EXPECT_EQ(result.diagonal2, c.slice.diagonal2);
        // NaN does not compare equal to itself, so the pass-through check of diagonal 1 has to
        // leave out the NaN row.
        if (!std::isnan(c.slice.diagonal1)) {
            EXPECT_EQ(result.diagonal1, c.slice.diagonal1);
        }
    }
}

void expectAllZeroAndInvalid(const SliceAsymmetryResult& result)
{
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.asymmetryPercent, 0.0);
    EXPECT_EQ(result.ratioPercent, 0.0);
    EXPECT_EQ(result.reservedValue, 0.0);
    EXPECT_EQ(result.diagonal1, 0.0);
    EXPECT_EQ(result.diagonal2, 0.0);
}

TEST(SliceAsymmetry, InvalidSliceGivesTheAllZeroResult)
{
    // These widths alone would give 6.67 percent, so the zeros show that the valid flag overrides
    // them.
    expectAllZeroAndInvalid(sliceAsymmetryFromWidths({false, 170.0, 150.0, 150.0, 160.0}));
}

// Stands in for the head slicer: answers with fixed slices and records what it was asked.
struct FakeSlicer {
    // Empty unless a test sets it; empty means that the scan found no slice and leads to a
    // sliceAboveBase call.
    std::optional<SliceWidths> widest;
    SliceWidths aboveBase;
    int widestCalls = 0;
    std::vector<double> heightsAsked;

    SliceMeasurer measurer()
    {
        SliceMeasurer m;
        // Both callbacks capture this, so the FakeSlicer must outlive the measurer and stay at the
        // same address.
        m.widestSlice = [this](const vtkSmartPointer<vtkPolyData>&) {
            ++widestCalls;
            return widest;
        };
        m.sliceAboveBase = [this](const vtkSmartPointer<vtkPolyData>&, double heightMm) {
            heightsAsked.push_back(heightMm);
            return aboveBase;
        };
        return m;
    }
};

const SliceWidths kSkewedSlice{true, 170.0, 136.0, 150.0, 160.0};
const SliceWidths kRoundSlice{true, 150.0, 150.0, 150.0, 150.0};

TEST(SliceAsymmetry, WidestSliceIsMeasuredWhenTheScanFindsOne)
{
    FakeSlicer slicer;
    slicer.widest = kSkewedSlice;
    // A round slice would give 0 percent asymmetry and a ratio of 100, so using the wrong slice
    // would show in the figures below.
    slicer.aboveBase = kRoundSlice;

    const SliceAsymmetryResult result =
        computeSliceAsymmetryPercent(smoothing_test::icosphere(80.0, 1), slicer.measurer());

    EXPECT_TRUE(result.valid);
    EXPECT_NEAR(result.asymmetryPercent, 100.0 / 15.0, 1e-9);
    EXPECT_NEAR(result.ratioPercent, 80.0, 1e-9);
    EXPECT_EQ(result.diagonal1, 150.0);
    EXPECT_EQ(result.diagonal2, 160.0);
    EXPECT_TRUE(slicer.heightsAsked.empty());
}

TEST(SliceAsymmetry, HeadTooLowForTheScanIsMeasuredFortyMillimetresAboveItsBase)
{
    FakeSlicer slicer;
    slicer.aboveBase = kSkewedSlice;

    const SliceAsymmetryResult result =
        computeSliceAsymmetryPercent(smoothing_test::icosphere(20.0, 1), slicer.measurer());

    EXPECT_EQ(slicer.widestCalls, 1);
    // Comparing the whole vector also proves that the fallback was asked for exactly once.
    EXPECT_EQ(slicer.heightsAsked, std::vector<double>{40.0});
    EXPECT_TRUE(result.valid);
    EXPECT_NEAR(result.asymmetryPercent, 100.0 / 15.0, 1e-9);
}

TEST(SliceAsymmetry, UnmeasurableHeadsGiveTheAllZeroResult)
{
    {
        SCOPED_TRACE("null mesh");
        FakeSlicer slicer;
        // The slicer offers a good slice, so a zero result with no calls shows that the mesh is
        // checked before any slicing.
        slicer.widest = kSkewedSlice;
        expectAllZeroAndInvalid(computeSliceAsymmetryPercent(nullptr, slicer.measurer()));
        EXPECT_EQ(slicer.widestCalls, 0);
    }
    {
        SCOPED_TRACE("mesh without points");
        FakeSlicer slicer;
        slicer.widest = kSkewedSlice;
        expectAllZeroAndInvalid(computeSliceAsymmetryPercent(vtkSmartPointer<vtkPolyData>::New(), slicer.measurer()));
        EXPECT_EQ(slicer.widestCalls, 0);
    }
    {
        SCOPED_TRACE("invalid fallback slice");
        FakeSlicer slicer;
        slicer.aboveBase = SliceWidths{false, 170.0, 136.0, 150.0, 160.0};
        expectAllZeroAndInvalid(computeSliceAsymmetryPercent(smoothing_test::icosphere(20.0, 1), slicer.measurer()));
    }
    {
        SCOPED_TRACE("measurement throws");
        // The exception has to be turned into the invalid result inside
        // computeSliceAsymmetryPercent; if it escaped, the test would fail.
        SliceMeasurer throwing;
        throwing.widestSlice = [](const vtkSmartPointer<vtkPolyData>&) -> std::optional<SliceWidths> {
            throw std::runtime_error("cut failed");
        };
        expectAllZeroAndInvalid(computeSliceAsymmetryPercent(smoothing_test::icosphere(20.0, 1), throwing));
    }
    {
        SCOPED_TRACE("no slicer given");
        expectAllZeroAndInvalid(computeSliceAsymmetryPercent(smoothing_test::icosphere(20.0, 1), SliceMeasurer{}));
    }
}

} // namespace
