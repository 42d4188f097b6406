/*
 * Drives a real VtkWidget window and checks the chrome drawn over it: which rectangles take the
 * mouse, where HUD text and the measuring tool bar land, and how a docked tool panel is sized and
 * scrolled. The shared fixture resets the viewport settings and collects Qt messages for the
 * length of a test, and a helper in it builds tool pages of known size. Layout, QML and painting
 * finish asynchronously, so tests usually wait for window exposure, then poll a condition, and
 * only then compare geometry. Panel tests take the tool stack back from the card before undocking,
 * because they delete it themselves.
 */
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavCube.h"
#include "viewport/ViewportTestSupport.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry a fixture
// instance. SetUp empties it, so a test sees only messages logged after its own start.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Warnings, criticals and fatals are kept; debug and info output is dropped so that ordinary
    // logging cannot fail a test.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings.append(message);
    }
}

class VtkWidgetChrome : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::usePrivateXServer();
        REQUIRE_VIEWPORT_APP();
        viewport_test::resetViewportSettings();
        // Cleared before the handler goes in, so nothing left by an earlier test is counted
        // against this one.
        g_warnings.clear();
        // qInstallMessageHandler returns the handler it replaces. That one is kept so TearDown can
        // put it back, otherwise messages logged by later tests would still end up in g_warnings.
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    // A tool page stack like the workspace's toolbox: one page whose content asks for a width.
    static QStackedWidget* makeToolbox(int preferredWidth, int contentHeight)
    {
        // The caller owns the returned stack, which has no parent until it is docked. The page,
        // its content and the controls hang below it and are deleted with it.
        auto* stack = new QStackedWidget;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The margins add 4 + 6 = 10 px to the page's height, a sum the dock card test counts on.
        layout->setContentsMargins(0, 4, 0, 6);
        auto* content = new QWidget(page);
        // The property marks the widget that carries the page's width wish;
        // DockCardFollowsTheWidthTableAndContent looks it up by the same name to change that wish
        // later.
        content->setProperty("toolPageContent", true);
        // With 0 the property stays unset, which is different from asking for a width of 0: the
        // card then picks its width from the view alone.
        if (preferredWidth > 0) {
            content->setProperty("toolDockWidth", preferredWidth);
        }
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        auto* controls = new QWidget(content);
        // The minimum height fixes how tall the content is, independent of fonts and style, so a
        // test can predict the card's height exactly.
        controls->setMinimumHeight(contentHeight);
        contentLayout->addWidget(controls);
        layout->addWidget(content);
        stack->addWidget(page);
        return stack;
    }

    // Null until SetUp has installed the collector; handing null to qInstallMessageHandler
    // restores Qt's default handler.
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(VtkWidgetChrome, ChromeLoadsAndShowsOnlyItsOpaqueRectangles)
{
    VtkWidget view(nullptr, nullptr, true);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    ASSERT_NE(view.chromeOverlay(), nullptr);
    EXPECT_EQ(view.chromeOverlay()->status(), QQuickWidget::Ready);
    // A Ready status only says that the QML has loaded. The opaque rectangles arrive later through
    // the event loop, hence the polling.
    ASSERT_TRUE(fendral::test::waitUntil([&view]() { return view.chromeHasOpaqueRegion(); }))
        << "the chrome reports its tool bar";
    EXPECT_TRUE(view.chromeOverlay()->isVisible());
    EXPECT_FALSE(view.interactorStyle()->chromeOpaqueRects().empty());
    // Checked before the rectangles are set by hand below, so the list covers loading and the
    // first layout of the chrome.
    for (const QString& warning : g_warnings) {
        ADD_FAILURE() << "QML warning: " << warning.toStdString();
    }

    // One rectangle has no width and the other no height. Both are dropped, which leaves the list
    // empty and hides the overlay, so an empty chrome cannot lie over the view.
    view.setChromeOpaqueRects({QRect(0, 0, 0, 40), QRect(10, 10, 100, 0)});
    EXPECT_FALSE(view.chromeHasOpaqueRegion()) << "rectangles without area are ignored";
    EXPECT_TRUE(view.interactorStyle()->chromeOpaqueRects().empty());
    EXPECT_FALSE(view.chromeOverlay()->isVisible());

    // A single rectangle with area is enough to show the overlay again, and it replaces the
    // earlier list rather than adding to it.
    view.setChromeOpaqueRects({QRect(100, 0, 200, 44)});
    ASSERT_EQ(view.interactorStyle()->chromeOpaqueRects().size(), 1u);
    EXPECT_EQ(view.interactorStyle()->chromeOpaqueRects()[0].width, 200);
    EXPECT_TRUE(view.chromeOverlay()->isVisible());
}

