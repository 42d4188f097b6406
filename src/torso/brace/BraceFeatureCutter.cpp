/*
 * Cuts openings into a surface by sampling a signed field, negative inside an opening, at the mesh
 * points and clipping just below its zero level. The cut first reduces the input to triangles and,
 * where these are coarse for the smallest feature, has them refined, because the clip can only
 * follow the field as finely as the points sample it. The field is the smallest distance over
 * nearby features, which a hashed grid finds by their centres. Merging and dropping collapsed
 * triangles come last, and a raised cancel flag ends the work with null.
 */
#include "torso/brace/BraceFeatureCutter.h"

#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/geom/CollapsedPolygons.h"
#include "mesh/geom/NearFieldRefinement.h"

#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCleanPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::geometry::scoliosis {

namespace {

constexpr const char* kFieldArray = "scoliosisFeatureField";
constexpr double kCutterPi = 3.14159265358979323846;

bool cutterStopped(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

double featureDot(const std::array<double, 3>& a, const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> featureCross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Rounds down instead of towards zero: with cells of 10, -5 falls in cell -1 and 5 in cell 0.
// Truncation would put both in cell 0 and make it twice as wide.
std::int64_t featureCellIndex(double coordinate, double cell)
{
    return static_cast<std::int64_t>(std::floor(coordinate / cell));
}

// Takes over only points and polygons, so the input's attributes, lines and vertices stay behind
// and the caller's surface never receives the field array.
vtkSmartPointer<vtkPolyData> cutterTriangles(vtkPolyData* surface)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    triangles->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(triangles->GetOutput()->GetPoints());
    result->SetPolys(triangles->GetOutput()->GetPolys());
    return result;
}

// The leg of a right isosceles triangle of the mean area: a mean area of 8 gives an edge of 4. A
// surface without cells gives 1 instead of a division by zero.
double cutterMeanEdge(vtkPolyData* surface)
{
    if (surface->GetNumberOfCells() == 0)
        return 1.0;
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(surface);
    mass->Update();
    return std::sqrt(2.0 * mass->GetSurfaceArea() / static_cast<double>(surface->GetNumberOfCells()));
}

} // namespace

// Measures in the feature's own frame, a along up and b across it. The result is a length only if
// normal and up are unit vectors at right angles.
double featureDistance(const BraceFeature& feature, const double point[3])
{
    const double d[3] = {point[0] - feature.centre[0], point[1] - feature.centre[1], point[2] - feature.centre[2]};
    const auto side = featureCross(feature.normal, feature.up);
    const double a = featureDot(feature.up, d);
    const double b = featureDot(side, d);
    const double depth = featureDot(feature.normal, d);
    double inPlane = 0.0;
    switch (feature.kind) {
    case 0:
        inPlane = std::hypot(a, b) - feature.halfWidth;
        break;
    case 1: {
        double largest = -1e300;
        for (int k = 0; k < 6; ++k) {
            const double theta = (30.0 + 60.0 * k) * kCutterPi / 180.0;
            largest = std::max(largest, std::cos(theta) * a + std::sin(theta) * b);
        }
        // The corners lie at halfWidth, one of them along up, and the flat sides at cos 30° of it:
        // a halfWidth of 10 puts the sides 8.66 from the centre.
        inPlane = largest - std::cos(kCutterPi / 6.0) * feature.halfWidth;
        break;
    }
    case 2: {
        // A slot is all points within halfWidth of a middle segment. With halfLength 15 and
        // halfWidth 5 the segment ends at 10, so a = 13, b = 4 gives hypot(3, 4) - 5 = 0, right on
        // the outline. A length no greater than the width leaves a circle.
        const double straight = std::max(0.0, feature.halfLength - feature.halfWidth);
        inPlane = std::hypot(a - std::clamp(a, -straight, straight), b) - feature.halfWidth;
        break;
    }
    default:
        inPlane = 0.0;
    }
    // Limits the opening in depth. Without this the shape would be an endless prism and also cut a
    // wall on the far side of the body.
    const double reach = std::max({feature.halfLength, feature.halfWidth, 4.0});
    return std::max(inPlane, std::abs(depth) - reach);
}

// Sizes both the grid cells and the refinement spheres; half sizes of 4 and 3 give 5 + 4 = 9.
double featureReach(const BraceFeature& feature)
{
    return std::hypot(feature.halfLength, feature.halfWidth) + std::max(feature.halfLength, feature.halfWidth);
}

// Different cells may share a key. That costs only extra distance tests, since the field takes a
// minimum and a foreign or repeated feature cannot falsify it.
std::uint64_t FeatureGrid::cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (static_cast<std::uint64_t>(ix) * 73856093ULL) ^ (static_cast<std::uint64_t>(iy) * 19349663ULL) ^
           (static_cast<std::uint64_t>(iz) * 83492791ULL);
}

