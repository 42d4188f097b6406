#include "tools/shellfeatures/lid/LidLockParts.h"

#include "core/geometry/Vec3.h"
#include "mesh/geom/OneThreadScope.h"
#include "tools/shellfeatures/lid/LidLockPartLoader.h"

#include <vtkAbstractCellLocator.h>
#include <vtkAppendPolyData.h>
#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticCellLocator.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace fendral::tools::shellfeatures {

namespace {

using core::cross;
using core::dot;

constexpr double kLockPi = 3.14159265358979323846;

// The height grid under a lock: columns along the seam, rows across it.
constexpr int kLockGridColumns = 75;
constexpr int kLockGridRows = 199;
constexpr double kLockGridStepMm = 0.3;
constexpr double kLockGridUStart = -11.0;
constexpr double kLockGridVStart = -30.6;
constexpr double kLockRayAboveMm = 30.0;
constexpr double kLockRayBelowMm = 25.0;

constexpr double kLockMaxTiltRad = 30.0 * kLockPi / 180.0;
constexpr int kLockTiltHalvings = 30;
constexpr double kLockLeastCoverage = 0.9;
constexpr double kLockMaxFillMm = 4.0;
constexpr double kLockNoValue = -1e30;

constexpr double kLockFillVoxelMm = 0.25;
constexpr double kLockFillHalfWidth = 7.0 + 4.0;
constexpr double kLockFillBelowSurfaceMm = 0.8;
constexpr double kLockFillMargin = 0.6;
constexpr int kLockFillFloorReach = 2; // grid cells: 0.6 mm

// The frame's normals are sampled up to about 25 mm from the seat point (16 mm across the
// seam, then 6 mm either way); the smoothed surface reaches well beyond that, so its held
// border stays out of their reach.
constexpr double kLockSeatReachMm = 40.0;
constexpr int kLockSeatSmoothingIterations = 20;
constexpr double kLockSeatSmoothingPassBand = 0.1;

LidPoint lockUnitOrZero(const LidPoint& v, double tolerance)
{
    const double l = core::length(v);
    return l > tolerance ? v * (1.0 / l) : LidPoint{0.0, 0.0, 0.0};
}

// The component of d across n, normalised (zero when it vanishes).
LidPoint lockProjectedOff(const LidPoint& d, const LidPoint& n)
{
    return lockUnitOrZero(d - n * dot(d, n), 1e-12);
}

LidPoint lockToWorld(const LidLockFrame& frame, double x, double y, double z)
{
    return frame.origin + frame.along * x + frame.across * y + frame.normal * z;
}

bool insideLockShape(const LidLockShape& shape, double u, double v)
{
    return roundedRectDistance(shape, u, v) <= 0.0;
}

struct LockHeightGrid {
    std::vector<double> heights; // NaN where the surface was not hit

    static double u(int column) { return kLockGridUStart + kLockGridStepMm * column; }
    static double v(int row) { return kLockGridVStart + kLockGridStepMm * row; }
    double at(int column, int row) const { return heights[column + row * kLockGridColumns]; }

    // The value of the grid cell nearest to (x, y), clamped to the grid.
    double nearest(double x, double y) const
    {
        const int column =
            std::clamp(static_cast<int>(std::lround((x - kLockGridUStart) / kLockGridStepMm)), 0, kLockGridColumns - 1);
        const int row =
            std::clamp(static_cast<int>(std::lround((y - kLockGridVStart) / kLockGridStepMm)), 0, kLockGridRows - 1);
        return at(column, row);
    }

    // Each sampled cell lowered to the lowest sample within reach cells of it; cells not hit
    // stay NaN. A fill laid on this floor sinks into a narrow bump instead of opening round it.
    LockHeightGrid lowestAround(int reach) const
    {
        LockHeightGrid lowered = *this;
        for (int row = 0; row < kLockGridRows; ++row) {
            for (int column = 0; column < kLockGridColumns; ++column) {
                double& low = lowered.heights[column + row * kLockGridColumns];
                if (std::isnan(low)) {
                    continue;
                }
                for (int r = std::max(row - reach, 0); r <= std::min(row + reach, kLockGridRows - 1); ++r) {
                    for (int c = std::max(column - reach, 0); c <= std::min(column + reach, kLockGridColumns - 1);
                         ++c) {
                        const double h = at(c, r);
                        if (!std::isnan(h)) {
                            low = std::min(low, h);
                        }
                    }
                }
            }
        }
        return lowered;
    }

