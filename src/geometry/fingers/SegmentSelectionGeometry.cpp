/*
 * Turns screen lassos and surface picks into mesh point ids, and derives a segment's base, axis
 * and joint groups from such id lists. The lasso and pick functions work in display pixels through
 * a renderer; the others take a polydata and ids, skip ids out of range and keep no state between
 * calls. splitPointsAtJoints sits on top: it takes its origin from segmentAttachmentCentre and its
 * direction from segmentAxis, which itself combines the attachment centre, the tip direction and
 * the mesh's thin direction. Finding the attachment centre builds the polydata's cell links, so
 * even these queries change the polydata's internal state.
 */
#include "geometry/fingers/SegmentSelectionGeometry.h"

#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"

#include <vtkCellPicker.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace fendral::geometry::fingers {

namespace {

// Dereferences the polydata unchecked, so callers test hasPoints first.
bool validId(vtkPolyData* polyData, vtkIdType id)
{
    return id >= 0 && id < polyData->GetNumberOfPoints();
}

bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetPoints() && polyData->GetNumberOfPoints() > 0;
}

core::Vec3 pointOf(vtkPolyData* polyData, vtkIdType id)
{
    double p[3];
    polyData->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

// Eigenvectors of a symmetric 3x3 matrix, decreasing eigenvalues (as columns).
void eigenvectors(double m[3][3], double vectors[3][3])
{
    // Jacobi takes arrays of row pointers, so these point into m and vectors and the result lands
    // in the caller's array. It also uses m as workspace: the covariance is no longer usable
    // afterwards.
    double* rows[3] = {m[0], m[1], m[2]};
    double values[3];
    double* vrows[3] = {vectors[0], vectors[1], vectors[2]};
    vtkMath::Jacobi(rows, values, vrows);
}

core::Vec3 column(double vectors[3][3], int c)
{
    return {vectors[0][c], vectors[1][c], vectors[2][c]};
}

} // namespace

bool pointInPolygon2D(const DisplayPolygon& polygon, double x, double y)
{
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one and starts at the last vertex, so the closing edge is tested first without
    // repeating a vertex in the polygon.
    for (std::size_t i = 0, j = n == 0 ? 0 : n - 1; i < n; j = i++) {
        const double xi = polygon[i][0], yi = polygon[i][1];
        const double xj = polygon[j][0], yj = polygon[j][1];
        // A vertex exactly at height y counts as not above, so a ray through a shared vertex is
        // not counted twice and horizontal edges drop out. In the square (0,0), (4,0), (4,4),
        // (0,4) the point (2,1) lies left of the crossing at x = 4 but not of the one at x = 0:
        // one flip, inside.
        if ((yi > y) != (yj > y)) {
            const double dy = (yj - yi) == 0.0 ? 1e-12 : (yj - yi);
            const double xc = (xj - xi) * (y - yi) / dy + xi;
            if (x < xc) {
                inside = !inside;
            }
        }
    }
    return inside;
}

std::vector<vtkIdType> selectPointsInLasso(vtkPolyData* polyData, vtkRenderer* renderer, const DisplayPolygon& polygon)
{
    std::vector<vtkIdType> inside;
    if (!hasPoints(polyData) || !renderer || polygon.size() < 3) {
        return inside;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    // A quarter of the points is only a starting capacity; a larger selection makes the vector
    // grow.
    inside.reserve(static_cast<std::size_t>(n / 4));
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        // The projection follows the renderer's present view, so the polygon must be in display
        // pixels of that same view.
        const core::Vec3 d = mesh::worldToDisplay(renderer, p);
        if (pointInPolygon2D(polygon, d[0], d[1])) {
            inside.push_back(i);
        }
    }
    return inside;
}

