/*
 * Decides where strap slots and ventilation holes go on a torso surface and returns them as
 * oriented features. A position is an angle around the torso axis and a height, and distances
 * round the body are arc lengths at the axis radius for that height. layoutBraceFeatures joins the
 * steps: strap heights are chosen and fitted between the trim lines, then a staggered grid of
 * holes is tested against what is already placed. Strap slots must come first, because the holes
 * keep clear of them. Accepted positions are projected onto the surface by a ray from the axis.
 */
#include "torso/design/BraceFeatureLayout.h"

#include "torso/design/PadDeformation.h"
#include "torso/design/UnrolledTorso.h"

#include <vtkCell.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace fendral::scoliosis {

namespace {

double meanZ(const Vec3& a, const Vec3& b)
{
    return (a[2] + b[2]) / 2.0;
}

double distance(const std::array<double, 3>& a, const Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Holds a copy of a pad, so it can be grown by the keep-out margin without changing the design.
struct KeepOut {
    BracePad pad;
    double centreHeight = 0.0;
};

} // namespace

double BraceOpening::centerAngleDeg(const BraceOpening& opening)
{
    // The signs differ so that a positive offset moves the centre towards negative x in both
    // cases: 20 gives 110 for type 1 and -110 for type 2.
    return wrapTorsoAngle(opening.type == 2 ? -90.0 - opening.angleOffset : 90.0 + opening.angleOffset);
}

// Signed arc length to the nearer edge of the gap, negative inside it. At radius 100, 30 degrees
// off centre is 52.4 of arc, and a gap of 20 leaves 42.4. With no opening, the huge result lets
// the hole clearance test pass.
double BraceOpening::edgeDistance(const BraceOpening& opening, double angleDeg, double radius)
{
    if (opening.type == 0)
        return 1000000.0;
    return std::fabs(wrapTorsoAngle(angleDeg - centerAngleDeg(opening))) * kTorsoPi / 180.0 * std::max(radius, 1.0) -
           std::max(opening.gap, 0.0) / 2.0;
}

std::vector<double> strapLevels(const TorsoLandmarks& l, const CurveAnalysis& a, const BraceStraps& straps)
{
    const double axilla = meanZ(l.axillaLeft, l.axillaRight);
    const double thoracic = TorsoLandmarks::levelPoint(l, std::clamp(a.mt.apex, 1, 12))[2];
    // Listed in order of preference, not of height: a count of 2 takes the first two entries,
    // which are sorted only afterwards.
    const std::vector<double> candidates{meanZ(l.asisLeft, l.asisRight) + 10.0, thoracic,
                                         TorsoLandmarks::levelPoint(l, std::clamp(a.tl.apex, 12, 17))[2],
                                         std::min(axilla - 50.0, thoracic + 70.0), axilla - 40.0};
    const int count = std::clamp(int(straps.count), 0, 5);
    std::vector<double> levels(candidates.begin(), candidates.begin() + count);
    std::sort(levels.begin(), levels.end());
    // Levels are only pushed upwards: 100, 120, 150 become 100, 145, 190.
    for (std::size_t j = 1; j < levels.size(); ++j)
        levels[j] = std::max(levels[j], levels[j - 1] + 45.0);
    // Offsets belong to the sorted order, lowest strap first. They are added after the spacing, so
    // they can bring straps closer together or out of order again.
    for (std::size_t j = 0; j < levels.size(); ++j)
        levels[j] += straps.offsets[j];
    return levels;
}

namespace {

// strapLevels uses the same spacing as a literal 45, so the two must be changed together.
constexpr double kStrapSpacing = 45.0;
constexpr double kSlotTrimMargin = 6.0;

// The angles of a strap's two slots beside the opening at the height.
std::array<double, 2> strapSlotAngles(const BraceDesign& design, const TorsoAxis& axis, double z)
{
    const BraceOpening& opening = design.opening;
    const double c = BraceOpening::centerAngleDeg(opening);
    const double radius = std::max(axis.radiusAt(z), 1.0);
    // Converting arc length to an angle keeps the slots equally far from the opening as the radius
    // changes. Gap 20, edge distance 30 and radius 100 give 0.4 rad, or 22.9 degrees to each side.
    const double half = (opening.gap / 2.0 + design.straps.edgeDistance) / radius * 180.0 / kTorsoPi;
    return {wrapTorsoAngle(c - half), wrapTorsoAngle(c + half)};
}

bool strapSlotsFit(const BraceDesign& design, const MouldResult& mould, double z)
{
    const double inside = design.straps.slotLength / 2.0 + kSlotTrimMargin;
    for (const double angle : strapSlotAngles(design, mould.axis, z))
        if (trimDistance(angle, z, mould.trim) < inside)
            return false;
    return true;
}

} // namespace

std::vector<double> strapLevelsOnBrace(const MouldResult& mould, const CurveAnalysis& analysis,
                                       const BraceDesign& design)
{
    std::vector<double> levels = strapLevels(mould.landmarks, analysis, design.straps);
    if (design.opening.type == 0 || levels.empty() || mould.axis.samples.empty())
        return levels;
    double bottom = mould.trim.lower[0];
    double top = mould.trim.upper[0];
    for (std::size_t k = 1; k < mould.trim.lower.size(); ++k) {
        bottom = std::min(bottom, mould.trim.lower[k]);
        top = std::max(top, mould.trim.upper[k]);
    }
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    // Finds the lowest and highest height, in steps of 1, where both slots fit. Heights between
    // them may still fail, which is why layoutBraceFeatures tests each slot again.
    for (double z = std::floor(bottom); z <= top; z += 1.0) {
        if (strapSlotsFit(design, mould, z)) {
            low = std::min(low, z);
            high = z;
        }
    }
    // When no height fits, low is still infinite and the levels go back without being fitted.
    if (!(low <= high))
        return levels;
    for (double& z : levels)
        z = std::clamp(z, low, high);
    std::sort(levels.begin(), levels.end());
    // Between 100 and 200, levels 150, 160, 190 are first pushed up to 150, 195, 240, then pulled
    // down from the top to 110, 155, 200.
    for (std::size_t j = 1; j < levels.size(); ++j)
        levels[j] = std::max(levels[j], levels[j - 1] + kStrapSpacing);
    if (levels.back() > high) {
        levels.back() = high;
        for (std::size_t j = levels.size() - 1; j-- > 0;)
            levels[j] = std::min(levels[j], levels[j + 1] - kStrapSpacing);
    }
    // The range is too short for the spacing, so the straps are spread evenly and sit closer than
    // 45: four between 100 and 200 land at 100, 133.3, 166.7 and 200. A single level has already
    // been clamped and cannot get here, so the divisor is not 0.
    if (levels.front() < low) {
        const double step = (high - low) / double(levels.size() - 1);
        for (std::size_t j = 0; j < levels.size(); ++j)
            levels[j] = low + step * double(j);
    }
    return levels;
}

BraceFeature makeBraceFeature(std::uint8_t kind, const Vec3& centre, const Vec3& n, double halfLength, double halfWidth,
                              bool strap)
{
    BraceFeature f;
    f.kind = kind;
    f.centre = centre;
    f.normal = n;
    // This is the z axis with its part along n removed, which requires n to have unit length. For
    // n = (0, 0.6, 0.8) it is (0, -0.48, 0.36), scaled to (0, -0.8, 0.6). A vertical n leaves
    // nothing to scale, hence the fallback to x.
    std::array<double, 3> up{-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2]};
    const double length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    if (length < 1e-6)
        up = {1.0, 0.0, 0.0};
    else
        for (double& c : up)
            c /= length;
    f.up = up;
    f.halfLength = halfLength;
    f.halfWidth = halfWidth;
    f.strap = strap;
    return f;
}

