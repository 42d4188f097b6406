/*
 * Finds a body-oriented coordinate frame for a torso scan and moves the mesh and its landmarks
 * into it. estimateScanFrame derives rough axes from the point cloud alone; buildTorsoFrame
 * refines them in stages with C7, the two ASIS points and the pubis, keeping the last stage that
 * worked. computeTorsoAlignment needs at least stage 3, applies the frame as a matrix and measures
 * how the trunk leaned, which alignmentDoubts turns into warnings. In the refined frames x runs
 * from left to right, y forwards and z up.
 */
#include "torso/analysis/TorsoFrames.h"

#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

namespace {

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 scale(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}
Vec3 point(vtkPoints* points, vtkIdType i)
{
    Vec3 p;
    points->GetPoint(i, p.data());
    return p;
}

// Every s-th point, s = n / 40000 (1 below 2), so frames stay cheap on dense scans.
vtkIdType sampleStride(vtkIdType n)
{
    // Integer division: 79999 points still give a stride of 1, while 200000 give 5.
    const vtkIdType s = n / 40000;
    return s < 2 ? 1 : s;
}

vtkPoints* pointsOf(vtkPolyData* mesh)
{
    return mesh != nullptr && mesh->GetPoints() != nullptr ? mesh->GetPoints() : nullptr;
}

// Whether the placed ASIS points (either or both) lie above C7 along up.
bool pelvisAboveC7(const UserLandmarks& lm, const Vec3& up)
{
    Vec3 sum{0, 0, 0};
    int count = 0;
    for (const int side : {asisL, asisR}) {
        if (lm.placed[side]) {
            sum = add(sum, lm.points[side]);
            ++count;
        }
    }
    // With no ASIS placed the answer is false, so the scan counts as upright. C7 must be placed;
    // buildTorsoFrame checks that before calling.
    return count > 0 && dot(sub(lm.points[c7], scale(sum, 1.0 / count)), up) < 0;
}

// The clamp keeps rounding from pushing the cosine outside acos's domain, which would give NaN. A
// zero vector reads as 90 degrees.
double angleBetweenDeg(const Vec3& a, const Vec3& b)
{
    return std::acos(std::clamp(dot(normalizedOrZero(a), normalizedOrZero(b)), -1.0, 1.0)) * kDegPerRad;
}

// How the scan stood and what the alignment did to its lean. The trunk's long axis is the
// scan's principal axis turned towards C7; its lean is read against the scanner's vertical
// when that is trusted (or its reverse on a scan standing upside down) and, on a scan lying
// on its side, only in the pose the alignment gives it.
void measureTrunkPose(const ScanFrame& scan, const UserLandmarks& landmarks, TorsoAlignment& a)
{
    Vec3 trunkAxis = scan.up;
    if (dot(sub(landmarks.points[c7], scan.centre), trunkAxis) < 0)
        trunkAxis = scale(trunkAxis, -1);
    const Vec3& alignedUp = a.frame.zAxis;
    // The cosine between the aligned up and the scanner's +Z. Below -0.5 the two are more than 120
    // degrees apart, and between -0.5 and 0.5 the scan counts as lying.
    const double upDot = alignedUp[2];
    a.reorientation = upDot < -0.5  ? ScanReorientation::upsideDown
                      : upDot < 0.5 ? ScanReorientation::lying
                                    : ScanReorientation::none;
    const double leanAfter = angleBetweenDeg(trunkAxis, alignedUp);
    if (!scan.upTrusted) {
        // Without a trusted vertical there is no meaningful lean before alignment, so only the
        // remaining one is reported.
        a.trunkTiltDeg = leanAfter;
        a.tiltCorrected = false;
        return;
    }
    const Vec3 scannerUp{0, 0, trunkAxis[2] < 0 ? -1.0 : 1.0};
    const double leanBefore = angleBetweenDeg(trunkAxis, scannerUp);
    a.tiltCorrected = leanBefore - leanAfter > kTiltCorrectionThresholdDeg;
    // The meaning of trunkTiltDeg depends on tiltCorrected: with 12 degrees before and 2 after, it
    // is the 10 degrees removed when corrected, otherwise the original 12.
    a.trunkTiltDeg = a.tiltCorrected ? leanBefore - leanAfter : leanBefore;
}

} // namespace

