/*
 * Cuts openings through a surface by treating each as a prism and evaluating a signed field,
 * negative inside a prism, at the surface's points. The mesh is triangulated, refined near the
 * openings if its triangles are coarse, and given a field value per point. Triangles are then
 * sorted by those values: outside ones are kept, inside ones dropped, and only the crossed ones
 * are clipped before both parts are joined and welded. The field is read-only once built, so
 * several threads can evaluate it. A stop flag is looked at between the steps and within the long
 * ones, and a stopped cut returns null.
 */
#include "tools/cutting/PatternCuttingService.h"

#include "core/threading/StoppableRun.h"
#include "mesh/geom/NearFieldRefinement.h"
#include "mesh/geom/OneThreadScope.h"

#include <vtkAppendPolyData.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkCommand.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkStaticCleanPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace fendral::tools {

namespace {

using Vec = std::array<double, 3>;

// The clip finds the field under this name as the active scalars, and the weld removes it so that
// the result does not carry it.
constexpr const char* kFieldArray = "PatternCutField";
constexpr double kPi = 3.14159265358979323846;

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec minus(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double norm(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

// A normal shorter than 1e-9 has no usable direction, so the z axis stands in for it and the
// division below never meets zero.
Vec unitNormal(const double normal[3])
{
    const Vec n{normal[0], normal[1], normal[2]};
    const double length = norm(n);
    if (length < 1e-9) {
        return {0.0, 0.0, 1.0};
    }
    return {n[0] / length, n[1] / length, n[2] / length};
}

// The in-plane axes (u, v) of a unit normal.
std::pair<Vec, Vec> planeBasis(const Vec& n)
{
    // The helper axis must not be nearly parallel to the normal, or the cross product would
    // vanish, so y is taken when the normal is close to x. A normal of (0, 0, 1) uses x and gives
    // u = (0, -1, 0) and v = (1, 0, 0).
    const Vec auxiliary = std::abs(n[0]) > 0.9 ? Vec{0.0, 1.0, 0.0} : Vec{1.0, 0.0, 0.0};
    Vec u = cross(auxiliary, n);
    const double length = norm(u);
    u = length < 1e-9 ? Vec{1.0, 0.0, 0.0} : Vec{u[0] / length, u[1] / length, u[2] / length};
    return {u, cross(n, u)};
}

// An opening in one of two forms. A regular one is measured from its axes, apothem and half depth.
// Any other is measured against planeCount planes starting at firstPlane in arrays shared by all
// prisms, and its apothem stays unset.
struct Prism {
    Vec centre{};
    // Radius of a sphere around the centre that holds the whole prism. It sets the grid's cell
    // size and the refinement's guard spheres.
    double boundRadius = 0.0;
    std::size_t firstPlane = 0;
    std::size_t planeCount = 0;
    bool regular = false;
    int sides = 0;
    Vec normal{};
    Vec axisU{};
    Vec axisV{};
    double apothem = 0.0;
    double halfDepth = 0.0;
    // Ratio of the apothem to the corner radius, about 0.866 for a hexagon. Stored because the
    // early exit in distance needs it for each point.
    double cosHalfSector = 0.0;
};

// The openings, bucketed by centre into cells twice as large as the largest prism, so a
// point meets only the prisms of its own and the 26 surrounding cells.
class OpeningField {
public:
    // Needs at least one prism, since the bounds start from the first. The prisms are then placed
    // in the grid by a counting sort: count per cell, sum to start offsets, fill.
    OpeningField(std::vector<Prism> prisms, std::vector<Vec> planePoints, std::vector<Vec> planeNormals,
                 double largestBound)
        : prisms_(std::move(prisms))
        , planePoints_(std::move(planePoints))
        , planeNormals_(std::move(planeNormals))
    {
        // The lower limit keeps the divisions by cell_ away from zero when all prisms have no
        // size.
        cell_ = std::max(2.0 * largestBound, 1e-6);
        Vec low = prisms_.front().centre;
        Vec high = low;
        for (const Prism& prism : prisms_) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], prism.centre[axis]);
                high[axis] = std::max(high[axis], prism.centre[axis]);
            }
        }
        origin_ = low;
        const auto recount = [&]() {
            for (int axis = 0; axis < 3; ++axis) {
                counts_[axis] = static_cast<std::int64_t>(std::floor((high[axis] - low[axis]) / cell_)) + 1;
            }
        };
        recount();
        // Each cell costs an offset entry, so small openings far apart could ask for a huge grid.
        // Doubling the cell size only makes cells larger relative to the prisms, so looking at
        // neighbouring cells stays enough.
        while (counts_[0] * counts_[1] * counts_[2] > 8'000'000) {
            cell_ *= 2.0;
            recount();
        }
        const auto cellCount = static_cast<std::size_t>(counts_[0] * counts_[1] * counts_[2]);
        offsets_.assign(cellCount + 1, 0);
        std::vector<std::size_t> cellOf(prisms_.size());
        for (std::size_t i = 0; i < prisms_.size(); ++i) {
            cellOf[i] = cellIndex(cellCoordinates(prisms_[i].centre));
            ++offsets_[cellOf[i] + 1];
        }
        // Turns counts into start offsets. Prisms in cells 0, 2 and 2 of three cells give the
        // counts {0, 1, 0, 2} and then {0, 1, 1, 3}, so cell 2 owns entries 1 and 2 of sorted_.
        for (std::size_t c = 0; c < cellCount; ++c) {
            offsets_[c + 1] += offsets_[c];
        }
        sorted_.resize(prisms_.size());
        // The write positions advance during the fill, so they are a copy: offsets_ has to keep
        // the starts for later lookups.
        std::vector<std::size_t> fill(offsets_.begin(), offsets_.end() - 1);
        for (std::size_t i = 0; i < prisms_.size(); ++i) {
            sorted_[fill[cellOf[i]]++] = i;
        }
    }

    // Returns the smallest signed value over the nearby prisms, which makes overlapping openings
    // act as their union. It writes no member, so concurrent calls do not disturb each other.
    double operator()(const double point[3]) const
    {
        const Vec p{point[0], point[1], point[2]};
        const std::array<std::int64_t, 3> c = cellCoordinates(p);
        // Far from all prisms the field is capped at the cell size. A prism outside the
        // neighbouring cells has its centre more than cell_ away but reaches at most half of that,
        // so the point is outside it and the sign is still right.
        double value = cell_;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const std::array<std::int64_t, 3> n{c[0] + dx, c[1] + dy, c[2] + dz};
                    // Skips cells beyond the grid's edge. The marker -10 from cellCoordinates
                    // stays negative even with 1 added, so such a point meets no prism and gets
                    // the cap.
                    if (!inside(n)) {
                        continue;
                    }
                    const std::size_t cell = cellIndex(n);
                    for (std::size_t k = offsets_[cell]; k < offsets_[cell + 1]; ++k) {
                        // The running minimum is handed down so that distance can give up early on
                        // a prism that cannot lower it.
                        value = std::min(value, distance(prisms_[sorted_[k]], p, value));
                    }
                }
            }
        }
        return value;
    }

