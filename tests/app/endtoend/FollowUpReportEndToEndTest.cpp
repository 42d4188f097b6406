// A clinician opens "Compare Models", loads three head scans through the panels' file buttons,
// dates them at 4, 6 and 8 months of age on the timeline, and prints the follow-up report with
// the compare screen's follow-up button, in English and in Turkish: the summary question, the
// patient form and the save dialog are answered by clicks and keys, the progress dialog ends
// with the written file. The third scan was taken 1.2 times too large. Pictures come from the
// X screen; the PDFs are read with pdftotext and rendered with pdftoppm.
#include "CompareScreen.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/PlagiocephalicHead.h"
#include "support/TestEnvironment.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

namespace follow_up_report_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// A flattened head standing on its base, scaled as a mis-set scanner would.
vtkSmartPointer<vtkPolyData> followUpHead(double flattening, double scale, std::uint32_t seed)
{
    vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(48, 72, flattening, seed);
    // GetPoints hands back the head's own point array, so the loop moves the vertices in place.
    // The triangles refer to points by index and need no change.
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The lift of 35 comes before the scaling, so the plane z = -35 lands on 0 whatever the
        // scale, and an oversized head still stands on the same base. With scale 1.2 a point at z
        // = -35 goes to 0 and one at z = 0 goes to 42. Scaling first and lifting afterwards would
        // move the base with the scale.
        points->SetPoint(i, p[0] * scale, p[1] * scale, (p[2] + 35.0) * scale);
    }
    return head;
}

// Depth-first search through the visual tree (childItems), a parent before its children, which
// returns the first match. A null root gives null, so a view's rootObject() can be passed
// unchecked. Visibility plays no part here, unlike in the search by text.
QQuickItem* followUpItemNamed(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = followUpItemNamed(child, name))
            return found;
    return nullptr;
}

// The same walk, but matching the "text" property and skipping hidden items, so a hidden copy of a
// button is not returned. An item without that property yields an empty string and cannot match a
// non-empty text. Because parents come first, a button that carries the text itself wins over the
// label inside it.
QQuickItem* followUpItemWithText(QQuickItem* root, const QString& text)
{
    if (!root)
        return nullptr;
    if (root->property("text").toString() == text && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = followUpItemWithText(child, text))
            return found;
    return nullptr;
}

// Sends a real mouse click to the item's centre. The centre is mapped to scene coordinates, which
// are the widget coordinates of a QQuickWidget: an item of 100 x 40 placed at (10, 20) is clicked
// at (60, 40). The item must already be laid out, or its width and position are not yet
// meaningful.
void clickQuickItem(QQuickWidget* view, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Returns at once and answers later, from a timer that looks for the dialog every 100 ms. It must
// be set up before the click that leads to the dialog, since a modal dialog can hold that click's
// caller in its own event loop, where the timer still fires. The timer belongs to qApp, so it goes
// with the application if the dialog never shows.
template <typename Dialog> void whenDialogShown(const std::function<void(Dialog*)>& answer)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer]() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(window);
            // Until the view is Ready its QML items do not exist, and the searches by name or text
            // would find nothing.
            if (dialog && dialog->isVisible() && dialog->view()->status() == QQuickWidget::Ready) {
                // Stopped before the answer runs, because the answer handles further events and a
                // second tick would answer the same dialog again. The timer is removed with
                // deleteLater since this code is running inside its own timeout handler.
                poll->stop();
                poll->deleteLater();
                settle(300);
                answer(dialog);
                return;
            }
        }
    });
    poll->start(100);
}

