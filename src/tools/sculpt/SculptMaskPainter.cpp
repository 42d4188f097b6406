/*
 * Keeps a brush's per-vertex mask in step with what the mesh shows while a stroke paints or
 * softens it. A dab goes through prepareDab, which turns the picked point into centres along the
 * path since the last dab, then through a radius search that changes the brush's mask, and finally
 * through writeMask, which copies the change to a point array the mapper colours by. Meshes with
 * their own vertex colours are drawn from a blended copy of them, others through a two-colour
 * lookup table. The mapper's settings are saved before the first change and put back by
 * restoreMapper. The locator, cell links and last written array are cached between dabs, so code
 * that replaces a mask or array has to invalidate them.
 */
#include "tools/sculpt/SculptMaskPainter.h"

#include "geometry/sculpt/SculptPointLocator.h"
#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools {

namespace sculpt = geometry::sculpt;

namespace {

constexpr const char* kMaskArrayName = "sculptPaintMask";
constexpr const char* kDisplayArrayName = "sculptPaintDisplay";

// Accepts byte arrays with three or four components and one tuple per point. A null array is
// refused, so callers can pass a lookup result unchecked.
bool qualifiesAsSourceColours(vtkDataArray* array, vtkIdType n)
{
    if (!array || array->GetDataType() != VTK_UNSIGNED_CHAR || array->GetNumberOfTuples() != n) {
        return false;
    }
    const int components = array->GetNumberOfComponents();
    if (components != 3 && components != 4) {
        return false;
    }
    // The display array has the same layout as real colours. Taking it as the source would feed
    // painted colours back in as the mesh's own, and unmarking a vertex could no longer bring its
    // colour back.
    const char* name = array->GetName();
    return !name || std::string(name) != kDisplayArrayName;
}

// The mesh's own vertex colours: the active scalars when they qualify, else the first point
// array that does.
vtkDataArray* findSourceColours(vtkPolyData* polyData, vtkIdType n)
{
    vtkPointData* pointData = polyData->GetPointData();
    if (qualifiesAsSourceColours(pointData->GetScalars(), n)) {
        return pointData->GetScalars();
    }
    for (int i = 0; i < pointData->GetNumberOfArrays(); ++i) {
        if (qualifiesAsSourceColours(pointData->GetArray(i), n)) {
            return pointData->GetArray(i);
        }
    }
    return nullptr;
}

// Narrows an int colour channel without wrap-around: 300 becomes 255 and -5 becomes 0, where a
// bare cast of 300 would give 44.
unsigned char clampedByte(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// Softening leaves fractions in the mask, so membership is a threshold: 0.5 counts as painted,
// 0.49 does not. The lookup table switches colour at the same value, so the picture agrees with
// the region commitRegion collects.
bool isMarked(float value)
{
    return value >= 0.5f;
}

} // namespace

SculptMaskPainter::SculptMaskPainter()
    : ids_(vtkSmartPointer<vtkIdList>::New())
{ }

SculptMaskPainter::~SculptMaskPainter() = default;

// Forgetting the last dab makes the first dab of the stroke stand alone; otherwise prepareDab
// would draw a line from where the previous stroke ended.
void SculptMaskPainter::beginStroke(sculpt::Brush* brush)
{
    currentBrush_ = brush;
    hasLastDab_ = false;
}

// The last dab is dropped whichever brush is passed, but the current brush is cleared only if it
// is the one whose stroke ends.
void SculptMaskPainter::endStroke(sculpt::Brush* brush)
{
    hasLastDab_ = false;
    if (currentBrush_ == brush) {
        currentBrush_ = nullptr;
    }
}

// The match is by identity of both the surface and its point data array, so a surface that was
// given a new point array counts as having no locator even though the polydata object is the same.
bool SculptMaskPainter::hasLocatorFor(vtkPolyData* polyData) const
{
    return locator_ && polyData && polyData == locatorPolyData_.GetPointer() && polyData->GetPoints() &&
           polyData->GetPoints()->GetData() == locatorPointsData_.GetPointer();
}

// Takes a locator built elsewhere, so that ensureLocator finds a match and skips its own build.
// Cell links are not made here; softenDab builds them when linksPolyData_ is another surface. An
// empty surface or null locator leaves the current one in place.
void SculptMaskPainter::adoptLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || !locator) {
        return;
    }
    locator_ = locator;
    locatorPolyData_ = polyData;
    locatorPointsData_ = polyData->GetPoints()->GetData();
}

