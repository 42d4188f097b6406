#include "viewport/input/InputModeHandlerTable.h"

#include "app/bootstrap/ProgramToolRecipes.h"
#include "app/connections/FeatureRegistration.h"
#include "core/tools/ToolId.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "torso/design/ScoliosisToolIds.h"
#include "viewport/BridgeHandleDrag.h"
#include "viewport/BrushCursor.h"
#include "viewport/HsdSliceDrag.h"
#include "viewport/InputEvents.h"
#include "viewport/PerimeterRingTargets.h"
#include "viewport/PickerSlot.h"
#include "viewport/SessionToolIds.h"
#include "viewport/StrapSlotDrag.h"
#include "viewport/ViewportEvents.h"
#include "viewport/input/InputModeContext.h"
#include "viewport/input/ToolModeHandlers.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

using Names = std::vector<std::string>;

// Takes the modes it is given, answers a press as told and writes down every question.
class RecordingHandler : public IInputModeHandler {
public:
    RecordingHandler(std::string name, std::vector<int> modes, PressResult answer, Names& log)
        : name_(std::move(name))
        , modes_(std::move(modes))
        , answer_(answer)
        , log_(log)
    { }
    bool canProcess(const PointerInput& input) const override
    {
        log_.push_back(name_ + " asked");
        return std::find(modes_.begin(), modes_.end(), input.mode) != modes_.end();
    }
    PressResult press(const PointerInput&) override
    {
        log_.push_back(name_ + " press");
        return answer_;
    }
    bool move(const PointerInput&) override
    {
        log_.push_back(name_ + " move");
        return false;
    }
    bool release(const PointerInput&) override
    {
        log_.push_back(name_ + " release");
        return false;
    }
    void ringDragEnded() override { log_.push_back(name_ + " ring drag ended"); }

private:
    std::string name_;
    std::vector<int> modes_;
    PressResult answer_;
    Names& log_;
};

class HandlerTable : public ::testing::Test {
protected:
    void add(const char* name, std::vector<int> modes, PressResult answer = PressResult::Take)
    {
        table.add(std::make_unique<RecordingHandler>(name, std::move(modes), answer, log));
    }
    InputModeHandlerTable table;
    Names log;
};

TEST_F(HandlerTable, HandlersAreAskedInOrderAndOnlyTheFirstTakerGetsTheInput)
{
    add("brush", {core::ToolSculpt});
    add("marker", {core::ToolMarker}, PressResult::PassOn);
    add("second marker", {core::ToolMarker});

    EXPECT_EQ(table.press({core::ToolMarker, 10, 20}), PressResult::PassOn) << "the first taker's answer counts";
    EXPECT_EQ(log, (Names{"brush asked", "marker asked", "marker press"}));

    log.clear();
    EXPECT_FALSE(table.move({core::ToolMarker, 11, 20}));
    EXPECT_FALSE(table.release({core::ToolMarker, 11, 20}));
    EXPECT_EQ(log,
              (Names{"brush asked", "marker asked", "marker move", "brush asked", "marker asked", "marker release"}));
}

TEST_F(HandlerTable, AHandlerThatDeclinesLeavesTheInputToTheNextOne)
{
    add("brush", {core::ToolSculpt});
    add("picks", {core::ToolToeCap, core::ToolAfoAlign});

    EXPECT_EQ(table.press({core::ToolAfoAlign, 0, 0}), PressResult::Take);
    EXPECT_EQ(log, (Names{"brush asked", "picks asked", "picks press"}));
}

TEST_F(HandlerTable, WithoutATakerThePressPassesOnAndMovesAndReleasesReachTheTrackball)
{
    add("brush", {core::ToolSculpt});

    EXPECT_EQ(table.press({core::ToolNone, 0, 0}), PressResult::PassOn);
    EXPECT_TRUE(table.move({core::ToolNone, 0, 0}));
    EXPECT_TRUE(table.release({core::ToolNone, 0, 0}));
    EXPECT_EQ(log, (Names{"brush asked", "brush asked", "brush asked"}));
}

TEST_F(HandlerTable, TheEndOfARingDragReachesEveryHandler)
{
    add("brush", {core::ToolSculpt});
    add("marker", {core::ToolMarker});

    table.ringDragEnded();
    EXPECT_EQ(log, (Names{"brush ring drag ended", "marker ring drag ended"}));
}

