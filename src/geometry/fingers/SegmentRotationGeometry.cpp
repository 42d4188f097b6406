/*
 * Turns a selected set of mesh points about a pivot through three axes, with a soft transition
 * into the surrounding surface, and carries the same motion over to a separate preview surface.
 * Rest positions and blend weights are recorded once; posing starts from that rest pose on each
 * call, so successive angles replace one another instead of adding up. The preview takes its
 * weights through a nearest-point map and keeps its own rest lists in the same state. After points
 * move, normals can be refreshed for the affected region alone, which needs cell links built
 * beforehand. Rebasing makes the present pose the new rest.
 */
#include "geometry/fingers/SegmentRotationGeometry.h"

#include "geometry/fingers/SegmentSelectionGeometry.h"
#include "mesh/BodyPreview.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_set>

namespace fendral::geometry::fingers {

namespace {

core::Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

// A NaN or infinite angle would spread through sine and cosine into the coordinates, so the posing
// functions leave their points untouched when this is false.
bool anglesFinite(const core::Vec3& angles)
{
    return std::isfinite(angles[0]) && std::isfinite(angles[1]) && std::isfinite(angles[2]);
}

// The three rotations of a pose, for one weight.
struct PoseRotation {
    double c[3];
    double s[3];
    PoseRotation(const core::Vec3& angles, double weight)
    {
        for (int k = 0; k < 3; ++k) {
            // The weight scales the angle, not the displacement, so a partly weighted point
            // travels along an arc instead of cutting across it: weight 0.5 on a quarter turn
            // gives 45 degrees. Angles are in radians.
            c[k] = std::cos(weight * angles[k]);
            s[k] = std::sin(weight * angles[k]);
        }
    }
    void apply(const SegmentRotationState& state, core::Vec3& q, const core::Vec3& centre) const
    {
        // Each axis turns the point already moved by the earlier ones, while the axes themselves
        // stay fixed, so changing the order changes the pose.
        for (int k = 0; k < 3; ++k) {
            rotateAboutAxis(state.axes[k], c[k], s[k], centre, q);
        }
    }
};

bool previewPresent(mesh::BodyPreview* preview)
{
    return preview && preview->available && preview->polyData && preview->polyData->GetPoints();
}

// Normals are addressed by point id, so an array whose tuple count differs from the point count is
// treated as absent; callers then handle positions only.
vtkDataArray* previewNormalsIfComplete(vtkPolyData* poly)
{
    vtkDataArray* normals = poly->GetPointData()->GetNormals();
    return normals && normals->GetNumberOfTuples() == poly->GetNumberOfPoints() ? normals : nullptr;
}

// SetPoint and SetTuple3 write values without raising modification times, so VTK could keep
// drawing the old shape if these calls were left out.
void markPreviewModified(mesh::BodyPreview* preview, bool normals)
{
    preview->polyData->GetPoints()->Modified();
    if (normals && preview->polyData->GetPointData()->GetNormals()) {
        preview->polyData->GetPointData()->GetNormals()->Modified();
    }
    preview->polyData->Modified();
    if (preview->mapper) {
        preview->mapper->Modified();
    }
}

} // namespace

// Rodrigues' rotation formula; the axis must have unit length, or the point is scaled as well as
// turned. A quarter turn about z (cosine 0, sine 1) around the origin takes (1, 0, 0) to (0, 1,
// 0): v drops out, the cross product supplies (0, 1, 0), and kv is 0.
void rotateAboutAxis(const core::Vec3& axis, double cosine, double sine, const core::Vec3& pivot, core::Vec3& point)
{
    const core::Vec3 v = point - pivot;
    const core::Vec3 kxv = core::cross(axis, v);
    const double kv = core::dot(axis, v);
    point = pivot + cosine * v + sine * kxv + ((1.0 - cosine) * kv) * axis;
}

// Weights come from a shortest-path search along the mesh that starts at the selection's border
// and runs both inwards and outwards up to blendRadius. Members deeper than that turn fully, and
// nearby outside points become blend points that follow in part. A selection without outside
// neighbours has no border, so its weights stay 1 and there are no blend points.
SegmentRotationState buildSegmentRotationState(vtkPolyData* mesh, const std::vector<vtkIdType>& ids)
{
    SegmentRotationState state;
    state.pointIds = ids;
    if (!mesh || !mesh->GetPoints()) {
        // The lists keep one entry per id even without a mesh, so they can still be indexed
        // together.
        state.restPositions.assign(ids.size(), core::Vec3{0.0, 0.0, 0.0});
        state.weights.assign(ids.size(), 1.0);
        return state;
    }
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = mesh->GetNumberOfPoints();
    const auto valid = [n](vtkIdType id) { return id >= 0 && id < n; };
    state.pivot = segmentAttachmentCentre(mesh, ids);

    core::Vec3 lo{1e18, 1e18, 1e18};
    core::Vec3 hi{-1e18, -1e18, -1e18};
    state.restPositions.reserve(ids.size());
    for (vtkIdType id : ids) {
        if (!valid(id)) {
            // A placeholder keeps restPositions aligned with pointIds; the invalid id must not
            // stretch the bounding box that sets the blend radius.
            state.restPositions.push_back({0.0, 0.0, 0.0});
            continue;
        }
        const core::Vec3 p = pointOf(points, id);
        state.restPositions.push_back(p);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    double blendRadius = 0.14 * core::length(hi - lo);
    // The negated comparison also catches NaN. The floor keeps the divisions by blendRadius below
    // defined when the selection is a single point and its box has no size.
    if (!(blendRadius >= 1e-6)) {
        blendRadius = 1e-6;
    }

    const std::unordered_set<vtkIdType> members(ids.begin(), ids.end());
    // GetPointCells relies on these links.
    mesh->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // Visits the other corners of each cell around a point, so a neighbour shared by two cells is
    // visited twice; the visitors below tolerate that. The cells list is shared between calls, so
    // a visitor must not call this function again.
    const auto forEachNeighbour = [&](vtkIdType id, const std::function<void(vtkIdType)>& visit) {
        mesh->GetPointCells(id, cells);
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            mesh->GetCellPoints(cells->GetId(c), npts, pts);
            for (vtkIdType k = 0; k < npts; ++k) {
                if (pts[k] != id && valid(pts[k])) {
                    visit(pts[k]);
                }
            }
        }
    };

    std::unordered_map<vtkIdType, double> distance;
    using Entry = std::pair<double, vtkIdType>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (vtkIdType id : ids) {
        if (!valid(id) || distance.count(id) != 0) {
            continue;
        }
        bool border = false;
        // A member is on the border as soon as one neighbour lies outside the selection; such
        // members seed the search at distance 0.
        forEachNeighbour(id, [&](vtkIdType other) { border = border || members.count(other) == 0; });
        if (border) {
            distance[id] = 0.0;
            queue.push({0.0, id});
        }
    }
    while (!queue.empty()) {
        const double d = queue.top().first;
        const vtkIdType id = queue.top().second;
        queue.pop();
        const auto best = distance.find(id);
        // The queue cannot lower an entry in place, so a shorter route is pushed as a second entry
        // and the outdated, longer one is dropped here when it surfaces.
        if (d > blendRadius || (best != distance.end() && d > best->second + 1e-12)) {
            continue;
        }
        const core::Vec3 p = pointOf(points, id);
        forEachNeighbour(id, [&](vtkIdType other) {
            const double reached = d + core::distance(p, pointOf(points, other));
            // Stopping at the radius keeps the search near the border, however large the mesh is.
            if (reached > blendRadius) {
                return;
            }
            const auto known = distance.find(other);
            if (known == distance.end() || reached < known->second) {
                distance[other] = reached;
                queue.push({reached, other});
            }
        });
    }

    // Both sides meet at weight 0.5 on the border, so the surface does not tear there. With
    // blendRadius 7, a member 3.5 inside gets t = 0.5 + 3.5 / 14 = 0.75 and weight 0.84375; an
    // outside point at 3.5 gets t = 0.25 and weight 0.15625.
    const auto smoothstep = [](double t) { return t * t * (3.0 - 2.0 * t); };
    state.weights.assign(ids.size(), 1.0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Members missing from the map lie farther from the border than the radius and keep weight
        // 1.
        const auto found = valid(ids[i]) ? distance.find(ids[i]) : distance.end();
        if (found != distance.end()) {
            state.weights[i] = smoothstep(std::min(1.0, 0.5 + found->second / (2.0 * blendRadius)));
        }
    }
    for (const auto& [id, d] : distance) {
        if (members.count(id) != 0) {
            continue;
        }
        const double t = 0.5 - d / (2.0 * blendRadius);
        // At exactly blendRadius t is 0, so the point would not move and is left out.
        if (t > 0.0) {
            state.blendPoints.push_back({id, pointOf(points, id), smoothstep(t)});
        }
    }
    return state;
}

// Writes positions computed from the rest pose, so a repeated id gets the same result twice and
// zero angles bring the rest shape back. It neither marks the points modified nor touches normals;
// both are left to the caller.
void poseSegmentPoints(const SegmentRotationState& state, vtkPoints* points, vtkIdType pointCount)
{
    if (!points || !anglesFinite(state.angles)) {
        return;
    }
    const PoseRotation full(state.angles, 1.0);
    const auto poseOne = [&](vtkIdType id, core::Vec3 q, double w) {
        // Nearly full weights share the sines and cosines computed once above; only the transition
        // band pays for its own.
        if (w >= 0.999999) {
            full.apply(state, q, state.pivot);
        } else {
            PoseRotation(state.angles, w).apply(state, q, state.pivot);
        }
        points->SetPoint(id, q[0], q[1], q[2]);
    };
    for (std::size_t i = 0; i < state.pointIds.size() && i < state.restPositions.size(); ++i) {
        const vtkIdType id = state.pointIds[i];
        if (id < 0 || id >= pointCount) {
            continue;
        }
        poseOne(id, state.restPositions[i], i < state.weights.size() ? state.weights[i] : 1.0);
    }
    for (const BlendPoint& blend : state.blendPoints) {
        if (blend.pointId >= 0 && blend.pointId < pointCount) {
            poseOne(blend.pointId, blend.restPosition, blend.weight);
        }
    }
}

// Returns an existing three-component float array if its size fits, otherwise computes normals and
// attaches them, replacing what was there. The polydata owns the returned array, so the pointer is
// valid only while the array stays attached. Null means no usable normals could be produced.
vtkFloatArray* ensurePointNormals(vtkPolyData* polyData)
{
    if (!polyData) {
        return nullptr;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (auto* existing = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetNormals())) {
        if (existing->GetNumberOfTuples() == n && existing->GetNumberOfComponents() == 3) {
            return existing;
        }
    }
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(polyData);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, and the normals would no longer match
    // the input's point ids one to one.
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOff();
    filter->Update();
    vtkDataArray* computed = filter->GetOutput()->GetPointData()->GetNormals();
    if (!computed || computed->GetNumberOfTuples() != n) {
        return nullptr;
    }
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double v[3];
        computed->GetTuple(i, v);
        normals->SetTuple(i, v);
    }
    polyData->GetPointData()->SetNormals(normals);
    return normals;
}

