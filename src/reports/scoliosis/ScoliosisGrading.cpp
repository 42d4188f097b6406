/*
 * Turns the numbers and codes of a scoliosis analysis into the report's wording: graded
 * measurements, curve descriptions, classification names, treatment advice and validation
 * messages. A grade function tests for a missing value first, then walks its limits in order and
 * returns text, colour and CSS class together. Code lookups mostly answer an unknown code with a
 * dash, though a few fall back to a default or clamp to the nearest known value. Comparisons are
 * made in millimetres or degrees, and conversion to the shown unit happens only when text is
 * produced.
 */
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportFragments.h"
#include "reports/scoliosis/ScoliosisReport.h"
#include "torso/design/DesignValidation.h"

#include <QRegularExpression>

#include <cmath>

namespace fendral::reports::scoliosisreport {

namespace {

QString gtext(Lang lang, const char* key)
{
    return cranialreport::reportText(lang, key);
}

// The CSS class follows from the colour: green is "ok", amber is "warn", and any other colour
// counts as "bad". A neutral grade therefore cannot be made here and comes from unknownGrade.
ReportGrade grade(Lang lang, const char* key, const QString& colour)
{
    const QString cssClass = colour == palette::green   ? QStringLiteral("ok")
                             : colour == palette::amber ? QStringLiteral("warn")
                                                        : QStringLiteral("bad");
    return {gtext(lang, key), colour, cssClass};
}

ReportGrade unknownGrade()
{
    return {dash(), palette::grey, QStringLiteral("neu")};
}

// A grade limit in mm, in the shown unit with the unit's whole-number decimals.
QString limit(double mm)
{
    return report::formatNumber(core::measure::toDisplayLength(mm), core::measure::displayDecimals(0));
}

QString level(int code)
{
    return vertebraLevelName(code);
}

} // namespace

// The em dash that stands in for a missing value or an unknown code throughout these texts.
QString dash()
{
    return QString(QChar(0x2014));
}

// Names a level on the scale 0 = C7, 1 to 12 = T1 to T12, 13 to 17 = L1 to L5, 18 = S1. It has an
// answer for any number: 14 gives L2, and values outside the scale take the name of the nearer
// end.
QString vertebraLevelName(int level)
{
    if (level <= 0)
        return QStringLiteral("C7");
    if (level <= 12)
        return QStringLiteral("T%1").arg(level);
    if (level <= 17)
        return QStringLiteral("L%1").arg(level - 12);
    return QStringLiteral("S1");
}

// Looks up the landmark for a level on the same scale, so level 15 is lumbar[2]. Unlike
// vertebraLevelName it does not bend bad input: a level off the scale or a vertebra that was not
// placed gives nullptr. The pointer refers into the landmarks and is valid only while they live
// unchanged.
const std::array<double, 3>* labelledPoint(const TorsoLandmarks& landmarks, int level)
{
    const std::vector<std::array<double, 3>>& thoracic = landmarks.thoracic;
    const std::vector<std::array<double, 3>>& lumbar = landmarks.lumbar;
    if (level == 0)
        return &landmarks.c7;
    if (level >= 1 && level <= 12)
        return std::size_t(level - 1) < thoracic.size() ? &thoracic[std::size_t(level - 1)] : nullptr;
    if (level >= 13 && level <= 17)
        return std::size_t(level - 13) < lumbar.size() ? &lumbar[std::size_t(level - 13)] : nullptr;
    if (level == 18)
        return &landmarks.sacrum;
    return nullptr;
}

// Without valid report data there is no material to go by, and the result is NaN.
double minimumWall(const ScoliosisReportData& data)
{
    return data.valid ? scoliosis::minimumWallThickness(data.design.shell.material) : std::nan("");
}

ReportGrade gradeCobb(double x, Lang lang)
{
    // Comparisons with NaN are false, so without this test a missing angle would fall through to
    // the last and most severe grade. The other grade functions begin this way for the same
    // reason.
    if (std::isnan(x))
        return unknownGrade();
    // Each limit belongs to the band above it: 10 is already mild and 25 already moderate. The
    // first two bands differ in text but share green.
    if (x < 10)
        return grade(lang, "sco_grade_cobb_sub", palette::green);
    if (x < 25)
        return grade(lang, "sco_grade_cobb_mild", palette::green);
    if (x < 40)
        return grade(lang, "sco_grade_cobb_moderate", palette::amber);
    if (x < 50)
        return grade(lang, "sco_grade_cobb_severe", palette::red);
    return grade(lang, "sco_grade_cobb_very_severe", palette::red);
}

ReportGrade gradeAtr(double x, Lang lang)
{
    if (std::isnan(x))
        return unknownGrade();
    // Here too the limit opens the next band: 5 is borderline and 7 is significant. The same 7
    // triggers the extra sentence in treatmentAdvice.
    if (x < 5)
        return grade(lang, "sco_grade_atr_normal", palette::green);
    if (x < 7)
        return grade(lang, "sco_grade_atr_borderline", palette::amber);
    return grade(lang, "sco_grade_atr_significant", palette::red);
}

ReportGrade gradeKyphosis(double x, Lang lang)
{
    if (std::isnan(x))
        return unknownGrade();
    if (x < 10)
        return grade(lang, "sco_grade_kyph_hypo", palette::amber);
    // The normal band includes both of its ends, 10 and 40. Values on either side are amber, so
    // this measure is never shown in red.
    if (x <= 40)
        return grade(lang, "sco_grade_kyph_normal", palette::green);
    return grade(lang, "sco_grade_kyph_hyper", palette::amber);
}

ReportGrade gradeLordosis(double x, Lang lang)
{
    if (std::isnan(x))
        return unknownGrade();
    if (x < 30)
        return grade(lang, "sco_grade_lord_reduced", palette::amber);
    // Both 30 and 60 count as normal; as with kyphosis, the outer bands stop at amber.
    if (x <= 60)
        return grade(lang, "sco_grade_lord_normal", palette::green);
    return grade(lang, "sco_grade_lord_increased", palette::amber);
}

ReportGrade gradeCoronalBalance(double mm, Lang lang)
{
    if (std::isnan(mm))
        return unknownGrade();
    // Only the distance matters, not the side: -20 and 20 are both balanced, while -20.5 is not.
    ReportGrade g = std::abs(mm) <= 20 ? grade(lang, "sco_grade_bal_balanced", palette::green)
                                       : grade(lang, "sco_grade_bal_decompensated", palette::amber);
    // The translated text has a placeholder for the limit, so the reader sees it in the chosen
    // unit although the comparison above was made in mm.
    g.text = g.text.arg(limit(20));
    return g;
}

ReportGrade gradeSva(double mm, Lang lang)
{
    if (std::isnan(mm))
        return unknownGrade();
    ReportGrade g = std::abs(mm) <= 40 ? grade(lang, "sco_grade_sva_normal", palette::green)
                                       : grade(lang, "sco_grade_sva_imbalance", palette::amber);
    g.text = g.text.arg(limit(40));
    return g;
}

ReportGrade gradeRibHump(double mm, Lang lang)
{
    if (std::isnan(mm))
        return unknownGrade();
    // The bands meet at 10 and 20, and each limit belongs to the upper band. The middle text takes
    // both limits, the outer ones only the limit they border on.
    if (mm < 10) {
        ReportGrade g = grade(lang, "sco_grade_hump_mild", palette::green);
        g.text = g.text.arg(limit(10));
        return g;
    }
    if (mm < 20) {
        ReportGrade g = grade(lang, "sco_grade_hump_moderate", palette::amber);
        g.text = g.text.arg(limit(10), limit(20));
        return g;
    }
    ReportGrade g = grade(lang, "sco_grade_hump_marked", palette::red);
    g.text = g.text.arg(limit(20));
    return g;
}

// Picks the curve with the largest Cobb angle. The result refers into the analysis passed in, so
// that must outlive it.
const SpinalCurve& largestCurve(const CurveAnalysis& analysis)
{
    // A missing angle counts as -1 and loses to any measured one. Because only a strictly larger
    // angle replaces the current best, ties go to mt first and then tl, and mt is also the answer
    // when no angle is known.
    const auto cobb = [](const SpinalCurve& c) { return std::isnan(c.cobb) ? -1.0 : c.cobb; };
    const SpinalCurve* best = &analysis.mt;
    if (cobb(analysis.tl) > cobb(*best))
        best = &analysis.tl;
    if (cobb(analysis.pt) > cobb(*best))
        best = &analysis.pt;
    return *best;
}

// The leading space is part of the badge, so it can be appended straight to a value; source codes
// other than 1 and 2 add nothing.
QString sourceBadge(std::uint8_t source, Lang lang)
{
    if (source == 2)
        return QStringLiteral(" <span class=\"src rx\">%1</span>").arg(gtext(lang, "sco_src_rx"));
    if (source == 1)
        return QStringLiteral(" <span class=\"src\">%1</span>").arg(gtext(lang, "sco_src_surface"));
    return {};
}

QString convexSideText(bool convexRight, Lang lang)
{
    return gtext(lang, convexRight ? "sco_side_convex_right" : "sco_side_convex_left");
}

QString curveValueText(const SpinalCurve& c, Lang lang)
{
    if (c.source == 0)
        return dash();
    const QString cobb = std::isnan(c.cobb) ? dash() : report::formatNumber1(c.cobb);
    // End vertebrae are named only where the analysis page names them.
    QString text =
        c.endsKnown ? gtext(lang, "sco_val_curve")
                          .arg(cobb, level(c.upper), level(c.lower), level(c.apex), convexSideText(c.convexRight, lang))
                    : gtext(lang, "sco_val_curve_apex").arg(cobb, level(c.apex), convexSideText(c.convexRight, lang));
    text += sourceBadge(c.source, lang);
    // When the shown angle has source 2, the surface estimate is added in muted type for
    // comparison. An estimate that is zero or NaN fails the test and is left out.
    if (c.source == 2 && c.surfaceCobb > 0)
        text += QStringLiteral(" <span class=\"muted\">%1</span>")
                    .arg(gtext(lang, "sco_val_surface_was").arg(report::formatNumber1(c.surfaceCobb)));
    return text;
}

// Inserts name, value and reference as they are, since a value may already hold markup such as the
// badge from sourceBadge. Callers have to pass text that is ready for HTML.
QString clinicalRow(const QString& name, const QString& value, const QString& reference, const ReportGrade& g)
{
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td><span class=\"clin-val\">%2</span></td>"
                          "<td class=\"ref\">%3</td><td>%4</td></tr>")
        .arg(name, value, reference, report::chip(g.text, g.colour));
}

