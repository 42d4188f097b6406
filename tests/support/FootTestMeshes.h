#pragma once

// Feet and ankles generated in code for the insole tests: their landmarks and measures are
// known exactly.

#include "core/geometry/Vec3.h"
#include "support/ScanCorpus.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace insoletest {

using fendral::core::Vec3;

// The foot slab of the scan corpus (sole at z = 0, heel at y = 0, toes towards +y, 250 mm,
// 60 mm tall) and where its landmarks are: on the sole, the metatarsal heads 60 mm apart.
struct FootSlab {
    vtkSmartPointer<vtkPolyData> mesh;
    Vec3 heel{0.0, 25.0, 0.0};
    Vec3 firstMetatarsal{-30.0, 175.0, 0.0};
    Vec3 fifthMetatarsal{30.0, 165.0, 0.0};
    // Both heads lie on the sole, so their distance is the width in the plantar plane.
    double metatarsalWidth() const { return fendral::core::distance(firstMetatarsal, fifthMetatarsal); }

    // What a foot gauge reads on the outline by construction. The ball width: the outline's
    // extent along the line through the two heads (each end found by bisection on the
    // outline's half-width).
    double ballWidth() const
    {
        const Vec3 d{firstMetatarsal[0] - fifthMetatarsal[0], firstMetatarsal[1] - fifthMetatarsal[1], 0.0};
        const double span = std::hypot(d[0], d[1]);
        const auto outside = [&](double t) {
            const double x = fifthMetatarsal[0] + t * d[0] / span;
            const double y = fifthMetatarsal[1] + t * d[1] / span;
            return y < 0.0 || y > 250.0 || std::abs(x) > fendral::corpus::footHalfWidth(y);
        };
        const auto edge = [&](double inside, double out) {
            for (int i = 0; i < 60; ++i) {
                const double middle = 0.5 * (inside + out);
                (outside(middle) ? out : inside) = middle;
            }
            return inside;
        };
        return edge(span / 2.0, 200.0) - edge(span / 2.0, -200.0);
    }
    // The heel width: the widest the outline is from its back to a sixth of its length.
    double heelWidth() const
    {
        double widest = 0.0;
        for (int i = 0; i <= 1000; ++i)
            widest = std::max(widest, 2.0 * fendral::corpus::footHalfWidth(250.0 / 6.0 * i / 1000.0));
        return widest;
    }
    static constexpr double length = 250.0;
};

inline FootSlab footSlab(int samplesPerSide = 80, int wallRows = 30)
{
    FootSlab foot;
    foot.mesh = fendral::corpus::closedPrism(fendral::corpus::footOutline(samplesPerSide), 60.0, wallRows);
    return foot;
}

// A closed box of the outline rectangle [x0, x1] x [y0, y1] from z = 0 to height, its walls
// sampled every `step` mm along the outline and in `rows` rows.
inline vtkSmartPointer<vtkPolyData> sampledBox(double x0, double x1, double y0, double y1, double height, double step,
                                               int rows)
{
    std::vector<std::array<double, 2>> outline;
    const auto edge = [&](double ax, double ay, double bx, double by) {
        const double len = std::hypot(bx - ax, by - ay);
        const int n = std::max(1, static_cast<int>(std::round(len / step)));
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / n;
            outline.push_back({ax + t * (bx - ax), ay + t * (by - ay)});
        }
    };
    edge(x0, y0, x1, y0);
    edge(x1, y0, x1, y1);
    edge(x1, y1, x0, y1);
    edge(x0, y1, x0, y0);
    return fendral::corpus::closedPrism(outline, height, rows);
}

// The ankle tube's scale at height z: 1 at z = 100, growing on both sides.
inline double ankleScale(double z)
{
    const double t = (z - 100.0) / 50.0;
    return 1.0 + 0.3 * t * t;
}

// An open vertical tube whose section at height z is an ellipse with semi-axes
// 30 s(z) (x) and 25 s(z) (y), s = ankleScale: narrowest at z = 100.
// Rings 1 mm apart from z = 0 to 200, `sides` points per ring.
inline vtkSmartPointer<vtkPolyData> ankleTube(int sides = 400)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    const int rows = 200;
    for (int row = 0; row <= rows; ++row) {
        const double z = row;
        const double s = ankleScale(z);
        for (int k = 0; k < sides; ++k) {
            const double a = 2.0 * M_PI * k / sides;
            points->InsertNextPoint(30.0 * s * std::cos(a), 25.0 * s * std::sin(a), z);
        }
    }
    return fendral::corpus::stitchedTube(points, sides);
}

// Ramanujan's perimeter of an ellipse with semi-axes a and b.
inline double ellipsePerimeter(double a, double b)
{
    return M_PI * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
}

