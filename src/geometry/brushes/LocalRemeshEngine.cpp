/*
 * Remeshes a triangle surface locally as a brush passes over it, splitting long edges and
 * collapsing short ones. A dab works on LocalRemeshState, an editable copy of the mesh with
 * vertex-to-triangle lists and a point locator, and records each change in a RemeshDiff that
 * applyRemeshDiff can replay on a vtkPolyData. New vertices and triangles are named by their
 * position in the state's arrays, so diffs have to be replayed in the order they were made, on a
 * mesh that matches the state. Removed triangles keep their slot until buildResultMesh writes a
 * compact mesh.
 */
#include "geometry/brushes/LocalRemeshEngine.h"

#include "geometry/sculpt/Brush.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace fendral::geometry::brushes {

using geometry::sculpt::Brush;

namespace {

// Name shared by buildResultMesh, which writes the array, and applyRemeshDiff, which looks it up;
// the coverage of a result mesh can only be extended while both use the same name.
constexpr const char* kRemeshCoverageArray = "localRemeshCoverage";
// Splits and collapses draw on this one budget and splits go first, so a dab that uses it up on
// splits does no collapses. Edges left over stay as they are until a later dab picks them.
constexpr int kRemeshMaxOperationsPerDab = 800;

using RemeshVec = std::array<double, 3>;

RemeshVec remeshSub(const RemeshVec& a, const RemeshVec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

RemeshVec remeshCross(const RemeshVec& a, const RemeshVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double remeshDot(const RemeshVec& a, const RemeshVec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double remeshSquaredDistance(const RemeshVec& a, const RemeshVec& b)
{
    const RemeshVec d = remeshSub(a, b);
    return remeshDot(d, d);
}

std::uint64_t remeshEdgeKey(std::int64_t a, std::int64_t b)
{
    // The smaller id goes into the high 32 bits and the larger into the low 32, so (5, 3) and (3,
    // 5) both give 3 << 32 | 5. findFreeVertices unpacks the two halves again, which works only
    // for ids that are not negative and fit in 32 bits.
    return (static_cast<std::uint64_t>(std::min(a, b)) << 32) ^ static_cast<std::uint64_t>(std::max(a, b));
}

struct RemeshEdgeEntry {
    // Counts the patch triangles on the edge and goes on past two, although only the first two are
    // stored. An edge shared by three triangles is thus recognised by its count and left alone.
    int count = 0;
    std::int32_t first = -1;
    std::int32_t second = -1;
};

bool triangleHolds(const std::array<std::int64_t, 3>& triangle, std::int64_t v)
{
    return triangle[0] == v || triangle[1] == v || triangle[2] == v;
}

// The vertex of a triangle that is neither a nor b, -1 when there is none.
std::int64_t triangleThirdVertex(const std::array<std::int64_t, 3>& triangle, std::int64_t a, std::int64_t b)
{
    for (std::int64_t v : triangle) {
        if (v != a && v != b) {
            return v;
        }
    }
    return -1;
}

} // namespace

void RemeshDiff::clear()
{
    newPoints.clear();
    newNormals.clear();
    movedVertices.clear();
    replacedTriangles.clear();
    addedTriangles.clear();
    coverage.clear();
    colorComponents = 0;
    newColors.clear();
    colorChanges.clear();
}

bool RemeshDiff::isEmpty() const
{
    // Normals and colours are not tested because they only accompany new points or moved vertices.
    // Coverage is, since a dab that changes no triangle can still add coverage. colorComponents is
    // no sign of content: localRemeshDab sets it before it decides whether to skip the dab.
    return newPoints.empty() && movedVertices.empty() && replacedTriangles.empty() && addedTriangles.empty() &&
           coverage.empty();
}

LocalRemeshState::LocalRemeshState() = default;
LocalRemeshState::~LocalRemeshState() = default;

// Starts a stroke with another brush: the mesh copy is dropped, so the next dab rebuilds it, and
// the coverage maximum starts again from zero.
void LocalRemeshState::reset(const Brush* strokeBrush)
{
    release(nullptr);
    brush = strokeBrush;
    maxCoverage = 0.0;
    dabStamp = 0;
    patchStamp = 0;
}

// Drops the mesh copy and forgets the brush only if it is the one passed in. With nullptr a
// remembered brush stays, which reset and rebuild rely on. maxCoverage and the stamps are left to
// the callers.
void LocalRemeshState::release(const Brush* strokeBrush)
{
    built = false;
    unsupported = false;
    topologyChanged = false;
    // Without a last dab the spacing test in localRemeshDab cannot skip the first dab after a
    // rebuild.
    hasLastDab = false;
    sourcePolyData = nullptr;
    colorComponents = 0;
    colorIsActiveScalars = false;
    colorArrayName.clear();
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity of a possibly large mesh.
    std::vector<RemeshVec>().swap(points);
    std::vector<float>().swap(coverage);
    std::vector<std::uint8_t>().swap(colors);
    std::vector<std::array<std::int64_t, 3>>().swap(triangles);
    std::vector<std::uint8_t>().swap(triangleAlive);
    std::vector<std::vector<std::int32_t>>().swap(vertexTriangles);
    std::vector<std::int32_t>().swap(vertexStamp);
    std::vector<std::int32_t>().swap(triangleStamp);
    std::vector<std::int64_t>().swap(addedVertices);
    hasNormals = false;
    locator = nullptr;
    locatorPoints = nullptr;
    queryIds = nullptr;
    if (brush == strokeBrush) {
        brush = nullptr;
    }
}

// Finds the byte array with 3 or 4 components that serves as colour, preferring the active scalars
// and otherwise taking the first match in array order. The flag tells the two cases apart, so that
// buildResultMesh can give the array the same role again. Returns null when nothing fits.
vtkUnsignedCharArray* findColorArray(vtkPolyData* polyData, bool* isActiveScalars)
{
    if (isActiveScalars) {
        *isActiveScalars = false;
    }
    if (!polyData || !polyData->GetPointData()) {
        return nullptr;
    }
    const auto isColour = [](vtkDataArray* array) {
        // SafeDownCast gives null both for a null array and for one of another type, so the active
        // scalars may be missing and arrays of other types are passed over.
        auto* bytes = vtkUnsignedCharArray::SafeDownCast(array);
        return bytes && (bytes->GetNumberOfComponents() == 3 || bytes->GetNumberOfComponents() == 4) ? bytes : nullptr;
    };
    vtkPointData* pointData = polyData->GetPointData();
    if (vtkUnsignedCharArray* active = isColour(pointData->GetScalars())) {
        if (isActiveScalars) {
            *isActiveScalars = true;
        }
        return active;
    }
    for (int i = 0; i < pointData->GetNumberOfArrays(); ++i) {
        if (vtkUnsignedCharArray* array = isColour(pointData->GetArray(i))) {
            return array;
        }
    }
    return nullptr;
}

// Copies the mesh into the state and builds the lookup structures a dab needs. It accepts only
// meshes made of triangles; for others it sets unsupported and returns early, with the remaining
// structures left empty.
void LocalRemeshState::rebuild(vtkPolyData* polyData)
{
    const Brush* keptBrush = brush;
    const double keptMax = maxCoverage;
    release(nullptr);
    brush = keptBrush;
    maxCoverage = keptMax;
    // Set before the checks, so an unsupported mesh also counts as built. localRemeshDab then
    // returns at once on later dabs instead of scanning the same mesh again.
    built = true;
    sourcePolyData = polyData;
    if (!polyData || !polyData->GetPoints()) {
        unsupported = true;
        return;
    }
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    points.resize(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        polyData->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    }
    // Vertex, line or strip cells make the two counts differ. Triangle ids here are positions in
    // the polygon array alone, so such a mesh is refused.
    if (polyData->GetNumberOfCells() != polyData->GetNumberOfPolys()) {
        unsupported = true;
        return;
    }
    coverage.assign(points.size(), 0.0f);
    maxCoverage = 0.0;
    bool active = false;
    if (vtkUnsignedCharArray* colourArray = findColorArray(polyData, &active)) {
        // Colours are indexed as vertex times components, so an array whose length does not match
        // the points is ignored and the state then works without colour.
        if (colourArray->GetNumberOfTuples() == pointCount) {
            colorComponents = colourArray->GetNumberOfComponents();
            colorIsActiveScalars = active;
            const std::size_t bytes = static_cast<std::size_t>(pointCount) * static_cast<std::size_t>(colorComponents);
            colors.assign(colourArray->GetPointer(0), colourArray->GetPointer(0) + bytes);
            const char* name = colourArray->GetName();
            colorArrayName = name && *name ? name : (colorComponents == 4 ? "RGBA" : "RGB");
        }
    }
    vtkCellArray* polys = polyData->GetPolys();
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        if (count != 3) {
            unsupported = true;
            return;
        }
        triangles.push_back({ids[0], ids[1], ids[2]});
    }
    triangleAlive.assign(triangles.size(), 1);
    // These lists only ever grow: an entry is not removed when its triangle retires or is
    // rewritten to another vertex. Readers therefore have to check that the triangle is alive and
    // still holds the vertex, as liveAround does.
    vertexTriangles.assign(points.size(), {});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::int64_t v : triangles[t]) {
            if (v >= 0 && v < pointCount) {
                vertexTriangles[static_cast<std::size_t>(v)].push_back(static_cast<std::int32_t>(t));
            }
        }
    }
    // Stamp 0 means "in no dab yet". The counters are raised before they are used, so the first
    // dab compares against 1 and nothing starts out selected.
    vertexStamp.assign(points.size(), 0);
    triangleStamp.assign(triangles.size(), 0);
    dabStamp = 0;
    patchStamp = 0;
    addedVertices.clear();
    hasNormals = polyData->GetPointData() && polyData->GetPointData()->GetNormals();
    locatorPoints = vtkSmartPointer<vtkPolyData>::New();
    // The locator gets its own copy of the points, so later edits to the mesh's points do not
    // change the data its buckets were built from. Vertices added by splits are not in it;
    // addedVertices lists those.
    vtkNew<vtkPoints> copy;
    copy->DeepCopy(polyData->GetPoints());
    locatorPoints->SetPoints(copy);
    locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(locatorPoints);
    locator->BuildLocator();
    queryIds = vtkSmartPointer<vtkIdList>::New();
}

