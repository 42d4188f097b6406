/*
 * Checks two properties of the helmet check records: a copied report is independent of its
 * original, and default-constructed records start out false, zero and empty. Nothing is shared
 * between the two tests.
 */
#include "geometry/helmet/HelmetCheckRecords.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::tools::helmet;

TEST(HelmetCheckRecords, CopiedReportOwnsItsIssueList)
{
    HelmetFitReport original;
    // The copy is taken after this push, so both reports start with one issue; the later edits
    // touch both an existing element and the list's length.
    original.issues.push_back({2, "COLLISION", "çarpışma", -0.8, {1.0, 2.0, 3.0}});
    HelmetFitReport copy = original;
    copy.issues.front().code = "LOOSE_HOLD";
    copy.issues.push_back({1, "POINT_CONTACT", "", 0.0, {0.0, 0.0, 0.0}});
    // Stops the test here if the list is empty, since calling front() on an empty vector is
    // undefined.
    ASSERT_EQ(original.issues.size(), 1u);
    EXPECT_EQ(original.issues.front().code, "COLLISION");
    EXPECT_EQ(original.issues.front().position[2], 3.0);
    EXPECT_EQ(copy.issues.size(), 2u);
}

TEST(HelmetCheckRecords, DefaultsAreEmptyAndUnset)
{
    // A const object without an initializer compiles only if its type initialises its own members.
    const HelmetFitReport report;
    EXPECT_FALSE(report.valid);
    EXPECT_TRUE(report.issues.empty());
    EXPECT_EQ(report.minClearanceMm, 0.0);
    EXPECT_EQ(report.maxPenetrationMm, 0.0);
    EXPECT_EQ(report.penetrationCount, 0);
    EXPECT_EQ(report.penetrationAreaMm2, 0.0);
    EXPECT_EQ(report.medianClearanceMm, 0.0);

    const ShellCheckFigures figures;
    // The flags are listed by hand, so a field added to the record is not covered until it is
    // added here.
    const bool flags[] = {figures.shellBuilt,     figures.watertight, figures.noCompression, figures.wallOk,
                          figures.donningChecked, figures.donningOk,  figures.volumeChecked, figures.volumeOk};
    for (bool flag : flags)
        EXPECT_FALSE(flag);
    // Integer counts are converted to double so that one loop can compare them all with zero.
    const double figuresValues[] = {figures.minWallMm,
                                    figures.minClearanceMm,
                                    figures.donningUndercutMm,
                                    figures.materialVolumeCc,
                                    figures.outerSizeXMm,
                                    figures.outerSizeYMm,
                                    figures.outerSizeZMm,
                                    double(figures.closedRingLevels),
                                    double(figures.openEdgeLoops),
                                    double(figures.componentCount),
                                    double(figures.mainPartCount),
                                    double(figures.lockPartCount),
                                    double(figures.excludedLockSeats),
                                    double(figures.triangleCount)};
    for (double value : figuresValues)
        EXPECT_EQ(value, 0.0);
}
