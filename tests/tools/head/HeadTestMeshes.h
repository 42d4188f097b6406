#pragma once

#include <vtkCellArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace fendral::test {

// A closed latitude-longitude ellipsoid centred at the origin with semi-axes a (x), b (y),
// c (z), turned by rotationDeg about z, outward oriented. Optional scan faults: radial noise
// of the given amplitude (mm), and a share of triangles dropped at random (small holes).
struct EllipsoidShape {
    double a = 60.0;
    double b = 70.0;
    double c = 65.0;
    int rings = 180; // latitude bands
    int segments = 360; // longitude segments
    double rotationDeg = 0.0;
    double noiseMm = 0.0;
    double holeShare = 0.0;
    unsigned seed = 7;
    double centre[3] = {0.0, 0.0, 0.0};
};

inline vtkSmartPointer<vtkPolyData> makeEllipsoid(const EllipsoidShape& shape)
{
    const double pi = 3.14159265358979323846;
    std::mt19937 random(shape.seed);
    std::uniform_real_distribution<double> noise(-shape.noiseMm, shape.noiseMm);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double rot = shape.rotationDeg * pi / 180.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto add = [&](double theta, double phi) {
        const double ux = std::sin(theta) * std::cos(phi);
        const double uy = std::sin(theta) * std::sin(phi);
        const double uz = std::cos(theta);
        double x = shape.a * ux;
        double y = shape.b * uy;
        double z = shape.c * uz;
        if (shape.noiseMm > 0.0) {
            const double n = noise(random);
            x += n * ux;
            y += n * uy;
            z += n * uz;
        }
        const double rx = std::cos(rot) * x - std::sin(rot) * y;
        const double ry = std::sin(rot) * x + std::cos(rot) * y;
        return points->InsertNextPoint(rx + shape.centre[0], ry + shape.centre[1], z + shape.centre[2]);
    };
    const vtkIdType north = add(0.0, 0.0);
    std::vector<vtkIdType> grid;
    for (int i = 1; i < shape.rings; ++i) {
        const double theta = pi * i / shape.rings;
        for (int j = 0; j < shape.segments; ++j) {
            grid.push_back(add(theta, 2.0 * pi * j / shape.segments));
        }
    }
    const vtkIdType south = add(pi, 0.0);
    auto at = [&](int ring, int j) {
        return grid[static_cast<std::size_t>(ring * shape.segments + (j % shape.segments))];
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto tri = [&](vtkIdType p, vtkIdType q, vtkIdType r) {
        if (shape.holeShare > 0.0 && unit(random) < shape.holeShare) {
            return;
        }
        const vtkIdType ids[3] = {p, q, r};
        polys->InsertNextCell(3, ids);
    };
    for (int j = 0; j < shape.segments; ++j) {
        tri(north, at(0, j), at(0, j + 1));
    }
    for (int i = 0; i + 1 < shape.rings - 1; ++i) {
        for (int j = 0; j < shape.segments; ++j) {
            tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    for (int j = 0; j < shape.segments; ++j) {
        tri(south, at(shape.rings - 2, j + 1), at(shape.rings - 2, j));
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Half-length of the chord through the centre of an ellipse (semi-axes a along x, b along y,
// turned by alphaDeg) in the direction thetaDeg.
inline double ellipseHalfChord(double a, double b, double alphaDeg, double thetaDeg)
{
    const double pi = 3.14159265358979323846;
    const double t = (thetaDeg - alphaDeg) * pi / 180.0;
    return 1.0 / std::sqrt(std::cos(t) * std::cos(t) / (a * a) + std::sin(t) * std::sin(t) / (b * b));
}

// A rigid motion (turns about z, x and y in that order, then a shift), row by row.
inline std::array<double, 16> rigidMotion(double zDeg, double xDeg, double yDeg, double tx, double ty, double tz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PostMultiply();
    transform->RotateZ(zDeg);
    transform->RotateX(xDeg);
    transform->RotateY(yDeg);
    transform->Translate(tx, ty, tz);
    std::array<double, 16> m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[static_cast<std::size_t>(4 * r + c)] = transform->GetMatrix()->GetElement(r, c);
        }
    }
    return m;
}

// A copy of the mesh with every point moved by the matrix (row by row).
inline vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* mesh, const std::array<double, 16>& m)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        const double q[3] = {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
                             m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
                             m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
        copy->GetPoints()->SetPoint(i, q);
    }
    return copy;
}

// The largest distance between points of the same index.
inline double largestPointDistance(vtkPolyData* a, vtkPolyData* b)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < std::min(a->GetNumberOfPoints(), b->GetNumberOfPoints()); ++i) {
        double p[3];
        double q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        largest = std::max(largest, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                              (p[2] - q[2]) * (p[2] - q[2])));
    }
    return largest;
}

// A ball of radius r as makeEllipsoid builds it, with the same optional scan faults.
inline vtkSmartPointer<vtkPolyData> makeBall(double r, double noiseMm = 0.0, double holeShare = 0.0)
{
    EllipsoidShape shape;
    shape.a = shape.b = shape.c = r;
    shape.noiseMm = noiseMm;
    shape.holeShare = holeShare;
    return makeEllipsoid(shape);
}

// Volume of a ball of radius r between the planes z1 < z2 (both inside the ball).
inline double ballBandVolume(double r, double z1, double z2)
{
    return M_PI * (r * r * (z2 - z1) - (z2 * z2 * z2 - z1 * z1 * z1) / 3.0);
}

// A head whose vault stands above the plane of its landmarks, as a scanned head does: an
// ellipsoid (semi-axes 60, 70, 65) centred 30 mm above the ear plane z = 0, with its ears on
// the surface on the x axis (patient's left at -x, right at +x) and the nasion on +y, all at
// z = 0. Scan faults: noise and small holes.
struct RaisedHead {
    static constexpr double kLift = 30.0;
    EllipsoidShape shape;
    std::array<double, 3> leftEar{};
    std::array<double, 3> rightEar{};
    std::array<double, 3> nasion{};
    std::array<double, 3> back{}; // the back of the head at the nasion's height
    RaisedHead()
    {
        shape.a = 60.0;
        shape.b = 70.0;
        shape.c = 65.0;
        shape.rings = 90;
        shape.segments = 180;
        shape.noiseMm = 0.3;
        shape.holeShare = 0.01;
        shape.centre[2] = kLift;
        const double s = std::sqrt(1.0 - (kLift / shape.c) * (kLift / shape.c));
        leftEar = {-shape.a * s, 0.0, 0.0};
        rightEar = {shape.a * s, 0.0, 0.0};
        nasion = {0.0, shape.b * s, 0.0};
        back = {0.0, -shape.b * s, 0.0};
    }
    vtkSmartPointer<vtkPolyData> surface() const { return makeEllipsoid(shape); }
    // The outward normal of the surface at one of its points.
    std::array<double, 3> normalAt(const std::array<double, 3>& p) const
    {
        const double n[3] = {p[0] / (shape.a * shape.a), p[1] / (shape.b * shape.b),
                             (p[2] - kLift) / (shape.c * shape.c)};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return {n[0] / length, n[1] / length, n[2] / length};
    }
};

} // namespace fendral::test
