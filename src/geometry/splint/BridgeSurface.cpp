/*
 * Samples two rim arcs by arc length, reads both at the same evenly spaced columns, curves inner
 * rows across the gap and joins everything with triangles. The arcs keep their own vertices, whose
 * number need not match the columns, so the first and last bands are zipped while the rows between
 * are plain quads. The order matters: arc b is turned to run alongside arc a before the columns
 * are sampled, and the winding is settled last, once the triangles exist.
 */
#include "geometry/splint/BridgeSurface.h"

#include "core/geometry/Vec3.h"

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace fendral::geometry::splint {

namespace {

using V3 = RimVector;

V3 bridgeLerp(const V3& a, const V3& b, double w)
{
    return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
}

// One arc as parallel arrays, one entry per vertex. The parameters run from 0 to 1 by arc length,
// so they must be recomputed whenever the positions change order.
struct ArcSamples {
    std::vector<V3> positions;
    std::vector<V3> outwards;
    std::vector<V3> normals;
    std::vector<double> parameters;
    double totalLength = 0.0;

    void computeParameters()
    {
        parameters.assign(positions.size(), 0.0);
        for (std::size_t i = 1; i < positions.size(); ++i) {
            const V3& a = positions[i - 1];
            const V3& b = positions[i];
            parameters[i] = parameters[i - 1] + core::distance(b, a);
        }
        totalLength = parameters.empty() ? 0.0 : parameters.back();
        // Segments of length 1 and 3 give parameters 0, 0.25 and 1. An arc of almost no length
        // keeps its raw sums, which avoids a division by zero; buildBridgeSurface rejects such an
        // arc before it is sampled.
        if (totalLength >= 1e-12) {
            for (double& t : parameters) {
                t /= totalLength;
            }
        }
    }
    void reverse()
    {
        std::reverse(positions.begin(), positions.end());
        std::reverse(outwards.begin(), outwards.end());
        std::reverse(normals.begin(), normals.end());
        computeParameters();
    }
    // Position and unit direction at u in [0, 1].
    void at(double u, V3& position, V3& direction) const
    {
        // The ends return the stored vertex without interpolation, so the first and last columns
        // start exactly on the arc's end vertices.
        if (u <= 0.0) {
            position = positions.front();
            direction = outwards.front();
            return;
        }
        if (u >= 1.0) {
            position = positions.back();
            direction = outwards.back();
            return;
        }
        std::size_t i = 0;
        // Stops at the last segment at the latest, so i + 1 stays a valid index; this needs at
        // least two positions, which the caller checks. The floor on the span covers repeated
        // vertices, whose parameters are equal.
        while (i + 2 < positions.size() && u > parameters[i + 1]) {
            ++i;
        }
        const double span = std::max(parameters[i + 1] - parameters[i], 1e-12);
        const double w = (u - parameters[i]) / span;
        position = bridgeLerp(positions[i], positions[i + 1], w);
        direction = unitRimVector(bridgeLerp(outwards[i], outwards[i + 1], w));
    }
};

ArcSamples gatherArcSamples(const RimLoop& loop, const RimFrames& frames, vtkPolyData* mesh,
                            const std::vector<vtkIdType>& vertices)
{
    ArcSamples samples;
    for (const vtkIdType k : vertices) {
        const auto at = static_cast<std::size_t>(k);
        const vtkIdType id = loop.meshPointIds[at];
        V3 p = loop.points[at];
        // The mesh coordinates take precedence over the loop's copy, because the strip's border
        // has to coincide exactly with the mesh points. The copy serves only where the id is out
        // of range.
        if (id >= 0 && id < mesh->GetNumberOfPoints()) {
            mesh->GetPoint(id, p.data());
        }
        samples.positions.push_back(p);
        samples.outwards.push_back(unitRimVector(frames.outwards[at]));
        samples.normals.push_back(unitRimVector(frames.normals[at]));
    }
    samples.computeParameters();
    return samples;
}

// Averages each direction with its two neighbours and makes it unit length again. The two end
// directions stay as they are, since an open arc has no neighbour beyond them.
void smoothOpenDirections(std::vector<V3>& directions, int passes)
{
    const std::size_t n = directions.size();
    if (n < 3 || passes < 1) {
        return;
    }
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads from a copy, so the result does not depend on the direction in which the
        // row is walked.
        const std::vector<V3> before = directions;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            directions[i] = unitRimVector({before[i - 1][0] + before[i][0] + before[i + 1][0],
                                           before[i - 1][1] + before[i][1] + before[i + 1][1],
                                           before[i - 1][2] + before[i][2] + before[i + 1][2]});
        }
    }
}