// Returns true when the mask had to be reset. Values are indexed by vertex id, so after a change
// of point count the old ones are discarded rather than resized. A caller that gets true and then
// writes partially must clear writtenBrush_ first.
bool SculptMaskPainter::ensureMaskSize(sculpt::Brush* brush, vtkIdType n)
{
    if (brush->mask.size() == static_cast<std::size_t>(n)) {
        return false;
    }
    brush->mask.assign(static_cast<std::size_t>(n), 0.0f);
    return true;
}

// Builds the locator and the cell links together and records which surface and point array they
// belong to. Does nothing when the locator already matches or the surface has no points.
void SculptMaskPainter::ensureLocator(vtkPolyData* polyData)
{
    if (hasLocatorFor(polyData) || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    locator_ = sculpt::buildPointLocator(polyData);
    polyData->BuildLinks();
    linksPolyData_ = polyData;
    locatorPolyData_ = polyData;
    locatorPointsData_ = polyData->GetPoints()->GetData();
}

// Returns the mesh's mask array, replacing one of the wrong type, component count or length by a
// zero-filled one. The returned plain pointer stays valid because the point data holds a reference
// to the array.
vtkFloatArray* SculptMaskPainter::maskArray(vtkPolyData* polyData, vtkIdType n)
{
    vtkPointData* pointData = polyData->GetPointData();
    auto* existing = vtkFloatArray::SafeDownCast(pointData->GetArray(kMaskArrayName));
    if (existing && existing->GetNumberOfComponents() == 1 && existing->GetNumberOfTuples() == n) {
        return existing;
    }
    pointData->RemoveArray(kMaskArrayName);
    auto created = vtkSmartPointer<vtkFloatArray>::New();
    created->SetName(kMaskArrayName);
    created->SetNumberOfComponents(1);
    created->SetNumberOfTuples(n);
    created->FillValue(0.0f);
    pointData->AddArray(created);
    return created;
}

void SculptMaskPainter::rememberLastDab(sculpt::Brush* brush, const double picked[3])
{
    std::copy(picked, picked + 3, lastDab_);
    lastBrush_ = brush;
    hasLastDab_ = true;
}

// Checks the input, readies mask, locator and colouring, and fills centres with the points to
// apply the brush at. False means the dab is to be skipped. On true there is at least one centre,
// and the caller must finish with rememberLastDab so the next dab continues from here.
bool SculptMaskPainter::prepareDab(mesh::Mesh* mesh, sculpt::Brush* brush, const double picked[3],
                                   std::vector<std::array<double, 3>>& centres)
{
    centres.clear();
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!mesh || !mesh->polyData || !brush || !(brush->size > 0.0f) || !picked) {
        return false;
    }
    if (!std::isfinite(picked[0]) || !std::isfinite(picked[1]) || !std::isfinite(picked[2])) {
        return false;
    }
    // A brush change in mid-stroke starts a new path, so the two brushes' dabs are not joined by a
    // line.
    if (brush != currentBrush_) {
        currentBrush_ = brush;
        hasLastDab_ = false;
    }
    const double size = brush->size;
    const bool continues = hasLastDab_ && lastBrush_ == brush;
    const double distance = continues ? std::sqrt((picked[0] - lastDab_[0]) * (picked[0] - lastDab_[0]) +
                                                  (picked[1] - lastDab_[1]) * (picked[1] - lastDab_[1]) +
                                                  (picked[2] - lastDab_[2]) * (picked[2] - lastDab_[2]))
                                      : 0.0;
    // Short moves are dropped without updating the last dab, so slow movement adds up until it
    // counts. With size 10 the limit is 1.6: two moves of 1 in the same direction give one skipped
    // dab and then one at distance 2.
    if (continues && distance < 0.16 * size) {
        return false;
    }

    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n > 0) {
        // The mask was just zeroed as a whole, so the next writeMask has to rewrite the full
        // array; a partial write would leave old paint visible outside the dab.
        if (ensureMaskSize(brush, n)) {
            writtenBrush_ = nullptr;
        }
        ensureLocator(polyData);
        if (maskArray(polyData, n)) {
            applyColouring(mesh, brush);
        }
    }

    // Fills the gap between two mouse positions so that a fast drag leaves no holes. Size 10 and
    // distance 6 give a step of 2.5, hence ceil(2.4) = 3 steps placed 2 apart. Counting starts at
    // 1 because the previous dab already covered its own position. Each sample snaps to the
    // nearest vertex, which keeps the centres on the surface where the straight line leaves it.
    if (continues && locator_ && n > 0) {
        const double step = std::max(0.25 * size, 0.001);
        const auto steps = std::max(static_cast<long long>(std::ceil(distance / step)), 1LL);
        vtkIdType previous = -1;
        for (long long i = 1; i <= steps; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(steps);
            const double along[3] = {lastDab_[0] + t * (picked[0] - lastDab_[0]),
                                     lastDab_[1] + t * (picked[1] - lastDab_[1]),
                                     lastDab_[2] + t * (picked[2] - lastDab_[2])};
            const vtkIdType nearest = locator_->FindClosestPoint(along);
            // Consecutive steps that snap to one vertex would repeat the same centre.
            if (nearest < 0 || nearest >= n || nearest == previous) {
                continue;
            }
            previous = nearest;
            std::array<double, 3> centre;
            polyData->GetPoint(nearest, centre.data());
            centres.push_back(centre);
        }
    }
    // Reached for the first dab of a path, and when no sample found a usable vertex: the picked
    // point itself is the centre.
    if (centres.empty()) {
        centres.push_back({picked[0], picked[1], picked[2]});
    }
    return true;
}

