/*
 * Composes a brace design from a template row, the measured curves and the clinical data. The
 * curve angles set the corrections first, the corrections then limit the pad depths, and the pads
 * are placed as if both curves were convex to the right. Mirroring to the patient's real sides
 * comes after that, and the trochanter extensions are chosen last because they depend on a
 * mirrored pad angle. Pads are tied to a curve by their group, which decides whether they are
 * mirrored.
 */
#include "torso/design/BraceTemplates.h"

#include "torso/design/BraceDesignJson.h"

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

namespace {

struct BraceTemplateParams {
    const char* id;
    std::uint8_t paradigm;
    std::uint8_t wearMode;
    double pressureScale;
    double expansionScale;
    double shiftScale;
    double derotationScale;
    bool ventralPads;
    bool axillaryPad;
    bool abdominalPad;
    std::uint8_t openingType;
    double axillaLeft;
    double axillaRight;
};

constexpr std::uint8_t kBoston = 1;

// The first row is also the fallback for an unknown id, so its position matters. The axilla values
// are for a right-convex thoracic curve and change sides when it is mirrored.
constexpr BraceTemplateParams kRows[] = {
    {"rigo_cheneau", 0, 0, 1.0, 1.0, 1.0, 1.0, true, true, false, 1, 15, 30},
    {"boston", kBoston, 0, 0.9, 0.5, 0.7, 0.0, false, false, true, 2, 30, 30},
    {"night", 0, 1, 1.3, 1.3, 2.0, 1.5, true, true, false, 1, 30, 35},
    {"gentle", 0, 0, 0.7, 0.85, 0.7, 0.7, true, true, false, 1, 20, 30},
};

// These values are stored in the pads as plain bytes, so existing numbers have to keep their
// meaning; the anchors leave out 3, 5 and 7.
enum PadKind { Pressure = 0, Counter = 1, Expansion = 2, Relief = 3 };
enum PadGroup { Neutral = 0, Thoracic = 1, Lumbar = 2 };
enum PadAnchor {
    ThoracicApex = 0,
    LumbarApex = 1,
    ConcaveAxilla = 2,
    IliacCrest = 4,
    AsisLevel = 6,
    VertebraLevel = 8
};

// Taking doubles lets callers pass whole-number limits, which std::clamp would reject beside a
// double value.
double clamp(double x, double a, double b)
{
    return std::clamp(x, a, b);
}

bool isRigoA(int rigo)
{
    return rigo >= 0 && rigo <= 2;
}
bool isRigoC(int rigo)
{
    return rigo == 5 || rigo == 6;
}

} // namespace

std::vector<BraceTemplateInfo> builtinBraceTemplates()
{
    std::vector<BraceTemplateInfo> list;
    for (const BraceTemplateParams& row : kRows) {
        const std::string id = row.id;
        list.push_back({id, "scd_tpl_" + id, "scd_tpl_" + id + "_desc"});
    }
    return list;
}

// level has no parameter and starts at 8; the callers here that use the VertebraLevel anchor set
// their own afterwards.
BracePad makePad(const std::string& name, int kind, int group, int anchor, double offsetZ, double angle, double width,
                 double height, double depth, double tilt, double plateau)
{
    BracePad pad;
    pad.name = name;
    pad.kind = static_cast<std::uint8_t>(kind);
    pad.group = static_cast<std::uint8_t>(group);
    pad.anchor = static_cast<std::uint8_t>(anchor);
    pad.level = 8;
    pad.offsetZ = offsetZ;
    pad.angle = angle;
    pad.width = width;
    pad.height = height;
    pad.depth = depth;
    pad.tilt = tilt;
    pad.plateau = plateau;
    pad.enabled = true;
    return pad;
}

// Pushing pads get a negative depth and the others a positive one. The group is taken from the
// level as given: 20 makes a lumbar pad whose level is then limited to 17.
BracePad customPad(int kind, double angle, int level)
{
    const bool pushes = kind == Pressure || kind == Counter;
    BracePad pad = makePad("scp_pad_custom", std::clamp(kind, 0, 3), level < 13 ? Thoracic : Lumbar, VertebraLevel, 0.0,
                           wrapTorsoAngle(angle), 80.0, 70.0, pushes ? -6.0 : 10.0, 0.0, 0.35);
    pad.level = std::clamp(level, 1, 17);
    return pad;
}