QString lenkeShortLabel(std::uint8_t type)
{
    return QStringLiteral("Lenke %1").arg(int(type));
}

QString lenkeTypeName(std::uint8_t type)
{
    switch (type) {
    case 1:
        return QStringLiteral("Lenke 1 (Main Thoracic)");
    case 2:
        return QStringLiteral("Lenke 2 (Double Thoracic)");
    case 3:
        return QStringLiteral("Lenke 3 (Double Major)");
    case 4:
        return QStringLiteral("Lenke 4 (Triple Major)");
    case 5:
        return QStringLiteral("Lenke 5 (Thoracolumbar/Lumbar)");
    case 6:
        return QStringLiteral("Lenke 6 (TL/L - MT)");
    default:
        return QStringLiteral("Unknown Lenke");
    }
}

namespace {

// Uses a zero-based code as an index into the list of text keys; a code past the end gives a dash.
// The order of each list is therefore the meaning of the code, and new entries belong at the end.
QString keyed(Lang lang, std::size_t code, std::initializer_list<const char*> keys)
{
    return code < keys.size() ? gtext(lang, keys.begin()[code]) : dash();
}

} // namespace

QString lumbarModifierText(std::uint8_t code, Lang lang)
{
    return keyed(lang, code, {"sco_lmod_a", "sco_lmod_b", "sco_lmod_c"});
}