// Sums the cross products of the live triangles around the vertex and normalises the sum. A cross
// product is twice as long as its triangle's area, so a triangle of area 2 weighs four times as
// much as one of area 0.5, and one without area adds nothing.
std::array<double, 3> LocalRemeshState::vertexNormal(std::int64_t vertex) const
{
    RemeshVec sum{0.0, 0.0, 0.0};
    if (vertex >= 0 && vertex < static_cast<std::int64_t>(vertexTriangles.size())) {
        for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(vertex)]) {
            const auto& tri = triangles[static_cast<std::size_t>(t)];
            if (!triangleAlive[static_cast<std::size_t>(t)] || !triangleHolds(tri, vertex)) {
                continue;
            }
            const RemeshVec& p0 = points[static_cast<std::size_t>(tri[0])];
            const RemeshVec n = remeshCross(remeshSub(points[static_cast<std::size_t>(tri[1])], p0),
                                            remeshSub(points[static_cast<std::size_t>(tri[2])], p0));
            for (int k = 0; k < 3; ++k) {
                sum[k] += n[k];
            }
        }
    }
    const double length = std::sqrt(remeshDot(sum, sum));
    // Reached for a vertex without live triangles, for an id out of range and when the normals
    // cancel out. A fixed unit vector avoids the division by zero.
    if (length <= 1e-12) {
        return {0.0, 0.0, 1.0};
    }
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

