// A clinician documents a head scan in the running program: the photo step renders the
// missing views as it opens, a row of the photo list is picked and retaken by a click on
// the card, and nothing is uploaded until the clinician leaves the step; then a second
// scan is added to the comparison step from a file, and the step's report menu prints the
// single-scan report (patient form and save dialog answered). Pictures come from the X screen.
#include "CompareScreen.h"
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/clinical/ReportTexts.h"
#include "support/PdfReading.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "ui/components/FocusedPhotoCard.h"
#include "ui/components/PhotoListWidget.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "workspace/GlobalContext.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <set>

namespace head_capture_compare_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

const QString kHeadProduct = QStringLiteral("Zazo Duroda Zezezozi");

// Every picture of this test gets the same file prefix. The grabbed image is also returned,
// because drive() counts colours in one of them.
QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("head_capture_e2e_") + QLatin1String(name));
}

using fendral::test::coloursOnScreen;

// Both scans of the test are built here with the same arguments except dx, so the second one
// differs from the first by its place along x: 0.0 for the working scan, 30.0 for the added one.
vtkSmartPointer<vtkPolyData> headScan(double dx)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70, 90, 75, 40, 64);
    corpus::addScanNoise(head, 0.2, 0.3, 11);
    vtkPoints* points = head->GetPoints();
    // The points are moved in place, x only, after the noise has been added.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return head;
}

