/*
 * Turns a product and a smoothing level into a full set of smoothing parameters. A factory picks
 * the strategy by number or by workspace name, and the strategy reads one row of a fixed table.
 * The cranial and standard strategies share the head table and differ only in the name they
 * report.
 */
#include "geometry/surface/SmoothingStrategies.h"

#include <algorithm>
#include <cctype>

namespace fendral::geometry::surface {

namespace {

// Levels other than 0, 2 and 3 fall back to row 1, so -1 or 7 cannot index outside the four-row
// tables. A fifth row would stay out of reach until this mapping knows it.
int rowOf(int level)
{
    return level == 0 || level == 2 || level == 3 ? level : 1;
}

SmoothingParams headParameters(int level)
{
    struct Row {
        int iterations;
        float passBand;
        float maxNormalOffset;
    };
    // Down the rows smoothing gets stronger: more iterations, a lower pass band and a wider normal
    // limit. Row 1 repeats the defaults of SmoothingParams, so the two should change together.
    static constexpr Row kRows[] = {
        {15, 0.13f, 0.4f},
        {30, 0.1f, 0.6f},
        {50, 0.07f, 0.8f},
        {80, 0.05f, 1.0f},
    };
    const Row& row = kRows[rowOf(level)];
    return featureKeepingSmoothingParams(row.iterations, row.passBand, row.maxNormalOffset);
}

SmoothingParams lowerExtremityParameters(int level)
{
    struct Row {
        int iterations;
        float passBand;
        float maxNormalOffset;
        int laplacianIterations;
        double relaxationFactor;
    };
    // Row 0 has no Laplacian iterations, so its relaxation factor has no effect. The 200
    // iterations of the last row already meet the upper clamp described in SmoothingParams.
    static constexpr Row kRows[] = {
        {40, 0.08f, 1.0f, 0, 0.2},
        {120, 0.02f, 4.0f, 50, 0.2},
        {160, 0.018f, 5.5f, 80, 0.25},
        {200, 0.015f, 7.0f, 120, 0.3},
    };
    const Row& row = kRows[rowOf(level)];
    SmoothingParams params;
    params.iterations = row.iterations;
    params.passBand = row.passBand;
    params.maxNormalOffset = row.maxNormalOffset;
    params.featureAngle = 130.0;
    params.featureEdgeSmoothing = true;
    params.preserveBounds = true;
    params.laplacianIterations = row.laplacianIterations;
    params.relaxationFactor = row.relaxationFactor;
    params.spikeRemoval = true;
    return params;
}

std::string lowerCased(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes beyond ASCII can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

SmoothingParams CranialSmoothingStrategy::parameters(int level) const
{
    return headParameters(level);
}

SmoothingParams LegSmoothingStrategy::parameters(int level) const
{
    return lowerExtremityParameters(level);
}

SmoothingParams StandardSmoothingStrategy::parameters(int level) const
{
    return headParameters(level);
}

std::unique_ptr<ISmoothingStrategy> makeSmoothingStrategy(int type)
{
    switch (type) {
    case 1:
        return std::make_unique<CranialSmoothingStrategy>();
    case 2:
        return std::make_unique<LegSmoothingStrategy>();
    default:
        return std::make_unique<StandardSmoothingStrategy>();
    }
}

std::unique_ptr<ISmoothingStrategy> makeSmoothingStrategy(const std::string& workspaceName)
{
    // The whole name is compared, so an extra space already leads to the standard strategy. The
    // literals below have to be lower case to match at all.
    const std::string name = lowerCased(workspaceName);
    if (name == "lower extremity") {
        return std::make_unique<LegSmoothingStrategy>();
    }
    if (name == "zazo duroda zezezozi" || name == "vava vuvavi rodezi") {
        return std::make_unique<CranialSmoothingStrategy>();
    }
    return std::make_unique<StandardSmoothingStrategy>();
}

} // namespace fendral::geometry::surface
