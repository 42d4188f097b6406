/*
 * Clicks the buttons of two helmet pages and publishes finished events on a real event bus, to
 * check what the binder carries in each direction. On the way out, a click becomes request events,
 * which the fixture's subscribers write into one shared log. On the way back, an outcome event
 * becomes a page's status text or new box values. No tool answers the requests here, so the tests
 * publish the answers themselves, sometimes from inside the request. Expected texts mostly come
 * from the same language keys the pages use.
 */
#include "app/connections/HelmetShellConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/HelmetShellPageEvents.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetZonesTool.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using tools::helmet::HelmetZonesAppliedEvent;
using tools::helmet::InnerSurfaceFinishedEvent;
using tools::helmet::ShellBuildFinishedEvent;

namespace {

// The number after the last '-' of a request id.
long long helmetRequestNumber(const std::string& id)
{
    // For "helmet-zones-12" this gives 12. Without a '-', rfind returns npos, and adding 1 wraps
    // to 0, so the whole string is parsed; stoll throws when no number is found there.
    return std::stoll(id.substr(id.rfind('-') + 1));
}

// googletest builds a fresh fixture for each test, so the log, the session and both pages start
// anew. Members are built in the order they are declared and destroyed in reverse, and that order
// matters here: the application comes before the widgets, and the bus outlives both the context
// and the pages.
class HelmetShellWiring : public ::testing::Test {
protected:
    // Binds both pages first and adds the recorders afterwards, so whatever a click publishes
    // during a test finds its recorder in place.
    HelmetShellWiring()
    {
        app::HelmetShellConnectionBinder::bindZones(zones.get(), &bus, &context);
        app::HelmetShellConnectionBinder::bindShell(shell.get(), &bus, &context, design);
        // Keeps the whole event for checks on its values. A second subscriber to the same event,
        // further down, writes the "apply" entry, so one request still gives one log entry.
        bus.subscribe<ui::HelmetZonesApplyRequestedEvent>(
            [this](ui::HelmetZonesApplyRequestedEvent& e) { zoneRequests.push_back(e); });
        bus.subscribe<ui::ZoneClearanceParamsEvent>([this](ui::ZoneClearanceParamsEvent& e) {
            order.push_back("params");
            zoneParams.push_back(e);
        });
        bus.subscribe<ui::HelmetZonesApplyRequestedEvent>(
            [this](ui::HelmetZonesApplyRequestedEvent&) { order.push_back("apply"); });
        bus.subscribe<ui::HelmetZoneColorsToggleEvent>(
            [this](ui::HelmetZoneColorsToggleEvent& e) { order.push_back(e.on ? "colours on" : "colours off"); });
        // std::to_string prints six decimals, so a liner of 10 mm is logged as "offset 10.000000",
        // with " page" added when the request says it came from the shell page.
        bus.subscribe<ui::InnerSurfaceApplyRequestedEvent>([this](ui::InnerSurfaceApplyRequestedEvent& e) {
            order.push_back("offset " + std::to_string(e.linerMm) + (e.fromShellPage ? " page" : ""));
        });
        // Follows the same pattern: a 4 mm wall with the flag set is logged as "build 4.000000
        // flagged".
        bus.subscribe<ui::ShellBuildRequestedEvent>([this](ui::ShellBuildRequestedEvent& e) {
            order.push_back("build " + std::to_string(e.wallMm) + (e.buildFlag ? " flagged" : ""));
        });
        bus.subscribe<tools::trimlines::TrimLineGenerateRequestedEvent>(
            [this](tools::trimlines::TrimLineGenerateRequestedEvent&) { order.push_back("trim"); });
    }
    // QSettings outlives the test object, so a unit set by one test would change the lengths later
    // tests read. Doing this in the destructor covers tests that end early too.
    ~HelmetShellWiring() override { QSettings().remove(QStringLiteral("app/measurementUnit")); }

    QString zonesStatus() const { return zones->statusLabel()->text(); }
    QString shellStatus() const { return shell->statusLabel()->text(); }

