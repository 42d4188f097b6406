#include "tools/shellfeatures/flatten/FlattenPattern.h"

#include "geometry/shellfeatures/InnerSurface.h"
#include "geometry/shellfeatures/UnwrapSolver.h"
#include "support/HelmetShellSolids.h"
#include "support/ScanCorpus.h"
#include "support/TemplateReading.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;
using namespace fendral::tools::shellfeatures;

namespace {

vtkSmartPointer<vtkPolyData> flattenTestHelmet()
{
    auto shell = corpus::helmetShell(100.0, 94.0, 16, 64);
    corpus::addScanNoise(shell, 0.2, 0.2, 51u);
    return shell;
}

} // namespace

TEST(FlattenPattern, HelmetShellBecomesATrueScaleTemplate)
{
    test::guiApp();
    auto shell = flattenTestHelmet();
    FlattenPatternRequest request;
    request.marginMm = 10.0;
    request.lineWidthMm = 0.5;
    request.contourSmoothMm = 0.4;
    request.unwrapIterations = 40;
    const FlattenPatternResult result = buildFlattenPattern(shell, request, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.statusKey, "hsd_flatten_status_ready");
    EXPECT_EQ(result.holeCount, 0);
    EXPECT_GT(result.meanDistortionPercent, 0.0);
    EXPECT_LT(result.meanDistortionPercent, 15.0);
    // The unrolled inner dome (radius 94 mm) spans more than its 188 mm diameter in plan and
    // less than the 295 mm of its arc over the pole.
    for (double side : {result.widthMm, result.heightMm}) {
        EXPECT_GT(side, 188.0);
        EXPECT_LT(side, 295.0);
    }
    const double k = 300.0 / 25.4;
    EXPECT_EQ(result.image.width(), static_cast<int>(std::ceil(k * (result.widthMm + 20.0))));
    EXPECT_EQ(result.image.height(), static_cast<int>(std::ceil(k * (result.heightMm + 20.0 + 22.0))));
    EXPECT_EQ(result.image.dotsPerMeterX(), 11811);
    EXPECT_EQ(std::max(result.preview.width(), result.preview.height()), 620);
    EXPECT_NEAR(double(result.preview.width()) / result.preview.height(),
                double(result.image.width()) / result.image.height(), 0.01);
}

TEST(FlattenPattern, CaptionIsDrawnOnlyBelowTheOutline)
{
    test::guiApp();
    auto shell = flattenTestHelmet();
    FlattenPatternRequest request;
    const FlattenPatternResult plain = buildFlattenPattern(shell, request, nullptr);
    request.captionFormat = "%1 x %2 mm, distortion %3% / %4%, %5 holes";
    const FlattenPatternResult captioned = buildFlattenPattern(shell, request, nullptr);
    ASSERT_TRUE(plain.ok && captioned.ok);
    ASSERT_EQ(plain.image.size(), captioned.image.size());
    const double k = 300.0 / 25.4;
    const int footerTop = static_cast<int>((plain.heightMm + 2.0 * request.marginMm) * k);
    EXPECT_EQ(plain.image.copy(0, 0, plain.image.width(), footerTop),
              captioned.image.copy(0, 0, plain.image.width(), footerTop));
    EXPECT_NE(plain.image, captioned.image);
}

TEST(FlattenPattern, FailuresCarryTheirStatusKeys)
{
    test::guiApp();
    auto sheet = corpus::openDome(94.0, 10, 40);
    auto shell = flattenTestHelmet();
    std::atomic<bool> cancelled{true};
    FlattenPatternRequest request;

    const FlattenPatternResult open = buildFlattenPattern(sheet, request, nullptr);
    EXPECT_FALSE(open.ok);
    EXPECT_EQ(open.statusKey, kFlattenNoInnerKey);
    EXPECT_TRUE(open.image.isNull());

    const FlattenPatternResult stopped = buildFlattenPattern(shell, request, &cancelled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.statusKey, kFlattenCancelledKey);

    request.marginMm = 900.0; // a page of about 2 m
    const FlattenPatternResult huge = buildFlattenPattern(shell, request, nullptr);
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.statusKey, "hsd_flatten_err_too_large");
    EXPECT_EQ(huge.widthMm, 0.0);
    EXPECT_TRUE(huge.preview.isNull());
}

namespace {

vtkSmartPointer<vtkPolyData> shiftedCopy(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    vtkPoints* points = copy->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    return copy;
}

// Every triangle with corners of its own, as scans are often stored.
vtkSmartPointer<vtkPolyData> splitCorners(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        vtkIdType corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = points->InsertNextPoint(mesh->GetPoint(ids->GetId(k)));
        polys->InsertNextCell(3, corners);
    }
    auto split = vtkSmartPointer<vtkPolyData>::New();
    split->SetPoints(points);
    split->SetPolys(polys);
    return split;
}

} // namespace

