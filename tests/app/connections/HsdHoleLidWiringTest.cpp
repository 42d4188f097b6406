/*
 * Checks that the hole and lid pages talk to an event bus through their connection binders. A test
 * binds some pages, then either works their widgets and reads the recorded requests, or publishes
 * the answers a handler would give and reads the widgets. No handler runs here, so a request gets
 * an answer just when the test publishes one. Both fixtures hold one page as a member and a second
 * on the heap, which lets a test compare two bound pages and destroy one in the middle of a run.
 * Background task events travel on a separate global bus, which the tests that read it install
 * themselves.
 */
#include "app/connections/HsdHoleConnectionBinder.h"
#include "app/connections/HsdLidConnectionBinder.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/holes/HoleEvents.h"
#include "tools/shellfeatures/lid/LidEvents.h"
#include "ui/UiTestSupport.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

using namespace fendral;
namespace shell = fendral::tools::shellfeatures;

namespace {

// Returns a vector that fills with a copy of each Event published after this call; earlier events
// are missing from it. The handler holds the shared pointer by value, so the vector lives as long
// as the subscription even when the test's own pointer is gone. References into the vector last
// until the next event is pushed, as that may move its storage.
template <typename Event> std::shared_ptr<std::vector<Event>> recordHoleLidEvents(core::EventBus& bus)
{
    auto seen = std::make_shared<std::vector<Event>>();
    bus.subscribe<Event>([seen](Event& e) { seen->push_back(e); }, core::SubscriptionLifetime::Application);
    return seen;
}

// Members are built in this order: the GUI application has to exist before a widget does, and the
// bus is declared ahead of the pages so that it is destroyed after them.
class HsdHoleWiringTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshSettings(); }
    // Takes the global bus away even when an ASSERT ended the test early, so the next test does
    // not start with this one's bus installed.
    void TearDown() override { core::setGlobalEventBus(nullptr); }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    ui::HsdHoleTool tab;
    std::unique_ptr<ui::HsdHoleTool> stepPage = std::make_unique<ui::HsdHoleTool>();
};

// Same layout as the hole fixture. It has no TearDown because none of the lid tests installs a
// global bus.
class HsdLidWiringTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshSettings(); }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    ui::HsdLidTool tab;
    std::unique_ptr<ui::HsdLidTool> stepPage = std::make_unique<ui::HsdLidTool>();
};

} // namespace

