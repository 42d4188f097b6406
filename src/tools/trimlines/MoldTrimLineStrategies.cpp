/*
 * Builds closed trim lines on a mould surface from landmarks. The AFO strategy derives seven
 * control points from five landmarks, then densifies the loop, snaps it to the surface and
 * resamples it; the leg strategy hands one reference point to LegTrimLineService. Parameters must
 * be set before generate, which reads them as they are at that time. A failed run returns a status
 * text without a line, and the factories at the end choose the strategy.
 */
#include "tools/trimlines/MoldTrimLineStrategies.h"

#include "core/i18n/Lang.h"
#include "geometry/trimlines/LegTrimLine.h"
#include "mesh/geom/HeadFrame.h"
#include "mesh/geom/SurfaceCurves.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::trimlines {

namespace trimlines = geometry::trimlines;

namespace {

std::string text(const char* key)
{
    return core::Lang::s(key).toStdString();
}

} // namespace

// Each edge, the closing one included, yields its start and steps - 1 points between. Seven points
// with 24 steps give 168 points plus a copy of the first, 169 in all. Fewer than three points give
// an empty result.
std::vector<core::Vec3> densifyClosedPolyline(const std::vector<core::Vec3>& points, int steps)
{
    std::vector<core::Vec3> out;
    if (points.size() < 3 || steps < 1) {
        return out;
    }
    const std::size_t n = points.size();
    out.reserve(n * static_cast<std::size_t>(steps) + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const core::Vec3& a = points[i];
        const core::Vec3& b = points[(i + 1) % n];
        for (int j = 0; j < steps; ++j) {
            out.push_back(a + (b - a) * (static_cast<double>(j) / steps));
        }
    }
    out.push_back(out.front());
    return out;
}

AfoMoldTrimLineStrategy::AfoMoldTrimLineStrategy(int type)
    : afoType(type)
{ }

// Values are matched by position: two values change only topDrop and solidAnteriorOffset, the rest
// keep their settings, and anything past the sixth is ignored.
void AfoMoldTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    for (std::size_t i = 0; i < std::min<std::size_t>(values.size(), 6); ++i) {
        const double v = values[i];
        switch (i) {
        case 0:
            topDrop = v;
            break;
        case 1:
            solidAnteriorOffset = v;
            break;
        case 2:
            toeExtension = v;
            break;
        case 3:
            // The fraction is cut off and at least 8 points are kept: 40.9 becomes 40 and 3
            // becomes 8.
            pointCount = std::max(static_cast<int>(std::trunc(v)), 8);
            break;
        case 4:
            plsPosteriorOffset = v;
            break;
        case 5:
            plsHalfWidth = v;
            break;
        default:
            break;
        }
    }
}

std::string AfoMoldTrimLineStrategy::name() const
{
    return afoType == 1 ? "AFO PLS" : "AFO Solid";
}

// controlPoints reads the landmarks by index in exactly this order, so the two must change
// together.
std::vector<std::string> AfoMoldTrimLineStrategy::referenceKeys() const
{
    return {"ort_mold_ref_medial_malleolus", "ort_mold_ref_lateral_malleolus", "ort_mold_ref_fibula_head",
            "ort_mold_ref_mtp1", "ort_mold_ref_mtp5"};
}

// Needs at least five landmarks and does not check it; generate does. The points are laid out in a
// leg frame: up from the ankle centre to the fibula head, side from the medial to the lateral
// malleolus, front across both.
std::vector<core::Vec3> AfoMoldTrimLineStrategy::controlPoints(const std::vector<core::Vec3>& landmarks) const
{
    const core::Vec3& medialMalleolus = landmarks[0];
    const core::Vec3& lateralMalleolus = landmarks[1];
    const core::Vec3& fibulaHead = landmarks[2];
    const core::Vec3& firstHead = landmarks[3];
    const core::Vec3& fifthHead = landmarks[4];
    const core::Vec3 ankle = (medialMalleolus + lateralMalleolus) * 0.5;

    core::Vec3 up = mesh::geom::unitOrZero(fibulaHead - ankle);
    // unitOrZero gives a squared length of either about 1 or 0, so 0.5 separates the two. Zero
    // means the fibula head coincides with the ankle centre, and the z axis stands in.
    if (core::dot(up, up) < 0.5) {
        up = {0.0, 0.0, 1.0};
    }
    const core::Vec3 across = lateralMalleolus - medialMalleolus;
    // The part along up is removed so that side is perpendicular to it even when the malleoli sit
    // at different heights.
    core::Vec3 side = mesh::geom::unitOrZero(across - up * core::dot(across, up));
    if (core::dot(side, side) < 0.5) {
        side = {1.0, 0.0, 0.0};
    }
    core::Vec3 front = mesh::geom::unitOrZero(core::cross(up, side));
    const core::Vec3 forefoot = (firstHead + fifthHead) * 0.5;
    // Side runs from medial to lateral, so the cross product points forwards on one leg and
    // backwards on the other. The forefoot settles the sign.
    if (core::dot(forefoot - ankle, front) < 0.0) {
        front = front * -1.0;
    }
    // The floor of 20 keeps the top edge from collapsing when the malleoli are very close. With 70
    // between them, the top corners lie 42 to each side and 42 behind.
    const double w = std::max(core::length(across), 20.0);
    const double h = core::dot(fibulaHead - ankle, up) - topDrop;
    const core::Vec3 top = ankle + up * h;
    const bool pls = afoType == 1;
    // Type 1 places both ankle points behind the ankle centre, plsHalfWidth to each side; other
    // types move the malleoli themselves forwards.
    const core::Vec3 lateralAnkle =
        pls ? ankle - front * plsPosteriorOffset + side * plsHalfWidth : lateralMalleolus + front * solidAnteriorOffset;
    const core::Vec3 medialAnkle =
        pls ? ankle - front * plsPosteriorOffset - side * plsHalfWidth : medialMalleolus + front * solidAnteriorOffset;
    // The order runs once round the outline: across the top from medial to lateral, down the
    // lateral side, round the toes and up the medial side. Another order would make the loop cross
    // itself.
    return {top - side * (0.6 * w) - front * (0.6 * w),
            top + side * (0.6 * w) - front * (0.6 * w),
            lateralAnkle,
            fifthHead,
            forefoot + front * toeExtension,
            firstHead,
            medialAnkle};
}

