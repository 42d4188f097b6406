/*
 * Builds product workspaces through the factory and checks what each one offers: steps, codes,
 * tutorial flow, overlay rules and panel sizes. A test opens a workspace by product name and
 * optional mode, moves it through its model or its Next button, then reads the widgets' visibility
 * and widths or the events that reached a bus it passed in. Tutorial flows are registered once for
 * the suite and must be there before a workspace is asked for its flow id. Training mode is shared
 * by the tests, so it is switched off before each one.
 */
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/UiEvents.h"
#include "ui/panels/CrossSectionPanel.h"
#include "workspace/HSCWorkspace.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/ProductFlags.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceFactory.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QSet>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::workspace;

namespace {

// The flows that can be found by id. The head scan and the 3D leg have a first-case flow next to
// the plain one, while the splint has just its plain flow; the training test uses that difference.
const QStringList kFlows = {
    "hsc-flow", "hsd-flow",     "afo-cnc-flow", "afo-3d-flow",    "le-cnc-flow",         "le-3d-flow",
    "ue-flow",  "insoles-flow", "splint-flow",  "scoliosis-flow", "hsc-first-case-flow", "le-3d-first-case-flow"};

class ProductWorkspacesTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The application object has to come first
    // because workspaces are widgets, and Qt cannot create a widget without it.
    static void SetUpTestSuite()
    {
        fendral::test::guiApp();
        flowsRegistered = fendral::test::registerTutorialFlows(kFlows);
    }
    void SetUp() override
    {
        // The result of the one-time registration is checked here, so that a failure shows up as
        // its own cause in each test and not as a wrong flow id further on.
        ASSERT_TRUE(flowsRegistered);
        // The mode outlives a test. Without this reset, a test that left it on would change the
        // flow ids seen by the next.
        tutorial::setTrainingMode(false);
    }

    // Takes ownership of the factory's raw pointer, so the workspace is deleted when the test
    // drops it; an unknown name gives null. Tests that pass a bus declare it before the workspace,
    // which means the workspace is destroyed first and does not outlive its bus.
    static std::unique_ptr<WorkspaceTemplate> open(const QString& name, const QString& mode = QString(),
                                                   core::EventBus* bus = nullptr)
    {
        return std::unique_ptr<WorkspaceTemplate>(createProductWorkspace(name, bus, nullptr, mode, {}));
    }

    static inline bool flowsRegistered = false;
};

// Counts each set flag as 1. Together with one flag known to be true, a count of 1 rules out the
// other eight, provided that the sum names them all.
int enabledFlagCount(const ProductFlags& f)
{
    return int(f.generic) + int(f.lowerExtremity) + int(f.upperExtremity) + int(f.headSocketAnalyses) +
           int(f.headSocketDesign) + int(f.splint) + int(f.afo) + int(f.insoles) + int(f.scoliosis);
}

