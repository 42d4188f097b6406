/*
 * Builds a 3D view from two renderers that share one camera, the scene on layer 0 and an overlay
 * on layer 1, and connects it to the settings, the event bus and the tool panels. Settings signals
 * end in applyDesktopSettings, which pushes the values into the interactor style, the helpers and
 * both renderers. Panel calls set flags on the style and publish bus events; bus events come back
 * as prop changes, tool mode changes and frame requests. Drawing is mostly asked for through
 * requestFrame, so several changes before a paint cost one render. setupVtk has to run before the
 * settings are applied, and the destructor detaches users of the renderers before it frees them.
 */
#include "viewport/VtkWidget.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "mesh/Axes.h"
#include "mesh/SceneEvents.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiEvents.h"
#include "ui/components/BusyOverlay.h"
#include "viewport/CameraFraming.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/FpsMeter.h"
#include "viewport/FrameTraceObserver.h"
#include "viewport/GizmoAngleInputBox.h"
#include "viewport/NavCube.h"
#include "viewport/RenderingHandler.h"
#include "viewport/SeeThroughQuickWidget.h"
#include "viewport/SessionToolIds.h"
#include "viewport/ViewRenderWindow.h"
#include "viewport/ViewportEvents.h"
#include "viewport/ViewportMarkerWidget.h"
#include "viewport/VtkSceneViewAdapter.h"

#include <QKeyEvent>
#include <QTimer>

#include <vtkAxesActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendral::viewport {

namespace {

// The two ends of the vertical background gradient, as red, green and blue from 0 to 1. VTK takes
// the bottom colour through SetBackground and the top one through SetBackground2.
struct BackgroundScheme {
    double bottom[3];
    double top[3];
};

constexpr BackgroundScheme kDarkBackground = {{0.18, 0.19, 0.22}, {0.32, 0.34, 0.38}};
constexpr BackgroundScheme kLightBackground = {{0.88, 0.90, 0.93}, {0.96, 0.97, 0.99}};
// Room around a freshly framed scene, so its ends clear the tool strip along the view's top.
constexpr double kFramingMargin = 1.15;

// Gives the mode name the panels see for a tool. The names must stay the same as those in the
// table of endActiveSideTool, or that tool can no longer be ended from there. A tool without a
// case gives an empty string, which stands for no side tool.
QString activeToolModeFor(int toolId)
{
    switch (toolId) {
    case core::ToolImportCleanup:
        return QStringLiteral("cleanup");
    case core::ToolDistanceMeasure:
        return QStringLiteral("distance");
    case core::ToolPerimeterMeasure:
        return QStringLiteral("perimeter");
    case core::ToolAngleMeasure:
        return QStringLiteral("angle");
    case core::ToolVolumeMeasure:
        return QStringLiteral("volume");
    case core::ToolLocalSmooth:
        return QStringLiteral("smooth");
    case core::ToolLocalRemesh:
        return QStringLiteral("remesh");
    case core::ToolLocalInflate:
        return QStringLiteral("inflate");
    case core::ToolDefeature:
        return QStringLiteral("defeature");
    case core::ToolLassoCleanup:
        return QStringLiteral("lassocleanup");
    default:
        return {};
    }
}

// Gives the translated label for the tools listed here and an empty string for others, which
// clears a label on show. The text is looked up at the time of the call, so a label already shown
// keeps its old language until it is set again.
QString altGatedToolLabelFor(int toolId)
{
    switch (toolId) {
    case core::ToolDrawingPlane:
        return core::Lang::s("altkey_tool_drawing_plane");
    case core::ToolConstriction:
        return core::Lang::s("altkey_tool_constriction");
    case core::ToolFingerRotationSelection:
        return core::Lang::s("altkey_tool_finger_axis");
    default:
        return {};
    }
}

} // namespace

VtkWidget::VtkWidget(QWidget* parent, core::EventBus* bus, bool withChrome)
    : VtkOpenGLWidget(parent)
    , withChrome_(withChrome)
    , bus_(bus)
{
    // The adapter keeps just the widget pointer and looks up the renderer on each call, so it can
    // exist before setupVtk has made one.
    sceneAdapter_ = std::make_unique<fendral::viewport::VtkSceneViewAdapter>(this);
    setupVtk();
    setupPerfHud();
    setupAltKeyHintOverlay();
    if (withChrome_) {
        setupChromeOverlay();
    }

    gizmoAngleInputBox_ = new GizmoAngleInputBox(this);
    gizmoAngleInputBox_->setDarkMode(darkMode_);

    busyOverlay_ = new ui::BusyOverlay(this);
    // The view also works without a bus: the overlay then registers nothing and subscribeToEvents
    // returns at once.
    if (bus_) {
        busyOverlay_->registerEvents(*bus_);
    }
    setupMeasurementCards();

    subscribeToEvents();
    connectSettingsSignals();
    // Comes last because it writes into the style, the navigation cube, the corner axes and both
    // renderers, which setupVtk has made by now.
    applyDesktopSettings();
}