DisplayPolygon resampleClosedPolygon2D(const DisplayPolygon& polygon, int count)
{
    if (polygon.empty() || count < 1) {
        return {};
    }
    const std::size_t n = polygon.size();
    // Past this return there are at least two vertices, since n exceeds count and count is at
    // least 1.
    if (n <= static_cast<std::size_t>(count)) {
        return polygon;
    }
    const auto edge = [&](std::size_t a, std::size_t b) {
        return std::hypot(polygon[b][0] - polygon[a][0], polygon[b][1] - polygon[a][1]);
    };
    // cum[k] is the outline length from vertex 0 to vertex k, and cum[n] adds the closing edge. A
    // 4 x 4 square gives 0, 4, 8, 12, 16; with count 3 the second sample lies at 5.33, a third of
    // the way along its second edge.
    std::vector<double> cum(n + 1, 0.0);
    for (std::size_t k = 1; k < n; ++k) {
        cum[k] = cum[k - 1] + edge(k - 1, k);
    }
    cum[n] = cum[n - 1] + edge(n - 1, 0);
    const double total = cum[n];
    // Happens when all vertices coincide; there is no length to space samples along.
    if (total <= 0.0) {
        return {polygon[0]};
    }
    DisplayPolygon result;
    result.reserve(static_cast<std::size_t>(count));
    std::size_t e = 0;
    for (int k = 0; k < count; ++k) {
        const double t = total / count * k;
        // t grows with k, so e only moves forward and the whole resampling is a single pass over
        // the edges. The bound is tested first to keep cum[e + 1] within its n + 1 entries.
        while (e + 1 <= n && t > cum[e + 1]) {
            ++e;
        }
        const double a = cum[e];
        const double b = e + 1 <= n ? cum[e + 1] : total;
        // Repeated vertices give an edge of zero length; u = 0 then takes its start point instead
        // of dividing by zero.
        const double u = b - a > 0.0 ? (t - a) / (b - a) : 0.0;
        const DisplayPoint& p = polygon[e % n];
        // The modulo leads the closing edge back to vertex 0.
        const DisplayPoint& q = polygon[(e + 1) % n];
        result.push_back({p[0] + u * (q[0] - p[0]), p[1] + u * (q[1] - p[1])});
    }
    return result;
}

bool pickSurfacePoint(vtkRenderer* renderer, double x, double y, core::Vec3& world)
{
    if (!renderer) {
        return false;
    }
    auto picker = mesh::newViewCellPicker();
    // VTK reads this tolerance as a fraction of the render window's diagonal, not as pixels or
    // millimetres.
    picker->SetTolerance(0.005);
    // On a miss world keeps its earlier value, so callers must look at the return value first.
    if (picker->Pick(x, y, 0.0, renderer) == 0 || picker->GetCellId() < 0) {
        return false;
    }
    double p[3];
    picker->GetPickPosition(p);
    world = {p[0], p[1], p[2]};
    return true;
}

vtkIdType nearestSegmentPoint(vtkPolyData* polyData, const core::Vec3& world, const std::vector<vtkIdType>& ids)
{
    if (!hasPoints(polyData)) {
        return -1;
    }
    vtkIdType best = -1;
    double bestD2 = 0.0;
    for (vtkIdType id : ids) {
        if (!validId(polyData, id)) {
            continue;
        }
        const core::Vec3 d = pointOf(polyData, id) - world;
        const double d2 = core::dot(d, d);
        // The first valid id is taken through best < 0, so no artificial start distance is needed.
        // Squared distances order the same way as distances, and the strict comparison keeps the
        // earlier id on a tie.
        if (best < 0 || d2 < bestD2) {
            best = id;
            bestD2 = d2;
        }
    }
    return best;
}

