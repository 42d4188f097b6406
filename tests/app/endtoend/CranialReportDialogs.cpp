#include "CranialReportDialogs.h"

#include "EndToEndSession.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace fendral::test {

namespace {

// Types into a field of the patient form by keys.
void typeInto(fendral::ui::CranialPatientRecordDialog* dialog, const char* field, const QString& text)
{
    QQuickItem* item = findItem(dialog->view()->rootObject(), QString::fromLatin1(field));
    if (!item)
        return;
    item->forceActiveFocus();
    item->setProperty("text", QString());
    QTest::keyClicks(dialog->view(), text);
}

} // namespace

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
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, shell, name, artefact, beforeSave, seen]() {
        fendral::ui::CranialPatientRecordDialog* dialog = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<fendral::ui::CranialPatientRecordDialog*>(window); d && d->isVisible())
                dialog = d;
        if (!dialog || dialog->view()->status() != QQuickWidget::Ready)
            return;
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
        beforeSave();
        QQuickItem* save =
            findItem(dialog->view()->rootObject(), QStringLiteral("tutorial.cranialReport.patientSaveBtn"));
        if (save) {
            const QPointF centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2));
            QTest::mouseClick(dialog->view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        }
        // A form that refused to save must not leave the run waiting forever.
        QPointer<fendral::ui::CranialPatientRecordDialog> guarded(dialog);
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
            static bool answered = false;
            fendral::test::answerNextFileDialog(path, QString(), &answered);
        },
        seen);
}

void answerPatientRecord(app::AppShellWindow* shell, const QString& name, const QString& artefact)
{
    answerNextPatientForm(shell, name, artefact, []() {});
}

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

} // namespace fendral::test
