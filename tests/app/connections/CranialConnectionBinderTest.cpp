/*
 * Drives the cranial step's wiring through a real workspace and its cross-section panel, with a
 * bus, mesh module and design session shared by both ends. Most tests act at one end, by clicking
 * a control or publishing an event, and check the other: a recorded event, a label or the session.
 * The fixture binds the wiring, attaches its recorders and then enters the cranial step, so each
 * test starts there. Handlers are absent unless a test builds one, so results such as a generated
 * target are published by hand. Outcomes depend on what the session already holds, which makes the
 * order of steps inside a test matter.
 */
#include "app/connections/CranialConnectionBinder.h"

#include "app/connections/FeatureRegistration.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/helmet/CranialVolumeProfile.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/CranialVolumeProfileRequests.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/helmet/HelmetTargetHandler.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/layers/HsdLayersBridge.h"
#include "ui/UiEvents.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/CranialSymmetryControls.h"
#include "ui/panels/CrossSectionPanel.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/NeighbourInputEvents.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using ui::CrossSectionPanel;
namespace shell = tools::shellfeatures;

namespace {

// Parses the digits after the last dash, so "helmet-target-live-7" gives 7. The last dash is used
// because the prefix has dashes of its own. An id that does not end in a number makes std::stoll
// throw, which fails the test.
long long requestNumber(const std::string& id)
{
    return std::stoll(id.substr(id.rfind('-') + 1));
}

// The counterpart of requestNumber: "helmet-target-live-7" gives "helmet-target-live". An id
// without a dash comes back whole.
std::string requestPrefix(const std::string& id)
{
    return id.substr(0, id.rfind('-'));
}

// Holds one complete wiring per test. The recorders keep copies of the events in the order they
// arrive, so a test can check counts and sequence as well as contents.
class CranialWiring : public ::testing::Test {
protected:
    CranialWiring()
    {
        // The application object has to exist before the workspace, because Qt cannot create
        // widgets without it.
        test::guiApp();
        // The language is fixed because several tests compare literal English texts such as "Clear
        // (3)".
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        workspace =
            std::make_unique<workspace::HSDWorkspace>(&bus, nullptr, app::familyToolPages(app::featureFamilies()));
        workspace->resize(1400, 1000);
        workspace->show();
        panel = workspace->crossSectionPanel();
        // The binder gets the same session object that the tests read and change, so a flag set on
        // design is seen by the wiring at the next event.
        app::CranialConnectionBinder::bind(workspace.get(), &bus, &meshes, workspace.get(), design);
        bus.subscribe<ui::HelmetTargetApplyRequestedEvent>(
            [this](ui::HelmetTargetApplyRequestedEvent& e) { requests.push_back(e); });
        bus.subscribe<viewport::HsdSlicePlaneMovedEvent>(
            [this](viewport::HsdSlicePlaneMovedEvent& e) { moves.push_back(e); });
        // Different event types share this one list, so a single comparison checks both which
        // events went out and in what order. Tests compare the whole list, so an additional event
        // of a recorded type fails them too.
        bus.subscribe<ui::HelmetTargetCommitRequestedEvent>(
            [this](ui::HelmetTargetCommitRequestedEvent&) { order.push_back("commit"); });
        bus.subscribe<ui::HelmetClearanceMapToggledEvent>(
            [this](ui::HelmetClearanceMapToggledEvent& e) { order.push_back(e.on ? "map on" : "map off"); });
        bus.subscribe<ui::HsdBumpRegionActivateRequestedEvent>(
            [this](ui::HsdBumpRegionActivateRequestedEvent&) { order.push_back("bump on"); });
        bus.subscribe<ui::HsdBumpRegionDeactivateRequestedEvent>(
            [this](ui::HsdBumpRegionDeactivateRequestedEvent&) { order.push_back("bump off"); });
        bus.subscribe<tools::helmet::HelmetDesignStatusChangedEvent>(
            [this](tools::helmet::HelmetDesignStatusChangedEvent&) { order.push_back("status"); });
        // The step is found by its id, so adding or moving steps does not break the fixture. The
        // recorders are already attached here, and the tests rely on entering the step leaving
        // them empty.
        workspace->model()->gotoStep(static_cast<int>(workspace::HSDWorkspace::steps().indexOf("hsd_cranial")));
    }
    ~CranialWiring() override
    {
        // Members are destroyed in reverse order of declaration, so the recorder vectors would go
        // before the workspace. Resetting it here lets anything it publishes while closing still
        // find them, and keeps the language published until the widgets are gone.
        workspace.reset();
        core::Lang::clearPublishedLanguage();
    }