// Needs current cell links on polyData, as CellLinksCache::ensure provides, and the new point
// positions already written. Moving a point tilts its cells, which changes the normals at their
// other corners too, so the update covers the changed points plus their direct neighbours.
// Duplicate and out-of-range ids in changed are tolerated.
void recomputePointNormals(vtkPolyData* polyData, vtkFloatArray* normals, const std::vector<vtkIdType>& changed)
{
    if (!polyData || !normals || changed.empty()) {
        return;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    const vtkIdType cellCount = polyData->GetNumberOfCells();
    if (normals->GetNumberOfTuples() < n) {
        return;
    }
    // Scratch marks kept between calls (cleared after use), so a call costs its region only.
    static thread_local std::vector<std::int32_t> slotOf;
    static thread_local std::vector<char> cellSeen;
    // The marks only grow and are shared by the meshes this thread handles. Between calls each
    // slotOf entry must be -1 and each cellSeen entry 0, so an exit added after marking begins has
    // to clear them as well.
    if (slotOf.size() < static_cast<std::size_t>(n)) {
        slotOf.resize(static_cast<std::size_t>(n), -1);
    }
    if (cellSeen.size() < static_cast<std::size_t>(cellCount)) {
        cellSeen.resize(static_cast<std::size_t>(cellCount), 0);
    }
    // The changed points and their one-ring, each once, and every cell around them.
    std::vector<vtkIdType> ring;
    std::vector<vtkIdType> cellsAround;
    ring.reserve(changed.size() * 2);
    const auto mark = [&](vtkIdType id) {
        if (id >= 0 && id < n && slotOf[static_cast<std::size_t>(id)] < 0) {
            slotOf[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(ring.size());
            ring.push_back(id);
        }
    };
    const auto cellsOf = [&](vtkIdType id, const std::function<void(const vtkIdType*, vtkIdType)>& visit) {
        vtkIdType ncells = 0;
        vtkIdType* cells = nullptr;
        polyData->GetPointCells(id, ncells, cells);
        for (vtkIdType c = 0; c < ncells; ++c) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            polyData->GetCellPoints(cells[c], npts, pts);
            visit(pts, npts);
        }
    };
    for (vtkIdType id : changed) {
        if (id >= 0 && id < n) {
            mark(id);
            cellsOf(id, [&](const vtkIdType* pts, vtkIdType npts) {
                for (vtkIdType k = 0; k < npts; ++k) {
                    mark(pts[k]);
                }
            });
        }
    }
    // Neighbours need their full set of cells, including those that did not move, because their
    // normals are summed again from zero.
    for (vtkIdType id : ring) {
        vtkIdType ncells = 0;
        vtkIdType* cells = nullptr;
        polyData->GetPointCells(id, ncells, cells);
        for (vtkIdType c = 0; c < ncells; ++c) {
            if (!cellSeen[static_cast<std::size_t>(cells[c])]) {
                cellSeen[static_cast<std::size_t>(cells[c])] = 1;
                cellsAround.push_back(cells[c]);
            }
        }
    }
    // Each cell's face normal once, added to its ring points.
    std::vector<core::Vec3> sums(ring.size(), core::Vec3{0.0, 0.0, 0.0});
    vtkPoints* points = polyData->GetPoints();
    for (vtkIdType cell : cellsAround) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        polyData->GetCellPoints(cell, npts, pts);
        if (npts <= 2) {
            continue;
        }
        const core::Vec3 p0 = pointOf(points, pts[0]);
        // The cross product is left unnormalised, so larger faces count for more: triangles of
        // area 2 and 1 contribute vectors of length 4 and 2. For cells with more than three
        // corners, the first three stand for the whole face.
        const core::Vec3 face = core::cross(pointOf(points, pts[1]) - p0, pointOf(points, pts[2]) - p0);
        for (vtkIdType k = 0; k < npts; ++k) {
            const std::int32_t slot = slotOf[static_cast<std::size_t>(pts[k])];
            // Corners outside the ring have slot -1; their normals do not depend on the moved
            // points.
            if (slot >= 0) {
                sums[static_cast<std::size_t>(slot)] = sums[static_cast<std::size_t>(slot)] + face;
            }
        }
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const double l = core::length(sums[i]);
        // When the faces are degenerate or cancel out there is no direction to store, so the
        // previous normal stays.
        if (l > 1e-12) {
            normals->SetTuple3(ring[i], sums[i][0] / l, sums[i][1] / l, sums[i][2] / l);
        }
        slotOf[static_cast<std::size_t>(ring[i])] = -1;
    }
    for (vtkIdType cell : cellsAround) {
        cellSeen[static_cast<std::size_t>(cell)] = 0;
    }
    normals->Modified();
}

