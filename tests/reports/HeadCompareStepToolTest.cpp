#include "reports/HeadCompareStepTool.h"

#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace fendral;
using namespace fendral::reports;

namespace {

// The application exists before any widget member is made.
struct WidgetsNeedAnApplication {
    WidgetsNeedAnApplication() { test::guiApp(); }
};

struct CompareStepFixture : ::testing::Test, WidgetsNeedAnApplication {
    CompareStepFixture() { test::guiApp(); }

    QList<QAction*> openMenu()
    {
        emit panel.reportMenu()->aboutToShow();
        return panel.reportMenu()->actions();
    }

    QLabel* label(int index) const { return panel.findChildren<QLabel*>().value(index); }

    HeadCompareStepTool panel;
};

} // namespace

TEST_F(CompareStepFixture, ReportEntriesFollowTheNumberOfLoadedScans)
{
    panel.setup(nullptr, "patient-1");
    ASSERT_NE(panel.compareWorkspace(), nullptr);
    EXPECT_EQ(panel.compareWorkspace()->patientId(), "patient-1");
    EXPECT_FALSE(panel.hasComparableScans());

    panel.loadScanIntoCompare(corpus::ellipsoid(70, 90, 75, 12, 16), "Head model", QString());
    QList<QAction*> actions = openMenu();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(panel.hasComparableScans());
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[1]->text(), core::Lang::s("cmp_menu_compare_report_min2"));
    EXPECT_EQ(actions[2]->text(), core::Lang::s("cmp_menu_followup_report_min2"));

    panel.loadScanIntoCompare(corpus::ellipsoid(72, 91, 75, 12, 16), "Second", QString());
    panel.loadScanIntoCompare(corpus::ellipsoid(74, 92, 75, 12, 16), "Third", QString());
    actions = openMenu();
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_EQ(actions[1]->text(), core::Lang::s("cmp_menu_compare_report"));
    EXPECT_TRUE(actions[2]->text().contains("3"));
    EXPECT_FALSE(actions[2]->text().contains("%1"));
    EXPECT_EQ(actions[0]->text(), core::Lang::s("cmp_menu_single_report"));
}

TEST_F(CompareStepFixture, DarkModeBeforeSetupStylesRowAndMenuButLeavesTheLabelsLight)
{
    panel.setDarkMode(true);
    EXPECT_EQ(panel.compareWorkspace(), nullptr);
    panel.setup(nullptr, "");
    QWidget* row = panel.findChild<QWidget*>("headCompareTitleRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->styleSheet().contains("#0f172a"));
    EXPECT_TRUE(panel.reportMenu()->styleSheet().contains("background:#1e293b"));
    EXPECT_TRUE(label(0)->styleSheet().contains("#1e293b"));
    EXPECT_TRUE(label(1)->styleSheet().contains("#64748b"));

    panel.setDarkMode(false);
    EXPECT_TRUE(row->styleSheet().contains("#f5f5f5"));
    EXPECT_TRUE(panel.reportMenu()->styleSheet().contains("background:#ffffff"));
    panel.setDarkMode(true);
    EXPECT_TRUE(label(0)->styleSheet().contains("#f8fafc"));
    EXPECT_TRUE(label(1)->styleSheet().contains("#94a3b8"));
}

TEST_F(CompareStepFixture, ASecondSetupBuildsNothingNew)
{
    panel.setup(nullptr, "a");
    ModelCompareWorkspace* first = panel.compareWorkspace();
    panel.setup(nullptr, "b");
    EXPECT_EQ(panel.compareWorkspace(), first);
    EXPECT_EQ(panel.findChildren<ModelCompareWorkspace*>().size(), 1);
    // The step's own buttons, not those of the compare screen it embeds.
    QList<QToolButton*> own;
    for (QToolButton* button : panel.findChildren<QToolButton*>()) {
        if (!first->isAncestorOf(button))
            own << button;
    }
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.front()->objectName(), "tutorial.headCompare.exportPdfButton");
}

TEST_F(CompareStepFixture, PanelTextLoadsAFileAndIgnoresEmptyOrUnreadablePaths)
{
    panel.forwardPanelText(0, "/nowhere.stl"); // before setup: nothing to forward to
    panel.setup(nullptr, "");
    panel.forwardPanelText(1, QString());
    panel.forwardPanelText(1, "/nowhere/missing.stl");
    panel.forwardPanelText(5, test::dataFile("mesh/TETRA_UPPER_CASE.STL"));
    EXPECT_FALSE(panel.hasComparableScans());

    // Into the panel it names, the first one staying empty.
    panel.forwardPanelText(1, test::dataFile("mesh/TETRA_UPPER_CASE.STL"));
    ASSERT_EQ(panel.compareWorkspace()->loadedScanCount(), 1);
    ASSERT_EQ(panel.compareWorkspace()->loadedScans().size(), 2u);
    EXPECT_TRUE(panel.compareWorkspace()->loadedScans()[0].scanId.isEmpty());
    EXPECT_EQ(panel.compareWorkspace()->loadedScans()[1].label, "TETRA_UPPER_CASE.STL");
    EXPECT_GT(panel.compareWorkspace()->loadedScans()[1].mesh->GetNumberOfCells(), 0);
    // The same panel again replaces its scan.
    panel.forwardPanelText(1, test::dataFile("mesh/head_in_metres.ply"));
    EXPECT_EQ(panel.compareWorkspace()->loadedScanCount(), 1);
    EXPECT_EQ(panel.compareWorkspace()->loadedScans()[1].label, "head_in_metres.ply");
}
