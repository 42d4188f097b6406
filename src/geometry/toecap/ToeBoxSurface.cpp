/*
 * Describes a box-like solid as a scalar field, negative inside and positive outside, and turns
 * its zero level into a mesh. buildOutline supplies the inset outline that footprintDistance
 * reads, and the field joins that sideways distance with the distance to roof and floor, rounding
 * the edge where they meet. contourToeBox drives the rest: it chooses a grid, samples the field at
 * its points, extracts the zero surface and places it by the given origin and axes.
 */
#include "geometry/toecap/ToeBoxSurface.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::toecap {

namespace {

// Rises from 0 to 1 with zero slope at both ends; t must already lie in that range. At 0.25 it
// gives 0.15625.
double smoothstep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

} // namespace

// Interpolates linearly between samples spaced dx apart from x0 and holds the end values outside
// them. With x0 = 0, dx = 2 and values 1, 3, 4, x = 3 gives u = 1.5 and so 3.5. An empty profile
// counts as 0.
double SampledProfile::valueAt(double x) const
{
    const int n = static_cast<int>(values.size());
    if (n == 0) {
        return 0.0;
    }
    const double u = (x - x0) / dx;
    if (u <= 0.0) {
        return values.front();
    }
    const int i = static_cast<int>(u);
    if (i >= n - 1) {
        return values.back();
    }
    const double t = u - i;
    return values[i] + t * (values[i + 1] - values[i]);
}

// The slope of what valueAt returns: constant within a segment and zero where the end values are
// held. For the samples 1, 3, 4 spaced 2 apart, x = 3 gives 0.5.
double SampledProfile::slopeAt(double x) const
{
    const int n = static_cast<int>(values.size());
    if (n < 2) {
        return 0.0;
    }
    const double u = (x - x0) / dx;
    if (u <= 0.0) {
        return 0.0;
    }
    const int i = static_cast<int>(u);
    if (i >= n - 1) {
        return 0.0;
    }
    return (values[i + 1] - values[i]) / dx;
}

// Expects a convex, counter-clockwise polygon. Inside, the largest of the signed distances to the
// edge lines is minus the distance to the nearest edge. An empty polygon gives the lowest double,
// so any other term it is combined with by max decides.
double polygonSignedDistance(const std::vector<Point2>& polygon, double x, double y)
{
    const std::size_t n = polygon.size();
    if (n == 0) {
        return std::numeric_limits<double>::lowest();
    }
    double largest = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1e-12) {
            continue;
        }
        largest = std::max(largest, ((x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x)) / len);
    }
    if (largest <= 0.0) {
        return largest;
    }
    // Outside, the edge lines fall short near corners, so the distance to the edges themselves is
    // taken. For a square from 0 to 4 and the point (7,8) the lines give at most 4, but the corner
    // (4,4) is 5 away.
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double len2 = ex * ex + ey * ey;
        const double t = len2 <= 1e-12 ? 0.0 : std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - (a.x + t * ex), y - (a.y + t * ey)));
    }
    return nearest;
}

// Moves each edge line inwards by r along its normal and intersects neighbouring lines; the points
// must run counter-clockwise for inwards to be right. A square from 0 to 4 with r = 1 becomes 1 to
// 3. An empty result means there is no valid inset.
std::vector<Point2> insetPolygon(const std::vector<Point2>& polygon, double r)
{
    const std::size_t n = polygon.size();
    if (n < 3) {
        return {};
    }
    std::vector<double> nx(n), ny(n), c(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1e-9) {
            return {};
        }
        nx[i] = (b.y - a.y) / len;
        ny[i] = -(b.x - a.x) / len;
        c[i] = a.x * nx[i] + a.y * ny[i] - r;
    }
    std::vector<Point2> result(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t p = (j + n - 1) % n;
        const double det = nx[p] * ny[j] - ny[p] * nx[j];
        // Neighbouring edges that are parallel have no single crossing point.
        if (std::abs(det) < 1e-9) {
            return {};
        }
        result[j] = {(c[p] * ny[j] - ny[p] * c[j]) / det, (nx[p] * c[j] - c[p] * nx[j]) / det};
    }
    // Each inset edge must still point the way its original does. With r = 3 on a square of side 4
    // the corners swap sides and the edges turn round; r = 2 shrinks them to nothing, which is
    // refused too.
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const Point2& ra = result[i];
        const Point2& rb = result[(i + 1) % n];
        if ((rb.x - ra.x) * (b.x - a.x) + (rb.y - ra.y) * (b.y - a.y) <= 1e-9) {
            return {};
        }
    }
    return result;
}

