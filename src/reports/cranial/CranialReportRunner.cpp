/*
 * Carries the user's side of one report export. Static prompts collect the patient record and the
 * target path before a runner exists; the runner then keeps the dimming overlay and the progress
 * dialog while the work goes on. Its state is two flags: cancelled_, which status calls and waits
 * read to stop the export, and finished_, set by succeed or fail. Both widgets sit in QPointers
 * because the event loop can delete them while an export is still on the stack. The export blocks
 * the GUI thread, so progress is painted and a cancel noticed only where events are pumped, by
 * processEvents or a nested loop.
 */
#include "reports/cranial/CranialReportRunner.h"

#include "core/i18n/Lang.h"
#include "mesh/SessionFiles.h"
#include "reports/clinical/ReportAnonymisation.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace fendral::reports::cranialreport {

// Puts up the overlay first and the dialog after it, so that the dialog lies on top. Without a
// parent there is no overlay, and the dialog is neither owned by a window nor centred.
CranialReportRunner::CranialReportRunner(QWidget* parent)
{
    QWidget* window = parent ? parent->window() : nullptr;
    if (window) {
        auto* overlay = new QWidget(window);
        overlay->setObjectName(QStringLiteral("cranialReportOverlay"));
        overlay->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150);"));
        overlay->setAttribute(Qt::WA_StyledBackground);
        // The size is taken once; nothing here makes the overlay follow a later resize of the
        // window.
        overlay->setGeometry(window->rect());
        overlay->show();
        overlay->raise();
        overlay_ = overlay;
    }
    auto* dialog = new ui::CranialReportProgressDialog(window);
    dialog_ = dialog;
    QObject::connect(dialog, &QDialog::rejected, dialog, [this]() {
        if (!finished_)
            cancelled_ = true;
    });
    // The handler captures its own guarded pointer and the dialog rather than the runner, so it
    // can clear both away after the runner is gone. The finished signal follows acceptance as well
    // as rejection, so either way of closing lifts the dimming.
    QPointer<QWidget> overlay = overlay_;
    QObject::connect(dialog, &QDialog::finished, dialog, [overlay, dialog]() {
        if (overlay)
            overlay->deleteLater();
        // Closed in its final state the dialog has nothing more to show; a run that ends
        // without one removes it in the destructor.
        if (dialog->isFinalState())
            dialog->deleteLater();
    });
    showWorking(core::Lang::s("cmp_runner_preparing"));
    dialog->show();
    dialog->raise();
    if (window) {
        // Both are top-level windows, so the coordinates are screen coordinates. A window at x =
        // 100 and 1000 wide has its centre at 599; a dialog 400 wide then starts at x = 399. This
        // comes after show(), when the layout has given the dialog its size.
        const QRect g = window->geometry();
        dialog->move(g.center().x() - dialog->width() / 2, g.center().y() - dialog->height() / 2);
    }
    // Lets the dialog paint before the caller starts work that blocks the GUI thread.
    QCoreApplication::processEvents();
}

// Takes down the widgets of a run that ended without succeed or fail, such as a cancelled one. The
// dialog vanishes at once but is deleted from the event loop, since one of its signals may still
// be being delivered.
CranialReportRunner::~CranialReportRunner()
{
    if (finished_)
        return;
    if (dialog_) {
        // The rejection handler refers to this runner; a scheduled deletion may still see one.
        QObject::disconnect(dialog_, &QDialog::rejected, dialog_, nullptr);
        dialog_->hide();
        dialog_->deleteLater();
    }
    // The finished handler may already have scheduled this deletion; a second deleteLater has no
    // further effect.
    if (overlay_)
        overlay_->deleteLater();
}

void CranialReportRunner::showWorking(const QString& text)
{
    if (dialog_)
        dialog_->showProgress(text);
}

bool CranialReportRunner::setStatus(const QString& text)
{
    if (cancelled_ || !dialog_)
        return false;
    showWorking(text);
    QCoreApplication::processEvents();
    // Asked again because processEvents may just have delivered the cancel click.
    return !cancelled_ && dialog_;
}

