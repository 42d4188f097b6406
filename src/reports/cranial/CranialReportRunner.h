#pragma once

// One report export's companion from the chosen output file until the PDFs are written: it
// dims the application window, shows the modal progress dialog with status texts, lets the
// user cancel, waits for background results in 40 ms event-loop slices, asks what to do when
// cloud data is missing, and ends by listing the written files or the failure.
//
// Order of use: promptOutputFile (no runner yet), then construct the runner, then any number of
// setStatus calls and waits, stopping as soon as one returns false, then exactly one of
// succeed or fail (or nothing when the user cancelled). A cancel does not stop work already
// running: the export stops at its next status call or wait. Every operation tolerates a
// dialog that is already gone. GUI thread only; every wait runs nested event loops.

#include "reports/cranial/CranialReportExport.h"
#include "ui/CranialPatientDemographics.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace fendral::reports::cranialreport {

struct CranialReportTarget {
    Demographics demographics;
    QString pdfPath;
};

class CranialReportRunner {
public:
    static constexpr int kPollIntervalMs = 40;

    explicit CranialReportRunner(QWidget* parent);
    ~CranialReportRunner();
    CranialReportRunner(const CranialReportRunner&) = delete;
    CranialReportRunner& operator=(const CranialReportRunner&) = delete;

    // False once the user has cancelled or the dialog is gone.
    bool setStatus(const QString& text);
    void setDialogHidden(bool hidden);
    // True when ready() holds; false on cancel or when timeoutMs has passed.
    bool waitFor(const std::function<bool()>& ready, int timeoutMs);
    // Waits while scanning() holds (a running maximum-circumference plane search), showing its
    // status; returns at readiness, cancel or time-out. Nothing happens without a predicate or
    // when no search runs.
    void awaitAutoMaxScan(const std::function<bool()>& scanning, int timeoutMs);
    // 0 retry, 1 use local data, 2 cancel.
    int askRetryOrUseLocal(const QString& label);
    void succeed(const QStringList& paths);
    void fail(const QString& message);

    bool cancelled() const { return cancelled_; }
    bool finished() const { return finished_; }
    ui::CranialReportProgressDialog* dialog() const { return dialog_; }
    QWidget* overlay() const { return overlay_; }

    // The patient record dialog; nothing when rejected, or when the full name is empty (after
    // the "Missing Information" alert).
    static std::optional<Demographics>
    promptPatientDemographics(QWidget* parent, const Demographics* prefill,
                              ui::PatientRecordForm form = ui::PatientRecordForm::Cranial);
    // Patient data, then the save dialog (filter "PDF (*.pdf)"); ".pdf" is appended unless the
    // chosen name ends with it in any case. Nothing when either dialog is cancelled.
    static std::optional<CranialReportTarget>
    promptOutputFile(QWidget* parent, const Demographics* prefill, const QString& title, const QString& suggestedName,
                     ui::PatientRecordForm form = ui::PatientRecordForm::Cranial);
    // The same, with the proposed name made from the accepted record.
    static std::optional<CranialReportTarget>
    promptOutputFile(QWidget* parent, const Demographics* prefill, const QString& title,
                     const std::function<QString(const Demographics&)>& suggestedNameFor,
                     ui::PatientRecordForm form = ui::PatientRecordForm::Cranial);
    // The name the save dialog proposes: training prefix, or the pseudonym code with report
    // anonymisation on.
    static QString proposedFileName(const QString& suggestedName, const QString& fullName, bool training);
    // Where the save dialog opens a bare file name: the folder a report was last saved in,
    // else the user's documents. A path with its own folder is kept as it is.
    static QString startPathFor(const QString& proposedName);
    // Remembers the folder of the file chosen in the save dialog (kept in the settings).
    static void rememberSaveFolder(const QString& chosenPath);
    static QString withPdfExtension(const QString& path);
    // Asks before an existing parents' report is replaced (the save dialog asked for the
    // clinical one). False when the user declines: nothing may be written then.
    static bool confirmOverwrites(QWidget* parent, const QList<ReportOutput>& outputs);

private:
    void showWorking(const QString& text);

    QPointer<QWidget> overlay_;
    QPointer<ui::CranialReportProgressDialog> dialog_;
    bool cancelled_ = false;
    bool finished_ = false;
};

} // namespace fendral::reports::cranialreport
