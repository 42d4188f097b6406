/*
 * Checks the splint pattern page alone, with its signal spied on, and then bound to a real pattern
 * handler working on a flat sheet. Clicks on the bound page travel through the binder and the bus
 * to the handler, which lays out openings, builds region curves or cuts the working mesh. Its
 * reports come back as button states and status texts. The handler subscribes and the page is
 * bound before the page is shown, because the tests expect showing it to activate the handler.
 */
#include "app/connections/SplintConnectionBinders.h"
#include "core/commands/CommandManager.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/units/MeasurementFormat.h"
#include "geometry/splint/SplintToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/splint/SplintPatternHandler.h"
#include "ui/panels/SplintPatternTool.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <vtkActorCollection.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTriangleFilter.h>

using namespace fendral;

namespace {

// Builds a 60 x 40 mm sheet at z = 0 from 1 mm squares, 2400 of them, each split into two
// triangles, which makes 4800 cells. One corner lies at the origin, so the distance to a side can
// be read directly from a point's coordinates.
vtkSmartPointer<vtkPolyData> sheet()
{
    vtkNew<vtkPlaneSource> source;
    source->SetOrigin(0.0, 0.0, 0.0);
    source->SetPoint1(60.0, 0.0, 0.0);
    source->SetPoint2(0.0, 40.0, 0.0);
    source->SetResolution(60, 40);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(source->GetOutputPort());
    triangles->Update();
    // The smart pointer takes its own reference, so the surface stays alive after the filter that
    // produced it is destroyed on return.
    vtkSmartPointer<vtkPolyData> result = triangles->GetOutput();
    return result;
}

// The pattern handler's plain pointers into a test workspace.
tools::splint::SplintToolDeps patternDeps(commandtest::TestBus& testBus, commandtest::Workspace& workspace,
                                          core::CommandManager& manager)
{
    tools::splint::SplintToolDeps deps;
    deps.meshModule = &workspace.module;
    deps.eventBus = testBus.bus.get();
    deps.commandManager = &manager;
    deps.sceneView = &workspace.scene;
    return deps;
}

} // namespace