const char* landmarkName(int index)
{
    // The order must match the landmark indices, since the index selects the name directly.
    static const char* const names[kTorsoLandmarkCount] = {"C7",          "ASIS-L",     "ASIS-R",   "Pubis",
                                                           "Aksilla-L",   "Aksilla-R",  "Krista-L", "Krista-R",
                                                           "Trokanter-L", "Trokanter-R"};
    return index >= 0 && index < kTorsoLandmarkCount ? names[index] : "?";
}

// Applying it twice gives the index back. Landmarks on the midline have no partner and return
// themselves.
int mirrorLandmark(int index)
{
    switch (index) {
    case asisL:
        return asisR;
    case asisR:
        return asisL;
    case axillaL:
        return axillaR;
    case axillaR:
        return axillaL;
    case crestL:
        return crestR;
    case crestR:
        return crestL;
    case trochL:
        return trochR;
    case trochR:
        return trochL;
    default:
        return index;
    }
}

// A zero result doubles as a failure signal: callers check its norm instead of dividing by a tiny
// length.
Vec3 normalizedOrZero(const Vec3& v)
{
    const double length = norm(v);
    return length <= 1e-12 ? Vec3{0, 0, 0} : scale(v, 1.0 / length);
}

// Cyclic Jacobi: each rotation zeroes one off-diagonal entry, repeated until the matrix is
// practically diagonal or 50 sweeps have passed. Eigenvectors are the columns of vectors, in the
// same order as values, and are not sorted.
Eigen3 jacobiEigen3(const std::array<std::array<double, 3>, 3>& symmetric)
{
    auto a = symmetric;
    Eigen3 result;
    result.vectors = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    auto& v = result.vectors;
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-18)
            break;
        for (const auto& pq : pairs) {
            const int p = pq[0];
            const int q = pq[1];
            // Skipping an entry that is already zero also avoids dividing by it in theta.
            if (std::abs(a[p][q]) < 1e-30)
                continue;
            const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
            const double sign = theta < 0 ? -1.0 : 1.0;
            // The smaller of the two possible tangents, which keeps the rotation within 45 degrees
            // and the iteration stable. Equal diagonals 2 and 2 with an off-diagonal 1 give theta
            // 0, t 1 and c = s = 0.707, and the diagonal becomes 1 and 3.
            const double t = sign / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            // A' = J^T A J with J the rotation in the (p, q) plane.
            for (int k = 0; k < 3; ++k) {
                const double akp = a[k][p];
                const double akq = a[k][q];
                a[k][p] = c * akp - s * akq;
                a[k][q] = s * akp + c * akq;
            }
            // The row pass works on the matrix the column pass has just changed; together they
            // keep it symmetric.
            for (int k = 0; k < 3; ++k) {
                const double apk = a[p][k];
                const double aqk = a[q][k];
                a[p][k] = c * apk - s * aqk;
                a[q][k] = s * apk + c * aqk;
            }
            // The same rotation is accumulated in v, so column k stays paired with diagonal entry
            // k.
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p];
                const double vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
    result.values = {a[0][0], a[1][1], a[2][2]};
    return result;
}

// Without a valid frame there is nothing to judge by, so every point is accepted.
bool ScanFrame::acceptsC7(const Vec3& p) const
{
    if (!valid)
        return true;
    const double range = maxHeight - minHeight;
    // Relative height, 0 at the lowest sampled point and 1 at the highest: with heights from -400
    // to 400, a point at 300 gives 0.875.
    const double t = range < 1e-6 ? 0.5 : (dot(sub(p, centre), up) - minHeight) / range;
    // When up is not trusted its sign may be wrong, so C7 may lie near either end.
    return upTrusted ? t > 0.6 : (t > 0.6 || t < 0.4);
}

