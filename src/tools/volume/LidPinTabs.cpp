/*
 * Builds pin and socket solids at places along the lid cut where the surrounding shell can carry
 * them. composeVoxelVolume takes sites from selectBridgeSites, derives a local frame at each,
 * samples the shell into a height grid through probeSurfaceHeight, and hands both to
 * buildPinTabSolid once per side. The solid is modelled in local coordinates as a distance field,
 * negative inside, and moved into the world only after contouring. The height grid is filled in
 * one function and read in another, so both must agree on its origin and step.
 */
#include "tools/volume/LidPinTabs.h"

#include "core/geometry/Vec3.h"

#include <vtkAbstractCellLocator.h>
#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools {

namespace volume {

namespace {

using Vec = core::Vec3;

constexpr double kSiteStep = 0.5;
constexpr double kEndClearance = 5.0;
constexpr double kSeatClearance = 13.0;
constexpr double kSiteSpacing = 25.0;
// buildPinTabSolid has a fixed sample count along u that fits this spacing, so the two change
// together.
constexpr double kVoxel = 0.15;
// The tab's base dips this far below the probed surface, so that tab and shell overlap rather than
// merely touch.
constexpr double kSinkDepth = 0.6;
constexpr float kOnSurface = 1e-4f;

// A vector no longer than the threshold becomes zero instead of being divided by a near-zero
// length.
Vec unit(const Vec& a, double degenerate = 1e-12)
{
    const double l = core::length(a);
    return l <= degenerate ? Vec{0, 0, 0} : Vec{a[0] / l, a[1] / l, a[2] / l};
}

// Signed distance to a box with edges rounded at radius 1, centred at u = 0 and reaching 3 to
// either side. Each q measures from a core box shrunk by 1, and the final subtraction grows it
// back: on the face at u = 3, qx is 1, outside is 1 and the result 0. hv and hw need to be at
// least 1 for the faces to lie at those half sizes.
double roundedBox(double u, double v, double w, double cv, double hv, double cw, double hw)
{
    const double qx = std::abs(u) - 2.0;
    const double qy = std::abs(v - cv) - hv + 1.0;
    const double qz = std::abs(w - cw) - hw + 1.0;
    const double outside = core::length({std::max(qx, 0.0), std::max(qy, 0.0), std::max(qz, 0.0)});
    return outside + std::min(0.0, std::max({qx, qy, qz})) - 1.0;
}

// Rounding up and adding the starting sample puts the last one on or past the end: a range of 7
// gives 48 samples, the last at 47 x 0.15 = 7.05.
int samplesOver(double range)
{
    return static_cast<int>(std::ceil(range / kVoxel)) + 1;
}

} // namespace

std::vector<BridgeSite> selectBridgeSites(const std::vector<SeamPolyline>& seamPolylines,
                                          const std::vector<std::array<double, 3>>& seatPoints)
{
    std::vector<BridgeSite> candidates;
    for (std::size_t i = 0; i < seamPolylines.size(); ++i) {
        const SeamPolyline& line = seamPolylines[i];
        if (line.size() < 2) {
            continue;
        }
        std::vector<double> arc(line.size(), 0.0);
        for (std::size_t k = 1; k < line.size(); ++k) {
            arc[k] = arc[k - 1] + core::length((line[k] - line[k - 1]));
        }
        const double total = arc.back();
        // A line of exactly 10 mm still offers one candidate, at its middle; one of 12 mm offers
        // five, from 5 to 7.
        if (total - kEndClearance < kEndClearance) {
            continue;
        }
        std::size_t segment = 1;
        for (int step = 0;; ++step) {
            const double d = kEndClearance + kSiteStep * step;
            if (d > total - kEndClearance) {
                break;
            }
            // d only grows, so segment carries over from step to step and the line is walked once.
            while (segment + 1 < line.size() && arc[segment] < d) {
                ++segment;
            }
            const double segmentLength = arc[segment] - arc[segment - 1];
            // Nearly coincident points would make the division blow up, so the start of such a
            // stretch is used.
            const double f = segmentLength < 1e-9 ? 0.0 : (d - arc[segment - 1]) / segmentLength;
            const Vec position = (line[segment - 1] + f * (line[segment] - line[segment - 1]));
            // Without seat points this stays infinite, so every candidate passes and the stable
            // sort leaves them in polyline order.
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& seat : seatPoints) {
                nearest = std::min(nearest, core::length((position - seat)));
            }
            if (nearest >= kSeatClearance) {
                candidates.push_back({position, nearest, static_cast<std::int64_t>(i), d});
            }
        }
    }
    // The loop below is greedy: a site taken early blocks later ones closer than 25 mm, so this
    // order decides which survive. Ties keep polyline order, which makes the choice repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const BridgeSite& a, const BridgeSite& b) { return a.distanceToSeat < b.distanceToSeat; });
    std::vector<BridgeSite> taken;
    for (const BridgeSite& candidate : candidates) {
        const bool crowded = std::any_of(taken.begin(), taken.end(), [&](const BridgeSite& site) {
            return core::length((site.position - candidate.position)) < kSiteSpacing ||
                   (site.polylineIndex == candidate.polylineIndex &&
                    std::abs(site.arcLength - candidate.arcLength) < kSiteSpacing);
        });
        if (!crowded) {
            taken.push_back(candidate);
        }
    }
    return taken;
}