// Casts a horizontal ray from the axis out to three radii and takes the first surface hit. Read
// hit and normal only after a true result, since hit may be written before a later check fails.
bool probeTorsoSurface(vtkAbstractCellLocator* locator, vtkPolyData* surface, const TorsoAxis& axis, double angleDeg,
                       double height, Vec3& hit, Vec3& normal)
{
    if (locator == nullptr || surface == nullptr)
        return false;
    const auto c = axis.centerAt(height);
    const double r = axis.radiusAt(height);
    const double phi = angleDeg * kTorsoPi / 180.0;
    double from[3] = {c[0], c[1], height};
    double to[3] = {c[0] + 3.0 * r * std::cos(phi), c[1] + 3.0 * r * std::sin(phi), height};
    double t = 0.0;
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    vtkNew<vtkGenericCell> cell;
    if (locator->IntersectWithLine(from, to, 1e-4, t, hit.data(), pcoords, subId, cellId, cell) == 0 || cellId < 0)
        return false;
    if (cell->GetNumberOfPoints() < 3)
        return false;
    double p0[3], p1[3], p2[3];
    cell->GetPoints()->GetPoint(0, p0);
    cell->GetPoints()->GetPoint(1, p1);
    cell->GetPoints()->GetPoint(2, p2);
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length >= 1e-12)
        for (double& k : n)
            k /= length;
    // The sign of the cross product depends on the winding of the cell, so the normal is turned to
    // point away from the axis.
    if (n[0] * std::cos(phi) + n[1] * std::sin(phi) < 0.0)
        for (double& k : n)
            k = -k;
    normal = n;
    return true;
}