    // Bilinear between the four cells around (x, y), clamped to the grid; the nearest cell's
    // value where one of them was not hit.
    double interpolated(double x, double y) const
    {
        const double gu = std::clamp((x - kLockGridUStart) / kLockGridStepMm, 0.0, kLockGridColumns - 1.0);
        const double gv = std::clamp((y - kLockGridVStart) / kLockGridStepMm, 0.0, kLockGridRows - 1.0);
        const int c0 = std::min(static_cast<int>(gu), kLockGridColumns - 2);
        const int r0 = std::min(static_cast<int>(gv), kLockGridRows - 2);
        const double fu = gu - c0;
        const double fv = gv - r0;
        const double h00 = at(c0, r0);
        const double h10 = at(c0 + 1, r0);
        const double h01 = at(c0, r0 + 1);
        const double h11 = at(c0 + 1, r0 + 1);
        if (std::isnan(h00) || std::isnan(h10) || std::isnan(h01) || std::isnan(h11)) {
            return nearest(x, y);
        }
        return (1.0 - fv) * ((1.0 - fu) * h00 + fu * h10) + fv * ((1.0 - fu) * h01 + fu * h11);
    }
};

// Casts the grid's rays (from 30 mm above the frame plane to 25 mm below it, along -normal)
// against the triangles near the lock: each ray keeps its first hit from above. The rays are
// parallel, so each triangle is binned by its footprint in the frame plane and tested exactly
// against the rays under it; the answer does not depend on the order in which cells are met.
LockHeightGrid sampleLockHeights(const LidLockFrame& frame, vtkPolyData* mesh, double offsetMm)
{
    LockHeightGrid grid;
    grid.heights.assign(kLockGridColumns * kLockGridRows, std::numeric_limits<double>::quiet_NaN());

    const double uMax = LockHeightGrid::u(kLockGridColumns - 1);
    const double vMax = LockHeightGrid::v(kLockGridRows - 1);
    double window[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    for (double u : {kLockGridUStart, uMax}) {
        for (double v : {kLockGridVStart, vMax}) {
            for (double w : {-kLockRayBelowMm, kLockRayAboveMm}) {
                const LidPoint corner = lockToWorld(frame, u, v, w);
                for (int k = 0; k < 3; ++k) {
                    window[2 * k] = std::min(window[2 * k], corner[k] - 1e-6);
                    window[2 * k + 1] = std::max(window[2 * k + 1], corner[k] + 1e-6);
                }
            }
        }
    }
    struct LocalTriangle {
        double u[3];
        double v[3];
        double w[3];
    };
    std::vector<LidPoint> local;
    const auto toLocal = [&frame](const LidPoint& p) {
        const LidPoint d = p - frame.origin;
        return LidPoint{dot(d, frame.along), dot(d, frame.across), dot(d, frame.normal)};
    };
    std::vector<std::vector<LocalTriangle>> underRay(kLockGridColumns * kLockGridRows);
    // One pass over the faces: cheaper than asking a locator for the cells in a box, whose
    // answer is built with a unique-insert per cell.
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys) {
        return grid;
    }
    auto pointIds = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(pointIds);) {
        const vtkIdType count = pointIds->GetNumberOfIds();
        if (count < 3) {
            continue;
        }
        double lowCorner[3] = {1e300, 1e300, 1e300};
        double highCorner[3] = {-1e300, -1e300, -1e300};
        for (vtkIdType k = 0; k < count; ++k) {
            const double* p = mesh->GetPoint(pointIds->GetId(k));
            for (int axis = 0; axis < 3; ++axis) {
                lowCorner[axis] = std::min(lowCorner[axis], p[axis]);
                highCorner[axis] = std::max(highCorner[axis], p[axis]);
            }
        }
        if (highCorner[0] < window[0] || lowCorner[0] > window[1] || highCorner[1] < window[2] ||
            lowCorner[1] > window[3] || highCorner[2] < window[4] || lowCorner[2] > window[5]) {
            continue;
        }
        local.resize(static_cast<std::size_t>(count));
        for (vtkIdType k = 0; k < count; ++k) {
            LidPoint p;
            mesh->GetPoint(pointIds->GetId(k), p.data());
            local[static_cast<std::size_t>(k)] = toLocal(p);
        }
        for (vtkIdType k = 1; k + 1 < count; ++k) { // a fan over polygons
            const LidPoint& a = local[0];
            const LidPoint& b = local[static_cast<std::size_t>(k)];
            const LidPoint& c = local[static_cast<std::size_t>(k + 1)];
            const LocalTriangle triangle{{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}};
            const auto columnOf = [](double u) { return (u - kLockGridUStart) / kLockGridStepMm; };
            const auto rowOf = [](double v) { return (v - kLockGridVStart) / kLockGridStepMm; };
            const int c0 = std::max(0, static_cast<int>(std::ceil(columnOf(std::min({a[0], b[0], c[0]})) - 1e-9)));
            const int c1 = std::min(kLockGridColumns - 1,
                                    static_cast<int>(std::floor(columnOf(std::max({a[0], b[0], c[0]})) + 1e-9)));
            const int r0 = std::max(0, static_cast<int>(std::ceil(rowOf(std::min({a[1], b[1], c[1]})) - 1e-9)));
            const int r1 =
                std::min(kLockGridRows - 1, static_cast<int>(std::floor(rowOf(std::max({a[1], b[1], c[1]})) + 1e-9)));
            for (int row = r0; row <= r1; ++row) {
                for (int column = c0; column <= c1; ++column) {
                    underRay[column + row * kLockGridColumns].push_back(triangle);
                }
            }
        }
    }