BraceDesign designFromTemplate(const std::string& templateId, const CurveAnalysis& analysis,
                               const ClinicalData& clinical)
{
    const BraceTemplateParams* row = &kRows[0];
    for (const BraceTemplateParams& candidate : kRows)
        if (templateId == candidate.id)
            row = &candidate;

    const double T = analysis.mt.cobb;
    const double L = analysis.tl.cobb;
    const double A = analysis.atrDeg;
    bool thoracic = T >= 12.0;
    bool lumbar = L >= 12.0;
    // With both curves under 12 degrees the larger one is still treated, and a tie goes to
    // thoracic. T = 8 and L = 10 give a lumbar design.
    if (!thoracic && !lumbar) {
        thoracic = T >= L;
        lumbar = !thoracic;
    }

    BraceDesign d;
    d.templateId = row->id;
    d.paradigm = row->paradigm;
    d.wearMode = row->wearMode;

    const double S = row->shiftScale;
    const double R = row->derotationScale;
    BraceCorrection& c = d.correction;
    // The angle-based shift is limited to 4..15 before scaling and to 25 after it. At T = 50 the
    // night row gives 15 * 2 = 30, cut to 25.
    c.thoracicShift = thoracic ? std::min(clamp(0.3 * T, 4, 15) * S, 25.0) : 0.0;
    // Without a positive trunk rotation reading the Cobb angle alone is used. For T = 30, a
    // reading of 10 gives 5 + 1.5 = 6.5, and no reading gives 4.5 + 2 = 6.5 as well.
    const double t = A > 0 ? 0.5 * A + 0.05 * T : 0.15 * T + 2;
    c.thoracicDerotation = thoracic ? clamp(t, 3, 10) * R : 0.0;
    c.lumbarShift = lumbar ? std::min(S * clamp(0.25 * L, 3, 12), 20.0) : 0.0;
    c.lumbarDerotation = lumbar ? clamp(0.1 * L + 2, 2, 8) * R : 0.0;
    c.sagittalThoracic = thoracic && row->paradigm == 0 && analysis.sagittalModifier == 0 ? 4.0 : 0.0;
    c.pelvisShift = 0.0;
    c.lockPelvis = true;

    const double P = row->pressureScale;
    const double E = row->expansionScale;
    // The more the torso is shifted, the less deep the pad may press. Dividing by S takes the
    // template's scale back out, so S must not be zero. For T = 30 on the boston row the shift is
    // 6.3, which divides back to 9; the limit is 16 - 6.3 = 9.7, below the 12 from the angle, and
    // P makes it 8.73.
    const double Dt = P * std::min(clamp(0.2 * T + 6, 6, 15), std::max(16 - 0.7 * c.thoracicShift / S, 5.0));
    const double Dl = P * std::min(clamp(0.15 * L + 5, 5, 12), std::max(16 - 0.7 * c.lumbarShift / S, 4.0));

    const int rigo = analysis.rigoClass;
    const bool boston = row->paradigm == kBoston;
    auto& pads = d.pads;
    if (thoracic) {
        // Dt is a positive size, so pressing pads negate it while expansion pads use it as it is.
        pads.push_back(
            makePad("scp_pad_thoracic", Pressure, Thoracic, ThoracicApex, -15, -45, 110, 95, -Dt, -20, 0.35));
        pads.push_back(makePad("scp_pad_dorsal_expansion", Expansion, Thoracic, ThoracicApex, 15, -130, 120, 125,
                               clamp(1.5 * Dt, 12, 25) * E, 0, 0.4));
        if (row->ventralPads) {
            pads.push_back(makePad("scp_pad_ventral_counter", Counter, Thoracic, ThoracicApex, 20, 130, 90, 75,
                                   -0.55 * Dt, 15, 0.3));
            pads.push_back(makePad("scp_pad_ventral_expansion", Expansion, Thoracic, ThoracicApex, 0, 50, 100, 100,
                                   clamp(Dt, 8, 18) * E, 0, 0.4));
        }
        if (row->axillaryPad)
            pads.push_back(makePad("scp_pad_axillary_counter", Counter, Thoracic, ConcaveAxilla, -45, 180, 70, 60,
                                   -5 * P, 0, 0.3));
    }
    if (lumbar) {
        pads.push_back(makePad("scp_pad_lumbar", Pressure, Lumbar, LumbarApex, 0, -35, 95, 75, -Dl, -10, 0.35));
        pads.push_back(makePad("scp_pad_lumbar_expansion", Expansion, Lumbar, LumbarApex, 10, -160, 100, 95,
                               clamp(1.4 * Dl, 8, 20) * E, 0, 0.4));
    }
    // Never added for the boston paradigm or Rigo class C, always for class A, and otherwise only
    // with a treated lumbar curve. The group makes it mirror with the thoracic curve in class A
    // and with the lumbar curve elsewhere.
    if (!boston && !isRigoC(rigo) && (isRigoA(rigo) || lumbar))
        pads.push_back(makePad("scp_pad_pelvic_counter", Counter, isRigoA(rigo) ? Thoracic : Lumbar, AsisLevel, -45,
                               180, 85, 70, -5 * P, 0, 0.3));
    const double waistDepth = boston ? -5.0 : -4.0;
    // Neutral pads are never mirrored, so the waist pair is placed on both sides outright.
    pads.push_back(makePad("scp_pad_waist_left", Pressure, Neutral, IliacCrest, 20, 180, 110, 45, waistDepth, 0, 0.3));
    pads.push_back(makePad("scp_pad_waist_right", Pressure, Neutral, IliacCrest, 20, 0, 110, 45, waistDepth, 0, 0.3));
    if (row->abdominalPad)
        pads.push_back(makePad("scp_pad_abdominal", Pressure, Neutral, AsisLevel, 60, 90, 150, 90, -4, 0, 0.4));
    if (clinical.sex == 1) {
        for (auto [name, angle] : {std::pair{"scp_pad_breast_left", 125.0}, std::pair{"scp_pad_breast_right", 55.0}}) {
            BracePad pad = makePad(name, Relief, Neutral, VertebraLevel, 0, angle, 95, 85, 8, 0, 0.45);
            pad.level = 5;
            pads.push_back(pad);
        }
    }

    d.trim.axillaLeft = row->axillaLeft;
    d.trim.axillaRight = row->axillaRight;
    d.trim.flare = 15.0;
    d.opening.type = row->openingType;
    d.opening.gap = 6.0;
    d.straps.count = 3;
    d.shell.wall = 3.5;
    d.shell.edgeWall = 2.5;

    // Has to come before the trochanter choice below, which reads the pelvic pad's final angle.
    d = designMirroredToCurves(d, analysis);

    d.trim.trochanterExtLeft = d.trim.trochanterExtRight = false;
    for (const BracePad& pad : d.pads) {
        if (pad.name == "scp_pad_pelvic_counter") {
            // Angle 0 is the patient's right, so a positive cosine means the right side. The pad
            // is made at 180, which selects the left; mirrored to 0 it selects the right. Without
            // this pad both extensions stay off.
            d.trim.trochanterExtRight = std::cos(pad.angle * M_PI / 180.0) > 0;
            d.trim.trochanterExtLeft = !d.trim.trochanterExtRight;
            break;
        }
    }
    d.valid = true;
    return d;
}

