/*
 * Runs the slicing step on the working mesh: it cuts the head with one transverse plane, two
 * upright axis planes and a list of freely angled planes, shows the lines in the 3D view and
 * publishes the 2D contours. Bus events drive it. Activation sets up ranges and overlays, then a
 * background preparation works on a copy of the mesh, and slice moves are ignored until prepared_
 * is set. Two counters keep late work out: the preparation generation for worker results and the
 * refresh counter for delayed redraws. Cutting planes and the symmetry snapshot can outlast a
 * deactivation.
 */
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/helmet/PlaneSlicing.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/IMeshModule.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/SceneEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPlane.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace {

// Number of the current preparation. It lives outside the handler so that queued functions can
// compare it before touching the handler, which may be gone by then. Raising it makes every
// earlier preparation stale.
std::atomic<std::int64_t> sliceHandlerPrepGeneration{0};

// Moves smaller than this count as no move, which spares a new cut and a new set of events.
constexpr double kSliceMoveEpsilon = 1e-9;
constexpr double kLowestSliceAboveBaseMm = 30.0;
constexpr double kSliceBackground[3] = {0.913, 0.925, 0.945};
constexpr double kSectionLineColour[3] = {0.09, 0.64, 0.29};
constexpr double kReferencePlaneColours[3][3] = {{0.9, 0.3, 0.3}, {0.25, 0.7, 0.38}, {0.25, 0.55, 1.0}};
constexpr double kReferencePlaneOpacity = 0.22;
constexpr double kCuttingPlaneColours[6][3] = {{0.576, 0.2, 0.918},   {0.047, 0.58, 0.533},  {0.918, 0.345, 0.047},
                                               {0.859, 0.153, 0.467}, {0.792, 0.541, 0.016}, {0.31, 0.275, 0.898}};
// Share of the head's extent added on each side of a reference plane: a head 200 wide gets 10 on
// either side, so the plane is 220 wide.
constexpr double kReferencePlaneMarginShare = 0.05;
constexpr double kCuttingLineDepthOffset = -66000.0;

} // namespace

HsdSliceHandler::HsdSliceHandler(HsdSliceHandlerDeps deps)
    : deps_(std::move(deps))
    , timerContext_(std::make_unique<QObject>())
{ }

// Both counters are raised first so that work already queued finds itself outdated. Destroying
// timerContext_ then drops refresh timers still pending, and the actors leave their renderers
// before the members holding them go.
HsdSliceHandler::~HsdSliceHandler()
{
    ++refreshCounter_;
    ++sliceHandlerPrepGeneration;
    active_ = false;
    timerContext_.reset();
    removeSectionOverlay();
    removeReferencePlanes();
    hideCuttingPlaneLines();
    subscriptions_.clear();
}

void HsdSliceHandler::subscribeToEvents()
{
    // A second call would register every listener twice and handle each event twice.
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<HsdCranialStepActiveChangedEvent>(deps_.bus, [this](HsdCranialStepActiveChangedEvent& e) {
        core::ITool& tool = *this;
        if (e.active) {
            tool.activate();
        } else {
            tool.deactivate();
        }
    });
    subscriptions_.listen<viewport::HsdSliceZChangedEvent>(deps_.bus, [this](viewport::HsdSliceZChangedEvent& e) {
        if (active_) {
            setSliceZ(e.height);
        }
    });
    subscriptions_.listen<viewport::HsdSlicePlaneMovedEvent>(deps_.bus, [this](viewport::HsdSlicePlaneMovedEvent& e) {
        if (active_) {
            movePlane(e.handle, e.value);
        }
    });
    subscriptions_.listen<HsdCranialAddCuttingPlaneEvent>(deps_.bus, [this](HsdCranialAddCuttingPlaneEvent&) {
        if (active_) {
            addCuttingPlane();
        }
    });
    subscriptions_.listen<HsdCranialRemoveCuttingPlaneEvent>(deps_.bus, [this](HsdCranialRemoveCuttingPlaneEvent& e) {
        if (active_) {
            removeCuttingPlane(e.index);
        }
    });
    subscriptions_.listen<ui::HsdLayersChangedEvent>(deps_.bus, [this](ui::HsdLayersChangedEvent&) {
        if (active_) {
            scheduleRefresh();
        }
    });
    // Passed on even while the step is closed, because setSymmetryView remembers the choice for
    // later. The two other listeners without a check here rely on the check inside the method they
    // call.
    subscriptions_.listen<ui::HsdSymmetryToggleRequestedEvent>(
        deps_.bus, [this](ui::HsdSymmetryToggleRequestedEvent& e) { setSymmetryView(e.enabled); });
    subscriptions_.listen<helmet::TargetShapeGeneratedEvent>(deps_.bus, [this](helmet::TargetShapeGeneratedEvent& e) {
        // A new target shape makes the cached sections outdated, so the cache has to be emptied
        // before the refresh reads it.
        if (active_ && e.success) {
            clearTargetSectionCache();
            scheduleRefresh();
        }
    });
    subscriptions_.listen<DefaultMeshSurfaceReplacedEvent>(
        deps_.bus, [this](DefaultMeshSurfaceReplacedEvent&) { onDefaultMeshReplaced(); });
    subscriptions_.listen<HsdSymmetryRecaptureRequestedEvent>(
        deps_.bus, [this](HsdSymmetryRecaptureRequestedEvent&) { recaptureSymmetrySnapshot(); });
    subscriptions_.listen<HsdCranialSetCuttingAngleEvent>(deps_.bus, [this](HsdCranialSetCuttingAngleEvent& e) {
        if (active_) {
            setCuttingAngle(e.index, e.tiltDeg, e.azimuthDeg);
        }
    });
    subscriptions_.listen<viewport::HsdCranialDragCuttingPlaneEvent>(
        deps_.bus, [this](viewport::HsdCranialDragCuttingPlaneEvent& e) {
            if (active_) {
                dragCuttingPlane(e.planeId, e.dx, e.dy, e.dz);
            }
        });
    subscriptions_.listen<core::ActiveToolChangedEvent>(deps_.bus, [this](core::ActiveToolChangedEvent& e) {
        // The slice drag stays the view's input mode while the step is open.
        if (active_ && !symmetryView_ && e.toolId == core::ToolNone && deps_.setToolMode) {
            deps_.setToolMode(core::ToolHsdSlice);
        }
    });
}