FeatureGrid::FeatureGrid(const std::vector<BraceFeature>& features)
    : features_(features)
{
    double largestReach = 0.0;
    for (const auto& feature : features)
        largestReach = std::max(largestReach, featureReach(feature));
    // The lower bound keeps the cell size above zero, as coordinates are divided by it.
    cell_ = std::max(2.0 * largestReach, 0.001);
    for (int i = 0; i < static_cast<int>(features.size()); ++i) {
        const auto& c = features[static_cast<std::size_t>(i)].centre;
        cells_[cellKey(featureCellIndex(c[0], cell_), featureCellIndex(c[1], cell_), featureCellIndex(c[2], cell_))]
            .push_back(i);
    }
}

double FeatureGrid::field(const double point[3]) const
{
    // Starting at the cell size gives points far from all features a positive value, so they are
    // kept. A centre outside the 27 cells searched is at least one cell size away.
    double nearest = cell_;
    const std::int64_t ix = featureCellIndex(point[0], cell_), iy = featureCellIndex(point[1], cell_),
                       iz = featureCellIndex(point[2], cell_);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto found = cells_.find(cellKey(ix + dx, iy + dy, iz + dz));
                if (found == cells_.end())
                    continue;
                for (int index : found->second)
                    nearest = std::min(nearest, featureDistance(features_[static_cast<std::size_t>(index)], point));
            }
    return nearest;
}

vtkSmartPointer<vtkPolyData> BraceFeatureCutter::cut(vtkPolyData* surface, const BraceFeatureLayout& layout,
                                                     const std::atomic<bool>* cancel)
{
    // A missing surface gives an empty mesh, not null, because null tells the caller that the cut
    // was cancelled.
    if (surface == nullptr)
        return vtkSmartPointer<vtkPolyData>::New();
    if (layout.features.empty()) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(surface);
        return copy;
    }
    vtkSmartPointer<vtkPolyData> working = cutterTriangles(surface);
    const auto& features = layout.features;
    double smallestHalf = 1e300;
    std::vector<mesh::geom::GuardSphere> spheres;
    spheres.reserve(features.size());
    for (const auto& feature : features) {
        smallestHalf = std::min({smallestHalf, feature.halfLength, feature.halfWidth});
        spheres.push_back({{feature.centre[0], feature.centre[1], feature.centre[2]}, featureReach(feature)});
    }
    const FeatureGrid grid(features);
    const auto field = [&grid](const double point[3]) { return grid.field(point); };

    const double targetEdge = std::max(smallestHalf / 3.0, 0.4);
    const double maxEdge = 1.5 * targetEdge;
    const double edge = cutterMeanEdge(working);
    if (edge > maxEdge) {
        // The number of halvings from the mean edge to the target: a smallest half size of 3 gives
        // a target of 1, and an edge of 5 then needs ceil(2.32) = 3 passes.
        const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(edge / targetEdge))), 1, 6);
        auto refined = mesh::geom::clipPolyDataByField(working, spheres, field, maxEdge, passes, 8000000, cancel, 1);
        if (cutterStopped(cancel))
            return nullptr;
        // Without a refined mesh the cut goes on with the coarser triangles.
        if (refined != nullptr)
            working = refined;
    }

    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(kFieldArray);
    values->SetNumberOfTuples(working->GetNumberOfPoints());
    for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i) {
        // Looks at the flag once every 65536 points, starting with the first.
        if ((i & 0xFFFF) == 0 && cutterStopped(cancel))
            return nullptr;
        double p[3];
        working->GetPoint(i, p);
        values->SetValue(i, grid.field(p));
    }
    working->GetPointData()->SetScalars(values);

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(working);
    // Keeps what lies above a level slightly inside the outline, so points exactly on it, with
    // field 0, are not cut at. A smallest half size of 5 moves the cut inwards by 0.05.
    clip->SetValue(-0.01 * smallestHalf);
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    auto clean = vtkSmartPointer<vtkStaticCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Half the clip offset, so the merge joins coincident cut points but stays small against the
    // smallest opening.
    clean->SetAbsoluteTolerance(0.005 * smallestHalf);
    // Triangles the merge collapses are dropped (withoutCollapsedPolygons), not kept as lines or points.
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    // The single Update below runs all three filters, so each needs its own hook to stop early. An
    // aborted filter can leave partial output, hence the check before the result is used.
    geometry::volume::abortWhenCancelled(clip, cancel);
    geometry::volume::abortWhenCancelled(triangles, cancel);
    geometry::volume::abortWhenCancelled(clean, cancel);
    clean->Update();
    if (cutterStopped(cancel))
        return nullptr;
    vtkSmartPointer<vtkPolyData> result = mesh::withoutCollapsedPolygons(clean->GetOutput());
    result->GetPointData()->RemoveArray(kFieldArray);
    return result;
}

} // namespace fendral::geometry::scoliosis