// direction must have unit length for the height to come out in millimetres.
SurfaceProbe probeSurfaceHeight(vtkAbstractCellLocator* locator, const double point[3], const double direction[3])
{
    SurfaceProbe probe;
    if (!locator) {
        return probe;
    }
    double start[3], end[3];
    for (int k = 0; k < 3; ++k) {
        start[k] = point[k] + 20.0 * direction[k];
        end[k] = point[k] - 10.0 * direction[k];
    }
    double t = 0.0;
    double x[3], pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    if (locator->IntersectWithLine(start, end, 1e-6, t, x, pcoords, subId, cellId)) {
        probe.hit = true;
        // t runs from 0 to 1 over the 30 mm segment: 0 is 20 above the point, 2/3 the point itself
        // and 1 is 10 below it.
        probe.height = 20.0 - 30.0 * t;
        probe.cellId = cellId;
    }
    return probe;
}

// Combines fields on the grid, where max intersects and min unites: the block, cut by the lowered
// shell, then joined with the pin or hollowed by the socket. The pin comes after the shell cut, so
// the cut does not trim it.
vtkSmartPointer<vtkPolyData> buildPinTabSolid(const PinTabParams& params, bool pinSide)
{
    if (params.heights.size() != static_cast<std::size_t>(kHeightRows * kHeightColumns)) {
        return nullptr;
    }
    const double g = params.halfGap;
    const double outerHalf = params.outerHalf;
    const double u0 = -4.0;
    // 55 samples at 0.15 reach from -4 to 4.1, which clears the block's sides at -3 and 3.
    const int nu = 55;
    // The grid has to reach past the solid or the iso-surface would be left open at its border:
    // here 1 mm behind the block and 0.6 beyond the pin's tip.
    const double v0 = pinSide ? -7.0 : 0.0;
    const double v1 = pinSide ? outerHalf + 0.6 : 7.0;
    const int nv = samplesOver(v1 - v0);
    // The shell cut removes what lies under the local height less 0.6, so with a floor of 0 the
    // grid starts at -1.6 and the solid at about -0.6.
    const double w0 = params.floor - 1.6;
    const int nw = samplesOver(params.top + 0.6 - w0);

    // The tab block: u within 3, w from below the shell to the top, v on its side of the cut.
    const double blockV0 = pinSide ? -6.0 : g;
    const double blockV1 = pinSide ? -g : 6.0;
    const double cv = 0.5 * (blockV0 + blockV1);
    const double hv = 0.5 * (blockV1 - blockV0);
    const double cw = 0.5 * (w0 + params.top);
    const double hw = 0.5 * (params.top - w0);

    vtkNew<vtkImageData> image;
    image->SetDimensions(nu, nv, nw);
    image->SetSpacing(kVoxel, kVoxel, kVoxel);
    image->SetOrigin(u0, v0, w0);
    vtkNew<vtkFloatArray> values;
    values->SetNumberOfTuples(static_cast<vtkIdType>(nu) * nv * nw);
    vtkIdType index = 0;
    // u runs fastest, then v, then w, which is the point order of vtkImageData, so index can
    // simply count up.
    for (int k = 0; k < nw; ++k) {
        const double w = w0 + k * kVoxel;
        for (int j = 0; j < nv; ++j) {
            const double v = v0 + j * kVoxel;
            // Nearest row of the height grid, whose first row lies at v = -7.5: v = -7 gives row
            // 2.
            const int row = std::clamp(static_cast<int>(std::lround((v + 7.5) / 0.25)), 0, kHeightRows - 1);
            for (int i = 0; i < nu; ++i) {
                const double u = u0 + i * kVoxel;
                double value = roundedBox(u, v, w, cv, hv, cw, hw);
                const int column = std::clamp(static_cast<int>(std::lround((u + 4.5) / 0.25)), 0, kHeightColumns - 1);
                const double height = params.heights[static_cast<std::size_t>(row * kHeightColumns + column)];
                // Only what lies above the shell lowered by the sink depth stays.
                value = std::isnan(height) ? std::max(value, 1.0) : std::max(value, height - kSinkDepth - w);
                const double radial = std::hypot(u, w - params.axisHeight);
                if (pinSide) {
                    // A cylinder along v from -2, on the block's side, to outerHalf. Over the last
                    // 0.4 its radius shrinks by the distance covered, from 0.9 to 0.5 at the tip
                    // with the default radius.
                    const double pin = std::max(
                        {radial - params.pinRadius + std::max(v - (outerHalf - 0.4), 0.0), v - outerHalf, -2.0 - v});
                    value = std::min(value, pin);
                } else {
                    // The mouth widens towards the cut: with the default radius it is 1.1 + 0.6 x
                    // 0.4 = 1.34 at v = g and narrows to 1.1 at g + 0.4. The bottom lies 0.4
                    // beyond the pin's tip.
                    const double hole = std::max({radial - params.socketRadius - 0.6 * std::max(g + 0.4 - v, 0.0),
                                                  v - (outerHalf + 0.4), -1.0 - v});
                    value = std::max(value, -hole);
                }
                // A sample exactly on the surface makes the iso-surface pass through a grid
                // node and leaves zero-area triangles there; a hair outside avoids them.
                float sample = static_cast<float>(value);
                if (std::abs(sample) < kOnSurface) {
                    sample = kOnSurface;
                }
                values->SetValue(index++, sample);
            }
        }
    }
    image->GetPointData()->SetScalars(values);

    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputData(image);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    vtkPolyData* local = contour->GetOutput();
    if (local->GetNumberOfCells() <= 49) {
        return nullptr;
    }
    // The frame from composeVoxelVolume is right-handed (tangent x seatNormal = surfaceNormal), so
    // this mapping moves the solid without mirroring it.
    vtkNew<vtkPoints> placed;
    placed->SetDataTypeToDouble();
    placed->SetNumberOfPoints(local->GetNumberOfPoints());
    for (vtkIdType p = 0; p < local->GetNumberOfPoints(); ++p) {
        double q[3];
        local->GetPoint(p, q);
        Vec world = (params.origin + q[0] * params.tangent);
        world = (world + q[1] * params.seatNormal);
        world = (world + q[2] * params.surfaceNormal);
        placed->SetPoint(p, world.data());
    }
    vtkNew<vtkPolyData> mapped;
    mapped->SetPoints(placed);
    mapped->SetPolys(local->GetPolys());
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mapped);
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    // Splitting would duplicate points along sharp edges and open the surface. The filter serves
    // to turn the triangles outwards; the point normals it adds are dropped below.
    normals->SplittingOff();
    normals->ComputeCellNormalsOff();
    normals->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(normals->GetOutput());
    result->GetPointData()->SetNormals(nullptr);
    return result;
}

