/*
 * Turns a brace correction into a displacement that depends on height alone. The constructor fixes
 * signed amplitudes and an ordered set of heights, evaluate blends them into a shift and a
 * rotation at one z, and apply moves a point by that value. The mesh and landmark maps go through
 * apply, the axis map through evaluate. Heights never change, so a mapped point keeps its z.
 */
#include "torso/design/CorrectionField.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

double smoothStep(double a, double b, double x)
{
    // Keeps the division below away from a near-zero width.
    if (std::fabs(b - a) < 1e-6)
        return x >= b ? 1.0 : 0.0;
    // Outside the interval the clamp holds the result at 0 or 1. For a = 0, b = 10, x = 2.5, t is
    // 0.25 and the result 0.15625.
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double bump(double lo, double peak, double hi, double x)
{
    // The two sides may differ in length: with lo 0, peak 10 and hi 30, x = 20 is halfway down and
    // gives 0.5.
    return x <= peak ? smoothStep(lo, peak, x) : 1.0 - smoothStep(peak, hi, x);
}

std::array<double, 6> signedCorrection(const CurveAnalysis& analysis, const BraceCorrection& c)
{
    // The inputs are magnitudes and the curve's convex side supplies the sign. For a right-convex
    // thoracic curve a shift of 10 becomes -10 in x, while a pelvis shift of 5 becomes +5, the
    // opposite way. The sagittal shift does not depend on the side.
    const double sT = analysis.mt.convexRight ? 1.0 : -1.0;
    const double sL = analysis.tl.convexRight ? 1.0 : -1.0;
    return {-sT * c.thoracicShift, -c.sagittalThoracic,     sT * c.thoracicDerotation,
            -sL * c.lumbarShift,   sL * c.lumbarDerotation, sT * c.pelvisShift};
}

bool operator==(const CorrectionField& a, const CorrectionField& b)
{
    // The four-iterator form of std::equal also compares the lengths, so axes with different
    // sample counts are unequal.
    const auto sameSamples = [](const TorsoAxis& x, const TorsoAxis& y) {
        return std::equal(x.samples.begin(), x.samples.end(), y.samples.begin(), y.samples.end(),
                          [](const TorsoAxisSample& s, const TorsoAxisSample& t) {
                              return s.z == t.z && s.cx == t.cx && s.cy == t.cy && s.radius == t.radius;
                          });
    };
    // The comparison is exact, without a tolerance, so the slightest change in a field counts as a
    // different deformation.
    return a.thoracicShiftX == b.thoracicShiftX && a.sagittalShiftY == b.sagittalShiftY &&
           a.thoracicRotation == b.thoracicRotation && a.lumbarShiftX == b.lumbarShiftX &&
           a.lumbarRotation == b.lumbarRotation && a.pelvisShiftX == b.pelvisShiftX && a.lockPelvis == b.lockPelvis &&
           a.pelvisFadeLength == b.pelvisFadeLength && a.topZ == b.topZ && a.thoracicApexZ == b.thoracicApexZ &&
           a.transitionZ == b.transitionZ && a.lumbarApexZ == b.lumbarApexZ && a.pelvisZ == b.pelvisZ &&
           a.identity == b.identity && sameSamples(a.axis, b.axis);
}

CorrectionField::CorrectionField(const TorsoAxis& torsoAxis, const TorsoLandmarks& landmarks,
                                 const CurveAnalysis& analysis, const BraceCorrection& correction)
    : lockPelvis(correction.lockPelvis)
    , axis(torsoAxis)
{
    const auto s = signedCorrection(analysis, correction);
    thoracicShiftX = s[0];
    sagittalShiftY = s[1];
    thoracicRotation = s[2];
    lumbarShiftX = s[3];
    lumbarRotation = s[4];
    // A locked pelvis does not move.
    pelvisShiftX = lockPelvis ? 0.0 : s[5];

    topZ = landmarks.c7[2];
    pelvisZ = (landmarks.asisLeft[2] + landmarks.asisRight[2]) / 2.0;
    // Margin that keeps the heights apart: 4 % of the C7 to ASIS distance, at least 4. A distance
    // of 500 gives 20.
    const double m = 0.04 * std::max(topZ - pelvisZ, 100.0);

    const int thoracicLevel = std::clamp(analysis.mt.apex, 1, 12);
    const double v = TorsoLandmarks::levelPoint(landmarks, thoracicLevel)[2];
    // Holds the apex between pelvisZ + 3m and topZ - m. Unlike std::clamp, this form stays defined
    // if a very short torso makes the bounds cross; the upper bound is tested first.
    thoracicApexZ = v > topZ - m ? topZ - m : std::max(v, pelvisZ + 3 * m);

    const int lumbarLevel = std::clamp(analysis.tl.apex, 12, 17);
    const double c = TorsoLandmarks::levelPoint(landmarks, lumbarLevel)[2];
    // The 3m kept under the thoracic apex leaves room here. With pelvisZ 0, m 20 and the thoracic
    // apex at its lowest, 60, the lumbar apex lands on 20, which is both its upper and its lower
    // bound.
    lumbarApexZ = c > thoracicApexZ - 2 * m ? thoracicApexZ - 2 * m : std::max(c, pelvisZ + m);

    transitionZ = (lumbarApexZ + thoracicApexZ) / 2.0;
    const SpinalCurve& mainThoracic = analysis.mt;
    if (mainThoracic.source != 0) {
        const double j = TorsoLandmarks::levelPoint(landmarks, mainThoracic.lower)[2];
        // The curve's own lower level replaces the midpoint only if it lies more than m from both
        // apexes; otherwise one of the bumps would be squeezed into a near step. With apexes at
        // 100 and 300 and m = 20, it must lie between 120 and 280.
        if (lumbarApexZ + m < j && j < thoracicApexZ - m)
            transitionZ = j;
    }

    // Runs after the pelvis lock has zeroed its shift, so a correction that asks only for a locked
    // pelvis to move counts as identity.
    identity = true;
    for (double amplitude :
         {thoracicShiftX, sagittalShiftY, thoracicRotation, lumbarShiftX, lumbarRotation, pelvisShiftX})
        identity = identity && std::fabs(amplitude) < 1e-9;
}

CorrectionField::Value CorrectionField::evaluate(double z) const
{
    // The windows meet at transitionZ without overlapping, so at most one of the two weights is
    // nonzero at any height.
    const double wT = transitionZ < z && z < topZ ? bump(transitionZ, thoracicApexZ, topZ, z) : 0.0;
    const double wL = pelvisZ < z && z < transitionZ ? bump(pelvisZ, lumbarApexZ, transitionZ, z) : 0.0;
    // The pelvis shift applies in full at and below pelvisZ and is gone from the lumbar apex
    // upwards. With pelvisZ 0, apex 100, transition 200, pelvis shift 10 and lumbar shift -20, z =
    // 50 gives g = 0.5 and wL = 0.5, so dx = 5 - 10 = -5.
    const double g = smoothStep(pelvisZ, lumbarApexZ, z);
    Value value;
    value.dx = (1.0 - g) * pelvisShiftX + wL * lumbarShiftX + wT * thoracicShiftX;
    value.dy = wT * sagittalShiftY;
    value.rotation = (wL * lumbarRotation + wT * thoracicRotation) * M_PI / 180.0;
    const auto centre = axis.centerAt(z);
    value.centerX = centre[0];
    value.centerY = centre[1];
    return value;
}

Vec3 CorrectionField::apply(const Vec3& p) const
{
    if (identity)
        return p;
    const Value v = evaluate(p[2]);
    double x = p[0];
    double y = p[1];
    if (std::fabs(v.rotation) > 1e-9) {
        // One call for both: glibc's sincos gives the same values as sin and cos apart.
        double s = 0.0;
        double c = 0.0;
        ::sincos(v.rotation, &s, &c);
        const double rx = x - v.centerX;
        const double ry = y - v.centerY;
        x = v.centerX + rx * c - ry * s;
        y = v.centerY + rx * s + ry * c;
    }
    // The shift is added after the turn because the centre belongs to the uncorrected axis.
    return {x + v.dx, y + v.dy, p[2]};
}

vtkSmartPointer<vtkPolyData> CorrectionField::applyToPolyData(vtkPolyData* input) const
{
    if (!input || !input->GetPoints() || input->GetNumberOfPoints() == 0)
        return nullptr;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    if (identity) {
        copy->DeepCopy(input);
        return copy;
    }
    // The mapped points are written straight into the copy's own array: copying the input's
    // points first and then overwriting them would pass over every point twice.
    vtkPoints* source = input->GetPoints();
    // Gives the copy cell arrays of its own, empty ones where the input has none, so later edits
    // to either mesh do not reach the other.
    const auto copied = [](vtkCellArray* cells) {
        auto own = vtkSmartPointer<vtkCellArray>::New();
        if (cells)
            own->DeepCopy(cells);
        return own;
    };
    copy->SetVerts(copied(input->GetVerts()));
    copy->SetLines(copied(input->GetLines()));
    copy->SetPolys(copied(input->GetPolys()));
    copy->SetStrips(copied(input->GetStrips()));
    copy->GetPointData()->DeepCopy(input->GetPointData());
    copy->GetCellData()->DeepCopy(input->GetCellData());
    copy->GetFieldData()->DeepCopy(input->GetFieldData());
    auto mapped = vtkSmartPointer<vtkPoints>::New();
    // Taking over the input's precision must precede the allocation. It also decides the path
    // below: plain double arrays are read and written directly, other types go through the
    // vtkPoints accessors.
    mapped->SetDataType(source->GetDataType());
    mapped->SetNumberOfPoints(source->GetNumberOfPoints());
    // Each point depends only on itself, so the pass splits freely across threads.
    auto* from = vtkDoubleArray::SafeDownCast(source->GetData());
    auto* to = vtkDoubleArray::SafeDownCast(mapped->GetData());
    if (from && to) {
        const double* in = from->GetPointer(0);
        double* out = to->GetPointer(0);
        mesh::forBlocks(0, source->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end; ++i) {
                const double* p = in + 3 * i;
                const Vec3 q = apply({p[0], p[1], p[2]});
                out[3 * i] = q[0];
                out[3 * i + 1] = q[1];
                out[3 * i + 2] = p[2];
            }
        });
    } else {
        mesh::forBlocks(0, source->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end; ++i) {
                double p[3];
                // The overload with a caller's buffer matters here: the one that returns a pointer
                // shares a buffer inside the array between threads.
                source->GetPoint(i, p);
                const Vec3 q = apply({p[0], p[1], p[2]});
                mapped->SetPoint(i, q.data());
            }
        });
    }
    copy->SetPoints(mapped);
    return copy;
}

