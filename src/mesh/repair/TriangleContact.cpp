#include "mesh/repair/TriangleContact.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fendral::mesh {

namespace {

using FastKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;
using FastPoint = FastKernel::Point_3;
using ExactPoint = ExactKernel::Point_3;
using ExactSegment = ExactKernel::Segment_3;
using ExactTriangle = ExactKernel::Triangle_3;

FastPoint fastPoint(const double (&p)[3])
{
    return FastPoint(p[0], p[1], p[2]);
}

ExactPoint exactPoint(const double (&p)[3])
{
    return ExactPoint(p[0], p[1], p[2]);
}

// What a triangle collapses to: itself, the segment between its two farthest corners, or
// one point.
struct Simplex {
    int dimension = 2;
    ExactPoint p[3];
};

Simplex exactSimplex(const double (&t)[3][3])
{
    Simplex s;
    for (int i = 0; i < 3; ++i) {
        s.p[i] = exactPoint(t[i]);
    }
    if (!CGAL::collinear(s.p[0], s.p[1], s.p[2])) {
        return s;
    }
    int first = 0;
    int second = 1;
    auto longest = CGAL::squared_distance(s.p[0], s.p[1]);
    for (const auto& [i, j] : {std::pair<int, int>{0, 2}, std::pair<int, int>{1, 2}}) {
        const auto length = CGAL::squared_distance(s.p[i], s.p[j]);
        if (length > longest) {
            longest = length;
            first = i;
            second = j;
        }
    }
    if (longest == 0) {
        s.dimension = 0;
        return s;
    }
    const ExactPoint a = s.p[first];
    const ExactPoint b = s.p[second];
    s.p[0] = a;
    s.p[1] = b;
    s.dimension = 1;
    return s;
}

// Point or segment results of segment-triangle and segment-segment intersections.
template <typename Result> TriangleContact contactOfLowerDimension(const Result& result)
{
    if (!result) {
        return TriangleContact::None;
    }
    if (const auto* segment = boost::get<ExactSegment>(&*result)) {
        return segment->is_degenerate() ? TriangleContact::Point : TriangleContact::Segment;
    }
    return TriangleContact::Point;
}

TriangleContact classifyProperTriangles(const Simplex& a, const Simplex& b)
{
    const ExactTriangle ta(a.p[0], a.p[1], a.p[2]);
    const ExactTriangle tb(b.p[0], b.p[1], b.p[2]);
    const auto result = CGAL::intersection(ta, tb);
    if (!result) {
        return TriangleContact::None;
    }
    if (boost::get<ExactPoint>(&*result)) {
        return TriangleContact::Point;
    }
    if (const auto* segment = boost::get<ExactSegment>(&*result)) {
        return segment->is_degenerate() ? TriangleContact::Point : TriangleContact::Segment;
    }
    return TriangleContact::Area;
}

TriangleContact classifyWithDegenerate(const Simplex& a, const Simplex& b)
{
    if (a.dimension == 0 || b.dimension == 0) {
        const Simplex& point = a.dimension == 0 ? a : b;
        const Simplex& other = a.dimension == 0 ? b : a;
        bool meets = false;
        if (other.dimension == 0) {
            meets = point.p[0] == other.p[0];
        } else if (other.dimension == 1) {
            meets = ExactSegment(other.p[0], other.p[1]).has_on(point.p[0]);
        } else {
            meets = ExactTriangle(other.p[0], other.p[1], other.p[2]).has_on(point.p[0]);
        }
        return meets ? TriangleContact::Point : TriangleContact::None;
    }
    if (a.dimension == 1 && b.dimension == 1) {
        return contactOfLowerDimension(CGAL::intersection(ExactSegment(a.p[0], a.p[1]), ExactSegment(b.p[0], b.p[1])));
    }
    const Simplex& segment = a.dimension == 1 ? a : b;
    const Simplex& triangle = a.dimension == 1 ? b : a;
    return contactOfLowerDimension(CGAL::intersection(ExactSegment(segment.p[0], segment.p[1]),
                                                      ExactTriangle(triangle.p[0], triangle.p[1], triangle.p[2])));
}

bool isProperTriangle(const double (&t)[3][3])
{
    return !CGAL::collinear(fastPoint(t[0]), fastPoint(t[1]), fastPoint(t[2]));
}

// True when every corner of other lies strictly on one side of the plane through t's corners,
// so the two cannot meet; never for a degenerate t, whose corners span no plane.
bool strictlyOnOneSide(const double (&t)[3][3], const double (&other)[3][3])
{
    const FastPoint p(fastPoint(t[0]));
    const FastPoint q(fastPoint(t[1]));
    const FastPoint r(fastPoint(t[2]));
    const CGAL::Orientation side = CGAL::orientation(p, q, r, fastPoint(other[0]));
    return side != CGAL::COPLANAR && CGAL::orientation(p, q, r, fastPoint(other[1])) == side &&
           CGAL::orientation(p, q, r, fastPoint(other[2])) == side;
}

// True when the corners of a and b, projected on one of the six diagonals x+y, x-y, x+z, x-z,
// y+z, y-z, fill ranges that lie apart by more than any rounding of the projections: then the
// triangles cannot meet. A search by boxes along the axes hands over pairs whose boxes overlap,
// and the boxes of slivers at a slant hold many others that these ranges part. Each projection
// is rounded to within 2^-52 m of its value (m the largest magnitude of a coordinate), far
// inside the margin; coordinates so large or small that the margin itself could misround leave
// the decision to the exact tests.
bool apartAlongADiagonal(const double (&a)[3][3], const double (&b)[3][3])
{
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
            largest = std::max({largest, std::abs(a[c][axis]), std::abs(b[c][axis])});
        }
    }
    if (!(largest >= 1e-280 && largest <= 1e150)) {
        return false;
    }
    const double margin = 1e-12 * largest;
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : kPairs) {
        const int i = pair[0];
        const int j = pair[1];
        for (const double sign : {1.0, -1.0}) {
            double lowA = a[0][i] + sign * a[0][j];
            double highA = lowA;
            double lowB = b[0][i] + sign * b[0][j];
            double highB = lowB;
            for (int c = 1; c < 3; ++c) {
                const double onA = a[c][i] + sign * a[c][j];
                const double onB = b[c][i] + sign * b[c][j];
                lowA = std::min(lowA, onA);
                highA = std::max(highA, onA);
                lowB = std::min(lowB, onB);
                highB = std::max(highB, onB);
            }
            if (highA + margin < lowB || highB + margin < lowA) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TriangleContact classifyTriangleContact(const double (&a)[3][3], const double (&b)[3][3])
{
    // Most pairs a search hands over lie apart: beside each other along a diagonal (a few sums
    // settle those), or one beside the other's plane (three exact orientations, which a static
    // filter in doubles nearly always decides).
    if (apartAlongADiagonal(a, b) || strictlyOnOneSide(a, b) || strictlyOnOneSide(b, a)) {
        return TriangleContact::None;
    }
    if (isProperTriangle(a) && isProperTriangle(b)) {
        const FastKernel::Triangle_3 fa(fastPoint(a[0]), fastPoint(a[1]), fastPoint(a[2]));
        const FastKernel::Triangle_3 fb(fastPoint(b[0]), fastPoint(b[1]), fastPoint(b[2]));
        if (!CGAL::do_intersect(fa, fb)) {
            return TriangleContact::None;
        }
        return classifyProperTriangles(exactSimplex(a), exactSimplex(b));
    }
    return classifyWithDegenerate(exactSimplex(a), exactSimplex(b));
}

} // namespace fendral::mesh

namespace fendral::mesh {

bool trianglesMeetBesideCommonCorner(const double (&a)[3][3], int cornerA, const double (&b)[3][3], int cornerB)
{
    if (!isProperTriangle(a) || !isProperTriangle(b)) {
        return contactHasExtent(classifyTriangleContact(a, b));
    }
    const auto oppositeSide = [](const double(&t)[3][3], int corner) {
        return FastKernel::Segment_3(fastPoint(t[(corner + 1) % 3]), fastPoint(t[(corner + 2) % 3]));
    };
    const FastKernel::Triangle_3 fa(fastPoint(a[0]), fastPoint(a[1]), fastPoint(a[2]));
    const FastKernel::Triangle_3 fb(fastPoint(b[0]), fastPoint(b[1]), fastPoint(b[2]));
    return CGAL::do_intersect(oppositeSide(a, cornerA), fb) || CGAL::do_intersect(oppositeSide(b, cornerB), fa);
}

} // namespace fendral::mesh
