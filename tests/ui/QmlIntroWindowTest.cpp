#include "ui/QmlIntroWindow.h"

#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

using namespace fendral;
using namespace fendral::ui;

namespace {

class IntroWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "the intro window needs an X display";
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
    }
    void TearDown() override { QmlBridge::instance()->settingsService()->setLanguage("en"); }
};

} // namespace

TEST_F(IntroWindowTest, FinishingBeforeOrAfterTheWaitDoesNothing)
{
    QmlIntroWindow intro;
    intro.onIntroFinished();
    EXPECT_FALSE(intro.isWaiting());
    EXPECT_EQ(intro.view(), nullptr);
}

TEST_F(IntroWindowTest, PlaysCentredInItsLanguageAndReturnsWhenTheSceneEnds)
{
    QmlBridge::instance()->settingsService()->setLanguage("it");
    QmlIntroWindow intro;
    QString tagline;
    QPoint position;
    bool visible = false;
    // Read while exec() waits: its nested loop runs this timer.
    QTimer::singleShot(1000, [&] {
        if (QQuickView* view = intro.view()) {
            visible = view->isVisible();
            position = view->position();
            if (QQuickItem* text = fendral::test::findQuickItem(view->rootObject(), "introTaglineText"))
                tagline = text->property("text").toString();
        }
    });
    QElapsedTimer clock;
    clock.start();
    intro.exec();
    const qint64 elapsed = clock.elapsed();

    EXPECT_TRUE(visible);
    EXPECT_EQ(tagline, "Progettazione digitale di protesi");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(position, QPoint((screen.width() - 960) / 2, (screen.height() - 600) / 2));
    EXPECT_GE(elapsed, 3900) << "3.5 s of scene and a 0.5 s fade";
    EXPECT_LT(elapsed, 15000);
    EXPECT_FALSE(intro.isWaiting());
    EXPECT_EQ(intro.view(), nullptr) << "the view is released once the intro ended";
    intro.onIntroFinished();

    // A second run builds a new view and ends the same way.
    QTimer::singleShot(200, [&] { QMetaObject::invokeMethod(&intro, "onIntroFinished"); });
    clock.restart();
    intro.exec();
    EXPECT_LT(clock.elapsed(), 3900) << "finishing early ends the wait before the scene and fade could";
    EXPECT_EQ(intro.view(), nullptr);
}