// Writes the live triangles as a compact mesh with fresh normals, coverage and colour. Returns
// null while no dab has changed the topology, so the caller has to be ready for that.
vtkSmartPointer<vtkPolyData> LocalRemeshState::buildResultMesh() const
{
    if (!built || unsupported || !topologyChanged) {
        return nullptr;
    }
    std::vector<std::int64_t> newId(points.size(), -1);
    std::vector<std::int64_t> kept;
    vtkNew<vtkPoints> outPoints;
    outPoints->SetDataTypeToDouble();
    vtkNew<vtkCellArray> outPolys;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const auto& tri = triangles[t];
        // Skips retired triangles and also those with a repeated corner, the form in which a
        // retired triangle reads back when the state was rebuilt from a mesh that had diffs
        // applied.
        if (!triangleAlive[t] || tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
            continue;
        }
        vtkIdType ids[3];
        for (int k = 0; k < 3; ++k) {
            std::int64_t& id = newId[static_cast<std::size_t>(tri[k])];
            // Vertices are numbered at their first use. Triangles (7, 3, 9) and (3, 9, 4) become
            // (0, 1, 2) and (1, 2, 3), with kept holding 7, 3, 9, 4. A vertex no remaining
            // triangle uses, such as the one merged away by a collapse, never gets a number and
            // drops out.
            if (id < 0) {
                id = static_cast<std::int64_t>(kept.size());
                kept.push_back(tri[k]);
                outPoints->InsertNextPoint(points[static_cast<std::size_t>(tri[k])].data());
            }
            ids[k] = id;
        }
        outPolys->InsertNextCell(3, ids);
    }
    vtkNew<vtkPolyData> compact;
    compact->SetPoints(outPoints);
    compact->SetPolys(outPolys);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(compact);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting at sharp edges would duplicate points. The coverage and colour arrays below are
    // filled through kept, one tuple per point, so the filter's output must have the same points
    // in the same order.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(normals->GetOutput());

    vtkNew<vtkFloatArray> coverageArray;
    coverageArray->SetName(kRemeshCoverageArray);
    coverageArray->SetNumberOfComponents(1);
    coverageArray->SetNumberOfTuples(static_cast<vtkIdType>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto v = static_cast<std::size_t>(kept[i]);
        coverageArray->SetValue(static_cast<vtkIdType>(i), v < coverage.size() ? coverage[v] : 0.0f);
    }
    result->GetPointData()->AddArray(coverageArray);

    if (colorComponents > 0 && colors.size() >= points.size() * static_cast<std::size_t>(colorComponents)) {
        vtkNew<vtkUnsignedCharArray> colourArray;
        colourArray->SetName(colorArrayName.c_str());
        colourArray->SetNumberOfComponents(colorComponents);
        colourArray->SetNumberOfTuples(static_cast<vtkIdType>(kept.size()));
        colourArray->FillValue(255);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            for (int c = 0; c < colorComponents; ++c) {
                colourArray->SetTypedComponent(static_cast<vtkIdType>(i), c,
                                               colors[static_cast<std::size_t>(kept[i]) * colorComponents + c]);
            }
        }
        if (colorIsActiveScalars) {
            result->GetPointData()->SetScalars(colourArray);
        } else {
            result->GetPointData()->AddArray(colourArray);
        }
    }
    return result;
}

namespace {

// An interior edge of the dab's patch whose two ends are free to move.
struct RemeshCandidate {
    std::int64_t v = -1;
    std::int64_t w = -1;
    double length = 0.0;
    std::uint64_t key = 0;
};

// The two live triangles on an untouched interior edge and their third vertices (the third of
// the first triangle, then of the second).
struct RemeshEdgeFan {
    std::int32_t first = -1;
    std::int32_t second = -1;
    std::int64_t firstApex = -1;
    std::int64_t secondApex = -1;
};

// One dab's remeshing: the vertices within the brush, the live triangles around them and the
// edges of that patch; edges between free vertices (inside the patch, off its border) longer
// than the graded target are split, shorter ones collapsed, longest and shortest first, no
// vertex touched twice and at most kRemeshMaxOperationsPerDab operations. Every change goes to
// the state and to the diff.
class DabRemesh {
public:
    // Made for one dab and one call of run: the working sets start empty and are never cleared.
    // The state, diff and brush are held by reference and must outlive the object.
    DabRemesh(LocalRemeshState& state, RemeshDiff& out, const Brush& brush, const RemeshVec& centre)
        : state_(state)
        , out_(out)
        , brush_(brush)
        , centre_(centre)
        , radius_(brush.size)
        , inner_(std::clamp(brush.x1, 0.0, 0.99))
        , outer_(std::clamp(brush.x2, inner_ + 0.01, 1.0))
        , exponent_(std::clamp(brush.k, 0.2, 5.0))
    { }

