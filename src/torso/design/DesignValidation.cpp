/*
 * Checks a brace design against fixed limits and collects the findings in a report. Each finding
 * has an id, a severity from 0 for a passed check to 3 for an error, a message key and arguments
 * already formatted as text. validateBraceDesign appends them in a fixed order, and blockFlags
 * later reduces them to two flags, relying on the id "shell" used there.
 */
#include "torso/design/DesignValidation.h"

#include "core/units/MeasurementFormat.h"
#include "torso/design/UnrolledTorso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fendral::scoliosis {

namespace {

std::string length(double mm)
{
    return core::measure::formatLength(mm, 1).toStdString();
}

std::string oneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Takes a fraction and returns the bare number: 0.42 becomes "42", without a percent sign.
std::string percent(double fraction)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", fraction * 100.0);
    return text;
}

// Disabled pads count for neither side, and an expansion pad counts only with a depth above 0. A
// group with a pressure pad and an expansion pad of depth 0 is therefore reported; a group without
// pressure is not.
bool groupHasPressureWithoutExpansion(const BraceDesign& design, int group)
{
    bool pressure = false;
    bool expansion = false;
    for (const BracePad& pad : design.pads) {
        if (!pad.enabled || pad.group != group)
            continue;
        pressure = pressure || pad.kind == 0;
        expansion = expansion || (pad.kind == 2 && pad.depth > 0.0);
    }
    return pressure && !expansion;
}

} // namespace

void ValidationReport::add(std::string id, std::uint8_t severity, std::string messageKey, std::vector<std::string> args)
{
    checks.push_back({std::move(id), severity, std::move(messageKey), std::move(args)});
}

bool ValidationReport::hasErrors() const
{
    return std::any_of(checks.begin(), checks.end(), [](const ValidationCheck& c) { return c.severity == 3; });
}

std::pair<bool, bool> ValidationReport::blockFlags(bool shellIsCurrent, bool mouldOk) const
{
    // The second flag leaves out the shell's own errors, so a stale or open shell does not block
    // what needs only the mould. If that is the only error and both arguments are true, the result
    // is {true, false}.
    const bool mouldError = std::any_of(checks.begin(), checks.end(),
                                        [](const ValidationCheck& c) { return c.severity == 3 && c.id != "shell"; });
    return {hasErrors() || !shellIsCurrent, mouldError || !mouldOk};
}

// Compares the lines position by position and may be negative where they cross. Uppers of 400 and
// 300 over lowers of 200 and 50 give spans of 200 and 250, hence 200, not the 100 between the
// lowest upper and the highest lower.
double shortestTrimSpan(const std::array<double, 8>& upper, const std::array<double, 8>& lower)
{
    double span = upper[0] - lower[0];
    for (std::size_t k = 1; k < 8; ++k)
        span = std::min(span, upper[k] - lower[k]);
    return span;
}

namespace {

// Both wall limits use this test, so the lower and upper bound switch together for a material.
bool isPolyamide(int material)
{
    return material == 2 || material == 3;
}

} // namespace

double minimumWallThickness(int material)
{
    return isPolyamide(material) ? 2.5 : 3.0;
}

double maximumWallThickness(int material)
{
    return isPolyamide(material) ? 4.5 : 5.0;
}