VtkWidget::~VtkWidget()
{
    // The docked panel may be deleted with the card below: its page changes must not lay out
    // a dock that is being taken apart.
    disconnect(dockPageConnection_);
    if (dockContent_) {
        dockContent_->removeEventFilter(this);
    }
    toolDockCard_ = nullptr;
    toolDockScroll_ = nullptr;
    // The GPU objects go while the OpenGL context and the renderers still exist. After this VTK
    // renders no more, so the steps below can take the scene apart without causing a frame.
    releaseGraphics();
    // As a child of this widget the overlay would be deleted by Qt. Once it has another parent, or
    // none, that no longer happens with this view, so it is deleted here.
    if (chromeOverlay_ && chromeOverlay_->parent() != this) {
        delete chromeOverlay_;
    }
    if (cornerAxesWidget_) {
        // Switched off while it still has its interactor, which a VTK widget needs to remove its
        // observers and its renderer; only then is the interactor taken away.
        cornerAxesWidget_->SetEnabled(0);
        cornerAxesWidget_->SetInteractor(nullptr);
        cornerAxesWidget_ = nullptr;
    }
    if (subscriptionBus_) {
        // The handlers capture this and use both rendering handlers, so they leave the bus before
        // those are freed below.
        for (std::uint64_t id : subscriptionIds_) {
            subscriptionBus_->unsubscribe(id);
        }
    }
    subscriptionIds_.clear();
    subscriptionBus_ = nullptr;
    delete perfTimer_;
    perfTimer_ = nullptr;
    sceneAdapter_.reset();
    fpsTextActor_ = nullptr;
    frameCountCallback_ = nullptr;
    if (vtkRenderWindowInteractor* iren = interactor()) {
        // The interactor belongs to the base class and outlives the members here. Taking the style
        // off it first keeps it from holding a style whose navigation cube and renderer are about
        // to go.
        iren->SetInteractorStyle(nullptr);
    }
    style_ = nullptr;
    navCube_.reset();
    sharedCamera_ = nullptr;
    overlayHandler_.reset();
    mainHandler_.reset();
}

