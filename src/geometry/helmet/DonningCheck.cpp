#include "geometry/helmet/DonningCheck.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/helmet/ShellTopology.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCutter.h>
#include <vtkDataSet.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace fendral::tools::helmet::validation {

namespace {

constexpr double kDonningOpeningAboveLowestMm = 3.0;
constexpr double kDonningOpeningAllowanceMm = 3.0;
constexpr double kDonningRingLevelStepMm = 3.0;
constexpr double kDonningRimFirstLevelMm = 2.0;
constexpr double kDonningRimLevelStepMm = 3.0;
constexpr double kDonningHeadBinMm = 2.0;
constexpr double kDonningClosedSlitMm = 3.0;
constexpr double kDonningMissingCutSlitMm = 1000.0;

struct DonningRange {
    double minX = 1e300;
    double maxX = -1e300;
    double minY = 1e300;
    double maxY = -1e300;
    double maxZ = -1e300;
    bool empty = true;

    void add(const double p[3])
    {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
        maxZ = std::max(maxZ, p[2]);
        empty = false;
    }
    double widthX() const { return maxX - minX; }
    double widthY() const { return maxY - minY; }
    double midX() const { return (minX + maxX) / 2; }
    double midY() const { return (minY + maxY) / 2; }
};

// x and y ranges and the highest z of the points at or above zMin.
DonningRange donningRangeAbove(vtkDataSet* head, double zMin)
{
    DonningRange range;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] >= zMin) {
            range.add(p);
        }
    }
    return range;
}

vtkSmartPointer<vtkPolyData> donningHorizontalCut(vtkPolyData* mesh, double x, double y, double z)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(x, y, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    return cutter->GetOutput();
}

double donningContourArea(const SliceContour& contour)
{
    double twice = 0.0;
    for (std::size_t k = 1; k < contour.points.size(); ++k) {
        const auto& p = contour.points[k - 1];
        const auto& q = contour.points[k];
        twice += p[0] * q[1] - p[1] * q[0];
    }
    return 0.5 * std::abs(twice);
}

bool donningAnyRingContains(const std::vector<SliceContour>& contours, double x, double y)
{
    return std::any_of(contours.begin(), contours.end(), [x, y](const SliceContour& contour) {
        return contour.closed && contourContainsPoint(contour, x, y);
    });
}

