#include "reports/cranial/CranialReportExport.h"

#include "core/i18n/Lang.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "reports/clinical/ReportPdf.h"
#include "reports/cranial/ClinicalReport.h"

#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkPolyData.h>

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

ScanInput withOwnMesh(ScanInput input)
{
    if (input.mesh) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(input.mesh);
        input.mesh = copy;
    }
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
        if (report::writeReportPdf(html, output.path, &reason))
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
