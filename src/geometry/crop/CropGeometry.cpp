/*
 * Slices a mesh with a plane into a single loop of points and offers the operations around such
 * loops: area, dragging, conversion to a polyline, choosing pieces by side of a plane, and
 * comparing inputs by signature. contourLoopByPlane prefers the largest nearly closed contour and,
 * if there is none, lets joinContourPiecesOnCircle bridge the open ones along a fitted circle.
 * Loops are closed implicitly: the area, drag and polyline functions wrap from the last point to
 * the first, so the first point need not be repeated.
 */
#include "geometry/crop/CropGeometry.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkCutter.h>
#include <vtkDataSet.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSplineFilter.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::crop {

namespace {

constexpr double kPi = 3.14159265358979323846;

core::Vec3 minus(const core::Vec3& a, const core::Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A normal too short to give a direction becomes the z axis, so the caller always gets a plane to
// cut with.
core::Vec3 unitNormal(const core::Vec3& normal)
{
    const double l = core::length(normal);
    if (l < 1e-9) {
        return {0.0, 0.0, 1.0};
    }
    return {normal[0] / l, normal[1] / l, normal[2] / l};
}

// Measures the piece as an open line; the step from last point back to first is not included.
double polylineLength(const Loop& piece)
{
    double total = 0.0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        total += core::length(minus(piece[i], piece[i - 1]));
    }
    return total;
}

// Brings an angle difference into [-pi, pi] by full turns, so a difference of 350 degrees reads as
// -10.
double wrapAngle(double a)
{
    while (a > kPi) {
        a -= 2.0 * kPi;
    }
    while (a < -kPi) {
        a += 2.0 * kPi;
    }
    return a;
}

} // namespace

// Builds two axes spanning the plane of n, with u x v pointing along n. n should have unit length:
// u is normalised, but v = n x u takes the length of n. Returns false for a zero normal, leaving v
// unset.
bool planeBasis(const core::Vec3& n, core::Vec3& u, core::Vec3& v)
{
    // The helper axis must not be parallel to n or the cross product vanishes. x serves unless n
    // leans strongly towards it, then y does.
    const core::Vec3 aux = std::abs(n[0]) > 0.9 ? core::Vec3{0.0, 1.0, 0.0} : core::Vec3{1.0, 0.0, 0.0};
    u = core::cross(aux, n);
    const double l = core::length(u);
    if (l < 1e-12) {
        return false;
    }
    u = {u[0] / l, u[1] / l, u[2] / l};
    v = core::cross(n, u);
    return true;
}

// Shoelace sum over the loop projected on the plane axes, including the edge from last to first
// point. The projection can start from the world origin because a shift cancels out over a closed
// loop. A 2 by 2 square sums to 8 in size and gives 4, whichever way it winds.
double enclosedAreaInPlane(const Loop& loop, const core::Vec3& normal)
{
    core::Vec3 u;
    core::Vec3 v;
    if (loop.empty() || !planeBasis(normal, u, v)) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const core::Vec3& a = loop[i];
        const core::Vec3& b = loop[(i + 1) % loop.size()];
        sum += core::dot(a, u) * core::dot(b, v) - core::dot(a, v) * core::dot(b, u);
    }
    return std::abs(sum) / 2.0;
}