    // The steps depend on each other: the patch needs the selection, the free vertices need the
    // edge table, and the choice of edges needs both. All edges are chosen before the first
    // change, so untouchedFan checks each one again just before it is used.
    void run(double targetEdgeLength)
    {
        if (!selectVertices()) {
            return;
        }
        // Comes before any split because splitEdge averages the coverage of the edge's ends, which
        // should already include this dab. It also runs when no edge changes in the end.
        addCoverage();
        if (!gatherPatch()) {
            return;
        }
        buildEdgeTable();
        findFreeVertices();
        if (!chooseEdges(targetEdgeLength)) {
            return;
        }
        for (const RemeshCandidate& c : splits_) {
            if (operations_ >= kRemeshMaxOperationsPerDab) {
                break;
            }
            RemeshEdgeFan fan;
            if (untouchedFan(c, fan)) {
                splitEdge(c, fan);
            }
        }
        for (const RemeshCandidate& c : collapses_) {
            if (operations_ >= kRemeshMaxOperationsPerDab) {
                break;
            }
            // Collapses come from the same edge table as the splits, so those next to a split are
            // rejected here. A collapse refused inside collapseEdge does not count against the
            // budget.
            RemeshEdgeFan fan;
            if (untouchedFan(c, fan)) {
                collapseEdge(c, fan);
            }
        }
        if (operations_ > 0) {
            state_.topologyChanged = true;
        }
    }

private:
    // Weight of a position in the brush, from its distance to the centre as a fraction of the
    // radius. The radius is above zero because localRemeshDab turns other sizes away.
    double weightAt(const RemeshVec& p) const
    {
        const double t = std::clamp(std::sqrt(remeshSquaredDistance(p, centre_)) / radius_, 0.0, 1.0);
        return brush_.parametricFalloff(t, inner_, outer_, exponent_);
    }

    bool isSelected(std::int64_t v) const { return state_.vertexStamp[static_cast<std::size_t>(v)] == state_.dabStamp; }
    bool isTouched(std::int64_t v) const { return touched_.count(v) > 0; }
    // Filters the stale entries of vertexTriangles. After W has been merged into V, W's list still
    // names the rewritten triangles, but they no longer hold W and fail the second test.
    bool liveAround(std::int32_t t, std::int64_t v) const
    {
        return state_.triangleAlive[static_cast<std::size_t>(t)] &&
               triangleHolds(state_.triangles[static_cast<std::size_t>(t)], v);
    }
    std::uint8_t colourOf(std::int64_t v, int c) const
    {
        return state_.colors[static_cast<std::size_t>(v) * state_.colorComponents + c];
    }

    // The vertices within the brush: the locator's (over the vertices the state was built
    // from) and those added by earlier dabs. False when there are none.
    bool selectVertices()
    {
        // Raising the stamp deselects the vertices of the previous dab at once, without walking
        // over the whole mesh to clear marks.
        ++state_.dabStamp;
        const auto select = [this](std::int64_t v) {
            if (v < 0 || v >= static_cast<std::int64_t>(state_.points.size())) {
                return;
            }
            std::int32_t& stamp = state_.vertexStamp[static_cast<std::size_t>(v)];
            if (stamp == state_.dabStamp) {
                return;
            }
            stamp = state_.dabStamp;
            selected_.push_back(v);
        };
        state_.locator->FindPointsWithinRadius(radius_, centre_.data(), state_.queryIds);
        for (vtkIdType i = 0; i < state_.queryIds->GetNumberOfIds(); ++i) {
            select(state_.queryIds->GetId(i));
        }
        // Vertices from earlier splits are missing from the locator, so they are tested one by
        // one, against their current position.
        for (std::int64_t v : state_.addedVertices) {
            if (remeshSquaredDistance(state_.points[static_cast<std::size_t>(v)], centre_) <= radius_ * radius_) {
                select(v);
            }
        }
        return !selected_.empty();
    }

    void addCoverage()
    {
        state_.coverage.resize(state_.points.size(), 0.0f);
        for (std::int64_t v : selected_) {
            const double w = weightAt(state_.points[static_cast<std::size_t>(v)]);
            if (w > 0.0) {
                float& value = state_.coverage[static_cast<std::size_t>(v)];
                value += static_cast<float>(w);
                state_.maxCoverage = std::max(state_.maxCoverage, static_cast<double>(value));
                // The diff carries the increment and not the total, since applyRemeshDiff adds it
                // to the value already in the mesh's array.
                out_.coverage.push_back({v, static_cast<float>(w)});
            }
        }
    }

    // The live triangles around the selected vertices, each once. False when there are none.
    bool gatherPatch()
    {
        ++state_.patchStamp;
        for (std::int64_t v : selected_) {
            for (std::int32_t t : state_.vertexTriangles[static_cast<std::size_t>(v)]) {
                // A triangle with three selected corners is met three times; the stamp lets it
                // into the patch once. A second entry would double the counts in the edge table
                // and make border edges look interior.
                if (!liveAround(t, v) || state_.triangleStamp[static_cast<std::size_t>(t)] == state_.patchStamp) {
                    continue;
                }
                state_.triangleStamp[static_cast<std::size_t>(t)] = state_.patchStamp;
                patch_.push_back(t);
            }
        }
        return !patch_.empty();
    }

    void buildEdgeTable()
    {
        edges_.reserve(patch_.size() * 3);
        for (std::int32_t t : patch_) {
            const auto& tri = state_.triangles[static_cast<std::size_t>(t)];
            for (int k = 0; k < 3; ++k) {
                // Triangles (1, 2, 3) and (2, 1, 4) give edge 1-2 a count of 2 with both triangles
                // stored, and the four outer edges a count of 1.
                RemeshEdgeEntry& entry = edges_[remeshEdgeKey(tri[k], tri[(k + 1) % 3])];
                ++entry.count;
                if (entry.first < 0) {
                    entry.first = t;
                } else if (entry.second < 0) {
                    entry.second = t;
                }
            }
        }
    }