TEST(FlattenPattern, ARefusedShellIsToldWhyByItsPiecesAndBorders)
{
    test::guiApp();
    auto dome = corpus::openDome(94.0, 10, 40);
    auto ball = corpus::sphere(60.0, 20, 40);
    auto twoDomes = corpus::twoShells(dome, shiftedCopy(dome, 300.0, 0.0, 0.0));
    // A volumised helmet with four small closed pieces beside it (lock parts, crumbs).
    auto helmetAndCrumbs = flattenTestHelmet();
    for (int i = 0; i < 4; ++i)
        helmetAndCrumbs =
            corpus::twoShells(helmetAndCrumbs, shiftedCopy(corpus::sphere(3.0, 4, 6), 150.0 + 10.0 * i, 0.0, 0.0));
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> model;
        std::string key;
        int pieces;
    } cases[] = {
        // One open sheet: not volumised, the text that says so.
        {"open dome", dome, kFlattenNoInnerKey, 0},
        // Closed and whole, but a single wall: no inner wall with a wall behind it.
        {"solid ball", ball, kFlattenNoWallPairKey, 0},
        {"ball with split corners", splitCorners(ball), kFlattenNoWallPairKey, 0},
        {"two domes", twoDomes, kFlattenPiecesKey, 2},
        {"helmet and four crumbs", helmetAndCrumbs, kFlattenPiecesKey, 5},
    };
    for (const auto& c : cases) {
        const FlattenPatternResult result = buildFlattenPattern(c.model, FlattenPatternRequest{}, nullptr);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.statusKey, c.key) << c.name;
        EXPECT_EQ(result.shellPieces, c.pieces) << c.name;
        EXPECT_TRUE(result.image.isNull()) << c.name;
    }
}

// The lidded helmet is its front and back wall and two locks: the design declares those four
// pieces, and the template is the inner wall of the front and of the back side by side, the
// locks left out. A shell in other pieces than declared (a crumb more, a lock missing) is
// still refused with its count.
TEST(FlattenPattern, ALiddedHelmetUnrollsItsFrontAndBackWallSideBySide)
{
    test::guiApp();
    auto whole = flattenTestHelmet();
    const FlattenPatternResult one = buildFlattenPattern(whole, FlattenPatternRequest{}, nullptr);
    ASSERT_TRUE(one.ok) << one.statusKey;
    auto front = test::closedPartBeyondPlaneY(whole, 0.5, 1.0);
    auto back = test::closedPartBeyondPlaneY(whole, -0.5, -1.0);
    auto lidded = corpus::twoShells(front, back);
    for (int i = 0; i < 2; ++i)
        lidded = corpus::twoShells(lidded, shiftedCopy(corpus::sphere(4.0, 6, 8), -140.0 + 280.0 * i, 0.0, 20.0));
    FlattenPatternRequest declared;
    declared.wallPieces = 2;
    declared.lockPieces = 2;
    const FlattenPatternResult result = buildFlattenPattern(lidded, declared, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.holeCount, 0);
    EXPECT_LT(result.peakDistortionPercent, 40.0);
    // Read off the drawn templates: the whole dome's inner wall (2 pi r^2 for r = 94 mm) in one
    // piece, and each half (a lune of a quarter sphere, pi r^2) in one of two pieces lying side
    // by side, one margin apart; neither lost its border rows to the clean-up.
    const double r = 94.0;
    const std::vector<test::TemplatePiece> dome = test::templatePieces(one.image);
    ASSERT_EQ(dome.size(), 1u);
    EXPECT_NEAR(dome[0].areaMm2, 2.0 * M_PI * r * r, 0.03 * 2.0 * M_PI * r * r);
    const std::vector<test::TemplatePiece> halves = test::templatePieces(result.image);
    ASSERT_EQ(halves.size(), 2u);
    for (const test::TemplatePiece& half : halves)
        EXPECT_NEAR(half.areaMm2, M_PI * r * r, 0.06 * M_PI * r * r);
    const QRectF first =
        halves[0].boundsMm.left() < halves[1].boundsMm.left() ? halves[0].boundsMm : halves[1].boundsMm;
    const QRectF second =
        halves[0].boundsMm.left() < halves[1].boundsMm.left() ? halves[1].boundsMm : halves[0].boundsMm;
    // (The fill stops at the outlines' ink, half a line width inside each.)
    EXPECT_NEAR(second.left() - first.right(), declared.marginMm, 2.0 * declared.lineWidthMm);
    EXPECT_NEAR(result.widthMm, first.width() + second.width() + declared.marginMm, 4.0 * declared.lineWidthMm);

    const struct {
        const char* name;
        int wall;
        int locks;
        int pieces;
    } refused[] = {{"no pieces declared", 0, 0, 4}, {"one lock declared", 2, 1, 4}, {"a wall more", 3, 2, 4}};
    for (const auto& c : refused) {
        FlattenPatternRequest request;
        request.wallPieces = c.wall;
        request.lockPieces = c.locks;
        const FlattenPatternResult no = buildFlattenPattern(lidded, request, nullptr);
        EXPECT_FALSE(no.ok) << c.name;
        EXPECT_EQ(no.statusKey, kFlattenPiecesKey) << c.name;
        EXPECT_EQ(no.shellPieces, c.pieces) << c.name;
    }
}

TEST(FlattenPattern, ProgressRisesToTheEndAndACancelStopsTheIterations)
{
    test::guiApp();
    auto shell = flattenTestHelmet();
    FlattenPatternRequest request;
    request.unwrapIterations = 60;
    std::vector<int> seen;
    const FlattenPatternResult done =
        buildFlattenPattern(shell, request, nullptr, [&seen](int percent) { seen.push_back(percent); });
    ASSERT_TRUE(done.ok) << done.statusKey;
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "each percent once";

    // Cancelled while the unwrap iterates (past 60 %): the call ends at the next iteration.
    std::atomic<bool> cancel{false};
    seen.clear();
    const FlattenPatternResult stopped = buildFlattenPattern(shell, request, &cancel, [&](int percent) {
        seen.push_back(percent);
        if (percent >= 60)
            cancel.store(true);
    });
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.statusKey, kFlattenCancelledKey);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 60) << "no iteration after the cancel";
}
