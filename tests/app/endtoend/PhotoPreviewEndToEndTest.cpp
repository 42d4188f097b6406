// A clinician looks at a photo of the head-scan file large: the photo step renders the front
// view, the view is attached on the manual tab through the add button's file and name
// questions, a double click on its row opens the preview over the dimmed window, and Escape
// or a click on the dimmed backdrop brings the page back. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>

#include <functional>
#include <set>

namespace photo_preview_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

const QString kPreviewHeadProduct = QStringLiteral("Zazo Duroda Zezezozi");
// Used at both ends: typed as the answer to the name question, then expected as the text of the
// manual row and as the preview's title.
const QString kPhotoName = QStringLiteral("Front view at visit");

// What the X screen showed while the preview was open.
struct PreviewOnScreen {
    // Stays false when no preview became the active modal widget before the wait ran out; the
    // other fields then keep their defaults as well.
    bool opened = false;
    QString title;
    QRect geometry;
    // Count of different pixel values inside the painted photo. A blank or single-coloured area
    // gives 1, so a larger count shows that a real picture was drawn.
    int photoColours = 0;
    QRgb corner = 0;
    int cardBrightness = 0;
};

struct PreviewOutcome {
    // Shared by two writers: drive() adds its reason here, and runOnNoisyHead() gets the same
    // vector to pass on to the program runner.
    std::vector<std::string> failures;
    bool fileAnswered = false;
    bool nameAnswered = false;
    QStringList manualRows;
    // The shell's geometry, taken before the first double click so that it can be compared with
    // the preview's own.
    QRect windowGeometry;
    PreviewOnScreen first;
    PreviewOnScreen second;
    bool firstClosed = false;
    bool secondClosed = false;
    QRgb cornerBefore = 0;
    QRgb cornerAfter = 0;
};

