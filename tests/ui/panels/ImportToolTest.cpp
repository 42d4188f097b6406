/*
 * Shows an ImportTool page alone in a real window and checks its layout, its progress lines, the
 * lighting popup, the densify message and the unit scaling. The tests build a PageWindow, reach
 * widgets by object name or accessor, call the page's setters in place of the rest of the program,
 * and read back text, visibility, geometry or signals. Layout changes take effect through the
 * event loop, so positions are measured after events have been processed. The lighting and
 * language tests also work on the settings service held by QmlBridge's single instance, and so
 * begin with fresh settings.
 */
#include "ui/panels/ImportTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/LightingBridge.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/LightingPopup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace fendral;
using namespace fendral::ui;

namespace {

// The page alone in a window of the given size, shown.
struct GuiFirst {
    // Exists for its side effect: a QWidget can't be constructed before the application object.
    GuiFirst() { fendral::test::guiApp(); }
};

// Members are initialised in declaration order, so gui has to stay above window. Moved below it,
// the window would be built with no application and Qt would abort.
struct PageWindow {
    GuiFirst gui;
    QWidget window;
    // Owned by window through Qt's parent link, so it is valid for as long as this struct and must
    // not be deleted by a test.
    ImportTool* page = nullptr;

    PageWindow(int width, int height)
    {
        fendral::test::guiApp();
        auto* layout = new QVBoxLayout(&window);
        // Without margins the page gets the full width and height a test asks for.
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ImportTool(&window);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        fendral::test::waitUntil([this] { return window.isVisible(); }, 30000);
        // Lets the pending layout and paint events run, so sizes read right after construction are
        // final.
        QCoreApplication::processEvents();
    }

    // Searches the page's whole widget tree and gives null when no button has that name.
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
};

} // namespace

