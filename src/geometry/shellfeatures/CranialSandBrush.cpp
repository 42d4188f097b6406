/*
 * Pushes vertices outwards where the signed reference distance is negative, either under a dragged
 * brush or over the upper part of the mesh at once. A stroke runs as begin, dabs and end, sharing
 * one state: the begin prepares the locator, normals and start positions, the dabs read them and
 * write new positions, and the end looks for moved vertices, recomputes the deviation and rebuilds
 * the caches. The fill needs no stroke and works in passes with fresh normals. Both tools measure
 * in parallel while the points stay unchanged and write afterwards on one thread, so no
 * measurement sees a half-moved mesh.
 */
#include "geometry/shellfeatures/CranialSandBrush.h"

#include "mesh/geom/HeadFrame.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::shellfeatures {

namespace {

bool sandMeshHasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetPoints() && mesh->GetNumberOfPoints() > 0;
}

core::Vec3 sandPoint(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

std::vector<core::Vec3> sandPointPositions(vtkPoints* points)
{
    std::vector<core::Vec3> positions(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        positions[static_cast<std::size_t>(i)] = sandPoint(points, i);
    }
    return positions;
}

// Point normals of the mesh as it is now, one per point (empty when none could be computed),
// made unit in double precision so that a step along one is exactly as long as asked.
std::vector<core::Vec3> sandPointNormals(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(mesh);
    filter->ComputePointNormalsOn();
    // Splitting would duplicate points along sharp edges, and normal i would then no longer belong
    // to mesh point i.
    filter->SplittingOff();
    filter->Update();
    std::vector<core::Vec3> normals;
    vtkDataArray* array = filter->GetOutput()->GetPointData()->GetNormals();
    if (!array) {
        return normals;
    }
    normals.resize(static_cast<std::size_t>(array->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < array->GetNumberOfTuples(); ++i) {
        double n[3];
        array->GetTuple(i, n);
        normals[static_cast<std::size_t>(i)] = mesh::geom::unitOrZero({n[0], n[1], n[2]});
    }
    return normals;
}

// The normal turned away from the brush reference, so that it points out of the head.
core::Vec3 sandOutwardNormal(const core::Vec3& normal, const core::Vec3& position, const core::Vec3& brushReference)
{
    return core::dot(normal, position - brushReference) < 0.0 ? normal * -1.0 : normal;
}

core::Vec3 sandBrushReference(vtkPolyData* mesh, const SymmetryPlane& plane)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    // The x comes from the symmetry plane and not from the box, so a bulge on one side does not
    // pull the reference sideways.
    return {plane.origin[0], 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
}

double sandDabWeight(double distanceFromHit)
{
    // The falloff is quadratic: 0.35 at the hit, 0.35 x 0.75 = 0.2625 at 6 mm, and 0 from 12 mm
    // on.
    const double share = distanceFromHit / kSandBrushRadiusMm;
    if (share >= 1.0) {
        return 0.0;
    }
    return kSandBrushStrength * (1.0 - share * share);
}

// Smooth ramp from 0 at the bottom of the band below the base height to 1 at the base.
double sandFillWeight(double z, double base)
{
    // With a base of 100 the band runs from 85 to 100: z = 92.5 gives e = 0.5 and a weight of 0.5.
    // The curve is flat at both ends, so the fill starts and levels off without a crease.
    const double e = (z - (base - kSandFillBandMm)) / kSandFillBandMm;
    if (e <= 0.0) {
        return 0.0;
    }
    return e >= 1.0 ? 1.0 : (3.0 - 2.0 * e) * e * e;
}

// The reference distance at a vertex's current position, from the stroke's cache when the
// vertex has not moved since and the field is the same one.
class SandReferenceLookup {
public:
    SandReferenceLookup(SandReferenceCache& cache, const SymmetryDistanceField& field)
        : cache_(cache)
        , field_(field)
    {
        // Surfaces are compared by address, and one changed slot empties the whole cache. The
        // cache holds references to the surfaces it was filled from, so a new surface cannot turn
        // up at the address of a freed one and pass for it.
        for (int slot = 0; slot < 3; ++slot) {
            if (cache_.fieldSurfaces[static_cast<std::size_t>(slot)].Get() != field_.surface(slot)) {
                cache_.samples.clear();
                for (int k = 0; k < 3; ++k) {
                    cache_.fieldSurfaces[static_cast<std::size_t>(k)] = field_.surface(k);
                }
                break;
            }
        }
    }

    double at(vtkIdType id, const core::Vec3& position)
    {
        double distance = 0.0;
        if (!cached(id, position, distance)) {
            distance = field_.evaluate(position);
            remember(id, position, distance);
        }
        return distance;
    }

    // Only reads the cache: several threads may ask at once while nobody remembers.
    bool cached(vtkIdType id, const core::Vec3& position, double& distance) const
    {
        const auto found = cache_.samples.find(id);
        // The match is exact. A position that the point array rounded on storing may miss, which
        // costs a fresh query but does not give a stale distance.
        if (found != cache_.samples.end() && found->second.position == position) {
            distance = found->second.distance;
            return true;
        }
        return false;
    }

    void remember(vtkIdType id, const core::Vec3& position, double distance)
    {
        // May insert and rehash the map, so it must not run while other threads call cached().
        cache_.samples[id] = {position, distance};
    }

private:
    SandReferenceCache& cache_;
    const SymmetryDistanceField& field_;
};

void sandStoreDeviation(vtkFloatArray* deviation, vtkIdType id, double value)
{
    // The range test matters for an array shorter than the point list; a null array is ignored, so
    // callers need not test for it.
    if (deviation && id >= 0 && id < deviation->GetNumberOfTuples()) {
        deviation->SetValue(id, static_cast<float>(value));
    }
}

// The deviation recomputed and shown, then the layer change announced.
void sandRefreshAndAnnounce(SymmetryDeviationState& symmetry, vtkPolyData* mesh, const mesh::HeadMarkerHandler* markers,
                            const CranialSandHooks& hooks)
{
    // Without a mesh there is nothing to recompute or render, but the layer change is still
    // announced.
    if (mesh) {
        computeSymmetryDeviation(symmetry, mesh, markers);
        if (hooks.render) {
            hooks.render();
        }
    }
    if (hooks.announceLayersChanged) {
        hooks.announceLayersChanged();
    }
}

} // namespace

void rebuildBrushCaches(CranialSandState& state, vtkPolyData* mesh)
{
    // The old caches and their stamp stay as they were in this case.
    if (!sandMeshHasPoints(mesh)) {
        return;
    }
    // The locator works on a copy of the positions: searching a dataset whose points were
    // written since the build makes the locator rebuild itself, which the dabs of a stroke
    // must not pay for.
    vtkNew<vtkPoints> snapshotPoints;
    snapshotPoints->DeepCopy(mesh->GetPoints());
    vtkNew<vtkPolyData> snapshot;
    snapshot->SetPoints(snapshotPoints);
    state.pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    state.pointLocator->SetDataSet(snapshot);
    state.pointLocator->BuildLocator();

    state.vertexNormals = sandPointNormals(mesh);
    state.locatorStamp = mesh->GetMTime();
}

void beginSandStroke(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                     const mesh::HeadMarkerHandler* markers)
{
    if (!state.enabled || !state.stepActive || !sandMeshHasPoints(mesh)) {
        return;
    }
    // The field may still not be ready afterwards. The stroke then starts all the same, and
    // canApplySandDab turns its dabs away.
    if (!symmetry.referenceField.isReady()) {
        computeSymmetryDeviation(symmetry, mesh, markers);
    }
    // Tested after the deviation step, so that a change made to the mesh there is noticed. Dabs
    // raise the mesh's modification time as well, so a stroke left without its closing rebuild
    // makes the next one rebuild here.
    const bool cachesFresh =
        state.pointLocator && !state.vertexNormals.empty() && mesh->GetMTime() == state.locatorStamp;
    if (!cachesFresh) {
        rebuildBrushCaches(state, mesh);
    }
    state.moveCounter = 0;
    state.painting = true;
    state.strokeDistances = SandReferenceCache{};
    // These positions serve three purposes: the stroke cap, the search for mirror partners, and
    // the test at the stroke's end for moved vertices.
    state.strokeStartPoints = sandPointPositions(mesh->GetPoints());
    state.brushReference = sandBrushReference(mesh, symmetry.plane);
}

bool canApplySandDab(const CranialSandState& state, const SymmetryDeviationState& symmetry)
{
    // The locator stands for the brush caches as a whole, because rebuildBrushCaches sets it
    // together with the normals.
    return state.enabled && state.stepActive && state.pointLocator && symmetry.referenceField.isReady();
}

SandDabOutcome applySandDab(CranialSandState& state, const SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                            const core::Vec3& hit, const CranialSandHooks& hooks)
{
    SandDabOutcome outcome;
    if (!canApplySandDab(state, symmetry) || !sandMeshHasPoints(mesh)) {
        return outcome;
    }
    outcome.applied = true;
    vtkPoints* points = mesh->GetPoints();
    // Null when the array is missing or not a float array. The vertices then still move, but no
    // distance after the move is measured or stored.
    auto* deviation = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(kCranialSymmetryArray));
    SandReferenceLookup reference(state.strokeDistances, symmetry.referenceField);
    // The reflection below is correct only for a normal of unit length.
    const core::Vec3 planeNormal = mesh::geom::unitOrZero(symmetry.plane.normal);
    const vtkIdType pointCount = points->GetNumberOfPoints();

    vtkNew<vtkIdList> ids;
    double centre[3] = {hit[0], hit[1], hit[2]};
    // The search sees the positions of the last cache build, so a vertex moved by earlier dabs is
    // found by its old place. Its weight below is taken from its current place.
    state.pointLocator->FindPointsWithinRadius(kSandBrushRadiusMm, centre, ids);

    // First every vertex's move and the reference distances before and after it are measured,
    // in parallel: each vertex moves alone, so none depends on another's move. Then the moves
    // are applied and remembered in the locator's order, as one vertex after the other would.
    struct SandMove {
        vtkIdType id = -1; // -1: the vertex stays
        core::Vec3 from{};
        core::Vec3 to{};
        double before = 0.0;
        bool beforeMeasured = false; // not from the stroke's cache
        double after = 0.0;
        vtkIdType mirrorPartner = -1; // the vertex nearest the mirror image of its stroke-start position
    };
    // One slot per found vertex, so the threads write to separate elements and need no lock.
    std::vector<SandMove> moves(static_cast<std::size_t>(ids->GetNumberOfIds()));
    const SymmetryDistanceField& field = symmetry.referenceField;
    mesh::forBlocks(0, ids->GetNumberOfIds(), [&](vtkIdType begin, vtkIdType end) {
        // The locator hands out neighbours together: each search starts from the last one's.
        SymmetryDistanceField::NearTriangles near;
        for (vtkIdType k = begin; k < end; ++k) {
            const vtkIdType m = ids->GetId(k);
            const auto index = static_cast<std::size_t>(m);
            // Normals may be missing or fewer than the points; a vertex without one stays where it
            // is.
            if (m < 0 || m >= pointCount || index >= state.vertexNormals.size()) {
                continue;
            }
            SandMove& move = moves[static_cast<std::size_t>(k)];
            const core::Vec3 p = sandPoint(points, m);
            const double weight = sandDabWeight(core::distance(p, hit));
            if (weight <= 0.0) {
                continue;
            }
            double d = 0.0;
            const bool known = reference.cached(m, p, d);
            if (!known) {
                d = field.evaluate(p, near);
            }
            // Recorded before the tests below, so a vertex that stays put still gets its distance
            // cached and the next dab need not measure it again.
            move.from = p;
            move.before = d;
            move.beforeMeasured = !known;
            // Written as a negation so that a NaN distance is skipped too. A distance of -20 still
            // moves, -20.5 does not.
            if (!(d < 0.0) || -d > kSandDeepestDeficitMm) {
                continue;
            }
            const core::Vec3 n = sandOutwardNormal(state.vertexNormals[index], p, state.brushReference);
            // At the hit, a deficit of 2 mm gives a step of 0.7 mm; a deficit of 5 mm would give
            // 1.75 mm and is held to 1 mm.
            core::Vec3 q = p + n * std::min(kSandDabStepCapMm, -d * weight);
            if (index < state.strokeStartPoints.size()) {
                const core::Vec3& s = state.strokeStartPoints[index];
                const double fromStart = core::distance(q, s);
                if (fromStart > kSandStrokeCapMm) {
                    // Pulls the target back along the line to the start position: 7.5 mm away is
                    // scaled by 0.8 to 6 mm.
                    q = s + (q - s) * (kSandStrokeCapMm / fromStart);
                }
            }
            move.id = m;
            move.to = q;
            if (deviation) {
                move.after = field.evaluate(q, near);
                if (index < state.strokeStartPoints.size()) {
                    const core::Vec3& s = state.strokeStartPoints[index];
                    // With the plane through the origin and normal along x, (70, 10, 50) mirrors
                    // to (-70, 10, 50). Using the start position keeps the partner the same for
                    // the whole stroke, however far the vertex has moved.
                    const core::Vec3 mirrored =
                        s - planeNormal * (2.0 * core::dot(s - symmetry.plane.origin, planeNormal));
                    const double mirroredXYZ[3] = {mirrored[0], mirrored[1], mirrored[2]};
                    move.mirrorPartner = state.pointLocator->FindClosestPoint(mirroredXYZ);
                }
            }
        }
    });

    for (std::size_t k = 0; k < moves.size(); ++k) {
        const SandMove& move = moves[k];
        // When the new distance is about to be remembered for this vertex, storing the old one
        // first would be wasted, as both share one cache entry.
        const bool remembersAfter = move.id >= 0 && deviation;
        if (move.beforeMeasured && !remembersAfter) {
            reference.remember(ids->GetId(static_cast<vtkIdType>(k)), move.from, move.before);
        }
        if (move.id < 0) {
            continue;
        }
        points->SetPoint(move.id, move.to[0], move.to[1], move.to[2]);
        ++outcome.movedVertices;
        if (deviation) {
            reference.remember(move.id, move.to, move.after);
            sandStoreDeviation(deviation, move.id, move.after);
            if (move.mirrorPartner >= 0) {
                // The partner's value is an estimate, taken as the opposite of this one and not
                // measured. Where two moves touch the same entry, the later in the locator's order
                // stands.
                sandStoreDeviation(deviation, move.mirrorPartner, -move.after);
            }
        }
    }
    // Writing single points and values does not raise the modification times. Without these calls
    // the renderer could keep showing the old shape.
    points->Modified();
    if (deviation) {
        deviation->Modified();
    }
    mesh->Modified();
    if (hooks.render) {
        hooks.render();
    }
    // Dabs that moved no vertex count as well.
    if (++state.moveCounter >= kSandNoticeInterval) {
        state.moveCounter = 0;
        if (hooks.announceLayersChanged) {
            hooks.announceLayersChanged();
        }
    }
    return outcome;
}

