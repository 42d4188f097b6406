#include "geometry/trimlines/HelmetLines.h"

#include "geometry/trimlines/LoopUntangling.h"
#include "geometry/trimlines/OpenRimHeights.h"
#include "mesh/geom/HeadFrame.h"
#include "mesh/geom/SurfaceCurves.h"

#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::geometry::trimlines {

namespace {

constexpr double kPi = 3.14159265358979323846;
// How far the line keeps above the surface's open rim: below that the cut would run along the
// border's triangles and remove a sliver instead of the part under the line.
constexpr double kRimClearanceMm = 6.0;
// Rim heights are taken this far to either side of an azimuth.
constexpr double kRimSpreadDeg = 3.0;

core::Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    const double* p = mesh->GetPoint(id);
    return {p[0], p[1], p[2]};
}

// Frame coordinates (side, front, height) of a world point.
core::Vec3 inFrame(const mesh::geom::AxisFrame& frame, const core::Vec3& p)
{
    const core::Vec3 d = p - frame.origin;
    return {core::dot(d, frame.side), core::dot(d, frame.front), core::dot(d, frame.up)};
}

vtkSmartPointer<vtkPolyData> largestRegion(vtkPolyData* mesh)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->Update();
    vtkPolyData* output = connectivity->GetOutput();
    if (!output || output->GetNumberOfPoints() < 100) {
        return mesh;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(output);
    return copy;
}

class SurfaceSnapper {
public:
    explicit SurfaceSnapper(vtkPolyData* surface)
    {
        locator_->SetDataSet(surface);
        locator_->BuildLocator();
    }
    core::Vec3 closest(const core::Vec3& p)
    {
        double out[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double dist2 = 0.0;
        locator_->FindClosestPoint(p.data(), out, cell_, cellId, subId, dist2);
        return cellId >= 0 ? core::Vec3{out[0], out[1], out[2]} : p;
    }

private:
    vtkSmartPointer<vtkStaticCellLocator> locator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
    vtkSmartPointer<vtkGenericCell> cell_ = vtkSmartPointer<vtkGenericCell>::New();
};

struct TabCut {
    const mesh::geom::AxisFrame& frame;
    SurfaceSnapper& snapper;
    double tabBottom;
    double angleStep;

    double height(const core::Vec3& p) const { return core::dot(p - frame.origin, frame.up); }

    // Down the surface towards the tab's bottom; stops where the surface goes no lower.
    std::vector<core::Vec3> descend(core::Vec3 p, double bottom) const
    {
        std::vector<core::Vec3> path;
        for (int step = 0; step < 40 && height(p) > bottom + 1.5; ++step) {
            const double drop = std::min(height(p) - bottom, 4.0);
            const core::Vec3 next = snapper.closest(p - frame.up * drop);
            if (height(p) - height(next) < 0.25) {
                break;
            }
            p = next;
            path.push_back(p);
        }
        return path;
    }

