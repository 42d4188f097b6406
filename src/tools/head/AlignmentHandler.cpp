/*
 * Turns a scan onto the principal axes of its points and lets the user turn it further by hand
 * with rings. A hand turn runs through beginRingDrag, dragRing and finishRingDrag, which share the
 * axis, the centre and the angles: the first fixes axis and centre, the second previews the total
 * angle as the actor's user transform, and the last clears that preview and writes the same motion
 * into the surface points. Without a begun drag the last two do nothing. A flip has no preview and
 * goes straight into the points.
 */
#include "tools/head/AlignmentHandler.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "mesh/Mesh.h"

#include <vtkActor.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

// Radius and tube are lower limits: createRotationRings enlarges both for a big target.
constexpr double kRingRadius = 10.0;
constexpr double kRingTube = 1.2;
constexpr double kDeadRadius = 8.0;

// Mean distance from the z axis of the points whose z lies in [lo, hi].
double meanRadius(vtkPolyData* polyData, const head::Matrix4& m, double lo, double hi)
{
    // The points are measured after m is applied, without changing the surface. A band that holds
    // no point gives 0, which then compares as the narrowest possible end.
    double sum = 0.0;
    int count = 0;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        const head::Vec3 q = head::transformPoint(m, {p[0], p[1], p[2]});
        if (q[2] >= lo && q[2] <= hi) {
            sum += std::hypot(q[0], q[1]);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

vtkPolyData* surfaceOf(vtkActor* actor)
{
    auto* mapper = actor != nullptr ? vtkPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr;
    return mapper != nullptr ? mapper->GetInput() : nullptr;
}

} // namespace

head::Matrix4 principalAxesFrame(vtkPolyData* polyData, bool widerEndUp)
{
    if (polyData == nullptr || polyData->GetNumberOfPoints() < 3) {
        return head::identityMatrix();
    }
    // Each point counts equally whatever the size of its triangles, so a densely meshed area pulls
    // the centroid and the axes towards itself.
    const vtkIdType n = polyData->GetNumberOfPoints();
    double mean[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            mean[k] += p[k] / static_cast<double>(n);
        }
    }
    double covariance[3][3] = {{0.0}};
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // The sums are not divided by the point count: that would scale the eigenvalues
                // alike and leave their order and the axes unchanged.
                covariance[a][b] += (p[a] - mean[a]) * (p[b] - mean[b]);
            }
        }
    }
    double* rows[3] = {covariance[0], covariance[1], covariance[2]};
    double values[3];
    double vectorStore[3][3];
    double* vectors[3] = {vectorStore[0], vectorStore[1], vectorStore[2]};
    vtkMath::Jacobi(rows, values, vectors); // descending values; eigenvectors in columns
    head::Vec3 axisZ{vectors[0][0], vectors[1][0], vectors[2][0]};
    head::Vec3 axisY{vectors[0][1], vectors[1][1], vectors[2][1]};
    axisZ = head::normalizedOr(axisZ, {0.0, 0.0, 1.0});
    axisY = head::normalizedOr(axisY, {0.0, 1.0, 0.0});
    // Taking x as the cross product of y and z, not as the third eigenvector, fixes its sign so
    // that the frame is right-handed. Eigenvector signs are arbitrary, and a left-handed frame
    // would mirror the scan.
    const head::Vec3 axisX{axisY[1] * axisZ[2] - axisY[2] * axisZ[1], axisY[2] * axisZ[0] - axisY[0] * axisZ[2],
                           axisY[0] * axisZ[1] - axisY[1] * axisZ[0]};
    head::Matrix4 m{};
    const head::Vec3* axes[3] = {&axisX, &axisY, &axisZ};
    for (int r = 0; r < 3; ++r) {
        const head::Vec3& axis = *axes[r];
        m[4 * r + 0] = axis[0];
        m[4 * r + 1] = axis[1];
        m[4 * r + 2] = axis[2];
        // The axes are the rows of the rotation, so this translation sends the centroid to the
        // origin: each entry is minus the centroid's coordinate along that axis.
        m[4 * r + 3] = -(axis[0] * mean[0] + axis[1] * mean[1] + axis[2] * mean[2]);
    }
    m[15] = 1.0;
    if (widerEndUp) {
        double zMin = 1e300;
        double zMax = -1e300;
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            polyData->GetPoint(i, p);
            const double z = head::transformPoint(m, {p[0], p[1], p[2]})[2];
            zMin = std::min(zMin, z);
            zMax = std::max(zMax, z);
        }
        // For z from -50 to 50 a tenth is 10, so the mean radius over -50 to -40 is compared with
        // that over 40 to 50. Equal ends are left as they are.
        const double tenth = 0.1 * (zMax - zMin);
        if (meanRadius(polyData, m, zMin, zMin + tenth) > meanRadius(polyData, m, zMax - tenth, zMax)) {
            // Negating y and z together is a half turn about x; negating z alone would swap the
            // ends but also mirror the surface. Multiplied on the left, it acts after m, when the
            // centroid is already at the origin.
            head::Matrix4 flip = head::identityMatrix();
            flip[5] = -1.0;
            flip[10] = -1.0;
            m = head::multiply(flip, m);
        }
    }
    return m;
}