// The router's side of the handlers without a window: the surface is always hit, Alt is
// held, and a deferred pick hits at once.
class FakeRouter : public InputModeContext {
public:
    core::EventBus* bus() const override { return &bus_; }
    vtkRenderer* renderer() const override { return nullptr; }
    vtkRenderWindowInteractor* interactor() const override { return nullptr; }
    int eventX() override { return 0; }
    int eventY() override { return 0; }
    bool altHeld() override { return true; }
    bool leftButtonDown() override { return true; }
    bool isOnSurface(int, int) override { return true; }
    SharedInputState& sharedState() override { return state_; }
    void deferClick(int, int, std::function<void()>) override { deferredClicks++; }
    void deferPick(PickerSlot&, std::function<void(const double*, std::int64_t)> onHit, bool) override
    {
        const double position[3] = {1.0, 2.0, 3.0};
        onHit(position, 7);
    }
    void setCursorShape(int) override { }
    void baseLeftUp() override { }
    void renderDuringInteraction() override { }
    void finishCameraInteraction() override { }
    bool releaseHeadAlignmentRing() override { return false; }

    mutable core::EventBus bus_;
    int deferredClicks = 0;

private:
    SharedInputState state_;
};

template <typename E> void recordAs(core::EventBus& bus, Names& into, const char* name)
{
    bus.subscribe<E>([&into, name](E&) { into.emplace_back(name); });
}

class ToolModeTable : public ::testing::Test {
protected:
    ToolModeTable()
    {
        recordAs<ImportCleanupStartedEvent>(router.bus_, events, "ImportCleanupStarted");
        recordAs<SculptPaintStartEvent>(router.bus_, events, "SculptPaintStart");
        recordAs<LocalSmoothPaintStartEvent>(router.bus_, events, "LocalSmoothPaintStart");
        recordAs<LocalRemeshPaintStartEvent>(router.bus_, events, "LocalRemeshPaintStart");
        recordAs<LocalInflatePaintStartEvent>(router.bus_, events, "LocalInflatePaintStart");
        recordAs<CranialSandPaintStartEvent>(router.bus_, events, "CranialSandPaintStart");
        recordAs<LassoCleanupStartedEvent>(router.bus_, events, "LassoCleanupStarted");
        recordAs<RegionSelectPressEvent>(router.bus_, events, "RegionSelectPress");
        recordAs<RegionPushPressEvent>(router.bus_, events, "RegionPushPress");
        recordAs<DefeaturePressEvent>(router.bus_, events, "DefeaturePress");
        recordAs<MoldGrabProbeEvent>(router.bus_, events, "MoldGrabProbe");
        recordAs<HsdHoleRegionGrabProbeEvent>(router.bus_, events, "HsdHoleRegionGrabProbe");
        recordAs<HsdBumpRegionGrabProbeEvent>(router.bus_, events, "HsdBumpRegionGrabProbe");
        recordAs<PlaneDrawStartedEvent>(router.bus_, events, "PlaneDrawStarted");
        recordAs<FlareSegmentPickedEvent>(router.bus_, events, "FlareSegmentPicked");
        recordAs<HsdHingePointPickedEvent>(router.bus_, events, "HsdHingePointPicked");
        recordAs<TrimLinePointPickedEvent>(router.bus_, events, "TrimLinePointPicked");
        recordAs<ToeCapPointPickedEvent>(router.bus_, events, "ToeCapPointPicked");
        recordAs<AfoAlignPointPickedEvent>(router.bus_, events, "AfoAlignPointPicked");
        recordAs<ScoliosisPointPickedEvent>(router.bus_, events, "ScoliosisPointPicked");
        recordAs<BridgeSegmentClickedEvent>(router.bus_, events, "BridgeSegmentClicked");
        recordAs<ClickedOnObjectEvent>(router.bus_, events, "ClickedOnObject");
        recordAs<ClickedOnObjectForConstrictionEvent>(router.bus_, events, "ClickedOnObjectForConstriction");
        recordAs<CropSegmentPressEvent>(router.bus_, events, "CropSegmentPress");
        recordAs<InsolesArchFillClickedEvent>(router.bus_, events, "InsolesArchFillClicked");
        recordAs<PalmarCutHandleClickEvent>(router.bus_, events, "PalmarCutHandleClick");
        recordAs<LegEdgePressEvent>(router.bus_, events, "LegEdgePress");
    }

