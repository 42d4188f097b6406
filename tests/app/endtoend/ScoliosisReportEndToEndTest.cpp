// A clinician designs the automatic brace on a torso scan, prints the clinical report from the
// final step's report button in Turkish and in English, then saves the check-up as a visit on
// the analysis step and compares the scan with it: the earlier scan shows in orange. The PDFs
// are read back (pdftotext) for the Cobb angle and the wall thickness the screen shows, the
// strap count stepped up on the trim page with the slots the preview cut for it, and the
// brace's four views, and their pages rendered (pdftoppm) into the test artefacts. Pictures
// come from the X screen.
#include "BraceReportRoad.h"
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "reports/clinical/ReportTexts.h"
#include "support/PdfReading.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "torso/design/VisitStore.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <string>
#include <vector>

namespace scoliosis_report_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

namespace sc = fendral::scoliosis;
namespace road = fendral::test::brace_report_road;
using Panel = sc::ui::ScoliosisClinicalPanel;
using fendral::test::settle;
using fendral::test::waitUntil;

// Shifts the torso along z in its file. The test writes the scan with this offset and the drive
// hands the same offset to the design road, so both must use this one constant.
const core::Vec3 kLift{0.0, 0.0, 120.0};

// Puts one prefix before the names of the pictures taken here and returns the image too, which the
// count of orange pixels works on.
QImage screenshot(AppShellWindow* shell, const QString& name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("scoliosis_report_e2e_") + name);
}

// Takes the first visible widget of the given type whose "tutorialId" property matches. Hidden
// ones are passed over, so the step that holds the widget must be open before the call. A widget
// without the property yields an empty text and does not match.
template <typename Widget> Widget* shownWithTutorialId(Panel* panel, const char* id)
{
    for (Widget* widget : panel->findChildren<Widget*>()) {
        if (widget->isVisible() && widget->property("tutorialId").toString() == QLatin1String(id))
            return widget;
    }
    return nullptr;
}

// The shown list that offers that entry, or null.
QComboBox* shownComboWith(Panel* panel, const QString& entry)
{
    // The list is recognised by an entry it offers, matched in full and with its case, so the
    // entry must be given in the language the screen is using.
    for (QComboBox* box : panel->findChildren<QComboBox*>()) {
        if (box->isVisible() && box->findText(entry) >= 0)
            return box;
    }
    return nullptr;
}

// The field a shown form label names (its buddy), or null.
QDoubleSpinBox* shownFieldOf(Panel* panel, const QString& label)
{
    // The first visible label with exactly this text decides. If it has no buddy, or one that is
    // not a decimal field, the result is null and no further label is tried.
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (l->isVisible() && l->text() == label)
            return qobject_cast<QDoubleSpinBox*>(l->buddy());
    }
    return nullptr;
}

// What the patient form showed when the report button opened it.
struct FormSeen {
    // Each start value differs from what the test expects, so a form that never opened, or lacks
    // the sex field, cannot pass.
    bool opened = false;
    bool titledForTheBrace = false;
    bool treatmentShown = true;
    bool tapeShown = true;
    bool sexEditable = true;
    int sexIndex = -1;
};

// The language also goes into the names of the pictures and page images, so each printing needs
// its own. Pages start at -1 and rendered pages at 0, so the check that they are equal fails when
// nothing was printed.
struct Printed {
    QString language;
    FormSeen form;
    bool success = false;
    QString text;
    int pages = -1;
    int renderedPages = 0;
};

struct Outcome {
    std::vector<std::string> failures;
    QString cobbShown; // the main thoracic Cobb angle on the analysis page, "." decimal
    QString wallShown; // the wall thickness field of the final step, as shown
    // The value is what the test looks for in the report, written with one decimal. The text
    // beside it serves the messages.
    double wall = 0.0;
    bool sexEntered = false;
    int strapsShown = 0; // the trim page's strap count after one step up
    int strapsBefore = 0;
    // Counted by the program when it cut the preview. With two slots to a strap, 4 straps give 8.
    int previewSlots = 0; // the strap slots of the recomputed preview
    std::vector<Printed> printed;
    bool statusNamesTheFile = false;
    int visitRows = 0;
    bool overlayShown = false;
    int orangePixels = 0;
    bool compareMessageShown = false;
    // The shell built by its button, measured on the working mesh it became, and the English
    // report printed after it.
    bool shellBuilt = false;
    std::int64_t shellTriangles = 0;
    double shellHeight = 0.0;
    Printed withShell;
};