// Null when no callback was supplied or the view has no renderer at the moment; callers have to
// check.
vtkRenderer* HsdSliceHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

void HsdSliceHandler::render()
{
    // Through the bus the view draws once on its next paint, however many changes ask.
    if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

// Drags go through the shared render throttle on the window instead of the bus, as slice moves can
// arrive in quick succession.
void HsdSliceHandler::renderWhileDragging()
{
    vtkRenderer* main = renderer();
    if (vtkRenderWindow* window = main ? main->GetRenderWindow() : nullptr) {
        mesh::InteractiveRenderThrottle::instance().beginInteractionOn(window, main);
    }
}

// Opens the step on the mesh named "default" and does nothing when that mesh is missing. The
// planes, line overlay and background are set up at once, so the view reacts immediately; the
// costly preparation follows later.
void HsdSliceHandler::activate()
{
    if (active_) {
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData) {
        return;
    }
    // Outdates a preparation left over from an earlier activation before any state is reset.
    ++sliceHandlerPrepGeneration;
    active_ = true;
    prepared_ = false;
    preparedCopy_ = nullptr;
    working_ = working->polyData;
    // A snapshot outlives a step change only for a mesh with the same points.
    if (symmetrySnapshot_ && symmetrySnapshot_->GetNumberOfPoints() != working_->GetNumberOfPoints()) {
        symmetrySnapshot_ = nullptr;
    }

    working_->GetBounds(bounds_.data());
    // The slice stays 30 above the base of the head, but the lower limit may not pass the top, or
    // the clamp in setSliceZ would get a reversed range. Heights 0 to 200 give 30 to 200; heights
    // 0 to 20 give 20 to 20.
    sliceZMin_ = std::min(bounds_[4] + kLowestSliceAboveBaseMm, bounds_[5]);
    sliceZMax_ = bounds_[5];
    for (int axis = 0; axis < 3; ++axis) {
        centre_[axis] = 0.5 * (bounds_[2 * axis] + bounds_[2 * axis + 1]);
    }
    // Starts at mid-height unless that lies below the lower limit: heights 0 to 200 start at 100,
    // while heights 0 to 40 have their middle at 20 and start at 30.
    sliceZ_ = std::max(sliceZMin_, centre_[2]);
    planeX_ = centre_[0];
    planeY_ = centre_[1];
    transversePlane_ = vtkSmartPointer<vtkPlane>::New();
    transversePlane_->SetOrigin(centre_[0], centre_[1], sliceZ_);
    transversePlane_->SetNormal(0.0, 0.0, 1.0);

    removeReferencePlanes();
    hideCuttingPlaneLines();
    if (vtkRenderer* main = renderer()) {
        // Saved once per activation, before the slice background is set, so that deactivate can
        // put back what the view had.
        if (!backgroundSaved_) {
            main->GetBackground(savedBackground_.data());
            main->GetBackground2(savedBackground2_.data());
            savedGradient_ = main->GetGradientBackground();
            backgroundSaved_ = true;
        }
        main->GradientBackgroundOff();
        main->SetBackground(kSliceBackground[0], kSliceBackground[1], kSliceBackground[2]);
    }
    ensureSectionOverlay();
    // Planes from an earlier activation are kept with their position and angle, but their lines
    // are cut again because the mesh may be another one by now.
    showKeptCuttingPlaneLines();
    publishSliceState();
    // The published height spans the slice range, not the full mesh: a head from 0 to 200 reports
    // 170.
    core::publishOn(deps_.bus,
                    HsdHeadMetricsEvent{sliceZMax_ - sliceZMin_, bounds_[1] - bounds_[0], bounds_[3] - bounds_[2]});
    publishPrepProgress(kCranialPrepStartPercent, kCranialPrepStartKey, false, true);
    render();

    // The preparation starts on a later turn of the event loop, unless the step is left first.
    if (deps_.dispatcher) {
        // The number is taken after the increase above, so leaving the step or starting another
        // preparation before this function runs makes the two differ and the start is dropped.
        const std::int64_t generation = sliceHandlerPrepGeneration.load();
        deps_.dispatcher->post([this, generation]() {
            if (sliceHandlerPrepGeneration.load() == generation && active_) {
                startAsyncPrep();
            }
        });
    }
}

// Closes the step and gives the view back its look. The cutting planes, the symmetry snapshot and
// the last measurement are left in place, so a later activation can use them again.
void HsdSliceHandler::deactivate()
{
    if (!active_) {
        return;
    }
    // Refresh timers and a running preparation are outdated before the state they would write to
    // is taken apart.
    ++refreshCounter_;
    ++sliceHandlerPrepGeneration;
    active_ = false;
    prepared_ = false;
    preparedCopy_ = nullptr;
    removeSectionOverlay();
    removeReferencePlanes();
    hideCuttingPlaneLines();
    if (backgroundSaved_) {
        if (vtkRenderer* main = renderer()) {
            main->SetGradientBackground(savedGradient_);
            main->SetBackground(savedBackground_.data());
            main->SetBackground2(savedBackground2_.data());
        }
        backgroundSaved_ = false;
    }
    // The outdated preparation can report no further progress, so this final done event ends what
    // it had shown.
    publishPrepProgress(0, "", true, true);
    render();
}

void HsdSliceHandler::publishPrepProgress(int percent, const char* textKey, bool done, bool ok)
{
    // A null key becomes empty text, because building a string from a null pointer is undefined.
    core::publishOn(deps_.bus,
                    HsdCranialPrepProgressEvent{std::clamp(percent, 0, 100), done, ok, textKey ? textKey : ""});
}

void HsdSliceHandler::publishSliceState()
{
    viewport::HsdSliceStateEvent state;
    state.height = sliceZ_;
    state.minHeight = sliceZMin_;
    state.maxHeight = sliceZMax_;
    state.centreX = centre_[0];
    state.centreY = centre_[1];
    state.xValue = planeX_;
    state.xMin = bounds_[0];
    state.xMax = bounds_[1];
    state.yValue = planeY_;
    state.yMin = bounds_[2];
    state.yMax = bounds_[3];
    core::publishOn(deps_.bus, state);
}

// Cuts the surface with the plane and hands the line to the mapper. The prepared copy is cut when
// there is one, otherwise the working mesh itself, so lines can be drawn before a preparation has
// finished.
void HsdSliceHandler::sliceIntoMapper(vtkPlane* plane, vtkPolyDataMapper* mapper)
{
    if (!plane || !mapper) {
        return;
    }
    vtkPolyData* source = preparedCopy_ ? preparedCopy_.Get() : working_.Get();
    const double* origin = plane->GetOrigin();
    const double* normal = plane->GetNormal();
    // The transverse slice is cut through the same height index as the panel's section.
    const bool horizontal = normal[0] == 0.0 && normal[1] == 0.0 && normal[2] != 0.0;
    vtkSmartPointer<vtkPolyData> cut =
        horizontal ? targetSections_.heights.cut(source, origin[2], normal[2])
                   : geometry::helmet::sliceMeshToPolylines(source, {origin[0], origin[1], origin[2]},
                                                            {normal[0], normal[1], normal[2]});
    // A plane that misses the surface gets an empty polydata, so the line of the previous cut does
    // not stay on screen. The mapper takes its own reference, which keeps the temporary alive.
    mapper->SetInputData(cut ? cut.Get() : vtkSmartPointer<vtkPolyData>::New().Get());
}

// Moves the transverse slice. The 3D line, the reference plane, the 2D contour and the published
// state are all updated from the same clamped height.
void HsdSliceHandler::setSliceZ(double z)
{
    if (!active_ || !prepared_) {
        return;
    }
    const double clamped = std::clamp(z, sliceZMin_, sliceZMax_);
    // Compared after clamping, so dragging on beyond a limit costs nothing once the slice rests
    // there.
    if (std::abs(clamped - sliceZ_) < kSliceMoveEpsilon) {
        return;
    }
    sliceZ_ = clamped;
    if (sectionMapper_ && transversePlane_) {
        transversePlane_->SetOrigin(centre_[0], centre_[1], sliceZ_);
        transversePlane_->SetNormal(0.0, 0.0, 1.0);
        sliceIntoMapper(transversePlane_, sectionMapper_);
    }
    updateReferencePlanes();
    // A drag asks for the mainOnly contours; refreshSections asks for the rest as well.
    publishTransverseSection(true);
    publishSliceState();
    renderWhileDragging();
}

// Axis 0 moves the plane normal to x, axis 1 the one normal to y, and axis 2 is handed to
// setSliceZ, which has its own range. Other values are ignored.
void HsdSliceHandler::movePlane(int axis, double position)
{
    if (!active_ || !prepared_) {
        return;
    }
    if (axis == 2) {
        setSliceZ(position);
        return;
    }
    if (axis != 0 && axis != 1) {
        return;
    }
    // A reference, so the assignment below writes straight to the member of the chosen axis.
    double& plane = axis == 0 ? planeX_ : planeY_;
    // Bounds are stored as minimum and maximum pairs, so axis 1 reads entries 2 and 3. With y from
    // -80 to 100, a position of 120 becomes 100.
    const double clamped = std::clamp(position, bounds_[2 * axis], bounds_[2 * axis + 1]);
    if (std::abs(clamped - plane) < kSliceMoveEpsilon) {
        return;
    }
    plane = clamped;
    publishAxisSection(axis);
    updateReferencePlanes();
    publishSliceState();
    renderWhileDragging();
}

void HsdSliceHandler::publishAxisSection(int axis)
{
    // View 0 is the plane normal to x drawn as (y, z); view 1 the plane normal to y as (x, z).
    const double position = axis == 0 ? planeX_ : planeY_;
    const int firstAxis = axis == 0 ? 1 : 0;
    core::publishOn(deps_.bus,
                    HsdSectionContourReadyEvent{axis, axisSectionContours(axis, position, firstAxis, 2, true)});
}

// Joins bursts of changes into one refresh. Each call takes a new ticket and only the newest still
// matches when its timer fires: of three quick calls with tickets 1, 2 and 3, the first two do
// nothing.
void HsdSliceHandler::scheduleRefresh()
{
    const std::int32_t ticket = ++refreshCounter_;
    // The timer is tied to timerContext_, so it cannot fire into a destroyed handler.
    QTimer::singleShot(kRefreshDelayMs, Qt::PreciseTimer, timerContext_.get(), [this, ticket]() {
        if (active_ && refreshCounter_ == ticket) {
            refreshSections();
            render();
        }
    });
}

void HsdSliceHandler::refreshSections()
{
    if (!active_ || !prepared_) {
        return;
    }
    // VTK raises the modification time with each reported change. Nothing is published on this
    // path; applyPrepResult schedules another refresh once the new copy is there.
    if (working_ && working_->GetMTime() != measuredTime_) {
        // The mesh was edited since it was prepared.
        prepared_ = false;
        startAsyncPrep();
        return;
    }
    publishTransverseSection(false);
    // The lines are cut again too: the surface may have been edited or replaced since.
    for (int index = 0; index < cuttingPlaneCount(); ++index) {
        sliceIntoMapper(cuttingPlanes_[index].plane, cuttingPlanes_[index].mapper);
        publishCuttingSection(index);
    }
}

// Switches to the new polydata after the surface object was exchanged. Edits within the same
// object do not pass the check below; refreshSections finds those by their modification time.
void HsdSliceHandler::onDefaultMeshReplaced()
{
    if (!active_) {
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData || working->polyData == working_) {
        return;
    }
    working_ = working->polyData;
    // All that was derived from the old surface goes before the new preparation starts. With the
    // copy gone, sliceIntoMapper cuts the new mesh in the meantime, and the invalid measurement
    // cannot be taken over.
    preparedCopy_ = nullptr;
    symmetrySnapshot_ = nullptr;
    measuredTime_ = 0;
    measurement_.valid = false;
    prepared_ = false;
    clearTargetSectionCache();
    startAsyncPrep();
}

// The flag is stored before the active check, since section requests and the tool mode listener
// read it later.
void HsdSliceHandler::setSymmetryView(bool on)
{
    symmetryView_ = on;
    if (!active_) {
        return;
    }
    if (on) {
        createReferencePlanes();
        updateReferencePlanes();
    } else {
        removeReferencePlanes();
    }
    render();
    scheduleRefresh();
}

void HsdSliceHandler::recaptureSymmetrySnapshot()
{
    if (!active_ || !working_) {
        return;
    }
    // A deep copy is needed: a shared polydata would follow every later edit and could no longer
    // serve as the earlier shape.
    symmetrySnapshot_ = mesh::deepCopyPolyData(working_);
    scheduleRefresh();
}

void HsdSliceHandler::clearTargetSectionCache()
{
    targetSections_.clear();
}

void HsdSliceHandler::createReferencePlanes()
{
    vtkRenderer* main = renderer();
    if (!main) {
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        // Existing planes are skipped, so switching the view on twice does not add a second set.
        if (planeActors_[axis]) {
            continue;
        }
        planeSources_[axis] = vtkSmartPointer<vtkPlaneSource>::New();
        planeMappers_[axis] = vtkSmartPointer<vtkPolyDataMapper>::New();
        planeMappers_[axis]->SetInputConnection(planeSources_[axis]->GetOutputPort());
        planeMappers_[axis]->ScalarVisibilityOff();
        planeActors_[axis] = vtkSmartPointer<vtkActor>::New();
        planeActors_[axis]->SetMapper(planeMappers_[axis]);
        planeActors_[axis]->GetProperty()->SetColor(kReferencePlaneColours[axis][0], kReferencePlaneColours[axis][1],
                                                    kReferencePlaneColours[axis][2]);
        planeActors_[axis]->GetProperty()->SetOpacity(kReferencePlaneOpacity);
        planeActors_[axis]->PickableOff();
        main->AddActor(planeActors_[axis]);
    }
    planeHost_ = main;
}

void HsdSliceHandler::updateReferencePlanes()
{
    // The three sources are created and removed together, so the first one tells whether there are
    // planes to update.
    if (!planeSources_[0]) {
        return;
    }
    const double mx = kReferencePlaneMarginShare * (bounds_[1] - bounds_[0]);
    const double my = kReferencePlaneMarginShare * (bounds_[3] - bounds_[2]);
    const double mz = kReferencePlaneMarginShare * (bounds_[5] - bounds_[4]);
    const double x0 = bounds_[0] - mx, x1 = bounds_[1] + mx;
    const double y0 = bounds_[2] - my, y1 = bounds_[3] + my;
    const double z0 = bounds_[4] - mz, z1 = bounds_[5] + mz;
    // Each row gives one corner and the two neighbouring corners that span the rectangle. Rows
    // follow the axis order, so row 0 is fixed at planeX_, row 1 at planeY_ and row 2 at sliceZ_.
    struct {
        double origin[3];
        double point1[3];
        double point2[3];
    } spans[3] = {
        {{planeX_, y0, z0}, {planeX_, y1, z0}, {planeX_, y0, z1}},
        {{x0, planeY_, z0}, {x1, planeY_, z0}, {x0, planeY_, z1}},
        {{x0, y0, sliceZ_}, {x1, y0, sliceZ_}, {x0, y1, sliceZ_}},
    };
    for (int axis = 0; axis < 3; ++axis) {
        if (vtkPlaneSource* source = planeSources_[axis]) {
            source->SetOrigin(spans[axis].origin);
            source->SetPoint1(spans[axis].point1);
            source->SetPoint2(spans[axis].point2);
            source->Update();
        }
    }
}

void HsdSliceHandler::removeReferencePlanes()
{
    for (int axis = 0; axis < 3; ++axis) {
        // The actor has to leave the renderer it was added to, which is why planeHost_ is
        // remembered rather than asked for again.
        if (planeActors_[axis] && planeHost_) {
            planeHost_->RemoveActor(planeActors_[axis]);
        }
        planeSources_[axis] = nullptr;
        planeMappers_[axis] = nullptr;
        planeActors_[axis] = nullptr;
    }
}

// Prepares the actor for the transverse line and does nothing when it exists or there is no
// renderer. Both activate and applyPrepResult call it, so a renderer that appears later is still
// served.
void HsdSliceHandler::ensureSectionOverlay()
{
    vtkRenderer* main = renderer();
    if (sectionActor_ || !main) {
        return;
    }
    sectionMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
    // An empty input gives the mapper something valid to draw until the first cut arrives.
    sectionMapper_->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    sectionMapper_->ScalarVisibilityOff();
    sectionActor_ = vtkSmartPointer<vtkActor>::New();
    sectionActor_->SetMapper(sectionMapper_);
    sectionActor_->GetProperty()->SetColor(kSectionLineColour[0], kSectionLineColour[1], kSectionLineColour[2]);
    sectionActor_->GetProperty()->SetLineWidth(3.0f);
    sectionActor_->PickableOff();

    vtkRenderWindow* window = main->GetRenderWindow();
    if (!overlayRenderer_ && window) {
        // The line is drawn in a second layer over the main scene, and the window must have at
        // least two layers before a renderer can use layer 1.
        if (window->GetNumberOfLayers() < 2) {
            window->SetNumberOfLayers(2);
        }
        overlayRenderer_ = vtkSmartPointer<vtkRenderer>::New();
        overlayRenderer_->SetLayer(1);
        overlayRenderer_->InteractiveOff();
        // Sharing the main camera keeps the line in place over the head while the view turns.
        overlayRenderer_->SetActiveCamera(main->GetActiveCamera());
        // The layer starts with a cleared depth buffer, so the head's surface does not hide the
        // line.
        overlayRenderer_->PreserveDepthBufferOff();
        window->AddRenderer(overlayRenderer_);
        overlayHost_ = window;
    }
    if (overlayRenderer_) {
        // Without a window there is no second layer, and the line goes into the main renderer
        // instead.
        overlayRenderer_->AddActor(sectionActor_);
    } else {
        main->AddActor(sectionActor_);
    }
    sectionHost_ = main;
}

void HsdSliceHandler::removeSectionOverlay()
{
    if (sectionActor_) {
        // ensureSectionOverlay may have used either renderer, so the actor is taken out of both;
        // removing it where it was not added has no effect.
        if (overlayRenderer_) {
            overlayRenderer_->RemoveActor(sectionActor_);
        }
        if (sectionHost_) {
            sectionHost_->RemoveActor(sectionActor_);
        }
    }
    sectionActor_ = nullptr;
    sectionMapper_ = nullptr;
    if (overlayRenderer_ && overlayHost_) {
        overlayHost_->RemoveRenderer(overlayRenderer_);
    }
    overlayRenderer_ = nullptr;
}

void HsdSliceHandler::publishTransverseSection(bool mainOnly)
{
    core::publishOn(deps_.bus, HsdSectionContourReadyEvent{2, axisSectionContours(2, sliceZ_, 0, 1, mainOnly)});
}

std::vector<SectionContour> HsdSliceHandler::axisSectionContours(int axis, double position, int firstAxis,
                                                                 int secondAxis, bool mainOnly)
{
    // Bundles the handler's current centre and symmetry flag with the caller's plane, so all axis
    // views are cut under the same settings.
    AxisSectionRequest request;
    request.axis = axis;
    request.position = position;
    request.centre = centre_;
    request.firstCoordinate = firstAxis;
    request.secondCoordinate = secondAxis;
    request.mainOnly = mainOnly;
    request.symmetryView = symmetryView_;
    // The qualified name is needed: inside the class the plain name finds this method instead of
    // the free function.
    return shellfeatures::axisSectionContours(sectionSources(), request, targetSections_);
}

// Collected anew for each request, so layers added, removed or exchanged since the last one are
// taken into account. Empty mesh entries are skipped.
SectionSources HsdSliceHandler::sectionSources() const
{
    SectionSources sources;
    if (mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr) {
        for (const auto& [name, layerMesh] : meshes->meshes()) {
            if (layerMesh) {
                sources.meshes.push_back({name, layerMesh->polyData.Get()});
            }
        }
    }
    sources.preparedScan = preparedCopy_;
    sources.symmetrySnapshot = symmetrySnapshot_;
    return sources;
}

std::vector<SectionContour> HsdSliceHandler::cuttingPlaneContours(vtkPlane* plane)
{
    if (!plane) {
        return {};
    }
    SectionPlane section;
    plane->GetOrigin(section.origin.data());
    plane->GetNormal(section.normal.data());
    return shellfeatures::cuttingPlaneContours(sectionSources(), section);
}

// The index is used unchecked, so callers must pass one that exists. Cutting plane 0 is published
// as view 3, plane 1 as view 4.
void HsdSliceHandler::publishCuttingSection(int index)
{
    core::publishOn(deps_.bus,
                    HsdSectionContourReadyEvent{3 + index, cuttingPlaneContours(cuttingPlanes_[index].plane)});
}

// Sends the complete list each time. The ids are positions in the list, so they change when an
// earlier plane is removed.
void HsdSliceHandler::publishCuttingStates()
{
    viewport::HsdCranialCuttingStatesEvent states;
    for (int index = 0; index < cuttingPlaneCount(); ++index) {
        viewport::HsdCuttingPlane state;
        state.id = index;
        cuttingPlanes_[index].plane->GetOrigin(state.origin);
        cuttingPlanes_[index].plane->GetNormal(state.normal);
        cuttingPlanes_[index].actor->GetProperty()->GetColor(state.colour);
        states.planes.push_back(state);
    }
    core::publishOn(deps_.bus, std::move(states));
}

void HsdSliceHandler::addCuttingPlane()
{
    if (!working_) {
        return;
    }
    const int count = cuttingPlaneCount();
    // The first plane stands upright facing x; later ones lean 30 degrees, fanned round by 55.
    const double tilt = count == 0 ? 90.0 : 30.0;
    // The second plane, with count 1, gets azimuth 145 and the third gets 200. The first, at tilt
    // 90 and azimuth 0, has the normal (1, 0, 0).
    const double azimuth = count == 0 ? 0.0 : 55.0 * count + 90.0;
    const std::array<double, 3> normal = cuttingPlaneNormal(tilt, azimuth);

    CuttingPlane added;
    added.plane = vtkSmartPointer<vtkPlane>::New();
    added.plane->SetOrigin(centre_.data());
    added.plane->SetNormal(normal[0], normal[1], normal[2]);
    added.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    sliceIntoMapper(added.plane, added.mapper);
    added.mapper->ScalarVisibilityOff();
    // The line lies on the surface it was cut from: drawn pulled towards the camera it is not
    // broken up by the surface's own depth.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // The offset counts for this mapper, whereas the polygon offset mode set just before is static
    // and applies to all mappers.
    added.mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0.0, kCuttingLineDepthOffset);
    added.actor = vtkSmartPointer<vtkActor>::New();
    added.actor->SetMapper(added.mapper);
    // Six colours are used in turn, so a plane added as the seventh has the colour of the first.
    const double* colour = kCuttingPlaneColours[count % 6];
    added.actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    added.actor->GetProperty()->SetLineWidth(3.0f);
    added.actor->PickableOff();
    if (vtkRenderer* main = renderer()) {
        main->AddActor(added.actor);
        added.host = main;
    }
    // The plane has to be in the list before the publishing calls below, which look it up by
    // index.
    cuttingPlanes_.push_back(added);

    publishCuttingSection(count);
    core::publishOn(deps_.bus, HsdCranialCuttingAngleReadyEvent{count, tilt, azimuth});
    publishCuttingStates();
    render();
}

