// A clinician designs a helmet. On the assembly step's Hinge tab they press Preview: the hinge
// line and its slit pattern appear beside the left ear of the cropped band; Apply cuts the pattern through
// the shell (the working mesh changes, the page says so and its progress bar is gone). On the
// flatten step they press Generate Template: the inner surface of the volumised shell is
// unrolled and the template shows on the page with its summary; Save PNG writes it through
// the file dialog. Clicks are real events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/hinge/HingeTestMeshes.h"
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HsdFlattenTool.h"
#include "ui/panels/HsdHingeTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <string>
#include <vector>

namespace helmet_pages_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

using fendral::test::kHelmetProduct;

// Gives this suite's pictures a common prefix, so that "1_hinge_page" is taken under the name
// "helmet_pages_e2e_1_hinge_page". The number in front keeps the names in the order of the run.
QImage helmetScreenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("helmet_pages_e2e_") + QLatin1String(name));
}

// How far the screen differs from the picture where the picture has ink (its outline and
// caption, not its white or pale fill): the mean pixel distance over those pixels with the
// picture's top left at topLeft, the best of the placements up to 2 pixels off.
double inkMismatch(const QImage& screen, const QImage& picture, const QPoint& topLeft)
{
    const QRgb white = qRgb(255, 255, 255);
    // Stays at 1e9 when no ink pixel falls on the screen in any placement, for example with an
    // empty picture, so that the caller's upper limit fails.
    double best = 1e9;
    // The caller finds topLeft with integer halves, which can be a pixel off, and thin lines one
    // pixel off would already count as a mismatch. For topLeft (100, 50) the search covers x from
    // 98 to 102 and y from 48 to 52, 25 placements in all.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            double sum = 0.0;
            int count = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb ink = picture.pixel(x, y);
                    const QPoint at = topLeft + QPoint(x + dx, y + dy);
                    // Skips white and pale pixels, since a blank page would match those as well
                    // and pull the mean down. Pixels that land outside the screen picture are
                    // skipped too, so the count can differ between placements; comparing means and
                    // not sums allows for that.
                    if (fendral::test::pixelDistance(ink, white) < 60.0 || !screen.rect().contains(at))
                        continue;
                    sum += fendral::test::pixelDistance(ink, screen.pixel(at));
                    ++count;
                }
            }
            // Avoids dividing by zero for a placement in which no ink pixel was compared.
            if (count > 0)
                best = std::min(best, sum / count);
        }
    }
    return best;
}

// Filled by driveHinge and judged after the run. Left at their defaults the values fail: the flags
// are false, the changed shares are 0, and 0 cells after is not more than 0 cells before.
struct HingeOutcome {
    std::vector<std::string> failures;
    QString previewStatus;
    QString appliedStatus;
    bool barHiddenAfterApply = false;
    bool buttonsEnabledAfterApply = false;
    vtkIdType cellsBefore = 0;
    vtkIdType cellsAfter = 0;
    double viewChangedByPreview = 0.0;
    double viewChangedByCut = 0.0;
    double statusChangedOnScreen = 0.0;
};

// Looks at the band's left side (-x), where the hinge goes.
void lookAtTheLeftSide(WorkspaceState& state)
{
    viewport::VtkWidget* view = state.vtkWidget;
    vtkRenderer* renderer = view->mainRenderingHandler()->renderer();
    // GetBounds fills in the order xmin, xmax, ymin, ymax, zmin, zmax, so each neighbouring pair
    // averages to the centre on that axis.
    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    const double centre[3] = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(centre);
    // The camera differs from the focal point in x alone, so it looks level along +x at the left
    // side. For a band from -80 to 100 in x, the centre is 10 and the camera stands at -440.
    camera->SetPosition(centre[0] - 450.0, centre[1], centre[2]);
    // The view direction runs along x, so z can serve as the up direction; an up vector parallel
    // to the view direction would leave the camera's roll undefined.
    camera->SetViewUp(0.0, 0.0, 1.0);
    // Moving the camera does not move the near and far planes with it. Without this reset the band
    // could be clipped away at the new distance.
    renderer->ResetCameraClippingRange();
    view->renderWindow()->Render();
}

