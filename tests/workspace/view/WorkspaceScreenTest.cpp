/*
 * Puts product workspaces into a real window and judges them by pictures of the screen instead of
 * by widget state. The fixture creates the window once per test, open swaps a workspace into its
 * stack, and expectViewOnScreen waits for the gradient and the orientation cube before it checks
 * the step rail. Widget positions are logical and picture positions are device pixels, so the
 * checks convert between them by the window's pixel ratio. The scale and scene graph tests delay
 * this setup until they have chosen their settings.
 */
#include "core/events/EventBus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/NavCube.h"
#include "viewport/VtkWidget.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/view/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMainWindow>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QStackedWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace fendral;
using namespace fendral::workspace;
using fendral::test::deviceRectIn;
using fendral::test::screenPictureOf;
using fendral::test::shareUnlikeBackground;
using fendral::test::showsVerticalGradient;

namespace {

// Searches depth first through the visual children, the item itself included, and returns the
// first match, or null for a null root or an unknown name.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The shell's stack with a QML page, into which a product workspace with its 3D view is put
// the way the program's bootstrap does it; every picture comes from the X server.
class WorkspaceOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the application is started, because the application connects to the display
        // it finds at that moment.
        fendral::test::usePrivateXServer();
        REQUIRE_VIEW_APP();
        window = std::make_unique<QMainWindow>();
        stack = new QStackedWidget(window.get());
        window->setCentralWidget(stack);
        auto* shellPage = new QQuickWidget(stack);
        shellPage->setResizeMode(QQuickWidget::SizeRootObjectToView);
        shellPage->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
        shellPage->setSource(QUrl(QStringLiteral("qrc:/qml_ui/shell/WindowTooSmallOverlay.qml")));
        stack->addWidget(shellPage);
        // Within the 1920 x 1080 screen at every scale, so no part of it is cut off.
        const double ratio = window->devicePixelRatioF();
        // Sizes are logical, so the limits are divided by the scale: at 1 the window is 1400 x
        // 900, at 1.5 it is 1200 x 666 and at 2 it is 900 x 500.
        window->resize(std::min(1400, int(1800 / ratio)), std::min(900, int(1000 / ratio)));
        window->show();
        fendral::test::waitUntil([this] { return window->isVisible(); });
    }

    void open(const QString& product)
    {
        // One test may open several products in the same window. The previous workspace is taken
        // out of the stack first, since removeWidget does not delete it.
        if (workspace) {
            stack->removeWidget(workspace);
            delete workspace;
        }
        workspace = createProductWorkspace(product, &bus, nullptr, QString(), {});
        ASSERT_NE(workspace, nullptr) << product.toStdString();
        view = new viewport::VtkWidget(workspace, &bus, true);
        workspace->viewportHostLayout()->addWidget(view);
        view->setWorkspaceModel(workspace->model());
        workspace->attachViewport(view);
        view->show();
        stack->addWidget(workspace);
        stack->setCurrentWidget(workspace);
        // The cube's viewport is read later by cubeBox, so opening ends only once the cube is set
        // up.
        ASSERT_TRUE(fendral::test::waitUntil([this] { return view->navCube()->isInitialised(); }));
    }

    // The cube's box in the picture, from the viewport the cube renderer draws into.
    QRect cubeBox(const QRect& viewRect) const
    {
        // The viewport holds left, bottom, right and top as fractions with y pointing up, while
        // the picture's y points down, so the top edge comes from vp[3]. The corners are
        // inclusive, hence the minus one. For a 1000 x 800 view at the origin, (0, 0.75, 0.25, 1)
        // gives the corners (0, 0) and (249, 199).
        const std::array<double, 4> vp = view->navCube()->currentViewport();
        return QRect(
            QPoint(viewRect.x() + int(vp[0] * viewRect.width()), viewRect.y() + int((1.0 - vp[3]) * viewRect.height())),
            QPoint(viewRect.x() + int(vp[2] * viewRect.width()) - 1,
                   viewRect.y() + int((1.0 - vp[1]) * viewRect.height()) - 1));
    }

    // Waits for the screen to show the view's gradient and its orientation cube, then checks
    // the step rail above it. Every failure names the product.
    void expectViewOnScreen(const QString& product)
    {
        // The product text also names the picture: "Lower Extremity x2" becomes
        // "workspace_screen_Lower_Extremity_x2".
        const QString artefact = QStringLiteral("workspace_screen_") + QString(product).replace(' ', '_');
        QImage picture;
        QRect viewRect;
        QString why;
        bool gradient = false;
        // The cube is set up once the view has its size and is drawn with the view's next frame.
        const auto cubeShare = [&] {
            const QRect cube = cubeBox(viewRect);
            // The comparison column lies half a cube width to the right of the cube, and is
            // clamped so that it stays inside the view. A cube ending at 249 with width 250 gives
            // column 374.
            const int besideCube = std::min(cube.right() + cube.width() / 2, viewRect.right() - 1);
            return cube.isEmpty() ? 0.0 : shareUnlikeBackground(picture, cube, besideCube);
        };
        // The result of the wait is not used: after a time-out the assertions below judge the last
        // attempt and can tell what was missing.
        fendral::test::waitUntil(
            [&] {
                picture = screenPictureOf(view);
                viewRect = deviceRectIn(picture, view);
                gradient = showsVerticalGradient(picture, viewRect, &why);
                return gradient && cubeShare() > 0.08;
            },
            30000);
        // Taken under the artefact name before the first assertion, so this also happens when the
        // check fails.
        screenPictureOf(view, artefact);
        ASSERT_TRUE(gradient) << product.toStdString() << ": " << why.toStdString();

        const QRect cube = cubeBox(viewRect);
        ASSERT_FALSE(cube.isEmpty());
        // The cube belongs in the left quarter and the upper half of the view; a cube drawn
        // elsewhere fails even if its pixels are found.
        EXPECT_LT(cube.center().x(), viewRect.x() + viewRect.width() / 4) << product.toStdString();
        EXPECT_LT(cube.center().y(), viewRect.y() + viewRect.height() / 2) << product.toStdString();
        EXPECT_GT(cubeShare(), 0.08) << product.toStdString() << ": the orientation cube is not on the screen";

        QQuickWidget* chrome = view->chromeOverlay();
        ASSERT_NE(chrome, nullptr);
        QQuickItem* rail = findItem(chrome->rootObject(), QStringLiteral("tutorial.workspace.stepRail"));
        QQuickItem* back = findItem(chrome->rootObject(), QStringLiteral("toolbarBackButton"));
        ASSERT_NE(rail, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(rail->isVisible()) << product.toStdString();
        EXPECT_GT(rail->height(), 0.0);
        // The rail sits in the strip above the view, and its back button is drawn there.
        const QPointF backInChrome = back->mapToItem(chrome->rootObject(), QPointF(0, 0));
        const QPoint backInWindow = chrome->mapTo(window.get(), backInChrome.toPoint());
        // The one pixel of slack lets the button end exactly at the view's top edge.
        EXPECT_LT(backInWindow.y() + back->height(), view->mapTo(window.get(), QPoint(0, 0)).y() + 1);
        const double ratio = window->devicePixelRatioF();
        // The picture is in device pixels, so the logical box is scaled: at ratio 2 a button at x
        // 10 with width 30 starts at 20 and is 60 wide.
        const QRect backBox(int(backInWindow.x() * ratio), int(backInWindow.y() * ratio), int(back->width() * ratio),
                            int(back->height() * ratio));
        // Samples the bare rail just right of the button and slightly above its top edge, as the
        // colour to compare with.
        const QRgb railColour =
            picture.pixel(int((backInWindow.x() + back->width() + 4) * ratio), int((backInWindow.y() - 3) * ratio));
        EXPECT_GT(shareUnlikeBackground(picture, backBox, backBox.right() + int(4 * ratio)), 0.0)
            << product.toStdString() << ": the back button is not on the screen";
        // The button's centre must differ from the rail, so a plain strip of rail colour does not
        // pass as a button.
        EXPECT_GT(fendral::test::pixelDistance(picture.pixel(backBox.center()), railColour), 0.0);
    }

    // Declared before the window, so the bus outlives the workspace and view that the window's
    // stack deletes.
    core::EventBus bus;
    std::unique_ptr<QMainWindow> window;
    QStackedWidget* stack = nullptr;
    WorkspaceTemplate* workspace = nullptr;
    viewport::VtkWidget* view = nullptr;
};