core::Vec3 segmentAttachmentCentre(vtkPolyData* polyData, const std::vector<vtkIdType>& ids)
{
    if (!hasPoints(polyData) || ids.empty()) {
        return {0.0, 0.0, 0.0};
    }
    // Only speeds up the membership test. The sums below run over the list itself, so an id listed
    // twice weighs twice in the mean.
    const std::unordered_set<vtkIdType> members(ids.begin(), ids.end());
    // GetPointCells needs the links from points to their cells.
    polyData->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    core::Vec3 borderSum{0.0, 0.0, 0.0};
    core::Vec3 allSum{0.0, 0.0, 0.0};
    std::size_t borderCount = 0;
    std::size_t validCount = 0;
    for (vtkIdType id : ids) {
        if (!validId(polyData, id)) {
            continue;
        }
        const core::Vec3 p = pointOf(polyData, id);
        allSum = allSum + p;
        ++validCount;
        polyData->GetPointCells(id, cells);
        bool border = false;
        // Stops at the first cell with an outside point, so a border point enters the sum once
        // however many of its cells cross the border.
        for (vtkIdType c = 0; c < cells->GetNumberOfIds() && !border; ++c) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            polyData->GetCellPoints(cells->GetId(c), npts, pts);
            for (vtkIdType k = 0; k < npts; ++k) {
                if (members.count(pts[k]) == 0) {
                    border = true;
                    break;
                }
            }
        }
        if (border) {
            borderSum = borderSum + p;
            ++borderCount;
        }
    }
    // Without border points, as when the ids cover a whole connected piece, the mean of all valid
    // points stands in.
    if (borderCount > 0) {
        return borderSum * (1.0 / static_cast<double>(borderCount));
    }
    if (validCount > 0) {
        return allSum * (1.0 / static_cast<double>(validCount));
    }
    return {0.0, 0.0, 0.0};
}

// Works in two passes: the first finds the farthest distance, the second averages the points near
// it, so that one protruding vertex does not set the direction alone. direction is written only on
// success.
bool segmentTipDirection(vtkPolyData* polyData, const std::vector<vtkIdType>& ids, const core::Vec3& centre,
                         core::Vec3& direction)
{
    if (!hasPoints(polyData) || ids.empty()) {
        return false;
    }
    double dmax2 = 0.0;
    for (vtkIdType id : ids) {
        if (validId(polyData, id)) {
            const core::Vec3 d = pointOf(polyData, id) - centre;
            dmax2 = std::max(dmax2, core::dot(d, d));
        }
    }
    if (dmax2 < 1e-12) {
        return false;
    }
    core::Vec3 sum{0.0, 0.0, 0.0};
    std::size_t count = 0;
    for (vtkIdType id : ids) {
        if (validId(polyData, id)) {
            const core::Vec3 p = pointOf(polyData, id);
            const core::Vec3 d = p - centre;
            // Compares squares, and 0.7225 is 0.85 squared. With the farthest point 40 mm away,
            // dmax2 is 1600 and the limit 1156, which is 34 mm.
            if (core::dot(d, d) >= 0.7225 * dmax2) {
                sum = sum + p;
                ++count;
            }
        }
    }
    if (count == 0) {
        return false;
    }
    core::Vec3 dir = sum * (1.0 / static_cast<double>(count)) - centre;
    // Far points on opposite sides of the centre can average back onto it, which leaves no
    // direction to normalise.
    if (core::length(dir) <= 1e-10) {
        return false;
    }
    direction = core::normalized(dir);
    return true;
}

bool meshMinorAxis(vtkPolyData* polyData, core::Vec3& direction)
{
    if (!hasPoints(polyData) || polyData->GetNumberOfPoints() <= 15) {
        return false;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    // Integer division: 39999 points still give stride 1 and are all sampled, while 50000 give
    // stride 2 and 25000 samples.
    const vtkIdType stride = n / 20000 >= 2 ? n / 20000 : 1;
    std::vector<core::Vec3> samples;
    for (vtkIdType i = 0; i < n; i += stride) {
        samples.push_back(pointOf(polyData, i));
    }
    if (samples.size() <= 15) {
        return false;
    }
    core::Vec3 mean{0.0, 0.0, 0.0};
    for (const core::Vec3& p : samples) {
        mean = mean + p;
    }
    mean = mean * (1.0 / static_cast<double>(samples.size()));
    double m[3][3] = {{0.0}};
    for (const core::Vec3& p : samples) {
        const core::Vec3 d = p - mean;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m[r][c] += d[r] * d[c];
            }
        }
    }
    for (auto& row : m) {
        for (double& v : row) {
            v /= static_cast<double>(samples.size());
        }
    }
    double vectors[3][3];
    eigenvectors(m, vectors);
    // Eigenvalues come in decreasing order, so the last column is the direction of least spread.
    // Its sign is arbitrary; segmentAxis therefore compares it through an absolute value.
    const core::Vec3 minor = column(vectors, 2);
    if (core::length(minor) <= 1e-10) {
        return false;
    }
    direction = core::normalized(minor);
    return true;
}