TEST_F(ProductWorkspacesTest, ProductTable)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* className;
        QStringList steps;
        const char* productCode;
        const char* flowId;
        // The flag this product must set, as a pointer to member, so that the loop can read a
        // different flag in each row.
        bool ProductFlags::*flag;
    };
    // The step lists are compared whole, so their order counts as much as their content. The mode
    // is case-sensitive: "CNC" gives the leg the same steps and flow as an empty mode, and only
    // "cnc" gives the mold steps. Selection has neither a product code nor a flow.
    const Case cases[] = {
        {"Zazo Duroda Zezezozi",
         "",
         "HSCWorkspace",
         {"import", "head_align", "head_slicer", "cranial_capture", "head_compare"},
         "HSC",
         "hsc-flow",
         &ProductFlags::headSocketAnalyses},
        {"Vava Vuvavi Rodezi",
         "",
         "HSDWorkspace",
         {"import", "head_align", "hsd_deformity", "hsd_cranial", "hsd_region_push", "hsd_zones", "hsd_shell", "crop",
          "hsd_assembly", "hsd_lid", "hsd_hole", "volume", "hsd_flatten", "hsd_validate_export"},
         "HSD",
         "hsd-flow",
         &ProductFlags::headSocketDesign},
        {"AFO",
         "cnc",
         "AFOWorkspace",
         {"import", "alignment", "finger_rotation", "crop", "sculpt", "splint_grow", "toe_cap", "mold", "export"},
         "AFO",
         "afo-cnc-flow",
         &ProductFlags::afo},
        {"AFO",
         "3d",
         "AFOWorkspace",
         {"import", "alignment", "sculpt", "finger_rotation", "toe_cap", "crop", "splint_grow", "splint_flare",
          "strap_slot", "hsd_hole", "volume", "export"},
         "AFO",
         "afo-3d-flow",
         &ProductFlags::afo},
        {"Lower Extremity",
         "cnc",
         "LEWorkspace",
         {"import", "alignment", "limb_lengthening", "sculpt", "ring", "splint_grow", "mold", "export"},
         "LE",
         "le-cnc-flow",
         &ProductFlags::lowerExtremity},
        {"Lower Extremity",
         "CNC",
         "LEWorkspace",
         {"import", "alignment", "limb_lengthening", "sculpt", "ring", "crop", "leg_edge_curl", "splint_grow",
          "anchor_extension", "volume", "export"},
         "LE",
         "le-3d-flow",
         &ProductFlags::lowerExtremity},
        {"Lower Extremity",
         "",
         "LEWorkspace",
         {"import", "alignment", "limb_lengthening", "sculpt", "ring", "crop", "leg_edge_curl", "splint_grow",
          "anchor_extension", "volume", "export"},
         "LE",
         "le-3d-flow",
         &ProductFlags::lowerExtremity},
        {"Upper Extremity",
         "",
         "UEWorkspace",
         {"import", "alignment", "crop", "flange", "ring", "sculpt", "volume", "export"},
         "UE",
         "ue-flow",
         &ProductFlags::upperExtremity},
        {"Selection",
         "",
         "UESelectionWorkspace",
         {"import", "selection", "region_selection", "export_vtp"},
         "",
         "",
         &ProductFlags::upperExtremity},
        {"Insoles",
         "",
         "InsolesWorkspace",
         {"import", "insoles_align", "insoles_region", "insoles_measure", "insoles_arch_fill", "toe_cap", "crop",
          "sculpt", "insoles_shell", "export"},
         "Insoles",
         "insoles-flow",
         &ProductFlags::insoles},
        {"Splint",
         "",
         "SplintWorkspace",
         {"import", "finger_rotation", "crop", "palmar_cut", "sculpt", "splint_grow", "splint_flare", "splint_bridge",
          "strap_slot", "splint_pattern", "hsd_hole", "volume", "export"},
         "Splint",
         "splint-flow",
         &ProductFlags::splint},
        {"Scoliosis",
         "",
         "ScoliosisWorkspace",
         {"import", "spine_alignment", "scoliosis_analysis", "scoliosis_design", "scoliosis_pads", "scoliosis_trimline",
          "scoliosis_custom", "scoliosis_final"},
         "Scoliosis",
         "scoliosis-flow",
         &ProductFlags::scoliosis},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1/%2").arg(c.name, c.mode);
        auto workspace = open(c.name, c.mode);
        // Stops the test on null, since the checks below dereference the pointer.
        ASSERT_NE(workspace, nullptr) << label.toStdString();
        // className() includes the namespaces, and section with index -1 keeps what follows the
        // last "::", so "a::b::HSCWorkspace" becomes "HSCWorkspace". Qt reports the nearest class
        // that has its own meta object, so a workspace class without Q_OBJECT would show up here
        // under its base's name.
        EXPECT_EQ(QString::fromLatin1(workspace->metaObject()->className()).section(QStringLiteral("::"), -1),
                  QString::fromLatin1(c.className))
            << label.toStdString();
        EXPECT_EQ(workspace->stepKeys(), c.steps) << label.toStdString();
        // The workspace and its model both answer for the steps. They have to agree, because
        // navigation uses indexes into the model while callers look up keys in the workspace's
        // list.
        EXPECT_EQ(workspace->model()->stepKeys(), c.steps) << label.toStdString();
        EXPECT_EQ(workspace->model()->stepCount(), c.steps.size()) << label.toStdString();
        EXPECT_EQ(workspace->productCode(), QString::fromLatin1(c.productCode)) << label.toStdString();
        EXPECT_EQ(workspace->tutorialFlowId(), QString::fromLatin1(c.flowId)) << label.toStdString();
        EXPECT_TRUE(workspace->supportsToolOverlay()) << label.toStdString();
        // The flags come from the name alone, so both modes of a product share one set.
        const ProductFlags flags = makeProductFlags(c.name);
        EXPECT_TRUE(flags.*c.flag) << label.toStdString();
        EXPECT_EQ(enabledFlagCount(flags), 1) << label.toStdString();
    }
}