    FakeRouter router;
    BrushCursor brushes[6];
    bool angleMeasureEnabled = false;
    bool distancePickEnabled = false;
    bool distancePickPerimeter = false;
    PerimeterRingTargets perimeterRings;
    vtkSmartPointer<vtkActor> cropCircleHandle;
    IFingerRotationGizmo* fingerRotationGizmo = nullptr;
    vtkSmartPointer<vtkRenderer> fingerRotationRenderer;
    ISplintPatternOverlay* splintPatternOverlay = nullptr;
    BridgeHandleDrag bridgeHandleDrag;
    StrapSlotDrag strapSlotDrag;
    HsdSliceDrag hsdSliceDrag;
    PickerSlot helmetSlot;
    ToolModeResources resources{brushes[0],
                                brushes[1],
                                brushes[2],
                                brushes[3],
                                brushes[4],
                                brushes[5],
                                angleMeasureEnabled,
                                distancePickEnabled,
                                distancePickPerimeter,
                                perimeterRings,
                                cropCircleHandle,
                                fingerRotationGizmo,
                                fingerRotationRenderer,
                                splintPatternOverlay,
                                bridgeHandleDrag,
                                strapSlotDrag,
                                hsdSliceDrag,
                                helmetSlot};
    InputModeHandlerTable table = makeToolModeHandlers(router, resources, app::programToolModeHandlers());
    Names events;
};

// A mode registered twice would be shadowed by the first registration without a sound.
TEST_F(ToolModeTable, EveryToolModeWithPointerInputHasExactlyOneHandler)
{
    const int handled[] = {core::ToolImportCleanup,
                           core::ToolAlignment,
                           core::ToolMarker,
                           core::ToolDrawingPlane,
                           core::ToolRing,
                           core::ToolConstriction,
                           core::ToolHeadAlignment,
                           core::ToolHeadSlices,
                           core::ToolSculpt,
                           core::ToolLocalSmooth,
                           core::ToolLocalRemesh,
                           core::ToolLocalInflate,
                           core::ToolCranialSand,
                           core::ToolLassoCleanup,
                           core::ToolAngleMeasure,
                           core::ToolFingerRotationSelection,
                           core::ToolInsolesRegionSelection,
                           core::ToolLegEdgeCurl,
                           core::ToolSplintPalmarCut,
                           core::ToolSplintFlarePicker,
                           core::ToolRegionSelect,
                           core::ToolRegionPush,
                           core::ToolDefeature,
                           core::ToolHsdHinge,
                           core::ToolTrimLinePick,
                           core::ToolMold,
                           core::ToolHsdHoleRegion,
                           core::ToolHsdBumpRegion,
                           core::ToolToeCap,
                           core::ToolAfoAlign,
                           core::ToolInsolesLandmarks,
                           core::ToolScoliosisLandmark,
                           core::ToolCropCircle,
                           core::ToolFingerRotation,
                           core::ToolSplintPattern,
                           core::ToolDistanceMeasure,
                           core::ToolPerimeterMeasure,
                           core::ToolSplintBridgePicker,
                           core::ToolStrapSlot,
                           core::ToolHsdSlice,
                           core::ToolInsolesArchFill};
    for (const int mode : handled) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(table.takerCount({mode, 0, 0}), 1u);
    }
    for (const int mode : {int(core::ToolNone), int(core::ToolVolumeMeasure)}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(table.takerCount({mode, 0, 0}), 0u);
    }
}