QString sagittalModifierText(std::uint8_t code, Lang lang)
{
    return keyed(lang, code, {"sco_smod_hypo", "sco_smod_normal", "sco_smod_hyper"});
}

QString rigoTypeText(std::uint8_t code, Lang lang)
{
    // By position, code 0 is a1, 3 is b1 and 7 is e1; codes from 9 on give a dash.
    return keyed(lang, code,
                 {"sco_rigo_a1", "sco_rigo_a2", "sco_rigo_a3", "sco_rigo_b1", "sco_rigo_b2", "sco_rigo_c1",
                  "sco_rigo_c2", "sco_rigo_e1", "sco_rigo_e2"});
}

QString paradigmText(int code, Lang lang)
{
    // Any code other than 1 and 2, including 0, takes the last name instead of a dash.
    if (code == 1)
        return gtext(lang, "sco_paradigm_boston");
    if (code == 2)
        return gtext(lang, "sco_paradigm_custom");
    return gtext(lang, "sco_paradigm_rigo");
}

QString risserText(int stage, Lang lang)
{
    // Keeps the text key within the stages 0 to 5. A negative stage would read as stage 0, so
    // callers that use negatives for "not recorded" must test for that first, as treatmentAdvice
    // does.
    const int clamped = std::clamp(stage, 0, 5);
    return cranialreport::reportText(lang, QStringLiteral("sco_risser_%1").arg(clamped));
}

