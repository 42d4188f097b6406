/*
 * Builds the assembly page and checks that its three tabs are the page's own hole, lid and hinge
 * pages, in that order, with the first one open. It then creates a second lid page beside it to
 * show that the two hold separate state.
 */
#include "ui/panels/HelmetAssemblyTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/HsdHingeTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

using namespace fendral;

TEST(HelmetAssemblyTool, HoldsOwnHoleLidAndHingePagesAsTabsOpeningOnHoles)
{
    QCoreApplication* app = test::guiApp();
    (void)app;
    test::useFreshSettings();
    ui::HelmetAssemblyTool page;
    QTabWidget* tabs = page.tabs();
    // Stops the test here on null, because the following lines dereference the pointer.
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->documentMode());
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->widget(0), page.holePage());
    EXPECT_EQ(tabs->widget(1), page.lidPage());
    EXPECT_EQ(tabs->widget(2), page.hingePage());
    EXPECT_EQ(tabs->tabText(0), core::Lang::s("tool_hsd_hole"));
    EXPECT_EQ(tabs->tabText(1), core::Lang::s("tool_hsd_lid"));
    EXPECT_EQ(tabs->tabText(2), core::Lang::s("tool_hsd_hinge"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(page.layout()->contentsMargins(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(page.layout()->spacing(), 4);

    // A stand-alone lid page is another widget: setting one leaves the other alone.
    ui::HsdLidTool standAlone;
    EXPECT_NE(&standAlone, page.lidPage());
    standAlone.setStatusText(QStringLiteral("stand-alone only"));
    EXPECT_NE(page.lidPage()->statusLabel()->text(), QStringLiteral("stand-alone only"));
    // The reverse direction: blocking the tab's lid page must leave the preview button of the
    // other one enabled.
    page.lidPage()->setBlocked(QStringLiteral("tab only"));
    EXPECT_TRUE(standAlone.previewButton()->isEnabled());
}
