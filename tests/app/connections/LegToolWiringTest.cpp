/*
 * Joins limb tool pages to the bus and checks traffic both ways: page edits must arrive as handler
 * state or request events, and published statuses must become page text and values. The
 * lengthening and anchor tests run real handlers on a 200 mm tube. The curl tests have no handler,
 * so they publish its statuses themselves and record what the page asks for. Pages are bound
 * before the first event in each test, since the bus is their only link to the tool.
 */
#include "app/connections/AnchorExtensionConnectionBinder.h"
#include "app/connections/LegEdgeCurlConnectionBinder.h"
#include "app/connections/LimbLengtheningConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/limb/anchor/AnchorExtensionEvents.h"
#include "tools/limb/anchor/AnchorExtensionHandler.h"
#include "tools/limb/legedge/LegEdgeCurlEvents.h"
#include "tools/limb/lengthening/LimbLengtheningHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/LimbPageEvents.h"
#include "workspace/LegEdgeRequestEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <vtkPolyData.h>

using namespace fendral;

// The limb lengthening page, its binder and the handler on one bus: the page follows the
// handler's range, its edits move the plate, and Apply lengthens the working mesh.
TEST(LimbLengtheningWiring, ThePageDrivesTheHandlerAndShowsItsAnswers)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::limbTube(30.0, 200), events.bus.get());
    core::CommandManager history(events.bus.get());
    tools::limb::LimbLengtheningHandler handler(tools::limb::LimbLengtheningHandlerDeps{
        events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}});
    handler.subscribeToEvents();
    ui::LimbLengtheningTool page;
    app::LimbLengtheningConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);

    events.bus->publish(workspace::WorkflowStepEnteredEvent{"LE", "limb_lengthening"});
    // The slider counts tenths of a millimetre, so the 200 mm tube gives 2000, while the box shows
    // millimetres. The cut starts at half the height, 100 mm.
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 2000);
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->value(), 100.0);

    // 600 slider steps are 60.0 mm in the handler.
    page.cutHeightSlider()->setValue(600);
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 60.0);
    page.lengtheningBox()->setValue(20.0);
    EXPECT_DOUBLE_EQ(handler.amount(), 20.0);
    page.applyButton()->click();
    double bounds[6];
    workspace.working()->polyData->GetBounds(bounds);
    // GetBounds fills x, y and z pairs, so entries 4 and 5 are the lowest and highest z. The
    // height is 200 + 20 = 220 mm.
    EXPECT_NEAR(bounds[5] - bounds[4], 220.0, 1e-6);
    EXPECT_EQ(page.statusLabel()->text(),
              core::Lang::s("ll_status_applied").arg(core::measure::formatLengthFixed(20.0)));
    // The range follows the lengthened mesh: 220 mm is 2200 steps.
    EXPECT_EQ(page.cutHeightSlider()->maximum(), 2200);

    page.applyButton()->click();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ll_status_nothing_to_apply"));

    page.resetButton()->click();
    // Reset starts from the mesh as it is now: half of 220 mm is 110, not the 100 of the first
    // entry, and the amount returns to 5 mm.
    EXPECT_DOUBLE_EQ(page.cutHeightBox()->value(), 110.0);
    EXPECT_DOUBLE_EQ(page.lengtheningBox()->value(), 5.0);
}