void VtkWidget::setupVtk()
{
    auto window = vtkSmartPointer<ViewRenderWindow>::New();
    // Has to come before any use of interactor() below, since binding the window creates the
    // interactor when the window has none.
    setRenderWindow(window);
    // The overlay renderer draws over the scene with transparency.
    window->AlphaBitPlanesOn();
    FrameTraceObserver::attachIfRequested(window);
    window->SetMultiSamples(0);
    // A renderer on layer 1 is drawn only when the window has at least two layers.
    window->SetNumberOfLayers(2);

    mainHandler_ = std::make_unique<RenderingHandler>();
    overlayHandler_ = std::make_unique<RenderingHandler>();
    vtkRenderer* mainRenderer = mainHandler_->renderer();
    vtkRenderer* overlayRenderer = overlayHandler_->renderer();
    mainRenderer->RemoveAllViewProps();
    overlayRenderer->RemoveAllViewProps();
    overlayRenderer->SetLayer(1);
    // VTK passes over a renderer that is not interactive when it looks for the one under the
    // pointer, so mouse input finds the main renderer below the overlay.
    overlayRenderer->SetInteractive(0);
    // With erasing off, the overlay leaves the picture of the main renderer in place instead of
    // painting its own background over it.
    overlayRenderer->SetErase(0);
    overlayRenderer->SetPreserveDepthBuffer(0);
    window->AddRenderer(mainRenderer);
    window->AddRenderer(overlayRenderer);

    // One camera object serves both renderers, so overlay props stay lined up with the scene
    // through every orbit, pan and zoom with no copying between them.
    sharedCamera_ = vtkSmartPointer<vtkCamera>::New();
    sharedCamera_->SetPosition(0.0, 0.0, 1.0);
    sharedCamera_->SetFocalPoint(0.0, 0.0, 0.0);
    sharedCamera_->SetViewUp(0.0, 1.0, 0.0);
    mainRenderer->SetActiveCamera(sharedCamera_);
    overlayRenderer->SetActiveCamera(sharedCamera_);
    mainRenderer->SetLayer(0);
    overlayRenderer->SetLayer(1);

    style_ = vtkSmartPointer<CustomInteractorStyle>::New();
    style_->SetInteractor(interactor());
    // The style gets its renderer and interactor before it is installed, so the first event it
    // handles already finds both.
    style_->setRenderer(mainRenderer);
    style_->importCleanupBrush.attach(mainRenderer, 0.7, 0.2, 0.9, 0.85);
    style_->sculptBrush.attach(mainRenderer, 1.0, 0.5, 0.0, 0.8);
    style_->localSmoothBrush.attach(mainRenderer, 0.0, 0.75, 1.0, 0.85);
    style_->cranialSandBrush.attach(mainRenderer, 0.96, 0.62, 0.1, 0.9);
    style_->localRemeshBrush.attach(mainRenderer, 1.0, 0.6, 0.0, 0.85);
    style_->localInflateBrush.attach(mainRenderer, 0.2, 0.6, 1.0, 0.85);
    style_->setBus(bus_);
    style_->setDevicePixelRatio(devicePixelRatioF());
    interactor()->SetInteractorStyle(style_);

    navCube_ = std::make_unique<NavCube>();
    // The cube asks for frames through the widget, so its requests merge with the others waiting
    // for the next paint.
    navCube_->setFrameRequest([this]() { requestFrame(); });
    style_->setNavCube(navCube_.get());
    connect(ui::QmlBridge::instance()->settingsService(), &ui::QmlSettingsService::languageChanged, this,
            &VtkWidget::onLanguageChanged);
    // Runs once the event loop turns, after the constructor has finished. With this as the context
    // object, Qt drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        navCube_->attach(mainHandler_->renderer(), renderWindow());
        // Applies the cube's own visibility again now that it is attached, because
        // applyDesktopSettings has already set it before there was a renderer to show it in.
        navCube_->setVisible(navCube_->isVisible());
        navCube_->refreshLabels();
    });

    auto axes = vtkSmartPointer<vtkAxesActor>::New();
    mesh::Axes::styleAxesActor(axes);
    cornerAxesWidget_ = vtkSmartPointer<ViewportMarkerWidget>::New();
    cornerAxesWidget_->SetOrientationMarker(axes);
    cornerAxesWidget_->SetInteractor(interactor());
    cornerAxesWidget_->SetDefaultRenderer(mainRenderer);
    // Fractions of the window as left, bottom, right, top: the lower right corner, a fifth of each
    // side. In a window of 1000 by 800 pixels that is 200 by 160.
    cornerAxesWidget_->SetViewport(0.8, 0.0, 1.0, 0.2);
    cornerAxesWidget_->SetOutlineColor(0.118, 0.161, 0.231);
    // Starts hidden; applyDesktopSettings switches it on when the setting asks for it. The
    // interactor is set above because enabling the widget needs one.
    cornerAxesWidget_->SetEnabled(0);

    window->Render();
}

// Splits the settings into two groups that both end in applyDesktopSettings. The first applies at
// once; the lighting group goes through requestLightingApply, since one drag of a slider can send
// many changes and each would update both renderers.
void VtkWidget::connectSettingsSignals()
{
    ui::QmlSettingsService* prefs = ui::QmlBridge::instance()->settingsService();
    const auto apply = [this]() { applyDesktopSettings(); };
    connect(prefs, &ui::QmlSettingsService::viewportDarkPlaneChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::invertOrbitXChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::invertOrbitYChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::invertZoomChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::showNavCubeChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::showCornerAxesChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::viewportCursorChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::orbitSensitivityChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::zoomSensitivityChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::inputDeviceChanged, this, apply);
    connect(prefs, &ui::QmlSettingsService::showPerfHudChanged, this, apply);

    const auto lighting = [this]() { requestLightingApply(); };
    connect(prefs, &ui::QmlSettingsService::lightIntensityChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::fillLightRatioChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::warmthChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::ambientChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::diffuseChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::specularChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::specularPowerChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::ssaoEnabledChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::ssaoRadiusChanged, this, lighting);
    connect(prefs, &ui::QmlSettingsService::antiAliasingChanged, this, lighting);
}