// Takes the largest of red, green and blue and ignores alpha: a pixel of (40, 90, 60) gives 90.
// This lets the dimming and card checks compare single numbers.
int brightestChannel(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

int distinctColours(const QImage& picture, const QRect& area)
{
    std::set<QRgb> colours;
    // Clipping keeps every pixel() call inside the picture. An area wholly outside it, or an empty
    // picture, leaves an empty rectangle, the loops do not run and the result is 0.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// The rectangle of a QML item in the dialog, in the dialog's device pixels.
QRect deviceRectOf(ui::CranialPhotoPreviewDialog* dialog, QQuickItem* item, const QSizeF& size)
{
    const double ratio = dialog->devicePixelRatioF();
    // Centres `size` inside the item: a 200x300 picture in a 400x300 item starts 100 to the right
    // of the item's left edge. Passing the item's own size makes the offset zero and yields the
    // whole item.
    const QPointF topLeft =
        item->mapToScene(QPointF((item->width() - size.width()) / 2.0, (item->height() - size.height()) / 2.0));
    // Scene coordinates are those of the QQuickWidget, so its position within the dialog has to be
    // added before scaling.
    const QPoint inDialog = dialog->view()->mapTo(dialog, topLeft.toPoint());
    // Logical units become device pixels, as the screen picture is indexed in those: at a ratio of
    // 1.5, the point (10, 20) becomes (15, 30).
    return QRect(inDialog * ratio, size.toSize() * ratio);
}

// Inspects the open preview on the X screen, then closes it with `close`.
// The corner of the window: outside the preview's card, which keeps a margin all round.
const QPoint kCornerProbe(12, 12);

// Returns at once and leaves the work to a timer, so it has to be called before the double click
// that opens the preview. `seen` is held by reference and `artefact` as a bare pointer, so both
// must live until the timer has run; `close` is copied.
void inspectThenClose(PreviewOnScreen& seen, const char* artefact,
                      const std::function<void(ui::CranialPhotoPreviewDialog*)>& close)
{
    QTimer::singleShot(0, [&seen, artefact, close]() {
        // A QPointer turns null if the dialog is destroyed while the waits below let events run,
        // where a plain pointer would dangle.
        QPointer<ui::CranialPhotoPreviewDialog> dialog;
        waitUntil(
            [&] {
                // Another kind of modal widget casts to null, so the wait goes on until the
                // preview itself is the active one.
                dialog = qobject_cast<ui::CranialPhotoPreviewDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible();
            },
            30000);
        if (!dialog)
            return;
        seen.opened = true;
        seen.title = dialog->title();
        seen.geometry = dialog->geometry();
        QQuickItem* root = dialog->view()->rootObject();
        // Both items are looked up by objectName in the QML tree. If the root or either item is
        // absent, the pixel fields keep their zeros, and the checks on colour count and card
        // brightness fail.
        QQuickItem* photo = root ? root->findChild<QQuickItem*>(QStringLiteral("photo")) : nullptr;
        QQuickItem* card = root ? root->findChild<QQuickItem*>(QStringLiteral("card")) : nullptr;
        // For a QML Image, status 1 means Ready: the source is loaded. The result of the wait is
        // not tested, because a photo that never loads shows up in the colour count.
        waitUntil([&] { return photo && photo->property("status").toInt() == 1; }, 30000);
        // A loaded image is not yet a painted one, so time is left for the frame to reach the
        // screen before the picture is taken.
        settle(800);
        const QImage screen = fendral::test::screenPictureOf(dialog, QLatin1String(artefact));
        if (photo && card && !screen.isNull()) {
            // The painted size can be smaller than the item when the picture keeps its
            // proportions. Measuring by it keeps the empty bands beside the photo out of the
            // count.
            const QSizeF painted(photo->property("paintedWidth").toDouble(),
                                 photo->property("paintedHeight").toDouble());
            // Two device pixels are cut from each side so that blended edges add no colours: a
            // 100x80 area is counted as 96x76.
            seen.photoColours = distinctColours(screen, deviceRectOf(dialog, photo, painted).adjusted(2, 2, -2, -2));
            const double ratio = dialog->devicePixelRatioF();
            // The probe is in logical units and the picture in device pixels; at a ratio of 2 the
            // pixel read is (24, 24).
            seen.corner = screen.pixel(kCornerProbe * ratio);
            const QRect cardRect = deviceRectOf(dialog, card, QSizeF(card->width(), card->height()));
            // Reads six device pixels in from the card's bottom left corner, on the card's surface
            // rather than on its edge.
            seen.cardBrightness = brightestChannel(screen.pixel(cardRect.left() + 6, cardRect.bottom() - 6));
        }
        // Called even when the items or the picture were missing, since the preview still has to
        // be closed for drive() to go on.
        close(dialog);
    });
}

// Opens the photo step of the head-scan product on the scan, waits for its front view and
// attaches that view on the manual tab by the add button's file and name questions. Returns
// the page, or null with the reason.
ui::CranialPhotoCaptureTool* openPhotoPageWithAManualPhoto(ApplicationManager& app, const std::string& email,
                                                           const QString& scanPath, const QString& photoPath,
                                                           bool& fileAnswered, bool& nameAnswered,
                                                           QStringList& manualRows, std::string& why)
{
    AppShellWindow* shell = app.shellWindow();
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, kPreviewHeadProduct, scanPath,
                                            &why))
        return nullptr;
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::clickStep(state, shell, QStringLiteral("cranial_capture"), &why))
        return nullptr;
    auto* page = shell->findChild<ui::CranialPhotoCaptureTool*>();
    // Stores the reason and yields the null page in one expression, so each check below can return
    // it directly.
    const auto failed = [&why](const char* reason) -> ui::CranialPhotoCaptureTool* {
        why = reason;
        return nullptr;
    };
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000))
        return failed("the photo page is not shown");
    if (!waitUntil([&] { return page->hasImage(QStringLiteral("front")); }, 30000))
        return failed("the front view was not rendered");
    // The rendered view doubles as the photo to attach: the file written here is the one given to
    // the file question below. A missing front entry yields a null picture, whose save fails.
    if (!page->collectPhotos().value(QStringLiteral("front")).save(photoPath))
        return failed("the rendered front view could not be written");

    // Tab 1 is the manual tab and tab 0 the camera tab. The click goes to the tab bar at the
    // middle of the tab, as a user's would.
    QTabBar* tabs = page->tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    if (!waitUntil([&] { return page->tabs()->currentIndex() == 1; }, 30000))
        return failed("the manual tab did not open");
    auto* add = page->findChild<QPushButton*>(QStringLiteral("tutorial.cranialCapture.manualPhotoAddBtn"));
    if (!add)
        return failed("the manual tab has no add button");
    // Both answers are set up before the click, since the click is what brings the questions up.
    // The flags are passed by address, so the caller's variables must outlive the answers.
    fendral::test::answerNextFileDialog(photoPath, QString(), &fileAnswered);
    fendral::test::answerNextTextQuestion(kPhotoName, &nameAnswered);
    QTest::mouseClick(add, Qt::LeftButton);
    QListWidget* rows = page->manualList();
    // A row without any item flags does not count as an added photo. The wait's result is ignored
    // because the comparison below decides.
    waitUntil([&] { return rows->count() == 1 && rows->item(0)->flags() != Qt::NoItemFlags; }, 20000);
    for (int i = 0; i < rows->count(); ++i)
        manualRows << rows->item(i)->text();
    // The whole list is compared, so an extra row fails as well as a wrong name. Rows are appended
    // to `manualRows`, which the caller must therefore pass in empty.
    if (manualRows != QStringList{kPhotoName})
        return failed("the photo was not added to the manual list");
    return page;
}

