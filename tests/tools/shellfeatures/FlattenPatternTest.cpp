#include "tools/shellfeatures/flatten/FlattenPattern.h"

#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/flatten/InnerSurface.h"
#include "tools/shellfeatures/flatten/UnwrapSolver.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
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