// The smallest distance between two points used by exactly one segment of the cut; 0 for a
// cut without two such ends (a closed ring).
double donningNarrowestGap(vtkPolyData* cut)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(cut);
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    clean->Update();
    vtkPolyData* cleaned = clean->GetOutput();
    std::vector<int> uses(static_cast<std::size_t>(cleaned->GetNumberOfPoints()), 0);
    for (vtkCellArray* cells : {cleaned->GetLines(), cleaned->GetPolys()}) {
        if (!cells) {
            continue;
        }
        fendral::mesh::forEachCell(cells, [&](vtkIdType size, const vtkIdType* ids) {
            for (vtkIdType k = 1; k < size; ++k) {
                ++uses[static_cast<std::size_t>(ids[k - 1])];
                ++uses[static_cast<std::size_t>(ids[k])];
            }
        });
    }
    std::vector<std::array<double, 3>> ends;
    for (std::size_t id = 0; id < uses.size(); ++id) {
        if (uses[id] == 1) {
            std::array<double, 3> p{};
            cleaned->GetPoint(static_cast<vtkIdType>(id), p.data());
            ends.push_back(p);
        }
    }
    if (ends.size() < 2) {
        return 0.0;
    }
    double gap = 1e300;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        for (std::size_t j = i + 1; j < ends.size(); ++j) {
            const double dx = ends[i][0] - ends[j][0];
            const double dy = ends[i][1] - ends[j][1];
            const double dz = ends[i][2] - ends[j][2];
            gap = std::min(gap, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    return gap;
}

// For each height first + step * k (k < count), the cells of the mesh (polygons and strips)
// whose height range contains it, on the mesh's own points: cutting one of these gives the
// same lines as cutting the whole mesh at that height, at a fraction of the cost.
std::vector<vtkSmartPointer<vtkPolyData>> donningCellsAcrossLevels(vtkPolyData* mesh, double first, double step,
                                                                   int count)
{
    std::vector<vtkSmartPointer<vtkPolyData>> levels;
    std::vector<vtkSmartPointer<vtkCellArray>> polys;
    std::vector<vtkSmartPointer<vtkCellArray>> strips;
    for (int k = 0; k < count; ++k) {
        polys.push_back(vtkSmartPointer<vtkCellArray>::New());
        strips.push_back(vtkSmartPointer<vtkCellArray>::New());
    }
    for (int kind = 0; kind < 2; ++kind) {
        vtkCellArray* cells = kind == 0 ? mesh->GetPolys() : mesh->GetStrips();
        if (!cells || cells->GetNumberOfCells() == 0) {
            continue;
        }
        fendral::mesh::forEachCell(cells, [&](vtkIdType size, const vtkIdType* ids) {
            double low = 1e300;
            double high = -1e300;
            for (vtkIdType j = 0; j < size; ++j) {
                const double z = mesh->GetPoint(ids[j])[2];
                low = std::min(low, z);
                high = std::max(high, z);
            }
            const int from = std::max(0, static_cast<int>(std::ceil((low - first) / step)) - 1);
            const int to = std::min(count - 1, static_cast<int>(std::floor((high - first) / step)) + 1);
            for (int k = from; k <= to; ++k) {
                const double z = first + step * k;
                if (low <= z && z <= high) {
                    (kind == 0 ? polys : strips)[static_cast<std::size_t>(k)]->InsertNextCell(size, ids);
                }
            }
        });
    }
    for (int k = 0; k < count; ++k) {
        auto level = vtkSmartPointer<vtkPolyData>::New();
        level->SetPoints(mesh->GetPoints());
        level->SetPolys(polys[static_cast<std::size_t>(k)]);
        level->SetStrips(strips[static_cast<std::size_t>(k)]);
        levels.push_back(level);
    }
    return levels;
}

// The lowest height at which the triangles' edges below it close a loop around the vertical
// axis through (x, y); infinity when none do up to maxZ. Vents break every horizontal cut of a
// wall without letting it spread: the material between them still goes round the head, which
// this finds where the cuts do not. The edges are joined in order of their upper end, each
// point keeping its angle about the axis lifted along the joins; an edge that closes a loop
// whose angles do not return to their start closes it around the axis. Cost: a sort of the
// edges.
double donningLowestLoopAroundAxis(vtkPolyData* mesh, double x, double y, double maxZ)
{
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    vtkCellArray* polys = mesh->GetPolys();
    if (pointCount == 0 || !polys) {
        return std::numeric_limits<double>::infinity();
    }
    std::vector<double> angle(static_cast<std::size_t>(pointCount));
    std::vector<double> height(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        angle[static_cast<std::size_t>(i)] = std::atan2(p[1] - y, p[0] - x);
        height[static_cast<std::size_t>(i)] = p[2];
    }
    struct Edge {
        double top;
        vtkIdType a;
        vtkIdType b;
    };
    std::vector<Edge> edges;
    edges.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()) * 3);
    fendral::mesh::forEachCell(polys, [&](vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType a = ids[k];
            const vtkIdType b = ids[(k + 1) % size];
            const double top = std::max(height[static_cast<std::size_t>(a)], height[static_cast<std::size_t>(b)]);
            if (a < b && top <= maxZ) {
                edges.push_back({top, a, b});
            }
        }
    });
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
    // Each point's lifted angle less its parent's; the roots carry their own angle.
    std::vector<vtkIdType> parent(static_cast<std::size_t>(pointCount));
    std::vector<double> offset(static_cast<std::size_t>(pointCount), 0.0);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        parent[static_cast<std::size_t>(i)] = i;
    }
    const auto root = [&](vtkIdType v, double& lifted) {
        lifted = 0.0;
        vtkIdType r = v;
        while (parent[static_cast<std::size_t>(r)] != r) {
            lifted += offset[static_cast<std::size_t>(r)];
            r = parent[static_cast<std::size_t>(r)];
        }
        // Path compression: every point on the way hangs from the root with its whole offset.
        double left = lifted;
        while (parent[static_cast<std::size_t>(v)] != r) {
            const vtkIdType next = parent[static_cast<std::size_t>(v)];
            const double own = offset[static_cast<std::size_t>(v)];
            parent[static_cast<std::size_t>(v)] = r;
            offset[static_cast<std::size_t>(v)] = left;
            left -= own;
            v = next;
        }
        return r;
    };
    constexpr double kPi = 3.14159265358979323846;
    for (const Edge& e : edges) {
        double turn = angle[static_cast<std::size_t>(e.b)] - angle[static_cast<std::size_t>(e.a)];
        turn -= 2.0 * kPi * std::round(turn / (2.0 * kPi));
        // An edge that turns a quarter round the axis passes next to it, where its angle says
        // nothing; a wall round a head has none.
        if (std::abs(turn) > kPi / 2.0) {
            continue;
        }
        double liftedA = 0.0;
        double liftedB = 0.0;
        const vtkIdType ra = root(e.a, liftedA);
        const vtkIdType rb = root(e.b, liftedB);
        if (ra != rb) {
            parent[static_cast<std::size_t>(rb)] = ra;
            offset[static_cast<std::size_t>(rb)] = liftedA + turn - liftedB;
        } else if (std::abs(liftedA + turn - liftedB) > kPi) {
            return e.top;
        }
    }
    return std::numeric_limits<double>::infinity();
}

} // namespace

