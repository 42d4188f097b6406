#pragma once

// Scan-like bodies of the products, generated in code for the wall tests: a lower leg, a limb
// of any length, an arm, a forearm with its hand, a lower leg with its foot (bent at the
// ankle), a palmar half of the forearm and hand, and an infant's head open at the neck. Each is
// swept along its axis through elliptic sections, with a scanner's noise (points moved along
// their normal by up to the given amplitude, and along the surface), small holes, the fan of
// long thin triangles a scanner closes an end with, and slivers and needles among its
// triangles. Deterministic for its seed; header-only.

#include "ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fendral::test::bodies {

using Point = std::array<double, 3>;

// One cross-section: an ellipse of half-axes (ru, rv) round the axis point, shifted by (cu, cv)
// in the section's frame.
struct Section {
    double ru = 0.0;
    double rv = 0.0;
    double cu = 0.0;
    double cv = 0.0;
};

// A body swept along an axis curve in the y-z plane (s from 0 to 1): each ring lies square to
// the axis, its frame u along x and v in the plane. An end is open, or closed by a fan round
// one point on the axis a little beyond the last ring.
struct Sweep {
    std::function<Point(double s)> axis;
    std::function<Section(double s)> section;
    int rings = 60;
    int segments = 64;
    bool fanAtStart = false;
    bool fanAtEnd = false;
    // Only the segments whose angle lies in [fromDeg, toDeg) (a part of the way round: a palmar
    // half); every segment when fromDeg >= toDeg. A part of the way round leaves no end to fan.
    double fromDeg = 0.0;
    double toDeg = 0.0;
};

inline double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The section between key sections at axis position s, eased between neighbours. Keys:
// (s, ru, rv, cu, cv), rising s from 0 to 1.
inline std::function<Section(double)> throughKeys(std::vector<std::array<double, 5>> keys)
{
    return [keys = std::move(keys)](double s) {
        std::size_t next = 1;
        while (next + 1 < keys.size() && keys[next][0] < s)
            ++next;
        const auto& a = keys[next - 1];
        const auto& b = keys[next];
        const double t = smoothstep((s - a[0]) / std::max(1e-9, b[0] - a[0]));
        const auto mix = [t](double x, double y) { return x + t * (y - x); };
        return Section{mix(a[1], b[1]), mix(a[2], b[2]), mix(a[3], b[3]), mix(a[4], b[4])};
    };
}

