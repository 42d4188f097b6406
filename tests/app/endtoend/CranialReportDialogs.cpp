/*
 * Drives the patient form, report progress and photo page of a cranial report run by simulated
 * clicks and keys. The two patient-form answers only arm a timer and return, so they can be called
 * before the form exists; the form is filled later, from the event loop. The remaining page and
 * progress helpers wait in place, up to a timeout, and hand back what they found. Items inside the
 * QML form are reached by object name through one shared tree search.
 */
#include "CranialReportDialogs.h"

#include "EndToEndSession.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace fendral::test {

namespace {

// Types into a field of the patient form by keys.
void typeInto(fendral::ui::CranialPatientRecordDialog* dialog, const char* field, const QString& text)
{
    QQuickItem* item = findItem(dialog->view()->rootObject(), QString::fromLatin1(field));
    if (!item)
        return;
    // Keys are sent to the whole view, which passes them to the focused item, so focus comes
    // first. Text already there is cleared, or the typed characters would join it.
    item->forceActiveFocus();
    item->setProperty("text", QString());
    QTest::keyClicks(dialog->view(), text);
}

} // namespace

// Depth-first search that tests the root itself before its children and returns the first match. A
// null root gives null, so a view without a root object can be passed straight in.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Blocks for up to 60 seconds and returns standard output only. A program that cannot start gives
// an empty string, just like one that prints nothing.
QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// Fills the next patient form (name, birth date and sex typed) and clicks Save; seen looks at the
// form first, beforeSave runs just before the click.
void answerNextPatientForm(app::AppShellWindow* shell, const QString& name, const QString& artefact,
                           const std::function<void()>& beforeSave,
                           const std::function<void(fendral::ui::CranialPatientRecordDialog*)>& seen = {})
{
    // The timer outlives this call, so its handler holds copies of the name, artefact and
    // callbacks, not references to the caller's.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, shell, name, artefact, beforeSave, seen]() {
        fendral::ui::CranialPatientRecordDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<fendral::ui::CranialPatientRecordDialog*>(window); d && d->isVisible())
                dialog = d;
        // A visible form may still be loading its QML; the next tick, 100 ms later, tries again.
        if (!dialog || dialog->view()->status() != QQuickWidget::Ready)
            return;
        // Stopped before anything below can run a nested event loop, where another tick would
        // start filling the same form again.
        poll->stop();
        poll->deleteLater();
        settle(300);
        if (seen)
            seen(dialog);
        typeInto(dialog, "tutorial.cranialReport.patientNameInput", name);
        typeInto(dialog, "cranialRecordBirthDate", QStringLiteral("01.09.2025"));
        if (QQuickItem* sex = findItem(dialog->view()->rootObject(), QStringLiteral("cranialRecordGender"))) {
            sex->forceActiveFocus();
            QTest::keyClick(dialog->view(), Qt::Key_Down);
        }
        settle(200);
        fendral::test::grabScreen(shell, artefact + QStringLiteral("_1_patient"));
        // Runs before the click because Save may open a file dialog that blocks until something
        // already armed answers it.
        beforeSave();
        QQuickItem* save =
            findItem(dialog->view()->rootObject(), QStringLiteral("tutorial.cranialReport.patientSaveBtn"));
        if (save) {
            // The click needs view coordinates: a 120 by 40 button whose corner lies at (300, 500)
            // in the scene is clicked at (360, 520).
            const QPointF centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2));
            QTest::mouseClick(dialog->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        }
        // A form that refused to save must not leave the run waiting forever.
        QPointer<fendral::ui::CranialPatientRecordDialog> guarded(dialog);
        // The 15 seconds start once the click has returned. The guarded pointer turns null if the
        // form is destroyed meanwhile, and a form already closed is left alone.
        QTimer::singleShot(15000, [guarded]() {
            if (guarded && guarded->isVisible())
                guarded->reject();
        });
    });
    poll->start(100);
}

} // namespace

void answerPatientAndFile(app::AppShellWindow* shell, const QString& name, const QString& path, const QString& artefact,
                          const std::function<void(ui::CranialPatientRecordDialog*)>& seen)
{
    answerNextPatientForm(
        shell, name, artefact,
        [path]() {
            // Static so that the address handed over stays valid after this lambda has returned;
            // the value is not read here.
            static bool answered = false;
            fendral::test::answerNextFileDialog(path, QString(), &answered);
        },
        seen);
}

void answerPatientRecord(app::AppShellWindow* shell, const QString& name, const QString& artefact)
{
    answerNextPatientForm(shell, name, artefact, []() {});
}

// After a timeout the result is the last lookup: null without a dialog, or a dialog not yet in its
// final state, so callers must check.
ui::CranialReportProgressDialog* finishedReportProgress(app::AppShellWindow* shell, int timeoutMs)
{
    ui::CranialReportProgressDialog* progress = nullptr;
    waitUntil(
        [&] {
            progress = shell->findChild<ui::CranialReportProgressDialog*>();
            return progress && progress->isFinalState();
        },
        timeoutMs);
    return progress;
}

ui::CranialPhotoCaptureTool* openPhotoStep(app::AppShellWindow* shell, app::WorkspaceState& state, std::string* why)
{
    if (!clickStep(state, shell, QStringLiteral("cranial_capture"), why))
        return nullptr;
    auto* page = shell->findChild<ui::CranialPhotoCaptureTool*>();
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
        *why = "the photo page is not shown";
        return nullptr;
    }
    const QStringList poses = ui::CranialPhotoCaptureTool::poseKeys();
    if (!waitUntil(
            [&] {
                // One missing pose image keeps the wait going, up to 30 seconds.
                return std::all_of(poses.begin(), poses.end(), [&](const QString& k) { return page->hasImage(k); });
            },
            30000)) {
        *why = "the photo page did not render every view";
        return nullptr;
    }
    return page;
}

bool addManualPhotoByClicks(ui::CranialPhotoCaptureTool* page, const QString& photoPath, const QString& name,
                            std::string* why)
{
    QTabBar* tabs = page->tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    waitUntil([&] { return page->tabs()->currentIndex() == 1; }, 10000);
    QPushButton* addPhoto = nullptr;
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        // Matched by the translated label, so the lookup follows the current language.
        if (button->text() == core::Lang::s("hs_photo_manual_add"))
            addPhoto = button;
    }
    if (!addPhoto) {
        *why = "the manual tab has no add button";
        return false;
    }
    bool answered = false;
    // Both the file answer and the naming timer are armed before the add button is clicked, as the
    // dialogs it opens can hold up the click until they close.
    answerNextFileDialog(photoPath, QString(), &answered);
    QPointer<QTimer> naming = new QTimer(qApp);
    QObject::connect(naming, &QTimer::timeout, naming, [naming, name]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QInputDialog*>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            naming->stop();
            if (auto* edit = dialog->findChild<QLineEdit*>()) {
                QTest::keyClicks(edit, name);
                QTest::keyClick(edit, Qt::Key_Return);
            }
        }
    });
    naming->start(100);
    QTest::mouseClick(addPhoto, Qt::LeftButton);
    // Success is judged by the page's own list, not by the dialogs. A name already listed would
    // pass at once, so pass a new one.
    const bool added = waitUntil([&] { return page->manualPhotos().contains(name); }, 30000);
    // Removed even when no name was asked for, or it would type into a later input dialog.
    if (naming)
        naming->deleteLater();
    // Returns to the first tab whether or not the photograph was added.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    if (!added)
        *why = "the photograph was not added";
    return added;
}

} // namespace fendral::test