TEST(ImportTool, ControlsScrollInsteadOfSqueezingInASmallWindow)
{
    PageWindow small(300, 420);
    QScrollArea* scroll = small.page->scrollArea();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page scrolls";
    for (QPushButton* button : small.page->findChildren<QPushButton*>()) {
        // findChildren also returns hidden buttons, whose heights the layout doesn't keep up to
        // date.
        if (button->isVisibleTo(small.page)) {
            EXPECT_GE(button->height(), button->minimumSizeHint().height())
                << button->objectName().toStdString() << " is squeezed";
        }
    }
    QPushButton* shell = small.button("tutorial.import.shellAnalysisButton");
    ASSERT_NE(shell, nullptr);
    scroll->ensureWidgetVisible(shell);
    QCoreApplication::processEvents();
    // In viewport coordinates the button is fully in view when its top is at least 0 and its
    // bottom is within the viewport's height.
    const QPoint top = shell->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + shell->height(), scroll->viewport()->height()) << "the last controls are reachable";

    // The opposite case: with 1600 pixels of height everything fits, so the scroll range is empty.
    PageWindow tall(300, 1600);
    EXPECT_EQ(tall.page->scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(ImportTool, HoleCounterAndLoadProgress)
{
    PageWindow w(320, 900);
    auto* bar = w.page->findChild<QProgressBar*>(QStringLiteral("import.loadProgressBar"));
    auto* status = w.page->findChild<QLabel*>(QStringLiteral("import.loadStatusLabel"));
    ASSERT_TRUE(bar && status);

    w.page->setLoadProgress(true, 40, QStringLiteral("Loading the model… 40%"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(status->text(), QStringLiteral("Loading the model… 40%"));
    {
        // The chunk covers about the first 40 % of the bar, no more.
        const QImage image = bar->grab().toImage();
        // Samples are taken at 10% and 90% of the image's own width, so a scaled display doesn't
        // matter. In an image 200 pixels wide, 40% ends near x = 80; x = 20 lies in the chunk and
        // x = 180 in the empty groove.
        const QColor early(image.pixel(image.width() / 10, image.height() / 2));
        const QColor late(image.pixel(image.width() * 9 / 10, image.height() / 2));
        EXPECT_NE(early.name(), late.name()) << early.name().toStdString() << " " << late.name().toStdString();
        EXPECT_EQ(late.name(), QStringLiteral("#e2e8f0"));
    }
    w.page->setLoadProgress(true, 0, QStringLiteral("Loading the model… 0%"));
    EXPECT_EQ(bar->maximum(), 0) << "busy until the first share is read";
    // Leaving the busy state has to restore the range before 40 can be shown as a share.
    w.page->setLoadProgress(true, 40, QStringLiteral("Loading the model… 40%"));
    EXPECT_EQ(bar->value(), 40);
    // A share above 100 is clamped; QProgressBar itself would ignore it and stay at 40.
    w.page->setLoadProgress(true, 140, QStringLiteral("x"));
    EXPECT_EQ(bar->value(), 100);
    // The first argument decides the visibility: both widgets hide even though the share says 100.
    w.page->setLoadProgress(false, 100, QString());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(status->isVisible());

    w.page->setFillHolesPreviewMode(true);
    w.page->setFillHolesPreviewControlsVisible(true);
    w.page->setHoleFillProgress(2, 3, QStringLiteral("Ready"));
    const QString expected =
        core::Lang::s("import_hole_progress_fmt").arg(2).arg(3) + QStringLiteral(" - ") + QStringLiteral("Ready");
    bool found = false;
    // The label is found by its text. It also has to be visible, so a text set on a hidden label
    // doesn't pass.
    for (QLabel* label : w.page->findChildren<QLabel*>()) {
        found = found || (label->isVisible() && label->text() == expected);
    }
    EXPECT_TRUE(found) << expected.toStdString();
}

TEST(ImportTool, LightingPopupOpensByItsButtonThrottlesChangesAndStoresThem)
{
    test::useFreshSettings();
    PageWindow w(420, 900);
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    ASSERT_NE(settings, nullptr);
    LightingPopup* popup = w.page->lightingPopup();
    ASSERT_NE(popup, nullptr);
    QPushButton* button = w.button("tutorial.import.lightingButton");
    ASSERT_NE(button, nullptr);
    // The root object is null when the QML fails to load, and then the popup would open with
    // nothing in it.
    ASSERT_NE(popup->view()->rootObject(), nullptr) << "the lighting panel's QML loads";

    // The button may lie outside the scrolled view, where a simulated click would not stand for a
    // real one.
    w.page->scrollArea()->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    // The popup is a child of the window, so its geometry is in window coordinates and can be
    // compared with the button's mapped edges below.
    EXPECT_EQ(popup->popupWidget()->parentWidget(), &w.window);
    EXPECT_GT(popup->popupWidget()->width(), 0);
    const QPoint buttonBottom = button->mapTo(&w.window, QPoint(0, button->height()));
    const QPoint buttonTop = button->mapTo(&w.window, QPoint(0, 0));
    const QRect placed = popup->popupWidget()->geometry();
    EXPECT_TRUE(placed.top() >= buttonBottom.y() || placed.bottom() <= buttonTop.y()) << "beside the button";
    EXPECT_GE(placed.left(), 0);

    QSignalSpy spy(w.page, &ImportTool::renderSettingsChanged);
    // Five changes in one go, faster than the throttle lets through. One signal is expected,
    // carrying the last value, 55; the values 10 to 40 are never sent.
    for (int value : {10, 20, 30, 40, 55}) {
        popup->bridge()->setLightIntensity(value);
    }
    ASSERT_TRUE(spy.wait(30000));
    // The wait above ends at the first signal. These 50 ms give a wrongly sent second one time to
    // arrive.
    QTest::qWait(50);
    ASSERT_EQ(spy.count(), 1) << "one update per 16 ms while dragging";
    EXPECT_EQ(spy.at(0).at(0).value<RenderSettings>().lightIntensity, 55);
    // Sending and storing run on separate delays: the signal is already out while the settings
    // still hold the old value.
    EXPECT_NE(settings->lightIntensity(), 55) << "stored only after a pause";
    ASSERT_TRUE(fendral::test::waitUntil([&] { return settings->lightIntensity() == 55; }, 30000));

    // A change made elsewhere moves the sliders and goes out nowhere.
    spy.clear();
    // Written straight to the settings, so the bridge has to follow without sending the change on
    // again.
    settings->setWarmth(12);
    EXPECT_EQ(popup->bridge()->warmth(), 12);
    // Longer than the 16 ms throttle, so a delayed signal would have been counted.
    QTest::qWait(60);
    EXPECT_EQ(spy.count(), 0);

    w.page->setDarkMode(true);
    EXPECT_TRUE(popup->bridge()->darkMode());

    // The window's own Escape shortcut (leaving the work) must not run while the popup is open.
    int windowEscapes = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &w.window);
    QObject::connect(shortcut, &QShortcut::activated, [&windowEscapes]() { ++windowEscapes; });
    w.window.activateWindow();
    // Qt runs a window shortcut only while its window is active, so the counts below would mean
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window, 30000));
    // The key goes to the focused widget, as a real key press would, or to the window when nothing
    // has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible()) << "Escape closes";
    EXPECT_EQ(windowEscapes, 0) << "and only the popup";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1) << "with the popup closed the window's shortcut works again";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    // Two pixels in from the window's lower left corner, away from the popup.
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(2, w.window.height() - 2));
    EXPECT_FALSE(popup->isVisible()) << "a click outside closes";

    // Closing with a pending store writes it at once.
    QTest::mouseClick(button, Qt::LeftButton);
    // The popup is hidden straight after this change, before the storing delay can end. Hiding
    // therefore has to write the pending 77 itself, or it would not be in the settings yet.
    popup->bridge()->setSpecular(77);
    w.page->hideLightingPopup();
    EXPECT_EQ(settings->specular(), 77);
}