core::Vec3 segmentAxis(vtkPolyData* polyData, const std::vector<vtkIdType>& ids)
{
    const core::Vec3 fallback{1.0, 0.0, 0.0};
    if (!hasPoints(polyData) || ids.empty()) {
        return fallback;
    }
    const core::Vec3 c = segmentAttachmentCentre(polyData, ids);
    double m[3][3] = {{0.0}};
    std::size_t count = 0;
    for (vtkIdType id : ids) {
        if (!validId(polyData, id)) {
            continue;
        }
        // Offsets are taken from the attachment centre rather than the mean, so the matrix
        // describes the spread as seen from the base.
        const core::Vec3 d = pointOf(polyData, id) - c;
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                m[r][k] += d[r] * d[k];
            }
        }
        ++count;
    }
    if (count == 0) {
        return fallback;
    }
    for (auto& row : m) {
        for (double& v : row) {
            v /= static_cast<double>(count);
        }
    }
    double vectors[3][3];
    eigenvectors(m, vectors);
    core::Vec3 a1 = column(vectors, 0);
    core::Vec3 a2 = column(vectors, 1);
    a1 = core::length(a1) > 1e-10 ? core::normalized(a1) : core::Vec3{1.0, 0.0, 0.0};
    a2 = core::length(a2) > 1e-10 ? core::normalized(a2) : core::Vec3{0.0, 1.0, 0.0};
    core::Vec3 axis;
    // The tip direction points away from the base; a1, used only when there is none, has an
    // arbitrary sign.
    if (!segmentTipDirection(polyData, ids, c, axis)) {
        axis = a1;
    }
    core::Vec3 minor;
    // The reference only decides whether the axis is accepted and never alters it. The mesh's thin
    // direction serves when it is more than about 26 degrees off the axis (cosine below 0.9),
    // otherwise the second principal direction.
    const core::Vec3 reference = meshMinorAxis(polyData, minor) && std::abs(core::dot(axis, minor)) < 0.9 ? minor : a2;
    if (core::length(core::cross(reference, axis)) < 1e-10) {
        return fallback;
    }
    return axis;
}

std::vector<std::vector<vtkIdType>> splitPointsAtJoints(vtkPolyData* polyData, const std::vector<vtkIdType>& ids,
                                                        const std::vector<core::Vec3>& joints)
{
    if (!hasPoints(polyData) || ids.empty() || joints.empty()) {
        return {};
    }
    const core::Vec3 c = segmentAttachmentCentre(polyData, ids);
    const core::Vec3 a = segmentAxis(polyData, ids);
    std::vector<double> heights(ids.size(), 0.0);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (validId(polyData, ids[i])) {
            // Signed distance from the attachment along the axis. Invalid ids keep height 0 and
            // are skipped again when the groups are filled.
            heights[i] = core::dot(pointOf(polyData, ids[i]) - c, a);
            sum += heights[i];
            ++count;
        }
    }
    // When the heights sum to a negative value the axis points away from the bulk of the segment.
    // The sign is applied to points and joints alike, so that larger still means farther from the
    // base.
    const double s = count > 0 && sum < 0.0 ? -1.0 : 1.0;
    std::vector<double> thresholds;
    thresholds.reserve(joints.size());
    for (const core::Vec3& q : joints) {
        thresholds.push_back(s * core::dot(q - c, a));
    }
    // Groups follow the joints' height, not the order they were given in. Joints at 45 and 20
    // become thresholds 20 and 45: a point at 30 enters only the first group, one at 50 enters
    // both.
    std::sort(thresholds.begin(), thresholds.end());
    std::vector<std::vector<vtkIdType>> groups(joints.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!validId(polyData, ids[i])) {
            continue;
        }
        for (std::size_t j = 0; j < thresholds.size(); ++j) {
            if (s * heights[i] > thresholds[j]) {
                groups[j].push_back(ids[i]);
            }
        }
    }
    return groups;
}

} // namespace fendral::geometry::fingers