AlignmentHandler::AlignmentHandler() = default;

AlignmentHandler::~AlignmentHandler()
{
    removeRotationRings();
}

void AlignmentHandler::deactivate()
{
    active_ = false;
    // Leaving in the middle of a ring drag keeps the rotation shown so far.
    if (dragging_) {
        // Must come before the resets below, because it reads the axis and the shown angle to bake
        // them.
        finishRingDrag();
    }
    dragging_ = false;
    activeAxis_ = -1;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    accumulated_ = {0.0, 0.0, 0.0};
    snap_.reset(0.0);
    removeRotationRings();
}

void AlignmentHandler::applyPrincipalAxesAlignment(vtkPolyData* polyData)
{
    // The last test asks whether the flag object exists, not what it holds: a false flag still
    // aligns the surface and just leaves out the end swap.
    if (!active_ || polyData == nullptr || polyData->GetNumberOfPoints() < 3 || !widerEndUp_) {
        return;
    }
    head::transformPolyDataPoints(polyData, principalAxesFrame(polyData, *widerEndUp_));
}

void AlignmentHandler::createRotationRings(vtkRenderWindowInteractor* /*interactor*/, vtkRenderer* renderer)
{
    // The rings go round the whole scan: at a fixed size they would hide inside a limb.
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (target_ != nullptr) {
        target_->GetBounds(bounds);
    }
    // Half the longest side sets the size: a scan 200 long gives radius 90 and tube 1.35, one 20
    // long gives 9 and so falls back to radius 10 and tube 1.2. Without a target the bounds stay
    // zero and the lower limits apply.
    const double half = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    const double radius = std::max(kRingRadius, 0.9 * half);
    const std::array<double, 3> centre = boundsCentre(target_);
    rings_.show(renderer, radius, std::max(kRingTube, 0.015 * radius), centre.data());
    // The totals and the flip axis belong to one showing of the rings, so showing them again
    // starts both afresh.
    accumulated_ = {0.0, 0.0, 0.0};
    lastHorizontalAxis_ = 0;
}

void AlignmentHandler::removeRotationRings()
{
    rings_.remove();
}

int AlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* renderer)
{
    return rings_.pick(x, y, renderer);
}

void AlignmentHandler::beginRingDrag(int axis, int x, int y)
{
    if (target_ == nullptr || axis < 0 || axis > 2) {
        return;
    }
    // The centre is taken once and kept for the whole drag. The bounds of a turned actor change
    // with the angle, so taking it anew at each step would let the pivot wander.
    const std::array<double, 3> centre = boundsCentre(target_);
    std::copy(centre.begin(), centre.end(), centre_);
    activeAxis_ = axis;
    dragging_ = true;
    rawAngle_ = 0.0;
    shownAngle_ = 0.0;
    snap_.reset(0.0);
    screenDrag_.begin(rings_.renderer(), centre_, axis, x, y);
}

