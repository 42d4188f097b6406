/*
 * Renders a whole clinical report into one HTML string. renderClinicalReportHtml first collects
 * the page bodies in a list, from the cover to the measurement guide, and frames them with headers
 * afterwards, because ctx.pageCount must be final by then. Content with a page budget is cut into
 * several pages here, while the markup of the bodies comes mostly from the section functions. Each
 * page body therefore has to be complete HTML of its own.
 */
#include "core/units/MeasurementFormat.h"
#include "reports/cranial/ClinicalReport.h"
#include "reports/cranial/SvgFragments.h"

#include <QRegularExpression>

namespace fendral::reports::cranialreport {

namespace {

using namespace internal;

// The title goes into the compact header of an ordinary page; a cover takes the cover header
// instead and leaves its title empty.
struct ReportPage {
    QString title;
    QString body;
    bool cover = false;
};

// Page budgets. A page section is one A4 sheet; what does not fit on one goes on a further
// page of the same title instead of being cut off. The level tables hold this many rows on the
// page that also carries the four profile charts, and this many on a page of their own.
constexpr int kLevelRowsBesideCharts = 10;
constexpr int kLevelRowsPerPage = 24;
// Patient notes stay in the patient box up to this length; longer notes get pages of their
// own, split at white space into parts of at most this many characters and lines.
constexpr int kNotesInPatientBox = 360;
constexpr int kNotesPerPageChars = 3600;
constexpr int kNotesPerPageLines = 56;
// The measurement guide is fixed text; a language whose guide is longer than this many
// visible characters gets its explanation blocks on a second guide page.
constexpr int kGuideCharsPerPage = 6800;
constexpr int kContoursPerPage = 9;
constexpr int kPhotosPerPage = 9;
constexpr int kPhotosOnViewsPage = 3;

QString dt(Lang lang, const char* key)
{
    return reportText(lang, key);
}

// Collects finished paragraphs in part and the paragraph in progress in line. Cuts fall only
// between words or paragraphs, so a single word longer than the limit stays whole.
QStringList splitNotes(const QString& notes)
{
    QStringList parts;
    QString part;
    int lines = 0;
    const QStringList paragraphs = notes.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        const QStringList words = paragraph.split(QLatin1Char(' '));
        QString line;
        for (const QString& word : words) {
            // The 1 stands for the joining space. With 3500 characters in part and 90 in line, a
            // word of 9 still fits at exactly 3600, and a word of 10 starts a new part. The second
            // test keeps an overlong first word from pushing an empty part.
            if (part.size() + line.size() + word.size() + 1 > kNotesPerPageChars &&
                !(part.isEmpty() && line.isEmpty())) {
                parts << part + line;
                part.clear();
                line.clear();
                lines = 0;
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        part += line + QLatin1Char('\n');
        // Counts line breaks of the notes themselves, not lines wrapped on the page.
        if (++lines >= kNotesPerPageLines) {
            parts << part;
            part.clear();
            lines = 0;
        }
    }
    if (!part.trimmed().isEmpty())
        parts << part;
    // The notes box keeps white space as written, so blank lines left at a cut would show as a gap
    // at the top of a page.
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

void appendLevelPages(QList<ReportPage>& pages, const ReportContext& ctx)
{
    const ScanReportModel& model = *ctx.model;
    const Lang lang = ctx.lang;
    const QString title = dt(lang, model.comparison ? "csr_level_comparison" : "csr_slice_profile");
    const QString heading =
        QStringLiteral("<div class=\"sec\">%1</div>")
            .arg(dt(lang, model.comparison ? "csr_level_by_level_comparison" : "csr_slice_measurements"));
    const SummaryChanges ch = summaryChanges(model);
    // The comparison table has a row for each slice id, but the single-scan table skips ids
    // without a current row. Counting by the same rule keeps the paging below from adding a page
    // with an empty table.
    const int rows = model.comparison ? model.sliceIds.size() : measurementTableRowCount(model);
    auto table = [&](int first, int count) {
        return model.comparison ? comparisonTableHtml(model, lang, ch.sameDay, ch.scaleMismatch, first, count)
                                : measurementTableHtml(model, lang, first, count);
    };
    QString charts =
        QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_level_profile")) + levelChartsHtml(model, lang);
    const QString extra = additionalMeasurementsTableHtml(model, lang);
    if (!extra.isEmpty())
        charts += QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_additional_measurements")) + extra;
    // A count of -1 asks for all rows. 10 rows share one page with the charts; 11 rows give a
    // table page and a charts page; 50 rows give tables of 24, 24 and 2 and then the charts.
    if (rows <= kLevelRowsBesideCharts) {
        pages << ReportPage{title, heading + table(0, -1) + charts, false};
        return;
    }
    for (int first = 0; first < rows; first += kLevelRowsPerPage)
        pages << ReportPage{title, heading + table(first, kLevelRowsPerPage), false};
    pages << ReportPage{title, charts, false};
}

} // namespace

QString renderClinicalReportHtml(const ScanReportModel& model, Lang lang)
{
    // Must stay a named local: it has to last until the final number is formatted, and a temporary
    // would end at once.
    const core::measure::DecimalSeparatorScope separator(decimalPoint(lang));
    ReportContext ctx = makeReportContext(model, lang);
    const Demographics& d = model.demographics;

    QList<ReportPage> pages;
    const QString notes = d.notes.trimmed();
    // 360 characters on four lines stay in the patient box; a 361st character or a fifth line
    // moves the notes out.
    const bool notesOnOwnPages = notes.size() > kNotesInPatientBox || notes.count(QLatin1Char('\n')) > 3;
    // Declared at function level because coverCtx.model may point to it while the cover is built.
    // The model is copied only when the notes move, and the notes are cleared in the copy so that
    // they are not printed twice; ctx keeps the full model.
    ScanReportModel coverModel;
    const ScanReportModel* coverSource = &model;
    if (notesOnOwnPages) {
        coverModel = model;
        coverModel.demographics.notes.clear();
        coverSource = &coverModel;
    }
    ReportContext coverCtx = ctx;
    coverCtx.model = coverSource;
    pages << ReportPage{QString(), model.comparison ? comparisonSummaryHtml(coverCtx) : assessmentSummaryHtml(coverCtx),
                        true};
    if (notesOnOwnPages)
        for (const QString& part : splitNotes(notes))
            pages << ReportPage{dt(lang, "csr_note"),
                                QStringLiteral("<div class=\"sec\">%1</div><div class=\"notes\" "
                                               "style=\"white-space:pre-wrap;margin-top:0\">%2</div>")
                                    .arg(dt(lang, "csr_note"), xmlEscape(part)),
                                false};

    appendLevelPages(pages, ctx);

    // An empty string means that no slice has quadrant volumes, and the page is left out.
    const QString volumes = volumeLevelsHtml(model, lang);
    if (!volumes.isEmpty())
        pages << ReportPage{
            dt(lang, "csr_volume_levels"),
            QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_volume_levels_section")) + volumes, false};

    for (int first = 0; first < model.sliceIds.size(); first += kContoursPerPage) {
        QString body =
            QStringLiteral("<div class=\"sec\">%1</div>%2<div class=\"cgrid\">")
                .arg(dt(lang, model.comparison ? "csr_slice_contours_previous_current" : "csr_slice_contours"),
                     model.comparison ? contourLegendHtml(lang) : measureLegendHtml(lang));
        const int end = std::min<int>(model.sliceIds.size(), first + kContoursPerPage);
        for (int i = first; i < end; ++i)
            body += contourCardHtml(model, model.sliceIds[i], lang);
        body += QStringLiteral("</div>");
        if (first == 0)
            body += QStringLiteral("<div class=\"tnote\">%1</div>")
                        .arg(xmlEscape(dt(lang, "cri_contours_assume_a_shared_frankfurt_alignment")));
        pages << ReportPage{dt(lang, "csr_slice_contours"), body, false};
    }

    QList<CaptionedPhoto> photos;
    if (model.comparison) {
        appendCaptionedPhotos(photos, model.previous, dt(lang, "csr_previous_3"));
        appendCaptionedPhotos(photos, model.current, dt(lang, "csr_current_3"));
    } else {
        appendCaptionedPhotos(photos, model.current, QString());
    }
    // Photographs already shown on the views page. 14 photographs of a single scan with views are
    // spread as 3, 9 and 2; a comparison, or a scan without views, starts the photograph pages at
    // 0.
    int placed = 0;
    if (!model.current.views.isEmpty() || (model.comparison && !model.previous.views.isEmpty())) {
        QString body = QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_3d_model_views")) +
                       (model.comparison ? viewPairsHtml(model, lang) : viewGridHtml(model.current, lang));
        if (!model.comparison && !photos.isEmpty()) {
            placed = std::min<int>(kPhotosOnViewsPage, photos.size());
            body += QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_photographs")) +
                    photoStripHtml(photos.mid(0, placed));
        }
        pages << ReportPage{dt(lang, "csr_views"), body, false};
    }
    for (int first = placed; first < photos.size(); first += kPhotosPerPage)
        pages << ReportPage{dt(lang, "csr_photographs"),
                            QStringLiteral("<div class=\"sec\">%1</div>").arg(dt(lang, "csr_photographs")) +
                                photoStripHtml(photos.mid(first, kPhotosPerPage)),
                            false};

    const QString guide = measurementGuideHtml(ctx);
    QString visible = guide;
    // Tags are stripped only to measure the text; the pages get the untouched guide.
    visible.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    const int blocks = guide.indexOf(QStringLiteral("<div class=\"gblocks\">"));
    // The cut falls just before the explanation blocks, where the guide's table is already closed,
    // so both halves are well-formed. If the div is not found, blocks is -1 and the guide stays on
    // one page.
    if (visible.size() > kGuideCharsPerPage && blocks > 0) {
        pages << ReportPage{dt(lang, "csr_measurement_guide"), guide.left(blocks), false};
        pages << ReportPage{dt(lang, "csr_measurement_guide"), guide.mid(blocks), false};
    } else {
        pages << ReportPage{dt(lang, "csr_measurement_guide"), guide, false};
    }
    // Has to come after the last page is added and before the framing loop below, which passes ctx
    // on for each page.
    ctx.pageCount = pages.size();

    // One arg call with all values fills the placeholders in a single pass, so a per cent sign
    // followed by a digit in the title is not taken for a placeholder.
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title>"
                                  "<style>%3</style></head><body>")
                       .arg(htmlLang(lang), xmlEscape(ctx.title), QString::fromLatin1(clinicalReportCss()));
    const QString subtitle = dt(lang, model.comparison ? "csr_clinician_report_3d_surface_scan_two"
                                                       : "csr_clinician_report_3d_surface_scan_single");
    for (int n = 0; n < pages.size(); ++n) {
        const ReportPage& page = pages[n];
        const QString header = page.cover ? coverHeaderHtml(ctx, subtitle) : compactHeaderHtml(ctx, page.title);
        html += pageHtml(ctx, n + 1, header, page.body);
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace fendral::reports::cranialreport