    // The selected vertices off the patch's border whose live triangles all lie in the selection.
    void findFreeVertices()
    {
        std::unordered_set<std::int64_t> patchBorder;
        for (const auto& [key, entry] : edges_) {
            // The patch holds all live triangles around a selected vertex, so among triangles with
            // three distinct corners a count of 1 at such a vertex means the mesh itself ends
            // there. Leaving these vertices out keeps open borders of the surface in place.
            if (entry.count == 1) {
                patchBorder.insert(static_cast<std::int64_t>(key >> 32));
                patchBorder.insert(static_cast<std::int64_t>(key & 0xffffffffULL));
            }
        }
        for (std::int64_t v : selected_) {
            if (patchBorder.count(v)) {
                continue;
            }
            bool any = false;
            bool allSelected = true;
            for (std::int32_t t : state_.vertexTriangles[static_cast<std::size_t>(v)]) {
                const auto& tri = state_.triangles[static_cast<std::size_t>(t)];
                if (!liveAround(t, v)) {
                    continue;
                }
                // A vertex without live triangles, such as one merged away earlier but still found
                // by the locator, must not count as free just because no triangle spoke against
                // it.
                any = true;
                allSelected = allSelected && isSelected(tri[0]) && isSelected(tri[1]) && isSelected(tri[2]);
            }
            if (any && allSelected) {
                freeVertices_.insert(v);
            }
        }
    }

    // The interior edges between free vertices of fully selected triangles, each once, sorted
    // into splits (longer than 4/3 of the target) and collapses (shorter than 0.8 of it); the
    // target grades from the edge floor at the brush's centre to the mean length at its rim.
    // False when no edge is to change.
    bool chooseEdges(double targetEdgeLength)
    {
        std::vector<RemeshCandidate> candidates;
        std::unordered_set<std::uint64_t> seen;
        double lengthSum = 0.0;
        for (std::int32_t t : patch_) {
            const auto& tri = state_.triangles[static_cast<std::size_t>(t)];
            if (!isSelected(tri[0]) || !isSelected(tri[1]) || !isSelected(tri[2])) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const std::int64_t a = tri[k];
                const std::int64_t b = tri[(k + 1) % 3];
                const std::uint64_t key = remeshEdgeKey(a, b);
                // An interior edge turns up in both of its triangles; seen keeps the second visit
                // from adding it twice and from counting its length twice in the mean.
                if (!freeVertices_.count(a) || !freeVertices_.count(b) || edges_[key].count != 2 ||
                    !seen.insert(key).second) {
                    continue;
                }
                const double length = std::sqrt(remeshSquaredDistance(state_.points[static_cast<std::size_t>(a)],
                                                                      state_.points[static_cast<std::size_t>(b)]));
                candidates.push_back({a, b, length, key});
                lengthSum += length;
            }
        }
        if (candidates.empty()) {
            return false;
        }
        // Keeps the edge floor at 0.05 or more, however small the requested length is.
        const double floorLength = std::max(targetEdgeLength, 0.05);
        const double mean = lengthSum / static_cast<double>(candidates.size());
        for (const RemeshCandidate& c : candidates) {
            const RemeshVec& a = state_.points[static_cast<std::size_t>(c.v)];
            const RemeshVec& b = state_.points[static_cast<std::size_t>(c.w)];
            const RemeshVec mid{(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5};
            // With a floor of 0.5, a mean of 2.0 and a weight of 0.5 at the midpoint, the target
            // is 0.5 + 0.5 * 1.5 = 1.25. Edges longer than about 1.67 are then split, those
            // shorter than 1.0 collapsed, and those between left alone. The mean covers only this
            // dab's candidates.
            const double target = floorLength + (1.0 - weightAt(mid)) * (mean - floorLength);
            if (c.length > target * 4.0 / 3.0) {
                splits_.push_back(c);
            } else if (c.length < target * 0.8) {
                collapses_.push_back(c);
            }
        }
        if (splits_.empty() && collapses_.empty()) {
            return false;
        }
        std::sort(splits_.begin(), splits_.end(),
                  [](const RemeshCandidate& a, const RemeshCandidate& b) { return a.length > b.length; });
        std::sort(collapses_.begin(), collapses_.end(),
                  [](const RemeshCandidate& a, const RemeshCandidate& b) { return a.length < b.length; });
        return true;
    }

    // False when the edge or a vertex of its two triangles was touched in this dab, or the
    // edge has not two live triangles.
    bool untouchedFan(const RemeshCandidate& c, RemeshEdgeFan& fan)
    {
        // The table describes the patch as it was before the first operation and is not updated.
        // The tests on touched vertices and live triangles reject entries that no longer hold.
        const RemeshEdgeEntry& entry = edges_[c.key];
        if (isTouched(c.v) || isTouched(c.w) || entry.count != 2 || entry.first < 0 || entry.second < 0) {
            return false;
        }
        fan.first = entry.first;
        fan.second = entry.second;
        if (!state_.triangleAlive[static_cast<std::size_t>(fan.first)] ||
            !state_.triangleAlive[static_cast<std::size_t>(fan.second)]) {
            return false;
        }
        // The triangles are read again from the state, so both apexes reflect the current corners.
        // An apex of -1 means that a triangle has no third corner, and the edge is refused.
        fan.firstApex = triangleThirdVertex(state_.triangles[static_cast<std::size_t>(fan.first)], c.v, c.w);
        fan.secondApex = triangleThirdVertex(state_.triangles[static_cast<std::size_t>(fan.second)], c.v, c.w);
        return fan.firstApex >= 0 && fan.secondApex >= 0 && !isTouched(fan.firstApex) && !isTouched(fan.secondApex);
    }

