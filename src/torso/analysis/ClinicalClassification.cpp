/*
 * Turns torso measurements and clinical findings into curve types and a brace indication. The
 * surface analysis comes first; classify then lays the radiograph values over a copy of it and
 * derives the types from the merged angles. The brace indication is computed separately from
 * whichever analysis it is given, so it reflects the radiograph only when that one was merged.
 */
#include "torso/analysis/ClinicalClassification.h"

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

CurveAnalysis analyseSurface(vtkPolyData* mesh, const TorsoLandmarks& torso)
{
    CurveAnalysis result = analyseCurves(torso);
    result.atrProfile = atrProfile(mesh, torso);
    // The same 15 mm step as the profile, so the largest rotation comes from the slices the
    // profile samples.
    const AtrResult m = maxAtr(torsoSlices(mesh, torso, 15));
    if (m.valid) {
        result.atrDeg = m.atrDeg;
        result.ribHumpMm = m.humpHeightMm;
    }
    if (!torso.lumbar.empty()) {
        // The apex is held to L1-L5 and turned into a list index: apex 15 (L3) gives 2, while a
        // thoracic apex of 9 reads L1. The min keeps the index inside a shorter list.
        const int level = std::clamp(result.tl.apex, 13, 17);
        const size_t k = std::min(static_cast<size_t>(level - 13), torso.lumbar.size() - 1);
        const double width = std::sqrt(std::pow(torso.asisRight[0] - torso.asisLeft[0], 2) +
                                       std::pow(torso.asisRight[1] - torso.asisLeft[1], 2) +
                                       std::pow(torso.asisRight[2] - torso.asisLeft[2], 2));
        // Dividing by the pelvic width makes the grade independent of body size: 30 mm off over
        // 300 mm is 0.1, grade 1.
        result.lumbarModifier = lumbarModifier(torso.lumbar[k][0] - torso.sacrum[0], width);
    }
    return result;
}

CurveAnalysis applyRadiograph(const CurveAnalysis& surface, const ClinicalFindings& clinical)
{
    CurveAnalysis result = surface;
    for (const RadiographCurve& rx : clinical.radiographCurves) {
        // Written this way round so that NaN is skipped too; the surface curve then stays.
        if (!(rx.cobb > 0))
            continue;
        SpinalCurve& slot = rx.region == 0 ? result.pt : (rx.region == 2 ? result.tl : result.mt);
        // Must run before cobb and source are overwritten, or the surface angle is lost.
        slot.surfaceCobb = slot.source == 1 ? slot.cobb : 0;
        slot.cobb = rx.cobb;
        slot.upper = std::clamp(rx.upper, 0, 18);
        slot.lower = std::clamp(rx.lower, 0, 18);
        // std::clamp needs its low bound not above its high one; the max ensures that when the
        // ends come reversed, as with upper 11 and lower 5, where the apex becomes 11.
        slot.apex = std::clamp(rx.apex, slot.upper, std::max(slot.upper, slot.lower));
        slot.convexRight = rx.convexRight;
        slot.endsKnown = rx.endsEntered;
        slot.structural = slot.cobb >= 25;
        slot.region = rx.region;
        slot.source = 2;
        result.radiographApplied = true;
    }
    // Zero is a real angle; only negative values mean missing.
    if (clinical.kyphosis >= 0) {
        result.kyphosisDeg = clinical.kyphosis;
        result.sagittalModifier = sagittalModifierOf(clinical.kyphosis);
    }
    if (clinical.lordosis >= 0)
        result.lordosisDeg = clinical.lordosis;
    return result;
}

std::uint8_t lenkeType(const CurveAnalysis& a)
{
    const double pt = a.pt.cobb;
    const double mt = a.mt.cobb;
    const double tl = a.tl.cobb;
    const double m = std::max({pt, mt, tl});
    if (m <= 0)
        return 1;
    // Comparing doubles for equality works because m is a copy of one of them. When the main
    // thoracic and lumbar curves tie, this branch wins: 10, 30 and 30 give type 3.
    if (pt != m && mt == m) {
        if (pt >= 25 && tl >= 25)
            return 4;
        if (pt >= 25)
            return 2;
        return tl >= 25 ? 3 : 1;
    }
    if (pt != m && tl == m) {
        if (mt >= 25 && pt >= 25)
            return 4;
        return mt >= 25 ? 6 : 5;
    }
    return mt >= 25 ? 2 : 1;
}