// Appends to found without clearing it, so the results of several centres gather in one list and a
// vertex within reach of two centres appears twice. Adds nothing when the locator belongs to
// another surface or point array.
void SculptMaskPainter::verticesWithin(vtkPolyData* polyData, const std::array<double, 3>& centre, double radius,
                                       std::vector<vtkIdType>& found)
{
    if (!locator_ || !hasLocatorFor(polyData)) {
        return;
    }
    locator_->FindPointsWithinRadius(radius, centre.data(), ids_);
    const vtkIdType n = polyData->GetNumberOfPoints();
    for (vtkIdType i = 0; i < ids_->GetNumberOfIds(); ++i) {
        const vtkIdType id = ids_->GetId(i);
        if (id >= 0 && id < n) {
            found.push_back(id);
        }
    }
}

// Sets every vertex within the brush size of a centre to 1. Duplicates in the list are harmless
// here since they store the same value again.
void SculptMaskPainter::paintDab(mesh::Mesh* mesh, sculpt::Brush* brush, const double picked[3])
{
    std::vector<std::array<double, 3>> centres;
    if (!prepareDab(mesh, brush, picked, centres)) {
        return;
    }
    vtkPolyData* polyData = mesh->polyData;
    std::vector<vtkIdType> touched;
    for (const auto& centre : centres) {
        verticesWithin(polyData, centre, brush->size, touched);
    }
    for (vtkIdType id : touched) {
        brush->mask[static_cast<std::size_t>(id)] = 1.0f;
    }
    // Recorded even if no vertex was in reach, so the next dab continues the path from this
    // position.
    rememberLastDab(brush, picked);
    if (!touched.empty()) {
        writeMask(polyData, brush, &touched);
    }
}