    // Has to stay ahead of the pages: Qt widgets cannot be created before the application object
    // exists.
    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    // The same session is handed to the shell binding, so parameters a test sets here are the ones
    // the page shows after an undo.
    std::shared_ptr<tools::helmet::session::DesignSession> design =
        std::make_shared<tools::helmet::session::DesignSession>();
    QObject context;
    // The pages are held by pointer so that a test can destroy them while the bus and the context
    // live on.
    std::unique_ptr<ui::HelmetZonesTool> zones = std::make_unique<ui::HelmetZonesTool>();
    std::unique_ptr<ui::HelmetShellTool> shell = std::make_unique<ui::HelmetShellTool>();
    // One log for the different kinds of event, which makes their order relative to each other
    // testable.
    std::vector<std::string> order;
    std::vector<ui::HelmetZonesApplyRequestedEvent> zoneRequests;
    std::vector<ui::ZoneClearanceParamsEvent> zoneParams;
};

} // namespace

TEST_F(HelmetShellWiring, ZonesApplyPublishesANumberedRequestThenTheParametersWhichThePageShowsSilently)
{
    // Counts the page's own signal, apart from the bus, so a box change that wrongly asked for
    // another apply would show up here.
    QSignalSpy pageRequests(zones.get(), &ui::HelmetZonesTool::zonesApplyRequested);
    zones->activeMinBox()->setValue(2.0);
    zones->passiveMaxBox()->setValue(9.5);
    zones->applyButton()->click();
    zones->applyButton()->click();

    EXPECT_EQ(order, (std::vector<std::string>{"apply", "params", "apply", "params"}));
    ASSERT_EQ(zoneRequests.size(), 2u);
    const ui::HelmetZonesApplyRequestedEvent& first = zoneRequests[0];
    // rfind with position 0 can match at the very start only, which makes this a "starts with"
    // check.
    EXPECT_EQ(first.requestId.rfind("helmet-zones-", 0), 0u) << first.requestId;
    // Compares the two numbers with each other, so the test holds whatever number the counter had
    // reached before.
    EXPECT_EQ(helmetRequestNumber(zoneRequests[1].requestId), helmetRequestNumber(first.requestId) + 1);
    EXPECT_DOUBLE_EQ(first.activeMinMm, 2.0);
    // The test set only the active minimum and the passive maximum; 2.5, 6.0 and 8.0 are the
    // values the page starts with.
    EXPECT_DOUBLE_EQ(first.activeMaxMm, 2.5);
    EXPECT_DOUBLE_EQ(first.passiveMinMm, 6.0);
    EXPECT_DOUBLE_EQ(first.passiveMaxMm, 9.5);
    EXPECT_DOUBLE_EQ(first.smoothSigmaMm, 8.0);
    ASSERT_EQ(zoneParams.size(), 2u);
    EXPECT_DOUBLE_EQ(zoneParams[0].activeMinMm, 2.0);
    EXPECT_DOUBLE_EQ(zoneParams[0].passiveMaxMm, 9.5);
    EXPECT_EQ(pageRequests.count(), 2) << "the echoed parameters do not ask again";

    // Parameters restored elsewhere (an undo) reach the page's boxes without a request.
    order.clear();
    // The order is active minimum and maximum, passive minimum and maximum, then sigma. Each value
    // differs from what its box holds now (2.0, 2.5, 6.0, 9.5, 8.0), so a box left out would fail
    // its check.
    bus.publish(ui::ZoneClearanceParamsEvent{1.0, 1.5, 4.0, 5.0, 12.0});
    EXPECT_DOUBLE_EQ(zones->activeMinBox()->value(), 1.0);
    EXPECT_DOUBLE_EQ(zones->activeMaxBox()->value(), 1.5);
    EXPECT_DOUBLE_EQ(zones->passiveMinBox()->value(), 4.0);
    EXPECT_DOUBLE_EQ(zones->passiveMaxBox()->value(), 5.0);
    EXPECT_DOUBLE_EQ(zones->smoothSigmaBox()->value(), 12.0);
    EXPECT_EQ(order, std::vector<std::string>{"params"});
    EXPECT_EQ(pageRequests.count(), 2);

    // The box starts ticked, so the first click turns the colours off and the second turns them on
    // again.
    zones->colorsCheck()->click();
    zones->colorsCheck()->click();
    EXPECT_EQ(order, (std::vector<std::string>{"params", "colours off", "colours on"}));
}