    // Reports a finished preparation. The tests that click Apply need this first, since the button
    // has to be enabled for the click to count.
    void prepare() { bus.publish(shell::HsdCranialPrepProgressEvent{100, true, true, "hsd_prep_ready"}); }

    // Only the two head figures vary between tests. The diagonals stay at 150 and 140, a 10 mm
    // difference that the lambdoid test depends on, and the last flag marks the classification as
    // valid.
    void classify(double cvai, double ci)
    {
        bus.publish(shell::HsdCranialClassificationReadyEvent{cvai, ci, 0.0, 150.0, 140.0, true});
    }

    // Declared first and so destroyed last: the mesh module and the workspace both hold its
    // address.
    core::EventBus bus;
    mesh::MeshModule meshes{&bus};
    std::shared_ptr<tools::helmet::session::DesignSession> design =
        std::make_shared<tools::helmet::session::DesignSession>();
    std::unique_ptr<workspace::HSDWorkspace> workspace;
    // Owned by the workspace, so it must not be used once that has been reset.
    CrossSectionPanel* panel = nullptr;
    std::vector<ui::HelmetTargetApplyRequestedEvent> requests;
    std::vector<viewport::HsdSlicePlaneMovedEvent> moves;
    std::vector<std::string> order;
};

} // namespace

TEST_F(CranialWiring, APreviewAndABuildShareTheRequestCounterAndCarryTheScanFigures)
{
    prepare();
    ASSERT_TRUE(panel->applyButton()->isEnabled());
    panel->growthSlider()->setValue(4);
    // The preview is not sent from within setValue, so the event loop has to run until it arrives.
    // Clicking Apply before that would mix up the order of the two requests.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.empty(); }, 2000)) << "the live preview";
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requestPrefix(requests[0].requestId), "helmet-target-live");
    EXPECT_EQ(requestPrefix(requests[1].requestId), "helmet-target");
    // Both kinds of request draw on one counter, so a live preview numbered 5 is followed by a
    // build numbered 6. Numbers therefore order requests even across the two prefixes.
    EXPECT_EQ(requestNumber(requests[1].requestId), requestNumber(requests[0].requestId) + 1);
    for (const auto& r : requests) {
        EXPECT_DOUBLE_EQ(r.currentCi, 0.0) << "no measurement yet";
        EXPECT_DOUBLE_EQ(r.currentCvai, 0.0);
        EXPECT_DOUBLE_EQ(r.shellOffsetMm, 4.0);
        EXPECT_TRUE(r.apply);
        EXPECT_FALSE(r.reserved);
    }
    EXPECT_TRUE(requests[0].live);
    EXPECT_FALSE(requests[1].live);

    // A prediction without a CI changes only the CVAI; a classification both, and the panel.
    bus.publish(tools::HsdDeformityPredictionReadyEvent{4.2, 0.0, 1, true});
    // Emitting the panel's signal directly passes exact figures without going through the sliders.
    // The sixth argument is the allowance: -1 means none was chosen and must arrive unchanged,
    // while 0 is a real choice and must not be mistaken for it.
    emit panel->applyTargetRequested(1.0, 1.0, 0.0, 82.0, 3.5, -1.0, false);
    EXPECT_DOUBLE_EQ(requests.back().currentCvai, 4.2);
    EXPECT_DOUBLE_EQ(requests.back().currentCi, 0.0);
    EXPECT_DOUBLE_EQ(requests.back().shellOffsetMm, -1.0) << "no allowance chosen: the design chain's default";
    emit panel->applyTargetRequested(1.0, 1.0, 0.0, 82.0, 3.5, 0.0, false);
    EXPECT_DOUBLE_EQ(requests.back().shellOffsetMm, 0.0);
    ASSERT_TRUE(panel->busy());
    bus.publish(core::BackgroundTaskFinishedEvent{true});
    EXPECT_FALSE(panel->busy()) << "a finished background task releases the build";
    classify(12.4, 80.0);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("12.4 %"));
    // The target slider counts tenths of a percent, so 74 is a target of 7.4 %. The classification
    // moved it; no test step touched it.
    EXPECT_EQ(panel->targetCvaiSlider()->value(), 74);
    emit panel->applyTargetRequested(1.0, 1.0, 0.0, 82.0, 3.5, 0.0, false);
    EXPECT_DOUBLE_EQ(requests.back().currentCvai, 12.4);
    EXPECT_DOUBLE_EQ(requests.back().currentCi, 80.0);

    // Once the target is the working surface, its measure is not the scan's: the page and the
    // next request keep the scan's figures; after the commit is undone the scan is measured again.
    design->setTargetCommitted(true);
    classify(0.3, 81.5);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("12.4 %"));
    emit panel->applyTargetRequested(1.0, 1.0, 0.0, 82.0, 3.5, 0.0, false);
    EXPECT_DOUBLE_EQ(requests.back().currentCvai, 12.4);
    EXPECT_DOUBLE_EQ(requests.back().currentCi, 80.0);
    design->setTargetCommitted(false);
    // The committed flag is cleared before this call because the wiring looks at it when a
    // classification arrives. With the flag still set, 11.0 would be ignored just as 0.3 was.
    classify(11.0, 79.0);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("11.0 %"));
}

