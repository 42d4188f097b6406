#include "tools/splint/OpeningLayout.h"

#include "core/geometry/Vec3.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace fendral::tools::splint {

using core::Vec3;

namespace {

struct Frame {
    Vec3 n;
    Vec3 u;
    Vec3 v;
};

Frame frameOf(const Vec3& normal)
{
    const Vec3 reference = std::abs(normal[0]) > 0.9 ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0};
    Vec3 u = core::cross(reference, normal);
    const double length = core::length(u);
    u = length < 1e-9 ? Vec3{1.0, 0.0, 0.0} : u * (1.0 / length);
    return {normal, u, core::cross(normal, u)};
}

// Distance from the centre to the footprint's tangent perpendicular to the direction d
// projected onto the frame's plane; 0 when d is (nearly) along the normal.
double reach(const Frame& frame, const Vec3& d, const OpeningLayoutParams& params)
{
    const Vec3 inPlane = d - core::dot(d, frame.n) * frame.n;
    const double length = core::length(inPlane);
    if (length < 1e-12) {
        return 0.0;
    }
    const double du = params.halfWidth * core::dot(frame.u, inPlane) / length;
    const double dv = params.halfHeight * core::dot(frame.v, inPlane) / length;
    return std::sqrt(du * du + dv * dv);
}

// Accepted openings in cubes of the gap-test reach, so one test looks at 27 cubes only.
class OpeningGrid {
public:
    explicit OpeningGrid(double cellSize)
        : cellSize_(std::max(cellSize, 1e-6))
    { }