using Triangle = std::array<vtkIdType, 3>;

// Fills the band between two point rows whose ids are consecutive from a and from b, advancing one
// row at a time. It yields (nL - 1) + (nU - 1) triangles, all wound the same way, provided both
// parameter lists ascend.
void zipperTriangulate(std::vector<Triangle>& triangles, vtkIdType a, std::size_t nL, const std::vector<double>& pL,
                       vtkIdType b, std::size_t nU, const std::vector<double>& pU)
{
    vtkIdType l = a;
    vtkIdType r = b;
    std::size_t i = 1;
    std::size_t j = 1;
    while (true) {
        const bool lower = static_cast<std::size_t>(l - a) + 1 < nL;
        const bool upper = static_cast<std::size_t>(r - b) + 1 < nU;
        if (!lower && !upper) {
            return;
        }
        // Advances the row whose next point comes first, which keeps the triangles from slanting;
        // a finished row leaves the rest to the other. With pL = 0, 0.5, 1 and pU = 0, 0.25, 1 the
        // steps are upper, lower, lower, upper. The parameters are compared only while both rows
        // have a next point, so neither index runs past its end.
        if (lower && (!upper || pU[j] >= pL[i])) {
            triangles.push_back({l, l + 1, r});
            ++l;
            ++i;
        } else {
            triangles.push_back({l, r + 1, r});
            ++r;
            ++j;
        }
    }
}

} // namespace

int bridgeColumnCount(int resolutionN, std::size_t verticesA, std::size_t verticesB)
{
    int n = resolutionN;
    // Arcs of 30 and 70 vertices give 70 columns automatically, while an explicit request of 3 is
    // raised to 8. At least 8 columns also keeps the division by n - 1 in buildBridgeSurface
    // valid.
    if (n < 1) {
        n = std::clamp(static_cast<int>(std::max(verticesA, verticesB)), 50, 100);
    }
    return std::clamp(n, 8, 512);
}

int bridgeRowIntervals(double arcLengthA, int columns, double meanGap)
{
    // Aims at roughly square cells: a length of 100 over 51 columns spaces them 2 apart, so a mean
    // gap of 30 gets 15 intervals. The lower bound of 2 guarantees one inner row, which
    // stripTriangles needs to zip both arcs to.
    const double h = arcLengthA / std::max(columns - 1, 1);
    return static_cast<int>(std::clamp<long>(std::lround(meanGap / std::max(h, 1e-9)), 2, 120));
}

namespace {

// True when the second arc runs over a vertex of the first other than its own start.
bool arcsOverlap(const std::vector<vtkIdType>& indicesA, const std::vector<vtkIdType>& indicesB, vtkIdType startB)
{
    const std::unordered_set<vtkIdType> onA(indicesA.begin(), indicesA.end());
    for (const vtkIdType k : indicesB) {
        if (k != startB && onA.count(k) != 0) {
            return true;
        }
    }
    return false;
}

// Turns arc b round when its reverse lies nearer arc a, column for column, than it does.
void alignSecondArc(const ArcSamples& a, ArcSamples& b, const std::vector<double>& u)
{
    double straight = 0.0;
    double crossed = 0.0;
    for (const double uk : u) {
        V3 pa, pb, pc, d;
        a.at(uk, pa, d);
        b.at(uk, pb, d);
        b.at(1.0 - uk, pc, d);
        const V3 s{pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
        const V3 x{pa[0] - pc[0], pa[1] - pc[1], pa[2] - pc[2]};
        straight += core::length(s) * core::length(s);
        crossed += core::length(x) * core::length(x);
    }
    // Compares summed squared distances; on a tie arc b keeps its direction. Without the turn the
    // columns would cross and the strip would twist.
    if (crossed < straight) {
        b.reverse();
    }
}

// Both arcs sampled at the columns: positions, their smoothed directions into the bridge and
// the gap across each column.
struct BridgeColumns {
    std::vector<V3> pa, da, pb, db;
    std::vector<double> gap;
    double meanGap = 0.0;
};

BridgeColumns sampleColumns(const ArcSamples& a, const ArcSamples& b, const std::vector<double>& u)
{
    BridgeColumns columns;
    columns.pa.resize(u.size());
    columns.da.resize(u.size());
    columns.pb.resize(u.size());
    columns.db.resize(u.size());
    columns.gap.resize(u.size());
    double gapSum = 0.0;
    for (std::size_t k = 0; k < u.size(); ++k) {
        a.at(u[k], columns.pa[k], columns.da[k]);
        b.at(u[k], columns.pb[k], columns.db[k]);
        columns.gap[k] = core::distance(columns.pa[k], columns.pb[k]);
        gapSum += columns.gap[k];
    }
    columns.meanGap = gapSum / static_cast<double>(u.size());
    return columns;
}

// The m - 1 inner rows: a Hermite curve across each column leaving arc a and reaching arc b
// along their directions, leaning by the given strength, then twice smoothed along each row.
std::vector<std::vector<V3>> innerRows(const BridgeColumns& columns, int m, double lean)
{
    const std::size_t n = columns.gap.size();
    std::vector<std::vector<V3>> rows(static_cast<std::size_t>(m - 1), std::vector<V3>(n));
    for (int i = 1; i < m; ++i) {
        const double s = static_cast<double>(i) / m;
        const double h00 = 2 * s * s * s - 3 * s * s + 1;
        const double h10 = s * s * s - 2 * s * s + s;
        const double h01 = 3 * s * s - 2 * s * s * s;
        const double h11 = s * s * s - s * s;
        for (std::size_t k = 0; k < n; ++k) {
            // The tangents scale with the column's own gap, so wide and narrow places bulge in
            // proportion. Arc b's tangent is negated because the curve arrives there against the
            // outward direction. At s = 0.5, with lean 0.55 and gap 10, each direction adds 0.125
            // * 5.5 = 0.6875 to the midpoint.
            const double tangent = lean * columns.gap[k];
            for (int c = 0; c < 3; ++c) {
                rows[static_cast<std::size_t>(i - 1)][k][c] =
                    h00 * columns.pa[k][c] + h10 * tangent * columns.da[k][c] + h01 * columns.pb[k][c] +
                    h11 * -tangent * columns.db[k][c];
            }
        }
    }
    // Evens out differences between neighbouring columns. The first and last columns are left
    // alone, and the arcs are not among these rows, so the strip's border does not move.
    for (int pass = 0; pass < 2; ++pass) {
        const auto before = rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 1; k + 1 < n; ++k) {
                for (int c = 0; c < 3; ++c) {
                    rows[r][k][c] = 0.25 * before[r][k - 1][c] + 0.5 * before[r][k][c] + 0.25 * before[r][k + 1][c];
                }
            }
        }
    }
    return rows;
}