// Runs two rounds of opening and closing the preview, the first ended by Escape and the second by
// a click on the backdrop. It records what was seen and leaves the judging to the test body.
void drive(ApplicationManager& app, PreviewOutcome& out, const std::string& email, const QString& scanPath,
           const QString& photoPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    ui::CranialPhotoCaptureTool* page = openPhotoPageWithAManualPhoto(app, email, scanPath, photoPath, out.fileAnswered,
                                                                      out.nameAnswered, out.manualRows, why);
    if (!page)
        return fail(why);
    QListWidget* rows = page->manualList();
    settle(300);
    out.windowGeometry = shell->geometry();

    // Through the window system, as a mouse does: the second press becomes a double click.
    const QPoint rowInWindow = rows->viewport()->mapTo(shell, rows->visualItemRect(rows->item(0)).center());
    // The undimmed reference for the corner pixel, so it has to be grabbed before the preview
    // opens.
    const QImage before = fendral::test::grabScreen(shell, QStringLiteral("photo_preview_e2e_0_page"));
    out.cornerBefore = before.isNull() ? 0 : before.pixel(kCornerProbe * shell->devicePixelRatioF());
    // Queued ahead of the double click: the inspection runs while the preview is open and closes
    // it.
    inspectThenClose(out.first, "photo_preview_e2e_1_open",
                     [](ui::CranialPhotoPreviewDialog* dialog) { QTest::keyClick(dialog->view(), Qt::Key_Escape); });
    QTest::mouseDClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowInWindow);
    // Read straight after the double click returns, by which time the queued inspection should
    // have closed the preview; a modal widget still active means it did not close.
    out.firstClosed = QApplication::activeModalWidget() == nullptr;
    settle(500);
    const QImage back = fendral::test::grabScreen(shell, QStringLiteral("photo_preview_e2e_2_closed"));
    out.cornerAfter = back.isNull() ? 0 : back.pixel(kCornerProbe * shell->devicePixelRatioF());

    // The point (15, 15) is in the view's own coordinates and lies in the margin round the card,
    // so the click lands on the backdrop.
    inspectThenClose(out.second, "photo_preview_e2e_3_open_again", [](ui::CranialPhotoPreviewDialog* dialog) {
        QTest::mouseClick(dialog->view(), Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    });
    // The row position worked out before the first round is used again, which relies on the window
    // and the list staying as they were.
    QTest::mouseDClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowInWindow);
    out.secondClosed = QApplication::activeModalWidget() == nullptr;
    shell->close();
}

// What the save dialog opened by the page's own button holds.
struct SaveOutcome {
    std::vector<std::string> failures;
    bool buttonOnCameraTab = false;
    bool buttonOnManualTab = false;
    // Guards the meaning of `opened`: a dialog already there before the click would prove nothing
    // about the button.
    bool dialogBeforeClick = false;
    bool opened = false;
    QStringList capturesWithImage;
    int manualCount = 0;
};

// Checks the button under the manual tab first, because the shared helper leaves the page there,
// and turns to the camera tab once the dialog has been closed.
void driveSave(ApplicationManager& app, SaveOutcome& out, const std::string& email, const QString& scanPath,
               const QString& photoPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    bool fileAnswered = false;
    bool nameAnswered = false;
    QStringList manualRows;
    ui::CranialPhotoCaptureTool* page =
        openPhotoPageWithAManualPhoto(app, email, scanPath, photoPath, fileAnswered, nameAnswered, manualRows, why);
    if (!page)
        return fail(why);
    auto* save = page->findChild<QPushButton*>(QStringLiteral("cranialCapture.saveButton"));
    if (!save)
        return fail("the photo page has no save button");
    out.buttonOnManualTab = save->isVisible() && save->isEnabled();
    out.dialogBeforeClick = shell->findChild<ui::CranialSaveToServerDialog*>() != nullptr;

    // Through the window system, as a mouse does.
    settle(300);
    // Sent to the window rather than to the button, so Qt picks the widget under the point; a
    // button covered by something else would not get the click.
    QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, save->mapTo(shell, save->rect().center()));
    ui::CranialSaveToServerDialog* dialog = nullptr;
    out.opened = waitUntil(
        [&] {
            dialog = shell->findChild<ui::CranialSaveToServerDialog*>();
            return dialog && dialog->isVisible();
        },
        20000);
    if (!out.opened)
        return fail("the save button opened no save dialog");
    for (const QVariant& card : dialog->photoCards()) {
        const QVariantMap map = card.toMap();
        // A card without the key gives an invalid variant, which reads as false, so it is left out
        // like a card whose picture is missing.
        if (map.value(QStringLiteral("hasImage")).toBool())
            out.capturesWithImage << map.value(QStringLiteral("key")).toString();
    }
    out.manualCount = dialog->manualCount();
    settle(800);
    fendral::test::screenPictureOf(dialog, QStringLiteral("photo_save_e2e_dialog"));
    // Closed before the tab is changed, so that the next click goes to the page and not to an open
    // dialog.
    dialog->requestClose();
    QTabBar* tabs = page->tabs()->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    waitUntil([&] { return page->tabs()->currentIndex() == 0; }, 30000);
    settle(300);
    out.buttonOnCameraTab = save->isVisible() && save->isEnabled();
    shell->close();
}