// The hinge page is the Hinge tab of the assembly step: a click on the step's bubble, then on
// the tab.
ui::HsdHingeTool* showHingePage(QWidget* window, WorkspaceState& state, std::string* why)
{
    // The click helper gets why passed on, so that driveHinge can report the reason when there is
    // no page.
    auto* assembly =
        fendral::test::clickStepPage<ui::HelmetAssemblyTool>(window, state, QStringLiteral("hsd_assembly"), why);
    if (!assembly)
        return nullptr;
    QTabBar* tabs = assembly->tabs()->tabBar();
    // The tab is found by its page and not by a fixed number, so reordering the tabs does not
    // break the test. indexOf gives -1 when the page is not among them.
    const int hinge = assembly->tabs()->indexOf(assembly->hingePage());
    if (hinge < 0) {
        *why = "the assembly page has no Hinge tab";
        return nullptr;
    }
    // tabRect is in the tab bar's own coordinates, which is also what mouseClick expects for the
    // widget it is given. Clicking exercises the same path as a user, unlike setting the current
    // index.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(hinge).center());
    ui::HsdHingeTool* page = assembly->hingePage();
    if (!waitUntil([&] { return page->isVisible(); }, 30000)) {
        *why = "the Hinge tab did not show the hinge page";
        return nullptr;
    }
    return page;
}

// Takes a picture before Preview, after Preview and after Apply, and compares neighbours, so that
// each change is credited to the button that caused it. An unexpected answer to Preview ends the
// run, because Apply depends on it.
void driveHinge(ApplicationManager& app, HingeOutcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    ui::HsdHingeTool* page = showHingePage(shell, state, &why);
    if (!page)
        return fail(why);
    // The camera has to move before the idle picture; otherwise the turn of the view would be
    // counted as a change made by the preview.
    lookAtTheLeftSide(state);
    settle(300);
    const QImage idle = helmetScreenshot(shell, "1_hinge_page");
    // Both rectangles are worked out once and reused on the later pictures, which holds as long as
    // the window and its layout stay where they are.
    const QRect view = fendral::test::deviceRectIn(idle, state.vtkWidget);
    const QRect status = fendral::test::deviceRectIn(idle, page->statusLabel());
    out.cellsBefore = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();

    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    const QString previewReady = core::Lang::s("hsd_hinge_status_preview_ready");
    // Any text other than the request to draw ends the wait, error messages included, so that a
    // refusal is reported with its own words and not as a timeout.
    waitUntil([&] { return page->statusLabel()->text() != core::Lang::s("hsd_hinge_status_draw"); }, 20000);
    out.previewStatus = page->statusLabel()->text();
    if (out.previewStatus != previewReady)
        return fail("Preview answered: " + out.previewStatus.toStdString());
    settle(500);
    const QImage previewed = helmetScreenshot(shell, "2_hinge_preview");
    out.viewChangedByPreview = fendral::test::changedShare(idle, previewed, view);
    out.statusChangedOnScreen = fendral::test::changedShare(idle, previewed, status);

    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    const QString applied = core::Lang::s("hsd_hinge_status_applied");
    waitUntil(
        [&] {
            // Right after the click the label may still show the preview's answer, and during the
            // cut it says that it is applying. Both must be past and the bar hidden; without the
            // first condition the wait could end before the cut has begun.
            const QString text = page->statusLabel()->text();
            return text != previewReady && text != core::Lang::s("hsd_hinge_status_applying") &&
                   page->progressBar()->isHidden();
        },
        120000);
    out.appliedStatus = page->statusLabel()->text();
    // isHidden tells whether the bar itself was hidden. Not being visible would also be true if
    // merely a parent of the bar were hidden.
    out.barHiddenAfterApply = page->progressBar()->isHidden();
    out.buttonsEnabledAfterApply = page->applyButton()->isEnabled() && page->previewButton()->isEnabled();
    // The working mesh is looked up anew, so a mesh that Apply put in place of the old one is the
    // one counted.
    out.cellsAfter = fendral::test::workingMesh(state)->polyData->GetNumberOfCells();
    settle(800);
    const QImage cut = helmetScreenshot(shell, "3_hinge_applied");
    // Compared with the preview picture and not the idle one, so that the preview's lines alone
    // cannot satisfy the check on the cut.
    out.viewChangedByCut = fendral::test::changedShare(previewed, cut, view);
    shell->close();
}