    // Appends to the triangle list, its parallel arrays and the diff together. The id is the
    // position in the list, and applyRemeshDiff appends in the same order, so the new cell gets
    // the same number in the mesh.
    void addTriangle(const std::array<std::int64_t, 3>& tri)
    {
        const auto id = static_cast<std::int32_t>(state_.triangles.size());
        state_.triangles.push_back(tri);
        state_.triangleAlive.push_back(1);
        state_.triangleStamp.push_back(0);
        for (std::int64_t v : tri) {
            state_.vertexTriangles[static_cast<std::size_t>(v)].push_back(id);
        }
        out_.addedTriangles.push_back(tri);
    }

    // The edge's two triangles retire, recorded in the diff as collapsed onto v.
    void retireFan(const RemeshEdgeFan& fan, std::int64_t v)
    {
        state_.triangleAlive[static_cast<std::size_t>(fan.first)] = 0;
        state_.triangleAlive[static_cast<std::size_t>(fan.second)] = 0;
        // The triangle shrinks to a single vertex instead of being deleted, so the ids of the
        // triangles after it do not shift. The replacement still has three corners, the size of
        // the cell it overwrites.
        out_.replacedTriangles.push_back({fan.first, {v, v, v}});
        out_.replacedTriangles.push_back({fan.second, {v, v, v}});
    }

    // The colour halfway between v's and w's, rounded up; written to the state by store.
    template <typename Store> std::array<std::uint8_t, 4> mixedColour(std::int64_t v, std::int64_t w, Store store)
    {
        std::array<std::uint8_t, 4> colour{0, 0, 0, 0};
        for (int k = 0; k < state_.colorComponents; ++k) {
            // Worked out as int, so two bytes cannot overflow: 10 and 13 give 24 >> 1 = 12. Both
            // ends are read before store runs, which matters when store overwrites v's own value.
            colour[k] = static_cast<std::uint8_t>((colourOf(v, k) + colourOf(w, k) + 1) >> 1);
            store(k, colour[k]);
        }
        if (state_.colorComponents == 3) {
            // Fills the fourth byte of the diff's colour when the mesh has only three components;
            // the state does not receive it.
            colour[3] = 255;
        }
        return colour;
    }

    // A new vertex at the edge's midpoint, with the mean coverage and colour of its ends; the
    // edge's two triangles become four.
    void splitEdge(const RemeshCandidate& c, const RemeshEdgeFan& fan)
    {
        const std::int64_t V = c.v;
        const std::int64_t W = c.w;
        const auto Y = static_cast<std::int64_t>(state_.points.size());
        const RemeshVec& pv = state_.points[static_cast<std::size_t>(V)];
        const RemeshVec& pw = state_.points[static_cast<std::size_t>(W)];
        // Computed before the push_back below, which may move the array's storage and leave pv and
        // pw dangling.
        const RemeshVec mid{(pv[0] + pw[0]) * 0.5, (pv[1] + pw[1]) * 0.5, (pv[2] + pw[2]) * 0.5};
        state_.points.push_back(mid);
        // The arrays that run parallel to points grow along with it. Stamp 0 leaves the new vertex
        // unselected for the rest of this dab; addedVertices makes it available to the next one.
        state_.vertexStamp.push_back(0);
        state_.vertexTriangles.emplace_back();
        state_.addedVertices.push_back(Y);
        out_.newPoints.push_back(mid);
        const float startCoverage =
            (state_.coverage[static_cast<std::size_t>(V)] + state_.coverage[static_cast<std::size_t>(W)]) * 0.5f;
        state_.coverage.push_back(startCoverage);
        state_.maxCoverage = std::max(state_.maxCoverage, static_cast<double>(startCoverage));
        // The increment equals the full start value because applyRemeshDiff first pads a new
        // vertex with 0. Ends at 0.4 and 0.8 give 0.6 in the state and in the mesh.
        out_.coverage.push_back({Y, startCoverage});
        if (state_.colorComponents > 0) {
            out_.newColors.push_back(
                mixedColour(V, W, [this](int, std::uint8_t value) { state_.colors.push_back(value); }));
        }
        std::array<std::array<std::int64_t, 3>, 4> halves{};
        int h = 0;
        for (std::int32_t T : {fan.first, fan.second}) {
            const auto tri = state_.triangles[static_cast<std::size_t>(T)];
            int match = -1;
            for (int k = 0; k < 3; ++k) {
                const std::int64_t p = tri[k];
                const std::int64_t q = tri[(k + 1) % 3];
                if ((p == V && q == W) || (p == W && q == V)) {
                    match = k;
                }
            }
            if (match < 0) {
                halves[h++] = tri;
                halves[h++] = tri;
                continue;
            }
            // Both halves keep the winding of the old triangle, and with it the side it faces. For
            // corners (A, V, W) the edge starts at index 1, giving (V, Y, A) and (Y, W, A).
            halves[h++] = {tri[match], Y, tri[(match + 2) % 3]};
            halves[h++] = {Y, tri[(match + 1) % 3], tri[(match + 2) % 3]};
        }
        retireFan(fan, V);
        for (const auto& half : halves) {
            addTriangle(half);
        }
        if (state_.hasNormals) {
            // Has to follow addTriangle, since the normal is taken from the triangles around Y and
            // there are none before that.
            out_.newNormals.push_back(state_.vertexNormal(Y));
        }
        // The edges between these four vertices have lost a triangle their table entries still
        // name, so no later operation of this dab may use them. Y needs no mark: the candidates
        // were chosen before it existed.
        touched_.insert({V, W, fan.secondApex, fan.firstApex});
        ++operations_;
    }

    // Collects the distinct neighbours of a vertex from its live triangles, so the result includes
    // what earlier operations of this dab changed.
    std::unordered_set<std::int64_t> ringOf(std::int64_t v) const
    {
        std::unordered_set<std::int64_t> ring;
        for (std::int32_t t : state_.vertexTriangles[static_cast<std::size_t>(v)]) {
            if (!liveAround(t, v)) {
                continue;
            }
            for (std::int64_t u : state_.triangles[static_cast<std::size_t>(t)]) {
                if (u != v) {
                    ring.insert(u);
                }
            }
        }
        return ring;
    }