// The summary question ("Add"), the patient form and the save dialog, answered in turn.
void answerFollowUpDialogs(AppShellWindow* shell, const QString& pdf, const QString& birth, const QString& artefact,
                           QString* saveOpenedIn = nullptr)
{
    // The lambdas capture by value because this function returns before the first dialog appears.
    // The shell and the target of saveOpenedIn are captured as pointers, so both must outlive the
    // dialogs. The patient form is waited for only after the question has been handled.
    whenDialogShown<ui::AppConfirmDialog>([=](ui::AppConfirmDialog* question) {
        fendral::test::grabScreen(shell, artefact + QStringLiteral("_1_question"));
        // The button is found by the dialog's own confirm text instead of a fixed word, so the
        // same code serves the English and the Turkish run.
        if (QQuickItem* add = followUpItemWithText(question->view()->rootObject(), question->confirmText()))
            clickQuickItem(question->view(), add);
        whenDialogShown<ui::CranialPatientRecordDialog>([=](ui::CranialPatientRecordDialog* form) {
            // Keys are sent to the view and reach whichever item has focus, so the focus must be
            // set first. Clearing the text makes the typed value replace a prefilled one instead
            // of being added to it. A field that is not found is skipped.
            auto type = [form](const char* field, const QString& text) {
                if (QQuickItem* item = followUpItemNamed(form->view()->rootObject(), QString::fromLatin1(field))) {
                    item->forceActiveFocus();
                    item->setProperty("text", QString());
                    QTest::keyClicks(form->view(), text);
                }
            };
            type("tutorial.cranialReport.patientNameInput", QStringLiteral("Ada Kaya"));
            type("cranialRecordBirthDate", birth);
            if (QQuickItem* sex =
                    followUpItemNamed(form->view()->rootObject(), QStringLiteral("cranialRecordGender"))) {
                sex->forceActiveFocus();
                QTest::keyClick(form->view(), Qt::Key_Down);
            }
            settle(200);
            fendral::test::grabScreen(shell, artefact + QStringLiteral("_2_patient"));
            // Static so that its address stays valid after this lambda returns, as the file dialog
            // may be answered later. The value is not read here.
            static bool answered = false;
            // Set up before Save is clicked, since that click leads on to the file dialog.
            fendral::test::answerNextFileDialog(pdf, QString(), &answered, 60000, saveOpenedIn);
            if (QQuickItem* save = followUpItemNamed(form->view()->rootObject(),
                                                     QStringLiteral("tutorial.cranialReport.patientSaveBtn")))
                clickQuickItem(form->view(), save);
            // A form still open 15 seconds later is rejected, so that a form which did not accept
            // its input cannot hold up the run. The QPointer turns null when the form is
            // destroyed, which makes the late check harmless after a normal save.
            QPointer<ui::CranialPatientRecordDialog> guarded(form);
            QTimer::singleShot(15000, [guarded]() {
                if (guarded && guarded->isVisible())
                    guarded->reject();
            });
        });
    });
}

// What the drivers bring back for the tests to check once the program has ended. In the arrays
// index 0 is the English run and index 1 the Turkish one; the step-menu driver fills index 0 only.
struct FollowUpOutcome {
    std::vector<std::string> failures;
    // One text per scan in series order, the label and the ISO date joined by a space, such as
    // "visit_4m.ply 2025-01-31".
    QStringList dates;
    QString pdfText[2];
    QString dialogText[2];
    QString saveOpenedIn[2]; // the folder each save dialog opened in
    QString openFileText[2]; // the dialog after Open File, without a program to open PDFs
    bool buttonEnabled = false;
    int pages[2] = {0, 0};
    int images[2] = {0, 0}; // pictures in the PDF, as pdfimages lists them
};