    for (int row = 0; row < kLockGridRows; ++row) {
        for (int column = 0; column < kLockGridColumns; ++column) {
            const double u = LockHeightGrid::u(column);
            const double v = LockHeightGrid::v(row);
            double highest = -std::numeric_limits<double>::infinity();
            for (const LocalTriangle& t : underRay[column + row * kLockGridColumns]) {
                const double det = (t.u[1] - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (t.v[1] - t.v[0]);
                if (std::abs(det) < 1e-14) {
                    continue; // seen edge-on: the ray grazes it
                }
                const double b1 = ((u - t.u[0]) * (t.v[2] - t.v[0]) - (t.u[2] - t.u[0]) * (v - t.v[0])) / det;
                const double b2 = ((t.u[1] - t.u[0]) * (v - t.v[0]) - (u - t.u[0]) * (t.v[1] - t.v[0])) / det;
                const double b0 = 1.0 - b1 - b2;
                const double tolerance = 1e-9;
                if (b0 < -tolerance || b1 < -tolerance || b2 < -tolerance) {
                    continue;
                }
                const double w = b0 * t.w[0] + b1 * t.w[1] + b2 * t.w[2];
                if (w <= kLockRayAboveMm + 1e-6 && w >= -kLockRayBelowMm - 1e-6) {
                    highest = std::max(highest, w);
                }
            }
            if (std::isfinite(highest)) {
                grid.heights[column + row * kLockGridColumns] = highest + offsetMm;
            }
        }
    }
    return grid;
}

// The keeper plate footprint test at a grid position, undoing the keeper's tilt.
double untiltedV(double v, double tiltRad)
{
    return (v - kLidKeeperHingeZ * std::sin(tiltRad)) / std::cos(tiltRad);
}

struct LockFit {
    const LockHeightGrid& grid;

    // How far the surface reaches above the tilted keeper plate (the largest such value);
    // counts the keeper footprint's cells and those of them that hit the surface.
    double keeperPenetration(double tiltRad, double lift, int* cells = nullptr, int* hits = nullptr) const
    {
        double worst = kLockNoValue;
        for (int row = 0; row < kLockGridRows; ++row) {
            const double v = LockHeightGrid::v(row);
            const double vUntilted = untiltedV(v, tiltRad);
            const double plate = keeperTiltHeight(v, tiltRad);
            for (int column = 0; column < kLockGridColumns; ++column) {
                if (!insideLockShape(kLidKeeperPlateShape, LockHeightGrid::u(column), vUntilted)) {
                    continue;
                }
                if (cells) {
                    ++*cells;
                }
                const double h = grid.at(column, row);
                if (std::isnan(h)) {
                    continue;
                }
                if (hits) {
                    ++*hits;
                }
                worst = std::max(worst, h - lift - plate + 0.05);
            }
        }
        return worst;
    }

    // How far the surface reaches above the bridge between the key and the keeper.
    double bridgePenetration(double tiltRad, double lift) const
    {
        double worst = kLockNoValue;
        const double bridgeBottom = kLidKeeperHingeZ - 2.5 / std::cos(tiltRad) - 0.5;
        const double vLow = -16.0 * std::cos(tiltRad);
        for (int row = 0; row < kLockGridRows; ++row) {
            const double v = LockHeightGrid::v(row);
            if (v < vLow || v > -3.6) {
                continue;
            }
            for (int column = 0; column < kLockGridColumns; ++column) {
                const double h = grid.at(column, row);
                if (std::abs(LockHeightGrid::u(column)) > 3.6 || std::isnan(h)) {
                    continue;
                }
                worst = std::max(worst, h - lift - (std::tan(tiltRad) * v + bridgeBottom));
            }
        }
        return worst;
    }

    // The largest tilt in [0, 30 degrees] at which penetration stays <= 0, by bisection
    // keeping the lower end.
    template <typename Penetration> static double largestClearTilt(const Penetration& penetration)
    {
        if (penetration(kLockMaxTiltRad) <= 0.0) {
            return kLockMaxTiltRad;
        }
        double low = 0.0;
        double high = kLockMaxTiltRad;
        for (int i = 0; i < kLockTiltHalvings; ++i) {
            const double middle = 0.5 * (low + high);
            if (penetration(middle) <= 0.0) {
                low = middle;
            } else {
                high = middle;
            }
        }
        return low;
    }
};

enum class LockFillSide { Frame, Keeper };

// The lowest point of a lock-local part straight above (x, y) on a regular grid of columns
// (x = x0 + i * step, y = y0 + j * step, i fastest); NaN where no face of the part lies above.
std::vector<double> partUndersideHeights(vtkPolyData* part, double x0, double y0, double step, int nx, int ny)
{
    std::vector<double> lowest(static_cast<std::size_t>(nx) * ny, std::numeric_limits<double>::quiet_NaN());
    vtkCellArray* polys = part ? part->GetPolys() : nullptr;
    if (!polys) {
        return lowest;
    }
    auto pointIds = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(pointIds);) {
        const vtkIdType count = pointIds->GetNumberOfIds();
        for (vtkIdType k = 1; k + 1 < count; ++k) {
            LidPoint a;
            LidPoint b;
            LidPoint c;
            part->GetPoint(pointIds->GetId(0), a.data());
            part->GetPoint(pointIds->GetId(k), b.data());
            part->GetPoint(pointIds->GetId(k + 1), c.data());
            const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
            if (std::abs(det) < 1e-14) {
                continue; // a side wall, seen edge-on from below
            }
            const int i0 = std::max(0, static_cast<int>(std::ceil((std::min({a[0], b[0], c[0]}) - x0) / step)));
            const int i1 = std::min(nx - 1, static_cast<int>(std::floor((std::max({a[0], b[0], c[0]}) - x0) / step)));
            const int j0 = std::max(0, static_cast<int>(std::ceil((std::min({a[1], b[1], c[1]}) - y0) / step)));
            const int j1 = std::min(ny - 1, static_cast<int>(std::floor((std::max({a[1], b[1], c[1]}) - y0) / step)));
            for (int j = j0; j <= j1; ++j) {
                const double y = y0 + j * step;
                for (int i = i0; i <= i1; ++i) {
                    const double x = x0 + i * step;
                    const double b1 = ((x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1])) / det;
                    const double b2 = ((b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1])) / det;
                    if (b1 < -1e-9 || b2 < -1e-9 || b1 + b2 > 1.0 + 1e-9) {
                        continue;
                    }
                    const double z = a[2] + b1 * (b[2] - a[2]) + b2 * (c[2] - a[2]);
                    double& low = lowest[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nx];
                    if (std::isnan(low) || z < low) {
                        low = z;
                    }
                }
            }
        }
    }
    return lowest;
}