void HsdSliceHandler::dragCuttingPlane(int index, double dx, double dy, double dz)
{
    if (index < 0 || index >= cuttingPlaneCount()) {
        return;
    }
    CuttingPlane& moved = cuttingPlanes_[index];
    // This points into the plane's own storage. The three sums are worked out before SetOrigin
    // runs, so the old origin is read in full before it is overwritten.
    const double* origin = moved.plane->GetOrigin();
    moved.plane->SetOrigin(origin[0] + dx, origin[1] + dy, origin[2] + dz);
    sliceIntoMapper(moved.plane, moved.mapper);
    publishCuttingSection(index);
    publishCuttingStates();
    render();
}

void HsdSliceHandler::setCuttingAngle(int index, double tiltDeg, double azimuthDeg)
{
    if (index < 0 || index >= cuttingPlaneCount()) {
        return;
    }
    CuttingPlane& turned = cuttingPlanes_[index];
    const std::array<double, 3> normal = cuttingPlaneNormal(tiltDeg, azimuthDeg);
    // The origin is left alone, so the plane turns about the point it was last dragged to.
    turned.plane->SetNormal(normal[0], normal[1], normal[2]);
    sliceIntoMapper(turned.plane, turned.mapper);
    publishCuttingSection(index);
    publishCuttingStates();
    render();
}

