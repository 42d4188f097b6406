#pragma once

#include "app/connections/ScoliosisReportRequest.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fendral::app {

class ScoliosisSaveFolder;

// The report beside an exported brace or mould file: the path without a final ".stl" (in any
// letter case) followed by the text of "scg_file_report_suffix" ("brace.STL" gives
// "brace_report.pdf", "brace.stl.bak" gives "brace.stl.bak_report.pdf").
QString reportPathBeside(const QString& exportedPath);

// The patient record accepted last in this workspace: the next report starts from it.
struct ScoliosisReportMemory {
    reports::cranialreport::Demographics patient;
    bool entered = false;
};

// Asks for the patient record, starting from prefill when there is one; nothing when cancelled.
using PatientRecordPrompt = std::function<std::optional<reports::cranialreport::Demographics>(
    QWidget* parent, const reports::cranialreport::Demographics* prefill)>;
// Asks for the record (from prefill when there is one) and the PDF file; nothing when cancelled.
using RecordAndFilePrompt = std::function<std::optional<reports::cranialreport::CranialReportTarget>(
    QWidget* parent, const reports::cranialreport::Demographics* prefill)>;

// The report button's prompt: the record starts from the one accepted last in this workspace
// (none the first time) with the sex the workflow holds in place of the remembered one (none
// while the workflow does not know it, so the form asks), and an accepted record is remembered. An empty ask means the
// brace form of the record dialog and the save dialog, started in folder; the chosen file's
// folder is remembered in folder either way.
ScoliosisReportPrompt rememberingScoliosisReportPrompt(std::shared_ptr<ScoliosisReportMemory> memory,
                                                       std::shared_ptr<ScoliosisSaveFolder> folder,
                                                       RecordAndFilePrompt ask = {});
// Asks whether an existing file may be replaced.
using ReplaceQuestion = std::function<bool(QWidget* parent, const QString& path)>;

// The report prompt for a path chosen already (the report after an export): the patient
// record, then, when the file exists, the question whether to replace it; declining either
// writes nothing. The record starts and is remembered as with the button. Empty functions mean
// the brace form of the record dialog and a yes/no question.
ScoliosisReportPrompt presetScoliosisReportPrompt(const QString& path, std::shared_ptr<ScoliosisReportMemory> memory,
                                                  PatientRecordPrompt record = {}, ReplaceQuestion replace = {});

} // namespace fendral::app