// Runs the program on a noisy generated head, written as `scanName` beside the photo file,
// and calls `drive` with the application, the scan's path and the photo's path.
bool runOnNoisyHead(const QString& scanName, const std::string& email, std::vector<std::string>& failures,
                    const std::function<void(ApplicationManager&, const QString&, const QString&)>& drive)
{
    // The directory and its files are deleted when this function returns, so `drive` must not
    // leave anything behind that still reads the scan or the photo.
    QTemporaryDir files;
    const QString photoPath = files.filePath(QStringLiteral("front_view.png"));
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70, 90, 75, 40, 64);
    corpus::addScanNoise(head, 0.2, 0.3, 5);
    return fendral::test::runProgramOnScan(
        files, scanName, head, email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, scanPath, photoPath); }, failures);
}

} // namespace

// The page's save button, under either tab, opens the save dialog with the views the page
// captured and the photos attached by hand, without the guided tour asking for it.
TEST(PhotoPreviewEndToEnd, TheSaveButtonOpensTheSaveDialogWithTheCapturesAndTheManualPhotos)
{
    // Comes first, so that nothing is generated or started when end-to-end runs are not available.
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "photo-save-e2e@clinic.test";
    SaveOutcome out;
    ASSERT_TRUE(runOnNoisyHead(QStringLiteral("head_save.ply"), email, out.failures,
                               [&](ApplicationManager& app, const QString& scanPath, const QString& photoPath) {
                                   driveSave(app, out, email, scanPath, photoPath);
                               }));
    EXPECT_TRUE(out.buttonOnCameraTab);
    EXPECT_TRUE(out.buttonOnManualTab);
    EXPECT_FALSE(out.dialogBeforeClick) << "nothing opened the dialog before the click";
    // Fatal, because the captures and the manual count are filled in after the dialog has opened
    // and would otherwise fail for a misleading reason.
    ASSERT_TRUE(out.opened);
    // Asks for the front view alone, the one the helper waited for; other captured views may be
    // present too.
    EXPECT_TRUE(out.capturesWithImage.contains(QStringLiteral("front")))
        << out.capturesWithImage.join(',').toStdString();
    EXPECT_EQ(out.manualCount, 1) << "the photo attached by hand goes with them";
}

TEST(PhotoPreviewEndToEnd, ADoubleClickedPhotoFillsTheDimmedWindowAndEscapeOrTheBackdropCloseIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "photo-preview-e2e@clinic.test";
    PreviewOutcome out;
    ASSERT_TRUE(runOnNoisyHead(QStringLiteral("head_preview.ply"), email, out.failures,
                               [&](ApplicationManager& app, const QString& scanPath, const QString& photoPath) {
                                   drive(app, out, email, scanPath, photoPath);
                               }));
    EXPECT_TRUE(out.fileAnswered);
    EXPECT_TRUE(out.nameAnswered);
    // Fatal, as the checks on title, geometry and pixels have nothing to work on without an open
    // preview.
    ASSERT_TRUE(out.first.opened) << "a double click on the row opens the preview";
    EXPECT_EQ(out.first.title, kPhotoName);
    EXPECT_EQ(out.first.geometry, out.windowGeometry) << "the backdrop covers the whole window";
    EXPECT_GT(out.first.photoColours, 20) << "the rendered head shows in the card on the X screen";
    // The margin of 60 separates real dimming from small rendering differences: a corner of
    // brightness 240 must drop below 180.
    EXPECT_LT(brightestChannel(out.first.corner), brightestChannel(out.cornerBefore) - 60)
        << "the window behind is dimmed";
    EXPECT_GT(out.first.cardBrightness, 200) << "the card is light";
    EXPECT_TRUE(out.firstClosed) << "Escape closes the preview";
    EXPECT_LT(fendral::test::pixelDistance(out.cornerAfter, out.cornerBefore), 30)
        << "the window shows again, undimmed";
    // The second round also shows that the preview can be opened again after Escape closed it.
    EXPECT_TRUE(out.second.opened);
    EXPECT_GT(out.second.photoColours, 20);
    EXPECT_TRUE(out.secondClosed) << "a click on the dimmed backdrop closes the preview";
}

} // namespace photo_preview_e2e