// Repeated neighbours would give zero-length edges. If both metatarsal heads coincide and
// toeExtension is 0, three of the seven points fall together and five remain. The last loop does
// the same for the end meeting the start.
std::vector<core::Vec3> AfoMoldTrimLineStrategy::usableControlPoints(const std::vector<core::Vec3>& landmarks) const
{
    std::vector<core::Vec3> kept;
    for (const core::Vec3& p : controlPoints(landmarks)) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        if (!kept.empty() && core::distance(kept.back(), p) <= 1e-9) {
            continue;
        }
        kept.push_back(p);
    }
    while (kept.size() > 1 && core::distance(kept.back(), kept.front()) <= 1e-9) {
        kept.pop_back();
    }
    return kept;
}

MoldTrimLineResult AfoMoldTrimLineStrategy::generate(vtkPolyData* surface,
                                                     const std::vector<core::Vec3>& referencePoints)
{
    MoldTrimLineResult out;
    if (!surface || surface->GetNumberOfPoints() <= 9 || referencePoints.size() < 5) {
        out.statusText = text("ort_mold_trim_need_mesh_landmarks");
        return out;
    }
    const std::vector<core::Vec3> dense = densifyClosedPolyline(usableControlPoints(referencePoints), 24);
    // Three control points already give 73 dense points and fewer give none, so this catches loops
    // with under three usable points.
    if (dense.size() <= 11) {
        out.statusText = text("ort_mold_trim_too_few_ctrl_points");
        return out;
    }
    std::vector<core::Vec3> line = mesh::geom::snapPolylineToSurface(dense, surface, 40, 0.4);
    // Resampling comes after the snap so that pointCount applies to the final line; the resampled
    // points are not snapped again.
    line = mesh::geom::resampleClosedPolyline(line, pointCount);
    if (line.size() <= 2) {
        out.statusText = text("ort_mold_trim_generate_failed");
        return out;
    }
    out.lines.push_back(std::move(line));
    out.ok = true;
    out.statusText = core::Lang::s("ort_mold_trim_generated_named").arg(QString::fromStdString(name())).toStdString();
    return out;
}

void LegMoldTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    trimlines::applyLegTrimParams(params_, values);
}

// Only the first reference point is used; further ones are ignored.
MoldTrimLineResult LegMoldTrimLineStrategy::generate(vtkPolyData* surface,
                                                     const std::vector<core::Vec3>& referencePoints)
{
    MoldTrimLineResult out;
    if (!surface || surface->GetNumberOfPoints() <= 9) {
        out.statusText = text("ort_mold_no_mesh");
        return out;
    }
    if (referencePoints.empty()) {
        out.statusText = text("leg_lines_status_need_ref");
        return out;
    }
    const trimlines::LegTrimLine line =
        trimlines::LegTrimLineService::generate(surface, referencePoints.front(), params_);
    if (!line.ok || line.points.size() <= 2) {
        out.statusText = text("ort_mold_trim_generate_failed");
        return out;
    }
    out.lines.push_back(line.points);
    out.ok = true;
    out.statusText = text("ort_mold_leg_trim_generated");
    return out;
}

// The name must match exactly, including case. AFO gives type 0, the solid form, and an unknown
// name gives null, which the caller has to check.
std::unique_ptr<IMoldTrimLineStrategy> makeMoldTrimLineStrategy(const std::string& workspaceName)
{
    if (workspaceName == "AFO") {
        return makeAfoMoldTrimLineStrategy(0);
    }
    if (workspaceName == "Lower Extremity") {
        return std::make_unique<LegMoldTrimLineStrategy>();
    }
    return nullptr;
}

// Only type 1 selects PLS; any other number behaves as solid in both the name and the control
// points.
std::unique_ptr<IMoldTrimLineStrategy> makeAfoMoldTrimLineStrategy(int afoType)
{
    return std::make_unique<AfoMoldTrimLineStrategy>(afoType);
}

} // namespace fendral::tools::trimlines