void VtkWidget::subscribeToEvents()
{
    if (!bus_) {
        return;
    }
    // Remembers the bus together with the ids, so the destructor unsubscribes from the same bus
    // that gave them out.
    subscriptionBus_ = bus_;
    const core::SubscriptionLifetime lifetime = core::SubscriptionLifetime::Workspace;
    // Props that arrive by event go to the overlay renderer, while those added through the scene
    // adapter go to the main one. Neither adding nor removing here asks for a frame; a
    // RenderRequestedEvent does that.
    subscriptionIds_.push_back(bus_->subscribe<mesh::PropAddRequestedEvent>(
        [this](mesh::PropAddRequestedEvent& event) {
            if (overlayHandler_ && event.prop) {
                overlayHandler_->renderer()->AddViewProp(event.prop);
            }
        },
        lifetime));
    subscriptionIds_.push_back(bus_->subscribe<mesh::PropRemoveRequestedEvent>(
        [this](mesh::PropRemoveRequestedEvent& event) {
            if (overlayHandler_ && event.prop) {
                overlayHandler_->renderer()->RemoveViewProp(event.prop);
            }
        },
        lifetime));
    // Acts on the main renderer, unlike the prop events above. An actor that is not there is left
    // alone, but a frame is asked for all the same.
    subscriptionIds_.push_back(bus_->subscribe<mesh::ActorRemoveRequestedEvent>(
        [this](mesh::ActorRemoveRequestedEvent& event) {
            if (!mainHandler_ || !overlayHandler_) {
                return;
            }
            // Drawn once on the next paint, not once per marker of a loop being cleared.
            if (mainHandler_->renderer()->HasViewProp(event.actor)) {
                mainHandler_->renderer()->RemoveActor(event.actor);
            }
            requestFrame();
        },
        lifetime));
    subscriptionIds_.push_back(
        bus_->subscribe<mesh::RenderRequestedEvent>([this](mesh::RenderRequestedEvent&) { requestFrame(); }, lifetime));
    subscriptionIds_.push_back(bus_->subscribe<core::ActiveToolChangedEvent>(
        [this](core::ActiveToolChangedEvent& event) {
            setActiveToolMode(activeToolModeFor(event.toolId));
            const QString label = altGatedToolLabelFor(event.toolId);
            // Hints use the same label, so a change to a tool without one also clears a hint on
            // show. When the label stays the same, for example empty before and after, no signal
            // goes out.
            if (label != altGatedToolLabel_) {
                setAltGatedToolLabel(label);
            }
        },
        lifetime));
    subscriptionIds_.push_back(bus_->subscribe<core::ToolsDeactivatedEvent>(
        [this](core::ToolsDeactivatedEvent&) { setActiveToolMode(QString()); }, lifetime));
    subscriptionIds_.push_back(bus_->subscribe<ui::OverlayHintRequestedEvent>(
        [this](ui::OverlayHintRequestedEvent& event) {
            showOverlayHint(QString::fromStdString(event.text), event.durationMs);
        },
        lifetime));
}

// Emits only on a real change, so repeated tool events do not reach the panels. The stored name is
// also what endActiveSideTool searches for.
void VtkWidget::setActiveToolMode(const QString& mode)
{
    if (mode == activeToolMode_) {
        return;
    }
    activeToolMode_ = mode;
    emit activeToolModeChanged(mode);
}

void VtkWidget::setAltGatedToolLabel(const QString& label)
{
    altGatedToolLabel_ = label;
    emit altGatedToolLabelChanged(label);
}

// Shows a text in the tool label for a while; zero or a negative duration means kHintDefaultMs.
// Each hint takes a new generation number and its timer clears the label only if that number is
// still current. If hint 1 starts at 0 ms for 3000 ms and hint 2 at 1000 ms for 3000 ms, the timer
// at 3000 finds generation 2 and does nothing, and the one at 4000 clears the label.
void VtkWidget::showOverlayHint(const QString& text, int durationMs)
{
    setAltGatedToolLabel(text);
    const std::uint64_t generation = ++hintGeneration_;
    QTimer::singleShot(durationMs > 0 ? durationMs : kHintDefaultMs, this, [this, generation]() {
        // A newer hint keeps its own full time.
        if (generation == hintGeneration_) {
            setAltGatedToolLabel(QString());
        }
    });
}

CustomInteractorStyle* VtkWidget::interactorStyle() const
{
    return style_;
}

// The adapter stays owned by the view, so the pointer must not be deleted or kept beyond the
// view's life.
fendral::mesh::ISceneView* VtkWidget::sceneView() const
{
    return sceneAdapter_.get();
}