TEST(ImportTool, ARefusedDensifyShowsItsReasonUntilTheNextOneStarts)
{
    PageWindow w(320, 900);
    auto* reason = w.page->findChild<QLabel*>(QStringLiteral("import.densifyStatusLabel"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isVisible());

    const QString text = core::Lang::s("sys_cmd_densify_too_dense");
    w.page->setDensifyBusy(true, false);
    // The third argument is the reason shown to the user. The last call of this test ends a run
    // without one, and the label stays hidden.
    w.page->setDensifyBusy(false, false, text);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), text);
    // A refusal must not leave the button disabled, or the user could not try again.
    EXPECT_TRUE(w.button("tutorial.import.densifyButton")->isEnabled());

    w.page->setDensifyBusy(true, false);
    EXPECT_FALSE(reason->isVisible()) << "a new densify clears the old reason";
    w.page->setDensifyBusy(false, true);
    EXPECT_FALSE(reason->isVisible());
}

// The unit factors are numbers of the page's language: a decimal point in English, a comma
// in Turkish and Italian.
TEST(ImportTool, UnitFactorsAreWrittenWithTheLanguagesDecimalSeparator)
{
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    ASSERT_NE(settings, nullptr);
    const struct {
        const char* language;
        QStringList captions;
    } cases[] = {
        {"en",
         {QStringLiteral("×1 mm"), QStringLiteral("×10 cm"), QStringLiteral("×25.4 in"), QStringLiteral("×1000 m")}},
        {"tr",
         {QStringLiteral("×1 mm"), QStringLiteral("×10 cm"), QStringLiteral("×25,4 in"), QStringLiteral("×1000 m")}},
        {"it",
         {QStringLiteral("×1 mm"), QStringLiteral("×10 cm"), QStringLiteral("×25,4 in"), QStringLiteral("×1000 m")}},
    };
    for (const auto& entry : cases) {
        // Set before the page is built, so the captions are created in this language. Each pass
        // makes a new page and destroys it at the end.
        settings->setLanguage(QString::fromLatin1(entry.language));
        PageWindow window(320, 900);
        QStringList captions;
        for (QPushButton* button : window.page->findChildren<QPushButton*>())
            if (button->property("unitFactor").isValid())
                captions << button->text();
        // Compares whole lists, so the order of the buttons and their number count as well as the
        // texts.
        EXPECT_EQ(captions, entry.captions) << entry.language;
    }
    // The settings service outlives this test, so the language is not left at Italian, the last
    // case.
    settings->setLanguage(QStringLiteral("tr"));
}

