/*
 * Runs the orientation cube: builds its actors and marker widget, turns pointer positions into
 * region picks and moves the main camera. One region index, 0..25, is shared by regionActors_,
 * baseMaterials_ and regionViews_, so a picked actor leads straight to its material and its target
 * view. Hover and click set hovered_ and pressed_, from which updateHighlight repaints; a click
 * also starts a move that tick advances. Values set before attach are stored and read by it; later
 * changes of scheme or labels rebuild the region actors.
 */
#include "viewport/NavCube.h"

#include "core/i18n/Lang.h"
#include "mesh/ViewCellPicker.h"
#include "mesh/ViewCoordinates.h"
#include "viewport/NavCubeActors.h"
#include "viewport/ViewportMarkerWidget.h"
#include "viewport/ViewportSlots.h"

#include <QTimer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace fendral::viewport {

namespace {

core::Vec3 toUnit(const Rgb8& colour)
{
    return {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0};
}

// Copies the three numbers out, because VTK getters return a pointer into the object and a saved
// camera pose must not change while the camera moves.
core::Vec3 vec(const double* v)
{
    return {v[0], v[1], v[2]};
}

} // namespace

NavCube::NavCube()
    : timer_(std::make_unique<QTimer>())
{
    // The target views depend on neither labels nor colours, so they are worked out once and
    // survive rebuilds.
    for (const ViewCubeDirection& direction : viewCubeDirections()) {
        regionViews_[static_cast<std::size_t>(direction.region)] = regionViewFor(direction);
    }
    timer_->setInterval(16);
    QObject::connect(timer_.get(), &QTimer::timeout, [this]() { tick(); });
}

NavCube::~NavCube()
{
    // Ticks stop before anything they use goes away. The widget is then disabled and cut from its
    // interactor while window_ and mainRenderer_ still hold their objects, since members are
    // released only after this body.
    timer_->stop();
    timer_.reset();
    if (widget_) {
        widget_->SetEnabled(0);
        widget_->SetInteractor(nullptr);
    }
}

void NavCube::attach(vtkRenderer* mainRenderer, vtkRenderWindow* window)
{
    if (initialised_) {
        return;
    }
    mainRenderer_ = mainRenderer;
    window_ = window;
    if (auto* openGlWindow = vtkOpenGLRenderWindow::SafeDownCast(window)) {
        openGlWindow->SetMultiSamples(0);
    }
    // The order matters: the actors are drawn from labels_, the base materials are read from the
    // fresh actors, and addActors needs the widget made by createWidget.
    labels_ = translatedLabels();
    buildActors();
    recordBaseMaterials();
    createWidget();
    addActors();
    initialised_ = true;
}

std::array<QString, kCubeFaceCount> NavCube::translatedLabels() const
{
    std::array<QString, kCubeFaceCount> labels;
    for (int i = 0; i < kCubeFaceCount; ++i) {
        labels[static_cast<std::size_t>(i)] = core::Lang::s(cubeFaceLabelKeys()[static_cast<std::size_t>(i)]);
    }
    return labels;
}

void NavCube::buildActors()
{
    regionActors_ = buildCubeActors(labels_, dark_);
}

// Saves the actors' own materials before a highlight touches them. It has to follow buildActors
// directly, or a highlighted colour would be kept as the base.
void NavCube::recordBaseMaterials()
{
    for (int i = 0; i < kCubeRegionCount; ++i) {
        vtkActor* actor = regionActors_[static_cast<std::size_t>(i)];
        if (!actor) {
            continue;
        }
        BaseMaterial& base = baseMaterials_[static_cast<std::size_t>(i)];
        base.colour = vec(actor->GetProperty()->GetColor());
        base.ambient = actor->GetProperty()->GetAmbient();
        base.diffuse = actor->GetProperty()->GetDiffuse();
    }
}

