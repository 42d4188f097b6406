#pragma once

namespace fendral::geometry::surface {

// Whole-surface smoothing settings, copied whole. The defaults are the gentle head-product
// settings (level 1 of the cranial table). Out-of-range values are clamped by the smoother
// when it uses them, not here.
struct SmoothingParams {
    // Windowed-sinc iterations; used clamped to 1..200.
    int iterations = 30;
    // Windowed-sinc pass band; used clamped to 0.001..0.5.
    float passBand = 0.1f;
    // Largest distance in mm a vertex may move along its normal; 0 or less switches the limit off.
    float maxNormalOffset = 0.6f;
    // Feature angle in degrees of both filters, also the Laplacian filter's edge angle.
    double featureAngle = 90.0;
    bool featureEdgeSmoothing = true;
    // Restore the bounding-box extents after smoothing.
    bool preserveBounds = true;
    // Iterations of a Laplacian pre-pass; 0 or less skips it; used capped at 200.
    int laplacianIterations = 0;
    // Laplacian relaxation factor; used clamped to 0..1.
    double relaxationFactor = 0.1;
    // Flatten isolated spikes before smoothing.
    bool spikeRemoval = true;
};

// Windowed-sinc smoothing that keeps features and bounds: the given iterations, pass band and
// normal limit, feature edges kept at 90 degrees, bounds kept, no Laplacian pre-pass, spikes
// flattened.
inline SmoothingParams featureKeepingSmoothingParams(int iterations, float passBand, float maxNormalOffset)
{
    SmoothingParams parameters;
    parameters.iterations = iterations;
    parameters.passBand = passBand;
    parameters.maxNormalOffset = maxNormalOffset;
    parameters.featureAngle = 90.0;
    parameters.featureEdgeSmoothing = true;
    parameters.preserveBounds = true;
    parameters.laplacianIterations = 0;
    parameters.relaxationFactor = 0.1;
    parameters.spikeRemoval = true;
    return parameters;
}

// The light smoothing that follows a sculpt apply: a 0.6 mm normal limit.
inline SmoothingParams afterSculptSmoothingParams(int iterations, double passBand)
{
    return featureKeepingSmoothingParams(iterations, static_cast<float>(passBand), 0.6f);
}

} // namespace fendral::geometry::surface
