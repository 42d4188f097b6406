#include "ui/components/SoonWidget.h"

#include "support/TestEnvironment.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace fendral;

TEST(SoonWidget, TheBadgeHolderKeepsItsPlainLookThroughToolboxThemeSwitches)
{
    fendral::test::guiApp();
    QWidget toolbox;
    auto* layout = new QVBoxLayout(&toolbox);
    auto* page = new SoonWidget("Splint Cutting", &toolbox);
    layout->addWidget(page);

    QWidget* holder = page->findChild<QWidget*>("noCard");
    ASSERT_NE(holder, nullptr);
    QLabel* badge = holder->findChild<QLabel*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "SOON");
    const QString badgeStyle = badge->styleSheet();

    for (bool dark : {true, false, true}) {
        Theme::applyToolboxTheme(page, dark);
        EXPECT_TRUE(holder->styleSheet().isEmpty()) << "dark " << dark;
        EXPECT_EQ(badge->styleSheet(), badgeStyle) << "dark " << dark;
    }
}