// Works on a copy and mirrors each curve's pads separately, so a right thoracic with a left lumbar
// curve moves only the lumbar pads. Trim and opening follow the thoracic side alone.
BraceDesign designMirroredToCurves(const BraceDesign& design, const CurveAnalysis& analysis)
{
    BraceDesign d = design;
    const bool flipThoracic = !analysis.mt.convexRight;
    const bool flipLumbar = !analysis.tl.convexRight;
    for (BracePad& pad : d.pads) {
        const bool flip = (pad.group == Thoracic && flipThoracic) || (pad.group == Lumbar && flipLumbar);
        if (flip) {
            // Reflects left to right and keeps front and back: -45 becomes 225, the same direction
            // as -135. The tilt has to change sign with it.
            pad.angle = wrapTorsoAngle(180.0 - pad.angle);
            pad.tilt = -pad.tilt;
        }
    }
    if (flipThoracic) {
        BraceTrim& t = d.trim;
        std::swap(t.axillaRight, t.axillaLeft);
        std::swap(t.trochanterExtLeft, t.trochanterExtRight);
        for (SectorTable* table : {&t.upperOffsets, &t.lowerOffsets}) {
            const SectorTable old = *table;
            // Sector i lies at i * 45 degrees, so its mirror image is sector 4 - i: 0 swaps with
            // 4, 1 with 3 and 5 with 7, while 2 and 6 stay. Adding 8 handles negative remainders,
            // as for i = 5, where -1 becomes 7. Reading from the old copy keeps a swapped entry
            // from being overwritten first.
            for (int i = 0; i < 8; ++i)
                (*table)[std::size_t(i)] = old[std::size_t(((4 - i) % 8 + 8) % 8)];
        }
        d.opening.angleOffset = -d.opening.angleOffset;
    }
    return d;
}

} // namespace fendral::scoliosis