// How far a fill reaches into the plate above it: the fill and the plate share one joint over
// the whole underside.
constexpr double kLockFillIntoPlateMm = 0.5;

// The box of voxels a lock's fill is sampled in: across the plate's width, along it from vLo
// (4 mm beyond the plate either way), and from below the lowest surface sample there to just
// above the plate's bottom (into the keeper's plate under the keeper).
struct LockFillBox {
    double vLo = 0.0;
    double vHi = 0.0;
    double zLo = 0.0;
    double zHi = 0.0;
    int nx = 0;
    int ny = 0;
    int nz = 0;
};

// The fill's box, or none when no surface sample lies along the plate.
std::optional<LockFillBox> lockFillBox(bool frameSide, const LockHeightGrid& grid, double lift, double tiltRad)
{
    const double cosTilt = std::cos(tiltRad);
    LockFillBox box;
    box.vLo = frameSide ? kLidFramePlateShape.vMin - 4.0 : kLidKeeperPlateShape.vMin * cosTilt - 4.0;
    box.vHi = frameSide ? kLidFramePlateShape.vMax + 4.0 : kLidKeeperPlateShape.vMax * cosTilt + kLidKeeperHingeZ + 4.0;
    double hMin = std::numeric_limits<double>::infinity();
    for (int row = 0; row < kLockGridRows; ++row) {
        const double v = LockHeightGrid::v(row);
        if (v < box.vLo || v > box.vHi) {
            continue;
        }
        for (int column = 0; column < kLockGridColumns; ++column) {
            const double h = grid.at(column, row);
            if (!std::isnan(h)) {
                hMin = std::min(hMin, h);
            }
        }
    }
    if (!std::isfinite(hMin)) {
        return std::nullopt;
    }
    const double top = frameSide ? -0.5 : keeperTiltHeight(box.vHi, tiltRad) - 0.5;
    box.zLo = hMin - lift - kLockFillBelowSurfaceMm - kLockFillMargin;
    box.zHi = std::max(top, -0.5) + (frameSide ? 0.0 : 0.5 + kLockFillIntoPlateMm) + kLockFillMargin;
    box.nx = static_cast<int>(std::ceil(2.0 * kLockFillHalfWidth / kLockFillVoxelMm)) + 1;
    box.ny = static_cast<int>(std::ceil((box.vHi - box.vLo) / kLockFillVoxelMm)) + 1;
    box.nz = static_cast<int>(std::ceil((box.zHi - box.zLo) / kLockFillVoxelMm)) + 1;
    return box;
}

// Each column of the fill is one run of voxels (its floor follows the surface, its top the
// plate or the widened outline), so the fill has a tunnel exactly where its outline rings
// round a column left empty: where the outline, dropping 1.25 mm per mm, grazes a surface
// that falls away almost as fast, a bump poking through it. Such a column is filled from
// the outline's top down 0.6 mm: below the surface, under the bump, so the outer face of
// the united wall is the same.
constexpr double kLockFillPatchDepthMm = 0.6;

// The fill's field over its box, column by column: negative inside the fill. Records per column
// whether any voxel is inside and whether it may be patched (over the surface, off the seam).
struct LockFillColumns {
    bool frameSide = true;
    double lift = 0.0;
    double tiltRad = 0.0;
    double cosTilt = 1.0;
    double sinTilt = 0.0;
    LockFillBox box;
    LockHeightGrid floor;
    std::vector<double> underside;
    vtkSmartPointer<vtkFloatArray> values;
    std::vector<char> patchable;
    std::vector<char> filled;

    std::size_t column(int i, int j) const
    {
        return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * box.nx;
    }