void NavCube::createWidget()
{
    baseActor_ = makeCubeBase();
    widget_ = vtkSmartPointer<ViewportMarkerWidget>::New();
    widget_->SetOrientationMarker(baseActor_);
    widget_->SetInteractor(window_ ? window_->GetInteractor() : nullptr);
    widget_->SetDefaultRenderer(mainRenderer_);
    widget_->SetCurrentRenderer(mainRenderer_);
    applyViewport();
    if (visible_ && widget_->GetInteractor()) {
        widget_->SetEnabled(1);
    }
    widget_->InteractiveOff();
    if (vtkRenderer* renderer = widget_->markerRenderer()) {
        const core::Vec3 background = toUnit(navCubePalette(dark_).background);
        renderer->SetBackground(background[0], background[1], background[2]);
        renderer->GetActiveCamera()->ParallelProjectionOn();
        // The parallel scale is half the visible height, so 0.78 fits the cube vertically at any
        // turn: its farthest visible point, on a corner ball, is 0.37 * sqrt(3) + 0.13 = 0.771
        // from the centre.
        renderer->GetActiveCamera()->SetParallelScale(0.78);
    }
    requestFrame();
}

void NavCube::addActors()
{
    vtkRenderer* renderer = widget_ ? widget_->markerRenderer() : nullptr;
    if (!renderer) {
        return;
    }
    for (const auto& actor : regionActors_) {
        if (actor) {
            renderer->AddActor(actor);
        }
    }
}

void NavCube::removeActors()
{
    vtkRenderer* renderer = widget_ ? widget_->markerRenderer() : nullptr;
    if (!renderer) {
        return;
    }
    for (const auto& actor : regionActors_) {
        if (actor) {
            renderer->RemoveActor(actor);
        }
    }
}

void NavCube::rebuildActors()
{
    // The old actors must leave the renderer before buildActors replaces the array, or they would
    // stay drawn with nothing here left to remove them. The new ones carry plain materials, so
    // callers run updateHighlight next; hovered_ and pressed_ stay valid because region numbers do
    // not change.
    removeActors();
    labels_ = translatedLabels();
    buildActors();
    recordBaseMaterials();
    addActors();
    ++rebuildCount_;
}

void NavCube::setVisible(bool visible)
{
    visible_ = visible;
    if (initialised_ && widget_ && widget_->GetInteractor()) {
        widget_->SetEnabled(visible ? 1 : 0);
    }
}

void NavCube::setDarkMode(bool dark)
{
    if (!initialised_) {
        dark_ = dark;
        return;
    }
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    rebuildActors();
    updateHighlight();
    if (vtkRenderer* renderer = widget_->markerRenderer()) {
        const core::Vec3 background = toUnit(navCubePalette(dark_).background);
        renderer->SetBackground(background[0], background[1], background[2]);
    }
    requestFrame();
}

void NavCube::refreshLabels()
{
    if (!initialised_) {
        return;
    }
    if (translatedLabels() == labels_) {
        return;
    }
    rebuildActors();
    updateHighlight();
    requestFrame();
}

void NavCube::setSlot(double x, double y, double w, double h, double viewWidth, double viewHeight)
{
    const std::array<double, 4> viewport = viewportFromSlot(x, y, w, h, viewWidth, viewHeight);
    // The chrome lays out its slot again on many changes that leave it where it was; each
    // render here redraws the whole scene.
    if (viewport == slotViewport_ && slotValid_ == isUsableViewport(viewport)) {
        return;
    }
    // An unusable slot is stored as well, so the same one sent again is caught by the test above;
    // applyViewport uses the default viewport in its place.
    slotViewport_ = viewport;
    slotValid_ = isUsableViewport(slotViewport_);
    applyViewport();
    if (initialised_) {
        requestFrame();
    }
}