void HsdSliceHandler::removeCuttingPlane(int index)
{
    if (index < 0 || index >= cuttingPlaneCount()) {
        return;
    }
    CuttingPlane& removed = cuttingPlanes_[index];
    // The line leaves its renderer before the entry is erased, as the entry holds the record of
    // where it was added. Later planes then move down by one: after removing plane 0, the former
    // plane 1 answers to index 0.
    if (removed.host) {
        removed.host->RemoveActor(removed.actor);
    }
    cuttingPlanes_.erase(cuttingPlanes_.begin() + index);
    publishCuttingStates();
    render();
}

// Takes the lines off the screen but keeps the planes. A null host marks a line as not shown,
// which showKeptCuttingPlaneLines relies on.
void HsdSliceHandler::hideCuttingPlaneLines()
{
    for (CuttingPlane& kept : cuttingPlanes_) {
        if (kept.host) {
            kept.host->RemoveActor(kept.actor);
        }
        kept.host = nullptr;
    }
}

void HsdSliceHandler::showKeptCuttingPlaneLines()
{
    if (cuttingPlanes_.empty()) {
        return;
    }
    vtkRenderer* main = renderer();
    for (CuttingPlane& kept : cuttingPlanes_) {
        sliceIntoMapper(kept.plane, kept.mapper);
        // Without a renderer the line stays hidden with a null host, and a line already shown is
        // not added twice.
        if (main && !kept.host) {
            main->AddActor(kept.actor);
            kept.host = main;
        }
    }
    publishCuttingStates();
}

