#include "reports/cranial/CranialReportExport.h"

#include "core/i18n/Lang.h"
#include "mesh/DeepCopyPolyData.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/ClinicalReport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>

#include <algorithm>

namespace fendral::reports::cranialreport {

Demographics applyClinicSettings(const Demographics& demographics)
{
    Demographics record = demographics;
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    if (record.clinicName.trimmed().isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable("FENDRAL_REPORT_CLINIC_NAME").trimmed();
        record.clinicName = !fromEnvironment.isEmpty()
                                ? fromEnvironment
                                : settings.value(QStringLiteral("report/clinicName")).toString().trimmed();
    }
    if (record.clinicLogoPath.trimmed().isEmpty())
        record.clinicLogoPath = settings.value(QStringLiteral("report/clinicLogoPath")).toString().trimmed();
    return report::applyAnonymisation(record, Lang::Turkish);
}

ScanReportModel prepareSingleScanReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                             const ScanInput& scan)
{
    return buildAssessmentModel(measures, applyClinicSettings(demographics), scan);
}

ScanReportModel prepareComparisonReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                             const ScanInput& a, const ScanInput& b)
{
    const auto ordered = orderByScanDate(a, b);
    return buildComparisonModel(measures, applyClinicSettings(demographics), ordered.first, ordered.second);
}

namespace {

// The worker's own points and data over the shown scan's cell buffers: the model only reads
// them, and a change of cells sets new cell arrays rather than editing these. Copying the
// cells too doubled the GUI thread's share of the export on a million-point scan.
ScanInput withOwnMesh(ScanInput input)
{
    if (input.mesh)
        input.mesh = mesh::copySharingCells(input.mesh);
    return input;
}

} // namespace

QFuture<ScanReportModel> startSingleScanReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                                    const ScanInput& scan)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [measures, demographics, scan = withOwnMesh(scan)]() {
        return prepareSingleScanReportModel(measures, demographics, scan);
    });
}

QFuture<ScanReportModel> startComparisonReportModel(const HeadMeasures& measures, const Demographics& demographics,
                                                    const ScanInput& a, const ScanInput& b)
{
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [measures, demographics, a = withOwnMesh(a), b = withOwnMesh(b)]() {
                                 return prepareComparisonReportModel(measures, demographics, a, b);
                             });
}

QList<ReportOutput> reportOutputPaths(const QString& path, Lang lang)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int nameStart = slash + 1;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    QString base = path;
    QString extension = QStringLiteral(".pdf");
    if (dot > nameStart) {
        base = path.left(dot);
        extension = path.mid(dot);
    }
    const QString suffix = reportText(lang, "crn_parent");
    return {ReportOutput{lang, path, kClinicalReport}, ReportOutput{lang, base + suffix + extension, kParentsReport}};
}

ScanReportModel anonymiseReportModel(const ScanReportModel& model, Lang lang)
{
    ScanReportModel copy = model;
    if (!model.demographics.anonymised)
        return copy;
    copy.demographics = report::anonymiseIfMarked(model.demographics, lang);
    copy.demographics.notes.clear();
    copy.demographics.doctorName.clear();
    copy.current.photos.clear();
    copy.previous.photos.clear();
    return copy;
}

namespace {

// The number of pages the written PDF's page tree counts (the largest /Count of its page
// nodes, which is the root's); -1 when the file cannot be read or holds none.
int writtenPdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    static const QRegularExpression pages(QStringLiteral("/Type\\s*/Pages\\b[^>]*?/Count\\s+(\\d+)"));
    int count = -1;
    for (auto it = pages.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
        count = std::max(count, it.next().captured(1).toInt());
    return count;
}

// The same document with the body of every page set slightly smaller (step 1 or 2), for a
// language whose longer texts push a page's footer onto a sheet of its own.
QString withTighterPages(const QString& html, int step)
{
    const QString rule = step == 1 ? QStringLiteral(".pb{zoom: 0.95}") : QStringLiteral(".pb{zoom: 0.9}");
    QString tighter = html;
    const qsizetype at = tighter.indexOf(QLatin1String("</style>"));
    return at < 0 ? tighter : tighter.insert(at, rule);
}

constexpr int kTighterSteps = 2;

// Writes the document so that each of its page sections fills one sheet: when a section runs
// over (its footer, which counts the sections, would then name the wrong page), the document
// is printed again with its page bodies set tighter, up to kTighterSteps times.
bool writePaginatedReportPdf(const QString& html, const QString& path, QString* reason)
{
    const int sections = static_cast<int>(html.count(QLatin1String("<section class=\"page")));
    if (!report::writeReportPdf(html, path, reason))
        return false;
    for (int step = 1; step <= kTighterSteps && writtenPdfPageCount(path) > sections; ++step) {
        if (!report::writeReportPdf(withTighterPages(html, step), path, reason))
            return false;
    }
    return true;
}

} // namespace

bool writeCranialReportPdfs(const ScanReportModel& model, const QList<ReportOutput>& outputs, QString* error)
{
    if (outputs.isEmpty()) {
        if (error)
            *error = core::Lang::s("cmp_report_no_output_path");
        return false;
    }
    QStringList written, failures;
    for (const ReportOutput& output : outputs) {
        const ScanReportModel printed = anonymiseReportModel(model, output.lang);
        const QString html = output.kind == kParentsReport ? renderParentsReportHtml(printed, output.lang)
                                                           : renderClinicalReportHtml(printed, output.lang);
        QString reason;
        if (writePaginatedReportPdf(html, output.path, &reason))
            written << output.path;
        else
            failures << QStringLiteral("%1 — %2: %3").arg(htmlLang(output.lang).toUpper(), output.path, reason);
    }
    if (failures.isEmpty())
        return true;
    if (error) {
        *error = failures.join(QLatin1Char('\n'));
        if (!written.isEmpty())
            *error += core::Lang::s("cmp_pdf_written_suffix").arg(written.join(QStringLiteral(", ")));
    }
    return false;
}

bool exportSingleScanReport(const HeadMeasures& measures, const Demographics& demographics, const ScanInput& scan,
                            const QList<ReportOutput>& outputs, QString* error)
{
    const bool hasMesh = scan.mesh && scan.mesh->GetNumberOfPoints() > 0;
    if (!hasMesh && scan.slices.isEmpty()) {
        if (error)
            *error = core::Lang::s("cmp_report_no_mesh_or_slices");
        return false;
    }
    return writeCranialReportPdfs(prepareSingleScanReportModel(measures, demographics, scan), outputs, error);
}

} // namespace fendral::reports::cranialreport