// Blocks for up to 60 seconds and returns standard output alone; a program that cannot be started
// gives an empty string. The output is decoded as UTF-8, which the arrow and the Turkish letters
// in the report text depend on.
QString followUpRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void driveFollowUp(ApplicationManager& app, FollowUpOutcome& out, const std::string& email, const QStringList& files,
                   const QDate& birth, const QString& dir)
{
    AppShellWindow* shell = app.shellWindow();
    // Closes the shell as well as noting the reason, so a failed run ends the way a finished one
    // does.
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    const QString product = QStringLiteral("product:Compare Models:");
    if (!fendral::test::clickItem(shell, product))
        return fail("no Compare Models button on the welcome screen");
    reports::ModelCompareWorkspace* compare = nullptr;
    bool open = false;
    // Up to four waits of 15 seconds. The product is clicked again only while no compare workspace
    // exists at all; one that exists but is not visible yet is just waited for. The condition
    // assigns compare as it searches, so the pointer may be set while open is still false.
    for (int attempt = 0; attempt < 4 && !open; ++attempt) {
        open = waitUntil(
            [&] { return (compare = shell->findChild<reports::ModelCompareWorkspace*>()) && compare->isVisible(); },
            15000);
        if (!open && !shell->findChild<reports::ModelCompareWorkspace*>())
            fendral::test::clickItem(shell, product);
    }
    if (!open)
        return fail("the compare screen did not open");
    // The head-scan tools aligned the three visits and kept their alignments.
    for (int i = 0; i < 3; ++i)
        if (!fendral::test::recordHeadAlignment(app.bus(), files[i], compare->patientId(), &why))
            return fail(why);
    // Pressed once before the loop, which then needs a file button for panels 0, 1 and 2.
    QTest::mouseClick(compare->addPanelButton(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) {
        bool answered = false;
        fendral::test::answerNextFileDialog(files[i], QString(), &answered);
        QTest::mouseClick(compare->panelFileButton(i), Qt::LeftButton);
        if (!waitUntil([&] { return compare->loadedScanCount() == i + 1; }, 20000))
            return fail("a panel's file button loaded nothing");
    }
    // The scans are measured in the background after loading, so dating them and printing wait
    // until that has ended.
    if (!waitUntil([&] { return !compare->isMeasuring(); }, 60000))
        return fail("the background measurement did not end");
    settle(300);
    for (int i = 0; i < 3; ++i)
        if (!fendral::test::dateScanByClicks(compare, QFileInfo(files[i]).fileName(), birth.addMonths(4 + 2 * i)))
            return fail("a timeline card has no date button");
    // Read back from the screen's own series, not from the dates that were clicked, so the test
    // sees whether the clicks arrived there.
    for (const auto& entry : compare->series().entries)
        out.dates << entry.label + QLatin1Char(' ') + entry.scanDate.toString(Qt::ISODate);
    out.buttonEnabled = compare->followUpPdfButton()->isEnabled();
    fendral::test::grabScreen(shell, QStringLiteral("followup_e2e_three_scans"));

    const QString languages[] = {QStringLiteral("en"), QStringLiteral("tr")};
    for (int k = 0; k < 2; ++k) {
        // Switched before the report button is pressed, so that the question, the form, the
        // progress text and the PDF are all made under this language.
        core::Lang::setPublishedLanguage(languages[k]);
        settle(200);
        const QString pdf = dir + QStringLiteral("/followup_%1.pdf").arg(languages[k]);
        const QString artefact = QStringLiteral("followup_e2e_%1").arg(languages[k]);
        // Must come before the click on the report button below. The birth date is typed day
        // first: 5 March 2025 becomes 05.03.2025.
        answerFollowUpDialogs(shell, pdf, birth.toString(QStringLiteral("dd.MM.yyyy")), artefact, &out.saveOpenedIn[k]);
        QTest::mouseClick(compare->followUpPdfButton(), Qt::LeftButton);
        ui::CranialReportProgressDialog* progress = nullptr;
        waitUntil(
            [&] {
                // Looked up afresh on each poll, so the pointer is never kept from an earlier one.
                // Only a missing dialog ends the run; one that has not reached its final state
                // after 120 seconds goes on, and the test's text checks judge it.
                progress = shell->findChild<ui::CranialReportProgressDialog*>();
                return progress && progress->isFinalState();
            },
            120000);
        if (!progress)
            return fail("no progress dialog was shown");
        settle(300);
        fendral::test::grabScreen(shell, artefact + QStringLiteral("_3_written"));
        // Taken before Open File is pressed, because the same state text is read again afterwards
        // for openFileText.
        out.dialogText[k] = progress->stateText();
        // No program to open PDFs: no launcher on an empty search path.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray(dir.toLocal8Bit()));
        QTest::mouseClick(progress->openFileButton(), Qt::LeftButton);
        // Restored straight after the click, since pdftotext, pdfimages and pdftoppm below are
        // found through PATH.
        qputenv("PATH", path);
        settle(200);
        out.openFileText[k] = progress->stateText();
        fendral::test::grabScreen(shell, artefact + QStringLiteral("_4_open_file"));
        progress->closeButton()->click();
        settle(200);
        // Carries out pending deleteLater calls now. A closed English dialog that still hung under
        // the shell could be found by the Turkish round's search, already in its final state, and
        // end that wait before the second report was written.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase that
        // the PDF layout breaks over two lines is still found by contains().
        out.pdfText[k] = followUpRun(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
        // pdfimages -list prints two heading lines and then one line per picture: 12 lines mean 10
        // pictures. With no output the sum is 0 - 2, which the maximum raises to 0.
        out.images[k] = std::max<int>(0, followUpRun(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                 .size() -
                                             2);
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                           test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page")});
        // pdftoppm adds the page number to the given prefix, as in followup_e2e_en_page-1.png, and
        // writes one file per page, so the pages are counted by file name.
        out.pages[k] = QDir(test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
    }
    // The loop leaves Turkish published; English is put back for whatever runs next in this
    // process.
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    shell->close();
}

TEST(FollowUpReportEndToEnd, ThreeDatedHeadsPrintTheFollowUpReportByClicksInEnglishAndTurkish)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QStringList paths{files.filePath("visit_4m.ply"), files.filePath("visit_6m.ply"),
                            files.filePath("visit_8m.ply")};
    // The flattening falls from 0.14 through 0.10 to 0.07, a head that gets rounder from visit to
    // visit. Only the last file is enlarged, so a mismatch in the report comes from that scale.
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.14, 1.0, 3), paths[0]));
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.10, 1.0, 4), paths[1]));
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.07, 1.2, 5), paths[2]));
    // Nine months back puts the visits at 4, 6 and 8 months of age in the past, the last about one
    // month ago. The expected dates below are derived from the same birth date with the same
    // addMonths calls, so short months shift both sides alike.
    const QDate birth = QDate::currentDate().addMonths(-9);
    const std::string email = "follow-up-e2e@clinic.test";
    FollowUpOutcome out;
    // The driver fills out by reference while the program runs; the checks below read it after
    // this call has returned.
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveFollowUp(app, out, email, paths, birth, files.path()); },
        out.failures));
    EXPECT_TRUE(out.buttonEnabled);
    EXPECT_EQ(out.dates, (QStringList{"visit_4m.ply " + birth.addMonths(4).toString(Qt::ISODate),
                                      "visit_6m.ply " + birth.addMonths(6).toString(Qt::ISODate),
                                      "visit_8m.ply " + birth.addMonths(8).toString(Qt::ISODate)}));
    const QString& en = out.pdfText[0];
    const QString& tr = out.pdfText[1];
    EXPECT_TRUE(out.dialogText[0].contains("followup_en.pdf")) << out.dialogText[0].toStdString();
    EXPECT_TRUE(out.dialogText[1].contains("followup_tr.pdf")) << out.dialogText[1].toStdString();
    // The first save dialog opens in the documents, not the program's folder; the next one in
    // the folder the first report went to. Open File without a viewer names where the PDF is.
    EXPECT_NE(QDir(out.saveOpenedIn[0]).canonicalPath(), QDir::current().canonicalPath());
    EXPECT_TRUE(out.saveOpenedIn[0].startsWith(QDir::homePath())) << out.saveOpenedIn[0].toStdString();
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link, and the plain strings could then differ for the same folder.
    EXPECT_EQ(QDir(out.saveOpenedIn[1]).canonicalPath(), QDir(files.path()).canonicalPath());
    EXPECT_TRUE(out.openFileText[0].contains(QDir::toNativeSeparators(files.filePath("followup_en.pdf"))))
        << out.openFileText[0].toStdString();
    EXPECT_TRUE(out.openFileText[1].contains(QDir::toNativeSeparators(files.filePath("followup_tr.pdf"))))
        << out.openFileText[1].toStdString();
    // English prints a decimal point, as in "CVAI 8.2→5.1", and Turkish a comma, "CVAI 8,2→5,1",
    // so the two patterns also show that numbers follow the report's language.
    EXPECT_TRUE(en.contains(QRegularExpression("CVAI \\d+\\.\\d→\\d+\\.\\d"))) << en.left(3000).toStdString();
    EXPECT_TRUE(tr.contains(QRegularExpression("CVAI \\d+,\\d→\\d+,\\d"))) << tr.left(3000).toStdString();
    // Cuts one card out of the running text, from its title up to the next card's title, which is
    // searched for only after the first. With the titles at 100 and 180 it returns the 80
    // characters between them. The pairs below therefore depend on the order of the cards in the
    // report; a missing title gives an empty string.
    auto card = [](const QString& text, const QString& title, const QString& next) {
        const int from = text.indexOf(title);
        return from < 0 ? QString() : text.mid(from, text.indexOf(next, from) - from);
    };
    const QString cvai = card(en, "CVAI — ASYMMETRY INDEX", "DIAGONAL DIFFERENCE");
    const QString cva = card(en, "DIAGONAL DIFFERENCE (CVA)", "CEPHALIC INDEX");
    const QString ci = card(en, "CEPHALIC INDEX (CI)", "HEAD CIRCUMFERENCE");
    const QString ofc = card(en, "HEAD CIRCUMFERENCE (3D OFC)", "Summary values");
    // Lengths grow with the scan's scale while ratios do not. Diagonals of 150 and 140 mm differ
    // by 10 mm; enlarged 1.2 times they are 180 and 168 mm and differ by 12 mm, yet 10/150 and
    // 12/180 are both 6.7 %. So the diagonal difference and the circumference must be marked, and
    // the two indices must not.
    EXPECT_TRUE(cva.contains("not comparable")) << cva.toStdString();
    EXPECT_TRUE(ofc.contains("not comparable")) << ofc.toStdString();
    EXPECT_FALSE(cvai.contains("not comparable")) << cvai.toStdString();
    EXPECT_FALSE(ci.contains("not comparable")) << ci.toStdString();
    EXPECT_TRUE(en.contains("SCALE / ACQUISITION DATE MISMATCH")) << "the scaled third scan";
    EXPECT_TRUE(tr.contains("karşılaştırılamaz"));
    EXPECT_GE(out.pages[0], 5);
    EXPECT_GE(out.pages[1], 5);
    // Every model view of the compared scans is drawn from its panel: none is left blank.
    EXPECT_FALSE(en.contains("No image available")) << en.toStdString();
    EXPECT_GE(out.images[0], 10);
}