vtkActor* HsdSliceHandler::cuttingPlaneLineActor(int index) const
{
    return index >= 0 && index < cuttingPlaneCount() ? cuttingPlanes_[index].actor.Get() : nullptr;
}

// Copies the mesh on the calling thread, measures and slices the copy on a pool thread and returns
// the result through the dispatcher. The working mesh is thus not read by the pool thread while it
// may be edited.
void HsdSliceHandler::startAsyncPrep()
{
    if (!active_) {
        return;
    }
    if (working_) {
        publishPrepProgress(kCranialPrepCopyingPercent, kCranialPrepCopyingKey, false, true);
    }
    CranialPreparationCopy copied = copyForCranialPreparation(working_);
    // After a failed copy prepared_ is set all the same, so the slices can be moved. They then cut
    // the last prepared copy or, when there is none, the working mesh.
    if (!copied.ok()) {
        publishPrepProgress(kCranialPrepDonePercent, copied.failureKey.c_str(), true, false);
        prepared_ = true;
        return;
    }
    if (!deps_.dispatcher) {
        return;
    }

    // Starting a new preparation outdates one still running, whose result is then dropped.
    const std::int64_t generation = ++sliceHandlerPrepGeneration;
    CranialPreparationInput input;
    input.copy = std::move(copied.copy);
    // Stored later as measuredTime_. An edit made while the task runs raises the mesh's time above
    // this value, so the next refresh notices it and prepares again.
    input.modified = working_->GetMTime();
    input.sliceHeight = sliceZ_;
    input.centreX = centre_[0];
    input.centreY = centre_[1];
    input.measurementReusable = cranialMeasurementReusable(input.modified, measuredTime_, measurement_.valid);
    input.lastMeasurement = measurement_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    const geometry::head::SliceMeasurer measurer = deps_.measurer;
    // The task works on local copies of what it needs. The handler pointer is followed just in the
    // posted functions, after the generation check.
    HsdSliceHandler* handler = this;
    const auto current = [generation]() { return sliceHandlerPrepGeneration.load() == generation; };

    CranialPreparationHooks hooks;
    hooks.isCurrent = current;
    hooks.progress = [=](int percent, const char* key) {
        dispatcher->post([=]() {
            if (current() && handler->active_) {
                handler->publishPrepProgress(percent, key, false, true);
            }
        });
    };

    // The copy is the task's alone and comes back only in the result: VTK frees a polydata
    // twice when its last two references are released on two threads at once.
    QThreadPool::globalInstance()->start([=, input = std::move(input)]() mutable {
        CranialPreparationResult result = runCranialPreparation(input, measurer, hooks);
        // The task gives up its own reference before the result is posted.
        input.copy = nullptr;
        if (result.status != CranialPreparationStatus::Ready || !current()) {
            return;
        }
        dispatcher->post([handler, generation, result = std::move(result)]() {
            // Checked a second time, because the step may have been left between posting and
            // running. The generation comes first: if it differs, the handler may no longer exist
            // and active_ must not be read.
            if (sliceHandlerPrepGeneration.load() == generation && handler->active_) {
                handler->applyPrepResult(result);
            }
        });
    });
}