// Runs the same build twice with identical figures, then two failed ones, to show which part of
// the page follows which field of the result.
TEST_F(CranialWiring, TheTargetResultReportsTheMethodAndWhetherTheTargetWasReached)
{
    // Whether the result is short of the target is the handler's answer; the page says it.
    for (const bool shortOfTarget : {true, false}) {
        SCOPED_TRACE(shortOfTarget);
        prepare();
        panel->targetCvaiSlider()->setValue(50);
        QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
        ASSERT_TRUE(panel->busy());
        // The slider's 50 tenths arrive in the request as 5.0 %.
        EXPECT_DOUBLE_EQ(requests.back().targetCvaiPct, 5.0);
        // The achieved 6.3 stays above the requested 5.0 in both passes and only the flag changes.
        // A page that compared the figures itself would show the short line both times and fail
        // the second pass.
        tools::helmet::TargetShapeGeneratedEvent result{true, "GrowthShell", 12.4, 6.3,           3.0, true,
                                                        1.5,  4.0,           5.0,  shortOfTarget, {}};
        bus.publish(result);
        EXPECT_FALSE(panel->busy());
        EXPECT_TRUE(panel->commitButton()->isEnabled());
        const QString status = panel->statusLabel()->text();
        // Only the start is compared, because the line about falling short may follow it.
        EXPECT_TRUE(status.startsWith(core::Lang::s("hel_target_result_status")
                                          .arg(core::Lang::s("hsd_strategy_growth"))
                                          .arg(QStringLiteral("12.4"))
                                          .arg(QStringLiteral("6.3"))
                                          .arg(QStringLiteral("3"))))
            << status.toStdString();
        const QString shortLine =
            core::Lang::s("hsd_target_status_short").arg(QStringLiteral("5.0")).arg(QStringLiteral("6.3"));
        // The line break is part of the search, so the notice must stand on a line of its own and
        // be absent when the flag is false.
        EXPECT_EQ(status.contains(QStringLiteral("\n") + shortLine), shortOfTarget) << status.toStdString();
        EXPECT_TRUE(panel->legendBox()->isVisible());
    }
    // A default-constructed result counts as a failure without a reason and shows the general
    // text. It also takes back the confirm button and the legend that the successful passes left
    // on.
    bus.publish(tools::helmet::TargetShapeGeneratedEvent{});
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hel_target_failed_check"));
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_FALSE(panel->legendBox()->isVisible());
    tools::helmet::TargetShapeGeneratedEvent withReason;
    // The reason travels as a language key and is translated by the page, replacing the general
    // failure text.
    withReason.failureReasonKey = "hel_err_scan_changed";
    bus.publish(withReason);
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hel_err_scan_changed"));
}

TEST_F(CranialWiring, ConfirmMapAndDrawingGoOutAndTheConfirmationComesBack)
{
    // Enables the button directly, so no target has to be built just to test the confirmation.
    panel->setCommitTargetEnabled(true);
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    bus.publish(tools::helmet::HelmetTargetCommittedEvent{true});
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hsd_commit_done"));
    bus.publish(tools::helmet::HelmetTargetCommittedEvent{false});
    EXPECT_TRUE(panel->commitButton()->isEnabled()) << "undone: confirm again";
    // The one button toggles: the first click starts drawing a region and the second ends it.
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    panel->clearanceCheck()->click();
    // The check box reports "map off" on its first click, so it starts out checked. Neither
    // confirmation event published above adds a "status" entry.
    EXPECT_EQ(order, (std::vector<std::string>{"commit", "bump on", "bump off", "map off"}));
}

