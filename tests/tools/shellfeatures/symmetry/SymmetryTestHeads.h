#pragma once

#include "tools/head/HeadTestMeshes.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>

namespace fendral::test {

// A head-sized ellipsoid (x across, y front, z up) centred at (centreX, 0, 60) whose
// back-right quarter is pressed in by up to flatMm, like a positional flattening.
struct FlatHeadShape {
    double centreX = 0.0;
    double flatMm = 10.0;
    double noiseMm = 0.0;
    double holeShare = 0.0;
    int rings = 80;
    int segments = 160;
};

inline vtkSmartPointer<vtkPolyData> makeFlatHead(const FlatHeadShape& flat)
{
    EllipsoidShape shape;
    shape.a = 70.0;
    shape.b = 85.0;
    shape.c = 75.0;
    shape.rings = flat.rings;
    shape.segments = flat.segments;
    shape.noiseMm = flat.noiseMm;
    shape.holeShare = flat.holeShare;
    shape.centre[0] = flat.centreX;
    shape.centre[2] = 60.0;
    vtkSmartPointer<vtkPolyData> head = makeEllipsoid(shape);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double u = (p[0] - flat.centreX) / shape.a;
        const double v = -p[1] / shape.b;
        if (u <= 0.0 || v <= 0.0) {
            continue;
        }
        // Strongest on the back-right diagonal, fading to zero at the two axes.
        const double push = flat.flatMm * std::min(1.0, 4.0 * u * v);
        const double h = std::sqrt(u * u + v * v);
        p[0] -= push * u / h;
        p[1] += push * v / h;
        points->SetPoint(i, p);
    }
    return head;
}

// A closed sphere of the given radius centred at (centreX, centreY, 0).
inline vtkSmartPointer<vtkPolyData> makeSphereAt(double radius, int rings, int segments, double centreX,
                                                 double centreY = 0.0)
{
    EllipsoidShape shape;
    shape.a = shape.b = shape.c = radius;
    shape.rings = rings;
    shape.segments = segments;
    shape.centre[0] = centreX;
    shape.centre[1] = centreY;
    return makeEllipsoid(shape);
}

} // namespace fendral::test