private:
    std::array<std::int64_t, 3> cellCoordinates(const Vec& p) const
    {
        std::array<std::int64_t, 3> c{};
        for (int axis = 0; axis < 3; ++axis) {
            const double index = std::floor((p[axis] - origin_[axis]) / cell_);
            // Far outside (or not a number): any cell outside the grid will do.
            c[axis] = std::isfinite(index) && std::abs(index) < 1e15 ? static_cast<std::int64_t>(index) : -10;
        }
        return c;
    }

    bool inside(const std::array<std::int64_t, 3>& c) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (c[axis] < 0 || c[axis] >= counts_[axis]) {
                return false;
            }
        }
        return true;
    }

    std::size_t cellIndex(const std::array<std::int64_t, 3>& c) const
    {
        // x runs fastest, then y, then z: with counts of 4 and 3 along x and y, cell (1, 2, 1) has
        // index (1 * 3 + 2) * 4 + 1 = 21. Valid only for coordinates that pass inside.
        return static_cast<std::size_t>((c[2] * counts_[1] + c[1]) * counts_[0] + c[0]);
    }

    // The prism's signed distance at p, or anything not below current when it cannot lower it.
    double distance(const Prism& prism, const Vec& p, double current) const
    {
        if (prism.regular) {
            const Vec d = minus(p, prism.centre);
            const double x = dot(d, prism.axisU);
            const double y = dot(d, prism.axisV);
            const double r = std::sqrt(x * x + y * y);
            const double axial = std::abs(dot(d, prism.normal)) - prism.halfDepth;
            // The nearest side's middle direction is at most half a sector away from the point's,
            // so r * cosHalfSector - apothem never exceeds the true radial value. If even this
            // bound cannot lower the minimum, the costlier atan2, cos and sin are skipped.
            if (std::max(axial, r * prism.cosHalfSector - prism.apothem) >= current) {
                return current;
            }
            // On the axis all sides are equally far away and the angle means nothing, so the value
            // is minus the apothem.
            double radial = -prism.apothem;
            if (r > 1e-12) {
                double theta = std::atan2(y, x);
                // atan2 gives angles from -pi to pi, while the sectors are counted from 0 to 2 pi.
                if (theta < 0.0) {
                    theta += 2.0 * kPi;
                }
                // Finds the side facing the point. With 6 sides and an angle of 100 degrees, 6 *
                // 100 / 360 = 1.67 gives sector 1, whose middle lies at 90 degrees. The clamp
                // catches an angle that rounds up to a full turn and would give sector 6.
                const int sector =
                    std::clamp(static_cast<int>(std::floor(prism.sides * theta / (2.0 * kPi))), 0, prism.sides - 1);
                const double phi = (2.0 * sector + 1.0) * kPi / prism.sides;
                radial = std::cos(phi) * x + std::sin(phi) * y - prism.apothem;
            }
            // A point is inside only when it is within the sides and between the two caps, so the
            // larger of both values decides.
            return std::max(radial, axial);
        }
        // For a convex prism the largest plane distance is negative exactly when the point is
        // behind all planes. The maximum can only grow, so the loop may stop once it reaches
        // current.
        double value = std::numeric_limits<double>::lowest();
        for (std::size_t i = prism.firstPlane; i < prism.firstPlane + prism.planeCount; ++i) {
            value = std::max(value, dot(minus(p, planePoints_[i]), planeNormals_[i]));
            if (value >= current) {
                break;
            }
        }
        return value;
    }

    std::vector<Prism> prisms_;
    std::vector<Vec> planePoints_;
    std::vector<Vec> planeNormals_;
    Vec origin_{};
    double cell_ = 1.0;
    std::array<std::int64_t, 3> counts_{};
    // One entry more than there are cells: the prisms of cell c are sorted_[offsets_[c]] up to,
    // but not including, sorted_[offsets_[c + 1]].
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> sorted_;
};