QString indicationText(int level, Lang lang)
{
    if (level <= 0)
        return dash();
    // Levels count from 1 while the list counts from 0, so level 3 picks sco_ind_brace; levels
    // above 5 end in a dash.
    return keyed(
        lang, std::size_t(level - 1),
        {"sco_ind_observation", "sco_ind_consider", "sco_ind_brace", "sco_ind_borderline", "sco_ind_surgical"});
}

// Chooses one sentence from the decisive Cobb angle and, between 20 and 45, from whether the
// patient is still growing. With 30 degrees, a growing patient and a trunk rotation of 8, the
// result is the 25 to 45 growing text followed by the rotation sentence.
QString treatmentAdvice(const ScoliosisReportData& data, Lang lang)
{
    const double c = data.indication.decisiveCobb;
    const bool growing = data.indication.immature;
    const QString r = data.clinical.risser < 0 ? dash() : risserText(data.clinical.risser, lang);
    const QString cobb = report::formatNumber1(c);
    QString text;
    // Has to come first, as a NaN would fail every later comparison and end in the surgical text.
    // Further down, 25 opens its band and 45 still belongs to it.
    if (std::isnan(c))
        text = gtext(lang, "sco_advice_no_cobb");
    else if (c < 20)
        text = gtext(lang, "sco_advice_below_threshold").arg(cobb);
    else if (c < 25)
        text = gtext(lang, growing ? "sco_advice_20_25_growing" : "sco_advice_20_25_mature").arg(cobb, r);
    else if (c <= 45)
        text = gtext(lang, growing ? "sco_advice_25_45_growing" : "sco_advice_25_45_mature").arg(cobb, r);
    else
        text = gtext(lang, "sco_advice_surgical").arg(cobb);
    // Independent of the Cobb angle, so it can follow any of the texts above; a NaN rotation adds
    // nothing.
    if (data.analysis.atrDeg >= 7)
        text += gtext(lang, "sco_advice_atr_marked").arg(report::formatNumber1(data.analysis.atrDeg));
    return text;
}

// States are 1 for met and 2 for not met; anything else is shown as unknown.
QString criterionChip(std::uint8_t state, Lang lang)
{
    if (state == 1)
        return report::chip(gtext(lang, "sco_crit_met"), palette::green);
    if (state == 2)
        return report::chip(gtext(lang, "sco_crit_not_met"), palette::red);
    return report::chip(gtext(lang, "sco_crit_unknown"), palette::grey);
}

bool allCriteriaMet(const BraceIndication& i)
{
    // The first four criteria must be known and met. Menarche blocks only when it is explicitly
    // not met, so an unknown state there still passes.
    return i.ageCriterion == 1 && i.risserCriterion == 1 && i.cobbCriterion == 1 && i.treatmentCriterion == 1 &&
           i.menarcheCriterion != 2;
}

QString padKindText(std::uint8_t kind, Lang lang)
{
    return keyed(lang, kind, {"sco_kind_pressure", "sco_kind_counter", "sco_kind_expansion", "sco_kind_relief"});
}

namespace {

const std::string kBuiltInPadPrefix = "scp_pad_";

bool isBuiltInPad(const std::string& name)
{
    // A name shorter than the prefix simply compares unequal, so no length check is needed.
    return name.compare(0, kBuiltInPadPrefix.size(), kBuiltInPadPrefix) == 0;
}

// A built-in pad's name in the report's language, as plain text.
QString builtInPadName(const std::string& name, Lang lang)
{
    // Swaps the prefix to form the text key, so "scp_pad_x" looks up "sco_pad_x". Call it only
    // after isBuiltInPad has said yes, because substr throws on a name shorter than the prefix.
    return cranialreport::reportText(lang, QStringLiteral("sco_pad_") +
                                               QString::fromStdString(name.substr(kBuiltInPadPrefix.size())));
}

} // namespace

// Gives a pad's name ready for HTML: names that are not built in are free text and get escaped.
QString padDisplayName(const std::string& name, Lang lang)
{
    return isBuiltInPad(name) ? builtInPadName(name, lang) : report::escapeStdText(name);
}