// Smooths the mask values, not the geometry, around the picked path. Vertices are sorted and made
// unique first, so each is computed once per pass.
void SculptMaskPainter::softenDab(mesh::Mesh* mesh, sculpt::Brush* brush, const double picked[3])
{
    std::vector<std::array<double, 3>> centres;
    if (!prepareDab(mesh, brush, picked, centres)) {
        return;
    }
    vtkPolyData* polyData = mesh->polyData;
    std::vector<vtkIdType> gathered;
    for (const auto& centre : centres) {
        verticesWithin(polyData, centre, brush->size, gathered);
    }
    std::sort(gathered.begin(), gathered.end());
    gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
    if (!gathered.empty()) {
        // smoothMaskStep walks from vertex to cells, which needs the links. They can be absent
        // even with a matching locator, because adoptLocator brings none.
        if (linksPolyData_.GetPointer() != polyData) {
            polyData->BuildLinks();
            linksPolyData_ = polyData;
        }
        // A positive factor moves a value towards its neighbours' average and a negative one away
        // from it. Alternating them evens out jagged edges while limiting how much the painted
        // area shrinks, which repeated positive passes alone would cause.
        for (float factor : {0.6f, -0.63f, 0.6f, -0.63f}) {
            smoothMaskStep(polyData, brush, gathered, factor);
        }
    }
    rememberLastDab(brush, picked);
    if (!gathered.empty()) {
        writeMask(polyData, brush, &gathered);
    }
}

// One pass over the given vertices; neighbours outside the list are read but not changed. For a
// value of 1 with a neighbour average of 0.5, factor 0.6 gives 1 + 0.6 * (0.5 - 1) = 0.7.
void SculptMaskPainter::smoothMaskStep(vtkPolyData* polyData, sculpt::Brush* brush,
                                       const std::vector<vtkIdType>& vertices, float factor)
{
    const vtkIdType n = polyData->GetNumberOfPoints();
    std::vector<float>& mask = brush->mask;
    // Results are collected apart and stored after the loop, so each vertex sees its neighbours'
    // values from before the pass and the outcome does not depend on vertex order.
    std::vector<float> next(vertices.size());
    std::vector<vtkIdType> cells;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const vtkIdType v = vertices[i];
        const float current = mask[static_cast<std::size_t>(v)];
        next[i] = current;
        vtkIdType cellCount = 0;
        vtkIdType* cellIds = nullptr;
        polyData->GetPointCells(v, cellCount, cellIds);
        cells.assign(cellIds, cellIds + cellCount);
        // A degenerate cell that names v twice can be listed twice in the links, and would
        // otherwise weigh double.
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        double sum = 0.0;
        int count = 0;
        for (vtkIdType cell : cells) {
            vtkIdType pointCount = 0;
            const vtkIdType* points = nullptr;
            polyData->GetCellPoints(cell, pointCount, points);
            // A neighbour counts once per cell it shares with v.
            for (vtkIdType j = 0; j < pointCount; ++j) {
                const vtkIdType w = points[j];
                // Skips v itself, ids out of range and a vertex already met earlier in the same
                // cell.
                if (w == v || w < 0 || w >= n || std::find(points, points + j, w) != points + j) {
                    continue;
                }
                sum += mask[static_cast<std::size_t>(w)];
                ++count;
            }
        }
        // A vertex without neighbours keeps its value, and the division by zero is avoided.
        if (count > 0) {
            next[i] = current + factor * (static_cast<float>(sum / count) - current);
        }
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        mask[static_cast<std::size_t>(vertices[i])] = next[i];
    }
}