// As the workspace builds it, the handler prepares the first preview on a worker: the page's
// edits made meanwhile win, and an Apply clicked meanwhile says it waits for the preview.
TEST(LimbLengtheningWiring, EditsMadeWhileTheFirstPreviewIsPreparedWinAndApplyWaitsForIt)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::limbTube(30.0, 200), events.bus.get());
    core::CommandManager history(events.bus.get());
    test::ManualDispatcher dispatcher;
    tools::limb::LimbLengtheningHandler handler(tools::limb::LimbLengtheningHandlerDeps{
        events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}, &dispatcher});
    handler.subscribeToEvents();
    ui::LimbLengtheningTool page;
    app::LimbLengtheningConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);

    events.bus->publish(workspace::WorkflowStepEnteredEvent{"LE", "limb_lengthening"});
    // The edits below test something only if they fall within the preparation, so the test stops
    // here if it is already over.
    ASSERT_TRUE(handler.preparing());
    page.cutHeightSlider()->setValue(600);
    page.lengtheningBox()->setValue(20.0);
    page.applyButton()->click();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("ll_status_preview_pending"));
    // The early click changes the status alone; no command reaches the history.
    EXPECT_FALSE(history.canUndo());

    // Two steps are needed: the worker has to finish, and then its result has to be run on this
    // thread. The preview is read only after both.
    handler.waitForPreparation();
    dispatcher.runAll();
    vtkPolyData* shown = handler.preview().previewPolyData();
    ASSERT_TRUE(shown);
    double bounds[6];
    shown->GetBounds(bounds);
    EXPECT_NEAR(bounds[5] - bounds[4], 220.0, 1e-6) << "the preview lengthens by the page's 20 mm, not the first 5";
    // Apply gives the mesh the same 220 mm the preview showed.
    page.applyButton()->click();
    workspace.working()->polyData->GetBounds(bounds);
    EXPECT_NEAR(bounds[5] - bounds[4], 220.0, 1e-6);
}

// The anchor page, its binder and the handler on one bus: Enable places the block, whose size
// reaches the boxes without any size request going back; statuses become the page's line.
TEST(AnchorExtensionWiring, EnableFillsTheSizeBoxesSilentlyAndStatusesReachThePage)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(commandtest::limbTube(30.0, 200), events.bus.get());
    core::CommandManager history(events.bus.get());
    tools::limb::AnchorExtensionHandler handler(tools::limb::AnchorExtensionHandlerDeps{
        events.bus.get(), &workspace.module, &workspace.scene, &history, {}, {}, {}});
    handler.subscribeToEvents();
    ui::AnchorExtensionTool page;
    app::AnchorExtensionConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
    // These record size requests from the page, which would show that filling a box was mistaken
    // for a user's edit.
    auto xRequests = events.record<ui::AnchorExtensionXSizeChangedEvent>();
    auto yRequests = events.record<ui::AnchorExtensionYSizeChangedEvent>();

    page.offsetZBox()->setValue(10.0);
    page.enableButton()->click();
    ASSERT_TRUE(handler.isActive());
    // The offset of 10 mm typed before Enable puts the bottom of the block at z = -10.
    EXPECT_DOUBLE_EQ(handler.blockBottomZ(), -10.0);
    // The block is the 20 x 20 mm the boxes show.
    EXPECT_DOUBLE_EQ(handler.xSize(), 20.0);
    EXPECT_DOUBLE_EQ(page.xSizeBox()->value(), 20.0);
    // Enable may have left requests behind. Clearing them makes the empty checks below speak for
    // the initial-size event alone.
    xRequests->clear();
    yRequests->clear();
    // Different values for x and y, so that swapped boxes would be noticed.
    events.bus->publish(tools::limb::AnchorExtensionInitialSizeEvent{33.0, 44.0});
    EXPECT_DOUBLE_EQ(page.xSizeBox()->value(), 33.0);
    EXPECT_DOUBLE_EQ(page.ySizeBox()->value(), 44.0);
    EXPECT_TRUE(xRequests->empty());
    EXPECT_TRUE(yRequests->empty());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("anchor_status_placed"));

    // A message key takes precedence over the state: "placed" with "anchor_status_no_shell" shows
    // the no-shell text, not the placed one. "moved" reads the same as "placed". The row that
    // expects a blank text has to stay last, because the check after the loop looks at the label
    // it leaves hidden.
    struct Case {
        const char* state;
        const char* key;
        QString shown;
    };
    for (const Case& c : {Case{"blocked", "anchor_status_not_placed", core::Lang::s("anchor_status_not_placed")},
                          Case{"applied", "", core::Lang::s("anchor_status_applied")},
                          Case{"moved", "", core::Lang::s("anchor_status_placed")},
                          Case{"placed", "anchor_status_no_shell", core::Lang::s("anchor_status_no_shell")},
                          Case{"blocked", "", QString()}}) {
        events.bus->publish(tools::limb::AnchorExtensionStatusEvent{c.state, c.key});
        EXPECT_EQ(page.statusLabel()->text(), c.shown) << c.state << " " << c.key;
    }
    EXPECT_TRUE(page.statusLabel()->isHidden()) << "an empty text hides the status line";

    page.applyButton()->click();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("anchor_status_applied"));
    // Apply also ends the placement; the handler is no longer active afterwards.
    EXPECT_FALSE(handler.isActive());
}