// The last flag marks an undo and outranks the result: with it set, success and failure give the
// same "undone" text. Otherwise a failure puts the text of its reason into the message, and a
// reason without a text appears as the bare key.
TEST_F(HelmetShellWiring, ZonesOutcomeBecomesThePageStatus)
{
    const struct {
        HelmetZonesAppliedEvent event;
        QString status;
    } cases[] = {
        {{true, "", true}, core::Lang::s("hsd_zones_status_undone")},
        {{false, "hsd_lines_status_no_mesh", true}, core::Lang::s("hsd_zones_status_undone")},
        {{true, "", false}, core::Lang::s("hsd_zones_status_ok")},
        {{false, "hsd_lines_status_no_mesh", false},
         core::Lang::s("hsd_zones_status_fail").arg(core::Lang::s("hsd_lines_status_no_mesh"))},
        {{false, "an_unknown_reason", false}, core::Lang::s("hsd_zones_status_fail").arg("an_unknown_reason")},
    };
    for (const auto& c : cases) {
        // The table is const while subscribers take events by non-const reference, so each publish
        // gets its own copy.
        bus.publish(HelmetZonesAppliedEvent(c.event));
        EXPECT_EQ(zonesStatus(), c.status) << c.event.failureReasonKey;
    }
    // Makes sure this key has a real text. If it came back as the key itself, the fourth case
    // could pass without showing that the reason was translated.
    EXPECT_NE(core::Lang::s("hsd_lines_status_no_mesh"), QStringLiteral("hsd_lines_status_no_mesh"));
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_idle")) << "the shell page has its own outcomes";
}