    void fill(int i, int j, bool patch)
    {
        const double x = -kLockFillHalfWidth + i * kLockFillVoxelMm;
        const double y = box.vLo + j * kLockFillVoxelMm;
        const double h = floor.interpolated(x, y);
        double plateBottom = 0.0;
        double fillTop = -std::numeric_limits<double>::infinity();
        double ledge = std::numeric_limits<double>::infinity();
        double footprint = 0.0;
        double seamGap = 0.0;
        if (frameSide) {
            // The frame's base covers its whole outline, the key's slot included, 1 mm deep:
            // under it the fill meets the base everywhere. A fill lowered under the slot left a
            // gap in which the surface under the key (1 mm below the plate) touched the base by
            // itself, a second joint that made a tunnel through the united wall. Beyond the
            // outline, towards the seam, the fill stays low under the key's path.
            const bool underBase = insideLockShape(kLidFramePlateShape, x, y);
            plateBottom = !underBase && insideLockShape(kLidKeyShape, x, y) ? -1.2 : -0.5;
            footprint = roundedRectDistance(kLidFramePlateShape, x, y);
            seamGap = -3.6 - y;
        } else {
            const double nominal = keeperTiltHeight(y, tiltRad);
            plateBottom = nominal - 0.5;
            // Under the plate the fill rises into it (the notches in the underside at its sides
            // half-way up); round it, a ledge 0.4 mm wide reaches 0.2 mm up the plate's side, so
            // a bump that meets the plate's rim between the fill's voxels meets the fill too.
            // Left open, either was a second joint.
            const double under = underside[column(i, j)];
            footprint = roundedRectDistance(kLidKeeperPlateShape, x, (y - kLidKeeperHingeZ * sinTilt) / cosTilt);
            fillTop = !std::isnan(under) ? nominal + kLockFillIntoPlateMm : nominal + 0.2;
            ledge = footprint - 0.4;
            seamGap = y + 6.4;
        }
        const double top =
            footprint <= 0.0 || ledge <= 0.0 ? std::max(plateBottom, fillTop) : plateBottom - footprint / 0.8;
        const double bottom = patch ? top - kLockFillPatchDepthMm : h - lift - kLockFillBelowSurfaceMm;
        bool any = false;
        for (int k = 0; k < box.nz; ++k) {
            const double z = box.zLo + k * kLockFillVoxelMm;
            // Samples on the image's border lie outside, so a fill wider than the image is cut
            // off there and stays closed.
            const bool border = i == 0 || j == 0 || k == 0 || i == box.nx - 1 || j == box.ny - 1 || k == box.nz - 1;
            double value = 1.0;
            if (!std::isnan(h) && !border) {
                value = std::max({std::min(footprint - 0.8 * std::max(plateBottom - z, 0.0), ledge), bottom - z,
                                  z - std::max(plateBottom, fillTop), seamGap});
            }
            any = any || value < 0.0;
            values->SetValue(static_cast<vtkIdType>(i) +
                                 static_cast<vtkIdType>(box.nx) * (j + static_cast<vtkIdType>(box.ny) * k),
                             static_cast<float>(value));
        }
        filled[column(i, j)] = any ? 1 : 0;
        patchable[column(i, j)] = !std::isnan(h) && seamGap <= 0.0 ? 1 : 0;
    }
};

// The empty columns the image's border reaches through empty columns side by side.
std::vector<char> emptyColumnsReachingTheBorder(const std::vector<char>& filled, int nx, int ny)
{
    std::vector<char> open(filled.size(), 0);
    std::vector<std::pair<int, int>> stack;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) {
                stack.emplace_back(i, j);
            }
        }
    }
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        const std::size_t c = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * nx;
        if (i < 0 || j < 0 || i >= nx || j >= ny || open[c] || filled[c]) {
            continue;
        }
        open[c] = 1;
        stack.emplace_back(i + 1, j);
        stack.emplace_back(i - 1, j);
        stack.emplace_back(i, j + 1);
        stack.emplace_back(i, j - 1);
    }
    return open;
}

// The fill's surface from its field: its largest piece (where the surface dips just inside the
// widened outline, a crumb of fill comes loose from the rest; it holds nothing up, so only the
// piece under the plate is kept) placed in the lock's frame and wound consistently; null for a
// piece of fewer than 20 triangles.
vtkSmartPointer<vtkPolyData> lockFillSurface(vtkImageData* image, const LidLockFrame& frame, double lift)
{
    auto surface = vtkSmartPointer<vtkFlyingEdges3D>::New();
    surface->SetInputData(image);
    surface->SetValue(0, 0.0);
    surface->ComputeNormalsOff();
    surface->ComputeGradientsOff();
    surface->ComputeScalarsOff();
    auto piece = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    piece->SetInputConnection(surface->GetOutputPort());
    piece->SetExtractionModeToLargestRegion();
    auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
    compact->SetInputConnection(piece->GetOutputPort());
    compact->PointMergingOff();
    compact->Update();
    if (compact->GetOutput()->GetNumberOfCells() < 20) {
        return nullptr;
    }
    auto local = vtkSmartPointer<vtkPolyData>::New();
    local->DeepCopy(compact->GetOutput());
    auto placed = placeInLockFrame(local, frame, lift);

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(placed);
    normals->SplittingOff(); // keeps the surface in one piece: no points doubled at creases
    normals->ConsistencyOn();
    normals->Update();
    auto fill = vtkSmartPointer<vtkPolyData>::New();
    fill->DeepCopy(normals->GetOutput());
    fill->GetPointData()->RemoveArray("Normals");
    return fill;
}