TEST_F(VtkWidgetChrome, HudTextIsDrawnInItsRegion)
{
    VtkWidget view(nullptr, nullptr, true);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    ASSERT_TRUE(fendral::test::waitUntil([&view]() { return view.chromeHasOpaqueRegion(); }));
    // Lets the chrome finish drawing before the reference pictures are taken; a late repaint of
    // its own would otherwise count as changed HUD pixels.
    QTest::qWait(300);
    const QImage before = view.chromeOverlay()->grabFramebuffer();
    // Two references are needed: the framebuffer shows what the chrome rendered, while the screen
    // picture shows what was composed over the 3D view.
    const QImage screenBefore = fendral::test::screenPictureOf(&view);
    view.setHudInfoMessage(QStringLiteral("import"), QStringLiteral("12 345 triangles"));
    QTest::qWait(300);
    const QImage after = view.chromeOverlay()->grabFramebuffer();
    viewport_test::saveArtifact(after, QStringLiteral("viewport_hud_text"));

    // The HUD text sits at the left below the cube slot, in the chrome and on the screen.
    const auto changedBelowCube = [](const QImage& a, const QImage& b) {
        // Counts clearly changed pixels in a strip 188 px wide and up to 80 px high. The threshold
        // of 60 per pixel drops faint differences, and asking for more than 50 such pixels drops
        // stray ones.
        int changed = 0;
        for (int y = 180; y < 260 && y < b.height(); ++y) {
            for (int x = 12; x < 200; ++x) {
                if (viewport_test::colourDistance(a.pixel(x, y), b.pixel(x, y)) > 60.0) {
                    ++changed;
                }
            }
        }
        return changed;
    };
    EXPECT_GT(changedBelowCube(before, after), 50) << "the HUD text must be drawn at the top left below the cube";
    QImage screenAfter;
    EXPECT_TRUE(fendral::test::waitUntil(
        [&] {
            // Stored outside the lambda so that the last picture taken is the one saved below,
            // also when the wait times out.
            screenAfter = fendral::test::screenPictureOf(&view);
            return changedBelowCube(screenBefore, screenAfter) > 50;
        },
        30000))
        << "the HUD text must reach the screen";
    screenAfter.save(fendral::test::artifactDir() + QStringLiteral("/viewport_hud_text_screen.png"));
}

TEST_F(VtkWidgetChrome, TopInsetMovesTheChromeIntoTheParent)
{
    QWidget parent;
    parent.resize(900, 700);
    auto* view = new VtkWidget(&parent, nullptr, true);
    view->setGeometry(0, 52, 900, 648);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 30000));

    // A negative inset is clamped to 0, and with no inset the overlay stays a child of the view.
    view->setChromeTopInset(-10);
    EXPECT_EQ(view->chromeTopInset(), 0);
    EXPECT_EQ(view->chromeOverlay()->parent(), view);

    // A child cannot draw outside its parent widget, so to reach above the view the overlay has to
    // move into the view's parent. The view starts at y 52 and is 648 high: the overlay starts at
    // 52 - 52 = 0 and is 648 + 52 = 700 high.
    view->setChromeTopInset(52);
    EXPECT_EQ(view->chromeOverlay()->parent(), &parent);
    EXPECT_EQ(view->chromeOverlay()->geometry(), QRect(0, 0, 900, 700)) << "extended upwards by the inset";

    // The slot is given in chrome coordinates, which now start 52 px above the view: y 64 becomes
    // 64 - 52 = 12 in the view. The viewport's top edge is a fraction measured from the bottom, so
    // it is 1 - 12 / 648, about 0.981.
    view->setNavCubeSlot(12, 64, 128, 128);
    const std::array<double, 4> cube = view->navCube()->currentViewport();
    EXPECT_NEAR(cube[3], 1.0 - 12.0 / 648.0, 1e-9) << "the slot's y is reduced by the inset";
    // Deleted while the parent still exists; the QWidget destructor takes the view out of the
    // parent's child list, so the parent does not delete it a second time.
    delete view;
}