// Rebuilds the brush's regions from its mask: all marked vertices form one region, even if they
// lie in separate patches, with ids ascending and the centroid as the mean of their positions.
// With nothing marked the list ends up empty; on a surface without points it is left as it was.
void SculptMaskPainter::commitRegion(mesh::Mesh* mesh, sculpt::Brush* brush)
{
    if (!mesh || !mesh->polyData || !brush) {
        return;
    }
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n == 0) {
        return;
    }
    if (ensureMaskSize(brush, n)) {
        writtenBrush_ = nullptr;
    }
    sculpt::Brush::Region region;
    double sum[3] = {0.0, 0.0, 0.0};
    for (vtkIdType id = 0; id < n; ++id) {
        if (!isMarked(brush->mask[static_cast<std::size_t>(id)])) {
            continue;
        }
        region.ids.push_back(id);
        double p[3];
        polyData->GetPoint(id, p);
        for (int c = 0; c < 3; ++c) {
            sum[c] += p[c];
        }
    }
    brush->regions.clear();
    if (!region.ids.empty()) {
        const double count = static_cast<double>(region.ids.size());
        region.centroid = {sum[0] / count, sum[1] / count, sum[2] / count};
        brush->regions.push_back(std::move(region));
    }
}

// Displays the brush at index, or removes the paint display when the index is out of range or its
// entry is null. The masks of the other brushes are not touched.
void SculptMaskPainter::show(mesh::Mesh* mesh, const std::vector<std::unique_ptr<sculpt::Brush>>& brushes, int index)
{
    const bool valid =
        index >= 0 && static_cast<std::size_t>(index) < brushes.size() && brushes[static_cast<std::size_t>(index)];
    if (!valid) {
        restoreMapper();
    }
    if (!mesh || !mesh->polyData) {
        return;
    }
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n > 0) {
        vtkFloatArray* mask = maskArray(polyData, n);
        if (valid) {
            sculpt::Brush* brush = brushes[static_cast<std::size_t>(index)].get();
            ensureMaskSize(brush, n);
            applyColouring(mesh, brush);
            // Null asks for a full write, needed because the array may still show another brush.
            // It also makes the result of ensureMaskSize above unimportant.
            writeMask(polyData, brush, nullptr);
        } else {
            mask->FillValue(0.0f);
            mask->Modified();
            // The mapper stops selecting the display array before that array is removed, and
            // restoreMapper also drops the pointer held to it.
            restoreMapper();
            polyData->GetPointData()->RemoveArray(kDisplayArrayName);
            writtenBrush_ = nullptr;
        }
    }
    polyData->Modified();
}

// Points the mapper at the array that carries the paint and sets displayArray_ and sourceColours_,
// from which writeMask picks its target. It must therefore run before writeMask.
void SculptMaskPainter::applyColouring(mesh::Mesh* mesh, sculpt::Brush* brush)
{
    vtkPolyDataMapper* mapper = mesh->mapper;
    if (!mapper) {
        return;
    }
    // Has to come before any setter below, or the tool's own settings would be saved as the
    // originals.
    saveMapperState(mapper);
    vtkPolyData* polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    vtkDataArray* source = findSourceColours(polyData, n);
    sourceColours_ = source;
    if (source && n > 0) {
        vtkPointData* pointData = polyData->GetPointData();
        auto* display = vtkUnsignedCharArray::SafeDownCast(pointData->GetArray(kDisplayArrayName));
        if (display && display->GetNumberOfTuples() == n && display->GetNumberOfComponents() == 3) {
            displayArray_ = display;
        } else {
            pointData->RemoveArray(kDisplayArrayName);
            auto created = vtkSmartPointer<vtkUnsignedCharArray>::New();
            created->SetName(kDisplayArrayName);
            created->SetNumberOfComponents(3);
            created->SetNumberOfTuples(n);
            pointData->AddArray(created);
            displayArray_ = created;
            updateDisplayColours(polyData, brush, nullptr);
            // Makes the next writeMask a full one, since the array was just created and no earlier
            // write describes it.
            writtenBrush_ = nullptr;
        }
        mapper->SetScalarModeToUsePointFieldData();
        mapper->SelectColorArray(kDisplayArrayName);
        // The bytes are used as RGB directly, without a lookup table.
        mapper->SetColorModeToDirectScalars();
        mapper->InterpolateScalarsBeforeMappingOff();
        mapper->ScalarVisibilityOn();
        return;
    }

    displayArray_ = nullptr;
    double base[3] = {1.0, 1.0, 1.0};
    // Unpainted vertices get the actor's own colour through the table, so the mesh looks the same
    // outside the paint; white stands in when there is no actor.
    if (mesh->actor) {
        mesh->actor->GetProperty()->GetColor(base);
    }
    rebuildLookupTableIfNeeded(brush, base);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(kMaskArrayName);
    mapper->SetLookupTable(lookupTable_);
    mapper->SetColorModeToMapScalars();
    mapper->ScalarVisibilityOn();
    // The mask value is interpolated across a triangle and then looked up, so the paint edge runs
    // sharply through the triangle instead of fading between two colours.
    mapper->InterpolateScalarsBeforeMappingOn();
    mapper->UseLookupTableScalarRangeOff();
    mapper->SetScalarRange(0.0, 1.0);
}