// The solid between the sampled surface (0.8 mm below its lowest sample within 0.6 mm) and a
// plate's bottom, widened by 0.8 mm for every millimetre below the plate and kept 1.4 mm off
// the seam: one closed piece without tunnels, or null when there is nothing to fill. Under the
// keeper (tilted, lock-local, given as plate) the fill rises 0.5 mm into the plate wherever the
// plate lies above it: the keeper's underside is flat but for a nub, and a fill stopping 0.5 mm
// short of it met the plate at the nub alone, so a spot where the plate rested on the surface
// directly was a second joint and made a tunnel through the united wall.
vtkSmartPointer<vtkPolyData> buildLockFill(LockFillSide side, const LockHeightGrid& grid, const LidLockFrame& frame,
                                           double lift, double tiltRad, vtkPolyData* plate)
{
    const bool frameSide = side == LockFillSide::Frame;
    const std::optional<LockFillBox> box = lockFillBox(frameSide, grid, lift, tiltRad);
    if (!box) {
        return nullptr;
    }
    const int nx = box->nx;
    const int ny = box->ny;
    const int nz = box->nz;
    LockFillColumns columns;
    columns.frameSide = frameSide;
    columns.lift = lift;
    columns.tiltRad = tiltRad;
    columns.cosTilt = std::cos(tiltRad);
    columns.sinTilt = std::sin(tiltRad);
    columns.box = *box;
    columns.underside = frameSide
                            ? std::vector<double>{}
                            : partUndersideHeights(plate, -kLockFillHalfWidth, box->vLo, kLockFillVoxelMm, nx, ny);
    // The fill's floor follows the surface without the narrow bumps and steps of the
    // sampled cells: on a rough scan, the outline where the widened plate meets the surface
    // would otherwise ring round single bumps and leave tunnels through the fill.
    columns.floor = grid.lowestAround(kLockFillFloorReach);
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetSpacing(kLockFillVoxelMm, kLockFillVoxelMm, kLockFillVoxelMm);
    image->SetOrigin(-kLockFillHalfWidth, box->vLo, box->zLo);
    image->SetDimensions(nx, ny, nz);
    columns.values = vtkSmartPointer<vtkFloatArray>::New();
    columns.values->SetNumberOfTuples(static_cast<vtkIdType>(nx) * ny * nz);
    columns.patchable.assign(static_cast<std::size_t>(nx) * ny, 0);
    columns.filled.assign(static_cast<std::size_t>(nx) * ny, 0);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            columns.fill(i, j, false);
        }
    }
    const std::vector<char> open = emptyColumnsReachingTheBorder(columns.filled, nx, ny);
    for (int j = 1; j + 1 < ny; ++j) {
        for (int i = 1; i + 1 < nx; ++i) {
            const std::size_t c = columns.column(i, j);
            if (!open[c] && !columns.filled[c] && columns.patchable[c]) {
                columns.fill(i, j, true);
            }
        }
    }
    image->GetPointData()->SetScalars(columns.values);
    return lockFillSurface(image, frame, lift);
}

// The surface within kLockSeatReachMm of a seat point (every face with a corner that near),
// smoothed by a windowed sinc with its border held, and a locator over it; both null when no
// face is that near.
struct SmoothedSeatSurface {
    vtkSmartPointer<vtkPolyData> surface;
    vtkSmartPointer<vtkStaticCellLocator> locator;
};

SmoothedSeatSurface smoothedSeatSurface(vtkPolyData* mesh, const LidPoint& p)
{
    SmoothedSeatSurface seat;
    vtkCellArray* polys = mesh ? mesh->GetPolys() : nullptr;
    if (!polys) {
        return seat;
    }
    const double reach2 = kLockSeatReachMm * kLockSeatReachMm;
    auto near = vtkSmartPointer<vtkCellArray>::New();
    auto pointIds = vtkSmartPointer<vtkIdList>::New();
    for (polys->InitTraversal(); polys->GetNextCell(pointIds);) {
        for (vtkIdType k = 0; k < pointIds->GetNumberOfIds(); ++k) {
            LidPoint corner;
            mesh->GetPoint(pointIds->GetId(k), corner.data());
            const LidPoint d = corner - p;
            if (dot(d, d) <= reach2) {
                near->InsertNextCell(pointIds);
                break;
            }
        }
    }
    if (near->GetNumberOfCells() == 0) {
        return seat;
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(mesh->GetPoints());
    patch->SetPolys(near);
    auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
    compact->SetInputData(patch);
    compact->PointMergingOff(); // only drops the points no near face uses
    auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    sinc->SetInputConnection(compact->GetOutputPort());
    sinc->SetNumberOfIterations(kLockSeatSmoothingIterations);
    sinc->SetPassBand(kLockSeatSmoothingPassBand);
    sinc->NormalizeCoordinatesOn();
    sinc->NonManifoldSmoothingOn();
    sinc->FeatureEdgeSmoothingOff();
    sinc->BoundarySmoothingOff();
    sinc->Update();
    seat.surface = vtkSmartPointer<vtkPolyData>::New();
    seat.surface->DeepCopy(sinc->GetOutput());
    seat.locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    seat.locator->SetDataSet(seat.surface);
    // On one thread: a threaded build's answers at shared edges change with the number of cores.
    mesh::geom::runInOneThreadScope([&seat] { seat.locator->BuildLocator(); });
    return seat;
}

} // namespace