// Runs a principal component analysis on a sample of the points. The longest direction becomes up
// and the shortest the depth axis. The frame stays invalid for fewer than 10 points or no
// measurable extent.
ScanFrame estimateScanFrame(vtkPolyData* mesh)
{
    ScanFrame frame;
    vtkPoints* points = pointsOf(mesh);
    const vtkIdType n = points != nullptr ? points->GetNumberOfPoints() : 0;
    if (n <= 9)
        return frame;
    const vtkIdType stride = sampleStride(n);
    Vec3 centre{0, 0, 0};
    vtkIdType count = 0;
    for (vtkIdType i = 0; i < n; i += stride, ++count)
        centre = add(centre, point(points, i));
    centre = scale(centre, 1.0 / static_cast<double>(count));
    // The scatter sums are not divided by the count; that would scale the eigenvalues alike and
    // leave directions and order unchanged.
    std::array<std::array<double, 3>, 3> c{};
    for (vtkIdType i = 0; i < n; i += stride) {
        const Vec3 d = sub(point(points, i), centre);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                c[r][k] += d[r] * d[k];
    }
    const Eigen3 eigen = jacobiEigen3(c);
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return eigen.values[a] > eigen.values[b]; });
    // Written as a negation so that a NaN eigenvalue is rejected too.
    if (!(eigen.values[order[0]] > 0))
        return frame;
    auto column = [&](int k) {
        return normalizedOrZero({eigen.vectors[0][k], eigen.vectors[1][k], eigen.vectors[2][k]});
    };
    Vec3 up = column(order[0]);
    // The sign of this axis is arbitrary here; buildTorsoFrame settles front and back once C7 is
    // known.
    const Vec3 y = column(order[2]);
    if (up[2] < 0)
        up = scale(up, -1);
    frame.centre = centre;
    frame.up = up;
    frame.yAxis = y;
    frame.xAxis = normalizedOrZero(cross(y, up));
    // Trusted when the long axis lies within about 37 degrees of the scanner's Z.
    frame.upTrusted = std::abs(up[2]) > 0.8;
    for (vtkIdType i = 0; i < n; i += stride) {
        const Vec3 d = sub(point(points, i), centre);
        const double h = dot(d, up);
        frame.minHeight = std::min(frame.minHeight, h);
        frame.maxHeight = std::max(frame.maxHeight, h);
        frame.maxHalfWidth = std::max(frame.maxHalfWidth, std::abs(dot(d, frame.xAxis)));
    }
    frame.valid = frame.maxHeight - frame.minHeight > 0.001;
    return frame;
}

