#pragma once

// The wall of a closed solid measured by rays: from the middle of sampled triangles a ray runs
// into the material, against the skin's normal averaged within 1 mm (so that a rough skin's
// tilted triangles do not send it across the wall aslant), to the first surface it meets.
// Where that surface faces away from the start, the ray crossed the wall and its length is a
// wall sample; where it faces the start, the ray met another layer of material inside the wall
// (an overlapping or nested body). Rays that meet nothing within the probe depth, or meet a
// surface that is not about parallel to their start (across a rounded rim), give no sample, and
// so do rays whose start or end is no skin: a skin spreads at least the ray's length round it,
// while a ray from a vent's side runs along the wall across the bridge to the next vent and ends
// on that vent's side. Pure VTK; any thread, on a mesh no other thread changes. The result does
// not depend on the thread count.

#include <atomic>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

struct WallRayFigures {
    // Rays that crossed the wall, and rays that met another layer first.
    std::int32_t samples = 0;
    std::int32_t layeredRays = 0;
    // Over the samples, in mm.
    double thinnestMm = 0.0;
    double percentile5Mm = 0.0;
    double medianMm = 0.0;
    double percentile95Mm = 0.0;
    // The wall the kThinPatchRays thinnest samples of at least the patch floor reach: a patch of
    // the wall thinner than the rest, which the percentiles do not see while it covers under 5 %
    // of the rays, where a single ray or two may still be a rim's stray. 0 when fewer samples
    // reach the floor.
    double thinPatchMm = 0.0;
    static constexpr std::int32_t kThinPatchRays = 8;

    // Enough samples for the percentiles to describe the wall.
    bool measured() const { return samples >= kMinimumSamples; }
    static constexpr std::int32_t kMinimumSamples = 100;
};

// Cost: a voxel grid and the triangles around each point over all triangles (linear), and one
// ray per sampled triangle, at most about 40,000 rays (every n-th triangle on larger meshes),
// each with two averages over the triangles within 1 mm and, where it crosses the wall, eight
// short segments beside its ends, on the VTK SMP threads.
// Rays start only on the cells of the polys marked in startCells (by their index among the
// polys; empty: every cell), so parts of a device that are no wall (a lock's key, a seat's
// pocket) stay out; the rays still meet every triangle.
// Null or empty input, or probeDepthMm <= 0, gives no samples. cancel (may be null) is looked
// at between the stages and every few dozen rays; once it is set the figures are partial, so
// a caller that passes a flag looks at it before it uses them.
// thinPatchFloorMm: the shortest sample thinPatchMm counts.
WallRayFigures measureWallByRays(vtkPolyData* solid, double probeDepthMm, const std::vector<bool>& startCells = {},
                                 const std::atomic<bool>* cancel = nullptr, double thinPatchFloorMm = 0.0);

} // namespace fendral::mesh