TEST_F(CranialWiring, TheTargetHandlersBumpAnswersReachTheRegionList)
{
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    // The first flag decides whether the loop can be finished. Sending true and then false shows
    // that the button follows it both ways.
    bus.publish(tools::helmet::HsdBumpRegionLoopStateChangedEvent{true, false});
    EXPECT_TRUE(panel->finishButton()->isEnabled());
    bus.publish(tools::helmet::HsdBumpRegionLoopStateChangedEvent{false, false});
    EXPECT_FALSE(panel->finishButton()->isEnabled());
    bus.publish(tools::helmet::HsdBumpRegionListChangedEvent{3, 1});
    ASSERT_EQ(panel->regionList()->count(), 3);
    // The event carries a count of 3 and a zero-based index of 1, while the labels count from one,
    // so the region being edited is "Bump 2".
    EXPECT_EQ(panel->regionList()->item(1)->text(), QStringLiteral("Bump 2 \u2014 editing"));
    EXPECT_EQ(panel->clearButton()->text(), QStringLiteral("Clear (3)"));
}

TEST_F(CranialWiring, TheHeightSliderFollowsTheSliceAndMovesIt)
{
    prepare();
    viewport::HsdSliceStateEvent state;
    state.height = 100.0;
    state.minHeight = 50.0;
    state.maxHeight = 150.0;
    bus.publish(state);
    // The slider runs over 1000 steps from the lowest to the highest height: (100 - 50) / (150 -
    // 50) = 0.5, which is position 500.
    EXPECT_EQ(panel->heightSlider()->value(), 500);
    // Following the slice must not publish a move. Otherwise slice and slider would keep driving
    // each other.
    EXPECT_TRUE(moves.empty());
    panel->heightSlider()->setValue(800);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].handle, 2);
    // The same mapping backwards: 50 + 800 / 1000 * (150 - 50) = 130 mm.
    EXPECT_DOUBLE_EQ(moves[0].value, 130.0);

    shell::HsdSectionContourReadyEvent section;
    section.viewIndex = 2;
    // Two closed squares with sides of 10 and 12. Both are drawn, but the measure is taken from
    // the one with key 1: 4 * 10 = 40, where the outer one would give 48. The points do not repeat
    // the first, so the closing edge has to be added; without it the result would be 30.
    section.contours = {{1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {90, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}}};
    bus.publish(section);
    EXPECT_EQ(panel->sectionView()->contours().size(), 2);
    EXPECT_DOUBLE_EQ(panel->sectionMeasure().perimeterMm, 40.0);
}

TEST_F(CranialWiring, AClassificationStoresTheSynostosisScreenAndAnnouncesTheDesign)
{
    classify(6.0, 92.3);
    // No ear markers are set in this test, so the flag records that the screen ran and does not
    // depend on them.
    EXPECT_TRUE(design->snapshot().synostosisScreened);
    EXPECT_EQ(order, std::vector<std::string>{"status"});
    // An invalid classification clears the panel's read-outs and the screen.
    bus.publish(shell::HsdCranialClassificationReadyEvent{});
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(design->snapshot().synostosisScreened);
}

TEST_F(CranialWiring, AnEarBehindOnTheFlatSideIsLoggedAsALambdoidSuspicionOnce)
{
    // The right back is flatter (diagonal 2 shorter) and the right ear sits 8 mm behind the left.
    meshes.headMarkerHandler()->markers.push_back(std::make_shared<mesh::HeadMarker>(-70.0, 0.0, 40.0, 3.0, 3));
    // Right is positive x and back is negative y, so y = -8 puts this ear 8 mm behind the left one
    // at y = 0.
    meshes.headMarkerHandler()->markers.push_back(std::make_shared<mesh::HeadMarker>(70.0, -8.0, 40.0, 3.0, 4));
    // Counts log entries by their literal text, which is not looked up through Lang. If that
    // wording changes, the count drops to 0 and the last check of this test would pass without
    // proving anything.
    const auto lambdoidLines = [this]() {
        int count = 0;
        for (const std::string& line : design->snapshot().designLog)
            count += line.find("Otomatik sinostoz ön taraması: ") != std::string::npos ? 1 : 0;
        return count;
    };
    classify(6.0, 80.0);
    EXPECT_TRUE(design->snapshot().synostosisScreened);
    EXPECT_EQ(lambdoidLines(), 1);
    classify(6.1, 80.0);
    EXPECT_EQ(lambdoidLines(), 1) << "a second classification of the same design does not log again";

    // Without both ears there is nothing to suspect.
    design->reset();
    // Removes the right ear and leaves the left. The session was reset first, so the 0 below comes
    // from the missing ear and not from the rule that a design logs its suspicion once.
    meshes.headMarkerHandler()->markers.pop_back();
    classify(6.0, 80.0);
    EXPECT_EQ(lambdoidLines(), 0);
}