double roundedRectDistance(const LidLockShape& shape, double u, double v)
{
    const double qx = std::abs(u) - (shape.halfWidth - shape.cornerRadius);
    const double qy =
        std::abs(v - 0.5 * (shape.vMin + shape.vMax)) - (0.5 * (shape.vMax - shape.vMin) - shape.cornerRadius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - shape.cornerRadius;
}

double keeperTiltHeight(double v, double tiltRad)
{
    return (1.0 - std::cos(tiltRad)) * kLidKeeperHingeZ +
           std::tan(tiltRad) * (v - kLidKeeperHingeZ * std::sin(tiltRad));
}

LidPoint averagedSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& q,
                               const LidPoint& hint)
{
    if (!mesh || !locator) {
        return hint;
    }
    const LidPoint reference = std::abs(hint[2]) < 0.9 ? LidPoint{0.0, 0.0, 1.0} : LidPoint{1.0, 0.0, 0.0};
    const LidPoint t1 = lockUnitOrZero(cross(hint, reference), 1e-12);
    const LidPoint t2 = cross(hint, t1);
    LidPoint sum{0.0, 0.0, 0.0};
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            LidPoint sample = q + t1 * (3.0 * i) + t2 * (3.0 * j);
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double dist2 = 0.0;
            locator->FindClosestPoint(sample.data(), closest, cellId, subId, dist2);
            if (cellId < 0) {
                continue;
            }
            vtkCell* cell = mesh->GetCell(cellId);
            if (!cell || cell->GetNumberOfPoints() < 3) {
                sum = sum + hint;
                continue;
            }
            LidPoint a;
            LidPoint b;
            LidPoint c;
            mesh->GetPoint(cell->GetPointId(0), a.data());
            mesh->GetPoint(cell->GetPointId(1), b.data());
            mesh->GetPoint(cell->GetPointId(2), c.data());
            LidPoint n = lockUnitOrZero(cross(b - a, c - a), 1e-12);
            if (dot(n, hint) < 0.0) {
                n = n * -1.0;
            }
            sum = sum + n;
        }
    }
    const LidPoint average = lockUnitOrZero(sum, 0.0);
    return dot(average, average) > 0.5 ? average : hint;
}