// A null flag means that the work cannot be cancelled.
bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// A VTK filter that looks at its abort flag at its progress steps (the clip, the triangulation)
// stops there once cancel is set; its output is then incomplete and not to be used.
void stopAtProgressOnCancel(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (!cancel) {
        return;
    }
    vtkNew<vtkCallbackCommand> watch;
    // VTK takes client data as a plain void pointer, hence the const_cast; the callback only reads
    // the flag. The flag has to live as long as the filter can still run.
    watch->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    watch->SetCallback([](vtkObject* caller, unsigned long, void* flag, void*) {
        if (static_cast<const std::atomic<bool>*>(flag)->load()) {
            static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
        }
    });
    // The filter holds its own reference to the command, so the callback survives the end of this
    // function.
    filter->AddObserver(vtkCommand::ProgressEvent, watch);
}

void report(const std::function<void(int)>& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

// Every this many triangles the split before the clip looks at the stop flag.
constexpr vtkIdType kCancelStride = 4096;

// Takes the mean triangle area and returns the leg of a right-angled isosceles triangle of that
// area: legs of 2 have area 2, and sqrt(2 * 2) gives back 2. Reads three corners per cell, so the
// surface must already be triangulated. Without cells it returns 1.
double meanTriangleEdge(vtkPolyData* surface)
{
    vtkCellArray* polys = surface->GetPolys();
    const vtkIdType count = polys ? polys->GetNumberOfCells() : 0;
    if (count == 0) {
        return 1.0;
    }
    double totalArea = 0.0;
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(npts, ids);) {
        double a[3], b[3], c[3];
        surface->GetPoint(ids[0], a);
        surface->GetPoint(ids[1], b);
        surface->GetPoint(ids[2], c);
        const Vec n =
            cross(minus({b[0], b[1], b[2]}, {a[0], a[1], a[2]}), minus({c[0], c[1], c[2]}, {a[0], a[1], a[2]}));
        totalArea += 0.5 * norm(n);
    }
    return std::sqrt(2.0 * totalArea / static_cast<double>(count));
}

} // namespace