// Links depend on which points the cells use, not on where the points are, so posing a mesh does
// not trigger a rebuild. Another mesh, a changed polygon array or a different point count does.
void CellLinksCache::ensure(vtkPolyData* polyData)
{
    if (!polyData) {
        return;
    }
    const vtkMTimeType polysTime = polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0;
    if (polyData != mesh_ || polysTime != polysTime_ || polyData->GetNumberOfPoints() != pointCount_) {
        polyData->BuildLinks();
        mesh_ = polyData;
        polysTime_ = polysTime;
        pointCount_ = polyData->GetNumberOfPoints();
    }
}

// Call this once the mesh holds the pose to keep: the present positions become the rest, and
// zeroed angles then describe exactly that shape. The weights stay as built. The preview lists are
// not touched; captureBodyPreviewRest does the same for them.
void rebaseSegmentRotationState(vtkPolyData* mesh, SegmentRotationState& state)
{
    if (!mesh || !mesh->GetPoints()) {
        return;
    }
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = mesh->GetNumberOfPoints();
    state.restPositions.resize(state.pointIds.size(), core::Vec3{0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < state.pointIds.size(); ++i) {
        if (state.pointIds[i] >= 0 && state.pointIds[i] < n) {
            state.restPositions[i] = pointOf(points, state.pointIds[i]);
        }
    }
    for (BlendPoint& blend : state.blendPoints) {
        if (blend.pointId >= 0 && blend.pointId < n) {
            blend.restPosition = pointOf(points, blend.pointId);
        }
    }
    state.angles = {0.0, 0.0, 0.0};
    state.pivot = segmentAttachmentCentre(mesh, state.pointIds);
}

// Gives the points poseSegmentPoints may write, in the form recomputePointNormals takes. For a
// state from buildSegmentRotationState the two groups do not overlap, since members are kept out
// of blendPoints.
std::vector<vtkIdType> changedPointIds(const SegmentRotationState& state)
{
    std::vector<vtkIdType> changed = state.pointIds;
    changed.reserve(changed.size() + state.blendPoints.size());
    for (const BlendPoint& blend : state.blendPoints) {
        changed.push_back(blend.pointId);
    }
    return changed;
}

// Pairs each preview point with the closest mesh point at the time of building, so both surfaces
// should be in the same pose then. Returns false, leaving the map as it was, when either surface
// is absent or has no points.
bool updateBodyPreviewMap(BodyPreviewPointMap& map, mesh::BodyPreview* preview, vtkPolyData* mesh)
{
    if (!previewPresent(preview) || !mesh || !mesh->GetPoints()) {
        return false;
    }
    vtkPolyData* poly = preview->polyData;
    const vtkIdType previewCount = poly->GetNumberOfPoints();
    if (previewCount == 0 || mesh->GetNumberOfPoints() == 0) {
        return false;
    }
    // Only the identity of the preview and the two point counts are compared, so the pairing
    // survives later movement of either surface.
    if (map.preview == poly && static_cast<vtkIdType>(map.meshPointIds.size()) == previewCount &&
        map.meshPointCount == mesh->GetNumberOfPoints()) {
        return true;
    }
    ensurePointNormals(poly);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    map.meshPointIds.resize(static_cast<std::size_t>(previewCount));
    for (vtkIdType j = 0; j < previewCount; ++j) {
        double p[3];
        poly->GetPoint(j, p);
        map.meshPointIds[static_cast<std::size_t>(j)] = locator->FindClosestPoint(p);
    }
    map.preview = poly;
    map.meshPointCount = mesh->GetNumberOfPoints();
    return true;
}

// The preview's present positions become its rest pose, so a preview that is already turned would
// be turned again by the next posing. The lists are cleared first; if no map can be made they stay
// empty, and poseBodyPreview then does nothing.
void buildBodyPreviewPart(BodyPreviewPointMap& map, mesh::BodyPreview* preview, vtkPolyData* mesh,
                          SegmentRotationState& state)
{
    state.previewPointIds.clear();
    state.previewRestPositions.clear();
    state.previewRestNormals.clear();
    state.previewWeights.clear();
    if (!updateBodyPreviewMap(map, preview, mesh)) {
        return;
    }
    const vtkIdType n = mesh->GetNumberOfPoints();
    // One weight per mesh point, 0 for those that do not move, lets each preview point look up its
    // weight directly.
    std::vector<double> table(static_cast<std::size_t>(n), 0.0);
    for (std::size_t i = 0; i < state.pointIds.size(); ++i) {
        const vtkIdType id = state.pointIds[i];
        if (id >= 0 && id < n) {
            table[static_cast<std::size_t>(id)] = i < state.weights.size() ? state.weights[i] : 1.0;
        }
    }
    for (const BlendPoint& blend : state.blendPoints) {
        if (blend.pointId >= 0 && blend.pointId < n) {
            double& slot = table[static_cast<std::size_t>(blend.pointId)];
            // Taking the larger value keeps a member's weight if the same point is also listed as
            // a blend point.
            slot = std::max(slot, blend.weight);
        }
    }
    vtkPolyData* poly = preview->polyData;
    vtkDataArray* normals = previewNormalsIfComplete(poly);
    for (std::size_t j = 0; j < map.meshPointIds.size(); ++j) {
        const vtkIdType meshId = map.meshPointIds[j];
        if (meshId < 0 || meshId >= n || table[static_cast<std::size_t>(meshId)] <= 0.0001) {
            continue;
        }
        const auto jj = static_cast<vtkIdType>(j);
        state.previewPointIds.push_back(jj);
        state.previewRestPositions.push_back(pointOf(poly->GetPoints(), jj));
        state.previewWeights.push_back(table[static_cast<std::size_t>(meshId)]);
        // The rest normals end up either empty or as long as the id list; the later size
        // comparisons use this to decide whether normals can be written.
        if (normals) {
            double v[3];
            normals->GetTuple(jj, v);
            state.previewRestNormals.push_back({v[0], v[1], v[2]});
        }
    }
}

// The preview lists are filled in step by buildBodyPreviewPart, so one index serves them all. Each
// point uses the weight of its paired mesh point, which makes the preview follow the mesh through
// the transition band too.
void poseBodyPreview(const SegmentRotationState& state, mesh::BodyPreview* preview)
{
    if (state.previewPointIds.empty() || !previewPresent(preview) || !anglesFinite(state.angles)) {
        return;
    }
    vtkPolyData* poly = preview->polyData;
    vtkPoints* points = poly->GetPoints();
    const vtkIdType n = poly->GetNumberOfPoints();
    vtkDataArray* normals = previewNormalsIfComplete(poly);
    const bool withNormals = normals && state.previewRestNormals.size() == state.previewPointIds.size();
    const core::Vec3 origin{0.0, 0.0, 0.0};
    const PoseRotation full(state.angles, 1.0);
    for (std::size_t i = 0; i < state.previewPointIds.size() && i < state.previewRestPositions.size(); ++i) {
        const vtkIdType id = state.previewPointIds[i];
        if (id < 0 || id >= n) {
            continue;
        }
        const double w = state.previewWeights[i];
        const PoseRotation partial = w >= 0.999999 ? full : PoseRotation(state.angles, w);
        const PoseRotation& rotation = partial;
        core::Vec3 q = state.previewRestPositions[i];
        rotation.apply(state, q, state.pivot);
        points->SetPoint(id, q[0], q[1], q[2]);
        if (withNormals) {
            core::Vec3 v = state.previewRestNormals[i];
            // A normal is a direction, so it turns about the origin; using the pivot would add an
            // offset to it.
            rotation.apply(state, v, origin);
            normals->SetTuple3(id, v[0], v[1], v[2]);
        }
    }
    markPreviewModified(preview, withNormals);
}

// Takes the preview as it now stands as the new rest, without resetting the angles. It belongs
// with rebaseSegmentRotationState, which zeroes them; otherwise the next posing would apply the
// old turn on top of this rest.
void captureBodyPreviewRest(SegmentRotationState& state, mesh::BodyPreview* preview)
{
    if (state.previewPointIds.empty() || !previewPresent(preview)) {
        return;
    }
    vtkPolyData* poly = preview->polyData;
    const vtkIdType n = poly->GetNumberOfPoints();
    vtkDataArray* normals = previewNormalsIfComplete(poly);
    const bool withNormals = normals && state.previewRestNormals.size() == state.previewPointIds.size();
    for (std::size_t i = 0; i < state.previewPointIds.size() && i < state.previewRestPositions.size(); ++i) {
        const vtkIdType id = state.previewPointIds[i];
        if (id < 0 || id >= n) {
            continue;
        }
        state.previewRestPositions[i] = pointOf(poly->GetPoints(), id);
        if (withNormals) {
            double v[3];
            normals->GetTuple(id, v);
            state.previewRestNormals[i] = {v[0], v[1], v[2]};
        }
    }
}

// Puts the points of each state in the table back to their recorded rest, leaving the states and
// their angles unchanged. Where two states share a preview point, the one visited last decides its
// position.
void restoreBodyPreview(const SegmentRotationTable& table, mesh::BodyPreview* preview)
{
    if (!previewPresent(preview)) {
        return;
    }
    vtkPolyData* poly = preview->polyData;
    const vtkIdType n = poly->GetNumberOfPoints();
    vtkDataArray* normals = previewNormalsIfComplete(poly);
    bool written = false;
    for (const auto& entry : table) {
        const SegmentRotationState& state = entry.second;
        const bool withNormals = normals && state.previewRestNormals.size() == state.previewPointIds.size();
        for (std::size_t i = 0; i < state.previewPointIds.size() && i < state.previewRestPositions.size(); ++i) {
            const vtkIdType id = state.previewPointIds[i];
            if (id < 0 || id >= n) {
                continue;
            }
            const core::Vec3& p = state.previewRestPositions[i];
            poly->GetPoints()->SetPoint(id, p[0], p[1], p[2]);
            if (withNormals) {
                const core::Vec3& v = state.previewRestNormals[i];
                normals->SetTuple3(id, v[0], v[1], v[2]);
            }
            written = true;
        }
    }
    // The modification is signalled once after the loop, and not at all if no point was written,
    // which spares a needless redraw.
    if (written) {
        markPreviewModified(preview, true);
    }
}

} // namespace fendral::geometry::fingers