std::vector<SliceContour> sliceContoursAtHeight(vtkPolyData* mesh, double z)
{
    std::vector<SliceContour> contours;
    if (!mesh || mesh->GetNumberOfCells() == 0) {
        return contours;
    }
    auto cut = donningHorizontalCut(mesh, 0.0, 0.0, z);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputData(cut);
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    if (!lines->GetLines()) {
        return contours;
    }
    fendral::mesh::forEachCell(lines->GetLines(), [&](vtkIdType size, const vtkIdType* ids) {
        if (size <= 2) {
            return;
        }
        SliceContour contour;
        contour.points.reserve(static_cast<std::size_t>(size));
        for (vtkIdType k = 0; k < size; ++k) {
            std::array<double, 3> p{};
            lines->GetPoint(ids[k], p.data());
            contour.points.push_back(p);
        }
        contour.closed = ids[size - 1] == ids[0];
        contours.push_back(std::move(contour));
    });
    return contours;
}

bool contourContainsPoint(const SliceContour& contour, double x, double y)
{
    int winding = 0;
    for (std::size_t k = 1; k < contour.points.size(); ++k) {
        const auto& p = contour.points[k - 1];
        const auto& q = contour.points[k];
        const double s = (p[0] - x) * (q[1] - y) - (q[0] - x) * (p[1] - y);
        if (p[1] <= y && y < q[1] && s > 0.0) {
            ++winding;
        } else if (q[1] <= y && y < p[1] && s < 0.0) {
            --winding;
        }
    }
    return winding != 0;
}

void checkOpeningDonning(const OrientedShellMesh& oriented, vtkPolyData* head, ShellCheckFigures& checks)
{
    vtkPolyData* mesh = oriented.mesh;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !head) {
        return;
    }
    double bounds[6];
    mesh->GetBounds(bounds);
    const double z0 = bounds[4] + kDonningOpeningAboveLowestMm;
    const DonningRange headRange = donningRangeAbove(head, z0);
    if (headRange.empty) {
        return;
    }
    const double cx = headRange.midX();
    const double cy = headRange.midY();

    const std::vector<SliceContour> contours = sliceContoursAtHeight(mesh, z0);
    const SliceContour* opening = nullptr;
    double openingArea = 0.0;
    for (const SliceContour& contour : contours) {
        if (!contour.closed || !contourContainsPoint(contour, cx, cy)) {
            continue;
        }
        const double area = donningContourArea(contour);
        if (!opening || area < openingArea) {
            opening = &contour;
            openingArea = area;
        }
    }
    checks.donningChecked = true;
    // Without a ring around the head at the opening level the opening has no width: the head
    // passes only if the shell is split at every level above.
    double openingWidthX = 0.0;
    double openingWidthY = 0.0;
    if (opening) {
        DonningRange openingRange;
        for (const auto& p : opening->points) {
            openingRange.add(p.data());
        }
        openingWidthX = openingRange.widthX();
        openingWidthY = openingRange.widthY();
    }
    const double dx = headRange.widthX() - openingWidthX - kDonningOpeningAllowanceMm;
    const double dy = headRange.widthY() - openingWidthY - kDonningOpeningAllowanceMm;
    checks.donningUndercutMm = std::max({0.0, dx, dy});
    if (checks.donningUndercutMm == 0.0) {
        return;
    }

    int levelCount = 0;
    while (z0 + kDonningRingLevelStepMm * levelCount <= headRange.maxZ + 1e-6) {
        ++levelCount;
    }
    const auto levels = donningCellsAcrossLevels(mesh, z0, kDonningRingLevelStepMm, levelCount);
    // A level encircles the head when its cut holds a ring around it or when the wall below it
    // already goes round (vents may break every cut of an unsplit wall).
    const double loopFrom = donningLowestLoopAroundAxis(mesh, cx, cy, headRange.maxZ + 1e-6);
    std::int32_t ringLevels = 0;
    for (int level = 0; level < levelCount; ++level) {
        const double z = z0 + kDonningRingLevelStepMm * level;
        if (z >= loopFrom ||
            donningAnyRingContains(sliceContoursAtHeight(levels[static_cast<std::size_t>(level)], z), cx, cy)) {
            ++ringLevels;
        }
    }
    checks.closedRingLevels = ringLevels;
    checks.donningOk = ringLevels == 0;
    // A shell in parts at every level (the lid's front and back) has no ring the head must pass
    // through: no undercut, never the head's whole width against an opening it does not have.
    if (!opening && checks.donningOk) {
        checks.donningUndercutMm = 0.0;
    }
}