VoxelTabSet composeVoxelVolume(vtkPolyData* solid, vtkAbstractCellLocator* locator,
                               const std::vector<SeamPolyline>& seamPolylines, const std::array<double, 3>& seatNormal,
                               double seatWidth, const std::vector<std::array<double, 3>>& seatPoints)
{
    VoxelTabSet result;
    if (!solid || !locator || seamPolylines.empty()) {
        return result;
    }
    double bounds[6];
    solid->GetBounds(bounds);
    const Vec centre{0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
    const Vec n = unit(seatNormal);
    // A cut 0.4 wide gives 0.3, which keeps each block 0.1 back from its edge of the cut.
    const double g = seatWidth / 2.0 + 0.1;
    vtkNew<vtkIdList> cellPoints;

    for (const BridgeSite& site : selectBridgeSites(seamPolylines, seatPoints)) {
        const Vec& s = site.position;
        const Vec r = unit((s - centre));

        Vec normalSum{0, 0, 0};
        // One ray on each side of the cut, so that both lids shape the tab's direction; a miss
        // adds nothing to the sum.
        for (double offset : {-1.5, 1.5}) {
            const Vec p = (s + offset * n);
            Vec start = (p + 20.0 * r);
            Vec end = (p + -10.0 * r);
            double t = 0.0, x[3], pcoords[3];
            int subId = 0;
            vtkIdType cellId = -1;
            if (!locator->IntersectWithLine(start.data(), end.data(), 1e-6, t, x, pcoords, subId, cellId)) {
                continue;
            }
            if (cellId >= 0) {
                solid->GetCellPoints(cellId, cellPoints);
            }
            if (cellId < 0 || cellPoints->GetNumberOfIds() < 3) {
                normalSum = (normalSum + r);
                continue;
            }
            Vec a, b, c;
            solid->GetPoint(cellPoints->GetId(0), a.data());
            solid->GetPoint(cellPoints->GetId(1), b.data());
            solid->GetPoint(cellPoints->GetId(2), c.data());
            Vec faceNormal = unit(core::cross((b - a), (c - a)));
            // Turned to the side of r, so the triangle's winding does not matter.
            if (core::dot(faceNormal, r) < 0) {
                faceNormal = {-faceNormal[0], -faceNormal[1], -faceNormal[2]};
            }
            normalSum = (normalSum + faceNormal);
        }
        // A single hit gives a squared length of 1 and passes. No hit, or two normals that nearly
        // cancel, falls back to the direction from the solid's centre.
        const Vec surfaceNormal = core::dot(normalSum, normalSum) > 0.25 ? unit(normalSum) : r;
        // Taking out the part along n makes the three axes perpendicular, which the distances in
        // buildPinTabSolid rely on.
        const Vec outward = unit((surfaceNormal + -core::dot(surfaceNormal, n) * n));
        const Vec tangent = unit(core::cross(n, outward));

        PinTabParams params;
        params.halfGap = g;
        params.outerHalf = g + 2.2;
        params.origin = s;
        params.tangent = tangent;
        params.seatNormal = n;
        params.surfaceNormal = outward;
        params.heights.assign(static_cast<std::size_t>(kHeightRows * kHeightColumns),
                              std::numeric_limits<double>::quiet_NaN());
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -std::numeric_limits<double>::infinity();
        bool bandComplete = true;
        for (int row = 0; row < kHeightRows; ++row) {
            const double v = -7.5 + 0.25 * row;
            for (int column = 0; column < kHeightColumns; ++column) {
                const double u = -4.5 + 0.25 * column;
                const Vec at = ((s + u * tangent) + v * n);
                const SurfaceProbe probe = probeSurfaceHeight(locator, at.data(), outward.data());
                // The footprint of the two blocks. Misses outside it, as in the gap of the cut,
                // leave NaN in the grid but do not reject the site.
                const bool inBand = std::abs(u) <= 3.0 && std::abs(v) >= g && std::abs(v) <= 6.0;
                if (probe.hit) {
                    params.heights[static_cast<std::size_t>(row * kHeightColumns + column)] = probe.height;
                    if (inBand) {
                        lowest = std::min(lowest, probe.height);
                        highest = std::max(highest, probe.height);
                    }
                } else if (inBand) {
                    bandComplete = false;
                }
            }
        }
        // Heights from -1 to 1.5 pass and give floor -1, top 5.5 and axis 3.5; heights from -1 to
        // 2.5 differ by 3.5 and the site is skipped.
        if (!bandComplete || !(highest - lowest <= 3.0)) {
            continue;
        }
        params.floor = lowest;
        params.top = highest + 4.0;
        params.axisHeight = highest + 2.0;
        vtkSmartPointer<vtkPolyData> pin = buildPinTabSolid(params, true);
        vtkSmartPointer<vtkPolyData> socket = buildPinTabSolid(params, false);
        // Tabs are added in pairs or not at all, which keeps the pin, socket order and twice
        // siteCount entries.
        if (pin && socket) {
            result.tabs.push_back(pin);
            result.tabs.push_back(socket);
            ++result.siteCount;
        }
    }
    return result;
}

} // namespace volume

} // namespace fendral::tools