// The strip's points: arc a's samples, the inner rows, arc b's samples.
vtkSmartPointer<vtkPoints> stripPoints(const ArcSamples& a, const std::vector<std::vector<V3>>& rows,
                                       const ArcSamples& b)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const V3& p : a.positions) {
        points->InsertNextPoint(p.data());
    }
    for (const auto& row : rows) {
        for (const V3& p : row) {
            points->InsertNextPoint(p.data());
        }
    }
    for (const V3& p : b.positions) {
        points->InsertNextPoint(p.data());
    }
    return points;
}

// The strip's triangles: arc a zipped to the first row, the rows' quads split in two, the
// last row zipped to arc b.
std::vector<Triangle> stripTriangles(const ArcSamples& a, const ArcSamples& b, const std::vector<double>& u, int m)
{
    const auto nA = static_cast<vtkIdType>(a.positions.size());
    const auto columns = static_cast<vtkIdType>(u.size());
    // Point ids follow the order in stripPoints, with i counting inner rows from 1. For 5 arc
    // points and 8 columns, row(2, 3) is 5 + 8 + 3 = 16. Changing either function's order requires
    // changing the other.
    const auto row = [nA, columns](int i, vtkIdType j) { return nA + (i - 1) * columns + j; };
    std::vector<Triangle> triangles;
    zipperTriangulate(triangles, 0, a.positions.size(), a.parameters, nA, u.size(), u);
    for (int i = 1; i + 1 < m; ++i) {
        for (vtkIdType j = 0; j + 1 < columns; ++j) {
            // Both halves are wound like the zipped bands, so a single flip can later turn the
            // whole strip.
            triangles.push_back({row(i, j), row(i, j + 1), row(i + 1, j + 1)});
            triangles.push_back({row(i, j), row(i + 1, j + 1), row(i + 1, j)});
        }
    }
    zipperTriangulate(triangles, row(m - 1, 0), u.size(), u, nA + (m - 1) * columns, b.positions.size(), b.parameters);
    return triangles;
}