// drive() fills this while the program runs and the test body checks it after the program has
// ended, so it holds plain values and no widgets or meshes. drive() may stop halfway; the starting
// numbers are chosen so that a count never reached fails its check.
struct Outcome {
    std::vector<std::string> failures;
    QStringList autoCaptured;
    int topVersionBefore = 0;
    int topVersionAfter = 0;
    bool cardShowedTop = false;
    int cardColours = 0;
    // -1 is no possible count. With 0 here, a run that stopped early would look like the expected
    // "nothing uploaded".
    int uploadsWithPicturesBeforeLeaving = -1;
    int uploadsWithPicturesAfterLeaving = -1;
    int compareScansAtEntry = 0;
    QStringList compareRows;
    // Stays this far off when the second scan never loads, so the check against 0 within 0.5
    // cannot pass by accident.
    double secondScanCentreX = 1e9;
    QStringList singleReportFiles; // as the progress dialog lists them
    QString singleReportText;
    QString photographsHeading; // the report's heading of its photographs, in the report's language
    QString footerMismatches; // of both PDFs: pages whose footer does not count the PDF's pages
    int singleReportImages = 0;
    QStringList manualPhotos; // on the photo page after the clicks
    QStringList workingScanPhotos; // of the working scan on the comparison page
    QStringList workingScanViews;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath,
           const QString& secondPath)
{
    // Returns nothing, so "return fail(...)" both records the reason and leaves drive().
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kHeadProduct, scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = state.context->eventBus;
    int uploadsWithPictures = 0;
    // Subscribed before the photo step opens, so an upload sent while the views are being rendered
    // would be counted too.
    const auto uploads = bus->subscribe<core::CranialImagesUploadRequestedEvent>(
        [&uploadsWithPictures](core::CranialImagesUploadRequestedEvent& e) {
            // Counts requests, not pictures: one request with five views and a photograph adds 1,
            // and a request with both lists empty adds nothing.
            if (!e.images.isEmpty() || !e.manualImages.isEmpty())
                ++uploadsWithPictures;
        },
        core::SubscriptionLifetime::Application);

    ui::CranialPhotoCaptureTool* page = fendral::test::openPhotoStep(shell, state, &why);
    if (!page)
        return fail(why);
    const QStringList poses = ui::CranialPhotoCaptureTool::poseKeys();
    // Collected in the order of poseKeys(), because the test compares the two lists element by
    // element.
    for (const QString& key : poses) {
        if (page->hasImage(key))
            out.autoCaptured << key;
    }
    settle(500);
    screenshot(shell, "1_photo_page");

    // Pick the top view in the list, then retake it with the card's button.
    ui::PhotoListWidget* list = page->photoList();
    QListWidget* rows = list->list();
    // The row is taken by position and not by name; the wait for the slot key "top" below shows
    // whether it was the right one. The rectangle is in viewport coordinates, so the click goes to
    // the viewport and not to the list.
    const QRect topRow = rows->visualItemRect(rows->item(4));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, topRow.center());
    out.cardShowedTop = waitUntil([&] { return page->focusedCard()->slotKey() == QLatin1String("top"); }, 30000);
    // Read before the button is pressed, since the retake is recognised only by the version going
    // up, for example from 1 to 2.
    out.topVersionBefore = page->imageVersion("top");
    QTest::mouseClick(page->focusedCard()->captureButton(), Qt::LeftButton);
    waitUntil([&] { return page->imageVersion("top") > out.topVersionBefore; }, 30000);
    out.topVersionAfter = page->imageVersion("top");
    settle(500);
    const QImage withPicture = screenshot(shell, "2_top_retaken");
    QLabel* picture = nullptr;
    for (QLabel* label : page->focusedCard()->findChildren<QLabel*>()) {
        // The card's picture is told from its other labels by its size alone. Should several
        // labels match, the last one is used, and a change of the picture's size on the card needs
        // the same change here.
        if (label->size() == QSize(160, 160))
            picture = label;
    }
    out.cardColours = coloursOnScreen(withPicture, shell, picture);

    // A photograph from disk on the manual tab: the page asks for its file and its name.
    const QString photoPath = QFileInfo(secondPath).absolutePath() + QStringLiteral("/occiput.png");
    // One flat colour is enough, as only the photograph's name and its presence are checked later.
    // The file lies beside the second scan, in the test's temporary folder.
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(190, 120, 80));
    photo.save(photoPath);
    if (!fendral::test::addManualPhotoByClicks(page, photoPath, QStringLiteral("Occiput"), &why))
        return fail(why);
    out.manualPhotos = page->manualPhotos().keys();
    settle(3000); // longer than the slicer-result save waits: still nothing may leave
    out.uploadsWithPicturesBeforeLeaving = uploadsWithPictures;

    if (!fendral::test::clickStep(state, shell, QStringLiteral("head_compare"), &why))
        return fail(why);
    // Read straight after the step change with no further wait, so the upload request must have
    // been sent by the time clickStep returns.
    out.uploadsWithPicturesAfterLeaving = uploadsWithPictures;
    auto* comparePage = shell->findChild<reports::HeadCompareStepTool*>();
    reports::ModelCompareWorkspace* compare = comparePage ? comparePage->compareWorkspace() : nullptr;
    // A missing page, a hidden workspace and a wrong number of scans all end here; the code below
    // indexes the first loaded scan without asking again.
    if (!compare || !waitUntil([&] { return compare->isVisible() && compare->loadedScanCount() == 1; }, 30000))
        return fail("the comparison page does not show the working scan");
    out.compareScansAtEntry = compare->loadedScanCount();
    settle(500);
    // Looked up by scan id before the second scan is added, while the working scan is the only one
    // loaded.
    out.workingScanPhotos = compare->scanData().find(compare->loadedScans()[0].scanId)->photos.keys();
    out.workingScanViews = compare->scanData().find(compare->loadedScans()[0].scanId)->views.keys();
    bool answered = false;
    // Set up before the button is pressed: a modal file dialog keeps the click from returning
    // until it is answered.
    fendral::test::answerNextFileDialog(secondPath, QString(), &answered);
    QTest::mouseClick(compare->addScanButton(), Qt::LeftButton);
    // The result is not checked here. If the scan does not arrive, the list stays too short and
    // the test's row count fails.
    waitUntil([&] { return compare->loadedScanCount() == 2; }, 20000);
    for (int i = 0; i < compare->scanList()->count(); ++i)
        out.compareRows << compare->scanList()->item(i)->text();
    if (compare->loadedScanCount() == 2) {
        double bounds[6];
        // The bounds come as x min, x max and so on. A box from -40 to 100 would give 30, the
        // offset written into the file; a centred one from -70 to 70 gives 0.
        compare->loadedScans()[1].mesh->GetBounds(bounds);
        out.secondScanCentreX = 0.5 * (bounds[0] + bounds[1]);
    }
    settle(500);
    screenshot(shell, "3_two_scans_compared");

    // The step's report menu: the single-scan report of the A panel, the working scan.
    const QString pdf = QFileInfo(secondPath).absolutePath() + QStringLiteral("/single.pdf");
    fendral::test::answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf, QStringLiteral("head_capture_e2e_4"));
    // The pre-check shows only when it has a warning; then the report is made anyway.
    QPointer<QTimer> precheck = new QTimer(qApp);
    // Polls because the dialog may never come, so nothing can wait for it. The timer stops before
    // the click, or it could fire again while the click is still being handled.
    QObject::connect(precheck, &QTimer::timeout, precheck, [precheck]() {
        if (QWidget* check = fendral::test::shownTopLevel("cranialReportPreflightDialog", 0)) {
            precheck->stop();
            QTest::mouseClick(check->findChild<QPushButton*>("pfPrimary"), Qt::LeftButton);
        }
    });
    precheck->start(100);
    QMenu* menu = comparePage->reportMenu();
    // Scheduled before the report button is pressed, because an open menu can hold that click
    // until it closes. The timer then runs inside the menu's own event loop and picks the entry
    // there.
    QTimer::singleShot(300, [menu]() {
        waitUntil([menu] { return menu->isVisible(); }, 5000);
        // value(0) gives null for an empty menu, where an index would fail.
        QAction* single = menu->actions().value(0);
        if (menu->isVisible() && single)
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(single).center());
    });
    auto* reportButton = comparePage->findChild<QToolButton*>("tutorial.headCompare.exportPdfButton");
    if (!reportButton)
        return fail("the comparison step has no report button");
    QTest::mouseClick(reportButton, Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 120000);
    // Without a warning the timer is still polling at this point, so it is removed here.
    if (precheck)
        precheck->deleteLater();
    if (progress && progress->isFinalState()) {
        screenshot(shell, "5_single_report_written");
        // The first line of the state text is not a file name, so it is dropped: three lines leave
        // two files. The text is read before the dialog is closed.
        out.singleReportFiles = progress->stateText().split(QLatin1Char('\n')).mid(1);
        progress->closeButton()->click();
        // The final "-" sends the text to standard output instead of a file.
        out.singleReportText = fendral::test::commandOutput(QStringLiteral("pdftotext"),
                                                            {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        out.photographsHeading =
            reports::cranialreport::reportText(reports::cranialreport::currentLang(), "csr_photographs");
        // pdfimages prints two heading lines and then one line per picture, so 8 lines mean 6
        // pictures. Empty output would give -2, which max turns into 0.
        out.singleReportImages =
            std::max<int>(0, fendral::test::commandOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .size() -
                                 2);
        // The pattern finds every PDF of the report whose name starts like the one chosen in the
        // save dialog.
        for (const QString& name : QDir(QFileInfo(pdf).absolutePath()).entryList({QStringLiteral("single*.pdf")}))
            out.footerMismatches +=
                fendral::test::pageFooterMismatches(QFileInfo(pdf).absolutePath() + QLatin1Char('/') + name);
    }
    bus->unsubscribe(uploads);
    shell->close();
}

} // namespace