// Builds right-handed axes on the line between the ASIS points. upHint replaces the scanner's +Z
// as the vertical; null or a zero vector means +Z. Coincident ASIS points or a degenerate
// direction leave the frame invalid.
TorsoFrame pelvicFrame(const UserLandmarks& lm, vtkPolyData* mesh, const Vec3* upHint)
{
    TorsoFrame frame;
    if (!lm.hasRequired())
        return frame;
    const Vec3& left = lm.points[asisL];
    const Vec3& right = lm.points[asisR];
    const Vec3 mid = scale(add(left, right), 0.5);
    const Vec3 d = sub(right, left);
    if (norm(d) < 0.001)
        return frame;
    const Vec3 x = scale(d, 1.0 / norm(d));
    Vec3 up = upHint != nullptr ? normalizedOrZero(*upHint) : Vec3{0, 0, 1};
    if (norm(up) < 1e-6)
        up = {0, 0, 1};
    const Vec3 toC7 = sub(lm.points[c7], mid);
    const Vec3 v = normalizedOrZero(toC7);
    // A vertical within about 45 degrees of the ASIS line cannot be right, so the direction to C7
    // replaces it. If C7 coincides with the midpoint, up becomes zero and the next check gives up.
    if (std::abs(dot(up, x)) > 0.7 || norm(toC7) < 0.001)
        up = v;
    if (norm(up) < 1e-6)
        return frame;
    // C7 lies above the pelvis in every upright pose: a vertical pointing the other way
    // belongs to a scan standing upside down.
    if (dot(up, toC7) < 0)
        up = scale(up, -1);
    Vec3 y;
    Vec3 z;
    if (lm.placed[pubis]) {
        // The pubis fixes the pelvic plane: y is its normal and z lies within it, perpendicular to
        // x. A pubis on the ASIS line spans no plane and ends in failure.
        y = normalizedOrZero(cross(x, sub(lm.points[pubis], mid)));
        if (norm(y) == 0)
            return frame;
        z = normalizedOrZero(cross(x, y));
        if (dot(up, z) < 0) {
            // Turning y and z together reverses up without making the frame left-handed.
            y = scale(y, -1);
            z = scale(z, -1);
        }
    } else {
        // Without a pubis, z is the vertical with its part along x removed, so an oblique pelvis
        // tilts z with it.
        const Vec3 vertical = sub(up, scale(x, dot(up, x)));
        if (norm(vertical) < 1e-6)
            return frame;
        z = normalizedOrZero(vertical);
        y = normalizedOrZero(cross(z, x));
    }
    Vec3 origin = mid;
    // Moves the origin to the mean of the points within 30 mm of the ASIS height, along x and y
    // only. Its height stays at the ASIS midpoint, and with no points in the band the origin stays
    // there altogether.
    if (vtkPoints* points = pointsOf(mesh)) {
        double sumA = 0;
        double sumB = 0;
        vtkIdType count = 0;
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            const Vec3 r = sub(point(points, i), mid);
            if (std::abs(dot(r, z)) > 30)
                continue;
            sumA += dot(r, x);
            sumB += dot(r, y);
            ++count;
        }
        if (count > 0)
            origin = add(mid, add(scale(x, sumA / count), scale(y, sumB / count)));
    }
    frame.origin = origin;
    frame.xAxis = x;
    frame.yAxis = y;
    frame.zAxis = z;
    // Measured against up as chosen above, not against z, which is perpendicular to x by
    // construction. ASIS points 240 mm apart with a 10 mm height difference give about 2.4
    // degrees.
    frame.pelvicObliquityDeg = std::asin(std::clamp(std::abs(dot(up, x)), 0.0, 1.0)) * kDegPerRad;
    frame.trunkTiltDeg = std::acos(std::clamp(dot(up, v), -1.0, 1.0)) * kDegPerRad;
    frame.valid = true;
    return frame;
}