TEST_F(HsdHoleWiringTest, PageSignalsBecomeHoleRequests)
{
    // The list holds a null entry and names the tab twice. The null has to be skipped, and the
    // second mention must not connect the tab again, or one click would publish two requests.
    app::HsdHoleConnectionBinder::bind({nullptr, &tab, stepPage.get(), &tab}, &bus, nullptr);
    auto generated = recordHoleLidEvents<shell::HsdHoleGenerateRequestedEvent>(bus);
    auto applies = recordHoleLidEvents<shell::HsdHoleApplyRequestedEvent>(bus);
    auto clears = recordHoleLidEvents<shell::HsdHoleClearRequestedEvent>(bus);
    auto activates = recordHoleLidEvents<shell::HsdHoleRegionActivateRequestedEvent>(bus);
    auto deactivates = recordHoleLidEvents<shell::HsdHoleRegionDeactivateRequestedEvent>(bus);
    auto finishes = recordHoleLidEvents<shell::HsdHoleRegionFinishRequestedEvent>(bus);
    auto edits = recordHoleLidEvents<shell::HsdHoleRegionEditRequestedEvent>(bus);
    auto deletes = recordHoleLidEvents<shell::HsdHoleRegionDeleteRequestedEvent>(bus);

    // The reset gives the step page known values before the shape is picked, while the tab is left
    // as it was built. That difference lets the checks below tell whose parameters an event
    // carries.
    stepPage->resetDefaults();
    stepPage->shapeBox()->setCurrentIndex(2);
    // The step page is clicked first, so front() is its request and back() is the tab's. Two
    // clicks must give exactly 2 events; a tab wired twice would make it 3.
    QTest::mouseClick(stepPage->generateButton(), Qt::LeftButton);
    QTest::mouseClick(tab.generateButton(), Qt::LeftButton);
    ASSERT_EQ(generated->size(), 2u) << "a page listed twice is wired once";
    // This reference points into the recorder's vector, so it is taken after both clicks; a
    // further generate event could move the storage under it.
    const shell::HsdHoleGenerateRequestedEvent& fromStep = generated->front();
    EXPECT_DOUBLE_EQ(fromStep.minRadiusMm, 0.7);
    EXPECT_DOUBLE_EQ(fromStep.maxRadiusMm, 1.7);
    EXPECT_DOUBLE_EQ(fromStep.falloffMm, 25.0);
    EXPECT_DOUBLE_EQ(fromStep.bridgeGapMm, 0.8);
    EXPECT_DOUBLE_EQ(fromStep.borderOffsetMm, 7.5);
    // Index 2 of the shape box arrives as 6 sides: the request carries the number of sides and not
    // the position in the list.
    EXPECT_EQ(fromStep.shapeSides, 6);
    EXPECT_EQ(fromStep.patternMode, 1);
    EXPECT_EQ(generated->back().patternMode, 0) << "the tab keeps its own parameters";
    EXPECT_DOUBLE_EQ(generated->back().falloffMm, 28.0);

    QTest::mouseClick(tab.applyButton(), Qt::LeftButton);
    QTest::mouseClick(stepPage->clearButton(), Qt::LeftButton);
    // The first click switches region mode on and publishes the activate request, the second
    // switches it off and publishes the deactivate request. The toggle ends up off, which is why
    // it is clicked once more before Finish is tried.
    tab.regionToggle()->click();
    tab.regionToggle()->click();
    EXPECT_EQ(applies->size(), 1u);
    EXPECT_EQ(clears->size(), 1u);
    EXPECT_EQ(activates->size(), 1u);
    EXPECT_EQ(deactivates->size(), 1u);

    tab.regionToggle()->click();
    // The page is told directly that the loop is closed, as no handler is there to say so. A
    // disabled button ignores a mouse click, so Finish must be enabled at this point for its event
    // to appear.
    tab.setRegionLoopState(true);
    QTest::mouseClick(tab.finishRegionButton(), Qt::LeftButton);
    EXPECT_EQ(finishes->size(), 1u);
    // Three rows with -1 as the active index leave no row chosen, so the test selects one itself.
    // Row 2 is the third row, and both requests must carry that zero-based 2.
    tab.setRegionList(3, -1);
    tab.regionList()->setCurrentRow(2);
    QTest::mouseClick(tab.editButton(), Qt::LeftButton);
    QTest::mouseClick(tab.deleteButton(), Qt::LeftButton);
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_EQ(edits->front().index, 2);
    ASSERT_EQ(deletes->size(), 1u);
    EXPECT_EQ(deletes->front().index, 2);
}

TEST_F(HsdHoleWiringTest, HandlerAnswersShowOnEveryPageAndTheApplyOnTheBusyOverlay)
{
    auto global = std::make_shared<core::EventBus>();
    // Installed before bind and before the first publish, so that the task events of the whole run
    // land on the bus that the three recorders listen to.
    core::setGlobalEventBus(global);
    auto started = recordHoleLidEvents<core::BackgroundTaskStartedEvent>(*global);
    auto progress = recordHoleLidEvents<core::BackgroundTaskProgressEvent>(*global);
    auto finished = recordHoleLidEvents<core::BackgroundTaskFinishedEvent>(*global);
    app::HsdHoleConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    // These are plain pointers. The second one dangles once stepPage is reset below, so the list
    // must not be walked after that.
    const std::vector<ui::HsdHoleTool*> both = {&tab, stepPage.get()};

    // Two regions with index 1 active. The index counts from zero and the label from one, so
    // item(1) reads as number 2 with the editing mark, and the same row becomes the current one.
    bus.publish(shell::HsdHoleRegionListChangedEvent{2, 1});
    bus.publish(shell::HsdHoleRegionLoopStateChangedEvent{true});
    for (ui::HsdHoleTool* p : both) {
        ASSERT_EQ(p->regionList()->count(), 2);
        EXPECT_EQ(p->regionList()->item(1)->text(),
                  QStringLiteral("%1 2 — %2")
                      .arg(core::Lang::s("hsd_hole_region_item"), core::Lang::s("hsd_hole_region_editing")));
        EXPECT_EQ(p->regionList()->currentRow(), 1);
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hole_status_region_closed"));
    }

    bus.publish(shell::HsdHolePreviewReadyEvent{true, 120, "hsd_hole_status_preview_ready"});
    for (ui::HsdHoleTool* p : both)
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hole_status_preview_ready"));

    // The event names the operation in the way by its text key. The page has to translate that key
    // first and then place the result in the queued message.
    bus.publish(shell::HsdHoleApplyBlockedEvent{"hsd_op_hinge"});
    const QString queued = core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s("hsd_op_hinge"));
    for (ui::HsdHoleTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), queued);
        EXPECT_FALSE(p->applyButton()->isEnabled());
        EXPECT_FALSE(p->generateButton()->isEnabled());
    }
    EXPECT_TRUE(started->empty()) << "a queued apply has not started";

    bus.publish(shell::HsdHoleApplyStartedEvent{});
    bus.publish(shell::HsdHoleApplyProgressEvent{64});
    ASSERT_EQ(started->size(), 1u);
    // The overlay receives the finished, translated text and not the key, unlike the events on the
    // shell bus.
    EXPECT_EQ(started->front().message, core::Lang::s("hsd_hole_status_applying").toStdString());
    ASSERT_EQ(progress->size(), 1u);
    EXPECT_EQ(progress->front().percent, 64);
    for (ui::HsdHoleTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hole_status_applying"));
        EXPECT_FALSE(p->clearButton()->isEnabled());
    }

    // One page goes away while the cut runs. The closing event must still reach the tab and end
    // the overlay's task without touching the destroyed page.
    stepPage.reset();
    bus.publish(shell::HsdHoleApplyFinishedEvent{false, "hsd_hole_status_cut_failed"});
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->front().succeeded);
    EXPECT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_hole_status_cut_failed"));
    EXPECT_TRUE(tab.applyButton()->isEnabled());
}