// A scan in no unit of the four (a unit-size model of a head, 0.17 long): a typed factor is
// asked for as typed, and a length measured on the child gives the factor that makes the
// scan's longest side that long, from whatever factor is applied now.
TEST(ImportTool, AnyFactorTypedOrAMeasuredLengthScalesTheScan)
{
    PageWindow window(320, 900);
    ImportTool* page = window.page;
    QSignalSpy asked(page, &ImportTool::unitScaleRequested);
    // The first argument is the factor applied now and the third is the scan's longest side at
    // that factor.
    page->setUnitScaleState(1.0, 1.0, 0.17);
    QTest::mouseClick(window.button("tutorial.import.unitToggleButton"), Qt::LeftButton);
    ASSERT_TRUE(page->unitFactorBox()->isVisible());

    QLineEdit* factor = page->unitFactorBox()->findChild<QLineEdit*>();
    factor->selectAll();
    QTest::keyClicks(factor, QStringLiteral("987.5"));
    // No Return is pressed: the click alone has to pick up the typed text and send 987.5
    // unrounded.
    QTest::mouseClick(page->unitFactorButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_DOUBLE_EQ(asked.takeFirst().at(0).toDouble(), 987.5);

    // The wanted length over the present one, times the applied factor: 170 / 0.17 × 1 = 1000. The
    // tolerance is there because 0.17 has no exact binary form.
    page->measuredSideBox()->setValue(170.0);
    QTest::mouseClick(page->measuredSideButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_NEAR(asked.takeFirst().at(0).toDouble(), 1000.0, 1e-9);

    // Applied: the box shows the factor, and a second measure corrects from it.
    page->setUnitScaleState(1000.0, 1.0, 170.0);
    EXPECT_DOUBLE_EQ(page->unitFactorBox()->value(), 1000.0);
    // The factor starts from the one already applied: 153 / 170 × 1000 = 900. Without that last
    // step the page would ask for 0.9.
    page->measuredSideBox()->setValue(153.0);
    QTest::mouseClick(page->measuredSideButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_NEAR(asked.takeFirst().at(0).toDouble(), 900.0, 1e-9);

    // No scan yet: nothing to measure against.
    page->setUnitScaleState(1.0, 1.0, 0.0);
    // A longest side of 0 would be the divisor, so the button is off and no factor can be asked
    // for.
    EXPECT_FALSE(page->measuredSideButton()->isEnabled());
}

TEST(ImportTool, TheFillHolesButtonStaysPutWhenItsStatusAndPreviewAppear)
{
    // Heights around the one where the page just fits: there the status line makes it scroll.
    for (int height = 700; height <= 900; height += 8) {
        // Adds the height to a failure's message; the loop runs 26 heights, from 700 to 900.
        SCOPED_TRACE(height);
        PageWindow w(300, height);
        QPushButton* fill = w.button("tutorial.import.fillHolesButton");
        ASSERT_NE(fill, nullptr);
        // Processes events first, so that a layout change still waiting is included. Global
        // coordinates catch a shift from the layout as well as one from scrolling, and the size
        // catches a button that grows or shrinks.
        const auto placed = [fill] {
            QCoreApplication::processEvents();
            return QRect(fill->mapToGlobal(QPoint(0, 0)), fill->size());
        };
        // Taken before any status exists, so the very first appearance of the line must not move
        // the button either.
        const QRect before = placed();
        w.page->setFillHolesPreviewMode(true);
        w.page->setHoleFillProgress(1, 20, QStringLiteral("Hole 1 of 20, 34 edges"));
        EXPECT_EQ(placed(), before) << "with the status";
        w.page->setFillHolesPreviewControlsVisible(true);
        EXPECT_EQ(placed(), before) << "with the preview buttons";
        w.page->setFillHolesPreviewMode(false);
        EXPECT_EQ(placed(), before) << "after the preview";
    }
}

// The scan's copy goes to the clinic server on its own after a load, while the person may
// already aim at Fill Holes: its line appearing, its bar hiding, a next upload and a longer
// failure text leave the button where it is once the line is there.
TEST(ImportTool, TheFillHolesButtonStaysPutWhileTheUploadLineChanges)
{
    PageWindow w(300, 900);
    QPushButton* fill = w.button("tutorial.import.fillHolesButton");
    ASSERT_NE(fill, nullptr);
    const auto placed = [fill] {
        QCoreApplication::processEvents();
        return QRect(fill->mapToGlobal(QPoint(0, 0)), fill->size());
    };
    w.page->showUploadProgress(QStringLiteral("large_scan.ply"), 0);
    // Taken once the upload line is there, since its first appearance is not covered by this
    // check.
    const QRect before = placed();
    w.page->showUploadProgress(QStringLiteral("large_scan.ply"), 60);
    EXPECT_EQ(placed(), before) << "while the upload runs";
    w.page->showUploadFinished(QStringLiteral("large_scan.ply"), true, QString());
    EXPECT_EQ(placed(), before) << "when the bar hides";
    w.page->showUploadProgress(QStringLiteral("three_holes.ply"), 10);
    EXPECT_EQ(placed(), before) << "when the next upload starts";
    // A failure adds its reason to the line, the longest text in this sequence, and the button
    // still has to keep its place.
    w.page->showUploadFinished(QStringLiteral("three_holes.ply"), false, QStringLiteral("the server did not answer"));
    EXPECT_EQ(placed(), before) << "with a failure's reason";
}
