#include "ui/components/SoonWidget.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace fendral;
using namespace fendral::ui;

TEST(SoonWidget, TheBadgeHolderKeepsItsPlainLookThroughToolboxThemeSwitches)
{
    fendral::test::guiApp();
    QWidget toolbox;
    auto* layout = new QVBoxLayout(&toolbox);
    auto* page = new SoonWidget("crop", &toolbox);
    layout->addWidget(page);

    QWidget* holder = page->findChild<QWidget*>("noCard");
    ASSERT_NE(holder, nullptr);
    QLabel* badge = holder->findChild<QLabel*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), core::Lang::s("toolbox_soon_badge"));
    const QString badgeStyle = badge->styleSheet();

    for (bool dark : {true, false, true}) {
        Theme::applyToolboxTheme(page, dark);
        EXPECT_TRUE(holder->styleSheet().isEmpty()) << "dark " << dark;
        EXPECT_EQ(badge->styleSheet(), badgeStyle) << "dark " << dark;
    }
}

// The placeholder names the step and says "soon" in the user's language, never the step's
// id or an English badge, and follows a language change while it is shown.
TEST(SoonWidget, StepNameAndBadgeAreTranslatedAndFollowTheLanguage)
{
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    settings->setLanguage("tr");
    SoonWidget page("import", nullptr);
    QLabel* title = page.findChild<QLabel*>("soonTitle");
    QLabel* badge = page.findChild<QLabel*>("soonBadge");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(badge, nullptr);

    QStringList badges;
    for (const char* language : {"tr", "en", "it"}) {
        settings->setLanguage(language);
        EXPECT_EQ(title->text(), core::Lang::sFor(language, "tool_import")) << language;
        EXPECT_NE(title->text(), "import") << language;
        EXPECT_EQ(badge->text(), core::Lang::sFor(language, "toolbox_soon_badge")) << language;
        EXPECT_LE(badge->sizeHint().width(), 300) << language << ": the word fits the narrowest tool panel";
        badges << badge->text();
    }
    EXPECT_NE(badges.at(0), badges.at(1)) << "Turkish and English badges differ";
    EXPECT_NE(badges.at(2), badges.at(1)) << "Italian and English badges differ";
    EXPECT_EQ(SoonWidget::stepTitle("no_such_step"), "no_such_step");
    settings->setLanguage("tr");
}