// Fits one circle to the points of all pieces, orients the pieces the same way round it, sorts
// them by angle and fills the gaps between them with interpolated points. Returns an empty loop
// when no circle can be fitted or no piece lies near it. The pieces are taken by value since they
// are reversed and moved from.
Loop joinContourPiecesOnCircle(std::vector<Loop> pieces, const core::Vec3& origin, const core::Vec3& normal)
{
    core::Vec3 u;
    core::Vec3 v;
    if (!planeBasis(normal, u, v)) {
        return {};
    }
    // Least-squares equations for x^2 + y^2 + d x + e y + f = 0 in plane coordinates relative to
    // origin. The last column is the right-hand side, hence the minus signs.
    double m[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    int count = 0;
    for (const Loop& piece : pieces) {
        for (const core::Vec3& p : piece) {
            const core::Vec3 d = minus(p, origin);
            const double x = core::dot(d, u);
            const double y = core::dot(d, v);
            const double r2 = x * x + y * y;
            m[0][0] += x * x;
            m[0][1] += x * y;
            m[0][2] += x;
            m[0][3] -= r2 * x;
            m[1][0] += x * y;
            m[1][1] += y * y;
            m[1][2] += y;
            m[1][3] -= r2 * y;
            m[2][0] += x;
            m[2][1] += y;
            m[2][2] += 1.0;
            m[2][3] -= r2;
            ++count;
        }
    }
    if (count < 6) {
        return {};
    }
    // Gauss-Jordan elimination with row pivoting. It clears each column above and below the pivot,
    // so afterwards every unknown is its right-hand side divided by the diagonal. A vanishing
    // pivot means the points fix no circle, as when they are collinear.
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row) {
            if (std::abs(m[row][col]) > std::abs(m[pivot][col])) {
                pivot = row;
            }
        }
        if (std::abs(m[pivot][col]) < 1e-12) {
            return {};
        }
        std::swap(m[col], m[pivot]);
        for (int row = 0; row < 3; ++row) {
            if (row == col) {
                continue;
            }
            const double factor = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k) {
                m[row][k] -= factor * m[col][k];
            }
        }
    }
    // A circle of radius 2 around (3, 0) has d = -6, e = 0, f = 5, which gives cx = 3 and radius2
    // = 9 - 5 = 4.
    const double d = m[0][3] / m[0][0];
    const double e = m[1][3] / m[1][1];
    const double f = m[2][3] / m[2][2];
    const double cx = -d / 2.0;
    const double cy = -e / 2.0;
    const double radius2 = cx * cx + cy * cy - f;
    if (radius2 <= 1e-6) {
        return {};
    }
    const double radius = std::sqrt(radius2);
    struct Record {
        double startAngle;
        double endAngle;
        double startRadius;
        double endRadius;
        Loop points;
    };
    std::vector<Record> records;
    // Polar coordinates around the fitted centre, not around origin; the angle comes from atan2
    // and jumps at +-180 degrees.
    auto polar = [&](const core::Vec3& p, double& r, double& theta) {
        const core::Vec3 d3 = minus(p, origin);
        const double x = core::dot(d3, u) - cx;
        const double y = core::dot(d3, v) - cy;
        r = std::hypot(x, y);
        theta = std::atan2(y, x);
    };
    for (Loop& piece : pieces) {
        if (piece.size() <= 2) {
            continue;
        }
        double deviation = 0.0;
        double sweep = 0.0;
        double previous = 0.0;
        for (std::size_t k = 0; k < piece.size(); ++k) {
            double r = 0.0;
            double theta = 0.0;
            polar(piece[k], r, theta);
            deviation += std::abs(r - radius);
            if (k > 0) {
                // Wrapping each step makes the sum survive that jump: from 170 to -170 degrees
                // counts as +20, not -340. The sign of the total then tells the direction of the
                // piece.
                sweep += wrapAngle(theta - previous);
            }
            previous = theta;
        }
        // Pieces that stray from the circle by more than 35 % of its radius on average are left
        // out, so with radius 10 the limit is 3.5.
        if (deviation / static_cast<double>(piece.size()) > 0.35 * radius) {
            continue;
        }
        // All pieces must run towards growing angles, since the joining below always walks forward
        // from the end of one to the start of the next.
        if (sweep < 0.0) {
            std::reverse(piece.begin(), piece.end());
        }
        Record record{};
        // The end data must be read after the reversal and before the points are moved into the
        // record.
        polar(piece.front(), record.startRadius, record.startAngle);
        polar(piece.back(), record.endRadius, record.endAngle);
        record.points = std::move(piece);
        records.push_back(std::move(record));
    }
    if (records.empty()) {
        return {};
    }
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.startAngle < b.startAngle; });
    Loop joined;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const Record& current = records[k];
        // The last record is followed by the first, which closes the loop. A single record follows
        // itself, so its own opening is bridged.
        const Record& next = records[(k + 1) % records.size()];
        joined.insert(joined.end(), current.points.begin(), current.points.end());
        double gap = next.startAngle - current.endAngle;
        // An end at 170 degrees and a next start at -170 give -340, which one full turn makes a
        // forward gap of 20 degrees.
        while (gap <= 0.0) {
            gap += 2.0 * kPi;
        }
        while (gap > 2.0 * kPi) {
            gap -= 2.0 * kPi;
        }
        if (gap < 0.02) {
            continue;
        }
        // Aims at about 2 units of arc per step, with at least one point added. Radius 10 and a
        // gap of 1 radian give 5 steps and 4 new points; the gap's ends are skipped because the
        // pieces already hold them.
        const int steps = std::max(static_cast<int>(gap * radius / 2.0), 2);
        for (int l = 1; l < steps; ++l) {
            const double t = static_cast<double>(l) / steps;
            const double theta = current.endAngle + t * gap;
            // The radius runs from that of one end to that of the next start, so the bridge meets
            // both pieces without a jump.
            const double rho = current.endRadius + t * (next.startRadius - current.endRadius);
            const double x = cx + rho * std::cos(theta);
            const double y = cy + rho * std::sin(theta);
            joined.push_back(
                {origin[0] + u[0] * x + v[0] * y, origin[1] + u[1] * x + v[1] * y, origin[2] + u[2] * x + v[2] * y});
        }
    }
    return joined;
}

