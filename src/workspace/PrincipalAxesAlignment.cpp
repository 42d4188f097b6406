/*
 * Finds the directions of spread of a point set and rotates the points onto the coordinate axes.
 * The centroid feeds the covariance, whose eigenvectors become the new axes if their eigenvalues
 * differ enough. The optional upside-down test reads z as the long axis, so it has meaning only
 * after the rotation. Points are rewritten in place.
 */
#include "workspace/PrincipalAxesAlignment.h"

#include "core/geometry/Vec3.h"

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fendral::workspace {

namespace {

struct EigenPair {
    double value = 0.0;
    std::array<double, 3> vector{};
};

// A zero vector comes back unchanged instead of being divided by zero.
std::array<double, 3> normalised(std::array<double, 3> v)
{
    const double length = std::sqrt(core::dot(v, v));
    if (length > 0.0) {
        for (double& c : v)
            c /= length;
    }
    return v;
}

// Returns eigenvalues with their eigenvectors, largest first; the alignment relies on that order
// to assign z and x.
std::array<EigenPair, 3> sortedEigenPairs(const std::array<std::array<double, 3>, 3>& covariance)
{
    double rows[3][3];
    double vectors[3][3];
    // vtkMath::Jacobi overwrites its input and takes arrays of row pointers, hence the local copy.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rows[r][c] = covariance[r][c];
    }
    double* matrix[3] = {rows[0], rows[1], rows[2]};
    double* columns[3] = {vectors[0], vectors[1], vectors[2]};
    double values[3];
    vtkMath::Jacobi(matrix, values, columns);

    std::array<EigenPair, 3> pairs;
    for (int i = 0; i < 3; ++i) {
        pairs[i].value = values[i];
        // Eigenvectors are the columns of the result, so the i-th one takes element i of each row.
        pairs[i].vector = {vectors[0][i], vectors[1][i], vectors[2][i]};
    }
    std::sort(pairs.begin(), pairs.end(), [](const EigenPair& a, const EigenPair& b) { return a.value > b.value; });
    return pairs;
}

bool axesAreDistinct(const std::array<EigenPair, 3>& pairs)
{
    const double first = pairs[1].value > 0.0 ? pairs[0].value / pairs[1].value - 1.0 : 0.0;
    const double second = pairs[2].value > 0.0 ? pairs[1].value / pairs[2].value - 1.0 : 0.0;
    return first >= 0.05 && second >= 0.05;
}

} // namespace

std::array<double, 3> pointCentroid(vtkPolyData* surface)
{
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    const vtkIdType count = surface && surface->GetPoints() ? surface->GetNumberOfPoints() : 0;
    if (count == 0)
        return sum;
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k];
    }
    for (double& c : sum)
        c /= static_cast<double>(count);
    return sum;
}

// The centre should be the mean of the same points. Dividing by n - 1 is why fewer than two points
// return early.
std::array<std::array<double, 3>, 3> pointCovariance(vtkPolyData* surface, const std::array<double, 3>& centre)
{
    std::array<std::array<double, 3>, 3> covariance{};
    const vtkIdType count = surface && surface->GetPoints() ? surface->GetNumberOfPoints() : 0;
    if (count < 2)
        return covariance;
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, p);
        const double d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += d[r] * d[c];
        }
    }
    for (auto& row : covariance) {
        for (double& value : row)
            value /= static_cast<double>(count - 1);
    }
    return covariance;
}