// The curl page and its binder: the tool's status becomes the page's rows in the page's terms,
// and the page's edits become the tool's requests with the row's edge and segment. (The tool
// itself is built apart; here its status is published as it publishes it.)
TEST(LegEdgeCurlWiring, StatusFillsThePageAndRowEditsBecomeRequests)
{
    test::guiApp();
    commandtest::TestBus events;
    ui::LegEdgeCurlTool page;
    page.show();
    app::LegEdgeCurlConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
    auto angles = events.record<workspace::LegEdgeSegmentAngleChangedEvent>();
    auto applies = events.record<workspace::LegEdgeApplyEvent>();
    auto splits = events.record<workspace::LegEdgeSplitBeginEvent>();

    tools::legedge::LegEdgeStatusEvent status;
    status.hasRegion = true;
    status.canApply = true;
    status.edgeCount = 2;
    status.activeEdge = 1;
    status.activeSegment = 0;
    // Each entry becomes one row. The first two values are edge and segment index and the third is
    // the angle, so the second row has loop 1 and shows 12.0.
    status.segments = {{0, 0, 5.0, 10.0, 120.0, false}, {1, 0, 12.0, 14.0, 80.0, true}};
    status.safeAngleDeg = 8.0;
    status.curlAngleDeg = 12.0;
    events.bus->publish(status);
    ASSERT_EQ(page.rows().size(), 2u);
    EXPECT_EQ(page.rows()[1].loop, 1);
    EXPECT_DOUBLE_EQ(page.rows()[1].angleBox->value(), 12.0);
    // Titles count edges from one: index 1 is shown as 2.
    EXPECT_TRUE(page.rows()[1].title->text().startsWith(core::Lang::s("leg_edge_curl_edge_short") + " 2"));
    EXPECT_TRUE(page.applyButton()->isEnabled());

    // A single edit must give exactly one request, carrying the zero-based edge and segment of its
    // row.
    page.rows()[1].angleBox->setValue(20.0);
    ASSERT_EQ(angles->size(), 1u);
    EXPECT_EQ(angles->back().edgeIndex, 1);
    EXPECT_EQ(angles->back().segmentIndex, 0);
    EXPECT_DOUBLE_EQ(angles->back().angle, 20.0);
    page.clampButton()->click();
    // Clamp sends the status's safe angle, 8.0, through the same request type as a typed angle.
    EXPECT_DOUBLE_EQ(angles->back().angle, 8.0);
    page.applyButton()->click();
    page.splitButton()->click();
    EXPECT_EQ(applies->size(), 1u);
    EXPECT_EQ(splits->size(), 1u);

    events.bus->publish(tools::legedge::LegEdgeBoundaryCountEvent{3});
    EXPECT_TRUE(page.hintLabel()->text().endsWith(QStringLiteral("(3)")));
    events.bus->publish(tools::legedge::LegEdgeNoOpenEdgeEvent{});
    EXPECT_EQ(page.hintLabel()->text(), core::Lang::s("leg_edge_curl_no_open_edge"));
    // canApply from the earlier status had enabled the button; the report of no open edge
    // overrides it.
    EXPECT_FALSE(page.applyButton()->isEnabled());
}