namespace {

LidPoint boundsCentre(vtkPolyData* mesh)
{
    if (!mesh) {
        return {0.0, 0.0, 0.0};
    }
    double bounds[6];
    mesh->GetBounds(bounds);
    return {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
}

// The frame at p on the surface, the first normal turned away from centre.
LidLockFrame lockFrameFacingAway(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& centre,
                                 const LidPoint& p, const LidPoint& seamNormal)
{
    const LidPoint awayFromSeam = seamNormal * -1.0;
    const LidPoint hint = lockUnitOrZero(p - centre, 1e-12);
    const LidPoint firstNormal = averagedSurfaceNormal(mesh, locator, p, hint);
    const LidPoint p1 = p + lockProjectedOff(awayFromSeam, firstNormal) * 16.0;
    const LidPoint secondNormal = averagedSurfaceNormal(mesh, locator, p1, firstNormal);
    const LidPoint p2 = p + lockProjectedOff(awayFromSeam, secondNormal) * 16.0;

    LidLockFrame frame;
    frame.normal = averagedSurfaceNormal(mesh, locator, p2, secondNormal);
    frame.across = lockProjectedOff(awayFromSeam, frame.normal);
    frame.along = cross(frame.across, frame.normal);
    frame.origin = p + frame.across * 5.0;
    return frame;
}

} // namespace

LidLockFrame lockFrameAt(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& p,
                         const LidPoint& seamNormal)
{
    return lockFrameFacingAway(mesh, locator, boundsCentre(mesh), p, seamNormal);
}

LidLockFrame lockFrameOnSmoothedSurface(vtkPolyData* mesh, vtkAbstractCellLocator* locator, const LidPoint& p,
                                        const LidPoint& seamNormal)
{
    const SmoothedSeatSurface seat = smoothedSeatSurface(mesh, p);
    if (!seat.surface) {
        return lockFrameAt(mesh, locator, p, seamNormal);
    }
    return lockFrameFacingAway(seat.surface, seat.locator, boundsCentre(mesh), p, seamNormal);
}

LidLockResult buildLidLocks(const LidLockFrame& frame, vtkPolyData* mesh, vtkAbstractCellLocator* locator,
                            double offsetMm)
{
    return buildLidLocks(lidLockPartMeshes(), frame, mesh, locator, offsetMm);
}

LidLockResult buildLidLocks(const LidLockPartMeshes& parts, const LidLockFrame& frame, vtkPolyData* mesh,
                            vtkAbstractCellLocator* locator, double offsetMm)
{
    LidLockResult result;
    result.statusKey = "hsd_lid_status_auto_failed";
    if (!parts.frame || !parts.key || !parts.keeper) {
        result.statusKey = "hsd_lid_status_no_model";
        return result;
    }
    if (!mesh || !locator) {
        return result;
    }

    const LockHeightGrid grid = sampleLockHeights(frame, mesh, offsetMm);
    const LockFit fit{grid};

    int frameCells = 0;
    int frameHits = 0;
    double lowestUnderFrame = 1e30;
    double lift = kLockNoValue;
    for (int row = 0; row < kLockGridRows; ++row) {
        for (int column = 0; column < kLockGridColumns; ++column) {
            const double u = LockHeightGrid::u(column);
            const double v = LockHeightGrid::v(row);
            const bool underFrame = insideLockShape(kLidFramePlateShape, u, v);
            const bool underKey = insideLockShape(kLidKeyShape, u, v);
            const double h = grid.at(column, row);
            if (underFrame) {
                ++frameCells;
            }
            if (std::isnan(h)) {
                continue;
            }
            double clearance = 0.0;
            if (underFrame) {
                ++frameHits;
                lowestUnderFrame = std::min(lowestUnderFrame, h);
                clearance = underKey ? 1.0 : 0.05;
            } else if (underKey) {
                clearance = 1.0;
            } else {
                continue;
            }
            lift = std::max(lift, h + clearance);
        }
    }
    if (frameCells == 0 || kLockLeastCoverage * frameCells > frameHits || lift < -1e29) {
        result.statusKey = "hsd_lid_status_lock_off_edge";
        return result;
    }

    lift += std::max(fit.keeperPenetration(0.0, lift), 0.0);
    lift += std::max(fit.bridgePenetration(0.0, lift), 0.0);

    const double tiltBridge = LockFit::largestClearTilt([&](double t) { return fit.bridgePenetration(t, lift); });
    const double tiltKeeperClear = LockFit::largestClearTilt([&](double t) { return fit.keeperPenetration(t, lift); });
    const double tilt = std::min(tiltKeeperClear, tiltBridge);

    int keeperCells = 0;
    int keeperHits = 0;
    fit.keeperPenetration(tilt, lift, &keeperCells, &keeperHits);
    if (keeperCells == 0 || kLockLeastCoverage * keeperCells > keeperHits) {
        result.statusKey = "hsd_lid_status_lock_off_edge";
        return result;
    }

    double maxFill = lift - lowestUnderFrame;
    for (int row = 0; row < kLockGridRows; ++row) {
        const double v = LockHeightGrid::v(row);
        const double vUntilted = untiltedV(v, tilt);
        for (int column = 0; column < kLockGridColumns; ++column) {
            const double h = grid.at(column, row);
            if (std::isnan(h) || !insideLockShape(kLidKeeperPlateShape, LockHeightGrid::u(column), vUntilted)) {
                continue;
            }
            maxFill = std::max(maxFill, keeperTiltHeight(v, tilt) + lift - h);
        }
    }
    result.liftMm = lift;
    result.tiltDeg = tilt * 180.0 / kLockPi;
    result.maxFillMm = maxFill;
    if (maxFill > kLockMaxFillMm) {
        result.statusKey = "hsd_lid_status_lock_too_curved";
        return result;
    }

    result.frameMesh = placeInLockFrame(parts.frame, frame, lift);
    result.keyMesh = placeInLockFrame(parts.key, frame, lift);
    const vtkSmartPointer<vtkPolyData> tiltedKeeper = tiltKeeper(parts.keeper, tilt);
    result.keeperMesh = placeInLockFrame(tiltedKeeper, frame, lift);
    result.frameFill = buildLockFill(LockFillSide::Frame, grid, frame, lift, tilt, nullptr);
    result.keeperFill = buildLockFill(LockFillSide::Keeper, grid, frame, lift, tilt, tiltedKeeper);
    result.ok = true;
    result.statusKey.clear();
    return result;
}

vtkSmartPointer<vtkPolyData> appendLidParts(const LidLockResult& result)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    bool any = false;
    for (vtkPolyData* part : {result.frameMesh.Get(), result.keyMesh.Get(), result.keeperMesh.Get(),
                              result.frameFill.Get(), result.keeperFill.Get()}) {
        if (part && part->GetNumberOfCells() > 0) {
            append->AddInputData(part);
            any = true;
        }
    }
    if (!any) {
        return nullptr;
    }
    append->Update();
    auto parts = vtkSmartPointer<vtkPolyData>::New();
    parts->DeepCopy(append->GetOutput());
    return parts;
}

vtkSmartPointer<vtkPolyData> tiltKeeper(vtkPolyData* keeper, double tiltRad)
{
    if (!keeper || std::abs(tiltRad) < 1e-9) {
        return keeper;
    }
    auto tilted = vtkSmartPointer<vtkPolyData>::New();
    tilted->DeepCopy(keeper);
    vtkPoints* points = tilted->GetPoints();
    if (!points) {
        return tilted;
    }
    const double c = std::cos(tiltRad);
    const double s = std::sin(tiltRad);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double y = p[1];
        const double z = p[2] - kLidKeeperHingeZ;
        points->SetPoint(i, p[0], y * c - z * s, y * s + kLidKeeperHingeZ + z * c);
    }
    return tilted;
}

vtkSmartPointer<vtkPolyData> placeInLockFrame(vtkPolyData* mesh, const LidLockFrame& frame, double liftMm)
{
    if (!mesh) {
        return nullptr;
    }
    auto placed = vtkSmartPointer<vtkPolyData>::New();
    placed->DeepCopy(mesh);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const vtkIdType count = mesh->GetNumberOfPoints();
    points->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const LidPoint world = lockToWorld(frame, p[0], p[1], p[2] + liftMm);
        points->SetPoint(i, world.data());
    }
    placed->SetPoints(points);
    return placed;
}

} // namespace fendral::tools::shellfeatures
