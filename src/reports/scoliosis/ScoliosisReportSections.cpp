/*
 * Builds sections of the scoliosis report as HTML, turning one read-only ScoliosisReportData into
 * tables, metric cards and step lists. The append functions write onto the end of the caller's
 * string, so the order in which they are called is the order of the sections in the report. Apart
 * from that string they share no state, and one section does not depend on another having run. The
 * small helpers at the top open tags and leave them open, so a section function has to write the
 * matching closing tags and then sectionClose itself. Lengths go through the report formatters and
 * the current display unit, and wording is looked up by key for the requested language.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/clinical/ReportFragments.h"
#include "reports/scoliosis/ScoliosisReport.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace fendral::reports::scoliosisreport {

namespace {

// Wording comes from the lookup shared with the cranial report, so the keys used here have to
// exist in that table.
QString stext(Lang lang, const char* key)
{
    return cranialreport::reportText(lang, key);
}

// Fetched anew on each call, so a row carries the unit that core::measure reports at the moment
// the row is built.
QString unit()
{
    return core::measure::lengthUnit();
}

// Leaves both the section and whatever the header opens unclosed. A caller that passes a wrapper
// div or a table start has to close exactly those tags before calling sectionClose, or the
// sections that follow end up nested inside this one.
void openTable(QString& html, const QString& title, const QString& header)
{
    html += report::sectionOpen(title);
    html += header;
}

// Returns an unclosed box with a two-column title row. The caller appends its rows and then ends
// it with the closing table and div tags.
QString boxTable(const QString& title)
{
    return QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th colspan=\"2\">%1</th></tr>")
        .arg(title);
}

// Two lengths share one unit at the end: with millimetres as the unit, 25 and 30 give "25 / 30
// mm".
QString pair(double a, double b)
{
    return QStringLiteral("%1 / %2 %3").arg(report::formatLength0(a), report::formatLength0(b), unit());
}

// The text goes into the cell as it is, so a caller with free text has to escape it first. The
// colspan of 2 fits the key and value tables; the five-column pad table and the seven-column visit
// table write their own full-width rows.
QString noteRow(const QString& text)
{
    return QStringLiteral("<tr><td colspan=\"2\" class=\"ref\">%1</td></tr>").arg(text);
}

// The vertebra of a pad's centre height among the levels the landmarks hold; the lowest level
// wins a tie. None (-1) without a height.
int padLevel(const ScoliosisReportData& data, std::size_t pad)
{
    // The heights are a separate list matched to the pads by index and may be shorter than the pad
    // list, so the size test has to come before the element is read.
    if (pad >= data.padHeights.size() || std::isnan(data.padHeights[pad]))
        return -1;
    int best = -1;
    double bestDistance = 1e18;
    // Levels without a labelled point are skipped, so the result is the nearest labelled level and
    // not an interpolated one. The third coordinate of a point is its height.
    for (int level = 0; level <= 18; ++level) {
        const std::array<double, 3>* point = labelledPoint(data.torso, level);
        if (!point)
            continue;
        const double distance = std::abs((*point)[2] - data.padHeights[pad]);
        // The strict comparison is what settles a tie. With a pad at 300 and points at 290 for
        // level 5 and 310 for level 6, both distances are 10, so level 5 is stored first and level
        // 6 does not replace it.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = level;
        }
    }
    return best;
}

} // namespace

// Writes one row per pad in design order. Disabled pads keep their row and are marked with the
// "off" class, so the table still shows the whole design.
void appendPadsSection(QString& html, const ScoliosisReportData& data, Lang lang)
{
    openTable(html, stext(lang, "sco_sec_pads"),
              QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th>%1</th><th>%2</th><th>%3</th>"
                             "<th>%4</th><th>%5</th></tr>")
                  .arg(stext(lang, "sco_th_pad"), stext(lang, "sco_th_kind"), stext(lang, "sco_th_position"),
                       stext(lang, "sco_th_size"), stext(lang, "sco_th_depth")));
    const std::vector<BracePad>& pads = data.design.pads;
    // An index loop is needed because padLevel uses the same index to find the pad's height in the
    // separate height list.
    for (std::size_t i = 0; i < pads.size(); ++i) {
        const BracePad& pad = pads[i];
        const int level = padLevel(data, i);
        // A plus sign is put only before depths above zero, which sets them apart from negative
        // ones; zero gets no sign.
        const QString depth =
            (pad.depth > 0 ? QStringLiteral("+") : QString()) + report::formatLength1WithUnit(pad.depth);
        // Arguments are matched to placeholders by number, not by their place in the text: the
        // sixth argument fills the row's class attribute near the start and the seventh fills the
        // depth cell at the end. Keep the argument order when moving columns.
        html += QStringLiteral("<tr%6><td class=\"metric-name\">%1</td><td>%2</td><td>%3 · %4</td><td>%5</td>"
                               "<td><span class=\"clin-val\">%7</span></td></tr>")
                    .arg(padDisplayName(pad.name, lang), padKindText(pad.kind, lang), directionText(pad.angle, lang),
                         level < 0 ? dash() : vertebraLevelName(level),
                         QStringLiteral("%1 × %2 %3")
                             .arg(report::formatLength0(pad.width), report::formatLength0(pad.height), unit()),
                         pad.enabled ? QString() : QStringLiteral(" class=\"off\""), depth);
    }
    if (pads.empty())
        html += QStringLiteral("<tr><td colspan=\"5\" class=\"ref\">%1</td></tr>").arg(stext(lang, "sco_pads_none"));
    html += QStringLiteral("</table><div class=\"clin-note\">%1</div></div>").arg(stext(lang, "sco_pads_note"));
    html += report::sectionClose();
}

// Lays two boxes side by side in one "two-col" wrapper: the trim margins, then the opening and
// straps. The first box closes its own table and div, while the last closing string also ends the
// wrapper.
void appendTrimSection(QString& html, const ScoliosisReportData& data, Lang lang)
{
    const BraceDesign& d = data.design;
    openTable(html, stext(lang, "sco_sec_trim_straps"), QStringLiteral("<div class=\"two-col\">"));
    html += boxTable(stext(lang, "sco_th_trim_margins"));
    // Appends straight to html through the captured reference, so the order of the calls is the
    // order of the rows. The value may hold markup such as a chip or a swatch, so free text has to
    // be escaped before it is passed in.
    const auto row = [&](const char* key, const QString& value) { html += report::kvRow(stext(lang, key), value); };
    row("sco_kv_below_axilla", pair(d.trim.axillaLeft, d.trim.axillaRight));
    row("sco_kv_xiphoid_scapula", pair(d.trim.xiphoid, d.trim.scapula));
    row("sco_kv_above_pubis", report::formatLength0WithUnit(d.trim.pubis));
    row("sco_kv_sacrum_crest", pair(d.trim.sacrum, d.trim.iliacCrest));
    // The space belongs to the left word, so both sides read as two separate words and the right
    // side alone has no leading space. With neither extension set, the row shows a dash.
    row("sco_kv_trochanter_ext",
        d.trim.trochanterExtLeft || d.trim.trochanterExtRight
            ? QStringLiteral("%1%2").arg(d.trim.trochanterExtLeft ? stext(lang, "sco_side_left") + QLatin1Char(' ')
                                                                  : QString(),
                                         d.trim.trochanterExtRight ? stext(lang, "sco_side_right") : QString())
            : dash());
    row("sco_kv_edge_flare",
        QStringLiteral("%1° / %2")
            .arg(report::formatNumber0(d.trim.flare), report::formatLength0WithUnit(d.trim.flareBand)));
    html += QStringLiteral("</table></div>");

    html += boxTable(stext(lang, "sco_th_opening"));
    // Type 1 is anterior and 2 is posterior; any other value reads as no opening. The gap row
    // below is written whatever the type is.
    row("sco_kv_opening", stext(lang, d.opening.type == 1   ? "sco_opening_anterior"
                                      : d.opening.type == 2 ? "sco_opening_posterior"
                                                            : "sco_opening_none"));
    row("sco_kv_opening_gap", report::formatLength0WithUnit(d.opening.gap));
    // Each count is used twice: reportCountedText takes it along with the key, and the text it
    // returns then has the number filled in. The two finished phrases and the slot length and
    // width go into the outer text in a single call.
    row("sco_kv_straps",
        stext(lang, "sco_val_straps")
            .arg(cranialreport::reportCountedText(lang, "sco_val_straps_n", d.straps.count).arg(d.straps.count),
                 cranialreport::reportCountedText(lang, "sco_val_slots_n", data.slotCount).arg(data.slotCount),
                 report::formatLength0(d.straps.slotLength), report::formatLength1(d.straps.slotWidth)));
    QStringList heights;
    for (const double z : data.strapHeights)
        heights << report::formatLength0(z);
    // The conditional binds more loosely than the plus signs, so the unit belongs to the list
    // alone: heights 210 and 260 in millimetres give "210, 260 mm", and an empty list gives a bare
    // dash without a unit.
    row("sco_kv_strap_heights",
        heights.isEmpty() ? dash() : heights.join(QStringLiteral(", ")) + QLatin1Char(' ') + unit());
    html += QStringLiteral("</table></div></div>");
    html += report::sectionClose();
}

// Has the same two-box layout as the trim section, with manufacturing on the left and personal
// choices on the right, and the last closing string ends both the box and the wrapper.
void appendCustomisationSection(QString& html, const ScoliosisReportData& data, Lang lang)
{
    const BraceDesign& d = data.design;
    const auto row = [&](const char* key, const QString& value) { html += report::kvRow(stext(lang, key), value); };
    openTable(html, stext(lang, "sco_sec_custom"), QStringLiteral("<div class=\"two-col\">"));
    html += boxTable(stext(lang, "sco_th_manufacturing"));
    row("sco_kv_material_method",
        QStringLiteral("%1 · %2").arg(materialName(d.shell.material), manufacturingMethodText(d.shell.method, lang)));
    row("sco_kv_wall_edge",
        QStringLiteral("%1 / %2 %3")
            .arg(report::formatLength1(d.shell.wall), report::formatLength1(d.shell.edgeWall), unit()));
    // The value is markup with an inline colour swatch, so the pattern name, which is free text
    // from the design, is escaped here. An empty name goes through textOrDash first.
    row("sco_kv_color", QStringLiteral("<span class=\"swatch\" style=\"background:rgb(%1,%2,%3)\"></span> %4")
                            .arg(QString::number(d.appearance.rgb[0]), QString::number(d.appearance.rgb[1]),
                                 QString::number(d.appearance.rgb[2]),
                                 report::escapeText(report::textOrDash(QString::fromStdString(d.appearance.pattern)))));
    html += QStringLiteral("</table></div>");

    html += boxTable(stext(lang, "sco_th_personal"));
    const QString pattern = stext(lang, d.perforation.pattern == 1   ? "sco_perf_hex"
                                        : d.perforation.pattern == 2 ? "sco_perf_slots"
                                                                     : "sco_perf_none");
    // Pattern 0 shows its name alone. Otherwise the hole count and open area come from the report
    // data, while the hole diameter comes from the design. The open area is a fraction, so 0.18 is
    // shown as 18.0 percent.
    row("sco_kv_perforation",
        d.perforation.pattern == 0
            ? pattern
            : cranialreport::reportCountedText(lang, "sco_val_perforation", data.holeCount)
                  .arg(pattern, QString::number(data.holeCount), report::formatNumber1(data.openAreaFraction * 100.0),
                       report::formatLength1(d.perforation.diameter)));
    // Both the switch and a non-empty text are needed; an enabled emboss without text shows a
    // dash. The text is typed by a user, so it is escaped.
    row("sco_kv_emboss",
        d.emboss.enabled && !d.emboss.text.empty()
            ? QStringLiteral("«%1» · %2")
                  .arg(report::escapeStdText(d.emboss.text), report::formatLength0WithUnit(d.emboss.letterHeight))
            : dash());
    html += QStringLiteral("</table></div></div>");
    html += report::sectionClose();
}

// Fills a card row whose class names six cards, and exactly six are appended below. The measured
// values come from data.metrics and are printed whether or not the shell is current; only the last
// card reports that state.
void appendProductionMetrics(QString& html, const ScoliosisReportData& data, Lang lang)
{
    const BraceDesign& d = data.design;
    const scoliosis::ShellMetrics& shell = data.metrics;
    const QString neu = QStringLiteral("neu");
    openTable(html, stext(lang, "sco_sec_production_metrics"), QStringLiteral("<div class=\"mcard-row six\">"));
    // One closed surface only when it is one piece: closed pieces apart are counted.
    const QString surface = !shell.closed      ? stext(lang, "sco_mc_open_surface")
                            : shell.pieces > 1 ? stext(lang, "sco_mc_closed_pieces_fmt").arg(shell.pieces)
                                               : stext(lang, "sco_mc_single_surface");
    // The area is held in square centimetres and converted for display, and displayDecimals picks
    // the number of decimals to suit the display unit.
    html += report::metricCard(
        stext(lang, "sco_mc_surface_area"),
        report::formatNumber(core::measure::toDisplayArea(shell.areaCm2), core::measure::displayDecimals(0)),
        core::measure::areaUnit(), neu, surface);
    html += report::metricCard(stext(lang, "sco_mc_estimated_weight"), report::formatNumber0(shell.massG),
                               QStringLiteral("g"), neu, materialName(d.shell.material));
    html += report::metricCard(stext(lang, "sco_mc_brace_height"), report::formatLength1(shell.heightMm), unit(), neu,
                               QString());
    html += report::metricCard(stext(lang, "sco_mc_max_circumference"), report::formatLength0(shell.maxCircumferenceMm),
                               unit(), neu, stext(lang, "sco_mc_approximate"));
    // The wall card names the thinnest wall the shell check accepts, when a check ran.
    QString wallNote = stext(lang, "sco_mc_edge_wall").arg(report::formatLength1(d.shell.edgeWall));
    // A result that is not finite means there is no minimum to quote, and the note then stops
    // after the edge wall.
    const double thinnest = minimumWall(data);
    if (std::isfinite(thinnest))
        wallNote += stext(lang, "sco_mc_min_wall").arg(report::formatLength1WithUnit(thinnest));
    html += report::metricCard(stext(lang, "sco_mc_wall_thickness"), report::formatLength1(d.shell.wall), unit(), neu,
                               wallNote);
    // A closed surface counts as solid only while the shell is current. Closed but outdated gives
    // "not built" with a warning and no triangle count; current but open gives "open" with a
    // warning and the count.
    const bool solid = data.shellIsCurrent && shell.closed;
    html += report::metricCard(stext(lang, "sco_mc_solid_model"),
                               stext(lang, solid                 ? "sco_mc_watertight"
                                           : data.shellIsCurrent ? "sco_mc_open"
                                                                 : "sco_mc_not_built"),
                               QString(), solid ? QStringLiteral("ok") : QStringLiteral("warn"),
                               data.shellIsCurrent
                                   ? stext(lang, "sco_mc_triangle_count").arg(QString::number(shell.triangleCount))
                                   : QString());
    html += QStringLiteral("</div>");
    html += report::sectionClose();
}

// Picks one of four bodies, and the order of the tests matters: the design must be computed, then
// the method must be 0 for thermoforming, and then the plan must be ok. Sizes, volumes and oven
// values are therefore read from the plan only in the last branch. All branches share the table
// opened above and the closing tags at the end.
void appendManufacturingPlan(QString& html, const ScoliosisReportData& data, Lang lang)
{
    const BraceDesign& d = data.design;
    const scoliosis::ManufacturingPlan& plan = data.plan;
    const auto row = [&](const char* key, const QString& value) { html += report::kvRow(stext(lang, key), value); };
    openTable(html, stext(lang, "sco_sec_manufacturing"),
              QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\">"));
    if (!data.designComputed) {
        // A design that is not ready names why: its errors, or that no reason was recorded.
        row("sco_mfg_status", report::chip(stext(lang, "sco_mfg_not_ready"), palette::red));
        bool named = false;
        // Every check with severity 3 adds its own row, in the order of data.checks and without
        // the sorting done in the validation section.
        for (const ValidationCheck& check : data.checks)
            if (check.severity == 3) {
                html += noteRow(report::escapeText(validationCheckMessage(check, lang)));
                named = true;
            }
        if (!named)
            html += noteRow(stext(lang, "sco_mfg_blocker_unknown"));
    } else if (d.shell.method != 0) {
        row("sco_mfg_route", stext(lang, "sco_mfg_route_print").arg(manufacturingMethodText(d.shell.method, lang)));
        html += noteRow(stext(lang, "sco_mfg_print_note"));
    } else if (!plan.ok) {
        // Thermoforming was chosen but no mould was planned: say so instead of a printing route.
        row("sco_mfg_route", stext(lang, "sco_mfg_route_thermoform"));
        row("sco_mfg_mould_size", report::chip(stext(lang, "sco_mfg_plan_missing"), palette::red));
        html += noteRow(stext(lang, "sco_mfg_plan_missing_note"));
    } else {
        row("sco_mfg_route", stext(lang, "sco_mfg_route_thermoform"));
        row("sco_mfg_mould_size", sizeText({plan.sizeX, plan.sizeY, plan.sizeZ}));
        row("sco_mfg_stock", sizeText({plan.stockX, plan.stockY, plan.stockZ}) + QStringLiteral(" · ") +
                                 stext(lang, "sco_mfg_allowance").arg(report::formatLength0(d.mouldBlock.allowance)));
        // One row joins the block size, the layer count and the verdict. A single layer has its
        // own wording key, and a mould that fits only when rotated still gets the green chip.
        row("sco_mfg_block",
            QStringLiteral("%1 × %2 × %3 %4 · ")
                    .arg(report::formatLength0(d.mouldBlock.width), report::formatLength0(d.mouldBlock.depth),
                         report::formatLength0(d.mouldBlock.height), unit()) +
                stext(lang, plan.layers == 1 ? "sco_mfg_layer_one" : "sco_mfg_layers").arg(plan.layers) +
                QStringLiteral(" · ") +
                (plan.fits || plan.fitsRotated ? report::chip(stext(lang, "sco_mfg_fits"), palette::green)
                                               : report::chip(stext(lang, "sco_mfg_not_fit"), palette::red)));
        row("sco_mfg_foam", stext(lang, d.mouldBlock.foam == 1 ? "sco_mfg_foam_eps" : "sco_mfg_foam_pu"));
        row("sco_mfg_margin", stext(lang, "sco_mfg_margin_val").arg(report::formatLength0(d.mouldBlock.margin)));
        // Without a positive mould volume the row is left out instead of showing zeros. Both
        // volumes are divided by 1000 for display, so 12500 is shown as 12.5.
        if (plan.mouldVolume > 0.0)
            row("sco_mfg_volume",
                stext(lang, "sco_mfg_volume_val")
                    .arg(report::formatNumber1(plan.mouldVolume / 1000.0),
                         report::formatNumber1(plan.stockVolume / 1000.0), report::formatNumber0(plan.wastePercent),
                         report::formatNumber1(plan.foamMass)));
        // The sheet and oven rows need the plan's flag as well as a positive sheet thickness.
        // Otherwise a red chip takes the place of the sheet size and there is no oven row.
        if (plan.thermoformable && plan.sheetThickness > 0.0) {
            row("sco_mfg_sheet",
                stext(lang, "sco_mfg_sheet_val")
                    .arg(report::formatLength0(plan.sheetThickness), report::formatLength0(plan.sheetWidth),
                         report::formatLength0(plan.sheetHeight), report::formatLength1(d.shell.wall)));
            row("sco_mfg_oven", stext(lang, "sco_mfg_oven_val")
                                    .arg(QString::number(plan.ovenMin), QString::number(plan.ovenMax),
                                         QString::number(plan.heatMinutes)));
        } else {
            row("sco_mfg_sheet", report::chip(stext(lang, "sco_mfg_not_thermoformable"), palette::red));
        }
        html += noteRow(stext(lang, "sco_mfg_note"));
    }
    html += QStringLiteral("</table></div>");
    html += report::sectionClose();
}

// With no visits the whole section is left out, heading included, unlike the pad and check tables,
// which show a placeholder row. Anonymising empties the note cell but keeps the cell itself, so
// the seven columns stay aligned.
void appendFollowUpSection(QString& html, const ScoliosisReportData& data, bool anonymised, Lang lang)
{
    const std::vector<VisitRecord>& visits = data.visits;
    if (visits.empty())
        return;
    html += report::sectionOpen(stext(lang, "sco_sec_followup"));
    html += QStringLiteral("<div style=\"text-align:center\">%1</div>").arg(followUpChart(data, lang));
    html += QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\"><tr><th>%1</th><th>MT</th><th>TL</th>"
                           "<th>ATR</th><th>%2</th><th>Risser</th><th>%3</th></tr>")
                .arg(stext(lang, "sco_fu_date"), stext(lang, "sco_fu_rib_hump"), stext(lang, "sco_fu_note"));
    for (const VisitRecord& v : visits) {
        // Visit dates are stored as ISO text. When one cannot be parsed, the row shows the escaped
        // visit id in its place.
        const QDateTime when = QDateTime::fromString(QString::fromStdString(v.date), Qt::ISODate);
        // All eight values go in through one call because it substitutes in a single pass. With
        // chained calls, a note containing "%1" would itself be taken for a placeholder. A
        // negative Risser value is shown as a dash, and "(R)" marks a visit with a radiograph.
        html += QStringLiteral("<tr><td>%1</td><td>%2°%3</td><td>%4°</td><td>%5°</td><td>%6</td><td>%7</td>"
                               "<td>%8</td></tr>")
                    .arg(when.isValid() ? when.toString(cranialreport::dateFormat(lang)) : report::escapeStdText(v.id),
                         report::formatNumber(v.mtCobb, 1), v.radiograph ? QStringLiteral(" (R)") : QString(),
                         report::formatNumber(v.tlCobb, 1), report::formatNumber(v.atr, 1),
                         report::formatLength1WithUnit(v.ribHump), v.risser < 0 ? dash() : QString::number(v.risser),
                         anonymised ? QString() : report::escapeStdText(v.note));
    }
    // A change needs two visits. First and last are taken by position, so the list has to be in
    // date order for the row to run from the earliest visit to the latest. An MT angle going from
    // 32 to 25 is a change of -7.
    if (visits.size() >= 2) {
        const VisitRecord& first = visits.front();
        const VisitRecord& last = visits.back();
        // The plus sign is added by hand below because this value is formatted with its unit: 8 to
        // 10.5 is a rise of 2.5 and gets a plus, while no change gets no sign.
        const double hump = last.ribHump - first.ribHump;
        html += QStringLiteral("<tr><td><b>%1</b></td><td><b>%2°</b></td><td><b>%3°</b></td><td><b>%4°</b></td>"
                               "<td><b>%5</b></td><td></td><td></td></tr>")
                    .arg(stext(lang, "sco_fu_change"), signedNumber(last.mtCobb - first.mtCobb),
                         signedNumber(last.tlCobb - first.tlCobb), signedNumber(last.atr - first.atr),
                         (hump > 0 ? QStringLiteral("+") : QString()) + report::formatLength1WithUnit(hump));
    }
    html += QStringLiteral("<tr><td colspan=\"7\" class=\"ref\">%1</td></tr></table></div>")
                .arg(stext(lang, "sco_fu_footnote"));
    html += report::sectionClose();
}

// Renders the workflow as a strip of steps, read entirely from flags and counts already in the
// report data.
void appendDesignProcess(QString& html, const ScoliosisReportData& data, Lang lang)
{
    html += report::sectionOpen(stext(lang, "sco_sec_design_process")) + QStringLiteral("<div class=\"steps\">");
    // Each state is judged on its own, so a later step can be done while an earlier one is not.
    // The last two are separate facts: whether the shell is the working mesh, and whether it is
    // current.
    const std::pair<const char*, bool> steps[] = {
        {"sco_step_import", data.cellCount > 0},
        {"sco_step_landmark_alignment", data.aligned},
        {"sco_step_spine_analysis", data.analysis.valid},
        {"sco_step_clinical_data", data.analysis.radiographApplied},
        {"sco_step_design", data.designComputed},
        {"sco_step_personalization", data.design.perforation.pattern != 0 || data.design.emboss.enabled},
        {"sco_step_solid_shell", data.shellIsWorkingMesh},
        {"sco_step_shell_current", data.shellIsCurrent},
    };
    // An unfinished step gets no extra class, so its look comes from the plain "step" style.
    for (const auto& [key, done] : steps)
        html += QStringLiteral("<div class=\"step %1\"><span class=\"dot\"></span>%2</div>")
                    .arg(done ? QStringLiteral("done") : QString(), stext(lang, key));
    html += QStringLiteral("</div>");
    html += report::sectionClose();
}

// Lists the checks with the most severe first, each with a coloured chip and its escaped message.
void appendValidationSection(QString& html, const ScoliosisReportData& data, Lang lang)
{
    html += report::sectionOpen(stext(lang, "sco_sec_checks")) +
            QStringLiteral("<div class=\"clin-box\"><table class=\"clin-tbl\">");
    // The sort works on a copy because the report data is const and other sections read the checks
    // in their original order. Being stable, it keeps that order within a severity: 1, 3, 0, 3
    // becomes 3, 3, 1, 0 with the two errors still in sequence.
    std::vector<ValidationCheck> checks = data.checks;
    std::stable_sort(checks.begin(), checks.end(),
                     [](const ValidationCheck& a, const ValidationCheck& b) { return a.severity > b.severity; });
    for (const ValidationCheck& check : checks) {
        // The label and the colour below use the same severity steps in two separate chains, so a
        // new level has to be added to both or the chip's text and colour will disagree.
        const char* key = check.severity >= 3   ? "sco_check_error"
                          : check.severity == 2 ? "sco_check_warning"
                          : check.severity == 1 ? "sco_check_info"
                                                : "sco_check_ok";
        const QString colour = check.severity >= 3   ? palette::red
                               : check.severity == 2 ? palette::amber
                               : check.severity == 1 ? palette::blue
                                                     : palette::green;
        html +=
            QStringLiteral("<tr><td style=\"width:22mm\">%1</td><td>%2</td></tr>")
                .arg(report::chip(stext(lang, key), colour), report::escapeText(validationCheckMessage(check, lang)));
    }
    // Without any checks, a single dash row keeps the table from being empty.
    if (checks.empty())
        html += QStringLiteral("<tr><td colspan=\"2\" class=\"ref\">—</td></tr>");
    html += QStringLiteral("</table></div>");
    html += report::sectionClose();
}

} // namespace fendral::reports::scoliosisreport