TEST_F(ProductWorkspacesTest, UnknownNamesGiveNoWorkspaceAndTheGenericFlags)
{
    // The first two come close to a real product, one by case and one by a trailing space. Neither
    // may be normalised into a match, or the factory and the flags could disagree about the same
    // name.
    for (const char* name : {"lower extremity", "AFO ", "", "Compare Models"}) {
        EXPECT_EQ(open(name), nullptr) << name;
        const ProductFlags flags = makeProductFlags(name);
        EXPECT_TRUE(flags.generic) << name;
        EXPECT_EQ(enabledFlagCount(flags), 1) << name;
    }
}

TEST_F(ProductWorkspacesTest, ProductQuestions)
{
    struct Case {
        const char* name;
        const char* mode;
        bool helmet, cnc, lowerExtremity, insoles;
    };
    // The answers are independent of each other: the leg in CNC mode says yes to two of them. The
    // AFO says no to lowerExtremity in both modes, so a branch on that question does not cover it.
    const Case cases[] = {
        {"Zazo Duroda Zezezozi", "", false, false, false, false},
        {"Vava Vuvavi Rodezi", "", true, false, false, false},
        {"AFO", "cnc", false, true, false, false},
        {"AFO", "3d", false, false, false, false},
        {"Lower Extremity", "cnc", false, true, true, false},
        {"Lower Extremity", "3d", false, false, true, false},
        {"Upper Extremity", "", false, false, false, false},
        {"Selection", "", false, false, false, false},
        {"Insoles", "", false, false, false, true},
        {"Splint", "", false, false, false, false},
        {"Scoliosis", "", false, false, false, false},
    };
    for (const Case& c : cases) {
        auto workspace = open(c.name, c.mode);
        EXPECT_EQ(workspace->isHelmetDesign(), c.helmet) << c.name;
        EXPECT_EQ(workspace->isCncMode(), c.cnc) << c.name << c.mode;
        EXPECT_EQ(workspace->isLowerExtremity(), c.lowerExtremity) << c.name;
        EXPECT_EQ(workspace->isInsoles(), c.insoles) << c.name;
    }
}

TEST_F(ProductWorkspacesTest, OverlayRules)
{
    auto hsd = open("Vava Vuvavi Rodezi");
    // Finds the index by key, so steps can be moved without touching the test. A key that is not
    // in the list gives -1.
    const auto hsdStep = [](const char* key) { return static_cast<int>(HSDWorkspace::steps().indexOf(key)); };
    EXPECT_TRUE(hsd->canDockToolOverlay(hsdStep("head_align")));
    EXPECT_FALSE(hsd->canDockToolOverlay(hsdStep("hsd_deformity")));
    EXPECT_FALSE(hsd->canDockToolOverlay(hsdStep("hsd_cranial")));
    EXPECT_FALSE(hsd->canDockToolOverlay(hsdStep("hsd_region_push")));
    EXPECT_TRUE(hsd->canDockToolOverlay(hsdStep("hsd_zones")));
    auto scoliosis = open("Scoliosis");
    // Index 0 is the import step and 1 is spine_alignment.
    EXPECT_TRUE(scoliosis->canDockToolOverlay(0));
    EXPECT_FALSE(scoliosis->canDockToolOverlay(1));
    auto hsc = open("Zazo Duroda Zezezozi");
    // Index 4 is head_compare, the last step, and 3 is cranial_capture.
    EXPECT_FALSE(hsc->canDockToolOverlay(4));
    EXPECT_TRUE(hsc->canDockToolOverlay(3));
    // No step has index -1, yet the question must be answered, and with yes. A rule that looks up
    // the step's key must therefore not read the list with this index.
    EXPECT_TRUE(hsc->stepAllowsToolOverlay(-1));
}