TEST_F(VtkWidgetChrome, DockCardFollowsTheWidthTableAndContent)
{
    VtkWidget view(nullptr, nullptr, false);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    // Connected before docking, because the signal is expected during dockToolPanel itself.
    QSignalSpy insetSpy(&view, &VtkWidget::dockRightInsetChanged);

    QStackedWidget* toolbox = makeToolbox(0, 200);
    view.dockToolPanel(toolbox);
    ASSERT_NE(view.toolDockCard(), nullptr);
    EXPECT_EQ(view.toolDockCard()->objectName(), QStringLiteral("chromeToolDockCard"));
    EXPECT_EQ(view.toolDockCard()->width(), 300);
    // The inset is the card's width plus its 12 px gap to the view's edge: 300 + 12 = 312.
    EXPECT_EQ(view.dockRightInset(), 312);
    // The page's own margins (4 + 6) and its 200 px of content, plus 16 px that the card adds
    // around the page.
    EXPECT_EQ(view.toolDockCard()->height(), 4 + 6 + 200 + 16);
    EXPECT_GE(insetSpy.count(), 1);

    view.resize(1600, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toolDockCard()->width(), 360);

    for (QWidget* child : toolbox->currentWidget()->findChildren<QWidget*>()) {
        if (child->property("toolPageContent").toBool()) {
            // The wish of 600 is above what the card grants, so the width ends at 520. Changing a
            // property triggers no layout here, which is why layoutToolDock is called explicitly.
            child->setProperty("toolDockWidth", 600);
        }
    }
    view.layoutToolDock();
    EXPECT_EQ(view.toolDockCard()->width(), 520);

    const QRect kept = view.toolDockCard()->geometry();
    // A height of 160 less 12 px above and below leaves 136 px, just under the 140 px limit, so
    // the layout is skipped and the old rectangle stays.
    view.resize(1600, 160);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toolDockCard()->geometry(), kept) << "below 140 px available the dock keeps its geometry";

    // Takes the stack out of the card first, so that it belongs to the test alone when it is
    // deleted at the end.
    toolbox->setParent(nullptr);
    view.undockToolPanel();
    EXPECT_EQ(view.dockRightInset(), 0);
    // Read after the first undock, which may emit because the inset drops from 312 to 0; the
    // second call changes nothing and must leave the count as it is.
    const int emitted = insetSpy.count();
    view.undockToolPanel();
    EXPECT_EQ(insetSpy.count(), emitted) << "undocking with no inset emits nothing";
    delete toolbox;
}