// Arranges the answers to the patient form and the file dialog, presses the button, waits for the
// report and then reads the written file back with outside tools. Failures to get that far go into
// the list, while what the form and the PDF contain is stored for the test.
void printByClicks(AppShellWindow* shell, Panel* panel, const QString& pdf, Printed& out,
                   std::vector<std::string>& failures)
{
    QPushButton* report = road::panelButton(panel, "tutorial.scoliosis.exportReportButton");
    if (!report || !report->isVisible())
        return failures.push_back("the final step shows no report button");
    const QString artefact = QStringLiteral("scoliosis_report_e2e_") + out.language;
    FormSeen& form = out.form;
    // Set up before the click, because the click may not return while a dialog is open. The
    // callback looks at the form while it is on screen, as its items are gone afterwards.
    fendral::test::answerPatientAndFile(
        shell, QStringLiteral("Ece Demir"), pdf, artefact, [&form](ui::CranialPatientRecordDialog* dialog) {
            QQuickItem* root = dialog->view()->rootObject();
            // An item that does not exist counts as not shown, just like a hidden one, so a form
            // may either leave the helmet fields out or hide them.
            const auto shown = [root](const char* name) {
                QQuickItem* item = fendral::test::findItem(root, QLatin1String(name));
                return item && item->isVisible();
            };
            form.opened = true;
            form.titledForTheBrace = dialog->windowTitle() == core::Lang::s("scs_report_patient_form_title");
            // One visible item of the two is enough to say that the form asks about treatment.
            form.treatmentShown = shown("cranialRecordTreatmentLabel") || shown("cranialRecordHelmetStart");
            form.tapeShown = shown("cranialRecordTapeOfc");
            if (QQuickItem* sex = fendral::test::findItem(root, QStringLiteral("cranialRecordGender"))) {
                form.sexEditable = sex->isEnabled();
                form.sexIndex = sex->property("currentIndex").toInt();
            }
        });
    QTest::mouseClick(report, Qt::LeftButton);
    // Allows up to three minutes, since writing the report includes making its pictures.
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 180000);
    if (!progress)
        return failures.push_back("no progress dialog was shown");
    settle(300);
    screenshot(shell, out.language + QStringLiteral("_2_written"));
    // Both are needed: the dialog offers to open the file, and the file is really on the disk.
    out.success = progress->openFileButton()->isVisible() && QFile::exists(pdf);
    progress->closeButton()->click();
    settle(200);
    // Deletes at once whatever waits on deleteLater(). This function runs several times on the
    // same shell, and the next search for a progress dialog should not find the one just closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    out.pages = fendral::test::pdfPageCount(pdf);
    // The layout option keeps values beside their labels, and the dash sends the text to standard
    // output, where it can be captured. The text has a form feed between pages, which the test
    // later uses to split it.
    out.text =
        fendral::test::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    const QString prefix = fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf, prefix});
    // pdftoppm adds a dash and the page number to the prefix. The pattern has "_page-" directly
    // after the language, so the count for "en" does not take in the images of "en_shell".
    out.renderedPages = QDir(fendral::test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
}

// Orange pixels of the overlay (red well above blue) inside the 3D view's part of the picture.
int orangePixelsIn(const QImage& picture, const QRect& area)
{
    // Looks at every second pixel of every second row, about a quarter of them, which is enough
    // for a threshold. The area is first cut to the picture, so no pixel outside it is read, and
    // an empty overlap gives 0.
    int count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            // A pixel of (230, 140, 40) counts: red is above 150, red exceeds blue by 190, and
            // green is above 60. Grey (200, 200, 200) fails on red against blue, and pure red
            // (255, 0, 0) fails on green, so neither the background greys nor red marks add to the
            // sum.
            count += int(c.red() > 150 && c.red() - c.blue() > 80 && c.green() > c.blue() + 20);
        }
    }
    return count;
}