DonningAssessment assessDonningUndercut(vtkDataObject* headObject, vtkDataObject* rimObject, double toleranceMm)
{
    DonningAssessment result;
    auto* head = vtkDataSet::SafeDownCast(headObject);
    auto* rim = vtkPolyData::SafeDownCast(rimObject);
    if (!head || !rim || head->GetNumberOfPoints() == 0) {
        return result;
    }
    vtkSmartPointer<vtkPolyData> rimEdges = mesh::geom::edgeLinesByUse(rim, true, false);
    if (rimEdges->GetNumberOfPoints() < 8) {
        return result;
    }
    DonningRange openingRange;
    std::vector<double> rimHeights;
    rimHeights.reserve(static_cast<std::size_t>(rimEdges->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < rimEdges->GetNumberOfPoints(); ++i) {
        double p[3];
        rimEdges->GetPoint(i, p);
        openingRange.add(p);
        rimHeights.push_back(p[2]);
    }
    result.openingWidthXMm = openingRange.widthX();
    result.openingWidthYMm = openingRange.widthY();
    const double zr = geometry::head::quantile(std::move(rimHeights), 0.5);

    const DonningRange headRange = donningRangeAbove(head, zr);
    if (headRange.empty) {
        return result;
    }
    result.headWidthXMm = headRange.widthX();
    result.headWidthYMm = headRange.widthY();
    result.undercutMm = std::max({0.0, result.headWidthXMm - result.openingWidthXMm - toleranceMm,
                                  result.headWidthYMm - result.openingWidthYMm - toleranceMm});
    result.assessed = true;
    if (result.undercutMm == 0.0) {
        return result;
    }

    // The head's widest 2 mm band above the rim bounds the level scan.
    const auto binCount =
        std::max<std::size_t>(1, 1 + static_cast<std::size_t>((headRange.maxZ - zr) / kDonningHeadBinMm));
    std::vector<DonningRange> bins(binCount);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] >= zr) {
            bins[std::min(static_cast<std::size_t>((p[2] - zr) / kDonningHeadBinMm), binCount - 1)].add(p);
        }
    }
    std::optional<std::size_t> widest;
    for (std::size_t b = 0; b < binCount; ++b) {
        if (bins[b].empty) {
            continue;
        }
        if (!widest || bins[b].widthX() + bins[b].widthY() > bins[*widest].widthX() + bins[*widest].widthY()) {
            widest = b;
        }
    }
    const double widestHeight = zr + kDonningHeadBinMm * static_cast<double>(*widest) + 1.0;

    const double firstLevel = zr + kDonningRimFirstLevelMm;
    int levelCount = 1;
    while (firstLevel + kDonningRimLevelStepMm * levelCount <= widestHeight + 1e-6) {
        ++levelCount;
    }
    const auto levels = donningCellsAcrossLevels(rim, firstLevel, kDonningRimLevelStepMm, levelCount);
    double narrowest = 1e30;
    std::int32_t closedLevels = 0;
    for (int level = 0; level < levelCount; ++level) {
        const double z = firstLevel + kDonningRimLevelStepMm * level;
        auto cut = donningHorizontalCut(levels[static_cast<std::size_t>(level)], headRange.midX(), headRange.midY(), z);
        if (cut->GetNumberOfPoints() < 3) {
            narrowest = std::min(narrowest, kDonningMissingCutSlitMm);
            continue;
        }
        const double gap = donningNarrowestGap(cut);
        narrowest = std::min(narrowest, gap);
        if (gap < kDonningClosedSlitMm) {
            ++closedLevels;
        }
    }
    result.narrowestSlitMm = narrowest;
    result.closedRingLevels = closedLevels;
    result.openingVerified = closedLevels == 0;
    result.needsCut = closedLevels > 0;
    return result;
}

} // namespace fendral::tools::helmet::validation