// The measuring tool bar over the view stays clear of a docked tool panel as long as it fits
// beside it, so the panel's first controls are not hidden under it.
TEST_F(VtkWidgetChrome, ToolBarStaysLeftOfADockedPanelWhenItFitsBesideIt)
{
    VtkWidget view(nullptr, nullptr, true);
    view.resize(1300, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    QStackedWidget* toolbox = makeToolbox(0, 700);
    view.dockToolPanel(toolbox);
    ASSERT_NE(view.toolDockCard(), nullptr);
    const QRect card = view.toolDockCard()->geometry();
    // Finds the tool bar among the unnamed rectangles by its shape, 44 px high and more than 300
    // px wide. It returns an empty rectangle while the bar has not been reported, and the waits
    // below rely on that.
    const auto toolBarRect = [&view]() {
        for (const auto& r : view.interactorStyle()->chromeOpaqueRects()) {
            if (r.height == 44 && r.width > 300) {
                return QRect(r.x, r.y, r.width, r.height);
            }
        }
        return QRect();
    };
    // The patient bar at the chrome's right edge shows that the chrome has taken the view's width.
    const auto chromeSpansTheView = [&view]() {
        for (const auto& r : view.interactorStyle()->chromeOpaqueRects()) {
            // The patient bar ends 8 px short of the view's right edge. Until the chrome has been
            // laid out at the view's current width, no rectangle ends there.
            if (r.x + r.width == view.width() - 8) {
                return true;
            }
        }
        return false;
    };
    // Both conditions have to hold in the same poll: a bar left of the card could also come from a
    // layout made for a narrower chrome.
    ASSERT_TRUE(fendral::test::waitUntil([&]() {
        const QRect bar = toolBarRect();
        return chromeSpansTheView() && !bar.isEmpty() && bar.right() < card.left();
    })) << "tool bar "
        << toolBarRect().x() << "+" << toolBarRect().width() << ", card from " << card.left();
    const QRect bar = toolBarRect();
    // The free part runs from 0 to the card's left edge, so its middle is half of that edge. The 2
    // px allow for integer rounding in QRect::center and the division.
    EXPECT_NEAR(bar.center().x(), card.left() / 2, 2)
        << "centred in the free part of the view: bar " << bar.x() << "+" << bar.width() << ", view " << view.width()
        << [&view]() {
               std::string all;
               for (const auto& r : view.interactorStyle()->chromeOpaqueRects()) {
                   all += " [" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                          std::to_string(r.height) + "]";
               }
               return all;
           }();
    // The card starts below the patient bar at the view's top right, which it would cover.
    QRect patientBar;
    for (const auto& r : view.interactorStyle()->chromeOpaqueRects()) {
        if (r.x + r.width == view.width() - 8)
            patientBar = QRect(r.x, r.y, r.width, r.height);
    }
    ASSERT_FALSE(patientBar.isEmpty());
    EXPECT_GT(card.top(), patientBar.bottom()) << "patient bar " << patientBar.y() << "+" << patientBar.height();

    toolbox->setParent(nullptr);
    view.undockToolPanel();
    // The chrome moves the bar back only after it has handled the new inset, so this polls too. At
    // a width of 1300 the bar's centre has to come within 2 px of 650.
    ASSERT_TRUE(fendral::test::waitUntil([&]() {
        return chromeSpansTheView() && std::abs(toolBarRect().center().x() - view.width() / 2) <= 2;
    })) << "without a panel the tool bar is centred over the view";
    delete toolbox;
}

// In a view narrower than the measuring tool bar (a wide tool panel beside a small window) the
// bar is drawn smaller inside the view, left of the patient chip, rather than cut off at both
// edges or drawn over the chip, and its buttons still answer where they are drawn.
TEST_F(VtkWidgetChrome, ToolBarWiderThanTheViewIsDrawnWhollyInsideIt)
{
    VtkWidget view(nullptr, nullptr, true);
    view.resize(520, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
    QQuickItem* root = view.chromeOverlay()->rootObject();
    ASSERT_NE(root, nullptr);
    auto* bar = root->findChild<QQuickItem*>(QStringLiteral("workspace.chrome.toolbar"));
    ASSERT_NE(bar, nullptr);
    // Both corners are mapped into the root item, so the rectangle includes the bar's scale.
    // bar->width() is the unscaled width and says nothing about the size on screen.
    const auto drawnRect = [&]() {
        const QPointF topLeft = bar->mapToItem(root, QPointF(0, 0));
        const QPointF bottomRight = bar->mapToItem(root, QPointF(bar->width(), bar->height()));
        return QRectF(topLeft, bottomRight);
    };
    // Makes sure the test exercises the narrow case: the unscaled bar has to be wider than the 520
    // px view, or the checks below would pass without any shrinking.
    ASSERT_TRUE(fendral::test::waitUntil([&]() {
        return root->width() == view.width() && bar->width() > view.width();
    })) << "bar "
        << bar->width() << " wide in a view of " << view.width() << ": the case is not reached";
    const QRectF drawn = drawnRect();
    EXPECT_GE(drawn.left(), 0.0);
    EXPECT_LE(drawn.right(), view.width());
    // Nor does it cover the patient chip at the view's top right, which it would reach.
    auto* chip = root->findChild<QQuickItem*>(QStringLiteral("workspacePatientBar"));
    ASSERT_NE(chip, nullptr);
    const QRectF chipRect(chip->mapToItem(root, QPointF(0, 0)), QSizeF(chip->width(), chip->height()));
    EXPECT_LE(drawn.right(), chipRect.left())
        << "bar ends at " << drawn.right() << ", chip starts at " << chipRect.left();
    // Without vertical overlap the bar could not touch the chip anyway, and the horizontal check
    // above would prove nothing.
    EXPECT_GT(drawn.bottom(), chipRect.top()) << "the bar and the chip share their height: the case is not reached";

    // The opaque area the chrome reports (where it takes the mouse) is the drawn bar.
    ASSERT_TRUE(fendral::test::waitUntil([&]() {
        for (const auto& r : view.interactorStyle()->chromeOpaqueRects()) {
            // The reported rectangles are compared with fractional drawn coordinates, so an edge
            // may differ by 1 px and the width, which collects the rounding of two edges, by 2 px.
            if (std::abs(r.x - drawn.left()) <= 1 && std::abs(r.y - drawn.top()) <= 1 &&
                std::abs(r.width - drawn.width()) <= 2)
                return true;
        }
        return false;
    })) << "drawn bar at "
        << drawn.left() << "," << drawn.top() << " " << drawn.width() << " wide";

    // The first button is the angle tool: a click where it is drawn switches it on.
    QSignalSpy angleSpy(&view, &VtkWidget::angleMeasurementEnabledChanged);
    // The offset into the button is multiplied by the bar's scale because the button shrinks with
    // the bar: at a scale of 0.5 the click lands 6 + 5 = 11 px right of the drawn left edge.
    const QPoint firstButton(qRound(drawn.left() + 6 + 10 * bar->scale()), qRound(drawn.center().y()));
    QTest::mouseClick(view.chromeOverlay(), Qt::LeftButton, {}, firstButton);
    ASSERT_TRUE(fendral::test::waitUntil([&]() { return angleSpy.count() > 0; }))
        << "the click at the drawn button was lost";
    // The first emission has to carry true; a count alone would also accept a signal that switches
    // the tool off.
    EXPECT_TRUE(angleSpy.takeFirst().at(0).toBool());
}

// The patient chip sits at the view's top right, level with the measuring tool bar: at every
// view width the bar is drawn left of it (centred over the view while that leaves the chip
// free), never over it.
TEST_F(VtkWidgetChrome, ToolBarNeverCoversThePatientChip)
{
    // Each width gets a new view, so no layout is carried over from the width before.
    for (const int width : {560, 700, 760, 900, 1400}) {
        VtkWidget view(nullptr, nullptr, true);
        view.resize(width, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));
        QQuickItem* root = view.chromeOverlay()->rootObject();
        ASSERT_NE(root, nullptr);
        auto* bar = root->findChild<QQuickItem*>(QStringLiteral("workspace.chrome.toolbar"));
        auto* chip = root->findChild<QQuickItem*>(QStringLiteral("workspacePatientBar"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(chip, nullptr);
        const auto drawnBar = [&]() {
            return QRectF(bar->mapToItem(root, QPointF(0, 0)),
                          bar->mapToItem(root, QPointF(bar->width(), bar->height())));
        };
        ASSERT_TRUE(fendral::test::waitUntil([&]() { return root->width() == view.width() && bar->width() > 0; }));
        QCoreApplication::processEvents();
        const QRectF drawn = drawnBar();
        const QRectF chipRect(chip->mapToItem(root, QPointF(0, 0)), QSizeF(chip->width(), chip->height()));
        EXPECT_GE(drawn.left(), 0.0) << "view " << width;
        EXPECT_LE(drawn.right(), chipRect.left())
            << "view " << width << ": bar ends at " << drawn.right() << ", chip starts at " << chipRect.left();
        // Centring is expected only where it leaves 8 px at both view edges and 8 px before the
        // chip. In a 700 px view a bar drawn 400 px wide would end at (700 + 400) / 2 = 550, so
        // the chip has to start at 558 or later.
        if (drawn.width() + 16 <= width && (width + drawn.width()) / 2 <= chipRect.left() - 8)
            EXPECT_NEAR(drawn.center().x(), width / 2.0, 2.0) << "view " << width << ": room to centre it";
    }
}

TEST_F(VtkWidgetChrome, PanelThatIsNotAStackTakesTheFullHeight)
{
    VtkWidget view(nullptr, nullptr, false);
    view.resize(1000, 600);
    auto* panel = new QLabel(QStringLiteral("panel"));
    // The view is never shown here, so the card's geometry has to be set by dockToolPanel itself
    // and not by a later show or resize event.
    view.dockToolPanel(panel);
    // Only a stack has a current page to measure. Any other panel gets the view's height less 12
    // px at the top and bottom: 600 - 24 = 576.
    EXPECT_EQ(view.toolDockCard()->height(), 576);
    EXPECT_EQ(view.toolDockCard()->y(), 12);
}

// A page taller than the card the view leaves it: its notes keep the height their wrapped
// text needs, the page is no wider than the card shows, and a wheel over the card brings its
// last button into view. A short page after it fills the card without a scroll bar.
TEST_F(VtkWidgetChrome, PageTallerThanTheCardScrollsInsideItWithoutWidening)
{
    VtkWidget view(nullptr, nullptr, false);
    view.resize(1000, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 30000));

    auto* toolbox = new QStackedWidget;
    auto* tall = new QWidget;
    auto* tallLayout = new QVBoxLayout(tall);
    auto* content = new QWidget(tall);
    content->setProperty("toolPageContent", true);
    auto* contentLayout = new QVBoxLayout(content);
    std::vector<QLabel*> notes;
    for (int i = 0; i < 8; ++i) {
        auto* note = new QLabel(QStringLiteral("Grey values outside the box are kept as they are; the box shape "
                                               "follows the toe cap and the metrics below it. Note %1")
                                    .arg(i),
                                content);
        // A wrapped label's height depends on its width, so a layout that used a plain size hint
        // could squeeze these notes and cut their text.
        note->setWordWrap(true);
        contentLayout->addWidget(note);
        notes.push_back(note);
    }
    // A control that asks for more than the card's width must not widen the page.
    auto* wide = new QLabel(QStringLiteral("x"), content);
    wide->setMinimumWidth(200);
    contentLayout->addWidget(wide);
    auto* last = new QPushButton(QStringLiteral("Last"), content);
    contentLayout->addWidget(last);
    tallLayout->addWidget(content);
    toolbox->addWidget(tall);
    QStackedWidget* shortStack = makeToolbox(0, 60);
    QWidget* shortPage = shortStack->widget(0);
    // removeWidget leaves the page a child of its old stack. Only addWidget on the toolbox
    // reparents it, so the old stack may be deleted only after that; otherwise it would take the
    // page with it.
    shortStack->removeWidget(shortPage);
    toolbox->addWidget(shortPage);
    delete shortStack;

    view.dockToolPanel(toolbox);
    QWidget* card = view.toolDockCard();
    ASSERT_NE(card, nullptr);
    auto* scroll = card->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }, 10000))
        << "no scroll bar for a page taller than the card";
    EXPECT_LE(card->geometry().bottom(), view.height() - 12);
    EXPECT_EQ(card->width(), 300);
    const QRect cardGlobal(card->mapToGlobal(QPoint(0, 0)), card->size());
    // A page wider than the scroll area's viewport would need sideways scrolling or lose its right
    // edge.
    EXPECT_LE(toolbox->width(), scroll->viewport()->width());
    for (QLabel* note : notes) {
        // The extra pixel allows for rounding between the layout's height and heightForWidth.
        EXPECT_GE(note->height() + 1, note->heightForWidth(note->width())) << note->text().toStdString();
        EXPECT_LE(note->mapToGlobal(QPoint(note->width(), 0)).x(), cardGlobal.right());
    }
    // visibleRegion is clipped by the parent widgets, so it is empty while the button lies wholly
    // outside the scroll area's viewport, although the button itself counts as visible.
    EXPECT_TRUE(last->visibleRegion().isEmpty()) << "the last button starts below the card's view";

    // A wheel over a note scrolls the card until the last button shows.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool to turn the wheel";
    // The pointer is over a note, not over the scroll area itself, so this also shows that the
    // labels let the wheel event through to the card.
    ASSERT_TRUE(fendral::test::turnWheelOver(notes[2], true, 6)) << "xdotool failed";
    EXPECT_TRUE(fendral::test::waitUntil(
        [&] { return !last->visibleRegion().isEmpty() && last->visibleRegion().boundingRect().height() == last->height(); },
        10000))
        << "the wheel did not bring the last button into view: scrolled to " << scroll->verticalScrollBar()->value()
        << " of " << scroll->verticalScrollBar()->maximum();

    // The card has to measure the page now shown. If the tall page still counted, the scroll bar
    // would stay, and so might the offset left by the wheel.
    toolbox->setCurrentIndex(1);
    EXPECT_TRUE(fendral::test::waitUntil([&] { return !scroll->verticalScrollBar()->isVisible(); }, 10000));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // The short page needs far less than the viewport, yet the stack is stretched to fill it in
    // both directions.
    EXPECT_EQ(toolbox->height(), scroll->viewport()->height());
    EXPECT_EQ(toolbox->width(), scroll->viewport()->width());

    toolbox->setParent(nullptr);
    view.undockToolPanel();
    delete toolbox;
}
