/*
 * Turns brace pads into smooth displacements of the torso surface. An anchor landmark plus an
 * offset gives each pad a centre height, an elliptical distance that reaches 1 on the pad's rim
 * gives a weight, and the weighted depths are combined per point. Centre heights are computed once
 * and passed along beside the pads, so both lists must keep the same order. The whole-surface
 * field runs the single-point query at each vertex, so the two agree for equal inputs.
 */
#include "torso/design/PadDeformation.h"

#include "mesh/repair/ParallelPasses.h"
#include "torso/design/UnrolledTorso.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

namespace {

double mean(double a, double b)
{
    return (a + b) / 2.0;
}

} // namespace

double BracePad::ellipseDistance(const BracePad& pad, double centreHeight, double angleDeg, double z, double radius)
{
    const double dz = z - centreHeight;
    // Wrapping the difference measures the short way round the back seam: a pad at 175 and a point
    // at -175 are 10 degrees apart, not 350. The angle then becomes an arc length, about 17.5 mm
    // for 10 degrees at radius 100.
    const double s = wrapTorsoAngle(angleDeg - pad.angle) * kTorsoPi / 180.0 * std::max(radius, 1.0);
    const double tau = pad.tilt * kTorsoPi / 180.0;
    // The offsets are rotated by the tilt into the pad's own axes and divided by its half sizes.
    // The floor of 1 keeps a pad of zero size from dividing by zero.
    const double u = (std::cos(tau) * dz - std::sin(tau) * s) / std::max(pad.height / 2.0, 1.0);
    const double v = (std::sin(tau) * dz + std::cos(tau) * s) / std::max(pad.width / 2.0, 1.0);
    return std::sqrt(u * u + v * v);
}

double padAnchorHeight(const BracePad& pad, const TorsoLandmarks& l, const CurveAnalysis& a)
{
    switch (pad.anchor) {
    case 0:
        // An apex outside the range is pulled to its nearest end, so the lookup gets a level from
        // 1 to 12.
        return TorsoLandmarks::levelPoint(l, std::clamp(a.mt.apex, 1, 12))[2];
    case 1:
        return TorsoLandmarks::levelPoint(l, std::clamp(a.tl.apex, 12, 17))[2];
    case 2:
        // Takes the side opposite the convexity; the next case takes the convex side.
        return a.mt.convexRight ? l.axillaLeft[2] : l.axillaRight[2];
    case 3:
        return a.mt.convexRight ? l.axillaRight[2] : l.axillaLeft[2];
    case 4:
        return mean(l.crestLeft[2], l.crestRight[2]);
    case 5: {
        // Below 10 degrees the tl curve does not choose the side and mt does; the trochanter used
        // is the one opposite the chosen convexity.
        const bool convexRight = a.tl.cobb >= 10.0 ? a.tl.convexRight : a.mt.convexRight;
        return convexRight ? l.trochanterLeft[2] : l.trochanterRight[2];
    }
    case 6:
        return mean(l.asisLeft[2], l.asisRight[2]);
    case 7:
        return l.xiphoid[2];
    case 8:
        return TorsoLandmarks::levelPoint(l, std::clamp(int(pad.level), 0, 18))[2];
    default:
        return 0.0;
    }
}

std::vector<double> padCentreHeights(const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks,
                                     const CurveAnalysis& analysis)
{
    std::vector<double> heights;
    heights.reserve(pads.size());
    // Disabled pads get a height too, which keeps indexes equal in both lists.
    for (const BracePad& pad : pads)
        heights.push_back(padAnchorHeight(pad, landmarks, analysis) + pad.offsetZ);
    return heights;
}

PadDisplacement padDisplacementAt(const std::vector<BracePad>& pads, const std::vector<double>& heights,
                                  double angleDeg, double z, double radius)
{
    double pressure = 0.0;
    double relief = 0.0;
    double largest = 0.0;
    PadDisplacement out;
    const std::size_t count = std::min(pads.size(), heights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const BracePad& pad = pads[i];
        if (!pad.enabled || std::fabs(pad.depth) < 1e-6)
            continue;
        // Cheap rejection before the trigonometry: at any tilt a 120 by 80 pad reaches at most 60
        // mm above or below its centre.
        if (std::fabs(z - heights[i]) > std::max(pad.width, pad.height) / 2.0)
            continue;
        const double t = BracePad::ellipseDistance(pad, heights[i], angleDeg, z, radius);
        if (t >= 1.0)
            continue;
        // The cap of 0.9 keeps the divisor 1 - p at 0.1 or more.
        const double p = std::clamp(pad.plateau, 0.0, 0.9);
        // Full depth on the plateau, then a half cosine down to 0 at the rim. With p = 0.4 and t =
        // 0.7 the weight is 0.5, so a depth of -10 gives -5.
        const double w = t <= p ? 1.0 : (std::cos((t - p) / (1.0 - p) * kTorsoPi) + 1.0) / 2.0;
        const double v = w * pad.depth;
        if (v < 0.0)
            pressure = std::min(pressure, v);
        else
            relief = std::max(relief, v);
        if (std::fabs(v) > largest) {
            largest = std::fabs(v);
            out.padIndex = int(i);
        }
    }
    // Pressure and relief of different pads do offset each other: -12 and +5 give -7, with the
    // index of the pressing pad. The clamp applies to this sum.
    out.displacement = std::clamp(relief + pressure, -20.0, 35.0);
    return out;
}

BraceDesign designWithPadAt(const BraceDesign& design, int index, const Vec3& point, const TorsoAxis& axis,
                            const std::vector<double>& padHeights)
{
    BraceDesign moved = design;
    if (index < 0 || std::size_t(index) >= design.pads.size() || std::size_t(index) >= padHeights.size())
        return moved;
    BracePad& pad = moved.pads[std::size_t(index)];
    pad.angle = wrapTorsoAngle(axis.angleAt(point));
    // The anchor stays as it is and only the offset changes: with offset 5, centre 300 and a point
    // at 310 the new offset is 15. The heights must belong to this same design, or the pad misses
    // the point.
    pad.offsetZ += point[2] - padHeights[std::size_t(index)];
    return moved;
}

PadDisplacementField padDisplacementField(vtkPolyData* surface, const TorsoAxis& axis,
                                          const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks,
                                          const CurveAnalysis& analysis)
{
    PadDisplacementField field;
    if (surface == nullptr || surface->GetPoints() == nullptr)
        return field;
    const vtkIdType n = surface->GetNumberOfPoints();
    // Filled before the check for pads, so a surface without pads still gets a zero and a -1 for
    // each point.
    field.displacement.assign(std::size_t(n), 0.0f);
    field.padIndex.assign(std::size_t(n), std::int16_t(-1));
    if (pads.empty())
        return field;
    const std::vector<double> heights = padCentreHeights(pads, landmarks, analysis);
    vtkPoints* points = surface->GetPoints();
    // Every point depends only on itself.
    mesh::forBlocks(0, n, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            Vec3 p;
            // This overload copies into the caller's buffer, so parallel blocks share no scratch
            // point; each block writes only its own entries of the presized arrays.
            points->GetPoint(i, p.data());
            const PadDisplacement d = padDisplacementAt(pads, heights, axis.angleAt(p), p[2], axis.radialDistance(p));
            field.displacement[std::size_t(i)] = float(d.displacement);
            field.padIndex[std::size_t(i)] = std::int16_t(d.padIndex);
        }
    });
    return field;
}

} // namespace fendral::scoliosis