Loop contourLoopByPlane(vtkPolyData* mesh, const core::Vec3& origin, const core::Vec3& rawNormal)
{
    if (!mesh || mesh->GetNumberOfPoints() <= 2) {
        return {};
    }
    const core::Vec3 n = unitNormal(rawNormal);
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin[0], origin[1], origin[2]);
    plane->SetNormal(n[0], n[1], n[2]);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    if (cutter->GetOutput()->GetNumberOfPoints() <= 2) {
        return {};
    }
    // The cutter yields separate short segments. The stripper strings them into polylines, and the
    // high length limit helps a long contour stay in one piece.
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->SetMaximumLength(1000000);
    stripper->JoinContiguousSegmentsOn();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(stripper->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Points closer than half a unit are merged before the spline is fitted, which then resamples
    // each line at a spacing of about one unit.
    clean->SetAbsoluteTolerance(0.5);
    auto spline = vtkSmartPointer<vtkSplineFilter>::New();
    spline->SetInputConnection(clean->GetOutputPort());
    spline->SetSubdivideToLength();
    spline->SetLength(1.0);
    spline->Update();
    vtkPolyData* contour = spline->GetOutput();
    if (!contour || !contour->GetLines() || contour->GetNumberOfPoints() <= 2) {
        return {};
    }
    std::vector<Loop> pieces;
    auto lines = vtk::TakeSmartPointer(contour->GetLines()->NewIterator());
    for (lines->GoToFirstCell(); !lines->IsDoneWithTraversal(); lines->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        lines->GetCurrentCell(size, ids);
        if (size <= 2) {
            continue;
        }
        Loop piece;
        for (vtkIdType j = 0; j < size; ++j) {
            double p[3];
            contour->GetPoint(ids[j], p);
            piece.push_back({p[0], p[1], p[2]});
        }
        pieces.push_back(std::move(piece));
    }
    if (pieces.empty()) {
        return {};
    }
    int chosen = -1;
    double chosenArea = -1.0;
    std::vector<Loop> openPieces;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Loop& piece = pieces[k];
        const double l = polylineLength(piece);
        const double gap = core::length(minus(piece.back(), piece.front()));
        // A piece counts as closed when its ends are closer than 2 % of its length, but at least 2
        // units: a limit of 6 for length 300 and 2 for length 50. Among closed pieces the largest
        // area wins, and the first one on a tie.
        if (gap < std::max(0.02 * l, 2.0)) {
            const double area = enclosedAreaInPlane(piece, n);
            if (chosen < 0 || area > chosenArea) {
                chosen = static_cast<int>(k);
                chosenArea = area;
            }
        } else {
            openPieces.push_back(piece);
        }
    }
    // With no closed piece the open ones are joined on a circle. If that fails too, the first
    // piece is returned and its ends are taken as joined.
    if (chosen < 0) {
        Loop joined = joinContourPiecesOnCircle(openPieces, origin, n);
        if (joined.size() > 2) {
            return joined;
        }
        chosen = 0;
    }
    Loop result = pieces[static_cast<std::size_t>(chosen)];
    // The closing point is dropped only when it repeats the first; ends that are merely near each
    // other both stay.
    if (result.size() > 1 && core::length(minus(result.back(), result.front())) <= 1e-6) {
        result.pop_back();
    }
    return result;
}

// Moves one point onto target and lets the rest follow with a weight that fades with distance
// along the loop. An index out of range, fewer than 3 points or a loop without length returns an
// unchanged copy.
Loop dragLoopPoint(const Loop& loop, int index, const core::Vec3& target, double falloffFraction)
{
    Loop result = loop;
    const int count = static_cast<int>(loop.size());
    if (count < 3 || index < 0 || index >= count) {
        return result;
    }
    std::vector<double> segment(static_cast<std::size_t>(count));
    double perimeter = 0.0;
    for (int i = 0; i < count; ++i) {
        segment[static_cast<std::size_t>(i)] =
            core::length(minus(loop[static_cast<std::size_t>(i)], loop[static_cast<std::size_t>((i + 1) % count)]));
        perimeter += segment[static_cast<std::size_t>(i)];
    }
    if (perimeter < 1e-9) {
        return result;
    }
    // With perimeter 100 and fraction 0.1, sigma is 10: a point 10 along the loop follows by about
    // 37 %, one 20 along by about 2 %. The lower bound on the fraction prevents a division by
    // zero.
    const double sigma = perimeter * std::max(falloffFraction, 1e-6);
    const core::Vec3 delta = minus(target, loop[static_cast<std::size_t>(index)]);
    double walked = 0.0;
    for (int j = 0; j < count; ++j) {
        const int i = (index + j) % count;
        // Takes the shorter way round, so the pull fades evenly to both sides. Lengths come from
        // the original loop and are not affected by points already moved.
        const double d = std::min(walked, perimeter - walked);
        const double w = std::exp(-(d / sigma) * (d / sigma));
        for (int c = 0; c < 3; ++c) {
            result[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] += w * delta[static_cast<std::size_t>(c)];
        }
        walked += segment[static_cast<std::size_t>(i)];
    }
    return result;
}