// Touches the dialog only; the overlay keeps dimming the window. On showing again, events are
// pumped so that the dialog is painted before the work goes on.
void CranialReportRunner::setDialogHidden(bool hidden)
{
    if (!dialog_)
        return;
    dialog_->setVisible(!hidden);
    if (!hidden) {
        dialog_->raise();
        QCoreApplication::processEvents();
    }
}

// Tests readiness before cancel and time-out, so a result that is already there counts even after
// a cancel or with a time-out of 0. The clock is read only between slices: with 100 ms the tests
// fall at about 0, 40, 80 and 120 ms, and the wait gives up at the last. An empty ready never
// holds, which makes the call a cancellable pause.
bool CranialReportRunner::waitFor(const std::function<bool()>& ready, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (ready && ready())
            return true;
        if (cancelled_ || clock.elapsed() >= timeoutMs)
            return false;
        QEventLoop loop;
        // The loop is the timer's context, so a timer still pending after an early cancel dies
        // with it.
        QTimer::singleShot(kPollIntervalMs, &loop, &QEventLoop::quit);
        // A cancel ends the slice at once instead of at its timer.
        QMetaObject::Connection onCancel;
        if (dialog_)
            onCancel = QObject::connect(dialog_, &QDialog::rejected, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(onCancel);
    }
}

// The outcome of the wait is dropped, so a caller has to ask cancelled() to tell a cancel from a
// finished scan or a time-out.
void CranialReportRunner::awaitAutoMaxScan(const std::function<bool()>& scanning, int timeoutMs)
{
    if (!scanning || !scanning())
        return;
    if (cancelled_)
        return;
    showWorking(core::Lang::s("cmp_runner_scanning_max_plane"));
    QCoreApplication::processEvents();
    waitFor([&scanning]() { return !scanning(); }, timeoutMs);
}