TEST_F(HelmetShellWiring, ShellButtonsPublishTheirRequestsAndSayWhatRuns)
{
    // No box was touched, so 10 and 4 in the logged requests are the page's starting thicknesses.
    shell->offsetButton()->click();
    EXPECT_EQ(order, std::vector<std::string>{"offset 10.000000 page"});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_idle")) << "the offset request leaves the status";
    shell->buildButton()->click();
    EXPECT_EQ(order.back(), "build 4.000000 flagged");
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_build"));
    shell->trimButton()->click();
    EXPECT_EQ(order.back(), "trim");
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_trim"));
    bus.publish(tools::trimlines::TrimLineReadyEvent{false, "hsd_lines_status_no_mesh", 0});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_lines_status_no_mesh"));
    // Three clicks gave three entries: the answer to the trim request set off no further request.
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(HelmetShellWiring, TheCropStepsLinesLeaveTheShellBuildsOutcomeOnThePage)
{
    // The crop's confirm builds the shell again and then clears its lines: the trim-line tool's
    // "cleared" answers the crop step, not this page, and must not hide the build's outcome.
    ShellBuildFinishedEvent rebuilt{};
    rebuilt.success = true;
    rebuilt.followsCrop = true;
    rebuilt.watertight = true;
    rebuilt.noCompression = true;
    rebuilt.wallThickEnough = true;
    // A number that is easy to find in the status, which shows that the text was made from this
    // event.
    rebuilt.crossingPairs = 15;
    bus.publish(rebuilt);
    const QString outcome = shellStatus();
    EXPECT_TRUE(outcome.contains(QStringLiteral("15"))) << outcome.toStdString();
    // The page has asked for no trim lines at this point, so even a successful answer has to leave
    // the text alone.
    bus.publish(tools::trimlines::TrimLineReadyEvent{true, "hsd_lines_status_cleared", 0});
    EXPECT_EQ(shellStatus(), outcome);

    // The page's own request still gets its one answer.
    shell->trimButton()->click();
    bus.publish(tools::trimlines::TrimLineReadyEvent{false, "hsd_lines_status_no_mesh", 0});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_lines_status_no_mesh"));
    // The answer before this one used up the page's request, so this one counts as somebody else's
    // and changes nothing.
    bus.publish(tools::trimlines::TrimLineReadyEvent{true, "hsd_lines_status_cleared", 0});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_lines_status_no_mesh"));
}

// The page must set its "running" text before it publishes. Set afterwards, that text would
// overwrite an answer which had already arrived, and the page would seem to wait forever.
TEST_F(HelmetShellWiring, AnAnswerGivenWhileTheRequestIsPublishedStaysOnThePage)
{
    // The trim-line tool and a pipeline that refuses at once answer inside the publish.
    QString statusWhileTrimming;
    bus.subscribe<tools::trimlines::TrimLineGenerateRequestedEvent>(
        [this, &statusWhileTrimming](tools::trimlines::TrimLineGenerateRequestedEvent&) {
            // Read while the click's publish is still under way, which proves the running text was
            // there before the request went out.
            statusWhileTrimming = shellStatus();
            bus.publish(tools::trimlines::TrimLineReadyEvent{false, "hsd_lines_status_no_mesh", 0});
        });
    bus.subscribe<ui::ShellBuildRequestedEvent>([this](ui::ShellBuildRequestedEvent&) {
        ShellBuildFinishedEvent refused{};
        refused.failureReasonKey = "hsd_lines_status_no_mesh";
        // This publishes from within a handler, so the bus has to cope with nested publishes.
        bus.publish(refused);
    });
    shell->trimButton()->click();
    EXPECT_EQ(statusWhileTrimming, core::Lang::s("hsd_shell_status_trim"));
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_lines_status_no_mesh"));
    shell->buildButton()->click();
    EXPECT_EQ(shellStatus(),
              core::Lang::s("hsd_shell_status_build_fail_reason").arg(core::Lang::s("hsd_lines_status_no_mesh")));
}

TEST_F(HelmetShellWiring, ShellBuildOutcomeListsTheFailedChecksInOrder)
{
    const auto length = [](double mm) { return core::measure::formatLengthWithUnit(mm); };
    // The expected texts tell the numbers apart: in the failing event below, 2.25 is the thinnest
    // wall, -0.4 goes with the compression check and 1.5 with the donning check.
    ShellBuildFinishedEvent allPassed{true, 14, true, true, 4.2, true, 1.1, 0.0, "", ""};
    ShellBuildFinishedEvent allFailed{true, 3, false, false, 2.25, false, -0.4, 1.5, "", ""};
    allFailed.crossingPairs = 193513;
    ShellBuildFinishedEvent crossingOnly = allPassed;
    // A count of one has its own singular wording; an event that leaves the count unset lists no
    // crossing at all.
    crossingOnly.crossingPairs = 1;
    ShellBuildFinishedEvent thinOnly = allPassed;
    thinOnly.wallThickEnough = false;
    thinOnly.thinnestWallMm = 2.5;
    ShellBuildFinishedEvent cavityTooSmall = allPassed;
    cavityTooSmall.cavityChecked = true;
    cavityTooSmall.cavityVolumeCc = 1012.34;
    cavityTooSmall.requiredVolumeCc = 1040.06;
    ShellBuildFinishedEvent cavityHolds = cavityTooSmall;
    // The volumes stay the same, 1012.34 against 1040.06, and only this flag changes, yet the
    // expected status turns to "ok". The page goes by the flag and does not compare the volumes
    // itself.
    cavityHolds.cavityHoldsGrowth = true;
    ShellBuildFinishedEvent oneVent = allPassed;
    oneVent.ventCount = 1;
    ShellBuildFinishedEvent failedWithReason{};
    failedWithReason.failureReasonKey = "hsd_lines_status_no_mesh";
    ShellBuildFinishedEvent failedWithoutReason{};
    failedWithoutReason.watertight = false; // checks of a failed build are not listed
    // What the build measured wrong is shown in place of the pointer to the design log.
    ShellBuildFinishedEvent failedWithDetail{};
    failedWithDetail.failureReasonKey = "hel_err_shell_build";
    failedWithDetail.failureDetail = "it came out in 2 separate pieces instead of one";
    // In the "checks" text the first argument is the vent count and the second is the failed
    // checks joined by "; ", in the order watertight, crossings, compression, thin wall, donning.
    // Two cases spell out the English wording, which also pins the number format.
    const struct {
        ShellBuildFinishedEvent event;
        QString status;
    } cases[] = {
        {allPassed, core::Lang::s("hsd_shell_status_build_ok").arg(QStringLiteral("14"))},
        {oneVent, core::Lang::s("hsd_shell_status_build_ok_one").arg(QStringLiteral("1"))},
        {allFailed,
         core::Lang::s("hsd_shell_status_build_checks")
             .arg(QStringLiteral("3"), core::Lang::s("hsd_shell_check_not_watertight") + "; " +
                                           core::Lang::s("hsd_shell_check_crossings").arg(193513) + "; " +
                                           core::Lang::s("hsd_shell_check_compression").arg(length(-0.4)) + "; " +
                                           core::Lang::s("hsd_shell_check_thin_wall").arg(length(2.25)) + "; " +
                                           core::Lang::s("hsd_shell_check_donning").arg(length(1.5)))},
        {crossingOnly,
         core::Lang::s("hsd_shell_status_build_checks")
             .arg(QStringLiteral("14"), QStringLiteral("the shell crosses itself (1 crossing triangle pair)"))},
        {cavityTooSmall,
         core::Lang::s("hsd_shell_status_build_checks")
             .arg(QStringLiteral("14"), QStringLiteral("the cavity cannot take the head and three weeks of growth "
                                                       "(cavity 1012.34 cm³, needed 1040.06 cm³)"))},
        {cavityHolds, core::Lang::s("hsd_shell_status_build_ok").arg(QStringLiteral("14"))},
        {thinOnly, core::Lang::s("hsd_shell_status_build_checks")
                       .arg(QStringLiteral("14"), core::Lang::s("hsd_shell_check_thin_wall").arg(length(2.5)))},
        {failedWithReason,
         core::Lang::s("hsd_shell_status_build_fail_reason").arg(core::Lang::s("hsd_lines_status_no_mesh"))},
        {failedWithoutReason, core::Lang::s("hsd_shell_status_build_fail")},
        {failedWithDetail, core::Lang::s("hsd_shell_status_build_fail_reason")
                               .arg(QStringLiteral("it came out in 2 separate pieces instead of one"))},
    };
    // The cases run one after another on the same page, so each status must fully replace the one
    // before it.
    for (const auto& c : cases) {
        bus.publish(ShellBuildFinishedEvent(c.event));
        EXPECT_EQ(shellStatus(), c.status);
    }
    bus.publish(ShellBuildFinishedEvent(thinOnly));
    EXPECT_TRUE(shellStatus().contains(QStringLiteral("2.50 mm"))) << shellStatus().toStdString();
    // The unit is looked up when the text is built: the same event published again now reads 2.5 /
    // 25.4 = 0.098, shown as "0.10 in".
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    bus.publish(ShellBuildFinishedEvent(thinOnly));
    EXPECT_TRUE(shellStatus().contains(QStringLiteral("0.10 in"))) << shellStatus().toStdString();
}

TEST_F(HelmetShellWiring, LinerOffsetOutcomeAndItsUndoShowTheSessionsThicknesses)
{
    auto& session = *design;
    const tools::helmet::session::DesignSnapshot before = session.snapshot();
    // The positions match the list at the end of this test: 7.5 is the liner and 5.5 the wall.
    // Both differ from the 10 and 4 the boxes start with, so a box that follows the session can be
    // recognised.
    const double parameters[11] = {1.0, 0.0, 0.0, 82.0, 7.5, 5.5, 1.5, 2.5, 6.0, 8.0, 8.0};
    session.setDesignParameters(parameters);

    bus.publish(InnerSurfaceFinishedEvent{true, "", false});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_offset_ok"));
    bus.publish(InnerSurfaceFinishedEvent{false, "hsd_lines_status_no_mesh", false});
    EXPECT_EQ(shellStatus(),
              core::Lang::s("hsd_shell_status_offset_fail_reason").arg(core::Lang::s("hsd_lines_status_no_mesh")));
    // With no reason key, the plain failure text is used instead of the one that has a place for a
    // reason.
    bus.publish(InnerSurfaceFinishedEvent{false, "", false});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_offset_fail"));
    EXPECT_DOUBLE_EQ(shell->linerBox()->value(), 10.0) << "only an undo changes the boxes";

    QSignalSpy offset(shell.get(), &ui::HelmetShellTool::offsetRequested);
    QSignalSpy linerChanged(shell->linerBox(), &QDoubleSpinBox::valueChanged);
    bus.publish(InnerSurfaceFinishedEvent{true, "", true});
    EXPECT_EQ(shellStatus(), core::Lang::s("hsd_shell_status_offset_undone"));
    EXPECT_DOUBLE_EQ(shell->linerBox()->value(), 7.5);
    EXPECT_DOUBLE_EQ(shell->wallBox()->value(), 5.5);
    // The box went from 10 to 7.5 without a signal, so showing the session's values cannot pass
    // for an edit by the user or start a new offset.
    EXPECT_EQ(linerChanged.count(), 0);
    EXPECT_EQ(offset.count(), 0);
    EXPECT_TRUE(order.empty());

    // Names the eleven positions that setDesignParameters takes. The checks above are EXPECTs,
    // which do not leave the function, so the old values are put back even when one of them fails.
    const double restored[11] = {before.asymmetryCorrection, before.ratioCorrection,  before.localCorrection,
                                 before.targetCiPct,         before.linerThicknessMm, before.wallThicknessMm,
                                 before.activeMinMm,         before.activeMaxMm,      before.passiveMinMm,
                                 before.passiveMaxMm,        before.smoothingSigmaMm};
    session.setDesignParameters(restored);
}

// The bus still holds the binder's handlers after the pages are deleted, so each of these results
// reaches code whose page no longer exists. The single "params" entry comes from the fixture's own
// recorder.
TEST_F(HelmetShellWiring, ResultsArrivingAfterThePagesAreGoneAreDropped)
{
    zones.reset();
    shell.reset();
    bus.publish(ui::ZoneClearanceParamsEvent{1.0, 1.5, 4.0, 5.0, 12.0});
    bus.publish(HelmetZonesAppliedEvent{true, "", false});
    bus.publish(ShellBuildFinishedEvent{});
    bus.publish(InnerSurfaceFinishedEvent{true, "", true});
    bus.publish(tools::trimlines::TrimLineReadyEvent{true, "hsd_lines_status_no_mesh", 1});
    EXPECT_EQ(order, std::vector<std::string>{"params"});

    // A null page or bus wires nothing.
    core::EventBus other;
    app::HelmetShellConnectionBinder::bindZones(nullptr, &other, &context);
    app::HelmetShellConnectionBinder::bindShell(nullptr, &other, &context, design);
    ui::HelmetShellTool unbound;
    app::HelmetShellConnectionBinder::bindShell(&unbound, nullptr, &context, design);
    unbound.buildButton()->click();
    // On a bound page this click would show the build text; an idle status means the button was
    // never connected.
    EXPECT_EQ(unbound.statusLabel()->text(), core::Lang::s("hsd_shell_status_idle"));
}