ValidationReport validateBraceDesign(const ValidationInput& in)
{
    ValidationReport report;
    if (in.design == nullptr || in.analysis == nullptr)
        return report;
    const BraceDesign& d = *in.design;
    const CurveAnalysis& a = *in.analysis;
    // The checks below read the design's fields, so an invalid design ends with this single error.
    if (!d.valid) {
        report.add("design", 3, "scv_design_missing");
        return report;
    }
    const BraceCorrection& c = d.correction;
    // These four are magnitudes whose direction signedCorrection takes from the convex side, so a
    // negative one would push the curve the wrong way. The sagittal and pelvis shifts are not
    // tested.
    if (c.thoracicShift < 0 || c.thoracicDerotation < 0 || c.lumbarShift < 0 || c.lumbarDerotation < 0)
        report.add("direction", 3, "scv_correction_reverses");
    else
        report.add("direction", 0, "scv_correction_direction_ok");

    for (const BracePad& pad : d.pads) {
        if (!pad.enabled || pad.kind != 0 || (pad.group != 1 && pad.group != 2))
            continue;
        const SpinalCurve& curve = pad.group == 1 ? a.mt : a.tl;
        // Without a measured curve of at least 10 degrees there is no side to judge the pad
        // against.
        if (curve.source == 0 || curve.cobb < 10.0)
            continue;
        // The sign of the cosine splits the torso into sides: a pad at 30 degrees is on the right,
        // one at 150 on the left, which is an error for a right-convex curve.
        const bool right = std::cos(pad.angle * kTorsoPi / 180.0) > 0.0;
        if (right != curve.convexRight)
            report.add("pad_side", 3, "scv_pad_wrong_side", {pad.name});
    }
    if (d.paradigm == 0) {
        if (groupHasPressureWithoutExpansion(d, 1))
            report.add("expansion_th", 2, "scv_no_expansion_thoracic");
        if (groupHasPressureWithoutExpansion(d, 2))
            report.add("expansion_lu", 2, "scv_no_expansion_lumbar");
    }
    if (in.mouldOk) {
        const double deepest = in.deepestPressure;
        // The limits themselves still belong to the milder result: exactly 20 is a warning and
        // exactly 15 passes, while 18 warns and quotes 15.
        if (deepest > 20.0)
            report.add("compression", 3, "scv_compression_error", {length(deepest), length(20.0)});
        else if (deepest > 15.0)
            report.add("compression", 2, "scv_compression_warn", {length(deepest), length(15.0)});
        else
            report.add("compression", 0, "scv_compression_ok", {length(deepest)});
    }
    // The lower of the two sides decides. Exactly 10 is a warning, and from 20 upwards nothing is
    // reported.
    const double axilla = std::min(d.trim.axillaRight, d.trim.axillaLeft);
    if (axilla < 10.0)
        report.add("axilla", 3, "scv_axilla_error", {length(axilla)});
    else if (axilla < 20.0)
        report.add("axilla", 2, "scv_axilla_warn", {length(axilla)});
    if (d.trim.pubis < 10.0)
        report.add("sitting", 2, "scv_sitting_warn", {length(d.trim.pubis)});
    if (in.mouldOk && in.span < 150.0)
        report.add("span", 2, "scv_span_short", {length(in.span)});

    const double lower = minimumWallThickness(d.shell.material);
    const double upper = maximumWallThickness(d.shell.material);
    // Both bounds are allowed values. A wall of 4.8 is reported for material 2, whose range is 2.5
    // to 4.5, but not for material 1 with 3 to 5.
    if (d.shell.wall < lower || d.shell.wall > upper)
        report.add("wall", 2, "scv_wall_range", {length(d.shell.wall), length(lower), length(upper)});
    // The small allowance keeps rounding from reporting an edge that is meant to equal the wall.
    if (d.shell.edgeWall > d.shell.wall + 0.000001)
        report.add("edge_wall", 2, "scv_edge_wall_thicker");
    if (!a.radiographApplied)
        report.add("radiograph", 2, "scv_no_radiograph");

    const std::vector<std::string> cobb{oneDecimal(in.indication.decisiveCobb)};
    // A level outside 1 to 5 adds no entry.
    switch (in.indication.level) {
    case 1:
        report.add("indication", 1, "scv_indication_observation", cobb);
        break;
    case 2:
        report.add("indication", 1, "scv_indication_consider", cobb);
        break;
    case 3:
        report.add("indication", 0, "scv_indication_brace", cobb);
        break;
    case 4:
        report.add("indication", 2, "scv_indication_borderline", cobb);
        break;
    case 5:
        report.add("indication", 2, "scv_indication_surgical", cobb);
        break;
    default:
        break;
    }
    if (in.openAreaFraction > 0.3)
        report.add("open_area", 2, "scv_open_area_high", {percent(in.openAreaFraction)});
    // Opening type 0 skips the strap checks. Each strap needs two slots, so 3 straps with 5 slots
    // are reported as 5 of 6; that comparison also needs a computed mould.
    if (d.opening.type != 0) {
        const int n = d.straps.count;
        if (n < 2)
            report.add("straps", 2, n == 1 ? "scv_straps_few_one" : "scv_straps_few", {std::to_string(n)});
        if (n > 0 && in.mouldOk && in.slotCount < 2 * n)
            report.add("strap_slots", 1, "scv_strap_slots_partial",
                       {std::to_string(in.slotCount), std::to_string(2 * n)});
    }
    // Exactly one "shell" entry results. Staleness is tested before closedness, because a closed
    // shell built from another design says nothing about this one.
    if (!in.shellIsWorkingMesh)
        report.add("shell", 1, "scv_shell_not_built");
    else if (!in.shellDesignMatches)
        report.add("shell", 3, "scv_shell_stale");
    else if (in.shellClosed)
        report.add("shell", 0, "scv_shell_ok");
    else
        report.add("shell", 3, "scv_shell_open");
    return report;
}

} // namespace fendral::scoliosis