// Shapes of 3 or more are their own side count. Only shape 1 adapts to the radius, and the
// remaining values get 128 sides.
int PatternCuttingService::sidesFor(PatternShape shape, double largerRadius)
{
    if (shape >= 3) {
        return shape;
    }
    if (shape != 1) {
        return 128;
    }
    // For such small radii the formula below breaks down: under 0.075 the argument of acos falls
    // below -1 and the result is not a number.
    if (largerRadius <= 0.15) {
        return 32;
    }
    // pi / acos(1 - 0.15 / r) is the number of sides whose middles stay within 0.15 of the circle,
    // and four times that is used. For a radius of 5, acos(0.97) is about 0.2455, which gives
    // 12.8, rounded up to 13, so 52 sides.
    const int sides = 4 * static_cast<int>(std::ceil(kPi / std::acos(1.0 - 0.15 / largerRadius)));
    return std::clamp(sides, 32, 128);
}

// Corners start on the u axis and turn counter-clockwise about the normal. Different radii stretch
// the polygon along u and v. A side count of zero or less gives an empty outline.
std::vector<std::array<double, 3>> PatternCuttingService::shapeOutline(const double centre[3], const double normal[3],
                                                                       double radiusU, double radiusV, int sides)
{
    std::vector<std::array<double, 3>> outline;
    if (sides <= 0) {
        return outline;
    }
    const auto [u, v] = planeBasis(unitNormal(normal));
    outline.reserve(static_cast<std::size_t>(sides));
    for (int i = 0; i < sides; ++i) {
        const double angle = 2.0 * kPi * i / sides;
        const double a = std::cos(angle) * radiusU;
        const double b = std::sin(angle) * radiusV;
        outline.push_back(
            {centre[0] + a * u[0] + b * v[0], centre[1] + a * u[1] + b * v[1], centre[2] + a * u[2] + b * v[2]});
    }
    return outline;
}