// Stage 1 uses the scan's axes, stage 2 adds C7, stage 3 the ASIS points and stage 4 the pubis.
// maxStage caps the refinement, and a step that fails returns the frame of the stage before it.
TorsoFrame buildTorsoFrame(vtkPolyData* mesh, const ScanFrame& scan, const UserLandmarks& lm, int maxStage)
{
    TorsoFrame frame;
    if (!scan.valid || maxStage < 1)
        return frame;
    frame.origin = scan.centre;
    frame.zAxis = scan.up;
    frame.yAxis = scan.yAxis;
    frame.xAxis = normalizedOrZero(cross(frame.yAxis, frame.zAxis));
    frame.valid = true;
    frame.stage = 1;
    if (!lm.placed[c7] || maxStage < 2)
        return frame;

    const Vec3& top = lm.points[c7];
    // A trusted +Z is turned over only for a scan standing upside down, which shows as an
    // ASIS above C7; a low C7 alone may be a mistaken pick.
    Vec3 z = frame.zAxis;
    const bool upsideDown = scan.upTrusted ? pelvisAboveC7(lm, z) : dot(sub(top, scan.centre), z) < 0;
    if (upsideDown)
        z = scale(z, -1);
    // Becomes the horizontal offset from the middle of the section at C7's height to C7 itself. As
    // C7 lies on the back, it points backwards.
    Vec3 back{0, 0, 0};
    if (vtkPoints* points = pointsOf(mesh)) {
        const vtkIdType n = points->GetNumberOfPoints();
        const vtkIdType stride = sampleStride(n);
        Vec3 sum{0, 0, 0};
        vtkIdType count = 0;
        for (vtkIdType i = 0; i < n; i += stride) {
            const Vec3 p = point(points, i);
            if (std::abs(dot(sub(p, top), z)) <= 15) {
                sum = add(sum, p);
                ++count;
            }
        }
        if (count > 0) {
            const Vec3 d = sub(top, scale(sum, 1.0 / count));
            back = sub(d, scale(z, dot(d, z)));
        }
    }
    // An offset under 3 mm gives no dependable direction, so the stage 1 frame is returned,
    // without the turned z.
    if (norm(back) < 3)
        return frame;
    Vec3 u = scale(back, 1.0 / norm(back));
    double s = -1;
    // If the offset lies within 60 degrees of the scan's depth axis, that axis is used, as it
    // rests on the whole cloud instead of one section. The sign s makes y point away from the back
    // in both cases.
    if (std::abs(dot(u, scan.yAxis)) > 0.5) {
        u = scan.yAxis;
        s = dot(scan.yAxis, back) > 0 ? -1 : 1;
    }
    const Vec3 su = scale(u, s);
    frame.zAxis = z;
    // Removing the part along z keeps y perpendicular to it, which the cross product for x relies
    // on.
    frame.yAxis = normalizedOrZero(sub(su, scale(z, dot(su, z))));
    frame.xAxis = normalizedOrZero(cross(frame.yAxis, z));
    frame.stage = 2;

    if (!lm.hasRequired() || maxStage < 3)
        return frame;
    UserLandmarks copy = lm;
    if (maxStage < 4)
        copy.placed[pubis] = false;
    const Vec3 scanDown{0, 0, -1};
    // An untrusted scan hands on the z found in stage 2, and a trusted one standing upside down
    // the reversed scanner vertical. Null leaves pelvicFrame with +Z.
    const Vec3* upHint = !scan.upTrusted ? &frame.zAxis : (upsideDown ? &scanDown : nullptr);
    const TorsoFrame pelvic = pelvicFrame(copy, mesh, upHint);
    if (!pelvic.valid)
        return frame;
    TorsoFrame result = pelvic;
    result.stage = copy.placed[pubis] ? 4 : 3;
    return result;
}

// The rows are the axes, so the matrix takes scan coordinates to frame coordinates and the origin
// to zero. With x along (1, 0, 0) and an origin at x = 10, the first row ends in -10.
Matrix4 frameToMatrix(const TorsoFrame& f)
{
    return {f.xAxis[0], f.xAxis[1], f.xAxis[2], -dot(f.xAxis, f.origin),
            f.yAxis[0], f.yAxis[1], f.yAxis[2], -dot(f.yAxis, f.origin),
            f.zAxis[0], f.zAxis[1], f.zAxis[2], -dot(f.zAxis, f.origin),
            0,          0,          0,          1};
}

Vec3 applyMatrix(const Matrix4& m, const Vec3& p)
{
    Vec3 out;
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
    return out;
}

UserLandmarks transformLandmarks(const Matrix4& m, const UserLandmarks& lm)
{
    UserLandmarks out = lm;
    // Unplaced landmarks keep their old values, which therefore remain in scan coordinates.
    for (int i = 0; i < kTorsoLandmarkCount; ++i)
        if (out.placed[i])
            out.points[i] = applyMatrix(m, lm.points[i]);
    return out;
}