// Filled by driveFlatten. mismatchBefore is the control for mismatchShown: the same template is
// compared with the page as it looked before Generate.
struct FlattenOutcome {
    std::vector<std::string> failures;
    QString readyStatus;
    QString savedStatus;
    QString summary;
    bool saveEnabled = false;
    bool generateEnabled = false;
    bool pixmapShown = false;
    double mismatchShown = 0.0;
    double mismatchBefore = 0.0;
    bool dialogAnswered = false;
    bool fileWritten = false;
    QSize savedSize;
    int savedDotsPerMetre = 0;
    // A second run.
    bool progressShownWhileRunning = false;
    bool progressGoneAfterRun = false;
    QString secondStatus;
};

// Generates a template, saves it, reads the file back and generates once more. The second run
// comes after saving, when the status no longer reads ready, so a ready status at the end must
// come from that run.
void driveFlatten(ApplicationManager& app, FlattenOutcome& out, const std::string& email, const QString& scanPath,
                  const QString& templatePath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHelmetProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* page = fendral::test::showStepPage<ui::HsdFlattenTool>(shell, state, QStringLiteral("hsd_flatten"), &why);
    if (!page)
        return fail(why);
    settle(300);
    // Kept to show that the template's ink was not on the screen before Generate was pressed.
    const QImage empty = helmetScreenshot(shell, "4_flatten_page");

    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    const QString ready = core::Lang::s("hsd_flatten_status_ready");
    const QString busy = core::Lang::s("hsd_flatten_busy");
    waitUntil(
        [&] {
            // An empty or busy text means there is no answer yet. Generate must be enabled as
            // well, since that state is recorded right after the wait.
            const QString text = page->statusLabel()->text();
            return !text.isEmpty() && text != busy && page->generateButton()->isEnabled();
        },
        180000);
    out.readyStatus = page->statusLabel()->text();
    // A hidden label counts as no summary, even if it holds text, and then fails the check that
    // the summary is not empty.
    out.summary = page->summaryLabel()->isVisible() ? page->summaryLabel()->text() : QString();
    out.saveEnabled = page->saveButton()->isEnabled();
    out.generateEnabled = page->generateButton()->isEnabled();
    out.pixmapShown = !page->previewLabel()->pixmap().isNull();
    if (out.readyStatus != ready)
        return fail("Generate answered: " + out.readyStatus.toStdString());
    settle(500);
    const QImage shown = helmetScreenshot(shell, "5_flatten_template");
    // The label shows the scaled template centred in it.
    const QImage scaled = page->previewLabel()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect label = fendral::test::deviceRectIn(shown, page->previewLabel());
    // A label centred at (400, 300) with a template of 200 by 100 gives (300, 250). The result can
    // be a pixel off for odd sizes, which inkMismatch makes up for.
    const QPoint topLeft = label.center() - QPoint(scaled.width() / 2, scaled.height() / 2);
    out.mismatchShown = inkMismatch(shown, scaled, topLeft);
    out.mismatchBefore = inkMismatch(empty, scaled, topLeft);

    // The answer is arranged before the click, because a file dialog that runs its own event loop
    // would hold up the click until someone answers it.
    fendral::test::answerNextFileDialog(templatePath, QString(), &out.dialogAnswered, 20000);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    waitUntil([&] { return page->statusLabel()->text() != ready; }, 20000);
    out.savedStatus = page->statusLabel()->text();
    // Reading the file back shows that it is a decodable picture and not merely present. If it
    // cannot be read, the image is null and its size and resolution are 0, which fails the later
    // checks.
    QImageReader reader(templatePath);
    const QImage saved = reader.read();
    out.fileWritten = !saved.isNull();
    out.savedSize = saved.size();
    out.savedDotsPerMetre = saved.dotsPerMeterX();
    helmetScreenshot(shell, "6_flatten_saved");

    // Generate again: while it runs the page shows the progress and Cancel, afterwards neither.
    QTest::mouseClick(page->generateButton(), Qt::LeftButton);
    // Read straight after the click with no wait, as a short run could be over before a wait
    // looked. The page therefore has to show both while it handles the click.
    out.progressShownWhileRunning = page->progressBar()->isVisible() && page->cancelButton()->isVisible();
    waitUntil([&] { return page->generateButton()->isEnabled(); }, 60000);
    out.progressGoneAfterRun = !page->progressBar()->isVisible() && !page->cancelButton()->isVisible();
    out.secondStatus = page->statusLabel()->text();
    settle(300);
    helmetScreenshot(shell, "7_flatten_second_run");
    shell->close();
}

} // namespace