inline vtkSmartPointer<vtkPolyData> transformed(vtkPolyData* mesh, vtkTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

inline Vec3 apply(vtkTransform* transform, const Vec3& p)
{
    double out[3];
    transform->TransformPoint(p.data(), out);
    return {out[0], out[1], out[2]};
}

// The scan-like copy: noise, small holes with pinch vertices, slivers and a second shell far
// from the foot.
inline vtkSmartPointer<vtkPolyData> scanLike(vtkPolyData* clean, double noise, std::uint32_t seed)
{
    auto noisy = vtkSmartPointer<vtkPolyData>::New();
    noisy->DeepCopy(clean);
    fendral::corpus::addScanNoise(noisy, 0.2, noise, seed);
    fendral::corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    vtkSmartPointer<vtkPolyData> holed = fendral::corpus::punchHoles(noisy, layout, seed + 1).mesh;
    vtkSmartPointer<vtkPolyData> slivered = fendral::corpus::withSliversAndNeedles(holed, 30, seed + 2);
    vtkSmartPointer<vtkPolyData> second = fendral::corpus::sphere(15.0, 12, 24);
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(400.0, 400.0, 400.0);
    return fendral::corpus::twoShells(slivered, transformed(second, move));
}

// The scan as a file holds it: tilted and moved away from the plantar plane.
inline vtkSmartPointer<vtkPolyData> tiltedLikeAScan(vtkPolyData* foot)
{
    auto tilt = vtkSmartPointer<vtkTransform>::New();
    tilt->Translate(10.0, 20.0, 30.0);
    tilt->RotateX(25.0);
    tilt->RotateZ(-15.0);
    return transformed(foot, tilt);
}

// A foot scan with its three sole landmarks.
struct PlacedFoot {
    vtkSmartPointer<vtkPolyData> mesh;
    fendral::core::Vec3 heel, first, fifth;
};

// The corpus foot (a right foot) or its mirror image (a left foot), moved and turned at random.
inline PlacedFoot placedFoot(bool left, unsigned seed)
{
    FootSlab slab = footSlab(40, 10);
    auto mirror = vtkSmartPointer<vtkTransform>::New();
    mirror->Scale(left ? -1.0 : 1.0, 1.0, 1.0);
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->PostMultiply();
    move->Concatenate(mirror);
    move->RotateX(17.0 + seed * 31 % 140);
    move->RotateY(-40.0 + seed * 7 % 80);
    move->RotateZ(seed * 53 % 360);
    move->Translate(12.0 * seed, -30.0, 7.0);
    return {transformed(slab.mesh, move), insoletest::apply(move, slab.heel),
            insoletest::apply(move, slab.firstMetatarsal), insoletest::apply(move, slab.fifthMetatarsal)};
}

// The mean of the mesh's points.
inline fendral::core::Vec3 centroid(vtkPolyData* mesh)
{
    using fendral::core::operator+;
    using fendral::core::operator*;
    fendral::core::Vec3 sum{0, 0, 0};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        sum = sum + fendral::core::Vec3{p[0], p[1], p[2]};
    }
    return sum * (1.0 / mesh->GetNumberOfPoints());
}

// z = 10 + r^2 / 400 over the ring rInner..rOuter (rInner 0: a full disc with a centre point).
inline vtkSmartPointer<vtkPolyData> paraboloidSole(double rInner, double rOuter, int rings = 40, int sectors = 256)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto z = [](double r) { return 10.0 + r * r / 400.0; };
    const bool disc = rInner <= 0.0;
    if (disc) {
        points->InsertNextPoint(0.0, 0.0, z(0.0));
    }
    const int firstRing = disc ? 1 : 0;
    const auto id = [&](int ring, int s) {
        return static_cast<vtkIdType>((disc ? 1 : 0) + (ring - firstRing) * sectors + (s % sectors));
    };
    for (int ring = firstRing; ring <= rings; ++ring) {
        const double r = rInner + (rOuter - rInner) * ring / rings;
        for (int s = 0; s < sectors; ++s) {
            const double a = 2.0 * M_PI * s / sectors;
            points->InsertNextPoint(r * std::cos(a), r * std::sin(a), z(r));
        }
    }
    if (disc) {
        for (int s = 0; s < sectors; ++s) {
            const vtkIdType t[3] = {0, id(1, s), id(1, s + 1)};
            polys->InsertNextCell(3, t);
        }
    }
    for (int ring = firstRing; ring < rings; ++ring) {
        for (int s = 0; s < sectors; ++s) {
            const vtkIdType a[3] = {id(ring, s), id(ring + 1, s), id(ring + 1, s + 1)};
            const vtkIdType b[3] = {id(ring, s), id(ring + 1, s + 1), id(ring, s + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace insoletest