// Subtracting the inset grows the outline back to size with corners rounded by that radius.
// Holding y at rearY carries the cross-section there straight back, and the second term ends the
// solid at mouthY.
double ToeBoxShape::footprintDistance(double x, double y) const
{
    return std::max(polygonSignedDistance(outline, x, std::max(y, rearY)) - outlineInset, mouthY - y);
}

// The rise fades in along the ramp: none for y at or below 0, all of it from rampLengthMm on. A
// quarter of the way along, a rise of 8 adds 1.25.
double ToeBoxShape::roofHeight(double x, double y) const
{
    const double t = std::clamp(y / rampLengthMm, 0.0, 1.0);
    return dorsalProfile.valueAt(x) + roofBase + roofSlope * y + smoothstep(t) * (riseProfile.valueAt(x) + riseMm);
}

// Halves the radius until the inset works, at most 8 tries, so r = 8 goes down to 0.0625. On
// failure the outline and its inset stay as they were.
bool ToeBoxShape::buildOutline(double n, double m, double w, double h, double r)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The quad starts r + 1 behind rearY, so after the inset its rear edge lies at rearY - 1,
        // behind every point footprintDistance looks up.
        const std::vector<Point2> quad = {{n, rearY - r - 1.0}, {m, rearY - r - 1.0}, {m, w * m + h}, {n, w * n + h}};
        std::vector<Point2> inset = insetPolygon(quad, r);
        if (!inset.empty()) {
            outline = std::move(inset);
            outlineInset = r;
            return true;
        }
        r *= 0.5;
    }
    return false;
}

float evaluateToeBoxField(const ToeBoxShape& shape, double x, double y, double z)
{
    const double fp = shape.footprintDistance(x, y);
    const double u = y / shape.rampLengthMm;
    const double t = std::clamp(u, 0.0, 1.0);
    const double gx = shape.riseProfile.slopeAt(x) * smoothstep(t) + shape.dorsalProfile.slopeAt(x);
    double gy = shape.roofSlope;
    if (u > 0.0 && u < 1.0) {
        // The derivative of the ramp term in y; it applies only within the ramp, since the clamped
        // t is constant elsewhere.
        gy += (shape.riseProfile.valueAt(x) + shape.riseMm) * 6.0 * t * (1.0 - t) / shape.rampLengthMm;
    }
    const double roof = shape.roofHeight(x, y);
    // Dividing the height difference by the length of the roof's gradient vector approximates the
    // distance to a sloping roof. The result is negative only between floor and roof.
    const double dv = std::max((z - roof) / std::sqrt(gx * gx + gy * gy + 1.0), shape.floorZ - z);
    const double k = shape.edgeRadius;
    const double a = fp + k;
    const double b = dv + k;
    // Rounds the edge where side meets roof or floor with radius k. With k = 2, fp = dv = 0 gives
    // about 0.83, so the sharp corner falls outside, while fp = 0 and dv = -5 gives 0, so flat
    // faces stay put.
    return static_cast<float>(std::hypot(std::max(a, 0.0), std::max(b, 0.0)) + std::min(std::max(a, b), 0.0) - k);
}