namespace {

// The smallest radius the openings are cut at: the smaller of the call's radii and of those of
// the points with their own, their mean when none has one.
double openingReferenceSize(const std::vector<PatternPoint>& points, double radiusU, double radiusV)
{
    const double meanRadius = (radiusU + radiusV) / 2.0;
    double referenceSize = meanRadius;
    bool anyOwnRadius = false;
    for (const PatternPoint& point : points) {
        if (point.radius > 0.0) {
            // The first point with its own radius drops the mean and brings in both call radii.
            // With radii 4 and 2 and a point of 3 the result is 2; without that point it would be
            // the mean, 3.
            referenceSize =
                anyOwnRadius ? std::min(referenceSize, point.radius) : std::min({radiusU, radiusV, point.radius});
            anyOwnRadius = true;
        }
    }
    return referenceSize;
}

// One prism per point: its frame, sides, depth and bounding radius, and for one that is not a
// regular polygon the planes that bound it (outward normals), stored one after another.
struct OpeningPrisms {
    // planePoints and planeNormals run in parallel, one pair per plane, and the prisms refer to
    // them by index. All three vectors therefore have to move to the field together.
    std::vector<Prism> prisms;
    std::vector<Vec> planePoints;
    std::vector<Vec> planeNormals;
    double largestBound = 0.0;
};

OpeningPrisms openingPrisms(const std::vector<PatternPoint>& points, double radiusU, double radiusV, PatternShape shape)
{
    OpeningPrisms openings;
    std::vector<Prism>& prisms = openings.prisms;
    std::vector<Vec>& planePoints = openings.planePoints;
    std::vector<Vec>& planeNormals = openings.planeNormals;
    double& largestBound = openings.largestBound;
    for (const PatternPoint& point : points) {
        Prism prism;
        prism.centre = {point.position[0], point.position[1], point.position[2]};
        prism.normal = unitNormal(point.normal);
        std::tie(prism.axisU, prism.axisV) = planeBasis(prism.normal);
        // A point's own radius replaces both radii, so that opening is equal-sided even when the
        // call asks for an elongated one.
        const double rU = point.radius > 0.0 ? point.radius : radiusU;
        const double rV = point.radius > 0.0 ? point.radius : radiusV;
        const double m = std::max(rU, rV);
        prism.sides = PatternCuttingService::sidesFor(shape, m);
        // Without a depth of its own an opening reaches as far along its normal, both ways, as its
        // larger radius.
        prism.halfDepth = point.halfDepth > 0.0 ? point.halfDepth : m;
        // Distance from the centre to a corner of a cap: a radius of 3 with a half depth of 4
        // gives 5.
        prism.boundRadius = std::sqrt(m * m + prism.halfDepth * prism.halfDepth);
        // Exactly equal radii allow the quick regular form, which needs no planes. A stretched
        // polygon has sides at different distances from the centre, so a single apothem cannot
        // describe it.
        if (rU == rV && prism.sides >= 3 && rU > 0.0) {
            prism.regular = true;
            prism.cosHalfSector = std::cos(kPi / prism.sides);
            prism.apothem = rU * prism.cosHalfSector;
        } else {
            prism.firstPlane = planePoints.size();
            const auto outline =
                PatternCuttingService::shapeOutline(point.position, prism.normal.data(), rU, rV, prism.sides);
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const Vec& from = outline[i];
                const Vec& to = outline[(i + 1) % outline.size()];
                Vec normal = cross(minus(to, from), prism.normal);
                const double length = norm(normal);
                // Coinciding corners give an edge without a direction, so it adds no plane.
                if (length < 1e-12) {
                    continue;
                }
                normal = {normal[0] / length, normal[1] / length, normal[2] / length};
                const Vec middle{(from[0] + to[0]) / 2.0, (from[1] + to[1]) / 2.0, (from[2] + to[2]) / 2.0};
                // Normals must point away from the centre, or the inside would count as outside.
                // The edge's middle serves as the reference point on the plane.
                if (dot(normal, minus(prism.centre, middle)) > 0.0) {
                    normal = {-normal[0], -normal[1], -normal[2]};
                }
                planePoints.push_back(from);
                planeNormals.push_back(normal);
            }
            // Two planes across the normal close the prism at both ends. Without them the opening
            // would go on without limit and also cut the far side of a shell.
            const Vec& n = prism.normal;
            planePoints.push_back({prism.centre[0] + prism.halfDepth * n[0], prism.centre[1] + prism.halfDepth * n[1],
                                   prism.centre[2] + prism.halfDepth * n[2]});
            planeNormals.push_back(n);
            planePoints.push_back({prism.centre[0] - prism.halfDepth * n[0], prism.centre[1] - prism.halfDepth * n[1],
                                   prism.centre[2] - prism.halfDepth * n[2]});
            planeNormals.push_back({-n[0], -n[1], -n[2]});
            // Counted from what was stored, since edges without length were skipped.
            prism.planeCount = planePoints.size() - prism.firstPlane;
        }
        largestBound = std::max(largestBound, prism.boundRadius);
        prisms.push_back(prism);
    }
    return openings;
}