vtkCamera* VtkWidget::sharedCamera() const
{
    return sharedCamera_;
}

vtkOrientationMarkerWidget* VtkWidget::cornerAxesWidget() const
{
    return cornerAxesWidget_;
}

vtkTextActor* VtkWidget::fpsTextActor() const
{
    return fpsTextActor_;
}

void VtkWidget::onLanguageChanged(const QString&)
{
    if (navCube_) {
        navCube_->refreshLabels();
    }
}

// ---- tool switches -------------------------------------------------------------------

void VtkWidget::switchBrushTool(bool enabled, int toolId)
{
    if (enabled) {
        core::publishOn(bus_, core::SetActiveToolEvent{static_cast<core::ToolId>(toolId)});
        return;
    }
    // Switching off counts only while the style is still in this tool's mode. If inflate has
    // already replaced remesh, a late call that turns remesh off must not end inflate.
    if (style_ && style_->mode() == toolId) {
        core::publishOn(bus_, core::SetActiveToolEvent{core::ToolNone});
        core::publishOn(bus_, mesh::RenderRequestedEvent{});
    }
}

// Turning the tool on also raises chromeClickGuard; turning it off leaves the guard as it is, as
// in the other switches. No tool event is published here, and the signal goes out on each call,
// even when the value is the same.
void VtkWidget::setAngleMeasurementEnabled(bool enabled)
{
    if (style_) {
        style_->angleMeasureEnabled = enabled;
        if (enabled) {
            style_->chromeClickGuard = true;
        }
    }
    emit angleMeasurementEnabledChanged(enabled);
}

// Changes nothing in the style but the guard. The signal is what tells listeners to start or stop
// the tool, and the switches for perimeter, volume and rotation work the same way.
void VtkWidget::setDistanceMeasurementEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    emit distanceMeasurementEnabledChanged(enabled);
}

void VtkWidget::setPerimeterMeasurementEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    emit perimeterMeasurementEnabledChanged(enabled);
}

void VtkWidget::setVolumeMeasurementEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    emit volumeMeasurementEnabledChanged(enabled);
}

void VtkWidget::setRotateToolEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    emit rotateToolEnabledChanged(enabled);
}

// The flag is written before the tool event is published, so whoever reacts to the event finds the
// style up to date. The signal for the panels comes last. The remesh and inflate switches keep the
// same order.
void VtkWidget::setLocalSmoothEnabled(bool enabled)
{
    if (style_) {
        style_->localSmoothEnabled = enabled;
        if (enabled) {
            style_->chromeClickGuard = true;
        }
    }
    switchBrushTool(enabled, core::ToolLocalSmooth);
    emit localSmoothEnabledChanged(enabled);
}

void VtkWidget::setLocalRemeshEnabled(bool enabled)
{
    if (style_) {
        style_->localRemeshEnabled = enabled;
        if (enabled) {
            style_->chromeClickGuard = true;
        }
    }
    switchBrushTool(enabled, core::ToolLocalRemesh);
    emit localRemeshEnabledChanged(enabled);
}

void VtkWidget::setLocalInflateEnabled(bool enabled)
{
    if (style_) {
        style_->localInflateEnabled = enabled;
        if (enabled) {
            style_->chromeClickGuard = true;
        }
    }
    switchBrushTool(enabled, core::ToolLocalInflate);
    emit localInflateEnabledChanged(enabled);
}

void VtkWidget::setManualCleanupEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    switchBrushTool(enabled, core::ToolImportCleanup);
    emit manualCleanupEnabledChanged(enabled);
}

void VtkWidget::setLassoCleanupEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    switchBrushTool(enabled, core::ToolLassoCleanup);
    emit lassoCleanupEnabledChanged(enabled);
}

// Emits no signal of its own, unlike the other brush switches, so listeners learn of a change
// through the active tool events.
void VtkWidget::setDefeatureEnabled(bool enabled)
{
    if (style_ && enabled) {
        style_->chromeClickGuard = true;
    }
    switchBrushTool(enabled, core::ToolDefeature);
}