TEST_F(CranialWiring, LeavingTheStepAsksTheDesignSessionAboutTheTarget)
{
    std::vector<std::string> hints;
    bus.subscribe<ui::OverlayHintRequestedEvent>([&](ui::OverlayHintRequestedEvent& e) { hints.push_back(e.text); });
    workspace->model()->nextStep();
    ASSERT_EQ(hints.size(), 1u);
    // The hint names the Apply button by its translated caption, so the expected text is put
    // together from two language keys.
    EXPECT_EQ(QString::fromStdString(hints[0]),
              core::Lang::s("hsd_leave_no_target_hint").arg(core::Lang::s("hsd_apply_target")));
    // Both the result and the commitment are recorded, since the hint is about a confirmed target.
    // The count staying at 1 also shows that going back into the step gives no hint.
    design->setTargetResult(true, 1.0, true, "GrowthShell");
    design->setTargetCommitted(true);
    workspace->model()->prevStep();
    workspace->model()->nextStep();
    EXPECT_EQ(hints.size(), 1u) << "a confirmed target needs no hint";
}

TEST_F(CranialWiring, TheLayerPanelsSymmetrySwitchArmsTheSymmetryButtonsWhoseClicksReachTheHandler)
{
    // The bridge stands in for the layers panel's side of the bus. Switching a map there is what
    // enables or disables the symmetry buttons on the cross-section panel.
    tools::shellfeatures::HsdLayersBridge layers(&bus, nullptr);
    std::vector<std::string> asked;
    std::vector<ui::HsdCranialShapeParamsEvent> shapes;
    bus.subscribe<ui::HsdSymmetryAutoFillRequestedEvent>(
        [&](ui::HsdSymmetryAutoFillRequestedEvent&) { asked.push_back("fill"); });
    bus.subscribe<ui::HsdSymmetryCommitRequestedEvent>(
        [&](ui::HsdSymmetryCommitRequestedEvent&) { asked.push_back("commit"); });
    bus.subscribe<ui::HsdSymmetryResetRequestedEvent>(
        [&](ui::HsdSymmetryResetRequestedEvent&) { asked.push_back("reset"); });
    bus.subscribe<ui::HsdCranialShapeParamsEvent>([&](ui::HsdCranialShapeParamsEvent& e) { shapes.push_back(e); });
    ui::CranialSymmetryControls* symmetry = panel->symmetryControls();

    QTest::mouseClick(symmetry->commitButton(), Qt::LeftButton);
    EXPECT_TRUE(asked.empty()) << "nothing to commit with the map off";
    layers.setSymmetryMap(true);
    EXPECT_TRUE(symmetry->commitButton()->isEnabled());
    QTest::mouseClick(symmetry->autoFillButton(), Qt::LeftButton);
    QTest::mouseClick(symmetry->commitButton(), Qt::LeftButton);
    QTest::mouseClick(symmetry->resetButton(), Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<std::string>{"fill", "commit", "reset"}));

    // Imitates a drag: press, move, release. One event is expected for the whole gesture, so
    // dragging does not flood the handler with intermediate values.
    symmetry->localSlider()->setSliderDown(true);
    symmetry->localSlider()->setSliderPosition(40);
    symmetry->localSlider()->setSliderDown(false);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_DOUBLE_EQ(shapes[0].sym, 1.0);
    EXPECT_DOUBLE_EQ(shapes[0].ratio, 0.0);
    // The slider counts hundredths, so 40 becomes 0.4. The event carries the other two shape
    // values as well, although they were not touched.
    EXPECT_DOUBLE_EQ(shapes[0].local, 0.4);

    // A refused commit says why beside the buttons; switching the map off disarms them.
    bus.publish(ui::HsdSymmetryCommitRefusedEvent{"hsd_symmetry_commit_refused"});
    EXPECT_EQ(symmetry->statusLabel()->text(), core::Lang::s("hsd_symmetry_commit_refused"));
    layers.setCurvatureMap(true);
    EXPECT_FALSE(symmetry->commitButton()->isEnabled()) << "the curvature map switched symmetry off";
    EXPECT_TRUE(symmetry->statusLabel()->text().isEmpty());
}

