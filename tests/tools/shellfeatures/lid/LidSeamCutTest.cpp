#include "tools/shellfeatures/lid/LidSeamCut.h"

#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/lid/LidPlan.h"
#include "tools/shellfeatures/lid/LidTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <vector>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using fendral::core::operator+;
using fendral::core::operator*;

namespace {

// The percentages the seam cut itself reports, without those of the pattern cut in between.
std::vector<int> seamStepPercentages(const std::vector<int>& reported)
{
    const std::set<int> patternCutStages{5, 20, 40, 70, 85, 95, 100};
    std::vector<int> own;
    std::copy_if(reported.begin(), reported.end(), std::back_inserter(own),
                 [&](int p) { return patternCutStages.count(p) == 0; });
    return own;
}

LidPolyline seamTestSegment(double x0, double x1, double y)
{
    return {{x0, y, 0.0}, {x1, y, 0.0}};
}

int seamTestRegions(vtkPolyData* mesh)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

} // namespace

TEST(LidSeamCut, OpeningsFollowThePieceAtSixTenthsOfTheCutRadius)
{
    const auto sheet = test::flatLidSheet(-20, 20, -20, 20, 0.5);
    struct Case {
        double cutWidth;
        std::size_t openings;
    };
    // 10 mm: ceil(10 / (0.6 r)) samples after the first point; r is at least 0.25 mm.
    const Case table[] = {{0.8, 1 + 42}, {0.4, 1 + 67}, {0.2, 1 + 67}, {3.0, 1 + 12}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.cutWidth);
        // The first point lies 2 mm above the sheet and is used as it is; the samples land on it.
        const LidPolyline piece{{-5.0, 0.0, 2.0}, {5.0, 0.0, 2.0}};
        const auto openings = seamCutOpenings(sheet, piece, c.cutWidth);
        ASSERT_EQ(openings.size(), c.openings);
        EXPECT_DOUBLE_EQ(openings.front().position[2], 2.0);
        for (std::size_t i = 1; i < openings.size(); ++i) {
            EXPECT_NEAR(openings[i].position[2], 0.0, 1e-9);
            EXPECT_LT(openings[i].radius, 0.0);
            EXPECT_NEAR(std::abs(openings[i].normal[2]), 1.0, 1e-9);
        }
        EXPECT_NEAR(openings.back().position[0], 5.0, 1e-9);
    }
    EXPECT_TRUE(seamCutOpenings(nullptr, seamTestSegment(0, 1, 0), 0.8).empty());
    EXPECT_TRUE(seamCutOpenings(sheet, {{0.0, 0.0, 0.0}}, 0.8).empty());
}

TEST(LidSeamCut, PiecesAreCutInTurnWithTheirProgress)
{
    const auto sheet = test::flatLidSheet(-20, 20, -20, 20, 0.5);
    const std::vector<LidPolyline> pieces{seamTestSegment(-15, -5, -10), seamTestSegment(-5, 5, 0),
                                          seamTestSegment(5, 15, 10)};
    std::vector<int> reported;
    const auto cut = cutSeamPieces(
        sheet, pieces, 0.8, [&](int p) { reported.push_back(p); }, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(seamStepPercentages(reported), (std::vector<int>{10, 36, 63, 90}));
    EXPECT_GT(reported.size(), 4u) << "the pattern cut's own percentages are passed on";
    // Every piece left a slot 0.8 mm wide; the input is unchanged.
    for (const LidPolyline& piece : pieces) {
        const LidPoint middle = (piece.front() + piece.back()) * 0.5;
        EXPECT_TRUE(isSeamCut(cut, middle, {0.0, 1.0, 0.0}, 0.4 + 1.0, 8.0));
        EXPECT_FALSE(isSeamCut(sheet, middle, {0.0, 1.0, 0.0}, 0.4 + 1.0, 8.0));
    }

    // A piece of one point is skipped without progress of its own.
    reported.clear();
    const auto one = cutSeamPieces(
        sheet, {{{0.0, 0.0, 0.0}}, seamTestSegment(-5, 5, 0)}, 0.8, [&](int p) { reported.push_back(p); }, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(seamStepPercentages(reported), (std::vector<int>{10, 90}));

    // Nothing to cut, or cancelled before the first piece: no result.
    EXPECT_EQ(cutSeamPieces(sheet, {}, 0.8, {}, nullptr), nullptr);
    EXPECT_EQ(cutSeamPieces(sheet, {{{0.0, 0.0, 0.0}}}, 0.8, {}, nullptr), nullptr);
    const std::atomic<bool> cancelled{true};
    reported.clear();
    EXPECT_EQ(cutSeamPieces(
                  sheet, pieces, 0.8, [&](int p) { reported.push_back(p); }, &cancelled),
              nullptr);
    EXPECT_EQ(reported, (std::vector<int>{10}));
    EXPECT_EQ(cutSeamLine(sheet, pieces.front(), 0.8, {}, &cancelled), nullptr);
    EXPECT_EQ(cutSeamLine(nullptr, pieces.front(), 0.8, {}, nullptr), nullptr);
}

TEST(LidSeamCut, PlannedSeamSplitsTheBandIntoFrontAndBack)
{
    const auto band = test::lidBand();
    LidPreviewPlan plan;
    plan.mesh = band;
    computeLidPlan(plan);
    ASSERT_TRUE(plan.ok) << plan.statusKey;
    ASSERT_EQ(plan.seamPieces.size(), 2u);
    ASSERT_EQ(seamTestRegions(band), 1);

    const auto cut = cutSeamPieces(band, plan.seamPieces, plan.request.cutWidthMm, {}, nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(seamTestRegions(cut), 2);
    EXPECT_TRUE(isSeamCut(cut, plan.seamPoint, plan.seamNormal, plan.request.cutWidthMm / 2 + 1, plan.minCutEdgeMm));
}