// Sorts an angle into one of eight 45-degree sectors, each centred on a multiple of 45. Adding
// 22.5 moves the sector borders onto multiples of 45: 350 becomes 372.5, wraps to 12.5 and falls
// in sector 0, while 100 gives 122.5 and sector 2. An angle that is not finite takes sector 0.
QString directionText(double degrees, Lang lang)
{
    int sector = 0;
    if (std::isfinite(degrees)) {
        // fmod keeps the sign of its input, so negative angles need the extra turn: -90 gives
        // -67.5, then 292.5 and sector 6.
        double shifted = std::fmod(degrees + 22.5, 360.0);
        if (shifted < 0)
            shifted += 360.0;
        // Adding 360 to a tiny negative remainder can round to exactly 360, which would give
        // sector 8; the clamp keeps it at 7.
        sector = std::clamp(int(shifted / 45.0), 0, 7);
    }
    return cranialreport::reportText(lang, QStringLiteral("sco_dir_%1").arg(sector));
}

QString materialName(std::uint8_t code)
{
    static const char* const names[] = {"PP", "PE", "PA12", "PA11", "PETG"};
    return code < 5 ? QString::fromLatin1(names[code]) : dash();
}

QString manufacturingMethodText(std::uint8_t code, Lang lang)
{
    switch (code) {
    case 0:
        return gtext(lang, "sco_method_thermoform");
    case 1:
        return QStringLiteral("SLS");
    case 2:
        return QStringLiteral("MJF");
    case 3:
        return gtext(lang, "sco_method_fff");
    default:
        return dash();
    }
}

// Fills a translated message with the check's arguments in order, as plain text. Arguments left
// over are dropped, and placeholders without an argument stay in the text.
QString validationCheckMessage(const ValidationCheck& check, Lang lang)
{
    QString text = core::Lang::sFor(cranialreport::htmlLang(lang), QString::fromStdString(check.messageKey));
    const QString point = cranialreport::decimalPoint(lang);
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    for (const std::string& raw : check.args) {
        // A pad is named as the pads page lists it, never by its internal id.
        QString arg = isBuiltInPad(raw) ? builtInPadName(raw, lang) : QString::fromStdString(raw);
        bool number = false;
        arg.toDouble(&number);
        // Only text that parses as a number gets the language's decimal sign, so "3.5" may become
        // "3,5" while dots in names are kept.
        if (number && arg.contains(QLatin1Char('.')))
            arg.replace(QLatin1Char('.'), point);
        // The lowest-numbered placeholder left takes the argument.
        int lowest = -1;
        // The text is scanned again for each argument, since the previous one has used up its
        // placeholder. With "%1 of %2" and the arguments 3 and 5, the first pass gives "3 of %2"
        // and the second "3 of 5".
        auto matches = placeholder.globalMatch(text);
        while (matches.hasNext()) {
            const int n = matches.next().captured(1).toInt();
            if (lowest < 0 || n < lowest)
                lowest = n;
        }
        if (lowest < 0)
            break;
        // The look-ahead stops %1 from matching the start of %10. Every occurrence of the number
        // is replaced, so a message may repeat a placeholder.
        text.replace(QRegularExpression(QStringLiteral("%%1(?!\\d)").arg(lowest)), arg);
    }
    return text;
}

QString signedNumber(double value)
{
    const QString text = report::formatNumber1(value);
    // Only the plus sign is added here; a negative number brings its own minus, and zero or NaN
    // gets no sign.
    return value > 0 ? QLatin1Char('+') + text : text;
}

QString sizeText(const std::array<double, 3>& mm)
{
    return QStringLiteral("%1 × %2 × %3 %4")
        .arg(report::formatLength0(mm[0]), report::formatLength0(mm[1]), report::formatLength0(mm[2]),
             core::measure::lengthUnit());
}

// Appends one table row and returns the same string, so calls can be nested or chained. The three
// texts are inserted as given.
QString& abbreviationRow(QString& html, const QString& abbreviation, const QString& description,
                         const QString& reference)
{
    html += QStringLiteral("<tr><td class=\"abbr\">%1</td><td class=\"full\">%2</td><td class=\"refcell\">%3</td></tr>")
                .arg(abbreviation, description, reference);
    return html;
}

} // namespace fendral::reports::scoliosisreport