// Sorts the triangles by the field at their corners: those wholly outside every opening go to
// whole (with points of their own: the clip's output holds only points it uses, and so must
// the cut), those an opening's edge passes through to crossed (over the working points and
// their field), those wholly inside nowhere. False when stopped.
bool sortTrianglesByField(vtkPolyData* working, const double* valueData, double clipValue,
                          const std::atomic<bool>* cancel, vtkSmartPointer<vtkPolyData>& whole,
                          vtkSmartPointer<vtkPolyData>& crossed)
{
    vtkPoints* surfacePoints = working->GetPoints();
    auto wholePoints = vtkSmartPointer<vtkPoints>::New();
    wholePoints->SetDataTypeToDouble();
    // Maps each working point to its copy in whole, with -1 for not copied yet, so triangles that
    // share a corner go on sharing it.
    std::vector<vtkIdType> wholeId(static_cast<std::size_t>(working->GetNumberOfPoints()), -1);
    auto wholePolys = vtkSmartPointer<vtkCellArray>::New();
    auto crossedPolys = vtkSmartPointer<vtkCellArray>::New();
    vtkCellArray* polys = working->GetPolys();
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cell = 0;
    for (polys->InitTraversal(); polys->GetNextCell(npts, ids); ++cell) {
        // Reading the flag for each triangle would be wasteful, so it is read at cell 0 and then
        // once per stride.
        if (cell % kCancelStride == 0 && isCancelled(cancel)) {
            return false;
        }
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (vtkIdType k = 0; k < npts; ++k) {
            low = std::min(low, valueData[ids[k]]);
            high = std::max(high, valueData[ids[k]]);
        }
        // Strictly above: a triangle with a corner exactly at the clip value goes to the clip
        // instead. Field values of 0.2, 0.5 and 0.9 against -0.05 keep the triangle whole, -0.2,
        // 0.1 and 0.3 send it to the clip, and three values below -0.05 drop it.
        if (low > clipValue) {
            wholePolys->InsertNextCell(npts);
            for (vtkIdType k = 0; k < npts; ++k) {
                vtkIdType& id = wholeId[static_cast<std::size_t>(ids[k])];
                if (id < 0) {
                    id = wholePoints->InsertNextPoint(surfacePoints->GetPoint(ids[k]));
                }
                wholePolys->InsertCellPoint(id);
            }
        } else if (high >= clipValue) {
            crossedPolys->InsertNextCell(npts, ids);
        }
    }
    // Shares the points and field array with working, so the ids in its triangles stay valid
    // without renumbering.
    crossed = vtkSmartPointer<vtkPolyData>::New();
    crossed->SetPoints(working->GetPoints());
    crossed->SetPolys(crossedPolys);
    crossed->GetPointData()->ShallowCopy(working->GetPointData());
    whole = vtkSmartPointer<vtkPolyData>::New();
    whole->SetPoints(wholePoints);
    whole->SetPolys(wholePolys);
    return true;
}