    template <typename Visit> bool anyNear(const Vec3& c, Visit&& rejects) const
    {
        // The candidate's own cube first: most candidates fall next to an opening there.
        static constexpr int order[3] = {0, -1, 1};
        const auto key = keyOf(c);
        for (const int dx : order) {
            for (const int dy : order) {
                for (const int dz : order) {
                    const auto found = cells_.find(pack(key[0] + dx, key[1] + dy, key[2] + dz));
                    if (found == cells_.end()) {
                        continue;
                    }
                    for (const std::size_t index : found->second) {
                        if (rejects(index)) {
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

    void add(const Vec3& c, std::size_t index)
    {
        const auto key = keyOf(c);
        cells_[pack(key[0], key[1], key[2])].push_back(index);
    }

private:
    std::array<std::int64_t, 3> keyOf(const Vec3& c) const
    {
        return {static_cast<std::int64_t>(std::floor(c[0] / cellSize_)),
                static_cast<std::int64_t>(std::floor(c[1] / cellSize_)),
                static_cast<std::int64_t>(std::floor(c[2] / cellSize_))};
    }
    static std::uint64_t pack(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        const auto part = [](std::int64_t value) { return static_cast<std::uint64_t>(value) & 0x1FFFFFu; };
        return part(x) | (part(y) << 21) | (part(z) << 42);
    }

    double cellSize_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

vtkSmartPointer<vtkPolyData> withPointNormals(vtkPolyData* polydata)
{
    if (polydata->GetPointData() && polydata->GetPointData()->GetNormals()) {
        return polydata;
    }
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(polydata);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    vtkSmartPointer<vtkPolyData> result = normals->GetOutput();
    return result;
}

Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    Vec3 p{};
    points->GetPoint(id, p.data());
    return p;
}

} // namespace

std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t bound)
{
    constexpr std::uint64_t largest = 0xFFFFFFFFull;
    const std::uint64_t b = bound;
    while (true) {
        const std::uint64_t x = generator();
        if (x / b < largest / b || largest % b == b - 1) {
            return static_cast<std::uint32_t>(x % b);
        }
    }
}

void shuffleCandidates(std::vector<vtkIdType>& ids, std::mt19937& generator)
{
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const std::size_t k = drawBelow(generator, static_cast<std::uint32_t>(i + 1));
        if (k != i) {
            std::swap(ids[i], ids[k]);
        }
    }
}

namespace {

vtkSmartPointer<vtkStaticPointLocator> pointLocator(vtkPolyData* polydata)
{
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(polydata);
    locator->BuildLocator();
    return locator;
}

// Points on an edge that only one polygon uses, ascending. Edges are bucketed by their smaller
// point id (counting pass, then filling), so the cost is linear in the polygon corners.
std::vector<vtkIdType> openEdgePoints(vtkPolyData* polydata)
{
    const vtkIdType pointCount = polydata->GetNumberOfPoints();
    vtkCellArray* polys = polydata->GetPolys();
    std::vector<vtkIdType> ids;
    if (!polys || polys->GetNumberOfCells() == 0) {
        return ids;
    }
    const auto forEachEdge = [polys](auto&& visit) {
        const vtkIdType cellCount = polys->GetNumberOfCells();
        vtkNew<vtkIdList> cell;
        for (vtkIdType c = 0; c < cellCount; ++c) {
            polys->GetCellAtId(c, cell);
            const vtkIdType n = cell->GetNumberOfIds();
            for (vtkIdType k = 0; k < n; ++k) {
                const vtkIdType a = cell->GetId(k);
                const vtkIdType b = cell->GetId((k + 1) % n);
                if (a != b) {
                    visit(std::min(a, b), std::max(a, b));
                }
            }
        }
    };
    std::vector<vtkIdType> start(static_cast<std::size_t>(pointCount) + 1, 0);
    forEachEdge([&](vtkIdType low, vtkIdType) { ++start[static_cast<std::size_t>(low) + 1]; });
    for (std::size_t i = 1; i < start.size(); ++i) {
        start[i] += start[i - 1];
    }
    std::vector<vtkIdType> high(static_cast<std::size_t>(start.back()));
    std::vector<vtkIdType> fill(start.begin(), start.end() - 1);
    forEachEdge([&](vtkIdType low, vtkIdType h) { high[static_cast<std::size_t>(fill[low]++)] = h; });
    std::vector<char> onBorder(static_cast<std::size_t>(pointCount), 0);
    for (vtkIdType low = 0; low < pointCount; ++low) {
        const auto first = high.begin() + start[low];
        const auto last = high.begin() + start[low + 1];
        std::sort(first, last);
        for (auto it = first; it != last;) {
            auto next = it + 1;
            while (next != last && *next == *it) {
                ++next;
            }
            if (next - it == 1) {
                onBorder[static_cast<std::size_t>(low)] = 1;
                onBorder[static_cast<std::size_t>(*it)] = 1;
            }
            it = next;
        }
    }
    for (vtkIdType id = 0; id < pointCount; ++id) {
        if (onBorder[static_cast<std::size_t>(id)]) {
            ids.push_back(id);
        }
    }
    return ids;
}

void refineNormalsWith(vtkPolyData* polydata, std::vector<PatternPoint>& openings, double radius,
                       vtkStaticPointLocator* locator)
{
    vtkNew<vtkIdList> near;
    for (PatternPoint& opening : openings) {
        locator->FindPointsWithinRadius(radius, opening.position, near);
        const vtkIdType count = near->GetNumberOfIds();
        if (count <= 2) {
            continue;
        }
        Vec3 mean{0.0, 0.0, 0.0};
        for (vtkIdType j = 0; j < count; ++j) {
            mean = mean + pointOf(polydata->GetPoints(), near->GetId(j));
        }
        mean = mean * (1.0 / static_cast<double>(count));
        double rows[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        for (vtkIdType j = 0; j < count; ++j) {
            const Vec3 d = pointOf(polydata->GetPoints(), near->GetId(j)) - mean;
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    rows[r][c] += d[r] * d[c];
                }
            }
        }
        double vectors[3][3];
        double values[3];
        double* a[3] = {rows[0], rows[1], rows[2]};
        double* v[3] = {vectors[0], vectors[1], vectors[2]};
        if (vtkMath::Jacobi(a, values, v) == 0) {
            continue;
        }
        Vec3 fitted{vectors[0][2], vectors[1][2], vectors[2][2]};
        if (core::length(fitted) < 1e-9) {
            continue;
        }
        fitted = core::normalized(fitted);
        const Vec3 old{opening.normal[0], opening.normal[1], opening.normal[2]};
        if (core::dot(fitted, old) < 0.0) {
            fitted = -1.0 * fitted;
        }
        if (core::dot(fitted, old) >= 0.5) {
            std::copy(fitted.begin(), fitted.end(), opening.normal);
        }
    }
}

} // namespace

std::vector<vtkIdType> boundaryPointIds(vtkPolyData* polydata)
{
    if (!polydata || !polydata->GetPoints() || polydata->GetNumberOfPoints() == 0) {
        return {};
    }
    return openEdgePoints(polydata);
}

void refineNormals(vtkPolyData* polydata, std::vector<PatternPoint>& openings, double radius)
{
    if (!polydata || !polydata->GetPoints() || openings.empty() || radius <= 0.0) {
        return;
    }
    refineNormalsWith(polydata, openings, radius, pointLocator(polydata));
}

std::vector<PatternPoint> layoutOpenings(vtkPolyData* input, const std::vector<vtkIdType>& allowedIds,
                                         const OpeningLayoutParams& params, const std::function<void(int)>& progress,
                                         const std::atomic<bool>* stop)
{
    const auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    const auto stopped = [stop]() { return stop && stop->load(); };
    if (!input) {
        return {};
    }
    const vtkSmartPointer<vtkPolyData> polydata = withPointNormals(input);
    vtkPoints* points = polydata ? polydata->GetPoints() : nullptr;
    if (!points) {
        return {};
    }
    vtkDataArray* normals = polydata->GetPointData() ? polydata->GetPointData()->GetNormals() : nullptr;
    std::vector<vtkIdType> candidates = allowedIds;
    if (candidates.empty()) {
        candidates.resize(static_cast<std::size_t>(points->GetNumberOfPoints()));
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            candidates[i] = static_cast<vtkIdType>(i);
        }
    }
    report(5);
    if (stopped()) {
        return {};
    }
    vtkSmartPointer<vtkPolyData> border;
    vtkNew<vtkStaticPointLocator> borderLocator;
    if (params.borderOffset > 0.0) {
        border = vtkSmartPointer<vtkPolyData>::New();
        auto borderPoints = vtkSmartPointer<vtkPoints>::New();
        borderPoints->SetDataTypeToDouble();
        for (const vtkIdType id : openEdgePoints(polydata)) {
            borderPoints->InsertNextPoint(points->GetPoint(id));
        }
        border->SetPoints(borderPoints);
        if (borderPoints->GetNumberOfPoints() > 0) {
            borderLocator->SetDataSet(border);
            borderLocator->BuildLocator();
        } else {
            border = nullptr;
        }
    }
    report(15);
    if (stopped()) {
        return {};
    }
    std::mt19937 generator(42);
    shuffleCandidates(candidates, generator);

    const double m = std::max(params.halfWidth, params.halfHeight);
    const double gapReach = 2.0 * m + params.spacing;
    const double borderReach = m + params.borderOffset;
    const std::size_t count = candidates.size();
    const std::size_t interval = std::max<std::size_t>(1, count / 50);
    int lastReported = 15;

    std::vector<PatternPoint> openings;
    std::vector<Frame> frames;
    OpeningGrid grid(gapReach);
    vtkNew<vtkIdList> nearBorder;
    for (std::size_t j = 0; j < count; ++j) {
        if (j % interval == 0) {
            if (stopped()) {
                return {};
            }
            const int percent = 15 + static_cast<int>(80.0 * static_cast<double>(j) / static_cast<double>(count));
            if (percent > lastReported) {
                report(percent);
                lastReported = percent;
            }
        }
        const vtkIdType id = candidates[j];
        if (id < 0 || id >= points->GetNumberOfPoints()) {
            continue;
        }
        const Vec3 c = pointOf(points, id);
        Vec3 n{0.0, 0.0, 1.0};
        if (normals) {
            Vec3 raw{};
            normals->GetTuple(id, raw.data());
            if (core::length(raw) > 1e-9) {
                n = core::normalized(raw);
            }
        }
        const Frame frame = frameOf(n);

        const bool tooClose = grid.anyNear(c, [&](std::size_t index) {
            const PatternPoint& q = openings[index];
            const Vec3 qc{q.position[0], q.position[1], q.position[2]};
            const Vec3 toQ = qc - c;
            const double d2 = core::dot(toQ, toQ);
            if (d2 < 1e-18) {
                return true;
            }
            if (d2 >= gapReach * gapReach) {
                return false;
            }
            const double distance = std::sqrt(d2);
            const double a = reach(frame, toQ, params);
            const double b = reach(frames[index], -1.0 * toQ, params);
            return params.spacing > distance - a - b;
        });
        if (tooClose) {
            continue;
        }
        // Both tests only reject, so their order does not change the layout; the gap test is
        // the cheaper one and rejects most candidates.
        if (border) {
            borderLocator->FindPointsWithinRadius(borderReach, c.data(), nearBorder);
            bool rejected = false;
            for (vtkIdType k = 0; k < nearBorder->GetNumberOfIds() && !rejected; ++k) {
                const Vec3 d = pointOf(border->GetPoints(), nearBorder->GetId(k)) - c;
                const double d2 = core::dot(d, d);
                if (d2 >= borderReach * borderReach) {
                    continue;
                }
                rejected = params.borderOffset > std::sqrt(d2) - reach(frame, d, params);
            }
            if (rejected) {
                continue;
            }
        }

        PatternPoint opening;
        std::copy(c.begin(), c.end(), opening.position);
        std::copy(n.begin(), n.end(), opening.normal);
        opening.radius = -1.0;
        grid.add(c, openings.size());
        openings.push_back(opening);
        frames.push_back(frame);
    }
    if (m > 0.0 && !openings.empty()) {
        if (stopped()) {
            return {};
        }
        refineNormalsWith(polydata, openings, m, pointLocator(polydata));
    }
    report(95);
    return openings;
}

} // namespace fendral::tools::splint
