/*
 * Builds the environment the interaction tests share: a shown VTK widget with a sphere in the
 * middle, an interactor style on a private event bus, and recorders that turn published events
 * into a list of names. Input is injected straight into the interactor, and the button state the
 * style asks for comes from flags that the helpers keep in step with those events. The workspace
 * variant adds a mesh, a tool container and a command history on top. The wiring passes raw
 * pointers around, so teardown detaches and destroys the users before the objects they point to.
 */
#include "InteractionTestSupport.h"

#include "app/bootstrap/ProgramToolRecipes.h"
#include "core/tools/ITool.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/SceneEvents.h"
#include "support/TestEnvironment.h"
#include "viewport/InputEvents.h"
#include "viewport/VtkOpenGLWidget.h"
#include "workspace/ProductFlags.h"

#include <QSurfaceFormat>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <cstdlib>

using namespace fendral;
using namespace fendral::viewport;

namespace interaction_test {

namespace {

// The handler keeps a reference to the list and the bare name pointer, so the list must outlive
// the subscription and the name should be a string literal. In the fixture the list is declared
// before the bus and is therefore destroyed after it.
template <typename E> void recordAs(core::EventBus& bus, std::vector<std::string>& into, const char* name)
{
    bus.subscribe<E>([&into, name](E&) { into.emplace_back(name); });
}

} // namespace

void InteractionFixture::SetUp()
{
    // Returning early leaves the view and the tool system null, and REQUIRE_DISPLAY tests that
    // null view to skip. A test that leaves out the macro would dereference it.
    if (!std::getenv("DISPLAY")) {
        return;
    }
    // The default surface format has to be in place before the application object exists. The
    // application outlives a single test, so later tests find an instance and skip this.
    if (!QCoreApplication::instance()) {
        QSurfaceFormat::setDefaultFormat(VtkOpenGLWidget::defaultFormat());
    }
    fendral::test::guiApp(true);
    view = std::make_unique<VtkWidget>(nullptr, nullptr, false);
    view->interactorStyle()->installToolModeHandlers(app::programToolModeHandlers());
    // The centre constants 200 and 150 are half of this size and have to change with it.
    view->resize(400, 300);
    view->show();
    // If the window does not appear, this fatal failure keeps the test body from running. TearDown
    // still runs, with the tool system not yet created.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), 30000));

    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(40.0);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    style()->renderer()->AddActor(actor);
    // Must follow AddActor, because the camera is fitted to the props present at this moment. It
    // also puts the focal point at the sphere's centre.
    style()->renderer()->ResetCamera();
    view->interactor()->GetRenderWindow()->Render();

    style()->setBus(&bus);
    // The style calls these when it needs the button state, so a test can change a flag between
    // events and imitate a release that got lost. They capture the fixture, which outlives the
    // view.
    style()->leftButtonHeld = [this] { return leftHeld; };
    style()->anyButtonHeld = [this] { return leftHeld || middleHeld; };
    // Shift is read from the interactor rather than from a flag, so it follows whatever the last
    // injected event carried.
    style()->shiftHeld = [this] { return view->interactor()->GetShiftKey() != 0; };
    toolSystem = std::make_unique<workspace::ToolSystem>(&bus);
    workspace::ToolSystem::WorkspaceRefs refs;
    refs.view = view.get();
    toolSystem->setWorkspace(refs);
    recordEvents();
}

void InteractionFixture::TearDown()
{
    // The tool system goes first because it was given a raw pointer to the view.
    toolSystem.reset();
    view.reset();
}

vtkCamera* InteractionFixture::camera() const
{
    return style()->renderer()->GetActiveCamera();
}

void InteractionFixture::send(unsigned long eventId, int x, int y, bool alt)
{
    vtkRenderWindowInteractor* interactor = view->interactor();
    // The two zeros clear Ctrl and Shift, so events from these helpers carry neither. Alt is not
    // part of this call and would keep its last value, hence the separate setter for each event.
    interactor->SetEventInformation(x, y, 0, 0);
    interactor->SetAltKey(alt ? 1 : 0);
    // Runs the observers before it returns, so a test can check the results right after a helper
    // call.
    interactor->InvokeEvent(eventId, nullptr);
}

void InteractionFixture::press(int x, int y, bool alt)
{
    // Raised before the event is sent, so that handlers asking for the button state during the
    // press already see it held. Release clears the flag before its event for the same reason.
    leftHeld = true;
    send(vtkCommand::LeftButtonPressEvent, x, y, alt);
}

void InteractionFixture::move(int x, int y, bool alt)
{
    // Leaves the button flags alone: whether this is a drag or an idle move depends on what the
    // test did before.
    send(vtkCommand::MouseMoveEvent, x, y, alt);
}

void InteractionFixture::release(int x, int y, bool alt)
{
    leftHeld = false;
    send(vtkCommand::LeftButtonReleaseEvent, x, y, alt);
}

void InteractionFixture::middlePress(int x, int y)
{
    // Feeds only the query for any held button; the one for the left button still answers false
    // during a middle drag.
    middleHeld = true;
    send(vtkCommand::MiddleButtonPressEvent, x, y, false);
}

void InteractionFixture::middleRelease(int x, int y)
{
    middleHeld = false;
    send(vtkCommand::MiddleButtonReleaseEvent, x, y, false);
}

void InteractionFixture::click(int x, int y, int dx, int dy)
{
    press(x, y);
    // With an offset of 4, 0 from 200, 150 the sequence is press at 200, one move to 204 and
    // release at 204. Without an offset no move is sent, which keeps a plain click free of drag
    // handling.
    if (dx != 0 || dy != 0) {
        move(x + dx, y + dy);
    }
    release(x + dx, y + dy);
}

void InteractionFixture::renewWorkspaceSubscriptions()
{
    // Handlers that a test subscribed earlier can be lost here as well, so a test adds its own
    // after this call.
    bus.clearWorkspaceSubscriptions();
    recordEvents();
    toolSystem->init(&bus);
    // Comes last so that nothing published while subscribing counts towards the test.
    events.clear();
}

// Only the types listed here reach the list; others pass unseen and need a subscriber in the test.
// Tests compare the whole list, so a new entry can break the expectations of existing tests whose
// gestures publish that type.
void InteractionFixture::recordEvents()
{
    recordAs<ClickedOnObjectEvent>(bus, events, "ClickedOnObject");
    recordAs<CropSegmentPressEvent>(bus, events, "CropSegmentPress");
    recordAs<CropSegmentDragEndEvent>(bus, events, "CropSegmentDragEnd");
    recordAs<CropSegmentDragMoveEvent>(bus, events, "CropSegmentDragMove");
    recordAs<mesh::MarkerGrabProbeEvent>(bus, events, "MarkerGrabProbe");
    recordAs<mesh::ClickedOnObjectForMarkerEvent>(bus, events, "ClickedOnObjectForMarker");
    recordAs<MarkerMouseMoveEvent>(bus, events, "MarkerMouseMove");
    recordAs<MarkerDragEndedEvent>(bus, events, "MarkerDragEnded");
    recordAs<ToeCapPointPickedEvent>(bus, events, "ToeCapPointPicked");
    recordAs<TrimLinePointPickedEvent>(bus, events, "TrimLinePointPicked");
    recordAs<PalmarCutHandleClickEvent>(bus, events, "PalmarCutHandleClick");
    recordAs<PalmarCutHandleDragEvent>(bus, events, "PalmarCutHandleDrag");
    recordAs<PalmarCutHandleDragEndEvent>(bus, events, "PalmarCutHandleDragEnd");
    recordAs<PalmarCutHandleInsertEvent>(bus, events, "PalmarCutHandleInsert");
    recordAs<HeadSlicerHoverMoveEvent>(bus, events, "HeadSlicerHoverMove");
    recordAs<HeadSlicerLeftButtonUpEvent>(bus, events, "HeadSlicerLeftButtonUp");
    recordAs<HeadAlignRingInteractionStoppedEvent>(bus, events, "HeadAlignRingInteractionStopped");
    recordAs<AlignRingRotationStoppedEvent>(bus, events, "AlignRingRotationStopped");
    recordAs<RingMouseMoveEvent>(bus, events, "RingMouseMove");
    recordAs<HsdBumpRegionCloseRequestedEvent>(bus, events, "HsdBumpRegionCloseRequested");
    recordAs<HsdBumpRegionGrabProbeEvent>(bus, events, "HsdBumpRegionGrabProbe");
    recordAs<HsdBumpRegionClickedEvent>(bus, events, "HsdBumpRegionClicked");
    recordAs<HsdHoleRegionGrabProbeEvent>(bus, events, "HsdHoleRegionGrabProbe");
    recordAs<HsdHoleRegionClickedEvent>(bus, events, "HsdHoleRegionClicked");
    recordAs<HsdHoleRegionMarkerDragEvent>(bus, events, "HsdHoleRegionMarkerDrag");
    recordAs<HsdHoleRegionMarkerDragEndEvent>(bus, events, "HsdHoleRegionMarkerDragEnd");
    recordAs<RegionSelectPressEvent>(bus, events, "RegionSelectPress");
    recordAs<RegionSelectDragEvent>(bus, events, "RegionSelectDrag");
    recordAs<RegionSelectReleaseEvent>(bus, events, "RegionSelectRelease");
    recordAs<LegEdgeNudgeAngleEvent>(bus, events, "LegEdgeNudgeAngle");
    recordAs<PlaneDrawStartedEvent>(bus, events, "PlaneDrawStarted");
    recordAs<PlaneDrawUpdatedEvent>(bus, events, "PlaneDrawUpdated");
    recordAs<PlaneDrawFinishedEvent>(bus, events, "PlaneDrawFinished");
    recordAs<HeadMarkerPlaceRequestedEvent>(bus, events, "HeadMarkerPlaceRequested");
    recordAs<FingerRotationDragStartedEvent>(bus, events, "FingerRotationDragStarted");
    recordAs<FingerRotationDragUpdatedEvent>(bus, events, "FingerRotationDragUpdated");
    recordAs<FingerRotationDragFinishedEvent>(bus, events, "FingerRotationDragFinished");
    recordAs<MarkerSelectedEvent>(bus, events, "MarkerSelected");
    recordAs<MarkerDragEvent>(bus, events, "MarkerDrag");
    recordAs<MarkerReleasedEvent>(bus, events, "MarkerReleased");
}

// Needs the view and tool system from SetUp, so it may be called only after the display check. It
// takes ownership of the tool, while the optional tool manager is only passed on and stays with
// the caller.
void WorkspaceFixture::wireWorkspace(core::ToolId id, std::unique_ptr<core::ITool> tool, double meshRadius,
                                     workspace::ToolManager* toolManager)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(meshRadius);
    // VTK sources compute lazily; without this call the output would still be empty when the mesh
    // is built from it.
    sphere->Update();
    meshModule.meshHandler()->setMesh("default", mesh::Mesh(sphere->GetOutput()));
    // The recipe list is empty, so the container holds nothing but the tool added next.
    tools = std::make_unique<workspace::ToolContainer>(&bus, nullptr, workspace::ProductFlags{},
                                                       std::vector<workspace::ToolRecipe>{});
    tools->addTool(id, std::move(tool));
    workspace::ToolSystem::WorkspaceRefs refs;
    // These references replace the ones from SetUp, so the view has to be given again along with
    // the rest.
    refs.view = view.get();
    refs.meshModule = &meshModule;
    refs.tools = tools.get();
    refs.commandManager = &commands;
    refs.toolManager = toolManager;
    refs.markerObject = &markerObject;
    toolSystem->setWorkspace(refs);
}

mesh::Mesh* WorkspaceFixture::workingMesh()
{
    // Uses the same key as the mesh stored by wireWorkspace, so it is meaningful only after that
    // call.
    return meshModule.meshHandler()->getMesh("default");
}

void WorkspaceFixture::TearDown()
{
    // Null when SetUp returned early or failed. Otherwise the system has to let go of the
    // container before it is destroyed below, and the base teardown comes last because it destroys
    // the tool system itself.
    if (toolSystem) {
        toolSystem->detachWorkspace();
    }
    tools.reset();
    InteractionFixture::TearDown();
}

} // namespace interaction_test