double angleClearOfOpening(double angleDeg, double halfWidth, double radius, const BraceOpening& opening)
{
    if (opening.type == 0)
        return angleDeg;
    const double r = std::max(radius, 20.0);
    // Gap 20, half width 50 and the fixed 30 make 90 of arc, which at radius 100 is 51.6 degrees.
    // With the opening centred at 90, an angle of 80 then moves to 38.4.
    const double h = (opening.gap / 2.0 + halfWidth + 30.0) / r * 180.0 / kTorsoPi;
    const double c = BraceOpening::centerAngleDeg(opening);
    const double delta = wrapTorsoAngle(angleDeg - c);
    if (std::fabs(delta) < h)
        return wrapTorsoAngle(delta < 0.0 ? c - h : c + h);
    return angleDeg;
}

BraceFeatureLayout layoutBraceFeatures(vtkPolyData* surface, const MouldResult& mould, const CurveAnalysis& analysis,
                                       const BraceDesign& design)
{
    BraceFeatureLayout layout;
    if (surface == nullptr || surface->GetNumberOfCells() == 0 || mould.axis.samples.empty())
        return layout;
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const TorsoAxis& axis = mould.axis;
    const TrimHeights& trim = mould.trim;
    const BraceOpening& opening = design.opening;

    const BraceStraps& straps = design.straps;
    if (opening.type != 0 && straps.count >= 1) {
        const double w = straps.slotLength / 2.0;
        const double b = straps.slotWidth / 2.0;
        for (const double z : strapLevelsOnBrace(mould, analysis, design))
            for (const double angle : strapSlotAngles(design, axis, z)) {
                if (trimDistance(angle, z, trim) < w + kSlotTrimMargin)
                    continue;
                Vec3 hit;
                Vec3 normal;
                if (!probeTorsoSurface(locator, surface, axis, angle, z, hit, normal))
                    continue;
                // Strap slots and slot-shaped holes share kind 2, and only the strap flag tells
                // them apart.
                layout.features.push_back(makeBraceFeature(2, hit, normal, w, b, true));
                ++layout.slotCount;
            }
    }

    const BracePerforation& perforation = design.perforation;
    if (perforation.pattern == 0)
        return layout;
    const double b = perforation.diameter / 2.0;
    // Leaves at least 3 between neighbours in a row, however small the requested spacing.
    const double pitch = std::max(perforation.diameter + 3.0, perforation.spacing);
    const bool hexagonal = perforation.pattern == 1;
    const double D = hexagonal ? b : std::max(b, perforation.slotLength / 2.0);
    // For hexagons, a pitch of 20 gives rows 17.3 apart, so staggered neighbours are also about
    // one pitch away. Slots 30 long with diameter 10 and pitch 20 give 30 + 10 = 40.
    const double rowPitch =
        hexagonal ? std::sqrt(3.0) * pitch / 2.0 : 2.0 * D + std::max(pitch - perforation.diameter, 4.0);
    const double zLow = *std::min_element(trim.lower.begin(), trim.lower.end());
    const double zHigh = *std::max_element(trim.upper.begin(), trim.upper.end());
    if (zHigh <= zLow)
        return layout;

    std::vector<KeepOut> keepOuts;
    const std::vector<double> heights = padCentreHeights(design.pads, mould.landmarks, analysis);
    for (std::size_t i = 0; i < design.pads.size(); ++i) {
        const BracePad& pad = design.pads[i];
        if (!pad.enabled || (pad.kind > 1 && perforation.allowInExpansions))
            continue;
        // Growing the pad by the hole's own half size lets the later test look at the hole centre
        // alone: width 80, keep-out 10 and b of 5 give 110. The heights are indexed like the
        // design's pads, disabled ones included.
        KeepOut k{pad, heights[i]};
        k.pad.width = pad.width + 2.0 * (perforation.padKeepOut + b);
        k.pad.height = pad.height + 2.0 * (perforation.padKeepOut + D);
        keepOuts.push_back(k);
    }

    const BraceEmboss& emboss = design.emboss;
    const bool textArea = emboss.enabled && !emboss.text.empty();
    const double textZ = meanZ(mould.landmarks.asisLeft, mould.landmarks.asisRight) + emboss.offsetZ;
    const double textHalfWidth = emboss.letterHeight * 0.72 * double(emboss.text.size()) / 2.0 + 12.0;
    const double textHalfHeight = emboss.letterHeight / 2.0 + 12.0;
    // The margin of 12 is taken off again because angleClearOfOpening adds its own clearance.
    const double textAngle =
        textArea ? angleClearOfOpening(emboss.angle, textHalfWidth - 12.0, axis.radiusAt(textZ), opening) : 0.0;

    // Kept as a count and not an iterator, because appending holes can reallocate the list.
    const std::size_t strapSlots = layout.features.size();
    const int rows = int(std::floor((zHigh - zLow) / rowPitch));
    // Rows fill from the bottom, so reaching the hole limit leaves the upper rows empty.
    for (int row = 0; row < rows && layout.holeCount < kMaxVentilationHoles; ++row) {
        const double z = zLow + (row + 0.5) * rowPitch;
        const double radius = axis.radiusAt(z);
        // Rounding down keeps the arc between columns from falling below the pitch: radius 100 and
        // pitch 20 give 31 columns.
        const int columns = std::max(1, int(std::floor(2.0 * kTorsoPi * radius / pitch)));
        const double step = 360.0 / columns;
        const double shift = row % 2 == 1 ? step / 2.0 : 0.0;
        for (int k = 0; k < columns && layout.holeCount < kMaxVentilationHoles; ++k) {
            // In odd rows the shifted last column reaches 360, and fmod brings it back to -180.
            const double angle = std::fmod((k + 0.5) * step + shift, 360.0) - 180.0;
            if (trimDistance(angle, z, trim) < D + perforation.edgeMargin)
                continue;
            if (BraceOpening::edgeDistance(opening, angle, radius) < b + perforation.edgeMargin)
                continue;
            const bool onPad = std::any_of(keepOuts.begin(), keepOuts.end(), [&](const KeepOut& o) {
                return BracePad::ellipseDistance(o.pad, o.centreHeight, angle, z, radius) < 1.0;
            });
            if (onPad)
                continue;
            if (textArea &&
                std::fabs(wrapTorsoAngle(angle - textAngle)) * kTorsoPi / 180.0 * radius < textHalfWidth + b &&
                std::fabs(z - textZ) < textHalfHeight + D)
                continue;
            // The ray cast follows the arithmetic tests, so positions they reject cost no search
            // of the surface.
            Vec3 hit;
            Vec3 normal;
            if (!probeTorsoSurface(locator, surface, axis, angle, z, hit, normal))
                continue;
            const bool nearStrap =
                std::any_of(layout.features.begin(), layout.features.begin() + std::ptrdiff_t(strapSlots),
                            [&](const BraceFeature& s) {
                                return distance(s.centre, hit) < D + s.halfLength + perforation.edgeMargin;
                            });
            if (nearStrap)
                continue;
            layout.features.push_back(makeBraceFeature(hexagonal ? 1 : 2, hit, normal, D, b, false));
            ++layout.holeCount;
            // The area of a hexagon with circumradius b, or of a slot with round ends: b of 5 and
            // D of 15 give 200 + 78.5. Strap slots are not counted.
            layout.openArea +=
                hexagonal ? 1.5 * std::sqrt(3.0) * b * b : 4.0 * std::max(D - b, 0.0) * b + kTorsoPi * b * b;
        }
    }
    return layout;
}

} // namespace fendral::scoliosis