// Saves the current scan as a visit, selects its row and compares the scan with it. The widgets
// are looked up after the step has opened, because hidden ones are not found. The stored visits of
// the key are removed before saving and again at the end.
void saveAndCompareVisitByClicks(WorkspaceState& state, AppShellWindow* shell, Panel* panel,
                                 sc::ScoliosisHandler* handler, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    settle(500);
    auto* key = shownWithTutorialId<QLineEdit>(panel, "tutorial.scoliosis.visitKey");
    auto* table = shownWithTutorialId<QTableWidget>(panel, "tutorial.scoliosis.visitTable");
    QPushButton* save = road::panelButton(panel, "tutorial.scoliosis.visitSaveButton");
    QPushButton* compare = road::panelButton(panel, "tutorial.scoliosis.visitCompareButton");
    if (!key || !table || !save || !compare)
        return fail("the analysis step shows no visit box");
    // A key the panel already holds is kept. An empty one is typed in, and Return commits it as a
    // user would.
    if (key->text().trimmed().isEmpty()) {
        key->setFocus();
        QTest::keyClicks(key, QStringLiteral("P-e2e"));
        QTest::keyClick(key, Qt::Key_Return);
    }
    // Scrolled into view, as the clinician scrolls down to the follow-up box.
    for (QWidget* w = table->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            // The key is brought into view last, so if the two do not fit together it is the key
            // that stays visible.
            scroll->ensureWidgetVisible(compare, 50, 50);
            scroll->ensureWidgetVisible(key, 50, 50);
            break;
        }
    }
    settle(300);
    // Clears what an earlier run may have left under this key, for a run that stops early does not
    // reach the removal at the end. Without this the table could list two visits, and the wait for
    // exactly one row would time out.
    QDir(sc::visitKeyDirectory(key->text().trimmed())).removeRecursively();
    QTest::mouseClick(save, Qt::LeftButton);
    if (!waitUntil([&] { return table->rowCount() == 1 && !handler->visitBusy(); }, 30000))
        return fail("the saved visit is not listed");
    out.visitRows = table->rowCount();
    // The cell's rectangle is in the coordinates of the table's viewport, so the click goes to the
    // viewport and not to the table, whose origin is shifted by the headers. It selects the visit
    // that the compare button acts on.
    const QRect rowRect = table->visualItemRect(table->item(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowRect.center());
    settle(200);
    QTest::mouseClick(compare, Qt::LeftButton);
    // The actor may exist while the comparison is still under way, so the wait also asks for the
    // job to be over before the picture is taken.
    out.overlayShown =
        waitUntil([&] { return handler->compareOverlayActor() != nullptr && !handler->visitBusy(); }, 30000);
    viewport::VtkWidget* view = state.vtkWidget;
    road::viewFromBehind(view);
    settle(500);
    const QImage picture = screenshot(shell, QStringLiteral("3_visit_compared"));
    // The picture is of the whole shell, so the view's corner is mapped into the shell to count in
    // the 3D part alone. Orange elsewhere in the window is left out.
    out.orangePixels = orangePixelsIn(picture, QRect(view->mapTo(shell, QPoint(0, 0)), view->size()));
    // The change itself is not known here, so the text is cut at its first placeholder: a sentence
    // like "Moved %1 mm" would be searched for as "Moved".
    out.compareMessageShown =
        road::panelShows(panel, core::Lang::s("scs_visit_compare_delta").section('%', 0, 0).trimmed());
    QDir(sc::visitKeyDirectory(key->text().trimmed())).removeRecursively();
}