// Returns a surface without points, not null, for a loop of 2 points or fewer.
vtkSmartPointer<vtkPolyData> closedPolylineFromPoints(const Loop& loop)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    if (loop.size() <= 2) {
        return polyData;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // The cell has one id more than there are points, because id 0 is repeated at the end to close
    // the line without a duplicate point.
    line->InsertNextCell(static_cast<vtkIdType>(loop.size()) + 1);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        points->InsertNextPoint(loop[i].data());
        line->InsertCellPoint(static_cast<vtkIdType>(i));
    }
    line->InsertCellPoint(0);
    polyData->SetPoints(points);
    polyData->SetLines(line);
    return polyData;
}

// Keeps or drops each piece whole, by the side of the plane its mean vertex lies on. If none is
// below, a copy of the piece with the most points is returned instead; null means there was no
// piece with points.
vtkSmartPointer<vtkPolyData> keepPiecesBelowPlane(const std::vector<vtkSmartPointer<vtkPolyData>>& pieces,
                                                  const core::Vec3& origin, const core::Vec3& normal)
{
    if (pieces.empty()) {
        return nullptr;
    }
    vtkPolyData* largest = nullptr;
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    bool added = false;
    for (const auto& piece : pieces) {
        if (!piece || piece->GetNumberOfPoints() == 0) {
            continue;
        }
        if (!largest || piece->GetNumberOfPoints() > largest->GetNumberOfPoints()) {
            largest = piece;
        }
        core::Vec3 mean{0.0, 0.0, 0.0};
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            double p[3];
            piece->GetPoint(i, p);
            for (int c = 0; c < 3; ++c) {
                mean[static_cast<std::size_t>(c)] += p[c];
            }
        }
        const double count = static_cast<double>(piece->GetNumberOfPoints());
        mean = {mean[0] / count, mean[1] / count, mean[2] / count};
        // Below is the side the normal points away from, and a mean exactly on the plane does not
        // count. Only the sign matters, so the normal need not have unit length.
        if (core::dot(minus(mean, origin), normal) < 0.0) {
            append->AddInputData(piece);
            added = true;
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (added) {
        append->Update();
        result->DeepCopy(append->GetOutput());
        return result;
    }
    if (!largest) {
        return nullptr;
    }
    result->DeepCopy(largest);
    return result;
}

// Compares coordinates exactly, without a tolerance, so even a tiny shift counts as a change. A
// NaN makes the signatures differ, even from themselves.
bool CropLineSignature::equals(const CropLineSignature& other) const
{
    if (meshPointCount != other.meshPointCount || meshCellCount != other.meshCellCount ||
        linePointCount != other.linePointCount || extraCount != other.extraCount) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!(meshBounds[i] == other.meshBounds[i])) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!(lineSum[i] == other.lineSum[i])) {
            return false;
        }
    }
    return true;
}

// Summarises the inputs by counts, bounds and a coordinate sum instead of copying them. A missing
// mesh or line leaves its fields at their defaults, and extra is a number of the caller's choice
// that must match as well.
CropLineSignature computeCropLineSignature(vtkDataSet* mesh, vtkPolyData* line, std::uint64_t extra)
{
    CropLineSignature signature;
    if (mesh) {
        signature.meshPointCount = mesh->GetNumberOfPoints();
        signature.meshCellCount = mesh->GetNumberOfCells();
        mesh->GetBounds(signature.meshBounds);
    }
    if (line) {
        signature.linePointCount = line->GetNumberOfPoints();
        for (vtkIdType i = 0; i < line->GetNumberOfPoints(); ++i) {
            double p[3];
            line->GetPoint(i, p);
            for (int c = 0; c < 3; ++c) {
                signature.lineSum[c] += p[c];
            }
        }
    }
    signature.extraCount = extra;
    return signature;
}

} // namespace fendral::geometry::crop
