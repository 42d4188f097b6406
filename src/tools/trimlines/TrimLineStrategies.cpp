#include "tools/trimlines/TrimLineStrategies.h"

#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/geom/SurfaceCurves.h"
#include "tools/trimlines/HelmetLines.h"
#include "tools/trimlines/LegTrimLine.h"

#include <algorithm>
#include <cmath>

namespace fendral::tools::trimlines {

namespace {

void resetResult(TrimLineResult& out)
{
    out = TrimLineResult{};
}

template <typename Apply> void forEachValue(const std::vector<double>& values, std::size_t fieldCount, Apply apply)
{
    for (std::size_t i = 0; i < std::min(values.size(), fieldCount); ++i) {
        apply(i, values[i]);
    }
}

int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}

} // namespace

void applyTrimParams(TrimParams& p, const std::vector<double>& values)
{
    forEachValue(values, 10, [&p](std::size_t i, double v) {
        switch (i) {
        case 0:
            p.earDip = std::clamp(v, 26.0, 60.0);
            break;
        case 1:
            p.earNotchWidth = std::clamp(v, 18.0, 40.0);
            break;
        case 2:
            p.wallSteepness = v;
            break;
        case 3:
            p.foreheadRise = std::clamp(v, 12.0, 45.0);
            break;
        case 4:
            p.foreheadWidth = v;
            break;
        case 5:
            p.napeRise = std::clamp(v, -20.0, 35.0);
            break;
        case 6:
            p.smoothing = truncated(v);
            break;
        case 7:
            p.roundness = v;
            break;
        case 8:
            p.frontTab = v;
            break;
        case 9:
            p.frontTabWidth = v;
            break;
        default:
            break;
        }
    });
    p.snapToSurface = true;
}

void applyLegTrimParams(LegTrimParams& p, const std::vector<double>& values)
{
    forEachValue(values, 6, [&p](std::size_t i, double v) {
        switch (i) {
        case 0:
            p.upOffset = v;
            break;
        case 1:
            p.front = v;
            break;
        case 2:
            p.side = v;
            break;
        case 3:
            p.back = v;
            break;
        case 4:
            p.backDip = v;
            break;
        case 5:
            p.smoothing = truncated(v);
            break;
        default:
            break;
        }
    });
}

void applyInsoleOutlineParams(InsoleOutlineParams& p, const std::vector<double>& values)
{
    forEachValue(values, 6, [&p](std::size_t i, double v) {
        switch (i) {
        case 0:
            p.lengthMode = static_cast<int>(std::clamp(std::round(v), 0.0, 2.0));
            break;
        case 1:
            p.allowance = v;
            break;
        case 2:
            p.setback = v;
            break;
        case 3:
            p.sulcusForward = v;
            break;
        case 4:
            p.controlPoints = static_cast<int>(std::clamp(std::round(v), 8.0, 96.0));
            break;
        case 5:
            p.footprintHeight = v <= 1.0 ? 1.0 : v;
            break;
        default:
            break;
        }
    });
}

HelmetTrimLineStrategy::HelmetTrimLineStrategy(mesh::IMeshModule* meshModule)
    : meshModule_(meshModule)
{ }

void HelmetTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    applyTrimParams(params_, values);
}

const TrimLineStatusKeys& HelmetTrimLineStrategy::statusKeys() const
{
    static const TrimLineStatusKeys keys{"hsd_lines_status_cleared", "hsd_lines_status_off", "hsd_lines_status_failed",
                                         "hsd_lines_status_ready", "hsd_lines_status_ready"};
    return keys;
}

void HelmetTrimLineStrategy::collectLandmarks(TrimLandmarks& out) const
{
    mesh::HeadMarkerHandler* handler = meshModule_ ? meshModule_->headMarkerHandler() : nullptr;
    if (!handler) {
        return;
    }
    const auto positionOf = [handler](std::int32_t type, core::Vec3& position) {
        for (const auto& marker : handler->markers) {
            if (marker && marker->type == type) {
                return mesh::markerWorldPosition(marker.get(), position.data());
            }
        }
        return false;
    };
    out.hasLeftEar = positionOf(3, out.leftEar);
    out.hasRightEar = positionOf(4, out.rightEar);
    out.hasBack = positionOf(2, out.back);
    out.hasFront = positionOf(5, out.front) || positionOf(1, out.front) || positionOf(0, out.front);
}