// Turns off the side tool named by the active mode and tells whether there was one. The mode is
// not cleared here; it changes when a tool event comes back through the bus. With an empty mode no
// entry matches and the result is false.
bool VtkWidget::endActiveSideTool()
{
    using Switch = void (VtkWidget::*)(bool);
    // Each entry pairs a mode name from activeToolModeFor with the switch that ends that tool. A
    // new side tool needs an entry in both places.
    static const std::pair<const char*, Switch> kSwitches[] = {
        {"distance", &VtkWidget::setDistanceMeasurementEnabled},
        {"perimeter", &VtkWidget::setPerimeterMeasurementEnabled},
        {"angle", &VtkWidget::setAngleMeasurementEnabled},
        {"volume", &VtkWidget::setVolumeMeasurementEnabled},
        {"smooth", &VtkWidget::setLocalSmoothEnabled},
        {"remesh", &VtkWidget::setLocalRemeshEnabled},
        {"inflate", &VtkWidget::setLocalInflateEnabled},
        {"cleanup", &VtkWidget::setManualCleanupEnabled},
        {"lassocleanup", &VtkWidget::setLassoCleanupEnabled},
        {"defeature", &VtkWidget::setDefeatureEnabled},
    };
    for (const auto& [mode, turn] : kSwitches) {
        if (activeToolMode_ == QLatin1String(mode)) {
            (this->*turn)(false);
            return true;
        }
    }
    return false;
}

// The size reaches two places: the brush in the style, whose radius is updated at once, and the
// bus for whoever does the smoothing. The event carries a float, so it can differ from the brush's
// double in the last digits. The remesh and inflate sizes work alike.
void VtkWidget::setLocalSmoothBrushSize(double size)
{
    if (style_) {
        style_->localSmoothBrush.worldRadius = size;
        style_->localSmoothBrush.updateRadius();
    }
    core::publishOn(bus_, LocalSmoothBrushSizeChangedEvent{static_cast<float>(size)});
}

void VtkWidget::setLocalRemeshBrushSize(double size)
{
    if (style_) {
        style_->localRemeshBrush.worldRadius = size;
        style_->localRemeshBrush.updateRadius();
    }
    core::publishOn(bus_, LocalRemeshBrushSizeChangedEvent{static_cast<float>(size)});
}

void VtkWidget::setLocalInflateBrushSize(double size)
{
    if (style_) {
        style_->localInflateBrush.worldRadius = size;
        style_->localInflateBrush.updateRadius();
    }
    core::publishOn(bus_, LocalInflateBrushSizeChangedEvent{static_cast<float>(size)});
}

void VtkWidget::setCleanupBrushSize(double size)
{
    if (style_) {
        style_->importCleanupBrush.worldRadius = size;
        style_->importCleanupBrush.updateRadius();
    }
    // This event takes the size as a double, so it is not narrowed to float like the other brush
    // sizes.
    core::publishOn(bus_, ImportCleanupBrushSizeChangedEvent{size});
}

void VtkWidget::setLocalSmoothBrushStrength(double strength)
{
    core::publishOn(bus_, LocalSmoothBrushStrengthChangedEvent{strength});
}

void VtkWidget::setLocalRemeshTargetDensity(double density)
{
    core::publishOn(bus_, LocalRemeshTargetDensityChangedEvent{density});
}

void VtkWidget::setLocalInflateAmount(double amount)
{
    core::publishOn(bus_, LocalInflateAmountChangedEvent{amount});
}

void VtkWidget::setCleanupSmoothMode(bool on)
{
    core::publishOn(bus_, ImportCleanupSmoothModeChangedEvent{on});
}

void VtkWidget::setCleanupApply()
{
    core::publishOn(bus_, ImportCleanupApplyRequestedEvent{});
}

void VtkWidget::setCleanupReset()
{
    core::publishOn(bus_, ImportCleanupResetRequestedEvent{});
}

void VtkWidget::applyDefeature()
{
    core::publishOn(bus_, DefeatureApplyRequestedEvent{});
}

void VtkWidget::clearDefeature()
{
    core::publishOn(bus_, DefeatureClearRequestedEvent{});
}

void VtkWidget::duplicateActiveLayer()
{
    core::publishOn(bus_, HsdLayerDuplicateActiveRequestedEvent{});
}

// The values go out in VTK's order for bounds, a minimum and a maximum for each axis in turn. They
// are passed on as given, without sorting.
void VtkWidget::setVolumeRegionBounds(double xMin, double xMax, double yMin, double yMax, double zMin, double zMax)
{
    core::publishOn(bus_, VolumeMeasureBoxChangedEvent{xMin, xMax, yMin, yMax, zMin, zMax});
}

void VtkWidget::setBodyPreviewVisible(bool enabled)
{
    // The early return ends the loop when a listener answers the signal by setting the same value
    // again. For the same reason the new value is stored before the signal goes out.
    if (enabled == bodyPreviewVisible_) {
        return;
    }
    bodyPreviewVisible_ = enabled;
    emit bodyPreviewVisibleChanged(enabled);
    core::publishOn(bus_, BodyPreviewVisibilityToggledEvent{enabled});
}