TEST(HeadCaptureCompareEndToEnd, PhotosAreTakenByClicksUploadedOnlyOnLeavingAndASecondScanIsCompared)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString secondPath = files.filePath(QStringLiteral("head_visit2.ply"));
    // Written before the program starts, as drive() only passes its path to the file dialog. The
    // first scan is handed over as a mesh instead.
    ASSERT_TRUE(fendral::test::writeScanFile(headScan(30.0), secondPath));
    const std::string email = "head-capture-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("head_visit1.ply"), headScan(0.0), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath, secondPath); },
        out.failures));
    EXPECT_EQ(out.autoCaptured, ui::CranialPhotoCaptureTool::poseKeys()) << "every pose is rendered as the page opens";
    EXPECT_TRUE(out.cardShowedTop) << "clicking the top row shows it on the card";
    EXPECT_GE(out.topVersionBefore, 1);
    EXPECT_EQ(out.topVersionAfter, out.topVersionBefore + 1) << "the card's button retook the top view";
    EXPECT_GT(out.cardColours, 20) << "the card shows the rendered head on the X screen";
    EXPECT_EQ(out.uploadsWithPicturesBeforeLeaving, 0) << "no picture leaves without the clinician's action";
    EXPECT_EQ(out.uploadsWithPicturesAfterLeaving, 1) << "leaving the step saves the pictures once";
    EXPECT_EQ(out.compareScansAtEntry, 1);
    // Stops the test here, since the next check reads the second row.
    ASSERT_EQ(out.compareRows.size(), 2);
    EXPECT_TRUE(out.compareRows[1].contains("head_visit2.ply")) << out.compareRows[1].toStdString();
    EXPECT_NEAR(out.secondScanCentreX, 0.0, 0.5) << "the added scan is centred like the working scan";
    EXPECT_EQ(out.singleReportFiles.size(), 2) << "the clinician's and the parents' PDF";
    EXPECT_TRUE(out.singleReportText.contains("Ada Kaya")) << out.singleReportText.left(800).toStdString();
    // The photo page's pictures of the working scan reach its report: its five captured views
    // and the photograph picked from disk, under its name.
    EXPECT_EQ(out.manualPhotos, QStringList{"Occiput"});
    EXPECT_EQ(out.workingScanPhotos, QStringList{"Occiput"});
    QStringList poses = ui::CranialPhotoCaptureTool::poseKeys();
    // The stored views are compared in sorted key order, so the pose list is sorted to match.
    poses.sort();
    EXPECT_EQ(out.workingScanViews, poses);
    // Headings and captions are printed in capitals.
    EXPECT_TRUE(out.singleReportText.contains(out.photographsHeading, Qt::CaseInsensitive))
        << out.singleReportText.toStdString();
    EXPECT_TRUE(out.singleReportText.contains("Occiput", Qt::CaseInsensitive));
    // Five views and one photograph make six; a report with further pictures passes too.
    EXPECT_GE(out.singleReportImages, 6);
    EXPECT_EQ(out.footerMismatches.toStdString(), "");
}

} // namespace head_capture_compare_e2e