void endSandStroke(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                   const mesh::HeadMarkerHandler* markers, const CranialSandHooks& hooks)
{
    // Only a stroke that started has stroke-start positions of its own; those of an earlier
    // stroke would mark an undone or committed shape as new edits.
    const bool strokeStarted = state.painting;
    // Cleared before the enabled test, so switching the tool off in mid-stroke does not leave it
    // set.
    state.painting = false;
    if (!state.enabled) {
        return;
    }
    if (strokeStarted && sandMeshHasPoints(mesh)) {
        vtkPoints* points = mesh->GetPoints();
        // Guards against a mesh whose number of points changed since the stroke began.
        const std::size_t compared =
            std::min(static_cast<std::size_t>(points->GetNumberOfPoints()), state.strokeStartPoints.size());
        // Stops at the first moved vertex, and compares nothing when the mesh is already marked.
        // The mark is set here but not cleared.
        for (std::size_t i = 0; i < compared && !state.uncommitted; ++i) {
            const core::Vec3 p = sandPoint(points, static_cast<vtkIdType>(i));
            const core::Vec3& s = state.strokeStartPoints[i];
            for (int c = 0; c < 3; ++c) {
                if (std::abs(p[static_cast<std::size_t>(c)] - s[static_cast<std::size_t>(c)]) > 1e-7) {
                    state.uncommitted = true;
                }
            }
        }
    }
    // The caches are rebuilt last, so their stamp also covers changes that the recomputation may
    // make to the mesh.
    if (state.stepActive) {
        sandRefreshAndAnnounce(symmetry, mesh, markers, hooks);
        rebuildBrushCaches(state, mesh);
    }
}