// Tells the panels whether a preview can be shown. It publishes nothing on the bus and leaves the
// visible state untouched.
void VtkWidget::setBodyPreviewAvailable(bool available)
{
    if (available == bodyPreviewAvailable_) {
        return;
    }
    bodyPreviewAvailable_ = available;
    emit bodyPreviewAvailableChanged(available);
}

// ---- settings, lighting and camera ---------------------------------------------------

void VtkWidget::setDarkMode(bool dark)
{
    // This flag styles the panels and the angle input box. The background of the view does not
    // follow it; that comes from the viewportDarkPlane setting, read again in the call below.
    darkMode_ = dark;
    emit darkModeChanged(dark);
    styleToolDockCard(dark);
    if (gizmoAngleInputBox_) {
        gizmoAngleInputBox_->setDarkMode(dark);
    }
    applyDesktopSettings();
}

// Brings the view in line with all settings at once, whichever of them changed, so it can be
// called at any time after setupVtk and as often as needed. Without a settings service each value
// falls back to the default written beside it.
void VtkWidget::applyDesktopSettings()
{
    const ui::QmlSettingsService* prefs = ui::QmlBridge::instance()->settingsService();
    const bool dark = prefs ? prefs->viewportDarkPlane() : true;

    if (style_) {
        style_->invertOrbitX = prefs ? prefs->invertOrbitX() : false;
        style_->invertOrbitY = prefs ? prefs->invertOrbitY() : false;
        style_->invertZoom = prefs ? prefs->invertZoom() : false;
        // Sensitivities are held between 20 and 200, with 100 as the fallback: a stored 5 becomes
        // 20 and a stored 500 becomes 200, so a bad value can neither freeze nor wildly speed up
        // the camera.
        style_->orbitSensitivity = prefs ? std::clamp(prefs->orbitSensitivity(), 20, 200) : 100;
        style_->zoomSensitivity = prefs ? std::clamp(prefs->zoomSensitivity(), 20, 200) : 100;
        style_->trackpadInput = prefs ? prefs->inputDevice() == QLatin1String("trackpad") : false;
    }

    const bool showPerfHud = prefs ? prefs->showPerfHud() : false;
    // The display is touched only when the setting differs from the current state, as this method
    // also runs for changes that have nothing to do with it.
    if (showPerfHud != showPerfHud_) {
        setPerfHudVisible(showPerfHud);
    }

    if (navCube_) {
        navCube_->setVisible(prefs ? prefs->showNavCube() : true);
    }
    if (cornerAxesWidget_) {
        cornerAxesWidget_->SetEnabled(prefs && prefs->showCornerAxes() ? 1 : 0);
    }

    const QString cursorName = prefs ? prefs->viewportCursor() : QStringLiteral("arrow");
    if (cursorName == QLatin1String("hand")) {
        setDefaultCursor(QCursor(Qt::OpenHandCursor));
    } else if (cursorName == QLatin1String("crosshair")) {
        setDefaultCursor(QCursor(Qt::CrossCursor));
    } else {
        // Any other name, "arrow" included, ends here. Besides resetting the default, the widget's
        // own cursor is removed, so the hand or cross set earlier does not stay on.
        setDefaultCursor(QCursor());
        unsetCursor();
    }

    if (mainHandler_) {
        // Any value except "off" turns FXAA on.
        const bool fxaaWanted = prefs ? prefs->antiAliasing() != QLatin1String("off") : true;
        applyLighting(dark, fxaaWanted);
    }
}