ToeBoxGrid toeBoxGrid(const double lo[3], const double hi[3], double voxel)
{
    ToeBoxGrid grid;
    // The margin on every side keeps a surface that fills the given bounds off the edge of the
    // grid, where it would be cut open.
    const double pad = 2.0 * voxel + 0.5;
    double extent[3];
    for (int a = 0; a < 3; ++a) {
        grid.origin[a] = lo[a] - pad;
        extent[a] = hi[a] - lo[a] + 2.0 * pad;
    }
    // Coarsens the spacing when the requested voxel would need more than about 1.2 million cells.
    // Extents of 200, 200 and 240 with voxel 1 give the cube root of 8, a spacing of 2.
    const double h = std::max(voxel, std::cbrt(std::max(extent[0] * extent[1] * extent[2], 1.0) / 1200000.0));
    grid.preferredSpacing = h;
    for (int a = 0; a < 3; ++a) {
        // Rounding up and dividing again makes the cells fit the extent exactly, so spacing can
        // differ between axes: an extent of 10 at h = 3 gives 4 cells of 2.5.
        const int cells = static_cast<int>(std::ceil(extent[a] / h));
        grid.cells[a] = cells < 2 ? 1 : cells;
        grid.spacing[a] = extent[a] / grid.cells[a];
    }
    return grid;
}

vtkSmartPointer<vtkImageData> sampleToeBoxField(const ToeBoxShape& shape, const ToeBoxGrid& grid)
{
    const int nx = grid.cells[0] + 1;
    const int ny = grid.cells[1] + 1;
    const int nz = grid.cells[2] + 1;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(nx, ny, nz);
    image->SetOrigin(grid.origin[0], grid.origin[1], grid.origin[2]);
    image->SetSpacing(grid.spacing[0], grid.spacing[1], grid.spacing[2]);
    const vtkIdType count = static_cast<vtkIdType>(nx) * ny * nz;
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName("ToeBoxField");
    values->SetNumberOfTuples(count);
    float* out = values->GetPointer(0);
    // Each index writes only its own value and the shape is only read, so the blocks do not depend
    // on one another.
    mesh::forBlocks(0, count, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            // Unpacks the flat index in the image's point order, x fastest. With nx = 5 and ny =
            // 4, index 47 is ix 2, iy 1, iz 2.
            const vtkIdType ix = i % nx;
            const vtkIdType iy = (i / nx) % ny;
            const vtkIdType iz = i / (static_cast<vtkIdType>(nx) * ny);
            out[i] = evaluateToeBoxField(shape, grid.origin[0] + ix * grid.spacing[0],
                                         grid.origin[1] + iy * grid.spacing[1], grid.origin[2] + iz * grid.spacing[2]);
        }
    });
    image->GetPointData()->SetScalars(values);
    return image;
}

vtkSmartPointer<vtkPolyData> contourToeBox(const ToeBoxShape& shape, const double lo[3], const double hi[3],
                                           double voxel, const double origin[3], const double axisX[3],
                                           const double axisY[3], const double axisZ[3])
{
    vtkSmartPointer<vtkImageData> field = sampleToeBoxField(shape, toeBoxGrid(lo, hi, voxel));
    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    contour->SetInputData(field);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    // Fewer than 4 points cannot enclose a volume, so this counts as no surface.
    if (contour->GetOutput()->GetNumberOfPoints() < 4) {
        return nullptr;
    }
    // The axes become the columns, so they need to be perpendicular unit vectors for the box to
    // keep its size and shape.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 3; ++r) {
        matrix->SetElement(r, 0, axisX[r]);
        matrix->SetElement(r, 1, axisY[r]);
        matrix->SetElement(r, 2, axisZ[r]);
        matrix->SetElement(r, 3, origin[r]);
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto place = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    place->SetInputConnection(contour->GetOutputPort());
    place->SetTransform(transform);
    // Normals are computed after placing, so they are in the target frame; with splitting off,
    // points stay shared across sharp edges.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(place->GetOutputPort());
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(normals->GetOutput());
    return surface;
}

} // namespace fendral::geometry::toecap