void AlignmentHandler::dragRing(int x, int y)
{
    if (!dragging_ || target_ == nullptr) {
        return;
    }
    const std::optional<double> step = screenDrag_.step(x, y, kDeadRadius, 0.0, 45.0);
    if (!step) {
        return;
    }
    // The raw angle sums the unsnapped steps and the shown one is derived from it, so an
    // adjustment made by the snapping never feeds into later steps.
    rawAngle_ += *step;
    shownAngle_ = snap_.apply(rawAngle_);
    double axis[3] = {0.0, 0.0, 0.0};
    axis[activeAxis_] = 1.0;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform premultiplies by default, so the call written last acts first: centre to the
    // origin, turn, then back.
    transform->Translate(centre_[0], centre_[1], centre_[2]);
    transform->RotateWXYZ(shownAngle_, axis);
    transform->Translate(-centre_[0], -centre_[1], -centre_[2]);
    // Holds the whole turn since the drag began and replaces the previous preview; the surface
    // points are untouched until finishRingDrag.
    target_->SetUserTransform(transform);
}

// Turns the points about the centre of the surface's own bounds, with no preview. The axis indexes
// an array of three, so it must be 0, 1 or 2; flipAxis yields 0 or 1.
void AlignmentHandler::rotateTargetSurface(int axis, double degrees)
{
    vtkPolyData* surface = surfaceOf(target_);
    if (surface == nullptr || surface->GetPoints() == nullptr) {
        return;
    }
    double bounds[6];
    surface->GetBounds(bounds);
    const double c[3] = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(c[0], c[1], c[2]);
    transform->RotateWXYZ(degrees, direction);
    transform->Translate(-c[0], -c[1], -c[2]);
    head::Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            m[static_cast<std::size_t>(4 * r + k)] = transform->GetMatrix()->GetElement(r, k);
        }
    }
    head::transformPolyDataPoints(surface, m);
}

void AlignmentHandler::finishRingDrag()
{
    if (!dragging_) {
        return;
    }
    // Copied before the fields are cleared, since the baking below still needs them.
    const int axis = activeAxis_;
    const double angle = shownAngle_;
    dragging_ = false;
    activeAxis_ = -1;
    // A z drag leaves the remembered axis alone, so after dragging y and then z a flip still turns
    // about y.
    if (axis == 0 || axis == 1) {
        lastHorizontalAxis_ = axis;
    }
    if (target_ == nullptr) {
        return;
    }
    // The preview has to go before the points are moved, or the turn would show twice.
    target_->SetUserTransform(nullptr);
    // A click on a ring without a turn leaves the points untouched, which also spares them
    // needless rounding.
    if (std::abs(angle) > 1e-9) {
        // The drag's centre is where the rotation happened on screen; bake that exact motion.
        vtkPolyData* surface = surfaceOf(target_);
        if (surface != nullptr && surface->GetPoints() != nullptr) {
            double direction[3] = {0.0, 0.0, 0.0};
            direction[axis] = 1.0;
            auto transform = vtkSmartPointer<vtkTransform>::New();
            transform->Translate(centre_[0], centre_[1], centre_[2]);
            transform->RotateWXYZ(angle, direction);
            transform->Translate(-centre_[0], -centre_[1], -centre_[2]);
            head::Matrix4 m{};
            for (int r = 0; r < 4; ++r) {
                for (int k = 0; k < 4; ++k) {
                    m[static_cast<std::size_t>(4 * r + k)] = transform->GetMatrix()->GetElement(r, k);
                }
            }
            head::transformPolyDataPoints(surface, m);
        }
        // These are sums per axis, not an orientation: turns of 30 about x, 90 about y and -30
        // about x add up to 0, 90, 0, yet differ from a plain 90 about y.
        accumulated_[static_cast<std::size_t>(axis)] += angle;
    }
}

int AlignmentHandler::flipAxis() const
{
    return lastHorizontalAxis_;
}

void AlignmentHandler::flip180()
{
    const int axis = flipAxis();
    rotateTargetSurface(axis, 180.0);
    // The sum is not wrapped, so two flips about the same axis count as 360.
    accumulated_[static_cast<std::size_t>(axis)] += 180.0;
}

void AlignmentHandler::setTargetActor(vtkActor* actor)
{
    target_ = actor;
}

vtkActor* AlignmentHandler::targetActor() const
{
    return target_.Get();
}

} // namespace fendral::tools::headanalysis
