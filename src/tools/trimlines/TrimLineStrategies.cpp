/*
 * Computes the closed trim line of three kinds of product behind one interface. Each generate
 * first resets the caller's result, then turns the surface and its own inputs (head markers, one
 * picked point or foot landmarks) into an outline, with the outcome in the result's flags and
 * status key. Slider values rest in the strategy's params_ and take effect at the next generate.
 * makeTrimLineStrategy picks the class by number.
 */
#include "tools/trimlines/TrimLineStrategies.h"

#include "geometry/trimlines/HelmetLines.h"
#include "geometry/trimlines/LegTrimLine.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/geom/SurfaceCurves.h"

#include <algorithm>
#include <cmath>

namespace fendral::tools::trimlines {

namespace trimlines = geometry::trimlines;

namespace {

// Callers may pass a result they have used before; without this an old circle or useStatus would
// survive into the new line.
void resetResult(trimlines::TrimLineResult& out)
{
    out = trimlines::TrimLineResult{};
}

} // namespace

// The module is borrowed, so it has to outlive the strategy.
HelmetTrimLineStrategy::HelmetTrimLineStrategy(mesh::IMeshModule* meshModule)
    : meshModule_(meshModule)
{ }

void HelmetTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    trimlines::applyTrimParams(params_, values);
}

const trimlines::TrimLineStatusKeys& HelmetTrimLineStrategy::statusKeys() const
{
    static const trimlines::TrimLineStatusKeys keys{"hsd_lines_status_cleared", "hsd_lines_status_off",
                                                    "hsd_lines_status_failed", "hsd_lines_status_ready",
                                                    "hsd_lines_status_ready"};
    return keys;
}

// Without a marker handler out is left as it was passed in, so callers should hand over a fresh
// TrimLandmarks.
void HelmetTrimLineStrategy::collectLandmarks(trimlines::TrimLandmarks& out) const
{
    mesh::HeadMarkerHandler* handler = meshModule_ ? meshModule_->headMarkerHandler() : nullptr;
    if (!handler) {
        return;
    }
    const auto positionOf = [handler](std::int32_t type, core::Vec3& position) {
        for (const auto& marker : handler->markers) {
            if (marker && marker->type == type) {
                // The first marker of a type decides: if its position cannot be had, later markers
                // of that type are not tried.
                return mesh::markerWorldPosition(marker.get(), position.data());
            }
        }
        return false;
    };
    out.hasLeftEar = positionOf(3, out.leftEar);
    out.hasRightEar = positionOf(4, out.rightEar);
    out.hasBack = positionOf(2, out.back);
    // The || stops at the first success, so a lower choice cannot overwrite a better one: with
    // types 1 and 0 placed but no 5, front comes from 1.
    out.hasFront = positionOf(5, out.front) || positionOf(1, out.front) || positionOf(0, out.front);
}

// Only the two ears are mandatory; back and front go on with their flags for the line service to
// weigh. Success sets neither status nor useStatus, unlike the leg line, which leaves the ready
// text to the handler's choice by mesh.
void HelmetTrimLineStrategy::generate(trimlines::TrimLineResult& out, vtkPolyData* surface,
                                      const std::vector<core::Vec3>&)
{
    resetResult(out);
    if (!surface) {
        out.status = "hsd_lines_status_no_mesh";
        return;
    }
    trimlines::TrimLandmarks landmarks;
    collectLandmarks(landmarks);
    if (!landmarks.hasLeftEar || !landmarks.hasRightEar) {
        out.status = "hsd_lines_status_need_ears";
        return;
    }
    const trimlines::HelmetLines lines =
        trimlines::HelmetLinesService::generateFromLandmarks(surface, landmarks, params_);
    if (!lines.ok) {
        out.status = "hsd_lines_status_failed";
        return;
    }
    out.points = mesh::geom::resampleClosedPolyline(lines.points, 26);
    // Resampling can leave too few points even when the service succeeded. They are cleared so
    // that a failed result carries no partial line.
    if (out.points.size() < 3) {
        out.points.clear();
        out.status = "hsd_lines_status_failed";
        return;
    }
    const trimlines::CrownCircle circle = trimlines::computeCrownCircle(surface, out.points, 0.65);
    // The circle is optional: without a valid one the line still succeeds and the handler sends no
    // circle request.
    if (circle.valid) {
        out.hasCircle = true;
        out.circleCentre = circle.centre;
        out.circleNormal = circle.normal;
    }
    out.ok = true;
}

void LegTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    trimlines::applyLegTrimParams(params_, values);
}

const trimlines::TrimLineStatusKeys& LegTrimLineStrategy::statusKeys() const
{
    static const trimlines::TrimLineStatusKeys keys{"leg_lines_status_cleared", "leg_lines_status_off",
                                                    "leg_lines_status_need_ref", "leg_lines_status_pick_ref",
                                                    "leg_lines_status_ref_set"};
    return keys;
}

// The surface is checked before the reference point, so with both absent the user is told about
// the mesh. Only the first reference point is used; further ones have no effect.
void LegTrimLineStrategy::generate(trimlines::TrimLineResult& out, vtkPolyData* surface,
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
    const trimlines::LegTrimLine line =
        trimlines::LegTrimLineService::generate(surface, referencePoints.front(), params_);
    if (!line.ok || line.points.size() < 3) {
        out.status = "leg_lines_status_failed";
        return;
    }
    out.points = line.points;
    out.ok = true;
    out.status = "leg_lines_status_ready";
    // Makes the handler publish this status instead of a text chosen by mesh name. The failures
    // above need no flag, since the handler sends their status anyway.
    out.useStatus = true;
}

// The store is borrowed and may be null; the outline is then built without a foot frame.
InsoleTrimLineStrategy::InsoleTrimLineStrategy(const IFootLandmarkStore* landmarks)
    : landmarks_(landmarks)
{ }

void InsoleTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    trimlines::applyInsoleOutlineParams(params_, values);
}

const trimlines::TrimLineStatusKeys& InsoleTrimLineStrategy::statusKeys() const
{
    static const trimlines::TrimLineStatusKeys keys{"insole_outline_status_cleared", "insole_outline_status_cleared",
                                                    "insole_outline_status_failed", "insole_outline_hint",
                                                    "insole_outline_hint"};
    return keys;
}

// The metatarsal landmarks are read only once a foot frame exists; otherwise both points keep
// their default values and the empty frame goes to buildInsoleOutline, which fills the result.
void InsoleTrimLineStrategy::generate(trimlines::TrimLineResult& out, vtkPolyData* surface,
                                      const std::vector<core::Vec3>&)
{
    resetResult(out);
    // Set after the reset, which would wipe it, and before the outline is built, so the handler
    // publishes the builder's own status on success too.
    out.useStatus = true;
    std::optional<geometry::insoles::FootFrame> frame;
    trimlines::FootPoint first;
    trimlines::FootPoint fifth;
    if (landmarks_) {
        frame = landmarks_->computeFootFrame();
        if (frame) {
            first = landmarks_->landmark(1);
            fifth = landmarks_->landmark(2);
        }
    }
    trimlines::buildInsoleOutline(out, surface, params_, frame, first, fifth);
}

// The handler passes a TrimLineKind cast to int, so these numbers have to stay in step with that
// enum. Each call builds a new object, so choosing a kind again returns its parameters to their
// defaults.
std::unique_ptr<trimlines::ITrimLineStrategy> makeTrimLineStrategy(int kind, mesh::IMeshModule* meshModule,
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