// Takes over a finished preparation. The measurement is stored with the time of the mesh it
// belongs to, so that a later preparation can decide whether to reuse it.
void HsdSliceHandler::applyPrepResult(const CranialPreparationResult& result)
{
    measurement_ = result.measurement;
    measuredTime_ = result.modified;
    // Height, line and contour all come from the same result, so the view, the panel and the
    // published state agree.
    sliceZ_ = result.sliceHeight;
    preparedCopy_ = result.preparedCopy;
    // The slicer built along with the copy is kept, so horizontal cuts during a drag can use its
    // height index.
    targetSections_.heights.keep(result.preparedSlicer);

    ensureSectionOverlay();
    if (sectionMapper_ && result.transverseCut) {
        sectionMapper_->SetInputData(result.transverseCut);
    }
    if (transversePlane_) {
        transversePlane_->SetOrigin(centre_[0], centre_[1], sliceZ_);
        transversePlane_->SetNormal(0.0, 0.0, 1.0);
    }
    // Shows the scan's contour at once; the refresh scheduled below adds those of the other
    // layers.
    core::publishOn(deps_.bus,
                    HsdSectionContourReadyEvent{2, {SectionContour{kSectionKeyScan, result.transverseContour}}});
    core::publishOn(deps_.bus, HsdCranialClassificationReadyEvent{measurement_.cvaiPercent, measurement_.cephalicIndex,
                                                                  measurement_.reserved, measurement_.diagonal1Mm,
                                                                  measurement_.diagonal2Mm, measurement_.valid});
    prepared_ = true;
    publishPrepProgress(kCranialPrepDonePercent, kCranialPrepReadyKey, true, true);
    publishSliceState();
    // This also cuts the lines of the kept cutting planes again, now through the prepared copy.
    scheduleRefresh();
    render();
}

vtkActor* HsdSliceHandler::sectionLineActor() const
{
    return sectionActor_;
}

// The polydata belongs to the mapper and is exchanged with the next cut, so callers should not
// hold on to the pointer.
vtkPolyData* HsdSliceHandler::sectionLine() const
{
    return sectionMapper_ ? sectionMapper_->GetInput() : nullptr;
}

vtkRenderer* HsdSliceHandler::overlayRenderer() const
{
    return overlayRenderer_;
}

vtkActor* HsdSliceHandler::referencePlaneActor(int axis) const
{
    return axis >= 0 && axis < 3 ? planeActors_[axis].Get() : nullptr;
}

vtkPolyData* HsdSliceHandler::symmetrySnapshot() const
{
    return symmetrySnapshot_;
}

vtkPolyData* HsdSliceHandler::preparedCopy() const
{
    return preparedCopy_;
}

bool HsdSliceHandler::sliceIndexReady() const
{
    // The index must belong to the present copy; one kept for an earlier copy does not count.
    return preparedCopy_ && targetSections_.heights.hasIndexFor(preparedCopy_);
}

} // namespace fendral::tools::shellfeatures
