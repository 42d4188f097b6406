// The families' pages where a person meets them: in the toolbox, with the names and looks
// their registrations give them, and under the steps of the products' workspaces.
#include "app/connections/FeatureRegistration.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/FingerRotationTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdCranialTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QSet>
#include <QTableView>

#include <memory>
#include <string>

using namespace fendral;
using workspace::Toolbox;
using workspace::ToolPageRegistration;

namespace {

// Runs the event loop until no deferred page addition is left.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

workspace::ToolPages programPages()
{
    return app::familyToolPages(app::featureFamilies());
}

class FamilyPagesInTheToolbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::guiApp();
        toolbox = std::make_unique<Toolbox>(nullptr, programPages());
    }

    std::unique_ptr<Toolbox> toolbox;
};

const QStringList kFlows = {
    "hsc-flow", "hsd-flow",     "afo-cnc-flow", "afo-3d-flow",    "le-cnc-flow",         "le-3d-flow",
    "ue-flow",  "insoles-flow", "splint-flow",  "scoliosis-flow", "hsc-first-case-flow", "le-3d-first-case-flow"};

// Every product by its name and mode.
const std::pair<const char*, const char*> kEveryProduct[] = {
    {"Zazo Duroda Zezezozi", ""},
    {"Vava Vuvavi Rodezi", ""},
    {"AFO", "cnc"},
    {"AFO", "3d"},
    {"Lower Extremity", "cnc"},
    {"Lower Extremity", "3d"},
    {"Upper Extremity", ""},
    {"Selection", ""},
    {"Insoles", ""},
    {"Splint", ""},
    {"Scoliosis", ""},
};

class FamilyPagesInTheProducts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test::guiApp();
        flowsRegistered = test::registerTutorialFlows(kFlows);
    }
    void SetUp() override
    {
        ASSERT_TRUE(flowsRegistered);
        tutorial::setTrainingMode(false);
    }

    static std::unique_ptr<workspace::WorkspaceTemplate> open(const QString& name, const QString& mode = QString())
    {
        return std::unique_ptr<workspace::WorkspaceTemplate>(
            workspace::createProductWorkspace(name, nullptr, nullptr, mode, programPages()));
    }

    static inline bool flowsRegistered = false;
};

} // namespace

// A registered page that follows the theme itself gets the toolbox's look: the slicer's tables
// turn dark with the stack and light again.
TEST_F(FamilyPagesInTheToolbox, TheSlicerPageFollowsTheToolboxLookThroughItsRegistration)
{
    auto* slicer = toolbox->panelAs<ui::HeadSlicerTool>(QStringLiteral("head_slicer"));
    ASSERT_NE(slicer, nullptr);
    toolbox->setSteps({"head_slicer"});
    settle();
    const QString light = slicer->sliceTable()->styleSheet();
    toolbox->setDarkMode(true);
    const QString dark = slicer->sliceTable()->styleSheet();
    EXPECT_NE(dark, light);
    EXPECT_EQ(slicer->volumeTable()->styleSheet(), dark);
    toolbox->setDarkMode(false);
    EXPECT_EQ(slicer->sliceTable()->styleSheet(), light);
}