// Runs driveHinge on a generated band and judges the outcome afterwards, from the status texts,
// the mesh's cell count and the screen.
TEST(HelmetPagesEndToEnd, HingePreviewThenApplyCutsTheBandAndThePageSaysSo)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    test::HingeBandShape shape;
    shape.noiseMm = 0.2;
    shape.holeEvery = 997;
    const std::string email = "helmet-hinge-e2e@clinic.test";
    HingeOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("helmet_band.ply"), test::hingeBand(shape), email,
        [&](ApplicationManager& app, const QString& scanPath) { driveHinge(app, out, email, scanPath); },
        out.failures));

    EXPECT_EQ(out.previewStatus, core::Lang::s("hsd_hinge_status_preview_ready"));
    EXPECT_GT(out.statusChangedOnScreen, 0.01) << "the new status text reaches the screen";
    // Thin dashed lines and small arcs over a 1.5 megapixel view: a still view changes nothing.
    EXPECT_GT(out.viewChangedByPreview, 0.001) << "the line and its pattern show in the view";
    EXPECT_EQ(out.appliedStatus, core::Lang::s("hsd_hinge_status_applied"));
    EXPECT_TRUE(out.barHiddenAfterApply);
    EXPECT_TRUE(out.buttonsEnabledAfterApply);
    EXPECT_GT(out.cellsAfter, out.cellsBefore) << "the slits and holes are cut into a refined band";
    // On a view of 1.5 megapixels this share is 3000 changed pixels, twice what the preview has to
    // reach.
    EXPECT_GT(out.viewChangedByCut, 0.002) << "the cut band shows in the view";
}

TEST(HelmetPagesEndToEnd, FlattenGeneratesTheTemplateShowsItAndSavesIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    auto shell = corpus::helmetShell(100.0, 94.0, 12, 48);
    corpus::addScanNoise(shell, 0.2, 0.2, 61u);
    // Lies in the temporary directory, so the saved template is removed together with the scan
    // when the test ends.
    const QString templatePath = files.filePath(QStringLiteral("template.png"));
    const std::string email = "helmet-flatten-e2e@clinic.test";
    FlattenOutcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("helmet_shell.ply"), shell, email,
        [&](ApplicationManager& app, const QString& scanPath) {
            driveFlatten(app, out, email, scanPath, templatePath);
        },
        out.failures));

    EXPECT_EQ(out.readyStatus, core::Lang::s("hsd_flatten_status_ready"));
    EXPECT_TRUE(out.pixmapShown);
    EXPECT_TRUE(out.saveEnabled);
    EXPECT_TRUE(out.generateEnabled);
    EXPECT_FALSE(out.summary.isEmpty());
    // A leftover "%1" would mean that the summary's format text was shown without its values
    // filled in.
    EXPECT_FALSE(out.summary.contains(QStringLiteral("%1"))) << out.summary.toStdString();
    EXPECT_LT(out.mismatchShown, 25.0) << "the template's outline and caption reach the screen";
    // The gap between the two limits, 25 and 60, keeps a page that merely resembles the template
    // from passing both checks.
    EXPECT_GT(out.mismatchBefore, 60.0) << "and were not there before";
    EXPECT_TRUE(out.dialogAnswered);
    EXPECT_EQ(out.savedStatus, core::Lang::s("hsd_flatten_status_saved"));
    EXPECT_TRUE(out.fileWritten);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, and PNG stores whole dots
    // per metre, hence the small tolerance.
    EXPECT_NEAR(out.savedDotsPerMetre, 11811, 2) << "300 DPI recorded";
    // At 300 DPI, 1000 pixels are about 85 mm, so a template shrunk to the size of the page's
    // preview would be likely to fail here.
    EXPECT_GT(out.savedSize.width(), 1000) << "a 1:1 template of a head-sized shell at 300 DPI";
    EXPECT_TRUE(out.progressShownWhileRunning) << "progress and Cancel show while the template is made";
    EXPECT_TRUE(out.progressGoneAfterRun);
    EXPECT_EQ(out.secondStatus, core::Lang::s("hsd_flatten_status_ready"));
}

} // namespace helmet_pages_e2e