std::uint8_t rigoClass(const CurveAnalysis& an)
{
    const double a = an.tl.cobb;
    const double b = an.mt.cobb;
    const double c = std::abs(an.coronalBalanceMm);
    const int apex = an.tl.apex;
    // Tested first, so a clearly larger lumbar curve is not taken for a double one: lumbar 30
    // against thoracic 20 gives 8 with the apex at L1 and 7 at L3.
    if (a > b + 5 && a >= 15)
        return apex < 14 ? 8 : 7;
    if (b >= 20 && a >= 20)
        return c > 10 ? 3 : 4;
    if (c < 10 && a < 15)
        return an.lumbarModifier != 0 ? 6 : 5;
    if (a < 10)
        return 2;
    return apex < 14 ? 1 : 0;
}

namespace {

// The first sign on record decides alone, Risser before Sanders before age: Risser 3 at age 11 is
// mature. With no data the patient counts as still growing.
bool isImmature(const ClinicalFindings& c)
{
    if (c.risser >= 0)
        return c.risser <= 2;
    if (c.sanders > 0)
        return c.sanders <= 4;
    if (c.age > 0)
        return c.age < (c.sex == 2 ? 15 : 14);
    return true;
}

} // namespace

BraceIndication braceIndication(const CurveAnalysis& a, const ClinicalFindings& c)
{
    BraceIndication ind;
    // On a tie the main thoracic curve goes before the lumbar one, and the proximal one decides
    // only when larger than both.
    const SpinalCurve* decisive = &a.tl;
    if (a.pt.cobb > a.mt.cobb && a.pt.cobb > a.tl.cobb)
        decisive = &a.pt;
    else if (a.mt.cobb >= a.tl.cobb)
        decisive = &a.mt;
    const double cobb = decisive->cobb;
    ind.decisiveCobb = cobb;
    ind.fromRadiograph = decisive->source == 2;
    ind.immature = isImmature(c);
    // Growth matters only from 20 to 40 degrees: 30 gives 3 while growing and 1 after. The upper
    // limits are exclusive, so exactly 40 is still in the bracing range and exactly 50 is
    // borderline.
    if (!a.valid || !(cobb > 0))
        ind.level = 0;
    else if (cobb > 50)
        ind.level = 5;
    else if (cobb > 40)
        ind.level = 4;
    else if (cobb >= 25)
        ind.level = ind.immature ? 3 : 1;
    else if (cobb >= 20)
        ind.level = ind.immature ? 2 : 1;
    else
        ind.level = 1;
    ind.ageCriterion = c.age <= 0 ? 0 : (c.age >= 10 ? 1 : 2);
    ind.risserCriterion = c.risser < 0 ? 0 : (c.risser <= 2 ? 1 : 2);
    ind.cobbCriterion = (!a.valid || cobb <= 0) ? 0 : ((cobb >= 25 && cobb <= 40) ? 1 : 2);
    ind.treatmentCriterion = c.previousTreatment ? 2 : 1;
    // Males meet this criterion outright; with the sex unknown it stays without data, whatever
    // menarche says.
    if (c.sex == 2)
        ind.menarcheCriterion = 1;
    else if (c.sex == 1 && c.menarche == 1)
        ind.menarcheCriterion = 1;
    else if (c.sex == 1 && c.menarche == 2)
        ind.menarcheCriterion = c.monthsSinceMenarche < 12 ? 1 : 2;
    else
        ind.menarcheCriterion = 0;
    return ind;
}

CurveAnalysis classify(const CurveAnalysis& surface, const ClinicalFindings& clinical)
{
    CurveAnalysis a = applyRadiograph(surface, clinical);
    a.ptStructural = a.pt.cobb >= 25;
    a.lenkeType = lenkeType(a);
    // An override of 0 is a valid type, so only negative values leave the choice to rigoClass.
    a.rigoClass = clinical.rigoOverride >= 0 ? static_cast<std::uint8_t>(clinical.rigoOverride) : rigoClass(a);
    return a;
}

} // namespace fendral::scoliosis