TEST_F(ProductWorkspacesTest, TrainingCasePrefersAnExistingFirstCaseFlow)
{
    tutorial::setTrainingMode(true);
    EXPECT_EQ(open("Zazo Duroda Zezezozi")->tutorialFlowId(), "hsc-first-case-flow");
    EXPECT_EQ(open("Lower Extremity", "3d")->tutorialFlowId(), "le-3d-first-case-flow");
    // No first-case flow is registered for the splint, so training mode falls back to the plain
    // flow instead of naming one that does not exist.
    EXPECT_EQ(open("Splint")->tutorialFlowId(), "splint-flow");
    EXPECT_EQ(open("Lower Extremity", "cnc")->tutorialFlowId(), "le-cnc-first-case-flow");
    tutorial::setTrainingMode(false);
    // The same product gives its plain flow again, so the choice follows the current mode and is
    // not kept from an earlier workspace.
    EXPECT_EQ(open("Zazo Duroda Zezezozi")->tutorialFlowId(), "hsc-flow");
}

TEST_F(ProductWorkspacesTest, SelectionIsAlwaysComingSoon)
{
    // Selection has an empty flow id in the product table; the splint, whose flow is registered,
    // is the contrast.
    EXPECT_TRUE(open("Selection")->isTutorialComingSoon());
    EXPECT_FALSE(open("Splint")->isTutorialComingSoon());
}

TEST_F(ProductWorkspacesTest, HelmetCranialStepShowsTheWiderSidePanelWithoutTheToolbox)
{
    auto hsd = open("Vava Vuvavi Rodezi");
    const int cranial = static_cast<int>(HSDWorkspace::steps().indexOf("hsd_cranial"));
    hsd->model()->gotoStep(cranial);
    // isVisibleTo asks whether the toolbox would be seen if the workspace were shown. The
    // workspace is never shown in this test, so isVisible would be false at every step and prove
    // nothing.
    EXPECT_FALSE(hsd->toolbox()->isVisibleTo(hsd.get()));
    EXPECT_EQ(hsd->toolbox()->maximumHeight(), 0);
    EXPECT_EQ(hsd->sidePanel()->minimumWidth(), 420);
    EXPECT_EQ(hsd->sidePanel()->maximumWidth(), 720);
    // Step 1 is head_align. Both limits must come back from 420 and 720 to 400 and 550, so a step
    // change has to set the widths for ordinary steps too and not just widen them for the cranial
    // one.
    hsd->model()->gotoStep(1);
    EXPECT_TRUE(hsd->toolbox()->isVisibleTo(hsd.get()));
    EXPECT_EQ(hsd->sidePanel()->minimumWidth(), 400);
    EXPECT_EQ(hsd->sidePanel()->maximumWidth(), 550);
}

TEST_F(ProductWorkspacesTest, HelmetDeformityAndSurfacePushStepsLeaveTheWholeWidthToTheView)
{
    auto made = open("Vava Vuvavi Rodezi");
    // The cross-section panel is reached through the concrete class, hence the cast. The
    // unique_ptr keeps ownership.
    auto* hsd = qobject_cast<HSDWorkspace*>(made.get());
    ASSERT_NE(hsd, nullptr);
    hsd->show();
    const int cranial = static_cast<int>(HSDWorkspace::steps().indexOf("hsd_cranial"));
    for (const char* key : {"hsd_deformity", "hsd_region_push"}) {
        SCOPED_TRACE(key);
        hsd->model()->gotoStep(static_cast<int>(HSDWorkspace::steps().indexOf(key)));
        EXPECT_FALSE(hsd->toolbox()->isVisibleTo(hsd));
        EXPECT_FALSE(hsd->sidePanel()->isVisibleTo(hsd)) << "their panels are over the 3D view";
        EXPECT_FALSE(hsd->crossSectionPanel()->isVisibleTo(hsd));
        // Going to the cranial step brings the side panel back, which proves that hiding it is
        // undone. It also means that the second key starts from a visible panel and has to hide it
        // again.
        hsd->model()->gotoStep(cranial);
        EXPECT_TRUE(hsd->sidePanel()->isVisibleTo(hsd));
        EXPECT_TRUE(hsd->crossSectionPanel()->isVisibleTo(hsd));
    }
    hsd->model()->gotoStep(1);
    hsd->model()->gotoStep(static_cast<int>(HSDWorkspace::steps().indexOf("hsd_deformity")));
    EXPECT_FALSE(hsd->sidePanel()->isVisibleTo(hsd)) << "also when coming from a step with the toolbox";
}