    void apply(std::vector<core::Vec3>& curve, double from, double to, double floor) const
    {
        const double bottom = std::max(tabBottom, floor);
        const double step = std::max(angleStep, 0.25);
        const long last = static_cast<long>(curve.size()) - 1;
        const long i0 = std::clamp(static_cast<long>(std::floor(from / step)), 0L, last);
        const long i1 = std::clamp(static_cast<long>(std::ceil(to / step)), 0L, last);
        if (i1 - i0 <= 1) {
            return;
        }
        const std::vector<core::Vec3> first = descend(curve[static_cast<std::size_t>(i0)], bottom);
        const std::vector<core::Vec3> second = descend(curve[static_cast<std::size_t>(i1)], bottom);
        if (first.empty() || second.empty()) {
            return;
        }
        std::vector<core::Vec3> replacement = first;
        const core::Vec3 a = first.back();
        const core::Vec3 b = second.back();
        for (int k = 1; k <= 6; ++k) {
            replacement.push_back(snapper.closest(a + (b - a) * (k / 7.0)));
        }
        replacement.insert(replacement.end(), second.rbegin(), second.rend());
        curve.erase(curve.begin() + i0 + 1, curve.begin() + i1);
        curve.insert(curve.begin() + i0 + 1, replacement.begin(), replacement.end());
    }
};

// Head centre: centroid of the points near the ears' midpoint, else the box centre.
core::Vec3 headCentreNearEars(vtkPolyData* mesh, const core::Vec3& left, const core::Vec3& right)
{
    const core::Vec3 mid = (left + right) * 0.5;
    const double reach = std::max(0.8 * core::distance(left, right), 40.0);
    core::Vec3 sum{};
    vtkIdType near = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const core::Vec3 p = pointOf(mesh, i);
        if (core::distance(p, mid) <= reach) {
            sum = sum + p;
            ++near;
        }
    }
    if (near >= 100) {
        return sum * (1.0 / static_cast<double>(near));
    }
    double b[6];
    mesh->GetBounds(b);
    return {(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
}

// Where the face is: the front marker, else opposite the back marker, else square to the ears
// away from the head's centre.
core::Vec3 frontOfHead(const TrimLandmarks& landmarks, const core::Vec3& centre)
{
    const core::Vec3 mid = (landmarks.leftEar + landmarks.rightEar) * 0.5;
    if (landmarks.hasFront) {
        return landmarks.front;
    }
    if (landmarks.hasBack) {
        return mid * 2.0 - landmarks.back;
    }
    const core::Vec3 e = mesh::geom::unitOrZero(landmarks.rightEar - landmarks.leftEar);
    const core::Vec3 toCentre = centre - mid;
    const core::Vec3 u = mesh::geom::unitOrZero(toCentre - e * core::dot(toCentre, e));
    return mid + core::cross(u, e) * 100.0;
}

// The head's frame from the ears and the front; a head tilted by 3 degrees or less keeps the
// scan's own axes.
mesh::geom::AxisFrame headFrameOf(const TrimLandmarks& landmarks, const core::Vec3& front, const core::Vec3& centre)
{
    mesh::geom::AxisFrame frame =
        mesh::geom::computeHeadFrame(landmarks.leftEar, landmarks.rightEar, front, centre, 15.0);
    const double tilt = std::max({mesh::geom::angleBetweenDeg(frame.side, {1.0, 0.0, 0.0}),
                                  mesh::geom::angleBetweenDeg(frame.front, {0.0, 1.0, 0.0}),
                                  mesh::geom::angleBetweenDeg(frame.up, {0.0, 0.0, 1.0})});
    if (tilt <= 3.0) {
        frame.side = {1.0, 0.0, 0.0};
        frame.front = {0.0, 1.0, 0.0};
        frame.up = {0.0, 0.0, 1.0};
    }
    return frame;
}

// The line's levels and axis in the head's frame: the ears' height, the axis the azimuths turn
// round, and the forehead's and the nape's heights scaled by the head's height above the ears.
struct HeadLevels {
    double earHeight = 0.0;
    double centreSide = 0.0;
    double centreFront = 0.0;
    double foreheadHeight = 0.0;
    double napeHeight = 0.0;
};

HeadLevels headLevelsOf(vtkPolyData* surface, const mesh::geom::AxisFrame& frame, const TrimLandmarks& landmarks,
                        const TrimParams& params)
{
    HeadLevels levels;
    const core::Vec3 leftF = inFrame(frame, landmarks.leftEar);
    const core::Vec3 rightF = inFrame(frame, landmarks.rightEar);
    levels.earHeight = (leftF[2] + rightF[2]) / 2.0;
    levels.centreSide = (leftF[0] + rightF[0]) / 2.0;
    levels.centreFront = (leftF[1] + rightF[1]) / 2.0;
    if (landmarks.hasFront && landmarks.hasBack) {
        const double markerMid = (inFrame(frame, landmarks.front)[1] + inFrame(frame, landmarks.back)[1]) / 2.0;
        levels.centreFront = (levels.centreFront + markerMid) / 2.0;
    }

    // Head size from the 99th percentile of the heights (partial selection).
    std::vector<double> heights(static_cast<std::size_t>(surface->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        heights[static_cast<std::size_t>(i)] = core::dot(pointOf(surface, i) - frame.origin, frame.up);
    }
    double crown = levels.earHeight;
    if (!heights.empty()) {
        const auto nth =
            heights.begin() + static_cast<long>(std::floor(0.99 * static_cast<double>(heights.size() - 1)));
        std::nth_element(heights.begin(), nth, heights.end());
        crown = std::max(*nth, levels.earHeight);
    }
    const double headHeight = std::max(crown - levels.earHeight, 1.0);
    const double scale = (headHeight < 40.0 || headHeight > 180.0) ? 1.0 : std::clamp(headHeight / 97.0, 0.8, 1.2);
    levels.foreheadHeight = levels.earHeight + scale * params.foreheadRise;
    levels.napeHeight = levels.earHeight + scale * params.napeRise;
    return levels;
}

// The widths of the line's pieces in degrees of azimuth: the ear notch's half width W, its
// walls' S, the front tab's T (0 without a tab) and the forehead's half width F.
struct NotchWidths {
    double W = 0.0;
    double S = 0.0;
    double T = 0.0;
    double F = 0.0;
    bool useTab = false;
};

NotchWidths notchWidthsOf(const TrimParams& params, double earAzimuth)
{
    NotchWidths w;
    w.W = params.earNotchWidth;
    w.S = std::min(w.W - 0.5, params.wallSteepness);
    w.T = params.frontTab > 0.5 ? 2.0 * std::max(params.frontTabWidth, 2.0) : 0.0;
    w.T = std::clamp(w.T, 0.0, std::max(earAzimuth - w.W - 2.0, 0.0));
    w.useTab = params.frontTab > 0.5 && w.T > 4.0;
    if (!w.useTab) {
        w.T = 0.0;
    }
    w.F = std::clamp(params.foreheadWidth, 0.0, std::max(earAzimuth - w.W - w.T - 1.0, 0.0));
    return w;
}

// The line's height round the head as (azimuth, height) pairs sorted by azimuth: the forehead,
// the nape and a notch over each ear.
std::vector<std::pair<double, double>> trimProfile(const HeadLevels& levels, const NotchWidths& w, double earAzimuth,
                                                   double earDip)
{
    std::vector<std::pair<double, double>> profile;
    if (w.F > 0.5) {
        profile.emplace_back(mesh::geom::wrapDegrees360(-w.F), levels.foreheadHeight);
        profile.emplace_back(w.F, levels.foreheadHeight);
    } else {
        profile.emplace_back(0.0, levels.foreheadHeight);
    }
    profile.emplace_back(180.0, levels.napeHeight);
    for (const double a : {earAzimuth, 360.0 - earAzimuth}) {
        profile.emplace_back(mesh::geom::wrapDegrees360(a - w.W), levels.earHeight);
        profile.emplace_back(mesh::geom::wrapDegrees360(a - w.W + w.S), levels.earHeight + earDip);
        profile.emplace_back(mesh::geom::wrapDegrees360(a + w.W - w.S), levels.earHeight + earDip);
        profile.emplace_back(mesh::geom::wrapDegrees360(a + w.W), levels.earHeight);
    }
    std::stable_sort(profile.begin(), profile.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return profile;
}

// The closed loop: untangled round the head's axis (a tab's walls may cross the line beside
// them; the cut needs a simple loop), then snapped and smoothed on the surface when asked and
// untangled again; the last point repeats the first.
std::vector<core::Vec3> closedSimpleLoop(std::vector<core::Vec3> curve, vtkPolyData* surface,
                                         const mesh::geom::AxisFrame& frame, const HeadLevels& levels,
                                         const TrimParams& params)
{
    curve = untangleAroundAxis(curve, frame, levels.centreSide, levels.centreFront);
    curve.push_back(curve.front());
    if (params.snapToSurface) {
        curve = mesh::geom::snapPolylineToSurface(curve, surface, params.smoothing, params.roundness);
        curve.pop_back();
        curve = untangleAroundAxis(curve, frame, levels.centreSide, levels.centreFront);
        curve.push_back(curve.front());
    }
    return curve;
}

} // namespace

HelmetLines HelmetLinesService::generateFromLandmarks(vtkPolyData* mesh, const TrimLandmarks& landmarks,
                                                      const TrimParams& params)
{
    HelmetLines lines;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !landmarks.hasLeftEar || !landmarks.hasRightEar) {
        return lines;
    }
    const core::Vec3 centre = headCentreNearEars(mesh, landmarks.leftEar, landmarks.rightEar);
    const core::Vec3 front = frontOfHead(landmarks, centre);
    const mesh::geom::AxisFrame frame = headFrameOf(landmarks, front, centre);
    vtkSmartPointer<vtkPolyData> surface = largestRegion(mesh);
    const HeadLevels levels = headLevelsOf(surface, frame, landmarks, params);

    const auto azimuthOf = [&levels](const core::Vec3& f) {
        return mesh::geom::wrapDegrees360(std::atan2(f[0] - levels.centreSide, f[1] - levels.centreFront) * 180.0 /
                                          kPi);
    };
    const double rightAzimuth = azimuthOf(inFrame(frame, landmarks.rightEar));
    const double leftAzimuth = azimuthOf(inFrame(frame, landmarks.leftEar));
    if (rightAzimuth < 45.0 || rightAzimuth > 135.0 || leftAzimuth < 225.0 || leftAzimuth > 315.0) {
        return lines;
    }
    const double earAzimuth = std::clamp(rightAzimuth, 60.0, 120.0);
    const NotchWidths w = notchWidthsOf(params, earAzimuth);
    const std::vector<std::pair<double, double>> profile = trimProfile(levels, w, earAzimuth, params.earDip);

    mesh::geom::CurveProjectionSettings settings;
    settings.angleStep = params.angleStep;
    settings.rayLengthFactor = params.rayLengthFactor;
    settings.closeLoop = false;
    // The line keeps clear of the open rim wherever the profile would take it lower.
    const OpenRimHeights rim = OpenRimHeights::of(surface, frame, levels.centreSide, levels.centreFront);
    const auto floorBetween = [&rim](double from, double to) {
        return rim.highestBetween(from, to, kRimSpreadDeg) + kRimClearanceMm;
    };
    std::vector<core::Vec3> curve = mesh::geom::projectCurveOnSurface(
        surface, frame, levels.centreSide, levels.centreFront,
        [&profile, &floorBetween](double azimuth) {
            return std::max(mesh::geom::interpolatePeriodicProfile(azimuth, profile), floorBetween(azimuth, azimuth));
        },
        settings);
    if (curve.size() < 8) {
        return lines;
    }

    if (w.useTab) {
        SurfaceSnapper snapper(surface);
        const TabCut tab{frame, snapper, levels.earHeight - params.frontTab, params.angleStep};
        const double leftPocket = 360.0 - earAzimuth;
        // The later window first: the earlier one's indices stay valid.
        tab.apply(curve, leftPocket + w.W, leftPocket + w.W + w.T,
                  floorBetween(leftPocket + w.W, leftPocket + w.W + w.T));
        tab.apply(curve, earAzimuth - w.W - w.T, earAzimuth - w.W,
                  floorBetween(earAzimuth - w.W - w.T, earAzimuth - w.W));
    }
    curve = closedSimpleLoop(std::move(curve), surface, frame, levels, params);
    lines.ok = curve.size() > 8;
    if (lines.ok) {
        lines.points = std::move(curve);
    }
    return lines;
}

CrownCircle computeCrownCircle(vtkPolyData* mesh, const std::vector<core::Vec3>& loop, double heightFraction)
{
    CrownCircle circle;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || loop.size() < 3) {
        return circle;
    }
    core::Vec3 normal{};
    core::Vec3 centroid{};
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
        const core::Vec3& a = loop[i];
        const core::Vec3& b = loop[(i + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        centroid = centroid + a;
    }
    centroid = centroid * (1.0 / static_cast<double>(n));
    const double length = core::length(normal);
    if (length < 1e-9) {
        return circle;
    }
    normal = normal * (1.0 / length);
    if (normal[2] < 0.0) {
        normal = normal * -1.0;
    }
    double rise = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        rise = std::max(rise, core::dot(pointOf(mesh, i) - centroid, normal));
    }
    if (rise < 1.0) {
        return circle;
    }
    circle.centre = centroid + normal * (std::clamp(heightFraction, 0.4, 0.9) * rise);
    circle.normal = normal;
    circle.valid = true;
    return circle;
}

} // namespace fendral::geometry::trimlines