// Follows one volume profile from the classification through the request, the computation and its
// delivery to the label.
TEST_F(CranialWiring, TheMeasuredScansLeftAndRightVolumesReachThePanelFromTheTargetStep)
{
    // The real target step profiles the working scan: an ellipsoid, whose halves about its own
    // axis are equal.
    auto scan = corpus::ellipsoid(62.5, 75.0, 80.0, 120, 192);
    meshes.meshHandler()->setMesh("default", mesh::Mesh(scan));
    // Work posted to this dispatcher waits until runAll, which lets the test look at the label
    // between the request and the answer.
    test::ManualDispatcher dispatcher;
    tools::helmet::HelmetPipelineDeps deps;
    deps.bus = &bus;
    // The step shares the fixture's session and mesh module, so it profiles the same scan that the
    // wiring asks about.
    deps.design = design.get();
    deps.meshModule = &meshes;
    deps.dispatcher = &dispatcher;
    tools::helmet::HelmetTargetHandler step(deps);
    step.subscribeToEvents();
    std::vector<ui::HelmetVolumeProfileRequestedEvent> asked;
    bus.subscribe<ui::HelmetVolumeProfileRequestedEvent>(
        [&asked](ui::HelmetVolumeProfileRequestedEvent& e) { asked.push_back(e); });

    QLabel* halves = panel->volumeHalvesLabel();
    EXPECT_EQ(halves->text(), QStringLiteral("\u2014"));
    classify(6.0, 85.0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(requestPrefix(asked[0].requestId), "helmet-volume-profile");
    // The requested step is passed through paramsFor before comparing, since that mapping decides
    // the step actually used.
    EXPECT_DOUBLE_EQ(tools::helmet::CranialVolumeProfileRequests::paramsFor(asked[0].sliceStepMm).sliceStepMm, 2.5)
        << "the finest step";
    EXPECT_EQ(halves->text(), QStringLiteral("\u2014")) << "nothing is shown before the profile is computed";

    // An answer to an older request is not shown.
    tools::helmet::CranialVolumeProfileReadyEvent stale;
    // Valid and with a volume of its own, so the outdated request number is the only ground for
    // ignoring it.
    stale.requestId = "helmet-volume-profile-0";
    stale.profile.valid = true;
    stale.profile.negativeXVolumeMm3 = 1.0e6;
    bus.publish(stale);
    EXPECT_EQ(halves->text(), QStringLiteral("\u2014"));

    // The order matters: the computation has to finish before the queue is run. The other way
    // round, runAll could find nothing to deliver and the label would keep its dash.
    step.volumeProfiles().waitForProfile();
    dispatcher.runAll();
    // Computes the same profile without the bus, with the same 2.5 mm step. The expected text then
    // checks only the transport and the formatting, including the division by 1000 from mm3 to
    // cm3.
    const tools::helmet::CranialVolumeProfile direct =
        tools::helmet::buildCranialVolumeProfile(scan, tools::helmet::CranialVolumeProfileRequests::paramsFor(2.5));
    ASSERT_TRUE(direct.valid);
    const QString expected =
        core::Lang::s("hsd_metric_volume_halves_value")
            .arg(core::measure::formatVolume(direct.negativeXVolumeMm3 / 1000.0, 1),
                 core::measure::formatVolume(direct.positiveXVolumeMm3 / 1000.0, 1), core::measure::volumeUnit(),
                 QStringLiteral("%1 %").arg(direct.asymmetryPct, 0, 'f', 1));
    EXPECT_EQ(halves->text(), expected);
    // The halves of the band's 600-odd cm3 are equal to a tenth of a cm3.
    EXPECT_NEAR(direct.negativeXVolumeMm3, direct.positiveXVolumeMm3, 100.0);
    EXPECT_GT(direct.totalVolumeMm3, 5.0e5);

    // A classification that is not of the scan (the target committed) asks nothing more.
    design->setTargetCommitted(true);
    classify(3.0, 85.0);
    EXPECT_EQ(asked.size(), 1u);
}