// The final step's build button, then the English report once more: the shell is now the
// working mesh, and the report must still describe the scan as the scan and the shell as the
// shell.
void buildShellAndPrint(WorkspaceState& state, AppShellWindow* shell, Panel* panel, sc::ScoliosisHandler* handler,
                        const QString& folder, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    QPushButton* build = road::panelButton(panel, "tutorial.scoliosis.buildShellButton");
    // The button may stay disabled while a design is being computed, hence the wait of up to a
    // minute.
    if (!build || !waitUntil([&] { return build->isEnabled(); }, 60000))
        return fail("the final step offers no shell build");
    for (QWidget* w = build->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(build);
            break;
        }
    settle(200);
    QTest::mouseClick(build, Qt::LeftButton);
    // Waits for the start first, because "not running" is also true before the build has begun. A
    // build that starts and ends between two polls lets this wait run out without harm, as the
    // outcome is taken from whether the shell is current.
    waitUntil([&] { return handler->shellRunning(); }, 10000);
    waitUntil([&] { return !handler->shellRunning(); }, 120000);
    out.shellBuilt = waitUntil([&] { return handler->shellIsCurrent(); }, 10000);
    if (!out.shellBuilt)
        return fail("the shell was not built");
    settle(500);
    mesh::Mesh* working = fendral::test::workingMesh(state);
    if (!working || !working->polyData)
        return fail("no working mesh after the shell build");
    // Measured on the mesh itself and not taken from the report, so the test has figures of its
    // own to look for. The height is the extent along z.
    out.shellTriangles = working->polyData->GetNumberOfCells();
    double b[6];
    working->polyData->GetBounds(b);
    out.shellHeight = b[5] - b[4];
    screenshot(shell, QStringLiteral("4_shell_built"));
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    settle(300);
    // Not a language but a label for the pictures and pages, so that they do not overwrite those
    // of the first English report.
    out.withShell.language = QStringLiteral("en_shell");
    printByClicks(shell, panel, folder + QStringLiteral("/brace_en_shell.pdf"), out.withShell, out.failures);
}