// No handler is involved: the first half checks what the page sends, the second half how its
// setters change the buttons and texts.
TEST(SplintPatternPage, GenerateSignalsCarryTheShapeAndSizeAsShown)
{
    test::guiApp();
    ui::SplintPatternTool page;
    EXPECT_FALSE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.regionPatternButton()->isEnabled());
    // The page is never shown in this test, so isVisible would be false throughout; isVisibleTo
    // tells whether the slider would appear together with the page.
    EXPECT_FALSE(page.widthSlider()->isVisibleTo(&page));
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_none"));

    QSignalSpy whole(&page, &ui::SplintPatternTool::generatePatternForWholeObjectRequested);
    struct Case {
        int shapeIndex;
        bool autoSize;
        int width;
        int height;
        int sides;
        double sentWidth;
        double sentHeight;
    };
    // Shape indexes 0, 1, 2 and 3 send 0, 3, 4 and 6 sides. With automatic size on, width and
    // height go out as 0 whatever the sliders hold. With it off, the sliders count tenths of a
    // millimetre, so 30 and 55 are sent as 3.0 and 5.5.
    for (const Case& c : {Case{0, true, 30, 55, 0, 0.0, 0.0}, Case{1, true, 30, 30, 3, 0.0, 0.0},
                          Case{3, true, 80, 80, 6, 0.0, 0.0}, Case{2, false, 30, 55, 4, 3.0, 5.5}}) {
        page.shapeBox()->setCurrentIndex(c.shapeIndex);
        page.autoSizeBox()->setChecked(c.autoSize);
        page.widthSlider()->setValue(c.width);
        page.heightSlider()->setValue(c.height);
        page.spacingSlider()->setValue(7);
        page.borderSlider()->setValue(4);
        QTest::mouseClick(page.generateWholeButton(), Qt::LeftButton);
        ASSERT_FALSE(whole.isEmpty());
        // Taking the signal out of the spy lets the check above prove, on the next turn, that the
        // new click sent one of its own.
        const QList<QVariant> args = whole.takeLast();
        // Spacing and border are sent as the sliders show them, 7 as 7.0, without the division by
        // ten that width and height get.
        EXPECT_DOUBLE_EQ(args[0].toDouble(), 7.0);
        EXPECT_DOUBLE_EQ(args[1].toDouble(), 4.0);
        EXPECT_EQ(args[2].toInt(), c.sides);
        EXPECT_DOUBLE_EQ(args[3].toDouble(), c.sentWidth);
        EXPECT_DOUBLE_EQ(args[4].toDouble(), c.sentHeight);
        EXPECT_EQ(page.widthSlider()->isVisibleTo(&page), !c.autoSize);
    }

    // Progress: 150 shows 100 and makes the pattern ready; -5 shows 0.
    page.setWholeObjectProgress(-5, QString());
    EXPECT_EQ(page.generationLabel()->text(), core::Lang::s("splint_pattern_status_fmt").arg(0));
    // The low value is tried before the high one, while the pattern has never been ready, so it
    // can be seen not to make it ready.
    EXPECT_FALSE(page.patternReady());
    page.setWholeObjectProgress(150, QString());
    EXPECT_EQ(page.generationLabel()->text(), core::Lang::s("splint_pattern_status_fmt").arg(100));
    EXPECT_TRUE(page.patternReady());
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_whole_ready"));

    // Region curves reported then cleared: back to the whole-surface text; busy disables the inputs.
    page.setRegionSplinesReady(4);
    // The whole-surface pattern from above is still ready, so the text has to cover both it and
    // the region curves.
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_both_ready"));
    EXPECT_TRUE(page.regionPatternButton()->isEnabled());
    // With no handler to answer, the page itself must drop its region state on this click.
    QTest::mouseClick(page.clearSplinesButton(), Qt::LeftButton);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_whole_ready"));
    EXPECT_FALSE(page.regionPatternButton()->isEnabled());
    page.setApplyBusy(true);
    EXPECT_FALSE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.generateWholeButton()->isEnabled());
    // Unlike the generate and apply buttons, the clear button stays usable while the page is busy.
    EXPECT_TRUE(page.clearSplinesButton()->isEnabled());
    EXPECT_TRUE(page.applyLabel()->isVisibleTo(&page));
    page.setApplyBusy(false);
    // Leaving the busy state returns to what was allowed before: the pattern is still ready, so
    // Apply comes back.
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.applyLabel()->isVisibleTo(&page));
}

// Runs the whole-surface way from a click on Generate to a cut mesh with one undo step.
TEST(SplintPatternWiring, ClicksGenerateAndApplyOnTheRealHandler)
{
    test::guiApp();
    commandtest::TestBus testBus;
    commandtest::Workspace workspace{sheet(), testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    std::vector<int> modes;
    testBus.bus->subscribe<core::ActiveToolChangedEvent>(
        [&](core::ActiveToolChangedEvent& e) { modes.push_back(e.toolId); }, core::SubscriptionLifetime::Application);
    tools::splint::SplintPatternHandler handler(patternDeps(testBus, workspace, manager));
    handler.subscribeEvents();
    ui::SplintPatternTool page;
    app::SplintPatternConnectionBinder::bind(&page, testBus.bus.get(), nullptr, nullptr);
    page.show();
    // Keeps the event loop running until the handler is active, so the clicks below do not come
    // too early.
    QTRY_VERIFY(handler.isActive());
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), core::ToolSplintPattern);

    page.spacingSlider()->setValue(10);
    QTest::mouseClick(page.generateWholeButton(), Qt::LeftButton);
    // Stops the test if nothing was laid out, since Apply would then have nothing to cut.
    ASSERT_FALSE(handler.patternPoints().empty());
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.generationLabel()->isVisibleTo(&page));
    // Only the count is kept, and the surface is fetched again after Apply, so the comparison
    // holds whether the cut edits the surface or replaces it.
    const vtkIdType before = workspace.working()->polyData->GetNumberOfCells();
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    // Applying uses the pattern up, so the same openings are not left behind to be cut a second
    // time.
    EXPECT_TRUE(handler.patternPoints().empty());
    EXPECT_NE(workspace.working()->polyData->GetNumberOfCells(), before);
    EXPECT_EQ(page.applyLabel()->text(), QStringLiteral("Apply: 100%"));
    EXPECT_EQ(manager.undoStack().size(), 1u);
}