    // Whether moving V and W to m turns a live triangle around them (other than the edge's
    // own two) over or flat.
    bool collapseFolds(const RemeshCandidate& c, const RemeshEdgeFan& fan, const RemeshVec& m) const
    {
        const std::int64_t V = c.v;
        const std::int64_t W = c.w;
        bool folds = false;
        for (std::int64_t end : {V, W}) {
            for (std::int32_t t : state_.vertexTriangles[static_cast<std::size_t>(end)]) {
                const auto& tri = state_.triangles[static_cast<std::size_t>(t)];
                // The edge's own two triangles vanish in a collapse, so their shape does not
                // matter. Once a fold is found, the remaining triangles are passed over.
                if (folds || t == fan.first || t == fan.second || !liveAround(t, end)) {
                    continue;
                }
                std::array<RemeshVec, 3> before{};
                std::array<RemeshVec, 3> after{};
                for (int k = 0; k < 3; ++k) {
                    before[k] = state_.points[static_cast<std::size_t>(tri[k])];
                    after[k] = (tri[k] == V || tri[k] == W) ? m : before[k];
                }
                const RemeshVec nOld = remeshCross(remeshSub(before[1], before[0]), remeshSub(before[2], before[0]));
                const RemeshVec nNew = remeshCross(remeshSub(after[1], after[0]), remeshSub(after[2], after[0]));
                // A dot product of zero or less means the normal turns by 90 degrees or more. The
                // second test catches triangles left with almost no area: a squared length under
                // 1e-18 is a cross product shorter than 1e-9.
                folds = remeshDot(nOld, nNew) <= 0.0 || remeshDot(nNew, nNew) < 1e-18;
            }
        }
        return folds;
    }

    // W merges into V at the edge's midpoint when the two ends share exactly the edge's two
    // apexes as neighbours and no triangle around them folds; otherwise nothing changes.
    void collapseEdge(const RemeshCandidate& c, const RemeshEdgeFan& fan)
    {
        const std::int64_t V = c.v;
        const std::int64_t W = c.w;
        const std::unordered_set<std::int64_t> ringV = ringOf(V);
        const std::unordered_set<std::int64_t> ringW = ringOf(W);
        int common = 0;
        bool linkOk = true;
        for (std::int64_t u : ringV) {
            if (ringW.count(u)) {
                ++common;
                linkOk = linkOk && (u == fan.firstApex || u == fan.secondApex);
            }
        }
        // A further shared neighbour would leave an edge with more than two triangles, or two
        // triangles on the same corners, after the merge. A count of 1 arises when both triangles
        // have the same apex, and is refused as well.
        if (!linkOk || common != 2) {
            return;
        }
        const RemeshVec& pv = state_.points[static_cast<std::size_t>(V)];
        const RemeshVec& pw = state_.points[static_cast<std::size_t>(W)];
        const RemeshVec m{(pv[0] + pw[0]) * 0.5, (pv[1] + pw[1]) * 0.5, (pv[2] + pw[2]) * 0.5};
        // The last test that can refuse the collapse; up to here neither the state nor the diff
        // has been changed.
        if (collapseFolds(c, fan, m)) {
            return;
        }
        state_.points[static_cast<std::size_t>(V)] = m;
        out_.movedVertices.push_back({V, m});
        if (state_.colorComponents > 0) {
            const auto colour = mixedColour(V, W, [this, V](int k, std::uint8_t value) {
                state_.colors[static_cast<std::size_t>(V) * state_.colorComponents + k] = value;
            });
            out_.colorChanges.push_back({V, colour});
        }
        // Retired before the loop below, so liveAround skips the edge's two triangles. Otherwise
        // they would be rewritten with V twice and recorded a second time.
        retireFan(fan, V);
        const std::vector<std::int32_t> incident = state_.vertexTriangles[static_cast<std::size_t>(W)];
        for (std::int32_t t : incident) {
            auto& tri = state_.triangles[static_cast<std::size_t>(t)];
            if (!liveAround(t, W)) {
                continue;
            }
            for (std::int64_t& u : tri) {
                if (u == W) {
                    u = V;
                }
            }
            // V takes over the triangle, so later walks around V find it. W stays in the point
            // array without live triangles, which keeps the other vertex ids unchanged.
            state_.vertexTriangles[static_cast<std::size_t>(V)].push_back(t);
            out_.replacedTriangles.push_back({t, tri});
        }
        touched_.insert(V);
        touched_.insert(W);
        // Both whole rings are closed, not just the apexes, because each triangle around V and W
        // has changed shape. A triangle is therefore rewritten at most once per dab, and never one
        // that a split in the same dab added.
        touched_.insert(ringV.begin(), ringV.end());
        touched_.insert(ringW.begin(), ringW.end());
        ++operations_;
    }

    LocalRemeshState& state_;
    RemeshDiff& out_;
    const Brush& brush_;
    const RemeshVec centre_;
    const double radius_;
    // Must stay declared before outer_: members are initialised in order of declaration, and
    // outer_ is computed from inner_.
    const double inner_;
    const double outer_;
    const double exponent_;
    std::vector<std::int64_t> selected_;
    std::vector<std::int32_t> patch_;
    // Snapshot of the patch's edges from before the first operation. It holds each edge of the
    // patch triangles, so the lookups for candidates find an existing entry.
    std::unordered_map<std::uint64_t, RemeshEdgeEntry> edges_;
    std::unordered_set<std::int64_t> freeVertices_;
    std::vector<RemeshCandidate> splits_;
    std::vector<RemeshCandidate> collapses_;
    // Vertices whose surroundings have changed in this dab; the edge table can no longer be relied
    // on near them.
    std::unordered_set<std::int64_t> touched_;
    int operations_ = 0;
};

} // namespace