// Collects the figures the screen shows before printing, so the reports can be held against them.
// The shell is built last, because it takes the scan's place as the working mesh, while the visit
// and the first two reports are about the scan.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath, vtkPolyData* file,
           const QString& folder)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    road::OpenedCase opened;
    if (!road::openScoliosisCase(app, email, scanPath, opened, &why))
        return fail(why);
    WorkspaceState& state = *opened.state;
    sc::ScoliosisHandler* handler = opened.handler;
    Panel* panel = opened.panel;
    if (!road::designedBraceOnFinalStep(state, shell, panel, handler, file, kLift, &why))
        return fail(why);

    // What the screen shows: the Cobb angle on the analysis page, the wall on the final step.
    const QString cobb = QString::number(handler->analysis().mt.cobb, 'f', 1);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), &why))
        return fail(why);
    settle(300);
    // Stored only if the page really shows it, so an empty text means it was not on the screen. An
    // angle of 31.26 is looked for as "31.3°", with a point whatever the language.
    if (road::panelShows(panel, cobb + QStringLiteral("°")))
        out.cobbShown = cobb;
    // The clinician enters the sex on the analysis page, once.
    QComboBox* sex = shownComboWith(panel, core::Lang::s("scg_sex_female"));
    if (!sex)
        return fail("the analysis page shows no sex field");
    sex->setFocus();
    // Goes down the list one key press at a time and stops at the wanted entry or at the last one.
    // The check afterwards tells which of the two it was.
    while (sex->currentText() != core::Lang::s("scg_sex_female") && sex->currentIndex() < sex->count() - 1)
        QTest::keyClick(sex, Qt::Key_Down);
    out.sexEntered = sex->currentText() == core::Lang::s("scg_sex_female");
    settle(300);
    screenshot(shell, QStringLiteral("1_analysis"));
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    settle(500);
    // One strap more on the trim page, by a key on its count: the preview is cut again.
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_trimline"), &why))
        return fail(why);
    settle(500);
    QSpinBox* straps = shownWithTutorialId<QSpinBox>(panel, "tutorial.scoliosis.strapCount");
    if (!straps)
        return fail("the trim page shows no strap count");
    for (QWidget* w = straps->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(straps, 50, 50);
            break;
        }
    }
    settle(200);
    out.strapsBefore = straps->value();
    // The click lands a third of the way across, in the number and away from the arrows at the
    // edge. It gives the field the focus without changing the count, so the Up key accounts for
    // the whole step.
    QTest::mouseClick(straps, Qt::LeftButton, {}, QPoint(straps->width() / 3, straps->height() / 2));
    QTest::keyClick(straps, Qt::Key_Up);
    out.strapsShown = straps->value();
    waitUntil(
        [&] {
            // Idle jobs alone prove nothing, since the recomputation may not have started yet. The
            // design must hold the new count and the results must have one height for each strap,
            // which ties them to this change. After a timeout the slot count is read anyway and
            // the test judges it.
            return handler->design().straps.count == out.strapsShown && !handler->designJobs().running() &&
                   handler->designResults().computed() &&
                   handler->designResults().strapHeights.size() == std::size_t(out.strapsShown);
        },
        60000);
    out.previewSlots = handler->designResults().features.slotCount;
    screenshot(shell, QStringLiteral("1_trim_straps"));
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_final"), &why))
        return fail(why);
    settle(500);
    // The label is searched for in the current language, so this has to come before the loop that
    // switches it.
    QDoubleSpinBox* wall = shownFieldOf(panel, core::Lang::s("scg_wall_thickness"));
    if (!wall)
        return fail("the final step shows no wall thickness");
    out.wallShown = wall->cleanText();
    out.wall = wall->value();
    screenshot(shell, QStringLiteral("1_final"));

    for (const QString& language : {QStringLiteral("tr"), QStringLiteral("en")}) {
        // Switched before the button is pressed, so that form and report are both made in this
        // language. The short settle lets the widgets take up the new texts.
        core::Lang::setPublishedLanguage(language);
        settle(300);
        Printed printed;
        printed.language = language;
        printByClicks(shell, panel, folder + QStringLiteral("/brace_%1.pdf").arg(language), printed, out.failures);
        out.printed.push_back(printed);
        // A failed printing ends the drive, as the following steps would start from an unknown
        // screen.
        if (!out.failures.empty())
            return;
    }
    // Names the file of the second pass, the last one written at this point. It is read before the
    // visit and the shell put other messages on the page.
    out.statusNamesTheFile = road::panelShows(panel, QStringLiteral("brace_en.pdf"));

    saveAndCompareVisitByClicks(state, shell, panel, handler, out);
    buildShellAndPrint(state, shell, panel, handler, folder, out);
    // The published language belongs to the whole process and would otherwise stay English after
    // this drive.
    core::Lang::setPublishedLanguage(QStringLiteral("tr"));
    shell->close();
}

} // namespace