// The whole triangles and the clipped ones joined, triangulated and their coincident points
// merged, without the field array; null when stopped. The triangulation stops only at its
// progress steps and the point merge after it looks at no stop (a second and more on a refined
// helmet): both run on a thread of their own, on parts handed over to it alone (VTK frees a
// polydata twice when its last two references are let go on two threads at once), and a stop
// is answered at once.
vtkSmartPointer<vtkPolyData> joinAndWeld(vtkSmartPointer<vtkPolyData> whole, vtkSmartPointer<vtkPolyData> clipped,
                                         const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
{
    // Both work steps hold this through a shared pointer, so the parts stay alive if the caller
    // stops waiting while a step is still running.
    struct Join {
        vtkSmartPointer<vtkPolyData> whole;
        vtkSmartPointer<vtkPolyData> clipped;
        vtkSmartPointer<vtkPolyData> triangulated;
        vtkSmartPointer<vtkPolyData> result;
    };
    auto join = std::make_shared<Join>();
    join->whole = std::move(whole);
    join->clipped = std::move(clipped);
    const bool triangulated = core::runUnlessCancelledTellingWork(
        [join](const std::atomic<bool>* givenUp) {
            auto append = vtkSmartPointer<vtkAppendPolyData>::New();
            append->AddInputData(join->whole);
            append->AddInputData(join->clipped);
            auto retriangulate = vtkSmartPointer<vtkTriangleFilter>::New();
            retriangulate->SetInputConnection(append->GetOutputPort());
            // Watches the flag given to the work, not the caller's, since the work may go on after
            // the caller has returned.
            stopAtProgressOnCancel(retriangulate, givenUp);
            retriangulate->Update();
            join->triangulated = vtkSmartPointer<vtkPolyData>::New();
            join->triangulated->ShallowCopy(retriangulate->GetOutput());
            // The inputs are let go inside the work, which was handed the only references meant to
            // remain, and their memory is free before the merge starts.
            join->whole = nullptr;
            join->clipped = nullptr;
        },
        cancel);
    // The flag is read again because a stop may come just as the step finishes.
    if (!triangulated || isCancelled(cancel)) {
        return nullptr;
    }
    report(progress, 85);
    if (isCancelled(cancel)) {
        return nullptr;
    }
    const bool merged = core::runUnlessCancelled(
        [join] {
            auto clean = vtkSmartPointer<vtkStaticCleanPolyData>::New();
            clean->SetInputData(join->triangulated);
            // Only coincident points are merged: welding within a tolerance collapses the slivers
            // the clip leaves beside surface points into folds, and the shell stops being
            // manifold there.
            clean->ToleranceIsAbsoluteOn();
            clean->SetAbsoluteTolerance(0.0);
            mesh::geom::runInOneThreadScope([&]() { clean->Update(); });
            auto result = vtkSmartPointer<vtkPolyData>::New();
            result->ShallowCopy(clean->GetOutput());
            result->GetPointData()->RemoveArray(kFieldArray);
            join->result = result;
            join->triangulated = nullptr;
        },
        cancel);
    if (!merged || isCancelled(cancel) || !join->result) {
        return nullptr;
    }
    // Moved out so that the shared holder keeps no second reference to the result.
    return std::move(join->result);
}

} // namespace

