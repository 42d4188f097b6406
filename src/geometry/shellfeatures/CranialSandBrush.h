#pragma once

// The two editing tools of the cranial symmetry step: the sand brush the user drags over the
// head, and an automatic fill of the upper head. Both push vertices of the working mesh out
// along their normals towards the reference field of the symmetry state (the mirrored start
// shape, united with the predicted target and the start shape), so a flattened side fills up
// towards the opposite side while nothing is ever pulled inwards. Each move is smaller than the
// vertex's deficit, so no vertex passes the reference. Positions change in place; the topology
// stays. The tools are called on the GUI thread; a dab and each pass of the fill measure their
// vertices' reference distances in parallel (vtkSMPTools) and then move them in order, so the
// result does not depend on the thread count. The owner picks the surface, renders and announces layer changes
// (CranialSandHooks).

#include "core/geometry/Vec3.h"
#include "geometry/shellfeatures/SymmetryDeviation.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::mesh {
class HeadMarkerHandler;
}

namespace fendral::geometry::shellfeatures {

inline constexpr double kSandBrushRadiusMm = 12.0; // neighbourhood of a dab and falloff length
inline constexpr double kSandBrushStrength = 0.35; // peak weight of a dab
inline constexpr double kSandDabStepCapMm = 1.0; // largest move of a vertex in one dab
inline constexpr double kSandStrokeCapMm = 6.0; // largest distance from the stroke-start position
inline constexpr double kSandDeepestDeficitMm = 20.0; // deeper vertices are left alone
inline constexpr int kSandNoticeInterval = 5; // every fifth dab announces the layer change
inline constexpr double kSandFillBandMm = 15.0; // the fill ramps in over this band below the base
inline constexpr double kSandFillGain = 0.7; // share of the deficit moved per fill pass
inline constexpr double kSandFillStepCapMm = 2.0; // largest move of a vertex in one fill pass
inline constexpr double kSandFillMinimumDeficitMm = 0.05; // smaller deficits are left alone
inline constexpr int kSandFillPasses = 16; // most passes of one fill

// Reference distances a stroke has evaluated, each with the vertex position it belongs to and
// the field it came from. A dab reuses a distance only while its vertex sits exactly at that
// position and the field is the same, so answers are those of a fresh query.
struct SandReferenceCache {
    struct Sample {
        core::Vec3 position{};
        double distance = 0.0;
    };
    std::array<vtkSmartPointer<vtkPolyData>, 3> fieldSurfaces; // the field's slots when filled
    std::unordered_map<std::int64_t, Sample> samples; // by vertex id
};

// The brush and fill part of the cranial symmetry handler's state.
struct CranialSandState {
    // Neighbourhood search over the point positions taken when the caches were built; it
    // answers from that snapshot for the whole stroke (the dabs do not rebuild it).
    vtkSmartPointer<vtkStaticPointLocator> pointLocator;
    std::vector<core::Vec3> vertexNormals; // point normals of the working mesh for the brush
    std::uint64_t locatorStamp = 0; // modification time of the mesh when the caches were built
    std::vector<core::Vec3> strokeStartPoints; // positions at the start of the current stroke
    core::Vec3 brushReference{}; // normals are turned away from this point
    int moveCounter = 0; // dabs since the stroke start or the last layer notice
    bool painting = false; // a stroke or a fill is in progress
    bool uncommitted = false; // vertices moved since the baseline and not committed
    bool enabled = false; // symmetry switched on
    bool stepActive = false; // the cranial step is the active step
    SandReferenceCache strokeDistances; // emptied at every stroke start
};

// What the tools ask of their owner. Either may be empty.
struct CranialSandHooks {
    std::function<void()> render; // render the 3D view
    std::function<void()> announceLayersChanged; // publish the layer-change notice
};

struct SandDabOutcome {
    bool applied = false; // the dab ran (it counts towards the layer notice)
    std::int64_t movedVertices = 0;
};

struct SandFillOutcome {
    bool ran = false;
    int passes = 0; // passes run, at most kSandFillPasses
    std::int64_t vertexMoves = 0; // vertex moves summed over the passes
};

// Rebuilds the point locator and the vertex normals from the mesh as it is now and stamps
// them with its modification time. Nothing happens for a null mesh or one without points.
// Costs one normals pass and one locator build over the whole mesh.
void rebuildBrushCaches(CranialSandState& state, vtkPolyData* mesh);

// Starts a stroke when enabled and in the step: computes the deviation (and the reference
// field) when the reference is not ready, rebuilds the caches when the mesh changed since
// they were built, remembers the stroke-start positions and sets `painting`.
void beginSandStroke(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                     const mesh::HeadMarkerHandler* markers);

// Whether a dab can run at all: enabled, in the step, caches built and the reference ready.
// The owner asks this before it picks the surface under the cursor.
bool canApplySandDab(const CranialSandState& state, const SymmetryDeviationState& symmetry);

// One dab at `hit` (a point picked on the working mesh): every vertex that the locator finds
// within the brush radius and that lies inside the reference by at most the deepest deficit
// moves out along its cached normal by min(step cap, deficit x weight), the weight falling
// from the brush strength at the hit to 0 at the radius, held within the stroke cap of its
// stroke-start position. The "cranialSymmetry" entries of the moved vertices (and of their
// mirror partners at stroke start, negated) are rewritten. Renders, and announces the layer
// change on every kSandNoticeInterval-th dab. Nothing happens unless canApplySandDab.
SandDabOutcome applySandDab(CranialSandState& state, const SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                            const core::Vec3& hit, const CranialSandHooks& hooks);

// Ends a stroke: clears `painting`; when enabled, marks the mesh uncommitted when the stroke
// moved any vertex, and in the step recomputes the deviation, renders, announces the layer
// change and rebuilds the caches. A stroke end without a stroke start compares nothing.
void endSandStroke(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                   const mesh::HeadMarkerHandler* markers, const CranialSandHooks& hooks);

// Fills the upper head towards the reference when enabled and in the step: passes of fresh
// point normals in which every vertex above the band below the base height (the slice height
// when known, else the box centre) that lies inside the reference by at least the minimum and
// at most the deepest deficit moves out by min(gain x deficit, step cap), ramped in smoothly
// over the band; stops after the first pass that moves nothing, or after kSandFillPasses.
// Then recomputes the deviation, renders, announces the layer change (with `painting` still
// set) and rebuilds the caches. Costs a normals pass per pass, a distance query per vertex
// above the band in the first pass and one per vertex moved by the pass before in the others.
SandFillOutcome autoFillUpperHead(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                                  const mesh::HeadMarkerHandler* markers, const CranialSandHooks& hooks);

} // namespace fendral::geometry::shellfeatures