void HelmetTrimLineStrategy::generate(TrimLineResult& out, vtkPolyData* surface, const std::vector<core::Vec3>&)
{
    resetResult(out);
    if (!surface) {
        out.status = "hsd_lines_status_no_mesh";
        return;
    }
    TrimLandmarks landmarks;
    collectLandmarks(landmarks);
    if (!landmarks.hasLeftEar || !landmarks.hasRightEar) {
        out.status = "hsd_lines_status_need_ears";
        return;
    }
    const HelmetLines lines = HelmetLinesService::generateFromLandmarks(surface, landmarks, params_);
    if (!lines.ok) {
        out.status = "hsd_lines_status_failed";
        return;
    }
    out.points = mesh::geom::resampleClosedPolyline(lines.points, 26);
    if (out.points.size() < 3) {
        out.points.clear();
        out.status = "hsd_lines_status_failed";
        return;
    }
    const CrownCircle circle = computeCrownCircle(surface, out.points, 0.65);
    if (circle.valid) {
        out.hasCircle = true;
        out.circleCentre = circle.centre;
        out.circleNormal = circle.normal;
    }
    out.ok = true;
}

void LegTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    applyLegTrimParams(params_, values);
}

const TrimLineStatusKeys& LegTrimLineStrategy::statusKeys() const
{
    static const TrimLineStatusKeys keys{"leg_lines_status_cleared", "leg_lines_status_off",
                                         "leg_lines_status_need_ref", "leg_lines_status_pick_ref",
                                         "leg_lines_status_ref_set"};
    return keys;
}

void LegTrimLineStrategy::generate(TrimLineResult& out, vtkPolyData* surface,
                                   const std::vector<core::Vec3>& referencePoints)
{
    resetResult(out);
    if (!surface) {
        out.status = "leg_lines_status_no_mesh";
        return;
    }
    if (referencePoints.empty()) {
        out.status = "leg_lines_status_need_ref";
        return;
    }
    const LegTrimLine line = LegTrimLineService::generate(surface, referencePoints.front(), params_);
    if (!line.ok || line.points.size() < 3) {
        out.status = "leg_lines_status_failed";
        return;
    }
    out.points = line.points;
    out.ok = true;
    out.status = "leg_lines_status_ready";
    out.useStatus = true;
}

InsoleTrimLineStrategy::InsoleTrimLineStrategy(const IFootLandmarkStore* landmarks)
    : landmarks_(landmarks)
{ }

void InsoleTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    applyInsoleOutlineParams(params_, values);
}

const TrimLineStatusKeys& InsoleTrimLineStrategy::statusKeys() const
{
    static const TrimLineStatusKeys keys{"insole_outline_status_cleared", "insole_outline_status_cleared",
                                         "insole_outline_status_failed", "insole_outline_hint", "insole_outline_hint"};
    return keys;
}

void InsoleTrimLineStrategy::generate(TrimLineResult& out, vtkPolyData* surface, const std::vector<core::Vec3>&)
{
    resetResult(out);
    out.useStatus = true;
    std::optional<geometry::insoles::FootFrame> frame;
    FootPoint first;
    FootPoint fifth;
    if (landmarks_) {
        frame = landmarks_->computeFootFrame();
        if (frame) {
            first = landmarks_->landmark(1);
            fifth = landmarks_->landmark(2);
        }
    }
    buildInsoleOutline(out, surface, params_, frame, first, fifth);
}

std::unique_ptr<ITrimLineStrategy> makeTrimLineStrategy(int kind, mesh::IMeshModule* meshModule,
                                                        const IFootLandmarkStore* footLandmarks)
{
    switch (kind) {
    case 1:
        return std::make_unique<HelmetTrimLineStrategy>(meshModule);
    case 2:
        return std::make_unique<LegTrimLineStrategy>();
    case 3:
        return std::make_unique<InsoleTrimLineStrategy>(footLandmarks);
    default:
        return nullptr;
    }
}

} // namespace fendral::tools::trimlines