int CranialReportRunner::askRetryOrUseLocal(const QString& label)
{
    if (!dialog_ || cancelled_)
        return 2;
    dialog_->showCloudFailure(label);
    // Starts as cancel, so a loop that ends without either button being pressed is not taken for a
    // choice.
    int answer = 2;
    QEventLoop loop;
    const auto retry = QObject::connect(dialog_, &ui::CranialReportProgressDialog::retryRequested, &loop, [&]() {
        answer = 0;
        loop.quit();
    });
    const auto local =
        QObject::connect(dialog_, &ui::CranialReportProgressDialog::useLocalImageRequested, &loop, [&]() {
            answer = 1;
            loop.quit();
        });
    const auto rejected = QObject::connect(dialog_, &QDialog::rejected, &loop, [&]() {
        answer = 2;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(retry);
    QObject::disconnect(local);
    QObject::disconnect(rejected);
    if (answer == 2)
        cancelled_ = true;
    else
        showWorking(core::Lang::s("cmp_runner_continuing"));
    return answer;
}

void CranialReportRunner::succeed(const QStringList& paths)
{
    finished_ = true;
    if (dialog_)
        dialog_->showPdfsWritten(paths);
}

void CranialReportRunner::fail(const QString& message)
{
    finished_ = true;
    if (dialog_)
        dialog_->showFailure(message);
}

// A name of blanks counts as empty. The dialog is not reopened after the alert, so the caller has
// to prompt again; an accepted name is returned untrimmed.
std::optional<Demographics> CranialReportRunner::promptPatientDemographics(QWidget* parent, const Demographics* prefill,
                                                                           ui::PatientRecordForm form)
{
    ui::CranialPatientRecordDialog dialog(parent, prefill, form);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const Demographics record = dialog.result();
    if (record.fullName.trimmed().isEmpty()) {
        ui::AppAlertDialog::showAlert(parent, core::Lang::s("hel_report_missing_info_title"),
                                      core::Lang::s("cmp_name_required"), 1);
        return std::nullopt;
    }
    return record;
}

QString CranialReportRunner::proposedFileName(const QString& suggestedName, const QString& fullName, bool training)
{
    if (!training)
        return report::anonymisedFileName(suggestedName, fullName);
    const QFileInfo info(suggestedName);
    const QString name = core::Lang::s("training_file_prefix") + info.fileName();
    // The prefix belongs to the file name, not the folder: with a prefix "T_", "out/a.pdf" becomes
    // "out/T_a.pdf". For a bare name path() answers ".", which is left off so that the name stays
    // bare for startPathFor.
    const QString folder = info.path();
    return folder == QLatin1String(".") ? name : folder + QLatin1Char('/') + name;
}

namespace {

// Shared by startPathFor and rememberSaveFolder; they must use the same key or the remembered
// folder is never found.
constexpr const char* kLastReportFolderKey = "report/lastSaveFolder";

} // namespace

// Only an empty or absolute name passes through unchanged. A relative one is placed below the
// start folder, subfolder included: "sub/a.pdf" with "/docs" gives "/docs/sub/a.pdf".
QString CranialReportRunner::startPathFor(const QString& proposedName)
{
    const QFileInfo proposed(proposedName);
    if (proposedName.isEmpty() || proposed.isAbsolute())
        return proposedName;
    // A remembered folder removed since is not offered: the dialog would open nowhere.
    QString folder = report::settings().value(QLatin1String(kLastReportFolderKey)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = mesh::dialogStartFolder();
    if (folder.isEmpty())
        return proposedName;
    return QDir(folder).filePath(proposedName);
}

// Stores the folder without the file name, "/docs" for "/docs/a.pdf". A blank path leaves the
// earlier folder in place.
void CranialReportRunner::rememberSaveFolder(const QString& chosenPath)
{
    if (!chosenPath.trimmed().isEmpty())
        report::settings().setValue(QLatin1String(kLastReportFolderKey), QFileInfo(chosenPath).absolutePath());
}

QString CranialReportRunner::withPdfExtension(const QString& path)
{
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
}

std::optional<CranialReportTarget> CranialReportRunner::promptOutputFile(QWidget* parent, const Demographics* prefill,
                                                                         const QString& title,
                                                                         const QString& suggestedName,
                                                                         ui::PatientRecordForm form)
{
    return promptOutputFile(
        parent, prefill, title, [&suggestedName](const Demographics&) { return suggestedName; }, form);
}

std::optional<CranialReportTarget>
CranialReportRunner::promptOutputFile(QWidget* parent, const Demographics* prefill, const QString& title,
                                      const std::function<QString(const Demographics&)>& suggestedNameFor,
                                      ui::PatientRecordForm form)
{
    const bool training = tutorial::isTrainingMode();
    // Declared outside the branch because prefill points to it until the record dialog has closed.
    // Being a copy, it takes the training name without changing the caller's record, and only when
    // that record has none.
    Demographics trainingPrefill;
    if (training) {
        if (prefill)
            trainingPrefill = *prefill;
        if (trainingPrefill.fullName.trimmed().isEmpty())
            trainingPrefill.fullName = core::Lang::s("training_patient_name");
        prefill = &trainingPrefill;
    }
    const std::optional<Demographics> record = promptPatientDemographics(parent, prefill, form);
    if (!record)
        return std::nullopt;
    // Needs the accepted record, since the name may be built from it. The name is altered first
    // and given its folder second, because startPathFor leaves absolute paths alone.
    const QString proposed = startPathFor(proposedFileName(suggestedNameFor(*record), record->fullName, training));
    // The extension is set by the dialog itself, so its overwrite question covers the file
    // that is really written ("report_final" is asked about as "report_final.pdf").
    QFileDialog dialog(parent, title, proposed, QStringLiteral("PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("cranialReportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty())
        return std::nullopt;
    // Remembered as soon as a file is chosen, whether or not the export later succeeds.
    rememberSaveFolder(chosen);
    return CranialReportTarget{*record, withPdfExtension(chosen)};
}

// Has to run before the first file is written. It asks once per existing parents' report and stops
// at the first refusal; No is the default, and closing the question counts as No.
bool CranialReportRunner::confirmOverwrites(QWidget* parent, const QList<ReportOutput>& outputs)
{
    for (const ReportOutput& output : outputs) {
        if (output.kind != kParentsReport || !QFileInfo::exists(output.path))
            continue;
        const auto answer = QMessageBox::question(parent, core::Lang::s("cmp_report_parent_exists_title"),
                                                  core::Lang::s("cmp_report_parent_exists").arg(output.path),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return true;
}

} // namespace fendral::reports::cranialreport