// Without openings the input object itself comes back, not a copy. Otherwise the result is a new
// polydata, or null when stopped. A target edge length of zero or less is replaced by half the
// reference size of the openings.
vtkSmartPointer<vtkPolyData> PatternCuttingService::cut(const vtkSmartPointer<vtkPolyData>& mesh,
                                                        const std::vector<PatternPoint>& points, double radiusU,
                                                        double radiusV, double targetEdgeLength, PatternShape shape,
                                                        const std::function<void(int)>& progress,
                                                        const std::atomic<bool>* cancel)
{
    if (!mesh || points.empty()) {
        return mesh;
    }
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputData(mesh);
    triangulate->Update();
    // Only points and polygons are taken over, so lines, vertices and data arrays of the input do
    // not reach the result. The field array is later attached to this object and not to the
    // caller's mesh.
    auto working = vtkSmartPointer<vtkPolyData>::New();
    working->SetPoints(triangulate->GetOutput()->GetPoints());
    working->SetPolys(triangulate->GetOutput()->GetPolys());
    report(progress, 5);
    if (isCancelled(cancel)) {
        return nullptr;
    }

    const double meanRadius = (radiusU + radiusV) / 2.0;
    if (targetEdgeLength <= 0.0) {
        targetEdgeLength = openingReferenceSize(points, radiusU, radiusV) / 2.0;
    }

    OpeningPrisms openings = openingPrisms(points, radiusU, radiusV, shape);
    std::vector<Prism>& prisms = openings.prisms;
    if (prisms.empty()) {
        return working;
    }
    // Has to be filled before the prisms are moved into the field below, after which the vector is
    // no longer usable.
    std::vector<mesh::geom::GuardSphere> guards;
    for (const Prism& prism : prisms) {
        guards.push_back({{prism.centre[0], prism.centre[1], prism.centre[2]}, prism.boundRadius});
    }
    const OpeningField field(std::move(prisms), std::move(openings.planePoints), std::move(openings.planeNormals),
                             openings.largestBound);
    // Leaves one core for the rest of the program and stays between 1 and 12. hardware_concurrency
    // may return 0 when unknown, which also ends at 1.
    const int threads = std::min(12, std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
    report(progress, 20);
    if (isCancelled(cancel)) {
        return nullptr;
    }

    const double meanEdge = meanTriangleEdge(working);
    int levels = 0;
    // The field is sampled at corners only, so an opening lying between the corners of a large
    // triangle would go unnoticed. Each level is meant to halve the edges: a mean edge of 6 with a
    // target of 1.5 gives log2(4) = 2 levels. Surfaces within 1.5 times the target are left as
    // they are.
    if (meanEdge > 1.5 * targetEdgeLength) {
        levels = std::clamp(static_cast<int>(std::ceil(std::log2(meanEdge / targetEdgeLength))), 1, 7);
    }
    const mesh::geom::ScalarField fieldFunction = [&field](const double p[3]) { return field(p); };
    if (levels > 0) {
        // When no refined surface comes back, the cut goes on with the unrefined one unless the
        // stop check below ends it.
        if (auto refined = mesh::geom::clipPolyDataByField(working, guards, fieldFunction, 1.5 * targetEdgeLength,
                                                           levels, 12'000'000, cancel, threads)) {
            working = refined;
        }
    }
    report(progress, 40);
    if (isCancelled(cancel)) {
        return nullptr;
    }

    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(kFieldArray);
    values->SetNumberOfTuples(working->GetNumberOfPoints());
    // The raw pointer is taken after the size is set, as allocating would move the storage. Each
    // index writes only its own entry, so the threads need no lock.
    double* valueData = values->GetPointer(0);
    vtkPoints* surfacePoints = working->GetPoints();
    if (!mesh::geom::parallelForChunks(static_cast<std::size_t>(working->GetNumberOfPoints()), threads, cancel,
                                       [&](std::size_t i) {
                                           double p[3];
                                           surfacePoints->GetPoint(static_cast<vtkIdType>(i), p);
                                           valueData[i] = field(p);
                                       })) {
        return nullptr;
    }
    working->GetPointData()->AddArray(values);
    // vtkClipPolyData without a clip function cuts by the active scalars, so the field has to be
    // active before its point data is shared with crossed.
    working->GetPointData()->SetActiveScalars(kFieldArray);

    // Only the triangles an opening's edge passes through go to the clip: those wholly outside
    // every opening are kept as they are, those wholly inside dropped. The clip merges every
    // point it keeps through a locator and looks at the stop flag every twentieth of its cells:
    // on a refined helmet that was seconds of work and seconds between looks.
    const double clipValue = -0.01 * meanRadius;
    vtkSmartPointer<vtkPolyData> whole;
    vtkSmartPointer<vtkPolyData> crossed;
    // The clip value lies a hundredth of the call's mean radius inside the openings: radii of 5
    // give -0.05. Sorting and clipping have to use the same value, or triangles would be lost or
    // kept twice along the edge.
    if (!sortTrianglesByField(working, valueData, clipValue, cancel, whole, crossed)) {
        return nullptr;
    }

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(crossed);
    clip->SetValue(clipValue);
    // Keeps the side above the clip value, which is the surface outside the openings.
    clip->SetInsideOut(false);
    clip->SetGenerateClipScalars(false);
    stopAtProgressOnCancel(clip, cancel);
    clip->Update();
    report(progress, 70);
    // An aborted clip leaves incomplete output, so this check has to come before that output is
    // used.
    if (isCancelled(cancel)) {
        return nullptr;
    }
    auto clipped = vtkSmartPointer<vtkPolyData>::New();
    clipped->ShallowCopy(clip->GetOutput());
    // The filter and its input are released before the join so that they hold no reference to the
    // handed-over parts while another thread works on them.
    clip = nullptr;
    crossed = nullptr;
    vtkSmartPointer<vtkPolyData> result = joinAndWeld(std::move(whole), std::move(clipped), progress, cancel);
    if (!result) {
        return nullptr;
    }
    report(progress, 95);
    return result;
}

} // namespace fendral::tools