// Compares with a tolerance, since the ratio is a floating-point value.
bool scaleTakes(double ratio, const QWidget* widget)
{
    return std::abs(widget->devicePixelRatioF() - ratio) < 1e-6;
}

} // namespace

TEST_F(WorkspaceOnScreen, EveryProductShowsItsViewCubeAndStepRailOnTheScreen)
{
    for (const char* product : {"Zazo Duroda Zezezozi", "Vava Vuvavi Rodezi", "AFO", "Lower Extremity",
                                "Upper Extremity", "Selection", "Splint", "Insoles", "Scoliosis"}) {
        open(QString::fromLatin1(product));
        if (!view->isVisible()) {
            // A hidden view is recorded as a failure without ending the loop, so the remaining
            // products are still checked.
            ADD_FAILURE() << product << ": its first step hides the 3D view";
            continue;
        }
        expectViewOnScreen(QString::fromLatin1(product));
    }
}

TEST_F(WorkspaceOnScreen, DarkModeKeepsTheViewOnTheScreen)
{
    open(QStringLiteral("Lower Extremity"));
    workspace->setDarkMode(true);
    // The added word only labels failures and the picture; the product opened is the same.
    expectViewOnScreen(QStringLiteral("Lower Extremity dark"));
}

// The variants below need an application of their own (each test case runs in its own
// process): the scale factor and the scene graph are fixed when the application starts.
class WorkspaceOnScreenAtScale : public WorkspaceOnScreen {
protected:
    void startAt(const char* factor)
    {
        // Once an application exists the variable has no effect on it, so it is left alone and the
        // caller finds out by comparing the scale.
        if (!QCoreApplication::instance())
            setenv("QT_SCALE_FACTOR", factor, 1);
        WorkspaceOnScreen::SetUp();
    }
    // Empty on purpose: the fixture's normal setup would start the application before the test
    // body has chosen its scale or backend.
    void SetUp() override { }
};