// Writes the scan file itself, so points, triangles and height are known exactly and can be
// searched for in the reports. All the clicking is done in the drive, and the checks run after the
// program has ended.
TEST(ScoliosisReportEndToEnd, TheFinalStepsReportButtonPrintsTheBraceInTurkishAndEnglishAndAVisitComparesInOrange)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // Loaded as STL: the report names the file as it was opened.
    const QString scanPath = files.filePath(QStringLiteral("torso_scan.stl"));
    auto lift = vtkSmartPointer<vtkTransform>::New();
    lift->Translate(kLift.data());
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(sc::fixture::buildTorso(road::sineTorso()));
    filter->SetTransform(lift);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    // STL can hold nothing but triangles. Splitting the faces beforehand makes the cell count of
    // this surface the triangle count of the file, which the report is checked for.
    triangles->SetInputConnection(filter->GetOutputPort());
    triangles->Update();
    vtkSmartPointer<vtkPolyData> scan = triangles->GetOutput();
    auto writer = vtkSmartPointer<vtkSTLWriter>::New();
    writer->SetFileName(scanPath.toStdString().c_str());
    writer->SetInputData(scan);
    writer->SetFileTypeToBinary();
    // Write() returns 1 on success. Without the file there is nothing to open, so the test stops.
    ASSERT_EQ(writer->Write(), 1);
    double bounds[6];
    scan->GetBounds(bounds);
    // The difference of the z bounds, which the lift does not change: 120 to 620 gives "500.0".
    const QString scanHeight = QString::number(bounds[5] - bounds[4], 'f', 1);
    const std::string email = "scoliosis-report-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath, scan, files.path()); }, out.failures));

    // An empty text is contained in any report, so the search for the angle further down would
    // pass without showing anything.
    ASSERT_FALSE(out.cobbShown.isEmpty()) << "the analysis page shows the main thoracic Cobb angle";
    EXPECT_EQ(out.strapsShown, out.strapsBefore + 1) << "the key stepped the strap count";
    EXPECT_EQ(out.previewSlots, 2 * out.strapsShown) << "the preview cuts both slots of every strap";
    EXPECT_TRUE(out.sexEntered);
    // Both entries are read by index below.
    ASSERT_EQ(out.printed.size(), 2u);
    namespace cr = reports::cranialreport;
    for (const Printed& p : out.printed) {
        const bool turkish = p.language == QLatin1String("tr");
        // Takes the number as a copy and puts a decimal comma in it for Turkish, so "32.4" becomes
        // "32,4". In English it stays as it is.
        const auto local = [turkish](QString number) { return turkish ? number.replace('.', ',') : number; };
        EXPECT_TRUE(p.success) << p.language.toStdString();
        EXPECT_GE(p.pages, 2) << p.language.toStdString();
        EXPECT_EQ(p.renderedPages, p.pages);
        EXPECT_TRUE(p.text.contains(local(out.cobbShown)))
            << p.language.toStdString() << ": Cobb " << out.cobbShown.toStdString();
        EXPECT_TRUE(p.text.contains(local(QString::number(out.wall, 'f', 1))))
            << p.language.toStdString() << ": wall " << out.wallShown.toStdString();
        EXPECT_TRUE(p.text.contains(QStringLiteral("Ece Demir")));
        // The brace report's form: no helmet treatment or tape circumference, and the sex the
        // analysis page holds, shown as given.
        EXPECT_TRUE(p.form.opened) << p.language.toStdString();
        EXPECT_TRUE(p.form.titledForTheBrace);
        EXPECT_FALSE(p.form.treatmentShown) << "the brace form asks for no helmet treatment";
        EXPECT_FALSE(p.form.tapeShown) << "the brace form asks for no head circumference";
        EXPECT_FALSE(p.form.sexEditable) << "the sex entered on the analysis page is not asked again";
        EXPECT_EQ(p.form.sexIndex, 1) << "the form shows the analysis page's sex (female)";
        const cr::Lang reportLanguage = turkish ? cr::Lang::Turkish : cr::Lang::English;
        EXPECT_TRUE(p.text.contains(cr::reportText(reportLanguage, "hcr_sex_female")))
            << p.language.toStdString() << ": the report prints that sex in its language";
        // The scan as loaded, with its own figures: not the PLY name it is announced under,
        // nor the shell's counts.
        EXPECT_TRUE(p.text.contains(QStringLiteral("torso_scan.stl"))) << p.language.toStdString();
        EXPECT_FALSE(p.text.contains(QStringLiteral("torso_scan.ply"))) << p.language.toStdString();
        EXPECT_TRUE(p.text.contains(QString::number(scan->GetNumberOfPoints()))) << p.language.toStdString();
        EXPECT_TRUE(p.text.contains(QString::number(scan->GetNumberOfCells()))) << p.language.toStdString();
        EXPECT_TRUE(p.text.contains(local(scanHeight)))
            << p.language.toStdString() << ": height " << scanHeight.toStdString();
        // Translation keys of this report begin with this prefix, so finding it would mean that a
        // key was printed in place of its text.
        EXPECT_FALSE(p.text.contains(QStringLiteral("sco_"))) << "no key is printed";
        // The strap count the trim page shows, with the slots the preview cut for it.
        const QString strapsAndSlots =
            cr::reportCountedText(reportLanguage, "sco_val_straps_n", out.strapsShown).arg(out.strapsShown) +
            QStringLiteral(" · ") +
            cr::reportCountedText(reportLanguage, "sco_val_slots_n", out.previewSlots).arg(out.previewSlots);
        // Count and slots are searched for as one joined phrase. Looking for a bare "4" would
        // succeed almost anywhere in the report.
        EXPECT_TRUE(p.text.contains(strapsAndSlots))
            << p.language.toStdString() << ": " << strapsAndSlots.toStdString();
    }
    EXPECT_EQ(out.printed[1].text.count(cr::reportText(cr::Lang::English, "sco_view_unavailable")), 0)
        << "the four brace views and the two pressure views are pictured";
    EXPECT_TRUE(out.printed[1].text.contains(QStringLiteral("pressure map (back)"), Qt::CaseInsensitive))
        << "the pressure view from behind is titled";
    // No section heading is left alone at the foot of a page: the manufacturing plan's title
    // is never a page's last line.
    const QString planTitle = cr::reportText(cr::Lang::English, "sco_sec_manufacturing");
    // The title must be there at all, or the loop over the pages would pass on a report that lacks
    // the section.
    ASSERT_TRUE(out.printed[1].text.contains(planTitle, Qt::CaseInsensitive));
    // Each page ends in a form feed, so the last piece can be empty. It has no last line and is
    // passed over.
    for (const QString& page : out.printed[1].text.split(QLatin1Char('\f'))) {
        QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The layout text can hold lines made of spaces, which the split keeps because they are
        // not empty. They are dropped to reach the last line that can be seen.
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            EXPECT_FALSE(lines.last().contains(planTitle, Qt::CaseInsensitive)) << lines.last().toStdString();
    }
    EXPECT_TRUE(out.printed[0].text.contains(cr::reportText(cr::Lang::Turkish, "sco_hdr_title")))
        << "the first report is in Turkish";
    EXPECT_TRUE(out.printed[1].text.contains(cr::reportText(cr::Lang::English, "sco_hdr_title")))
        << "the second report is in English";
    EXPECT_TRUE(out.statusNamesTheFile) << "the final step's status line names the written report";
    EXPECT_EQ(out.visitRows, 1);
    EXPECT_TRUE(out.overlayShown);
    // With one pixel in four looked at, 300 hits stand for some 1200 orange pixels on the screen.
    EXPECT_GT(out.orangePixels, 300) << "the earlier scan shows in orange on the screen";
    EXPECT_TRUE(out.compareMessageShown);
    // With the shell built it is the working mesh: the methodology still gives the scan's
    // figures, and the solid model card and the brace height are the shell's own.
    ASSERT_TRUE(out.shellBuilt);
    // Runs of spaces and line breaks become single spaces, so a phrase that the layout pads or
    // wraps can still be found whole.
    const QString built = out.withShell.text.simplified();
    EXPECT_TRUE(out.withShell.success);
    EXPECT_TRUE(built.contains(QStringLiteral("torso_scan.stl")));
    // The unit is part of the search, so the same digits elsewhere in the report do not count.
    EXPECT_TRUE(built.contains(QString::number(scan->GetNumberOfPoints()) + QStringLiteral(" points")))
        << "the methodology names the scan's points, not the shell's";
    EXPECT_TRUE(
        built.contains(QString::number(scan->GetNumberOfCells()) + QStringLiteral(" triangles, height ") + scanHeight))
        << "the scan's triangles and height";
    // The scan's own triangle count is checked just above, so the report has to carry both
    // figures, each with its word.
    EXPECT_TRUE(built.contains(QString::number(out.shellTriangles) + QStringLiteral(" triangles")))
        << "the solid model card counts the shell's " << out.shellTriangles << " triangles";
    EXPECT_TRUE(built.contains(QString::number(out.shellHeight, 'f', 1)))
        << "the brace height is the shell's " << out.shellHeight;
    EXPECT_TRUE(built.contains(cr::reportText(cr::Lang::English, "sco_mc_watertight"), Qt::CaseInsensitive))
        << "the built shell is reported as a closed solid";
    std::cout << "wall shown: " << out.wallShown.toStdString() << ", Cobb shown: " << out.cobbShown.toStdString()
              << ", orange pixels: " << out.orangePixels << "\n";
}

} // namespace scoliosis_report_e2e