// Skips the work while brush colour and base colour equal those the table was built from, as this
// is reached on each accepted dab.
void SculptMaskPainter::rebuildLookupTableIfNeeded(sculpt::Brush* brush, const double base[3])
{
    const int colour[3] = {brush->r, brush->g, brush->b};
    if (lookupTable_ && std::equal(colour, colour + 3, tableColour_) && std::equal(base, base + 3, tableBase_)) {
        return;
    }
    if (!lookupTable_) {
        lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
    }
    lookupTable_->SetNumberOfTableValues(256);
    lookupTable_->SetTableRange(0.0, 1.0);
    for (int i = 0; i < 256; ++i) {
        // The first painted entry is 128, as 128 / 255 is about 0.502 and 127 / 255 about 0.498.
        if (i / 255.0 >= 0.5) {
            lookupTable_->SetTableValue(i, colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0, 1.0);
        } else {
            lookupTable_->SetTableValue(i, base[0], base[1], base[2], 1.0);
        }
    }
    lookupTable_->Modified();
    std::copy(colour, colour + 3, tableColour_);
    std::copy(base, base + 3, tableBase_);
}

// Writes the brush colour for marked vertices and the mesh's own colour for the rest, for the
// listed ids or, with null, for all points. Returns without writing if either array does not have
// one tuple per point. A fourth source component is ignored.
void SculptMaskPainter::updateDisplayColours(vtkPolyData* polyData, sculpt::Brush* brush,
                                             const std::vector<vtkIdType>* only)
{
    vtkUnsignedCharArray* display = displayArray_;
    vtkDataArray* source = sourceColours_;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (!display || !source || display->GetNumberOfTuples() != n || source->GetNumberOfTuples() != n) {
        return;
    }
    const bool hasMask = brush->mask.size() == static_cast<std::size_t>(n);
    const unsigned char paint[3] = {clampedByte(brush->r), clampedByte(brush->g), clampedByte(brush->b)};
    auto colourPoint = [&](vtkIdType id) {
        if (hasMask && isMarked(brush->mask[static_cast<std::size_t>(id)])) {
            display->SetTypedTuple(id, paint);
            return;
        }
        for (int c = 0; c < 3; ++c) {
            display->SetTypedComponent(id, c, static_cast<unsigned char>(source->GetComponent(id, c)));
        }
    };
    if (only) {
        for (vtkIdType id : *only) {
            colourPoint(id);
        }
    } else {
        for (vtkIdType id = 0; id < n; ++id) {
            colourPoint(id);
        }
    }
    display->Modified();
}