// The head-scan product's comparison step: the working scan and two more scans from files,
// then the follow-up entry of the step's report menu.
void driveFollowUpFromTheStepMenu(ApplicationManager& app, FollowUpOutcome& out, const std::string& email,
                                  const QStringList& files, const QString& dir)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Zazo Duroda Zezezozi"), files[0], &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("head_compare"), &why))
        return fail(why);
    auto* page = shell->findChild<reports::HeadCompareStepTool*>();
    reports::ModelCompareWorkspace* compare = page ? page->compareWorkspace() : nullptr;
    // The working scan already fills the first place, so the count starts at 1. The loops below
    // begin at index 1 and wait for counts of 2 and 3.
    if (!compare || !waitUntil([&] { return compare->isVisible() && compare->loadedScanCount() == 1; }, 30000))
        return fail("the comparison step does not show the working scan");
    // The earlier visits were aligned in the head-scan tools and their alignments kept.
    for (int i = 1; i < 3; ++i)
        if (!fendral::test::recordHeadAlignment(app.bus(), files[i], compare->patientId(), &why))
            return fail(why);
    for (int i = 1; i < 3; ++i) {
        bool answered = false;
        fendral::test::answerNextFileDialog(files[i], QString(), &answered);
        QTest::mouseClick(compare->addScanButton(), Qt::LeftButton);
        if (!waitUntil([&] { return compare->loadedScanCount() == i + 1; }, 20000))
            return fail("the step's add button loaded nothing");
    }
    if (!waitUntil([&] { return !compare->isMeasuring(); }, 60000))
        return fail("the background measurement did not end");
    settle(300);
    const QString pdf = dir + QStringLiteral("/followup_step.pdf");
    answerFollowUpDialogs(shell, pdf, QStringLiteral("01.09.2025"), QStringLiteral("followup_e2e_step"));
    QMenu* menu = page->reportMenu();
    // The button is reached as the menu's parent widget; the cast gives null if the menu hangs
    // under something else.
    auto* button = qobject_cast<QToolButton*>(menu->parentWidget());
    if (!button)
        return fail("the report menu has no button");
    // Queued before the button is clicked, because a tool button can run its menu in an event loop
    // of its own and the click then does not return until the menu closes. The queued code runs
    // inside that loop and makes the choice.
    QTimer::singleShot(0, [menu, shell]() {
        waitUntil([menu] { return menu->isVisible(); }, 10000);
        settle(300);
        fendral::test::grabScreen(shell, QStringLiteral("followup_e2e_step_0_menu"));
        const QList<QAction*> actions = menu->actions();
        // The follow-up entry is taken by position, as the last action. An entry added after it in
        // the menu would be clicked instead, so this line has to change along with the menu's
        // order.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(actions.last()).center());
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = nullptr;
    waitUntil(
        [&] {
            progress = shell->findChild<ui::CranialReportProgressDialog*>();
            return progress && progress->isFinalState();
        },
        120000);
    if (!progress)
        return fail("no progress dialog was shown");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("followup_e2e_step_3_written"));
    out.dialogText[0] = progress->stateText();
    progress->closeButton()->click();
    settle(200);
    out.pdfText[0] = followUpRun(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
    shell->close();
}

TEST(FollowUpReportEndToEnd, TheComparisonStepsReportMenuPrintsTheFollowUpReport)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QStringList paths{files.filePath("step_a.ply"), files.filePath("step_b.ply"), files.filePath("step_c.ply")};
    // All three heads keep scale 1.0 here: this test is about the way through the step's menu, not
    // about mismatched scans.
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.12, 1.0, 6), paths[0]));
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.10, 1.0, 7), paths[1]));
    ASSERT_TRUE(fendral::test::writeScanFile(followUpHead(0.08, 1.0, 8), paths[2]));
    const std::string email = "follow-up-step-e2e@clinic.test";
    FollowUpOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveFollowUpFromTheStepMenu(app, out, email, paths, files.path()); },
        out.failures));
    EXPECT_TRUE(out.dialogText[0].contains("followup_step.pdf")) << out.dialogText[0].toStdString();
    EXPECT_TRUE(out.pdfText[0].contains("CRANIAL PROGRESS REPORT")) << out.pdfText[0].left(500).toStdString();
    // The count of 3 shows that the step's working scan went into the report together with the two
    // added from files.
    EXPECT_TRUE(out.pdfText[0].contains("Longitudinal Follow-up (3 scans)"));
}

} // namespace

} // namespace follow_up_report_e2e
