// The questions panel as it opens from the help menu: on the X screen, with the shipped file.
#include "core/i18n/Lang.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/tutorial/TutorialFaqController.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using fendral::tutorial::TutorialFaqController;

namespace {

int distinctColours(const QImage& picture)
{
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    return colours.size();
}

} // namespace

TEST(TutorialFaqPanelScreen, TheHeadScanQuestionsShowOnTheScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    fendral::test::usePrivateXServer();
    fendral::test::guiApp(true);
    // The workspace window draws through OpenGL, as the program's does (a Qt Quick page).
    QWidget anchor;
    anchor.resize(900, 800);
    auto* layout = new QVBoxLayout(&anchor);
    QTemporaryDir qmlDir;
    QFile qml(qmlDir.filePath(QStringLiteral("Page.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQuick\nRectangle { color: \"steelblue\" }\n");
    qml.close();
    auto* page = new QQuickWidget(&anchor);
    page->setResizeMode(QQuickWidget::SizeRootObjectToView);
    page->setSource(QUrl::fromLocalFile(qml.fileName()));
    layout->addWidget(page);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    TutorialFaqController faq("hsc-faq", nullptr,
                              [](const std::string& key) { return fendral::core::Lang::s(key.c_str()); }, {});
    faq.open(&anchor, QString());
    ASSERT_NE(faq.dialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(faq.dialog()));
    auto* view = faq.dialog()->findChild<QQuickWidget*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->status(), QQuickWidget::Ready);
    for (const QQmlError& error : view->errors())
        ADD_FAILURE() << error.toString().toStdString();
    EXPECT_EQ(faq.results().size(), 14) << "the head-scan file's entries";
    const QImage picture = fendral::test::settledScreenPictureOf(faq.dialog(), QStringLiteral("tutorial_faq_panel"));
    EXPECT_GT(distinctColours(picture), 20) << "the panel is drawn, not a black or empty window";

    // The panel lies wholly over the workspace window; the screen itself must show it.
    ASSERT_TRUE(anchor.frameGeometry().contains(faq.dialog()->frameGeometry()));
    // Run with the whole program, an earlier test may have made an offscreen application.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the application is not on the X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        GTEST_SKIP() << "xwd is not installed";
    const QImage root =
        fendral::test::rootScreenPictureAt(faq.dialog()->geometry(), QStringLiteral("tutorial_faq_panel_root"));
    ASSERT_FALSE(root.isNull());
    EXPECT_GT(distinctColours(root), 20) << "the screen shows the panel over the workspace, not a black window";
}
