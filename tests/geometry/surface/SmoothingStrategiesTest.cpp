/*
 * Pins the parameter tables of the three smoothing strategies and the two ways the factory chooses
 * among them. The tables below are the expected values, and expectRow compares a strategy's result
 * with one row of them. Cranial and standard share a table and a feature angle of 90, while leg
 * has its own table and 130.
 */
#include "geometry/surface/SmoothingStrategies.h"

#include <gtest/gtest.h>

#include <string>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

using geometry::surface::SmoothingParams;

struct Row {
    int level;
    int iterations;
    float passBand;
    float maxNormalOffset;
    int laplacianIterations;
    double relaxationFactor;
};

void expectRow(const SmoothingParams& p, const Row& row, double featureAngle)
{
    // The trace names the row expected, not the level asked for, so a failure for level -1 is
    // reported as level 1.
    SCOPED_TRACE("level " + std::to_string(row.level));
    EXPECT_EQ(p.iterations, row.iterations);
    // The comparison is exact, with no tolerance, so the rows must hold the same float literals as
    // the strategies: 0.1f and 0.1 are different values.
    EXPECT_EQ(p.passBand, row.passBand);
    EXPECT_EQ(p.maxNormalOffset, row.maxNormalOffset);
    EXPECT_EQ(p.laplacianIterations, row.laplacianIterations);
    EXPECT_EQ(p.relaxationFactor, row.relaxationFactor);
    EXPECT_EQ(p.featureAngle, featureAngle);
    EXPECT_TRUE(p.featureEdgeSmoothing);
    EXPECT_TRUE(p.preserveBounds);
    EXPECT_TRUE(p.spikeRemoval);
}

// Each row stands at the index of its level, which the fallback test relies on when it takes
// element 1. Higher levels smooth more: more iterations, a lower pass band and a wider permitted
// offset.
const Row kHeadRows[] = {
    {0, 15, 0.13f, 0.4f, 0, 0.1},
    {1, 30, 0.1f, 0.6f, 0, 0.1},
    {2, 50, 0.07f, 0.8f, 0, 0.1},
    {3, 80, 0.05f, 1.0f, 0, 0.1},
};

// Unlike the head rows, these add Laplacian iterations from level 1 on, and the relaxation factor
// grows from level 2.
const Row kLowerExtremityRows[] = {
    {0, 40, 0.08f, 1.0f, 0, 0.2},
    {1, 120, 0.02f, 4.0f, 50, 0.2},
    {2, 160, 0.018f, 5.5f, 80, 0.25},
    {3, 200, 0.015f, 7.0f, 120, 0.3},
};

TEST(SmoothingStrategies, EachLevelSelectsItsRow)
{
    const geometry::surface::CranialSmoothingStrategy cranial;
    const geometry::surface::StandardSmoothingStrategy standard;
    const geometry::surface::LegSmoothingStrategy leg;
    for (const Row& row : kHeadRows) {
        expectRow(cranial.parameters(row.level), row, 90.0);
        expectRow(standard.parameters(row.level), row, 90.0);
    }
    for (const Row& row : kLowerExtremityRows) {
        expectRow(leg.parameters(row.level), row, 130.0);
    }
}

TEST(SmoothingStrategies, UnknownLevelsAndTheDefaultGiveLevelOne)
{
    const geometry::surface::LegSmoothingStrategy leg;
    const geometry::surface::CranialSmoothingStrategy cranial;
    // Valid levels run from 0 to 3, so these values lie below the range, just past its end and
    // well past it.
    for (int level : {-1, 4, 7}) {
        expectRow(leg.parameters(level), kLowerExtremityRows[1], 130.0);
        expectRow(cranial.parameters(level), kHeadRows[1], 90.0);
    }
    expectRow(leg.defaultParameters(), kLowerExtremityRows[1], 130.0);
    expectRow(geometry::surface::StandardSmoothingStrategy().defaultParameters(), kHeadRows[1], 90.0);
}

TEST(SmoothingStrategies, FactoryByTypeAndByWorkspaceName)
{
    struct ByType {
        int type;
        const char* name;
    };
    // Types 3 and -1 have no strategy of their own and fall back to the standard one instead of
    // failing.
    for (const ByType& c : {ByType{0, "Standard"}, ByType{1, "Cranial"}, ByType{2, "Leg"}, ByType{3, "Standard"},
                            ByType{-1, "Standard"}}) {
        EXPECT_EQ(geometry::surface::makeSmoothingStrategy(c.type)->name(), c.name) << "type " << c.type;
    }

    struct ByName {
        std::string workspace;
        const char* name;
    };
    // The match ignores case but needs the whole name: a leading space, an added word or a missing
    // last word leads to the standard strategy.
    const ByName byName[] = {
        {"Lower Extremity", "Leg"},
        {"LOWER EXTREMITY", "Leg"},
        {"Lower Extremity Left", "Standard"},
        {" lower extremity", "Standard"},
        {"Zazo Duroda Zezezozi", "Cranial"},
        {"vava vuvavi rodezi", "Cranial"},
        {"Vava Vuvavi", "Standard"},
        {"", "Standard"},
        {"Insoles", "Standard"},
    };
    for (const ByName& c : byName) {
        EXPECT_EQ(geometry::surface::makeSmoothingStrategy(c.workspace)->name(), c.name) << '"' << c.workspace << '"';
    }
}

} // namespace
