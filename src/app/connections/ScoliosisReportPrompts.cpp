/*
 * Builds the prompts that give the brace report its patient record and its PDF path. Each factory
 * fills in standard dialogs for empty arguments and returns a closure that shares a
 * ScoliosisReportMemory, so prompts made with the same memory see each other's accepted records.
 * Both closures first work out a prefill, then ask, then store the record; they differ in whether
 * the path is asked for or fixed beforehand.
 */
#include "app/connections/ScoliosisReportPrompts.h"

#include "app/connections/ScoliosisSaveFolder.h"
#include "core/i18n/Lang.h"

#include <QFileInfo>
#include <QMessageBox>

namespace fendral::app {

namespace cr = reports::cranialreport;

QString reportPathBeside(const QString& exportedPath)
{
    QString base = exportedPath;
    // The four characters cut are the ".stl" just matched; an earlier dot stays, so "a.v2.STL"
    // becomes "a.v2" before the suffix is added.
    if (base.endsWith(QStringLiteral(".stl"), Qt::CaseInsensitive))
        base.chop(4);
    return base + core::Lang::s("scg_file_report_suffix");
}

namespace {

// The record the brace form opens with: the one accepted last in this workspace (none the first
// time) with the sex the workflow holds; nothing when neither is there.
std::optional<cr::Demographics> bracePrefill(const ScoliosisReportMemory& memory, const cr::Demographics& known)
{
    // With nothing remembered but a known sex, the form still gets a record: a blank one holding
    // that sex alone.
    if (!memory.entered && known.gender.isEmpty())
        return std::nullopt;
    cr::Demographics prefill = memory.entered ? memory.patient : cr::Demographics();
    // Assigned even when empty, so a sex remembered from the last report is cleared rather than
    // carried over.
    prefill.gender = known.gender;
    return prefill;
}

} // namespace

ScoliosisReportPrompt rememberingScoliosisReportPrompt(std::shared_ptr<ScoliosisReportMemory> memory,
                                                       std::shared_ptr<ScoliosisSaveFolder> folder,
                                                       RecordAndFilePrompt ask)
{
    if (!ask) {
        // The start path is worked out at each call, not when the prompt is made, so a folder
        // remembered in between is used.
        ask = [folder](QWidget* parent, const cr::Demographics* prefill) {
            return cr::CranialReportRunner::promptOutputFile(parent, prefill, core::Lang::s("scr_report_title"),
                                                             folder->startPathFor(core::Lang::s("scr_report_file")),
                                                             ui::PatientRecordForm::Brace);
        };
    }
    return [memory, folder, ask](QWidget* parent,
                                 const cr::Demographics& known) -> std::optional<cr::CranialReportTarget> {
        // Kept in a named local because ask receives a pointer into it, which has to stay valid
        // while the dialog runs.
        const std::optional<cr::Demographics> prefill = bracePrefill(*memory, known);
        std::optional<cr::CranialReportTarget> target = ask(parent, prefill ? &*prefill : nullptr);
        // A cancelled prompt leaves both the remembered record and the folder as they were.
        if (target) {
            memory->patient = target->demographics;
            memory->entered = true;
            folder->remember(target->pdfPath);
        }
        return target;
    };
}

ScoliosisReportPrompt presetScoliosisReportPrompt(const QString& path, std::shared_ptr<ScoliosisReportMemory> memory,
                                                  PatientRecordPrompt record, ReplaceQuestion replace)
{
    if (!record) {
        record = [](QWidget* parent, const cr::Demographics* prefill) {
            return cr::CranialReportRunner::promptPatientDemographics(parent, prefill, ui::PatientRecordForm::Brace);
        };
    }
    if (!replace) {
        replace = [](QWidget* parent, const QString& file) {
            // No is the default button, so a hasty Enter keeps the existing file.
            return QMessageBox::question(parent, core::Lang::s("scs_report_exists_title"),
                                         core::Lang::s("scs_report_exists").arg(file),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        };
    }
    return [path, memory, record, replace](QWidget* parent,
                                           const cr::Demographics& known) -> std::optional<cr::CranialReportTarget> {
        const std::optional<cr::Demographics> prefill = bracePrefill(*memory, known);
        const std::optional<cr::Demographics> patient = record(parent, prefill ? &*prefill : nullptr);
        if (!patient)
            return std::nullopt;
        // Stored before the replace question, so declining to overwrite does not lose the record
        // just entered.
        memory->patient = *patient;
        memory->entered = true;
        if (QFileInfo::exists(path) && !replace(parent, path))
            return std::nullopt;
        return cr::CranialReportTarget{*patient, path};
    };
}

} // namespace fendral::app