TEST_F(ProductWorkspacesTest, HelmetCrossSectionPanelTakesTheCranialStepAndHintsOnLeavingWithoutATarget)
{
    core::EventBus bus;
    std::vector<std::string> hints;
    // Text and duration are joined into one string, so a single comparison covers both, and the
    // length of the vector tells how many hints were published.
    bus.subscribe<ui::OverlayHintRequestedEvent>(
        [&](ui::OverlayHintRequestedEvent& e) { hints.push_back(e.text + "|" + std::to_string(e.durationMs)); });
    auto made = open("Vava Vuvavi Rodezi", QString(), &bus);
    auto* hsd = qobject_cast<HSDWorkspace*>(made.get());
    ASSERT_NE(hsd, nullptr);
    ui::CrossSectionPanel* panel = hsd->crossSectionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), hsd->sidePanel());
    EXPECT_EQ(panel->minimumHeight(), 280);
    EXPECT_FALSE(panel->isVisibleTo(hsd));
    // Dark mode is set on the model while the panel is hidden, and must reach it all the same;
    // otherwise the panel would appear in the old colours at the cranial step.
    hsd->model()->setDarkMode(true);
    EXPECT_TRUE(panel->darkMode());

    HSDWorkspace::TargetState target;
    // The query captures target by reference. Assigning to target below therefore changes what the
    // workspace is told at the next step change, with no second registration.
    hsd->setTargetStateQuery([&target]() { return target; });
    const int cranial = static_cast<int>(HSDWorkspace::steps().indexOf("hsd_cranial"));
    hsd->model()->gotoStep(cranial);
    EXPECT_TRUE(panel->isVisibleTo(hsd));
    // One step back, to hsd_deformity. The target still has its initial state here, so it is the
    // direction that keeps the hint away.
    hsd->model()->gotoStep(cranial - 1);
    EXPECT_TRUE(hints.empty()) << "going back shows no hint";
    EXPECT_FALSE(panel->isVisibleTo(hsd));

    // Each hint has a place that arg fills with a second text. Both are looked up by key, so the
    // test does not depend on the wording or the language.
    const std::string noTarget =
        core::Lang::s("hsd_leave_no_target_hint").arg(core::Lang::s("hsd_apply_target")).toStdString();
    const std::string uncommitted =
        core::Lang::s("hsd_leave_uncommitted_hint").arg(core::Lang::s("hsd_commit_target")).toStdString();
    struct Case {
        bool built;
        bool committed;
        std::string hint;
    };
    // Nothing built asks for a target, built but uncommitted asks for the commit, and with both
    // done there is silence. The 8000 is the duration in milliseconds.
    const Case cases[] = {{false, false, noTarget + "|8000"}, {true, false, uncommitted + "|8000"}, {true, true, ""}};
    for (const Case& c : cases) {
        hints.clear();
        target = {c.built, c.committed};
        hsd->model()->gotoStep(cranial);
        // Jumps from index 3 to 5, past hsd_region_push, so the hint must come on any move forward
        // and not just on a move to the next step. The list was cleared before the cranial step
        // was entered, so a hint on entering would also fail the comparison.
        hsd->model()->gotoStep(cranial + 2);
        EXPECT_EQ(hints, c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint});
    }
}