// Each family's entries serve its own modes only, and no mode any family declares has two
// handlers, so the order the families' entries are asked in changes no answer.
TEST_F(ToolModeTable, EachFamilyServesOnlyItsOwnModesAndNoModeTwice)
{
    for (const app::FamilyRegistration& family : app::featureFamilies()) {
        SCOPED_TRACE(family.name);
        const InputModeHandlerTable own = makeToolModeHandlers(router, resources, family.inputHandlers);
        for (const app::FamilyRegistration& declaring : app::featureFamilies()) {
            for (const app::ToolIdRegistration& tool : declaring.toolIds) {
                SCOPED_TRACE(tool.name);
                EXPECT_LE(table.takerCount({tool.id, 0, 0}), 1u);
                if (&declaring != &family) {
                    EXPECT_EQ(own.takerCount({tool.id, 0, 0}), 0u);
                }
            }
        }
    }
    // The program's table holds the families' entries and no other.
    std::size_t handlers = 0;
    for (const app::FamilyRegistration& family : app::featureFamilies()) {
        handlers += makeToolModeHandlers(router, resources, family.inputHandlers).size();
    }
    EXPECT_EQ(table.size(), handlers);
}

// With the surface hit and Alt held, the first thing each mode's press tells the tools
// shows that the mode reached its own handler.
TEST_F(ToolModeTable, APressReachesItsOwnModesTool)
{
    const struct {
        int mode;
        const char* firstEvent;
        PressResult result;
    } rows[] = {
        {core::ToolImportCleanup, "ImportCleanupStarted", PressResult::Take},
        {core::ToolSculpt, "SculptPaintStart", PressResult::Take},
        {core::ToolLocalSmooth, "LocalSmoothPaintStart", PressResult::Take},
        {core::ToolLocalRemesh, "LocalRemeshPaintStart", PressResult::Take},
        {core::ToolLocalInflate, "LocalInflatePaintStart", PressResult::Take},
        {core::ToolCranialSand, "CranialSandPaintStart", PressResult::Take},
        {core::ToolLassoCleanup, "LassoCleanupStarted", PressResult::Take},
        {core::ToolRegionSelect, "RegionSelectPress", PressResult::Take},
        {core::ToolRegionPush, "RegionPushPress", PressResult::Take},
        {core::ToolDefeature, "DefeaturePress", PressResult::Take},
        {core::ToolMold, "MoldGrabProbe", PressResult::Take},
        {core::ToolHsdHoleRegion, "HsdHoleRegionGrabProbe", PressResult::Take},
        {core::ToolHsdBumpRegion, "HsdBumpRegionGrabProbe", PressResult::Take},
        {core::ToolDrawingPlane, "PlaneDrawStarted", PressResult::Take},
        {core::ToolSplintFlarePicker, "FlareSegmentPicked", PressResult::Take},
        {core::ToolHsdHinge, "HsdHingePointPicked", PressResult::Take},
        {core::ToolTrimLinePick, "TrimLinePointPicked", PressResult::Take},
        {core::ToolToeCap, "ToeCapPointPicked", PressResult::Take},
        {core::ToolAfoAlign, "AfoAlignPointPicked", PressResult::Take},
        {core::ToolInsolesLandmarks, "AfoAlignPointPicked", PressResult::Take},
        {core::ToolScoliosisLandmark, "ScoliosisPointPicked", PressResult::Take},
        {core::ToolAlignment, "ClickedOnObject", PressResult::PassOn},
        {core::ToolHeadAlignment, "ClickedOnObject", PressResult::Take},
        {core::ToolHeadSlices, "ClickedOnObject", PressResult::PassOn},
        {core::ToolConstriction, "ClickedOnObjectForConstriction", PressResult::Take},
        {core::ToolMarker, "CropSegmentPress", PressResult::Take},
        {core::ToolInsolesArchFill, "InsolesArchFillClicked", PressResult::PassOn},
        {core::ToolSplintPalmarCut, "PalmarCutHandleClick", PressResult::PassOn},
        {core::ToolLegEdgeCurl, "LegEdgePress", PressResult::PassOn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.firstEvent);
        events.clear();
        EXPECT_EQ(table.press({row.mode, 5, 5}), row.result);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), row.firstEvent);
        table.release({row.mode, 5, 5});
    }
    // The bridge picks when its click is delivered (on release, unless the press became a drag).
    router.deferredClicks = 0;
    EXPECT_EQ(table.press({core::ToolSplintBridgePicker, 5, 5}), PressResult::Take);
    EXPECT_EQ(router.deferredClicks, 1);
    table.release({core::ToolSplintBridgePicker, 5, 5});
}

} // namespace