// Apply on a curl that folds or tears asks first and goes ahead only on Yes; once the apply
// is taken the hint says what the kept surface still has.
TEST(LegEdgeCurlWiring, ApplyOnAFoldingOrTearingCurlAsksAndTheAnswerDecides)
{
    test::guiApp();
    commandtest::TestBus events;
    ui::LegEdgeCurlTool page;
    page.show();
    app::LegEdgeCurlConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
    auto applies = events.record<workspace::LegEdgeApplyEvent>();

    // Clicks `button` on the next question box; its text goes to *asked.
    const auto answerNext = [](QMessageBox::StandardButton button, QString* asked) {
        // Owned by the application, since the timer has to live on after this lambda returns.
        auto* poll = new QTimer(&*qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, button, asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // On the first ticks there may be no box yet; the timer simply tries again 20 ms
            // later.
            if (!box || !box->isVisible())
                return;
            // Deleted later and not at once, because this code runs inside the timer's own signal.
            poll->deleteLater();
            *asked = box->text();
            if (QAbstractButton* chosen = box->button(button))
                QTest::mouseClick(chosen, Qt::LeftButton);
        });
        poll->start(20);
    };

    tools::legedge::LegEdgeStatusEvent status;
    status.hasRegion = true;
    status.canApply = true;
    status.edgeCount = 1;
    status.activeEdge = 0;
    status.activeSegment = 0;
    status.segments = {{0, 0, 40.0, 12.0, 300.0, true}};
    status.curlAngleDeg = 40.0;
    // A folded count above zero is enough to change the button to "apply anyway", even though
    // canApply is true.
    status.foldedCount = 37;
    events.bus->publish(status);
    ASSERT_EQ(page.applyButton()->text(), core::Lang::s("leg_edge_curl_apply_anyway"));

    QString asked;
    answerNext(QMessageBox::No, &asked);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    const QString folds = core::Lang::s("leg_edge_curl_folds_fmt").arg(37);
    EXPECT_EQ(asked, folds + "\n\n" + core::Lang::s("leg_edge_curl_apply_question"));
    // The recorder is never cleared, so the counts add up: 0 after No, 1 after the first Yes, 2
    // after the tearing curl and 3 after the clean one.
    EXPECT_TRUE(applies->empty()) << "No applies nothing";
    answerNext(QMessageBox::Yes, &asked);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applies->size(), 1u);
    // The event is published here with no figures in it, so the fold text in the hint has to come
    // from the status the page received before.
    events.bus->publish(tools::legedge::LegEdgeCurlApplyFinishedEvent{});
    EXPECT_EQ(page.hintLabel()->text(), core::Lang::s("leg_edge_curl_applied") + "\n" + folds);

    // Tearing adds the separation.
    status.torn = true;
    status.maxSeparationMm = 6.5;
    events.bus->publish(status);
    answerNext(QMessageBox::Yes, &asked);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    const QString tears = core::Lang::s("leg_edge_curl_tears_fmt").arg(core::measure::formatLengthWithUnit(6.5));
    EXPECT_EQ(asked, folds + "\n" + tears + "\n\n" + core::Lang::s("leg_edge_curl_apply_question"));
    EXPECT_EQ(applies->size(), 2u);
    events.bus->publish(tools::legedge::LegEdgeCurlApplyFinishedEvent{});
    EXPECT_EQ(page.hintLabel()->text(), core::Lang::s("leg_edge_curl_applied") + "\n" + folds + "\n" + tears);

    // A clean curl applies at once.
    status.torn = false;
    status.foldedCount = 0;
    events.bus->publish(status);
    // No answer is prepared here. A question box would hold this click, so reaching the next line
    // shows that none was opened.
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applies->size(), 3u);
    events.bus->publish(tools::legedge::LegEdgeCurlApplyFinishedEvent{});
    EXPECT_EQ(page.hintLabel()->text(), core::Lang::s("leg_edge_curl_applied"));
}