// Gives both renderers the same background, light and material settings, so overlay props match
// the scene below them. Both handlers must exist; setupVtk creates them together, and the caller
// checks the main one.
void VtkWidget::applyLighting(bool dark, bool fxaaWanted)
{
    const BackgroundScheme& scheme = dark ? kDarkBackground : kLightBackground;
    for (RenderingHandler* handler : {mainHandler_.get(), overlayHandler_.get()}) {
        vtkRenderer* renderer = handler->renderer();
        renderer->GradientBackgroundOn();
        renderer->SetBackground(scheme.bottom[0], scheme.bottom[1], scheme.bottom[2]);
        renderer->SetBackground2(scheme.top[0], scheme.top[1], scheme.top[2]);
    }

    // Without a settings service the defaults of the struct itself are used.
    ui::RenderSettings settings;
    if (const ui::QmlSettingsService* prefs = ui::QmlBridge::instance()->settingsService()) {
        settings.lightIntensity = prefs->lightIntensity();
        settings.fillLightRatio = prefs->fillLightRatio();
        settings.warmth = prefs->warmth();
        settings.ambient = prefs->ambient();
        settings.diffuse = prefs->diffuse();
        settings.specular = prefs->specular();
        settings.specularPower = prefs->specularPower();
        settings.ssaoEnabled = prefs->ssaoEnabled();
        settings.ssaoRadius = prefs->ssaoRadius();
    }

    for (RenderingHandler* handler : {mainHandler_.get(), overlayHandler_.get()}) {
        // The key light is scaled to 1.1 on the dark background and 1.0 on the light one. The
        // scale is set before applyKeyLight is called.
        handler->setKeyIntensityScale(dark ? 1.1 : 1.0);
        handler->applyKeyLight();
        handler->setFxaaEnabled(fxaaWanted);
        handler->applyRenderSettings(settings);
    }
    if (navCube_) {
        navCube_->setDarkMode(dark);
    }
    requestFrame();
}

// Merges a burst of changes into one update. The first call starts a zero timer and the rest
// return while it waits, so five changes in one event give a single applyDesktopSettings on the
// next turn of the event loop.
void VtkWidget::requestLightingApply()
{
    if (lightingApplyPending_) {
        return;
    }
    lightingApplyPending_ = true;
    QTimer::singleShot(0, this, [this]() {
        // Cleared before the settings are applied, so a change that arrives during the update
        // starts a new timer instead of being lost.
        lightingApplyPending_ = false;
        applyDesktopSettings();
    });
}

void VtkWidget::setNavCubeVisible(bool visible)
{
    // Lasts until applyDesktopSettings runs next, which puts the stored setting back. The same
    // holds for setCornerAxesVisible.
    if (navCube_) {
        navCube_->setVisible(visible);
    }
    requestFrame();
}

void VtkWidget::setCornerAxesVisible(bool visible)
{
    if (cornerAxesWidget_) {
        cornerAxesWidget_->SetEnabled(visible ? 1 : 0);
    }
}

void VtkWidget::setInteractorSubMode(bool axesGizmoEnabled)
{
    if (style_) {
        style_->axesGizmoEnabled = axesGizmoEnabled;
    }
}

// Frames the visible props of the main renderer, seen along the Y axis from its positive side with
// Z up. Props of the overlay do not count. A frame is requested even when there is nothing to
// frame and the camera stays where it is.
void VtkWidget::resetCameraToScene()
{
    if (!sharedCamera_ || !mainHandler_) {
        return;
    }
    vtkRenderer* renderer = mainHandler_->renderer();
    double bounds[6];
    renderer->ComputeVisiblePropBounds(bounds);
    // With no visible prop VTK returns bounds whose minimum lies above the maximum. A flat scene
    // with equal values still passes.
    if (bounds[0] <= bounds[1]) {
        const double centre[3] = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0,
                                  (bounds[4] + bounds[5]) / 2.0};
        // Far enough that a tall limb standing upright shows from top to bottom, also in a
        // view narrower than it is tall.
        const double distance = kFramingMargin * framingDistance(bounds, sharedCamera_->GetViewAngle(),
                                                                 height() > 0 ? double(width()) / height() : 1.0);
        sharedCamera_->SetFocalPoint(centre);
        // For bounds of 0 to 200, -50 to 50 and 0 to 800 the centre is (100, 0, 400). If
        // framingDistance gives 1000, the margin makes it 1150 and the camera stands at (100,
        // 1150, 400).
        sharedCamera_->SetPosition(centre[0], centre[1] + distance, centre[2]);
        sharedCamera_->SetViewUp(0.0, 0.0, 1.0);
        sharedCamera_->OrthogonalizeViewUp();
        // The near and far planes still fit the old camera position, so without this the scene
        // could be cut off. The overlay gets the same range through the shared camera.
        renderer->ResetCameraClippingRange();
    }
    requestFrame();
}

void VtkWidget::keyPressEvent(QKeyEvent* event)
{
    // A plain C is used up here and does not reach the VTK interactor. With Shift, Ctrl or another
    // modifier it goes on to the base class like other keys.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::NoModifier) {
        core::publishOn(bus_, ContrastColorToggleRequestedEvent{});
        return;
    }
    VtkOpenGLWidget::keyPressEvent(event);
}

} // namespace fendral::viewport