TorsoAxis CorrectionField::correctedAxis() const
{
    // The rotation is left out because it turns about this very centre line and so does not move
    // it.
    return axis.displaced([this](double z) {
        const Value v = evaluate(z);
        return std::array<double, 2>{v.dx, v.dy};
    });
}

TorsoLandmarks CorrectionField::correctedLandmarks(const TorsoLandmarks& landmarks) const
{
    TorsoLandmarks out = landmarks;
    // A missing landmark is all zeros; it must stay recognisable as missing after the map.
    auto map = [this](Vec3& p) {
        // Without this test the shift at z = 0 could turn the all-zero marker into an ordinary
        // position.
        if (p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0)
            p = apply(p);
    };
    for (Vec3* p : {&out.c7, &out.upperAnterior, &out.xiphoid, &out.pubis, &out.asisLeft, &out.asisRight,
                    &out.posteriorPelvisLeft, &out.posteriorPelvisRight, &out.crestLeft, &out.crestRight,
                    &out.trochanterLeft, &out.trochanterRight, &out.axillaLeft, &out.axillaRight, &out.scapulaLeft,
                    &out.scapulaRight, &out.sacrum, &out.ribHump})
        map(*p);
    for (auto* list : {&out.thoracic, &out.lumbar})
        for (Vec3& p : *list)
            map(p);
    return out;
}

} // namespace fendral::scoliosis