vtkSmartPointer<vtkPolyData> transformPolyData(vtkPolyData* mesh, const Matrix4& m)
{
    if (mesh == nullptr)
        return nullptr;
    vtkNew<vtkMatrix4x4> matrix;
    // Both layouts are row-major, so the 16 values copy across without transposing.
    matrix->DeepCopy(m.data());
    vtkNew<vtkTransform> transform;
    transform->Identity();
    transform->Concatenate(matrix);
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Corrects landmarks placed on the wrong side, in place, and returns the affected indices. From
// stage 3 on, x itself runs from the left to the right ASIS, so only a stage 2 frame can reveal a
// swapped ASIS pair.
std::vector<int> fixLandmarkSides(const TorsoFrame& f, UserLandmarks& lm)
{
    std::vector<int> changed;
    if (f.stage < 2)
        return changed;
    for (const int left : {asisL, axillaL, crestL, trochL}) {
        const int right = mirrorLandmark(left);
        const bool hasLeft = lm.placed[left];
        const bool hasRight = lm.placed[right];
        if (!hasLeft && !hasRight)
            continue;
        if (hasLeft && hasRight) {
            // The right point should have the larger x. Left at 60 and right at -50 give -110 and
            // are swapped; an overlap of up to 10 mm is tolerated.
            if (dot(sub(lm.points[right], lm.points[left]), f.xAxis) < -10) {
                std::swap(lm.points[left], lm.points[right]);
                changed.push_back(left);
                changed.push_back(right);
            }
            continue;
        }
        const int k = hasLeft ? left : right;
        const double c = dot(sub(lm.points[k], f.origin), f.xAxis);
        // A single landmark within 10 mm of the middle plane is too close to call and stays.
        if (std::abs(c) < 10)
            continue;
        const bool wrongSide = k == left ? c >= 0 : c <= 0;
        if (!wrongSide)
            continue;
        const int partner = mirrorLandmark(k);
        // The partner is known to be free here, so moving the point overwrites no placed landmark.
        // Only the index that lost it is reported, while a swap reports both.
        lm.placed[partner] = true;
        lm.points[partner] = lm.points[k];
        lm.placed[k] = false;
        changed.push_back(k);
    }
    return changed;
}

TorsoAlignment computeTorsoAlignment(vtkPolyData* mesh, const ScanFrame& scan, const UserLandmarks& landmarks)
{
    TorsoAlignment result;
    if (mesh == nullptr || !landmarks.hasRequired())
        return result;
    result.frame = buildTorsoFrame(mesh, scan, landmarks, 4);
    if (result.frame.stage < 3)
        return result;
    result.matrix = frameToMatrix(result.frame);
    result.alignedMesh = transformPolyData(mesh, result.matrix);
    if (result.alignedMesh == nullptr)
        return result;
    result.landmarks = transformLandmarks(result.matrix, landmarks);
    // Needs result.frame to be set, and takes the untransformed landmarks because the scan's
    // centre and axis are in scan coordinates.
    measureTrunkPose(scan, landmarks, result);
    // Set last, so ok implies that matrix, mesh, landmarks and pose are filled in.
    result.ok = true;
    return result;
}

// A failed alignment raises no doubts. The limits themselves still count as plausible, as only
// values above them are flagged.
AlignmentDoubts alignmentDoubts(const TorsoAlignment& alignment)
{
    AlignmentDoubts doubts;
    if (!alignment.ok)
        return doubts;
    doubts.upsideDown = alignment.reorientation == ScanReorientation::upsideDown;
    doubts.lying = alignment.reorientation == ScanReorientation::lying;
    doubts.obliquity = alignment.frame.pelvicObliquityDeg > kPlausiblePelvicObliquityDeg;
    doubts.tilt = alignment.trunkTiltDeg > kPlausibleTrunkTiltDeg;
    doubts.pelvicObliquityDeg = alignment.frame.pelvicObliquityDeg;
    doubts.trunkTiltDeg = alignment.trunkTiltDeg;
    return doubts;
}

} // namespace fendral::scoliosis
