#pragma once

// The dialogs of a head-scan report export, answered the way a person does: the patient form
// by keys and a click on Save, then the save dialog.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QQuickItem;

namespace fendral::app {
class AppShellWindow;
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::ui {
class CranialPhotoCaptureTool;
class CranialPatientRecordDialog;
class CranialReportProgressDialog;
} // namespace fendral::ui

namespace fendral::test {

QQuickItem* findItem(QQuickItem* root, const QString& name);
// The program's standard output (waits at most 60 s).
QString commandOutput(const QString& program, const QStringList& arguments);
// Answers the next patient form (name, birth date 01.09.2025 and the sex typed, then Save
// clicked; the form is pictured as artefact + "_1_patient") and the save dialog with path.
// seen, when given, looks at the form as it opened, before anything is typed.
void answerPatientAndFile(app::AppShellWindow* shell, const QString& name, const QString& path, const QString& artefact,
                          const std::function<void(ui::CranialPatientRecordDialog*)>& seen = {});
// Answers the next patient form only (as above, without a save dialog after it).
void answerPatientRecord(app::AppShellWindow* shell, const QString& name, const QString& artefact);

// The report's progress dialog once it shows its final state (written files or failure),
// waited for up to timeoutMs; the dialog in whatever state it is at the time-out, or null.
ui::CranialReportProgressDialog* finishedReportProgress(app::AppShellWindow* shell, int timeoutMs);

// The head-scan product's photo step opened by a click on the step strip, once it has
// rendered the view of every pose (as it does on opening); null, with why, otherwise.
ui::CranialPhotoCaptureTool* openPhotoStep(app::AppShellWindow* shell, app::WorkspaceState& state, std::string* why);
// A photograph from disk added on the photo step's manual tab by clicks, named name (the
// file dialog and the name question answered); the first tab is shown again after it.
bool addManualPhotoByClicks(ui::CranialPhotoCaptureTool* page, const QString& photoPath, const QString& name,
                            std::string* why);

} // namespace fendral::test