void NavCube::applyViewport()
{
    if (!widget_) {
        return;
    }
    const std::array<double, 4> viewport = slotValid_ ? slotViewport_ : defaultNavCubeViewport();
    widget_->SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

std::array<double, 4> NavCube::currentViewport() const
{
    if (widget_) {
        double* viewport = widget_->GetViewport();
        return {viewport[0], viewport[1], viewport[2], viewport[3]};
    }
    return slotValid_ ? slotViewport_ : defaultNavCubeViewport();
}

bool NavCube::isInside(int x, int y) const
{
    if (!widget_ || !window_) {
        return false;
    }
    const double* viewport = widget_->GetViewport();
    const int* size = window_->GetSize();
    const double w = size[0];
    const double h = size[1];
    // Viewport fractions and event positions both count y upwards from the window's bottom. The
    // borders belong to the inside: {0.25, 0.5, 0.5, 0.75} in an 800 x 600 window takes x 200..400
    // and y 300..450.
    return int(w * viewport[0]) <= x && x <= int(w * viewport[2]) && int(h * viewport[1]) <= y &&
           y <= int(h * viewport[3]);
}

int NavCube::pickRegion(int x, int y)
{
    vtkRenderer* renderer = widget_ ? widget_->markerRenderer() : nullptr;
    if (!renderer) {
        return -1;
    }
    if (!picker_) {
        picker_ = mesh::newViewCellPicker();
    }
    // The list is emptied and refilled for each pick, because the picker outlives a rebuild but
    // the actors in its list do not.
    picker_->InitializePickList();
    picker_->PickFromListOn();
    for (const auto& actor : regionActors_) {
        if (actor) {
            picker_->AddPickList(actor);
        }
    }
    // The region drawn at the pixel, found without drawing the window as a hardware pick would.
    const std::array<double, 2> pixel = mesh::drawnPixelCentre(renderer, x, y);
    if (!picker_->Pick(pixel[0], pixel[1], 0.0, renderer)) {
        return -1;
    }
    vtkActor* hit = picker_->GetActor();
    // Turns the actor back into its region number; a null hit must not match an empty place in the
    // array.
    for (int i = 0; i < kCubeRegionCount; ++i) {
        if (hit && regionActors_[static_cast<std::size_t>(i)] == hit) {
            return i;
        }
    }
    return -1;
}

bool NavCube::handleHover(vtkRenderWindowInteractor* interactor)
{
    if (!interactor || !widget_) {
        return false;
    }
    const int* position = interactor->GetEventPosition();
    if (!isInside(position[0], position[1])) {
        if (hovered_ != -1) {
            hovered_ = -1;
            updateHighlight();
            render();
        }
        return false;
    }
    const int region = pickRegion(position[0], position[1]);
    // Moves within one region cost a pick but no frame.
    if (region != hovered_) {
        hovered_ = region;
        updateHighlight();
        render();
    }
    return region >= 0;
}

bool NavCube::handleClick(vtkRenderWindowInteractor* interactor)
{
    if (!interactor || !widget_) {
        return false;
    }
    const int* position = interactor->GetEventPosition();
    if (!isInside(position[0], position[1])) {
        return false;
    }
    const int region = pickRegion(position[0], position[1]);
    if (region < 0) {
        return false;
    }
    pressed_ = region;
    hovered_ = region;
    updateHighlight();
    animateToRegion(region);
    render();
    return true;
}

void NavCube::animateToRegion(int region)
{
    if (region < 0 || region >= kCubeRegionCount) {
        return;
    }
    const auto index = static_cast<std::size_t>(region);
    const ViewCubeDirection& direction = viewCubeDirections()[index];
    startCameraMove(regionViews_[index], {double(direction.x), double(direction.y), double(direction.z)});
}

// The start pose is read from the live camera, so a click during a move carries on from where the
// camera is. Focal point and distance are kept: at distance 10, direction (1, 1, 0) puts the
// target about (7.07, 7.07, 0) from the focal point. Only the up vector is taken from the view.
void NavCube::startCameraMove(const NavCubeRegionView& view, const core::Vec3& direction)
{
    vtkCamera* camera = mainRenderer_ ? mainRenderer_->GetActiveCamera() : nullptr;
    if (!camera) {
        return;
    }
    startPosition_ = vec(camera->GetPosition());
    startFocal_ = vec(camera->GetFocalPoint());
    startUp_ = vec(camera->GetViewUp());
    const double distance = camera->GetDistance();
    core::Vec3 unit = direction;
    core::normalizeInPlace(unit);
    targetPosition_ = startFocal_ + unit * distance;
    targetFocal_ = startFocal_;
    targetUp_ = view.viewUp;
    animating_ = true;
    t_ = 0.0;
    if (!timer_->isActive()) {
        timer_->start();
    }
}

// The timer runs one tick longer than the move: the last step clears animating_ and the tick after
// it stops the timer.
void NavCube::tick()
{
    if (animating_) {
        stepCameraMove(0.016);
    } else {
        timer_->stop();
    }
}

void NavCube::stepCameraMove(double dt)
{
    vtkCamera* camera = mainRenderer_ ? mainRenderer_->GetActiveCamera() : nullptr;
    if (!camera || !animating_) {
        return;
    }
    // With dt 0.016 and duration 0.5 a step adds 0.032, so step 32 reaches 1.024 and is cut to 1,
    // which puts the camera on its target. The timer passes a fixed dt, so late ticks lengthen the
    // move.
    t_ += dt / duration_;
    if (t_ >= 1.0) {
        t_ = 1.0;
        animating_ = false;
    }
    const double e = smoothstep(t_);
    const core::Vec3 position = startPosition_ + (targetPosition_ - startPosition_) * e;
    const core::Vec3 focal = startFocal_ + (targetFocal_ - startFocal_) * e;
    // A blend of two different unit vectors is shorter than 1, hence the normalising.
    core::Vec3 up = startUp_ + (targetUp_ - startUp_) * e;
    core::normalizeInPlace(up);
    camera->SetPosition(position.data());
    camera->SetFocalPoint(focal.data());
    camera->SetViewUp(up.data());
    // The turned view sees the scene's bounds at another depth.
    mainRenderer_->ResetCameraClippingRange();
    render();
}

// Repaints from the saved base and not from the current colour, so repeated calls do not pile up
// tints and a region that lost its mark goes back by itself. Pressed wins where both marks fall on
// one region.
void NavCube::updateHighlight()
{
    const core::Vec3 accent = toUnit(navCubePalette(dark_).accent);
    for (int i = 0; i < kCubeRegionCount; ++i) {
        vtkActor* actor = regionActors_[static_cast<std::size_t>(i)];
        if (!actor) {
            continue;
        }
        const BaseMaterial& base = baseMaterials_[static_cast<std::size_t>(i)];
        core::Vec3 colour = base.colour;
        double ambient = base.ambient;
        if (i == pressed_ || i == hovered_) {
            highlightMaterial(base.colour, base.ambient, accent, i == pressed_, colour, ambient);
        }
        actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
        actor->GetProperty()->SetAmbient(ambient);
    }
}

void NavCube::render()
{
    if (window_) {
        window_->Render();
    }
}

void NavCube::requestFrame()
{
    if (frameRequest_) {
        frameRequest_();
    } else {
        render();
    }
}

vtkActor* NavCube::regionActor(int region) const
{
    if (region < 0 || region >= kCubeRegionCount) {
        return nullptr;
    }
    return regionActors_[static_cast<std::size_t>(region)];
}

vtkOrientationMarkerWidget* NavCube::widget() const
{
    // The pointer is borrowed, and null before attach.
    return widget_;
}

vtkRenderer* NavCube::markerRenderer() const
{
    return widget_ ? widget_->markerRenderer() : nullptr;
}

} // namespace fendral::viewport
