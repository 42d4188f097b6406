// The questions panel as it opens from the help menu: on the X screen, with the shipped file.
#include "core/i18n/Lang.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/tutorial/TutorialFaqController.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

using fendral::tutorial::TutorialFaqController;

TEST(TutorialFaqPanelScreen, TheHeadScanQuestionsShowOnTheScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    fendral::test::usePrivateXServer();
    fendral::test::guiApp(true);
    QWidget anchor;
    anchor.resize(900, 800);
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
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the panel is drawn, not a black or empty window";
}
