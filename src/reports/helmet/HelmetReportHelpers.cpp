/*
 * Turns helmet design and head measurement data into the small pieces a helmet report is built
 * from: a file name, translated class labels, coloured chips, table rows and an image grid. Most
 * helpers are stateless and return a string, while viewGridHtml and MetricRows append to HTML that
 * is being built up. Wording goes through the language tables by key, and a value that is missing
 * or has no class is mostly shown as the shared dash, so a gap looks the same across the report.
 */
#include "core/i18n/Lang.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportFragments.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/ReportModel.h"
#include "reports/helmet/HelmetReport.h"

#include <QRegularExpression>

#include <algorithm>

namespace fendral::reports::helmetreport {

// Without the donning check the answer is false whatever the other fields hold. After it, an
// undercut of 0 mm or less passes alone, while 0.5 mm passes only once lidOpeningVerified is set.
bool HelmetDesign::isDonningOk() const
{
    return donningChecked && (donningUndercutMm <= 0.0 || lidOpeningVerified);
}

QString reportFileName(const QString& fullName, const QDate& day)
{
    // Unicode letters and digits survive, so accented names stay readable. The plus sign folds a
    // whole run into one underscore: "A. B" becomes "A_B", not "A__B".
    static const QRegularExpression unsafeRun(QStringLiteral("[^\\p{L}\\p{N}_-]+"));
    // Anonymised reports drop the name here, before any cleaning, so the translated fallback below
    // takes its place in the file name.
    QString namePart = report::anonymiseEnabled() ? QString() : fullName.trimmed();
    namePart.replace(unsafeRun, QStringLiteral("_"));
    if (namePart.isEmpty())
        namePart = core::Lang::s("hsd_validate_report_file_nopatient");
    return core::Lang::s("hsd_validate_report_file").arg(namePart, day.toString(Qt::ISODate));
}

QString dash()
{
    return QStringLiteral("\u2014");
}

// Each upper bound is exclusive, so a value on a limit falls into the higher class: 3.4 is normal,
// 3.5 is mild and 6.25 is already moderate. Negative input stands for no measurement. The tests
// must stay in ascending order because the first match wins.
QString cvaiSeverityText(double cvaiPercent, Lang lang)
{
    const char* key = cvaiPercent < 0.0    ? "cri_no_data"
                      : cvaiPercent < 3.5  ? "cpr_normal"
                      : cvaiPercent < 6.25 ? "cpr_mild"
                      : cvaiPercent < 8.75 ? "cpr_moderate"
                      : cvaiPercent < 11.0 ? "cri_severe"
                                           : "cri_very_severe";
    return cranialreport::reportText(lang, key);
}

QString sexText(const QString& recorded, Lang lang)
{
    const QString text = cranialreport::patientSexText(recorded, lang);
    return text.isEmpty() ? dash() : text;
}

QString ciClassText(int ciClass, Lang lang)
{
    switch (ciClass) {
    case 0:
        return cranialreport::reportText(lang, "hrl_ci_scaphocephaly");
    case 1:
        return cranialreport::reportText(lang, "hrl_ci_normal");
    case 2:
        return cranialreport::reportText(lang, "hrl_ci_brachycephaly");
    default:
        return dash();
    }
}

// Only 0 and 1 get a class of their own. Code 3, which checkRowHtml shows as a warning, is neutral
// here.
QString statusClass(int code)
{
    return code == 0 ? QStringLiteral("ok") : code == 1 ? QStringLiteral("bad") : QStringLiteral("neu");
}

QString checklistChip(bool ticked)
{
    return ticked ? report::chip(QStringLiteral("\u2713"), palette::green) : report::chip(dash(), palette::grey);
}

// Zero is also returned when the fit was not run or is not valid, so callers must look at those
// flags before reading 0 as "no warnings". Severities 0, 1 and 2 plus a COLLISION of severity 1
// count as two.
int fitWarningCount(const HelmetDesign& design)
{
    if (!design.fit.run || !design.fit.valid)
        return 0;
    return static_cast<int>(
        std::count_if(design.fit.issues.begin(), design.fit.issues.end(),
                      [](const FitIssue& issue) { return issue.severity < 2 && issue.code != "COLLISION"; }));
}

QString checkRowHtml(const QString& label, const QString& result, const QString& criterion, int status, Lang lang)
{
    // Status 2 and any unknown code end in the last branch, so an unexpected value reads as not
    // measured and never as a pass.
    const QString verdict = status == 0   ? report::chip(cranialreport::reportText(lang, "hcr_pass"), palette::green)
                            : status == 1 ? report::chip(cranialreport::reportText(lang, "hcr_fail"), palette::red)
                            : status == 3
                                ? report::chip(cranialreport::reportText(lang, "hcr_warn"), palette::amber)
                                : report::chip(cranialreport::reportText(lang, "hcr_not_measured"), palette::grey);
    // The four texts are passed to one arg call, which fills all places in a single pass. Chained
    // calls would treat a "%1" inside a result as another place to fill.
    return QStringLiteral("<tr><td class=\"metric-name\">%1</td><td><span class=\"clin-val\">%2</span></td>"
                          "<td class=\"ref\">%3</td><td>%4</td></tr>")
        .arg(label, result, criterion, verdict);
}

QString viewCaption(const std::string& name, Lang lang)
{
    static const char* const kViews[][2] = {{"front", "hcr_view_front"},
                                            {"back", "hcr_view_back"},
                                            {"right", "hcr_view_right"},
                                            {"left", "hcr_view_left"},
                                            {"top", "hcr_view_top"}};
    for (const auto& view : kViews)
        if (name == view[0])
            return cranialreport::reportText(lang, view[1]);
    // A view name without a translation is shown as it came, so a new view still gets a caption.
    return QString::fromStdString(name);
}

// Appends to the caller's string and returns that same reference, so no copy is made and calls can
// be nested or chained.
QString& viewGridHtml(QString& html, const std::vector<ViewImage>& views, const char* gridClass, Lang lang)
{
    html += QStringLiteral("<div class=\"%1\">").arg(QLatin1String(gridClass));
    for (const ViewImage& view : views) {
        const QString uri = report::imageDataUri(view.image);
        const QString caption = viewCaption(view.name, lang);
        html += QStringLiteral("<div class=\"mi\">");
        // A view whose image gives no data URI keeps its cell and caption with a dash inside, so
        // the remaining views hold their places in the grid.
        html += uri.isEmpty() ? QStringLiteral("<div class=\"mi-placeholder\">\u2014</div>")
                              : QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(uri, caption);
        html += QStringLiteral("<div class=\"mi-lbl\">%1</div></div>").arg(caption);
    }
    html += QStringLiteral("</div>");
    return html;
}

MetricRows::MetricRows(QString& html, const HeadAssessment& current, const HeadAssessment& target,
                       const HeadAssessment& changeBase)
    : html_(html)
    , current_(current)
    , target_(target)
    , changeBase_(changeBase)
{ }

// Adds one row: label, current, target, change and reference. The change is target minus base, not
// target minus current, so it depends on the validity of changeBase_ and target_ alone. With
// target 88.0, base 85.5 and one decimal the change is +2.5 followed by the unit.
void MetricRows::operator()(const QString& label, double currentValue, double targetValue, double baseValue,
                            int decimals, const QString& unit, bool isLength, const QString& reference) const
{
    const QString shownUnit = isLength ? core::measure::lengthUnit() : unit;
    // For lengths, decimals only chooses between 1 and 2 before the display unit has its say, so 0
    // or 3 both count as 2. Other values use decimals unchanged. The unit argument is likewise
    // ignored for lengths.
    const auto value = [&](double v) {
        if (isLength)
            return report::formatNumber(core::measure::toDisplayLength(v),
                                        core::measure::displayDecimals(decimals == 1 ? 1 : 2));
        return report::formatNumber(v, decimals);
    };
    const auto cell = [&](bool valid, double v) { return valid ? value(v) + QLatin1Char(' ') + shownUnit : dash(); };
    QString change = dash();
    if (changeBase_.valid && target_.valid) {
        const double d = targetValue - baseValue;
        // The difference is taken in the stored unit and converted afterwards, like any other
        // length. Only the plus sign needs adding, since a negative number brings its own.
        change = (d > 0.0 ? QStringLiteral("+") : QString()) + value(d) + QLatin1Char(' ') + shownUnit;
    }
    html_ += QStringLiteral("<tr><td class=\"metric-name\">%1</td><td class=\"num\">%2</td><td class=\"num\">%3</td>"
                            "<td class=\"num\">%4</td><td class=\"ref\">%5</td></tr>")
                 .arg(label, cell(current_.valid, currentValue), cell(target_.valid, targetValue), change, reference);
}

} // namespace fendral::reports::helmetreport