// Copies the brush's mask to the array in use: the display colours if the mesh has its own, else
// the float mask array. The touched list is a hint that lets it update those vertices alone; null
// forces a full write.
void SculptMaskPainter::writeMask(vtkPolyData* polyData, sculpt::Brush* brush, const std::vector<vtkIdType>* touched)
{
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (brush->mask.size() != static_cast<std::size_t>(n)) {
        return;
    }
    vtkDataArray* target = displayArray_;
    if (!target) {
        target = maskArray(polyData, n);
    }
    // A partial write is enough only while the array still holds what the last write put there.
    const int colour[3] = {brush->r, brush->g, brush->b};
    // The colour is compared too, because the display array stores the brush colour itself: after
    // a change, earlier painted vertices need recolouring as well. A different modification time
    // shows that something else has changed the array.
    const bool inStep = touched && writtenBrush_ == brush && writtenArray_.GetPointer() == target &&
                        target->GetMTime() == writtenTime_ && std::equal(colour, colour + 3, writtenColour_);
    const std::vector<vtkIdType>* only = inStep ? touched : nullptr;
    if (displayArray_) {
        updateDisplayColours(polyData, brush, only);
    } else {
        auto* mask = static_cast<vtkFloatArray*>(target);
        if (only) {
            for (vtkIdType id : *only) {
                mask->SetValue(id, brush->mask[static_cast<std::size_t>(id)]);
            }
        } else {
            std::copy(brush->mask.begin(), brush->mask.end(), mask->GetPointer(0));
        }
        mask->Modified();
    }
    writtenBrush_ = brush;
    writtenArray_ = target;
    // Read after Modified() has run, otherwise the next dab would see a newer time and fall back
    // to a full write.
    writtenTime_ = target->GetMTime();
    std::copy(colour, colour + 3, writtenColour_);
}

// Keeps one mapper's original settings. A repeated call for the same mapper returns early, so the
// originals are not overwritten by the tool's settings; a call for another mapper first restores
// the earlier one.
void SculptMaskPainter::saveMapperState(vtkMapper* mapper)
{
    if (settingsSaved_ && savedMapper_.GetPointer() == mapper) {
        return;
    }
    if (settingsSaved_) {
        restoreMapper();
    }
    savedMapper_ = mapper;
    savedSettings_.scalarVisibility = mapper->GetScalarVisibility();
    savedSettings_.scalarMode = mapper->GetScalarMode();
    savedSettings_.colorMode = mapper->GetColorMode();
    savedSettings_.interpolateScalarsBeforeMapping = mapper->GetInterpolateScalarsBeforeMapping();
    savedSettings_.useLookupTableScalarRange = mapper->GetUseLookupTableScalarRange();
    savedSettings_.arrayAccessMode = mapper->GetArrayAccessMode();
    savedSettings_.arrayId = mapper->GetArrayId();
    savedSettings_.arrayComponent = mapper->GetArrayComponent();
    const char* name = mapper->GetArrayName();
    savedArrayName_ = name ? name : "";
    savedLookupTable_ = mapper->GetLookupTable();
    mapper->GetScalarRange(savedScalarRange_);
    settingsSaved_ = true;
}

// Puts the saved settings back if there are any and forgets the arrays in use. Calling it again is
// harmless, since settingsSaved_ is then false. The next applyColouring saves the state afresh.
void SculptMaskPainter::restoreMapper()
{
    if (settingsSaved_) {
        if (vtkMapper* mapper = savedMapper_) {
            mapper->SetScalarVisibility(savedSettings_.scalarVisibility);
            mapper->SetScalarMode(savedSettings_.scalarMode);
            mapper->SetColorMode(savedSettings_.colorMode);
            mapper->SetInterpolateScalarsBeforeMapping(savedSettings_.interpolateScalarsBeforeMapping);
            mapper->SetUseLookupTableScalarRange(savedSettings_.useLookupTableScalarRange);
            // VTK's own default is the empty name: a null name crashes the mapper's next
            // SelectColorArray, which compares the names without a null check.
            mapper->SetArrayName(savedArrayName_.c_str());
            // SelectColorArray changes the access mode and component along with the name, so
            // restoring the name alone would not bring back the earlier array selection.
            mapper->SetArrayAccessMode(savedSettings_.arrayAccessMode);
            mapper->SetArrayId(savedSettings_.arrayId);
            mapper->SetArrayComponent(savedSettings_.arrayComponent);
            mapper->SetLookupTable(savedLookupTable_);
            mapper->SetScalarRange(savedScalarRange_);
        }
    }
    settingsSaved_ = false;
    savedMapper_ = nullptr;
    savedLookupTable_ = nullptr;
    sourceColours_ = nullptr;
    displayArray_ = nullptr;
}

} // namespace fendral::tools