// True when the triangles' summed area vector points against the arcs' summed normals: the
// strip must then be wound the other way to face like the surface it bridges.
bool facesAgainstTheArcs(vtkPoints* points, const std::vector<Triangle>& triangles, const ArcSamples& a,
                         const ArcSamples& b)
{
    V3 facing{0.0, 0.0, 0.0};
    // The cross products are not halved, as only the sign of the final dot product counts.
    for (const Triangle& t : triangles) {
        double p0[3], p1[3], p2[3];
        points->GetPoint(t[0], p0);
        points->GetPoint(t[1], p1);
        points->GetPoint(t[2], p2);
        const V3 e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const V3 e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        facing[0] += e1[1] * e2[2] - e1[2] * e2[1];
        facing[1] += e1[2] * e2[0] - e1[0] * e2[2];
        facing[2] += e1[0] * e2[1] - e1[1] * e2[0];
    }
    V3 reference{0.0, 0.0, 0.0};
    for (const ArcSamples* arc : {&a, &b}) {
        for (const V3& normal : arc->normals) {
            for (int c = 0; c < 3; ++c) {
                reference[c] += normal[c];
            }
        }
    }
    return facing[0] * reference[0] + facing[1] * reference[1] + facing[2] * reference[2] < 0.0;
}

} // namespace

vtkSmartPointer<vtkPolyData> buildBridgeSurface(const BridgeInput& input, std::string& errorKey)
{
    errorKey.clear();
    const auto fail = [&errorKey](const char* key) {
        errorKey = key;
        return vtkSmartPointer<vtkPolyData>();
    };
    if (!input.loopA || !input.loopB || !input.mesh) {
        return fail("splint_bridge_err_missing_input");
    }
    const std::vector<vtkIdType> indicesA =
        rimArcIndices(*input.loopA, input.arcA.startVertex, input.arcA.endVertex, input.arcA.forward);
    const std::vector<vtkIdType> indicesB =
        rimArcIndices(*input.loopB, input.arcB.startVertex, input.arcB.endVertex, input.arcB.forward);
    if (indicesA.size() < 2 || indicesB.size() < 2) {
        return fail("splint_bridge_err_arc_too_short");
    }
    // Loops are matched by index, not by pointer, and the frames of loop A are then reused for
    // loop B. Equal indices must therefore come with the same loop.
    const bool sameLoop = input.arcA.loopIndex == input.arcB.loopIndex;
    if (sameLoop && arcsOverlap(indicesA, indicesB, input.arcB.startVertex)) {
        return fail("splint_bridge_err_arcs_overlap");
    }
    vtkSmartPointer<vtkPolyData> normalsMesh = computeRimPointNormals(input.mesh);
    if (normalsMesh->GetNumberOfPoints() == 0 || !normalsMesh->GetPointData()->GetNormals()) {
        return fail("splint_bridge_err_normals");
    }
    normalsMesh->BuildLinks();
    vtkDataArray* normalArray = normalsMesh->GetPointData()->GetNormals();
    const RimFrames framesA = computeRimFrames(*input.loopA, normalsMesh, normalArray);
    const RimFrames framesB = sameLoop ? framesA : computeRimFrames(*input.loopB, normalsMesh, normalArray);
    const ArcSamples a = gatherArcSamples(*input.loopA, framesA, input.mesh, indicesA);
    ArcSamples b = gatherArcSamples(*input.loopB, framesB, input.mesh, indicesB);
    if (a.totalLength < 1e-9 || b.totalLength < 1e-9) {
        return fail("splint_bridge_err_degenerate_arc");
    }
    const int n = bridgeColumnCount(input.resolutionN, a.positions.size(), b.positions.size());
    std::vector<double> u(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The first column is exactly 0 and the last exactly 1, so both hit the end vertices in
        // ArcSamples::at.
        u[static_cast<std::size_t>(k)] = static_cast<double>(k) / (n - 1);
    }
    alignSecondArc(a, b, u);
    BridgeColumns columns = sampleColumns(a, b, u);
    if (columns.meanGap < 1e-9) {
        return fail("splint_bridge_err_arcs_coincide");
    }
    // Only the directions that shape the curves are smoothed; the sampled positions and gaps stay
    // unchanged.
    smoothOpenDirections(columns.da, 8);
    smoothOpenDirections(columns.db, 8);
    const int m = bridgeRowIntervals(a.totalLength, n, columns.meanGap);
    const std::vector<std::vector<V3>> rows = innerRows(columns, m, std::clamp(input.leanStrength, 0.0, 1.0));

    const vtkSmartPointer<vtkPoints> points = stripPoints(a, rows, b);
    const std::vector<Triangle> triangles = stripTriangles(a, b, u, m);
    const bool flip = facesAgainstTheArcs(points, triangles, a, b);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const Triangle& t : triangles) {
        // Swapping the last two corners reverses a triangle's winding. The decision holds for the
        // whole strip, so neighbouring triangles stay consistent.
        const vtkIdType ids[3] = {t[0], flip ? t[2] : t[1], flip ? t[1] : t[2]};
        polys->InsertNextCell(3, ids);
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    return computeRimPointNormals(strip);
}

} // namespace fendral::geometry::splint
