/*
 * Runs the brace report from a data snapshot to a finished PDF: it checks the snapshot, wraps the
 * caller's prompt and the PDF writer as callbacks, and leaves their sequence to runReportExport.
 */
#include "app/connections/ScoliosisReportRequest.h"

#include "app/connections/ReportRun.h"
#include "core/i18n/Lang.h"

namespace fendral::app {

namespace sr = reports::scoliosisreport;
namespace cr = reports::cranialreport;

cr::Demographics knownBracePatient(const scoliosis::ClinicalData& clinical)
{
    cr::Demographics known;
    // Values other than 1 and 2 leave the gender empty, which the prompts treat as unknown.
    if (clinical.sex == 1)
        known.gender = ui::recordSexFemale();
    else if (clinical.sex == 2)
        known.gender = ui::recordSexMale();
    return known;
}

QString runScoliosisReport(QWidget* parent, std::shared_ptr<const scoliosis::ScoliosisReportData> data,
                           std::vector<scoliosis::ScoliosisReportView> views, const ScoliosisReportPrompt& prompt,
                           QString* error)
{
    // Read once, so the refusal text and the PDF use the same language.
    const cr::Lang lang = cr::currentLang();
    if (!data || !data->valid) {
        if (error)
            *error = cr::reportText(lang, "sco_err_data_not_ready");
        return QString();
    }
    // Captures locals by reference, so this callback must not outlive the call.
    const auto write = [&](const cr::CranialReportTarget& target, QString* reason) {
        sr::ScoliosisReportInput input;
        input.data = data;
        input.views = views;
        input.patient = target.demographics;
        input.lang = lang;
        return sr::exportReportPdf(input, target.pdfPath, reason);
    };
    const cr::Demographics known = knownBracePatient(data->clinical);
    // An empty prompt function counts as a cancelled one instead of being called, which would
    // throw.
    const ReportPrompt ask = [&prompt, &known](QWidget* owner) { return prompt ? prompt(owner, known) : std::nullopt; };
    return runReportExport(parent, ask, core::Lang::s("scr_report_generating"), write, error);
}

} // namespace fendral::app