TEST_F(ProductWorkspacesTest, ScoliosisUsesTheToolboxOnImportOnly)
{
    auto scoliosis = open("Scoliosis", "torso");
    EXPECT_TRUE(scoliosis->toolbox()->isVisibleTo(scoliosis.get()));
    EXPECT_EQ(scoliosis->sidePanel()->maximumWidth(), 560);
    // Step 3 is scoliosis_design. The toolbox gives way there, and the upper width limit grows
    // from 560 to 640.
    scoliosis->model()->gotoStep(3);
    EXPECT_FALSE(scoliosis->toolbox()->isVisibleTo(scoliosis.get()));
    EXPECT_EQ(scoliosis->sidePanel()->minimumWidth(), 420);
    EXPECT_EQ(scoliosis->sidePanel()->maximumWidth(), 640);
    EXPECT_EQ(scoliosis->contentLayout()->spacing(), 10);
}

TEST_F(ProductWorkspacesTest, HeadScanNextSavesBeforeMovingOnAndTheViewsNavigationDoesNot)
{
    auto bus = std::make_shared<core::EventBus>();
    // Both handlers write to one list, so it shows the order of the requests as well as their
    // number.
    QStringList published;
    bus->subscribe<HeadAlignmentPersistRequestedEvent>(
        [&](HeadAlignmentPersistRequestedEvent&) { published << "persist"; });
    bus->subscribe<CranialAutoSaveRequestedEvent>([&](CranialAutoSaveRequestedEvent&) { published << "autosave"; });
    auto hsc = open("Zazo Duroda Zezezozi", QString(), bus.get());

    hsc->model()->gotoStep(1);
    // The model's own navigation changes the step without asking for a save. Code that needs the
    // save has to go through onNextClicked.
    hsc->model()->nextStep();
    EXPECT_TRUE(published.isEmpty());
    hsc->model()->gotoStep(1);
    // Three clicks lead from step 1 to step 4 and must give one request of each kind, the
    // alignment's first. A repeated request at a later step would make the list longer and fail
    // the comparison.
    hsc->onNextClicked();
    EXPECT_EQ(hsc->model()->currentStep(), 2);
    hsc->onNextClicked();
    EXPECT_EQ(hsc->model()->currentStep(), 3);
    hsc->onNextClicked();
    EXPECT_EQ(hsc->model()->currentStep(), 4);
    EXPECT_EQ(published, QStringList({"persist", "autosave"}));

    // Going back from the last step and clicking again must still move on: a save made earlier
    // does not block the button.
    hsc->model()->gotoStep(1);
    hsc->onNextClicked();
    EXPECT_EQ(hsc->model()->currentStep(), 2);
}

} // namespace

TEST_F(ProductWorkspacesTest, HelmetStepsPutTheAssemblyAfterTheCropAndCloseWarnsOfUnexportedChanges)
{
    auto hsd = open("Vava Vuvavi Rodezi");
    const int assembly = HSDWorkspace::steps().indexOf(QStringLiteral("hsd_assembly"));
    // Has to stop the test on failure, because the next check reads at(assembly + 1), and at()
    // requires a valid index.
    ASSERT_EQ(assembly, HSDWorkspace::steps().indexOf(QStringLiteral("crop")) + 1);
    EXPECT_EQ(HSDWorkspace::steps().at(assembly + 1), QStringLiteral("hsd_lid"));

    auto* helmet = qobject_cast<HSDWorkspace*>(hsd.get());
    ASSERT_NE(helmet, nullptr);
    const QString plain = core::Lang::s("confirm_close_workspace_message");
    // Without a check installed, the workspace falls back to the plain question, so the setter is
    // optional.
    EXPECT_EQ(helmet->closeConfirmationText(), plain);
    bool unexported = true;
    // The function is called anew each time the text is requested. It captures the flag by
    // reference, so changing the flag is enough to switch the text back.
    helmet->setUnexportedDesignCheck([&unexported]() { return unexported; });
    EXPECT_EQ(helmet->closeConfirmationText(), core::Lang::s("confirm_close_hsd_unexported"));
    unexported = false;
    EXPECT_EQ(helmet->closeConfirmationText(), plain);
}