// Runs one dab and leaves its changes in out. The state's copy is built on first use and again
// when another mesh object is passed in, which is recognised by its address alone. The mesh itself
// is not changed here; applyRemeshDiff does that.
void localRemeshDab(LocalRemeshState& state, RemeshDiff& out, vtkPolyData* polyData, const Brush* brush,
                    double targetEdgeLength, const double centreIn[3])
{
    // Cleared before any early return, so a skipped or refused dab leaves an empty diff and not
    // the previous one.
    out.clear();
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!polyData || !brush || !(brush->size > 0.0f) || !(targetEdgeLength > 0.0)) {
        return;
    }
    const double r = brush->size;
    if (brush != state.brush) {
        state.reset(brush);
    }
    if (!polyData->GetPoints()) {
        return;
    }
    if (!state.built || polyData != state.sourcePolyData) {
        state.rebuild(polyData);
    }
    if (state.unsupported || state.points.empty() || state.triangles.empty()) {
        return;
    }
    out.colorComponents = state.colorComponents;
    const RemeshVec centre{centreIn[0], centreIn[1], centreIn[2]};
    // Skips a dab closer than 12 % of the radius to the last one that ran: with r = 10, less than
    // 1.2 away, compared as squares against 1.44. The stored centre moves only when a dab passes
    // this test, so many small steps add up until one of them does.
    if (state.hasLastDab && remeshSquaredDistance(centre, state.lastDabCentre) < (0.12 * r) * (0.12 * r)) {
        return;
    }
    state.lastDabCentre = centre;
    state.hasLastDab = true;
    DabRemesh(state, out, *brush, centre).run(targetEdgeLength);
}

// Replays a diff on a mesh. New points and triangles are appended, so their ids agree with the
// diff only if the mesh has the same point and polygon counts as the state had before that dab.
void applyRemeshDiff(vtkPolyData* surface, const RemeshDiff& diff)
{
    if (!surface || !surface->GetPoints() || !surface->GetPolys()) {
        return;
    }
    vtkPoints* points = surface->GetPoints();
    vtkCellArray* polys = surface->GetPolys();
    // Taken before points are added, because the colour array has to match the old count to be in
    // step with the mesh.
    const vtkIdType countBefore = points->GetNumberOfPoints();
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    bool active = false;
    vtkUnsignedCharArray* colours = findColorArray(surface, &active);
    const bool useColours = colours && diff.colorComponents >= 1 &&
                            diff.colorComponents == colours->GetNumberOfComponents() &&
                            colours->GetNumberOfTuples() == countBefore;

    for (std::size_t i = 0; i < diff.newPoints.size(); ++i) {
        points->InsertNextPoint(diff.newPoints[i].data());
        // newNormals stays empty when the state's mesh had no normals, so its length is checked
        // separately from that of newPoints.
        if (normals && i < diff.newNormals.size()) {
            normals->InsertNextTuple(diff.newNormals[i].data());
        }
        if (useColours && i < diff.newColors.size()) {
            for (int c = 0; c < diff.colorComponents; ++c) {
                colours->InsertNextValue(diff.newColors[i][static_cast<std::size_t>(c)]);
            }
        }
    }
    for (const auto& move : diff.movedVertices) {
        points->SetPoint(move.id, move.position.data());
    }
    if (useColours) {
        for (const auto& change : diff.colorChanges) {
            if (change.id >= 0 && change.id < colours->GetNumberOfTuples()) {
                for (int c = 0; c < diff.colorComponents; ++c) {
                    colours->SetTypedComponent(change.id, c, change.colour[static_cast<std::size_t>(c)]);
                }
            }
        }
        colours->Modified();
    }
    for (const auto& rewrite : diff.replacedTriangles) {
        const vtkIdType ids[3] = {rewrite.vertices[0], rewrite.vertices[1], rewrite.vertices[2]};
        // Replacements can run before the additions below because they only name triangles that
        // existed before the dab. The overwritten cell keeps its place and its three corners.
        polys->ReplaceCellAtId(rewrite.id, 3, ids);
    }
    for (const auto& tri : diff.addedTriangles) {
        const vtkIdType ids[3] = {tri[0], tri[1], tri[2]};
        polys->InsertNextCell(3, ids);
    }
    if (!diff.addedTriangles.empty() || !diff.replacedTriangles.empty()) {
        // The cell table and the links describe the old triangles; rebuilt on next use.
        surface->DeleteCells();
    }
    // Coverage is updated only on a mesh that already carries the array. It is padded with zeros
    // to the new point count first, so the start values of split vertices have a slot to be added
    // to.
    if (auto* coverage = vtkFloatArray::SafeDownCast(surface->GetPointData()->GetArray(kRemeshCoverageArray))) {
        const vtkIdType count = points->GetNumberOfPoints();
        while (coverage->GetNumberOfTuples() < count) {
            coverage->InsertNextValue(0.0f);
        }
        for (const auto& add : diff.coverage) {
            if (add.id >= 0 && add.id < count) {
                coverage->SetValue(add.id, coverage->GetValue(add.id) + add.value);
            }
        }
        coverage->Modified();
    }
    // The arrays were edited in place, which VTK does not notice by itself; marking them and the
    // surface as modified lets filters and mappers pick up the change.
    points->Modified();
    polys->Modified();
    if (normals) {
        normals->Modified();
    }
    surface->Modified();
}

} // namespace fendral::geometry::brushes