// While a cut runs each page shows Cancel, and so does the busy overlay; a click asks the
// handler to stop once, and the cut's answer takes Cancel away again.
TEST_F(HsdHoleWiringTest, CancelIsOfferedWhileACutRunsAndAClickAsksItToStop)
{
    auto global = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(global);
    auto started = recordHoleLidEvents<core::BackgroundTaskStartedEvent>(*global);
    auto cancels = recordHoleLidEvents<shell::HsdHoleCancelRequestedEvent>(bus);
    app::HsdHoleConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    const std::vector<ui::HsdHoleTool*> both = {&tab, stepPage.get()};
    // These tests do not show the pages, so isVisible() would be false for each child whatever its
    // state. isHidden() reads the widget's own hidden flag and so tells the two states apart.
    for (ui::HsdHoleTool* p : both)
        EXPECT_TRUE(p->cancelButton()->isHidden());

    bus.publish(shell::HsdHoleApplyStartedEvent{});
    ASSERT_EQ(started->size(), 1u);
    EXPECT_TRUE(started->front().cancellable);
    for (ui::HsdHoleTool* p : both) {
        EXPECT_FALSE(p->cancelButton()->isHidden());
        EXPECT_TRUE(p->cancelButton()->isEnabled());
    }
    QTest::mouseClick(stepPage->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(stepPage->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels->size(), 1u) << "one request per run";

    // A cancelled run reports false for success and sets the flag besides. The pages show the
    // cancelled text and are released in the same way as after a failed cut.
    shell::HsdHoleApplyFinishedEvent stopped{false, "hsd_hole_status_cancelled"};
    stopped.cancelled = true;
    bus.publish(stopped);
    for (ui::HsdHoleTool* p : both) {
        EXPECT_TRUE(p->cancelButton()->isHidden());
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hole_status_cancelled"));
        EXPECT_TRUE(p->applyButton()->isEnabled());
    }
}

TEST_F(HsdHoleWiringTest, ClearWithdrawsAQueuedApplyAndReleasesThePages)
{
    app::HsdHoleConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    auto clears = recordHoleLidEvents<shell::HsdHoleClearRequestedEvent>(bus);
    bus.publish(shell::HsdHoleApplyBlockedEvent{"hsd_op_lid"});
    for (ui::HsdHoleTool* p : {&tab, stepPage.get()}) {
        EXPECT_FALSE(p->applyButton()->isEnabled());
        EXPECT_TRUE(p->clearButton()->isEnabled()) << "a queued apply can be withdrawn";
    }
    // No answer follows this click, because no handler is listening. Both pages must therefore be
    // released by the clear request itself, including the one that was not clicked.
    QTest::mouseClick(tab.clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears->size(), 1u);
    for (ui::HsdHoleTool* p : {&tab, stepPage.get()}) {
        EXPECT_TRUE(p->applyButton()->isEnabled());
        EXPECT_TRUE(p->generateButton()->isEnabled());
    }

    // Once the queued apply has started, it runs to its end: the pages stay busy.
    bus.publish(shell::HsdHoleApplyBlockedEvent{"hsd_op_lid"});
    bus.publish(shell::HsdHoleApplyStartedEvent{});
    EXPECT_FALSE(tab.clearButton()->isEnabled());
    // The signal is emitted by hand because the Clear button is disabled by now and would ignore a
    // click. It shows that a clear request during a running cut does not unlock the pages.
    emit tab.clearRequested();
    EXPECT_FALSE(tab.applyButton()->isEnabled());
    EXPECT_FALSE(stepPage->generateButton()->isEnabled());
}

// A cut that left vents out says how many it cut and how many it left out, on every page.
TEST_F(HsdHoleWiringTest, AnApplyThatLeftVentsOutNamesBothCounts)
{
    app::HsdHoleConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    bus.publish(shell::HsdHoleApplyStartedEvent{});
    shell::HsdHoleApplyFinishedEvent applied{true, "hsd_hole_status_applied_left_out_fmt"};
    applied.holesCut = 283;
    applied.holesLeftOut = 2;
    bus.publish(applied);
    for (ui::HsdHoleTool* p : {&tab, stepPage.get()}) {
        const QString shown = p->statusLabel()->text();
        // Chained arg() calls fill the lowest numbered marker first, so 283 takes the place of the
        // cut count and 2 that of the vents left out.
        EXPECT_EQ(shown, core::Lang::s("hsd_hole_status_applied_left_out_fmt").arg(283).arg(2));
        // The search for "2 " includes the space on purpose: a bare "2" would also be found inside
        // "283", and the check would pass with the second count missing.
        EXPECT_TRUE(shown.contains(QStringLiteral("283")) && shown.contains(QStringLiteral("2 ")))
            << shown.toStdString();
    }
}

TEST_F(HsdHoleWiringTest, UndoOrRedoTakesTheLastApplysOutcomeOffThePages)
{
    app::HsdHoleConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    bus.publish(shell::HsdHoleApplyStartedEvent{});
    bus.publish(shell::HsdHoleApplyFinishedEvent{true, "hsd_hole_status_applied"});
    ASSERT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_hole_status_applied"));
    // The event does not say what was undone. The binder has to go by whether an apply's outcome
    // is still standing, and here it is, so both pages return to the ready text.
    bus.publish(mesh::UndoRedoPerformedEvent{});
    for (ui::HsdHoleTool* p : {&tab, stepPage.get()})
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hole_status_ready"));

    // An undo that is not of the apply (a region marker, say) leaves other texts standing.
    bus.publish(shell::HsdHoleRegionLoopStateChangedEvent{true});
    // The outcome was already taken back by the first undo, so this second one finds nothing to
    // reset and the region text stays.
    bus.publish(mesh::UndoRedoPerformedEvent{});
    EXPECT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_hole_status_region_closed"));
}

TEST_F(HsdHoleWiringTest, WithoutPagesNothingIsSubscribed)
{
    // The list is not empty but holds just a null page, which has to count as having no pages at
    // all.
    app::HsdHoleConnectionBinder::bind({nullptr}, &bus, nullptr);
    auto finished = recordHoleLidEvents<shell::HsdHoleApplyFinishedEvent>(bus);
    auto global = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(global);
    auto overlay = recordHoleLidEvents<core::BackgroundTaskFinishedEvent>(*global);
    bus.publish(shell::HsdHoleApplyFinishedEvent{true, "hsd_hole_status_applied"});
    // Shows that the event did travel on the bus. Without this, an empty overlay list could also
    // mean that nothing was published.
    EXPECT_EQ(finished->size(), 1u);
    EXPECT_TRUE(overlay->empty());
}

TEST_F(HsdLidWiringTest, PageRequestsArePublishedAsBuilt)
{
    // The step page is listed twice this time, so its single preview click below must still give
    // one event.
    app::HsdLidConnectionBinder::bind({&tab, stepPage.get(), stepPage.get()}, &bus, nullptr);
    auto previews = recordHoleLidEvents<shell::HsdLidAutoPreviewRequestedEvent>(bus);
    auto applies = recordHoleLidEvents<shell::HsdLidAutoApplyRequestedEvent>(bus);
    auto clears = recordHoleLidEvents<shell::HsdLidClearRequestedEvent>(bus);

    stepPage->horizontalBox()->setValue(-15.0);
    stepPage->verticalBox()->setValue(6.0);
    stepPage->angleBox()->setValue(20.0);
    QTest::mouseClick(stepPage->previewButton(), Qt::LeftButton);
    ASSERT_EQ(previews->size(), 1u);
    // Clearance and cut width were not touched and arrive with the page's own values, while the
    // other three are those set above, signs included.
    EXPECT_DOUBLE_EQ(previews->front().hingeClearanceMm, 10.0);
    EXPECT_DOUBLE_EQ(previews->front().angleDeg, 20.0);
    EXPECT_DOUBLE_EQ(previews->front().horizontalOffsetMm, -15.0);
    EXPECT_DOUBLE_EQ(previews->front().verticalOffsetMm, 6.0);
    EXPECT_DOUBLE_EQ(previews->front().cutWidthMm, 0.8);

    // The tab has had no preview of its own, so a good result is set directly. Apply is enabled by
    // a ready preview, and a click on a disabled button would publish nothing.
    tab.setPreviewResult(true, QString());
    QTest::mouseClick(tab.applyButton(), Qt::LeftButton);
    QTest::mouseClick(tab.clearButton(), Qt::LeftButton);
    EXPECT_EQ(applies->size(), 1u);
    EXPECT_EQ(clears->size(), 1u);
}

TEST_F(HsdLidWiringTest, HandlerAnswersReachBothPages)
{
    app::HsdLidConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    const std::vector<ui::HsdLidTool*> both = {&tab, stepPage.get()};

    bus.publish(shell::HsdLidPreviewStartedEvent{});
    for (ui::HsdLidTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_lid_status_computing"));
        EXPECT_FALSE(p->previewButton()->isEnabled());
    }
    bus.publish(shell::HsdLidSeamReadyEvent{true, "hsd_lid_status_preview_ready"});
    for (ui::HsdLidTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_lid_status_preview_ready"));
        EXPECT_TRUE(p->applyButton()->isEnabled());
    }

    // A blocked cut is still waiting, so Clear stays enabled to withdraw it while Apply is locked.
    // Once the cut starts, Clear is locked as well.
    bus.publish(shell::HsdLidSeamCutBlockedEvent{"hsd_op_hole"});
    const QString queued = core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s("hsd_op_hole"));
    for (ui::HsdLidTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), queued);
        EXPECT_FALSE(p->applyButton()->isEnabled());
        EXPECT_TRUE(p->clearButton()->isEnabled());
        // The bar stands at 100 while the cut is queued, before a percentage has arrived, and
        // drops to the real figure, 55, once progress is reported.
        EXPECT_EQ(p->progressBar()->value(), 100);
    }

    bus.publish(shell::HsdLidSeamCutStartedEvent{});
    bus.publish(shell::HsdLidSeamCutProgressEvent{55});
    for (ui::HsdLidTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_lid_seam_status_cutting"));
        EXPECT_FALSE(p->clearButton()->isEnabled());
        EXPECT_EQ(p->progressBar()->value(), 55);
    }

    // The binder must cope with a page destroyed between start and finish; the remaining checks
    // read the tab alone.
    stepPage.reset();
    bus.publish(shell::HsdLidSeamCutFinishedEvent{true, "hsd_lid_status_applied"});
    EXPECT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_lid_status_applied"));
    EXPECT_FALSE(tab.applyButton()->isEnabled()) << "the cut used the preview up";
    EXPECT_TRUE(tab.previewButton()->isEnabled());
    EXPECT_TRUE(tab.progressBar()->isHidden());
}

