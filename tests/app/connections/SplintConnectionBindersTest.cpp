// The splint grow and palmar cut pages wired to their real handlers through the binders:
// clicks on the pages reach the handlers in order (tool mode first), and what the handlers
// publish reaches the pages.
#include "app/connections/SplintConnectionBinders.h"

#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/SplintGrowHandler.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintRequestEvents.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <string>
#include <vector>

using namespace fendral;

namespace {

// Every tool mode switch and splint request on the bus, in order, as text.
struct RequestLog {
    // Kept as one list for all event types, so that a test can check the order between a mode
    // switch and the request that follows it.
    std::vector<std::string> entries;
    // The callbacks capture this, so a log must stay where it was built for as long as events can
    // arrive.
    explicit RequestLog(core::EventBus& bus)
    {
        bus.subscribe<core::ActiveToolChangedEvent>(
            [this](core::ActiveToolChangedEvent& e) { entries.push_back("mode " + std::to_string(e.toolId)); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<ui::GrowActivateRequestedEvent>([this](auto&) { entries.push_back("grow activate"); },
                                                      core::SubscriptionLifetime::Application);
        bus.subscribe<ui::ApplyGrowRequestedEvent>(
            [this](ui::ApplyGrowRequestedEvent& e) {
                // std::to_string writes a double with six decimals, so an amount of 2 in unit mode
                // 0 is logged as "grow 2.000000 0".
                entries.push_back("grow " + std::to_string(e.value) + " " + std::to_string(e.unitMode));
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<ui::PalmarCutActivateRequestedEvent>([this](auto&) { entries.push_back("palmar activate"); },
                                                           core::SubscriptionLifetime::Application);
        bus.subscribe<ui::PalmarCutDepthPreviewEvent>(
            [this](ui::PalmarCutDepthPreviewEvent& e) {
                entries.push_back("depth " + std::to_string(e.depthMm) + (e.flip ? " flip" : ""));
            },
            core::SubscriptionLifetime::Application);
    }
};

// The workspace is built on a null surface, so a handler finds no mesh and has to refuse. The bus
// comes first because the workspace and the manager take its pointer while they are constructed,
// and members are destroyed in reverse order.
struct NoMeshWorkspace {
    commandtest::TestBus testBus;
    commandtest::Workspace workspace{nullptr, testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    tools::splint::SplintToolDeps deps()
    {
        // Filled with plain pointers into this object, so the object must outlive every handler
        // built from the record.
        tools::splint::SplintToolDeps d;
        d.meshModule = &workspace.module;
        d.eventBus = testBus.bus.get();
        d.commandManager = &manager;
        d.sceneView = &workspace.scene;
        return d;
    }
};

} // namespace

// Follows one failing run from page to handler and back: show, change units, apply without a mesh,
// then read the refusal on the page.
TEST(SplintGrowWiring, ShowingThePageSwitchesToTheGrowModeFirstAndAFailedGrowShowsRed)
{
    test::guiApp();
    NoMeshWorkspace w;
    RequestLog log(*w.testBus.bus);
    tools::splint::SplintGrowHandler handler(w.deps());
    handler.subscribeEvents();
    ui::SplintGrowTool page;
    app::SplintGrowConnectionBinder::bind(&page, w.testBus.bus.get(), nullptr, nullptr);
    // The log, the handler and the binder are all in place by now, because showing the page is
    // what sends the mode switch and the activation; a later subscriber would miss both.
    page.show();
    // Stops the test here if an entry is missing, since the next lines index the list.
    ASSERT_GE(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0], "mode 35");
    EXPECT_EQ(log.entries[1], "grow activate");
    EXPECT_TRUE(handler.isActive());

    QTest::mouseClick(page.percentButton(), Qt::LeftButton);
    EXPECT_EQ(page.unitMode(), 1);
    EXPECT_DOUBLE_EQ(page.amountBox()->value(), 0.5);
    QTest::mouseClick(page.millimetreButton(), Qt::LeftButton);
    // The 0.5 shown for percent is not carried over as 0.5 mm; going back to millimetres starts
    // again at 2.0, and that is the amount the Apply below sends.
    EXPECT_DOUBLE_EQ(page.amountBox()->value(), 2.0) << "switching units resets the value";
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(log.entries.back(), "grow 2.000000 0");
    // No mesh: the handler refuses; the page leaves busy with 0 and the reason in red.
    EXPECT_EQ(page.progressBar()->value(), 0);
    // The refusal has to end the busy state as well, or the user could not try again after loading
    // a mesh.
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_TRUE(page.statusLabel()->isVisibleTo(&page));
    EXPECT_EQ(page.statusLabel()->text(),
              core::Lang::s("status_failed_no_mesh_fmt").arg(core::Lang::s("tool_splint_grow")));
    EXPECT_TRUE(page.statusLabel()->styleSheet().contains(QStringLiteral("#b91c1c")));
}

// Drives the page through its setters alone, with no handler and no bus.
TEST(SplintGrowWiring, ProgressIsClampedAndBusyClearsTheErrorColour)
{
    test::guiApp();
    ui::SplintGrowTool page;
    // The error comes first so that there is a colour to clear; without the reset, the progress
    // text that follows would still be shown as an error.
    page.setError(QStringLiteral("broken"));
    page.setBusy(true);
    EXPECT_TRUE(page.statusLabel()->styleSheet().isEmpty());
    EXPECT_FALSE(page.applyButton()->isEnabled());
    // With an empty text the page writes its own status line, and it uses the clamped number: 250
    // reads as 100 in the label as well as in the bar.
    page.setProgress(250, QString());
    EXPECT_EQ(page.progressBar()->value(), 100);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_grow_status_fmt").arg(100));
    page.setProgress(-5, QString());
    EXPECT_EQ(page.progressBar()->value(), 0);
    // Keeps the progress text, so that the empty error below can be shown to leave it alone.
    const QString before = page.statusLabel()->text();
    page.setError(QString());
    EXPECT_EQ(page.statusLabel()->text(), before) << "an empty error changes nothing";
}

// Here the Start button, not showing the page, begins the work, so the log must stay empty until
// the click.
TEST(PalmarCutWiring, StartSwitchesToThePalmarModeBeforeItsRequestAndTheHandlersAnswerReachesThePage)
{
    test::guiApp();
    NoMeshWorkspace w;
    RequestLog log(*w.testBus.bus);
    tools::splint::PalmarCutHandler handler(w.deps());
    handler.subscribeEvents();
    ui::PalmarCutTool page;
    app::SplintPalmarCutConnectionBinder::bind(&page, w.testBus.bus.get(), nullptr, nullptr);
    page.show();
    EXPECT_TRUE(log.entries.empty()) << "showing the page starts nothing";
    EXPECT_FALSE(page.depthSlider()->isEnabled()) << "no boundary yet";
    QTest::mouseClick(page.startButton(), Qt::LeftButton);
    // The count is exact: one mode switch, one activation and one starting depth, with nothing
    // sent twice. The depth follows the activation, and it has no " flip" suffix because flip is
    // off.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0], "mode 36");
    EXPECT_EQ(log.entries[1], "palmar activate");
    EXPECT_EQ(log.entries[2], "depth 12.000000");
    EXPECT_TRUE(page.statusLabel()->isVisibleTo(&page));
    // The answer is read straight after the click without waiting, so the handler has to refuse
    // within the request itself.
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("palmar_cut_status_no_mesh"));
    EXPECT_EQ(page.statusLabel()->styleSheet(), QStringLiteral("color:#d9534f;"));
    // Start stays available after the refusal, so the cut can be tried again once there is a mesh.
    EXPECT_TRUE(page.startButton()->isEnabled());
}

// Listens to the page's own signal without a handler, so each preview in the list was sent by the
// page.
TEST(PalmarCutPage, TheDepthIsDebouncedFlipGoesAtOnceAndSnappedDepthsMoveTheSliderQuietly)
{
    test::guiApp();
    ui::PalmarCutTool page;
    std::vector<std::pair<double, bool>> previews;
    QObject::connect(&page, &ui::PalmarCutTool::palmarCutDepthPreview,
                     [&](double depth, bool flip) { previews.emplace_back(depth, flip); });
    page.show();
    page.setReady(true);
    EXPECT_TRUE(page.depthSlider()->isEnabled());
    EXPECT_FALSE(page.startButton()->isEnabled()) << "start only while no boundary is ready";
    // The slider counts tenths of a millimetre, so the last value, 200, stands for a depth of
    // 20.0. The four quick moves must end in one preview that carries only this last depth.
    for (int v : {140, 160, 180, 200}) {
        page.depthSlider()->setValue(v);
    }
    // Nothing may be sent yet: a page that emitted directly from setValue would already have
    // filled the list.
    EXPECT_TRUE(previews.empty());
    // Runs the event loop so that the delayed preview can fire; the wait has to stay longer than
    // the page's delay.
    QTest::qWait(400);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_DOUBLE_EQ(previews[0].first, 20.0);
    // Clicks near the left edge, where the check mark is, because a QCheckBox reacts only inside
    // its indicator and text area and the middle of a stretched box may lie outside it.
    QTest::mouseClick(page.flipBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, page.flipBox()->height() / 2));
    // Checked without a wait, which shows that flip does not go through the delay the slider uses.
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_TRUE(previews[1].second);
    struct Case {
        double depth;
        int slider;
    };
    // setDepth turns millimetres into slider steps and keeps them between 10 and 400: 0.04 is 0.4
    // steps and rises to 10, 55.3 is 553 steps and stops at 400, and 12.04 is 120.4 steps and
    // becomes 120.
    for (const Case& c : {Case{0.04, 10}, Case{55.3, 400}, Case{12.04, 120}}) {
        page.setDepth(c.depth);
        EXPECT_EQ(page.depthSlider()->value(), c.slider) << c.depth;
    }
    // An echo of setDepth would arrive late, like any slider move, so the count is compared only
    // after a wait.
    QTest::qWait(300);
    EXPECT_EQ(previews.size(), 2u) << "a depth set by the handler is not sent back";

    // The preview panel replaces the depth controls; hiding the page starts it over.
    page.setPreviewControlsVisible(true);
    EXPECT_TRUE(page.previewPanel()->isVisibleTo(&page));
    EXPECT_FALSE(page.depthSlider()->isVisibleTo(&page));
    // Being told again that the boundary is ready must not bring the depth controls back while the
    // preview panel has their place.
    page.setReady(true);
    EXPECT_FALSE(page.depthSlider()->isVisibleTo(&page));
    page.setBusy(true);
    // Ready, busy and preview are all set at this point, so hiding and showing the page has to
    // undo each of them for the checks below to hold.
    page.hide();
    page.show();
    EXPECT_TRUE(page.startButton()->isEnabled());
    EXPECT_FALSE(page.depthSlider()->isEnabled());
    EXPECT_FALSE(page.previewPanel()->isVisibleTo(&page));
    page.setStatus(false, QStringLiteral("red"));
    // An empty text hides the label; the red text is set first so that there is something to hide.
    page.setStatus(true, QString());
    EXPECT_FALSE(page.statusLabel()->isVisibleTo(&page));
}