// Compares the mean radius of the two end bands around a vertical line through the mean x and y.
// The first pass finds the height range and that line, the second sorts points into bands.
bool looksUpsideDown(vtkPolyData* surface)
{
    const vtkIdType count = surface && surface->GetPoints() ? surface->GetNumberOfPoints() : 0;
    if (count <= 99)
        return false;
    double zMin = std::numeric_limits<double>::max();
    double zMax = std::numeric_limits<double>::lowest();
    double meanX = 0.0;
    double meanY = 0.0;
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, p);
        zMin = std::min(zMin, p[2]);
        zMax = std::max(zMax, p[2]);
        meanX += p[0];
        meanY += p[1];
    }
    if (zMax - zMin <= 0.0)
        return false;
    meanX /= static_cast<double>(count);
    meanY /= static_cast<double>(count);

    // For z from -50 to 50 the band is 20, so the top takes z >= 30 and the bottom z <= -30;
    // points between count for neither.
    const double band = 0.2 * (zMax - zMin);
    double topSum = 0.0;
    double bottomSum = 0.0;
    vtkIdType topCount = 0;
    vtkIdType bottomCount = 0;
    for (vtkIdType i = 0; i < count; ++i) {
        surface->GetPoint(i, p);
        const double r = std::hypot(p[0] - meanX, p[1] - meanY);
        if (p[2] >= zMax - band) {
            topSum += r;
            ++topCount;
        } else if (p[2] <= zMin + band) {
            bottomSum += r;
            ++bottomCount;
        }
    }
    if (topCount == 0 || bottomCount == 0)
        return false;
    // The 3 % margin keeps near-equal ends from causing a flip: with a top mean of 50, a bottom
    // mean of 52 exceeds 51.5 and counts as upside down, while 51 does not.
    return bottomSum / static_cast<double>(bottomCount) > 1.03 * (topSum / static_cast<double>(topCount));
}

void alignToPrincipalAxes(bool flipWhenUpsideDown, vtkSmartPointer<vtkPolyData> surface)
{
    if (!surface || !surface->GetPoints() || surface->GetNumberOfPoints() < 4)
        return;
    const std::array<double, 3> centre = pointCentroid(surface);
    const std::array<EigenPair, 3> pairs = sortedEigenPairs(pointCovariance(surface, centre));
    if (!axesAreDistinct(pairs))
        return;

    std::array<double, 3> e = pairs[0].vector;
    // An eigenvector's sign is arbitrary; choosing the one with non-negative z keeps the long axis
    // from being turned over needlessly.
    if (e[2] < 0.0) {
        for (double& c : e)
            c = -c;
    }
    e = normalised(e);
    std::array<double, 3> u = normalised(pairs[1].vector);
    const double along = core::dot(u, e);
    // Removes what u shares with e, so rounding in the eigenvectors cannot leave the axes skewed.
    for (int k = 0; k < 3; ++k)
        u[k] -= along * e[k];
    u = normalised(u);
    if (u[0] < 0.0) {
        for (double& c : u)
            c = -c;
    }
    std::array<double, 3> w{};
    // e x u completes a right-handed frame, so the result is a pure rotation and never a mirror
    // image.
    vtkMath::Cross(e.data(), u.data(), w.data());
    w = normalised(w);

    vtkPoints* points = surface->GetPoints();
    double p[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, p);
        const std::array<double, 3> d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        // The dot products are the coordinates along the new axes; adding the centre back keeps
        // the centroid in place.
        points->SetPoint(i, core::dot(u, d) + centre[0], core::dot(w, d) + centre[1], core::dot(e, d) + centre[2]);
    }
    // SetPoint does not mark the data as changed, so without these calls cached bounds and
    // downstream filters could stay stale.
    points->Modified();
    surface->Modified();

    if (flipWhenUpsideDown && looksUpsideDown(surface)) {
        const std::array<double, 3> aligned = pointCentroid(surface);
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            points->GetPoint(i, p);
            // Reflecting y and z together is a half turn about x; reflecting z alone would mirror
            // the shape. With the centroid at z = 10, a point at z = 40 moves to -20.
            points->SetPoint(i, p[0], 2.0 * aligned[1] - p[1], 2.0 * aligned[2] - p[2]);
        }
        points->Modified();
        surface->Modified();
    }
}

} // namespace fendral::workspace