TEST_F(HsdLidWiringTest, UndoOrRedoTakesTheLastCutsOutcomeOffThePages)
{
    app::HsdLidConnectionBinder::bind({&tab, stepPage.get()}, &bus, nullptr);
    bus.publish(shell::HsdLidSeamCutStartedEvent{});
    bus.publish(shell::HsdLidSeamCutFinishedEvent{true, "hsd_lid_status_auto_done"});
    ASSERT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_lid_status_auto_done"));
    // Undoing a cut brings back the hint text on both pages, since the applied message no longer
    // describes the model.
    bus.publish(mesh::UndoRedoPerformedEvent{});
    for (ui::HsdLidTool* p : {&tab, stepPage.get()})
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_lid_status_auto_hint"));

    // A preview's answer is not taken back by a later undo elsewhere.
    bus.publish(shell::HsdLidPreviewStartedEvent{});
    // A ready preview is an answer of another kind than a cut's outcome, so the undo that follows
    // must leave its text in place.
    bus.publish(shell::HsdLidSeamReadyEvent{true, "hsd_lid_status_auto_ready"});
    bus.publish(mesh::UndoRedoPerformedEvent{});
    EXPECT_EQ(tab.statusLabel()->text(), core::Lang::s("hsd_lid_status_auto_ready"));
}