TEST_F(WorkspaceOnScreenAtScale, DevicePixelRatioTwo)
{
    startAt("2");
    // The setup runs inside the test body here, so a skip or fatal failure only leaves startAt.
    // Without this return the body would go on with no window.
    if (IsSkipped() || HasFatalFailure())
        return;
    if (!scaleTakes(2.0, window.get()))
        GTEST_SKIP() << "the application was created at another scale (run this test in its own process)";
    open(QStringLiteral("Lower Extremity"));
    expectViewOnScreen(QStringLiteral("Lower Extremity x2"));
}

TEST_F(WorkspaceOnScreenAtScale, DevicePixelRatioOneAndAHalf)
{
    startAt("1.5");
    if (IsSkipped() || HasFatalFailure())
        return;
    if (!scaleTakes(1.5, window.get()))
        GTEST_SKIP() << "the application was created at another scale (run this test in its own process)";
    open(QStringLiteral("Upper Extremity"));
    expectViewOnScreen(QStringLiteral("Upper Extremity x1.5"));
}

TEST_F(WorkspaceOnScreenAtScale, SoftwareSceneGraph)
{
    // The backend can only be chosen before the first Quick window is created, so it is set ahead
    // of startAt.
    if (!QCoreApplication::instance())
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
    // Sets the scale explicitly, so a factor inherited from the environment does not alter this
    // variant.
    startAt("1");
    if (IsSkipped() || HasFatalFailure())
        return;
    // Asks for the backend really in use, which differs when an earlier test has already started
    // the application.
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software"))
        GTEST_SKIP() << "the application was created with another scene graph (run this test in its own process)";
    open(QStringLiteral("Lower Extremity"));
    expectViewOnScreen(QStringLiteral("Lower Extremity software"));
}