// Follows the region way: build curves from the rim, fail to fit a pattern, fit one with a
// narrower band, then clear the curves.
TEST(SplintPatternWiring, ClicksBuildRegionCurvesLayOutInsideThemAndClearThem)
{
    test::guiApp();
    commandtest::TestBus testBus;
    commandtest::Workspace workspace{sheet(), testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    vtkNew<vtkRenderer> renderer;
    tools::splint::SplintToolDeps deps = patternDeps(testBus, workspace, manager);
    // The handler asks for the view through a callback that holds only a plain pointer. The
    // renderer is declared before the handler, so it is destroyed after it.
    vtkRenderer* view = renderer;
    deps.renderer = [view]() { return view; };
    tools::splint::SplintPatternHandler handler(deps);
    handler.subscribeEvents();
    ui::SplintPatternTool page;
    app::SplintPatternConnectionBinder::bind(&page, testBus.bus.get(), nullptr, nullptr);
    page.show();
    QTRY_VERIFY(handler.isActive());
    EXPECT_FALSE(page.regionPatternButton()->isEnabled());

    // The 60 x 40 sheet has one rim of 200 mm: one curve of 20 control points.
    QTest::mouseClick(page.regionCurvesButton(), Qt::LeftButton);
    ASSERT_EQ(handler.regionOverlay()->regionCurves().size(), 1u);
    // 200 mm of rim shared by 20 control points puts one about every 10 mm.
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 20u);
    EXPECT_EQ(handler.regionOverlay()->curveActorCount(), 1u);
    // The 20 markers and the one curve are separate actors, so the renderer holds 21.
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 21);
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_region_drawn_fmt").arg(1))
        << "with no pattern yet the page asks for the region's pattern, not for the disabled Apply";
    EXPECT_FALSE(page.applyButton()->isEnabled());
    ASSERT_TRUE(page.regionPatternButton()->isEnabled());

    // A band as wide as half the sheet leaves nothing inside the curve: nothing is laid out,
    // where an empty region used to pattern the whole surface.
    page.spacingSlider()->setValue(6);
    page.borderSlider()->setValue(20);
    QTest::mouseClick(page.regionPatternButton(), Qt::LeftButton);
    EXPECT_TRUE(handler.patternPoints().empty());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_region_empty"));
    // An empty layout must not count as a pattern, or Apply would be offered with nothing to cut.
    EXPECT_FALSE(page.applyButton()->isEnabled());

    // A band of 8 mm leaves about 44 x 24 mm in the middle, since 60 - 16 = 44 and 40 - 16 = 24,
    // which is room for openings 6 mm apart.
    page.borderSlider()->setValue(8);
    QTest::mouseClick(page.regionPatternButton(), Qt::LeftButton);
    ASSERT_FALSE(handler.patternPoints().empty());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("splint_pattern_status_region_ready_fmt").arg(1));
    for (const tools::PatternPoint& opening : handler.patternPoints()) {
        // The distance to the nearest of the four sides: a centre at (10, 25) gives the smallest
        // of 10, 50, 25 and 15, which is 10.
        const double fromRim = std::min(
            {opening.position[0], 60.0 - opening.position[0], opening.position[1], 40.0 - opening.position[1]});
        // The check allows 1.5 mm of slack, so centres from 6.5 mm inward are accepted.
        EXPECT_GE(fromRim, 8.0 - 1.5) << "centres keep out of the band along the curve";
    }
    EXPECT_TRUE(page.applyButton()->isEnabled());

    QTest::mouseClick(page.clearSplinesButton(), Qt::LeftButton);
    EXPECT_EQ(handler.regionOverlay()->markerCount(), 0u);
    EXPECT_EQ(handler.regionOverlay()->curveActorCount(), 0u);
    EXPECT_FALSE(page.regionPatternButton()->isEnabled());
    EXPECT_EQ(handler.patternPoints().empty(), false) << "clearing the curves keeps the pattern";
}