inline vtkSmartPointer<vtkPolyData> swept(const Sweep& sweep)
{
    const double pi = std::acos(-1.0);
    const bool around = !(sweep.fromDeg < sweep.toDeg);
    const int columns = around ? sweep.segments : sweep.segments + 1;
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    const auto frameAt = [&](double s, Point& t, Point& v) {
        const double h = 1e-4;
        const Point a = sweep.axis(std::max(0.0, s - h));
        const Point b = sweep.axis(std::min(1.0, s + h));
        t = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        t = {t[0] / length, t[1] / length, t[2] / length};
        // u = x; v = t x u, in the y-z plane.
        v = {0.0, t[2], -t[1]};
    };
    for (int ring = 0; ring < sweep.rings; ++ring) {
        const double s = double(ring) / (sweep.rings - 1);
        Point t, v;
        frameAt(s, t, v);
        const Point c = sweep.axis(s);
        const Section section = sweep.section(s);
        for (int k = 0; k < columns; ++k) {
            const double angle =
                around ? 2.0 * pi * k / sweep.segments
                       : (sweep.fromDeg + (sweep.toDeg - sweep.fromDeg) * k / sweep.segments) * pi / 180.0;
            const double u = section.cu + section.ru * std::cos(angle);
            const double w = section.cv + section.rv * std::sin(angle);
            points->InsertNextPoint(c[0] + u, c[1] + w * v[1], c[2] + w * v[2]);
        }
    }
    vtkNew<vtkCellArray> polys;
    const auto at = [&](int ring, int k) -> vtkIdType {
        return vtkIdType(ring) * columns + (around ? k % columns : k);
    };
    const int spans = around ? columns : columns - 1;
    for (int ring = 0; ring + 1 < sweep.rings; ++ring) {
        for (int k = 0; k < spans; ++k) {
            const vtkIdType a[3] = {at(ring, k), at(ring, k + 1), at(ring + 1, k + 1)};
            const vtkIdType b[3] = {at(ring, k), at(ring + 1, k + 1), at(ring + 1, k)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    const auto fan = [&](int ring, double beyond, bool forward) {
        Point t, v;
        const double s = double(ring) / (sweep.rings - 1);
        frameAt(s, t, v);
        const Point c = sweep.axis(s);
        const Section section = sweep.section(s);
        const double reach = beyond * std::min(section.ru, section.rv);
        const double sign = forward ? 1.0 : -1.0;
        const vtkIdType pole = points->InsertNextPoint(c[0] + section.cu + sign * reach * t[0],
                                                       c[1] + section.cv * v[1] + sign * reach * t[1],
                                                       c[2] + section.cv * v[2] + sign * reach * t[2]);
        for (int k = 0; k < columns; ++k) {
            const vtkIdType f[3] = {pole, forward ? at(ring, k) : at(ring, k + 1),
                                    forward ? at(ring, k + 1) : at(ring, k)};
            polys->InsertNextCell(3, f);
        }
    };
    if (around && sweep.fanAtStart)
        fan(0, 0.35, false);
    if (around && sweep.fanAtEnd)
        fan(sweep.rings - 1, 0.35, true);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// What a scanner adds to a swept body: noise of up to noiseMm along the normals (and a
// quarter of an edge along the surface), holeCount small holes (each the triangles within
// holeRings steps of a seed: 2 gives the ragged rims of a scanner's holes), and sliverCount
// slivers and as many needles.
inline vtkSmartPointer<vtkPolyData> asScanned(vtkSmartPointer<vtkPolyData> body, double noiseMm, int holeCount,
                                              int sliverCount, std::uint32_t seed, int holeRings = 1)
{
    corpus::addScanNoise(body, 0.25, noiseMm, seed);
    if (holeCount > 0)
        body = corpus::punchHoles(body, {holeCount, holeRings, 0}, seed + 1u).mesh;
    if (sliverCount > 0)
        body = corpus::withSliversAndNeedles(body, sliverCount, seed + 2u);
    return body;
}

// Rings and segments for about edgeMm between the points of a body of that length and girth.
inline int samplesFor(double lengthMm, double edgeMm)
{
    return std::max(8, int(std::lround(lengthMm / edgeMm)));
}

inline Point straightUp(double s, double lengthMm)
{
    return {0.0, 0.0, s * lengthMm};
}

// A straight limb along z from 0 to lengthMm: an elliptic section of about radiusMm, swelling
// by a fifth a third of the way up (a calf), narrowing at the far end; open at both ends, or
// closed at the start by a scanner's fan (a residual limb).
inline vtkSmartPointer<vtkPolyData> limb(double lengthMm, double radiusMm, double edgeMm, bool fanAtStart)
{
    Sweep s;
    s.axis = [lengthMm](double t) { return straightUp(t, lengthMm); };
    const double r = radiusMm;
    s.section = throughKeys({{0.0, 0.75 * r, 0.7 * r, 0, 0},
                             {0.15, 0.8 * r, 0.74 * r, 0, 0},
                             {0.55, 1.1 * r, 1.0 * r, 0, 0.05 * r},
                             {0.8, 1.0 * r, 0.95 * r, 0, 0},
                             {1.0, 1.0 * r, 0.96 * r, 0, 0}});
    s.rings = samplesFor(lengthMm, edgeMm);
    s.segments = samplesFor(2.0 * std::acos(-1.0) * r, edgeMm);
    s.fanAtStart = fanAtStart;
    return swept(s);
}

// An arm from below the shoulder to the wrist, elbow straight: 510 mm, open at both ends.
inline vtkSmartPointer<vtkPolyData> arm(double edgeMm)
{
    Sweep s;
    s.axis = [](double t) { return straightUp(t, 510.0); };
    s.section = throughKeys({{0.0, 47, 44, 0, 0},
                             {0.27, 43, 39, 0, 0},
                             {0.53, 39, 36, 0, 0},
                             {0.63, 41, 36, 0, 0},
                             {0.86, 32, 26, 0, 0},
                             {1.0, 27, 19, 0, 0}});
    s.rings = samplesFor(510.0, edgeMm);
    s.segments = samplesFor(270.0, edgeMm);
    return swept(s);
}

// A forearm with its hand, fingers together, open at the forearm and closed at the fingertips
// by a fan: 430 mm, the palm 86 mm wide, a wrist narrower than both; from fromDeg to toDeg
// round the axis only (a palmar half) when fromDeg < toDeg.
inline vtkSmartPointer<vtkPolyData> forearmAndHand(double edgeMm, double fromDeg = 0.0, double toDeg = 0.0)
{
    Sweep s;
    s.axis = [](double t) { return straightUp(t, 430.0); };
    s.section = throughKeys({{0.0, 31, 26, 0, 0},
                             {0.26, 34, 28, 0, 0},
                             {0.49, 27, 19, 0, 0},
                             {0.56, 40, 16, 0, 0},
                             {0.72, 43, 15, 0, 0},
                             {0.78, 41, 13, 0, 0},
                             {0.93, 36, 10, 0, 0},
                             {1.0, 28, 9, 0, 0}});
    s.rings = samplesFor(430.0, edgeMm);
    s.segments = samplesFor(220.0, edgeMm);
    s.fanAtEnd = true;
    s.fromDeg = fromDeg;
    s.toDeg = toDeg;
    return swept(s);
}

// A lower leg with its foot, as an ankle-foot orthosis is built on: the leg stands along z
// from the knee (z = 420, open) down to the ankle, the axis bends there round a 55 mm radius
// into the foot along y, which the toes close with a scanner's fan.
inline vtkSmartPointer<vtkPolyData> legAndFoot(double edgeMm)
{
    const double pi = std::acos(-1.0);
    const double bend = 55.0;
    const double legLength = 420.0 - bend; // straight part, from the knee down to the bend
    const double footLength = 150.0; // straight part beyond the bend
    const double arc = 0.5 * pi * bend;
    const double total = legLength + arc + footLength;
    Sweep s;
    s.axis = [=](double t) {
        const double d = t * total;
        if (d <= legLength)
            return Point{0.0, 0.0, 420.0 - d};
        if (d <= legLength + arc) {
            const double a = (d - legLength) / bend;
            return Point{0.0, bend - bend * std::cos(a), bend - bend * std::sin(a) + 0.0};
        }
        return Point{0.0, bend + (d - legLength - arc), 0.0};
    };
    const double kneeS = 0.0, ankleS = legLength / total, footS = (legLength + arc) / total;
    s.section = throughKeys({{kneeS, 50, 48, 0, 0},
                             {0.3 * ankleS, 54, 50, 0, 0},
                             {0.75 * ankleS, 40, 37, 0, 0},
                             {ankleS, 34, 31, 0, 0},
                             {footS, 40, 30, 0, 0},
                             {footS + 0.5 * (1.0 - footS), 46, 24, 0, 0},
                             {1.0, 38, 16, 0, 0}});
    s.rings = samplesFor(total, edgeMm);
    s.segments = samplesFor(260.0, edgeMm);
    s.fanAtEnd = true;
    return swept(s);
}

// An infant's head: 120 mm wide, 144 mm long, its crown 82 mm above its centre, open at the
// neck 26 mm below it; the crown closed by a fan.
inline vtkSmartPointer<vtkPolyData> infantHead(double edgeMm)
{
    const double a = 60.0, b = 72.0, c = 82.0, neck = -26.0;
    const double lowest = std::acos(neck / c);
    Sweep s;
    // The axis is z; sections are the ellipsoid's rings from the neck to near the crown.
    s.axis = [=](double t) {
        const double polar = lowest * (1.0 - t) + 0.06 * t;
        return Point{0.0, 0.0, c * std::cos(polar)};
    };
    s.section = [=](double t) {
        const double polar = lowest * (1.0 - t) + 0.06 * t;
        return Section{a * std::sin(polar), b * std::sin(polar), 0.0, 0.0};
    };
    s.rings = samplesFor(lowest * 0.5 * (a + c), edgeMm);
    s.segments = samplesFor(2.0 * std::acos(-1.0) * 0.5 * (a + b), edgeMm);
    s.fanAtEnd = true;
    return swept(s);
}

// A long bone as a bone scan gives it, scaled to millimetres: a shaft 260 mm long and about
// 12 mm across, swelling into knobbed ends of 25 mm, closed all round (a scanner's fan at each end).
inline vtkSmartPointer<vtkPolyData> closedLongBone(double edgeMm)
{
    Sweep s;
    s.axis = [](double t) { return straightUp(t, 260.0); };
    s.section = throughKeys({{0.0, 21, 17, 0, 0},
                             {0.06, 25, 20, 0, 0},
                             {0.18, 13, 12, 0, 1},
                             {0.5, 11, 10, 0, 0},
                             {0.82, 12, 11, 0, -1},
                             {0.93, 21, 17, 0, 0},
                             {1.0, 17, 14, 0, 0}});
    s.rings = samplesFor(260.0, edgeMm);
    s.segments = samplesFor(110.0, edgeMm);
    s.fanAtStart = true;
    s.fanAtEnd = true;
    return swept(s);
}

} // namespace fendral::test::bodies