TEST_F(FamilyPagesInTheToolbox, TheCapturePageStandsUnderItsStepWithTheTutorialNames)
{
    ASSERT_NE(toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture")), nullptr);
    toolbox->setSteps({"cranial_capture"});
    QWidget* page = toolbox->page("cranial_capture");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(toolbox->widget(0), page);
    EXPECT_EQ(toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture"))->objectName(),
              "tutorial.workspace.toolbox.cranialCapturePage");
    EXPECT_EQ(toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture"))
                  ->property("tutorialId")
                  .toString(),
              "tutorial.cranialCapture.tool");
    EXPECT_TRUE(page->isAncestorOf(toolbox->panelAs<ui::CranialPhotoCaptureTool>(QStringLiteral("cranial_capture"))));
}

TEST_F(FamilyPagesInTheToolbox, TheHelmetZonesAndShellPagesStandUnderTheirSteps)
{
    ASSERT_NE(toolbox->panelAs<ui::HelmetZonesTool>(QStringLiteral("hsd_zones")), nullptr);
    ASSERT_NE(toolbox->panelAs<ui::HelmetShellTool>(QStringLiteral("hsd_shell")), nullptr);
    toolbox->setSteps({"hsd_zones", "hsd_shell"});
    settle();
    ASSERT_EQ(toolbox->count(), 2);
    EXPECT_EQ(toolbox->widget(0), toolbox->page("hsd_zones"));
    EXPECT_EQ(toolbox->widget(1), toolbox->page("hsd_shell"));
    EXPECT_TRUE(
        toolbox->page("hsd_zones")->isAncestorOf(toolbox->panelAs<ui::HelmetZonesTool>(QStringLiteral("hsd_zones"))));
    EXPECT_TRUE(
        toolbox->page("hsd_shell")->isAncestorOf(toolbox->panelAs<ui::HelmetShellTool>(QStringLiteral("hsd_shell"))));
    EXPECT_TRUE(
        toolbox->panelAs<ui::HelmetZonesTool>(QStringLiteral("hsd_zones"))->property("toolPageContent").toBool());
    EXPECT_EQ(toolbox->page("hsd_zones")->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
}

TEST_F(FamilyPagesInTheToolbox, TheCranialPageHoldsTheStepsSlotWithoutTakingHeight)
{
    toolbox->resize(360, 900);
    toolbox->setSteps({"hsd_cranial"});
    settle();
    ASSERT_EQ(toolbox->count(), 1);
    auto* cranial = toolbox->findChild<ui::HsdCranialTool*>(QStringLiteral("cranialTool"));
    ASSERT_NE(cranial, nullptr);
    EXPECT_TRUE(toolbox->page("hsd_cranial")->isAncestorOf(cranial));
    EXPECT_TRUE(cranial->property("toolPageCompact").toBool());
    EXPECT_EQ(toolbox->page("hsd_cranial")->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_TRUE(cranial->findChildren<QWidget*>().isEmpty());
    toolbox->show();
    toolbox->resize(360, 1200);
    settle();
    EXPECT_EQ(cranial->height(), 0);
    EXPECT_EQ(cranial->maximumHeight(), 0);
}

// The pages a family registers stand under their steps, wrapped like every page, with the
// tours' names, and are found as their own type; a key of no page or of another type finds none.
TEST_F(FamilyPagesInTheToolbox, EveryPageAFamilyRegistersStandsUnderItsStepAsItsType)
{
    const std::vector<ToolPageRegistration> pages = programPages();
    ASSERT_EQ(pages.size(), 39u);
    QStringList keys;
    for (const ToolPageRegistration& registration : pages) {
        SCOPED_TRACE(registration.stepKey);
        const QString key = QLatin1String(registration.stepKey);
        keys << key;
        QWidget* panel = toolbox->panel(key);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(toolbox->page(key)->isAncestorOf(panel));
        EXPECT_TRUE(panel->property("toolPageContent").toBool());
        if (registration.objectName)
            EXPECT_EQ(panel->objectName(), QLatin1String(registration.objectName));
        if (registration.tutorialId)
            EXPECT_EQ(panel->property("tutorialId").toString(), QLatin1String(registration.tutorialId));
    }
    EXPECT_NE(toolbox->panelAs<ui::SplintFlareTool>("splint_flare"), nullptr);
    EXPECT_EQ(toolbox->panelAs<ui::SplintFlareTool>("splint_grow"), nullptr);
    EXPECT_EQ(toolbox->panelAs<ui::SplintFlareTool>("no_such_step"), nullptr);
    toolbox->setSteps(keys);
    // One page enters per event-loop turn.
    for (int turn = 0; turn < 10 && toolbox->count() < keys.size(); ++turn)
        settle();
    ASSERT_EQ(toolbox->count(), keys.size());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(toolbox->widget(i), toolbox->page(keys[i])) << keys[i].toStdString();
}

// Every page the toolbox builds stands on some product's step list, so a person can reach it.
TEST_F(FamilyPagesInTheProducts, EveryToolboxPageStandsOnAStepOfSomeProduct)
{
    // Pages that a person reaches inside another step's page instead.
    const QMap<QString, QString> reachedElsewhere = {
        {"hsd_hinge", "the helmet's assembly step shows the hinge page in its Hinge tab"},
    };
    QSet<QString> stepped;
    QStringList pages;
    for (const auto& [name, mode] : kEveryProduct) {
        const std::unique_ptr<workspace::WorkspaceTemplate> w = open(QLatin1String(name), QLatin1String(mode));
        ASSERT_TRUE(w && w->toolbox()) << name;
        for (const QString& key : w->stepKeys())
            stepped.insert(key);
        if (pages.isEmpty())
            pages = w->toolbox()->pageKeys();
    }
    ASSERT_GE(pages.size(), 40);
    for (const QString& key : pages) {
        if (reachedElsewhere.contains(key)) {
            EXPECT_FALSE(stepped.contains(key)) << key.toStdString() << " stands on a step now: take it off the list";
            continue;
        }
        EXPECT_TRUE(stepped.contains(key)) << "no product's step list reaches the page " << key.toStdString();
    }
    for (auto it = reachedElsewhere.begin(); it != reachedElsewhere.end(); ++it)
        EXPECT_TRUE(pages.contains(it.key())) << it.key().toStdString() << " is no longer a page";
}

// Every step of every product that shows the toolbox stands on a page a family registers (or
// the toolbox's own alignment page), so no step shows the placeholder of a page nobody registered.
TEST_F(FamilyPagesInTheProducts, EveryStepOfEveryProductStandsOnARegisteredPage)
{
    for (const auto& [name, mode] : kEveryProduct) {
        const std::unique_ptr<workspace::WorkspaceTemplate> w = open(QLatin1String(name), QLatin1String(mode));
        ASSERT_TRUE(w && w->toolbox()) << name;
        for (int step = 0; step < w->stepKeys().size(); ++step) {
            const QString key = w->stepKeys()[step];
            w->model()->gotoStep(step);
            // The comparison page is the reports layer's: it joins the toolbox when it is wired.
            if (!w->toolbox()->isVisibleTo(w.get()) || key == QLatin1String("head_compare"))
                continue;
            EXPECT_NE(w->toolbox()->panel(key), nullptr) << name << " " << mode << ": " << key.toStdString();
        }
    }
}

// The AFO turns the shank, ankle, heel and toes, not fingers: its rotation step and page say
// so, in both modes, while the splint's keep the fingers.
TEST_F(FamilyPagesInTheProducts, TheRotationStepIsNamedForTheBodyPartItTurns)
{
    struct Case {
        const char* product;
        const char* mode;
        const char* nameKey;
        const char* subtitleKey;
    };
    for (const Case& c : {Case{"AFO", "3d", "tool_finger_rotation_afo", "afo_segment_rotation_subtitle"},
                          Case{"AFO", "cnc", "tool_finger_rotation_afo", "afo_segment_rotation_subtitle"},
                          Case{"Splint", "", "tool_finger_rotation", "splint_tool_subtitle_finger_rotation"}}) {
        SCOPED_TRACE(std::string(c.product) + " " + c.mode);
        const std::unique_ptr<workspace::WorkspaceTemplate> w = open(QLatin1String(c.product), QLatin1String(c.mode));
        ASSERT_TRUE(w && w->toolbox());
        const int step = w->stepKeys().indexOf(QStringLiteral("finger_rotation"));
        ASSERT_GE(step, 0);
        EXPECT_EQ(w->model()->stepNames().value(step),
                  QStringLiteral("%1. %2").arg(step + 1).arg(core::Lang::s(c.nameKey)));
        EXPECT_EQ(
            w->toolbox()->panelAs<ui::FingerRotationTool>(QStringLiteral("finger_rotation"))->subtitleLabel()->text(),
            core::Lang::s(c.subtitleKey));
    }
    EXPECT_NE(core::Lang::s("tool_finger_rotation_afo"), core::Lang::s("tool_finger_rotation"));
}

// The helmet's assembly and validation steps show their own pages.
TEST_F(FamilyPagesInTheProducts, HelmetStepsShowTheAssemblyAndValidatePages)
{
    auto hsd = open("Vava Vuvavi Rodezi");
    ASSERT_NE(hsd, nullptr);
    // The toolbox adds its pages one event-loop turn after another.
    const auto shows = [&hsd](QWidget* panel) {
        return panel && test::waitUntil([&hsd, panel]() {
                   QWidget* shown = hsd->toolbox()->currentWidget();
                   return shown && shown->isAncestorOf(panel);
               });
    };
    hsd->model()->gotoStep(workspace::HSDWorkspace::steps().indexOf(QStringLiteral("hsd_assembly")));
    EXPECT_TRUE(shows(hsd->toolbox()->panelAs<ui::HelmetAssemblyTool>(QStringLiteral("hsd_assembly"))));
    hsd->model()->gotoStep(workspace::HSDWorkspace::steps().indexOf(QStringLiteral("hsd_validate_export")));
    EXPECT_TRUE(shows(hsd->toolbox()->panelAs<ui::HelmetValidateExportTool>(QStringLiteral("hsd_validate_export"))));
}