SandFillOutcome autoFillUpperHead(CranialSandState& state, SymmetryDeviationState& symmetry, vtkPolyData* mesh,
                                  const mesh::HeadMarkerHandler* markers, const CranialSandHooks& hooks)
{
    SandFillOutcome outcome;
    if (!state.enabled || !state.stepActive || !mesh) {
        return outcome;
    }
    if (!symmetry.referenceField.isReady()) {
        computeSymmetryDeviation(symmetry, mesh, markers);
        if (!symmetry.referenceField.isReady()) {
            return outcome;
        }
    }
    if (!sandMeshHasPoints(mesh)) {
        return outcome;
    }
    // From here on the fill counts as run, even if no vertex moves; the refresh and the notice
    // below still follow.
    outcome.ran = true;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    double bounds[6];
    mesh->GetBounds(bounds);
    // This point and the base height are fixed before the first pass, so the growing shape does
    // not shift them from pass to pass.
    state.brushReference = sandBrushReference(mesh, symmetry.plane);
    const double base = symmetry.sliceZKnown ? symmetry.sliceZ : 0.5 * (bounds[4] + bounds[5]);
    const SymmetryDistanceField& reference = symmetry.referenceField;

    // A vertex that a pass left where it was keeps its distance for the next pass: only the
    // moved ones are measured again.
    std::vector<double> knownDistance(static_cast<std::size_t>(count), std::numeric_limits<double>::quiet_NaN());
    state.painting = true;
    while (outcome.passes < kSandFillPasses) {
        ++outcome.passes;
        // The passes change the surface, so normals from the pass before would push in outdated
        // directions. When none can be computed, nothing is considered and the loop ends after
        // this pass.
        const std::vector<core::Vec3> normals = sandPointNormals(mesh);
        const vtkIdType considered = std::min(static_cast<vtkIdType>(normals.size()), count);
        // Each vertex's move depends only on its own position and distance: the moves are
        // measured in parallel and then written in order.
        std::vector<std::uint8_t> moves(static_cast<std::size_t>(considered), 0);
        // The flags are bytes because a vector of bool packs its elements into shared words, which
        // threads writing neighbouring entries would corrupt.
        std::vector<core::Vec3> targets(static_cast<std::size_t>(considered));
        mesh::forBlocks(0, considered, [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType k = begin; k < end; ++k) {
                const core::Vec3 p = sandPoint(points, k);
                const double ramp = sandFillWeight(p[2], base);
                if (ramp <= 0.0) {
                    continue;
                }
                double& d = knownDistance[static_cast<std::size_t>(k)];
                if (std::isnan(d)) {
                    d = reference.evaluate(p);
                }
                // A vertex on or outside the reference keeps its known distance, so later passes
                // skip it without a query.
                if (!(d < 0.0)) {
                    continue;
                }
                const double deficit = -d;
                // The lower limit lets the passes run dry: a step covers just a share of the
                // deficit, so the remainder shrinks without reaching zero.
                if (deficit > kSandDeepestDeficitMm || deficit < kSandFillMinimumDeficitMm) {
                    continue;
                }
                // Above the base, with the normal pointing straight at the reference, a deficit of
                // 5 mm shrinks to 3, 1, 0.3, 0.09 and 0.027 mm. The first two steps are capped at
                // 2 mm, and the last remainder is below the minimum.
                const double step = ramp * std::min(kSandFillGain * deficit, kSandFillStepCapMm);
                if (step <= 0.0) {
                    continue;
                }
                const core::Vec3 n = sandOutwardNormal(normals[static_cast<std::size_t>(k)], p, state.brushReference);
                targets[static_cast<std::size_t>(k)] = p + n * step;
                moves[static_cast<std::size_t>(k)] = 1;
                // Marks the distance as unknown, because it belongs to the position the vertex is
                // about to leave.
                d = std::numeric_limits<double>::quiet_NaN();
            }
        });
        std::int64_t moved = 0;
        for (vtkIdType k = 0; k < considered; ++k) {
            if (moves[static_cast<std::size_t>(k)]) {
                const core::Vec3& q = targets[static_cast<std::size_t>(k)];
                points->SetPoint(k, q[0], q[1], q[2]);
                ++moved;
            }
        }
        points->Modified();
        mesh->Modified();
        outcome.vertexMoves += moved;
        // The pass that finds nothing to move is included in the pass count.
        if (moved == 0) {
            break;
        }
    }
    if (outcome.vertexMoves > 0) {
        state.uncommitted = true;
    }
    sandRefreshAndAnnounce(symmetry, mesh, markers, hooks);
    state.painting = false;
    // The fill moved vertices without updating the locator or the cached normals, so a later dab
    // would otherwise work from the shape before the fill.
    rebuildBrushCaches(state, mesh);
    return outcome;
}

} // namespace fendral::geometry::shellfeatures
