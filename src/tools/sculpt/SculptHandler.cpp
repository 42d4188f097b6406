/*
 * Turns mouse events into sculpt strokes on the "default" mesh and later reshapes that mesh from
 * the painted regions. A stroke opens with an undo command, paints or smooths dab by dab as the
 * mouse moves, and on release commits its region to the brush. Picking, painting and smoothing
 * rely on search indexes that a worker builds from a snapshot; they are installed only if the
 * displayed surface is still the one they were built for. Everything but that build runs on the
 * GUI thread, and a shared sentinel stops late callbacks from touching a destroyed handler.
 */
#include "tools/sculpt/SculptHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/sculpt/SculptingStrategies.h"
#include "mesh/IMeshModule.h"
#include "mesh/InteractiveRenderThrottle.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/SceneEvents.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "ui/UiEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace fendral::tools {

namespace sculpt = geometry::sculpt;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool sculptFrameTraceEnabled()
{
    // Read once per process: setting the variable while the program runs has no effect.
    static const bool enabled = std::getenv("FENDRAL_FRAME_TRACE") != nullptr;
    return enabled;
}

// Dab timings of one process, reported about once a second while frame tracing is on.
struct SculptFrameStats {
    Clock::time_point windowStart;
    bool started = false;
    int dabs = 0;
    int misses = 0;
    double pickMs = 0.0;
    double paintMs = 0.0;
    double renderMs = 0.0;
    double slowestMs = 0.0;

    static SculptFrameStats& instance()
    {
        static SculptFrameStats stats;
        return stats;
    }

    // The first dab opens the time window, so idle time before it does not count.
    void addDab(double pick, double paint, double render)
    {
        if (!started) {
            started = true;
            windowStart = Clock::now();
        }
        ++dabs;
        pickMs += pick;
        paintMs += paint;
        renderMs += render;
        slowestMs = std::max(slowestMs, pick + paint + render);
        report();
    }

    // Misses are counted apart and do not enter the averages; a window with misses alone is not
    // reported.
    void addMiss()
    {
        ++misses;
        report();
    }

    void report()
    {
        const double windowMs = millisecondsSince(windowStart);
        // Until the first dab windowStart holds no real time, so the window length computed above
        // means nothing and `started` decides. The check for at least one dab also keeps the
        // divisions below from dividing by zero.
        if (!started || windowMs < 1000.0 || dabs < 1) {
            return;
        }
        // Averages per dab: 40 dabs with 120 ms of painting in the window give 3.0 ms. The slowest
        // dab is kept as a single value, not averaged.
        const double pick = pickMs / dabs;
        const double paint = paintMs / dabs;
        const double render = renderMs / dabs;
        std::fprintf(stderr,
                     "[SculptTrace] %.0f ms: %d dab (+%d ıska) | pick %.1f | paint %.1f | render %.1f | dab başı %.1f "
                     "ms, en yavaş %.1f ms\n",
                     windowMs, dabs, misses, pick, paint, render, pick + paint + render, slowestMs);
        std::fflush(stderr);
        dabs = 0;
        misses = 0;
        pickMs = paintMs = renderMs = slowestMs = 0.0;
        windowStart = Clock::now();
    }
};

// VTK's modification time of the points, or 0 without any. Two equal readings around a build tell
// indexFits() that the points were not marked as changed in between.
std::uint64_t pointsTimeOf(vtkPolyData* polyData)
{
    return polyData && polyData->GetPoints() ? polyData->GetPoints()->GetMTime() : 0;
}

std::uint64_t polysTimeOf(vtkPolyData* polyData)
{
    return polyData && polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0;
}

// The address of the coordinate array, used to notice that the points were swapped for others.
vtkDataArray* pointsDataOf(vtkPolyData* polyData)
{
    return polyData && polyData->GetPoints() ? polyData->GetPoints()->GetData() : nullptr;
}

} // namespace

SculptHandler::SculptHandler(SculptHandlerDeps deps)
    : deps_(std::move(deps))
    , strategy_(sculpt::makeSculptingStrategy(0))
{
    // At least one brush has to exist before index 0 is made the active one.
    initDefaultBrushes();
    activeBrush = 0;
}

SculptHandler::~SculptHandler()
{
    // The order matters: the flag goes down first, so queued timers and index results find it
    // false and leave the handler alone. Only then are the subscriptions dropped.
    sentinel_->alive.store(false);
    subscriptions_.clear();
    // The result of a running build will be ignored from now on, so its started event is answered
    // here; otherwise listeners would go on showing a task in progress.
    if (indexInFlight_) {
        indexInFlight_ = false;
        if (deps_.eventBus) {
            deps_.eventBus->publish(core::BackgroundTaskFinishedEvent{false});
        }
    }
}

void SculptHandler::initDefaultBrushes()
{
    auto brush = std::make_unique<sculpt::Brush>(10.0f, 0.0);
    brush->index = 0;
    brushes_.push_back(std::move(brush));
}

void SculptHandler::subscribeToEvents()
{
    // Dropping the old subscriptions first lets this be called again without each event being
    // handled twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<viewport::SculptPaintStartEvent>(
                                [this](viewport::SculptPaintStartEvent& e) { onStrokeStart(e.altHeld); }));
    subscriptions_.add(bus, bus->subscribe<viewport::SculptMouseMoveEvent>(
                                [this](viewport::SculptMouseMoveEvent& e) { onMouseMove(e.x, e.y); }));
    subscriptions_.add(
        bus, bus->subscribe<viewport::SculptPaintEndEvent>([this](viewport::SculptPaintEndEvent&) { onStrokeEnd(); }));
    subscriptions_.add(bus, bus->subscribe<mesh::SculptSetTargetMeshEvent>(
                                [this](mesh::SculptSetTargetMeshEvent&) { onTargetMeshChanged(); }));
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                                [this](mesh::DefaultMeshLoadedEvent&) { onNewMeshLoaded(); }));
}

// Compares without regard to case: "Insoles" gives kind 1, "SPLINT" kind 2 and any other name kind
// 0. The strategy is chosen from the same lowered name.
void SculptHandler::setProduct(const std::string& productName)
{
    std::string lower = productName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    productKind_ = lower == "insoles" ? 1 : (lower == "splint" ? 2 : 0);
    strategy_ = sculpt::makeSculptingStrategy(lower);
}

void SculptHandler::setBusy(bool busy)
{
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    // Rebuild requests met while busy are dropped, not queued, so one is scheduled when the busy
    // state ends. An inactive tool waits for activate() instead.
    if (!busy_ && active_) {
        scheduleIndexRebuild();
    }
}

// Called at the start of the operations that use mesh_, because the "default" mesh can be replaced
// between two events. The pointer becomes null when there is no module, handler or mesh.
void SculptHandler::refreshMesh()
{
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh_ = handler ? handler->getMesh("default") : nullptr;
}

// For callers that must name an existing brush: a wrong index throws. activeBrushOrNull() is the
// lenient counterpart for event handlers, where a missing brush just ends the work.
sculpt::Brush* SculptHandler::brushAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(brushes_.size())) {
        throw std::out_of_range("Brush index out of range");
    }
    return brushes_[static_cast<std::size_t>(index)].get();
}

sculpt::Brush* SculptHandler::activeBrushOrNull() const
{
    if (activeBrush < 0 || activeBrush >= static_cast<int>(brushes_.size())) {
        return nullptr;
    }
    return brushes_[static_cast<std::size_t>(activeBrush)].get();
}

// Compares addresses only and never reads through `brush`, so a history entry may ask about a
// brush that has been deleted.
bool SculptHandler::ownsBrush(const sculpt::Brush* brush) const
{
    return brush && std::any_of(brushes_.begin(), brushes_.end(),
                                [brush](const std::unique_ptr<sculpt::Brush>& owned) { return owned.get() == brush; });
}

void SculptHandler::updatePaintDisplay()
{
    refreshMesh();
    if (!mesh_) {
        return;
    }
    const sculpt::Brush* brush = activeBrushOrNull();
    // A smoothing brush paints no region, so -1 is passed and no brush is shown as the active one.
    painter_.show(mesh_, brushes_, brush && brush->type != sculpt::Brush::Smooth ? activeBrush : -1);
}

vtkRenderer* SculptHandler::renderer() const
{
    // A renderer function in the dependencies takes precedence, even when it returns null; the
    // view is asked only without one.
    if (deps_.renderer) {
        return deps_.renderer();
    }
    viewport::RenderingHandler* rendering = deps_.view ? deps_.view->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

void SculptHandler::requestFrame()
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(mesh::RenderRequestedEvent{});
    }
}

// Tells the user why nothing happens, in a hint over the view, since a refused stroke leaves no
// other trace.
void SculptHandler::refuseStroke(const char* reasonKey)
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::OverlayHintRequestedEvent{core::Lang::s(reasonKey).toStdString(), 4000});
    }
}

void SculptHandler::onStrokeStart(bool altHeld)
{
    // Closed until every check has passed: after any early return below, mouse moves and the
    // stroke end find no open stroke and do nothing.
    strokeOpen_ = false;
    moved_ = false;
    sculpt::Brush* brush = activeBrushOrNull();
    if (!brush) {
        return;
    }
    // Every stroke is recorded: a stroke the history cannot take would change the mesh behind
    // the history's back, so it is refused before it touches anything.
    if (deps_.commandManager && deps_.commandManager->isBusy()) {
        refuseStroke("sculpt_stroke_refused_busy");
        return;
    }
    const auto start = Clock::now();
    // The command runs before the first dab, while the mesh and the brush are still in their state
    // before the stroke. The number of regions at this moment tells it which ones the stroke adds.
    if (deps_.commandManager) {
        auto command = std::make_unique<SculptPaintCommand>(
            deps_.meshModule, deps_.sceneView, brush, static_cast<int>(brush->regions.size()), this, deps_.eventBus);
        // The history can still refuse at this point. Painter and smoother have not been started
        // yet, so there is nothing to take back.
        if (!deps_.commandManager->executeCommand(std::move(command))) {
            refuseStroke("sculpt_stroke_refused_busy");
            return;
        }
    }
    painter_.beginStroke(brush);
    smoothing_.beginStroke(brush);
    // Taken once at the start: pressing or releasing Alt in mid-stroke does not change what the
    // stroke does.
    altStroke_ = altHeld;
    strokeOpen_ = true;
    if (vtkRenderer* target = renderer()) {
        mesh::InteractiveRenderThrottle::instance().beginInteraction(target);
    }
    if (sculptFrameTraceEnabled()) {
        std::fprintf(stderr, "[SculptTrace] stroke başı (undo snapshot): %.1f ms\n", millisecondsSince(start));
        std::fflush(stderr);
    }
}

void SculptHandler::onMouseMove(double x, double y)
{
    if (!strokeOpen_) {
        return;
    }
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    // The distance is the sum of both axes: from (100, 100) to (101, 102) it is 3 pixels. The
    // first move of a stroke has no predecessor and passes, and skipped moves leave the last
    // position alone, so slow movements add up until they count.
    if (moved_ && std::abs(ix - lastX_) + std::abs(iy - lastY_) < kMinimumMovePixels) {
        return;
    }
    lastX_ = ix;
    lastY_ = iy;
    moved_ = true;

    const bool tracing = sculptFrameTraceEnabled();
    auto start = Clock::now();
    refreshMesh();
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    vtkRenderer* target = renderer();
    if (!handler || !mesh_ || !target) {
        return;
    }
    const mesh::MeshPickResult pick = handler->pickPointOnMesh(mesh_, ix, iy, target);
    const double pickMs = millisecondsSince(start);
    // Off the surface there is nothing to paint, but the stroke stays open and goes on when the
    // pointer returns to the mesh.
    if (!pick.hit) {
        if (tracing) {
            SculptFrameStats::instance().addMiss();
        }
        return;
    }
    sculpt::Brush* brush = activeBrushOrNull();
    if (!brush) {
        return;
    }
    start = Clock::now();
    switch (brush->type) {
    case sculpt::Brush::Raise:
    case sculpt::Brush::Carve:
        // With Alt the dab softens paint instead of laying it down, for raising and carving alike.
        if (altStroke_) {
            painter_.softenDab(mesh_, brush, pick.position);
        } else {
            painter_.paintDab(mesh_, brush, pick.position);
        }
        break;
    case sculpt::Brush::Smooth: {
        // A smoothing dab moves a few vertices by a fraction of an edge: the pick index stays
        // good enough for the next dab, so it is not rebuilt over the whole surface each time.
        vtkPolyData* polyData = mesh_->polyData;
        // Asked before the dab, because moving the vertices makes the index look outdated. Only an
        // index that fitted until now may be declared current again.
        const bool pickIndexCurrent = handler->hasPickLocatorFor(polyData);
        smoothing_.smoothDab(mesh_, brush, pick.position);
        if (pickIndexCurrent) {
            handler->adoptPickLocator(polyData, handler->pickLocator());
        }
        if (mesh_->mapper) {
            mesh_->mapper->Update();
        }
        break;
    }
    default:
        // Leaves before the frame and the trace, since no dab was made.
        return;
    }
    const double paintMs = millisecondsSince(start);
    start = Clock::now();
    // Asks for the frame through the throttle; the time this call takes is what the trace reports
    // as render time.
    mesh::InteractiveRenderThrottle::instance().beginInteractionOn(target->GetRenderWindow(), target);
    if (tracing) {
        SculptFrameStats::instance().addDab(pickMs, paintMs, millisecondsSince(start));
    }
}

void SculptHandler::onStrokeEnd()
{
    if (!strokeOpen_) {
        return;
    }
    strokeOpen_ = false;
    // Kept in a local because the member is reset for the next stroke before the value is used
    // below.
    const bool moved = moved_;
    moved_ = false;
    sculpt::Brush* brush = activeBrushOrNull();
    painter_.endStroke(brush);
    smoothing_.endStroke(brush);
    endStrokeRecord();
    vtkRenderer* target = renderer();
    mesh::InteractiveRenderThrottle::instance().endInteraction(target, target ? target->GetRenderWindow() : nullptr);
    // A click without movement painted nothing, so there is no region to commit and no applied
    // stroke to announce. Painter, smoother, history entry and throttle have been closed by then
    // all the same.
    if (!moved) {
        return;
    }
    refreshMesh();
    if (mesh_ && brush) {
        // Moves the finished stroke's paint into the brush's regions, which execute() later
        // reshapes from.
        painter_.commitRegion(mesh_, brush);
    }
    if (deps_.eventBus) {
        deps_.eventBus->publish(mesh::SculptStrokeAppliedEvent{});
    }
}

void SculptHandler::endStrokeRecord()
{
    // The stroke's command is the newest entry unless something else was recorded meanwhile;
    // an older stroke is over already and ignores the call.
    if (!deps_.commandManager || deps_.commandManager->undoStack().empty()) {
        return;
    }
    // The cast gives null when the newest entry is another kind of command, and that entry is left
    // alone.
    if (auto* stroke = dynamic_cast<SculptPaintCommand*>(deps_.commandManager->undoStack().back().get())) {
        stroke->endStroke();
    }
}

void SculptHandler::onTargetMeshChanged()
{
    refreshMesh();
    // An inactive tool only takes note of the new mesh; display and index follow in activate().
    if (active_) {
        updatePaintDisplay();
        scheduleIndexRebuild();
    }
}

void SculptHandler::onNewMeshLoaded()
{
    refreshMesh();
    // Destroys the brushes that older history entries may still point to; they have to ask
    // ownsBrush() before using one.
    brushes_.clear();
    initDefaultBrushes();
    // A new scan starts with its one default brush active; an index left from the old brush
    // list would make every stroke do nothing.
    activeBrush = 0;
}

void SculptHandler::activate()
{
    active_ = true;
    refreshMesh();
    if (brushes_.empty()) {
        return;
    }
    updatePaintDisplay();
    requestFrame();
    // Called directly, not through the delay, so the index build starts as soon as the tool opens.
    // It returns at once if the index still fits.
    rebuildIndexIfNeeded();
}

void SculptHandler::deactivate()
{
    active_ = false;
    refreshMesh();
    sculpt::Brush* brush = activeBrushOrNull();
    if (strokeOpen_) {
        strokeOpen_ = false;
        moved_ = false;
    }
    // Both are told the stroke is over whether or not one was open, and then the display is drawn
    // without an active brush.
    painter_.endStroke(brush);
    smoothing_.endStroke(brush);
    painter_.show(mesh_, brushes_, -1);
    requestFrame();
}

// Applies the active brush's regions to the mesh through the product's strategy. Each failed check
// leaves the mesh as it was, including a strategy that returns no surface or an empty one.
void SculptHandler::execute()
{
    refreshMesh();
    sculpt::Brush* brush = activeBrushOrNull();
    if (!mesh_ || !brush) {
        return;
    }
    // Comes before the test for empty regions, so that paint not yet committed is counted too.
    painter_.commitRegion(mesh_, brush);
    vtkPolyData* polyData = mesh_->polyData;
    if (brush->regions.empty() || !polyData || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    if (!strategy_) {
        strategy_ = sculpt::makeSculptingStrategy(0);
    }
    vtkSmartPointer<vtkPolyData> reshaped = strategy_->apply(polyData, *brush);
    if (!reshaped || reshaped->GetNumberOfPoints() == 0) {
        return;
    }
    // Copied into the existing object instead of replacing it, so that holders of the pointer see
    // the new shape.
    polyData->DeepCopy(reshaped);
    polyData->Modified();
    if (polyData->GetPoints()) {
        // Moves the points' time forward, so an index build still running for the old shape no
        // longer passes indexFits().
        polyData->GetPoints()->Modified();
    }
    if (mesh_->mapper) {
        mesh_->mapper->SetInputData(polyData);
        mesh_->mapper->Update();
    }
}

// Delays the rebuild until requests stop coming. With three calls in quick succession and tickets
// 5, 6 and 7, the first two timers find the counter at 7 and do nothing; only the third rebuilds.
void SculptHandler::scheduleIndexRebuild()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    const std::int64_t ticket = ++debounceCounter_;
    std::weak_ptr<Sentinel> weak = sentinel_;
    QTimer::singleShot(kDebounceMs, app, [this, weak, ticket]() {
        const auto sentinel = weak.lock();
        // The timer belongs to the application, not to this handler, so it can fire after the
        // handler is gone. The sentinel must be tested before any member is read.
        if (sentinel && sentinel->alive.load() && debounceCounter_ == ticket) {
            rebuildIndexIfNeeded();
        }
    });
}

// True only when painter, smoother and mesh handler all have their index for this surface; if one
// is missing, the whole set is built again.
bool SculptHandler::indexReadyFor(vtkPolyData* polyData) const
{
    if (!polyData) {
        return false;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    return n > 0 && painter_.hasLocatorFor(polyData) && smoothing_.hasTopologyFor(polyData, n) && handler &&
           handler->hasPickLocatorFor(polyData);
}

void SculptHandler::rebuildIndexIfNeeded()
{
    // Only one build runs at a time. The request is put off by the usual delay and comes back here
    // until the running build has finished.
    if (indexInFlight_) {
        scheduleIndexRebuild();
        return;
    }
    // Dropped without a new timer while busy, because setBusy(false) schedules the rebuild itself.
    if (busy_ || !QCoreApplication::instance()) {
        return;
    }
    refreshMesh();
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    vtkPolyData* polyData = mesh_ ? mesh_->polyData.GetPointer() : nullptr;
    if (!handler || !polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0) {
        return;
    }
    if (indexReadyFor(polyData)) {
        return;
    }
    const vtkIdType n = polyData->GetNumberOfPoints();
    // Cells and links are built here, on the GUI thread, because the brushes read them from the
    // displayed surface; the worker only reads its own snapshot.
    polyData->BuildLinks();
    // These five values describe the surface at the moment of the snapshot; indexFits() compares
    // them with the displayed surface when the result comes back.
    indexSurface_ = polyData;
    indexPointsData_ = pointsDataOf(polyData);
    indexPointsTime_ = pointsTimeOf(polyData);
    indexPolysTime_ = polysTimeOf(polyData);
    indexPointCount_ = n;

    indexInFlight_ = true;
    if (deps_.eventBus) {
        deps_.eventBus->publish(core::BackgroundTaskStartedEvent{core::Lang::s("sculpt_index_busy").toStdString()});
    }
    // A result is accepted only if it carries the newest number, so one from an earlier build
    // cannot be installed.
    const std::int64_t generation = ++sentinel_->generation;
    std::weak_ptr<Sentinel> weak = sentinel_;
    // Chosen here and captured by value, so the worker need not read deps_ through the handler.
    auto build = deps_.buildIndex ? deps_.buildIndex : buildSculptSearchIndex;
    // The snapshot is the task's alone and the index comes back alone: VTK frees a polydata
    // twice when its last two references are released on two threads at once.
    QThreadPool::globalInstance()->start([this, weak, generation, build, snapshot = sculptIndexSnapshot(polyData),
                                          n]() mutable {
        auto index = std::make_shared<SculptSearchIndex>();
        bool built = true;
        try {
            *index = build(snapshot, n);
        } catch (...) {
            // An exception must not leave the pool's thread. It becomes a failed build, which
            // still has to be reported so that the in-flight flag is cleared.
            built = false;
        }
        snapshot = nullptr;
        if (built && sculptFrameTraceEnabled()) {
            std::fprintf(stderr,
                         "[SculptTrace] indeks kuruldu (%lld nokta): nokta %.0f ms, hücre %.0f ms, topoloji %.0f ms\n",
                         static_cast<long long>(n), index->pointMs, index->cellMs, index->topologyMs);
            std::fflush(stderr);
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        // Queued to the application object, so the closure runs on the GUI thread. Until then the
        // worker only carries `this` along without using it.
        QMetaObject::invokeMethod(
            app,
            [this, weak, generation, index = std::move(index), built]() {
                const auto sentinel = weak.lock();
                if (!sentinel || !sentinel->alive.load() || sentinel->generation.load() != generation) {
                    return;
                }
                if (built) {
                    installIndex(generation, *index);
                } else {
                    finishIndexBuild(false);
                }
            },
            Qt::QueuedConnection);
    });
}

// Fetches the mesh anew instead of trusting mesh_, and compares object, point count, coordinate
// array and both times. If points were moved and marked as modified during the build, the time
// differs and the index is turned down.
bool SculptHandler::indexFits() const
{
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    const mesh::Mesh* current = handler ? handler->getMesh("default") : nullptr;
    vtkPolyData* polyData = current ? current->polyData.GetPointer() : nullptr;
    return polyData && polyData == indexSurface_ && polyData->GetNumberOfPoints() == indexPointCount_ &&
           pointsDataOf(polyData) == indexPointsData_ && pointsTimeOf(polyData) == indexPointsTime_ &&
           polysTimeOf(polyData) == indexPolysTime_;
}

void SculptHandler::installIndex(std::int64_t, const SculptSearchIndex& index)
{
    if (indexFits()) {
        // No null checks are needed here: indexFits() has just reached the surface through this
        // same module and handler.
        mesh::MeshHandler* handler = deps_.meshModule->meshHandler();
        vtkPolyData* polyData = indexSurface_;
        painter_.adoptLocator(polyData, index.pointLocator);
        // Painter and smoother share one point locator; the cell locator serves picking alone.
        smoothing_.adoptLocator(polyData, index.pointLocator, indexPointCount_);
        handler->adoptPickLocator(polyData, index.cellLocator);
        if (index.topology) {
            // The topology was built from the snapshot and has to name the displayed surface
            // before the smoother takes it over.
            index.topology->polyData = polyData;
            smoothing_.adoptTopology(index.topology);
        }
    } else if (active_) {
        // The surface changed during the build, so a new one is planned. The timer fires only
        // after finishIndexBuild() below has cleared the in-flight flag.
        scheduleIndexRebuild();
    }
    // Reported as a success even when the index did not fit, since the task itself ran to its end.
    finishIndexBuild(true);
}

// Answers the started event of rebuildIndexIfNeeded(). The flag is cleared before publishing, so a
// listener that asks for a rebuild at once is not put off.
void SculptHandler::finishIndexBuild(bool succeeded)
{
    indexInFlight_ = false;
    if (deps_.eventBus) {
        deps_.eventBus->publish(core::BackgroundTaskFinishedEvent{succeeded});
    }
}

} // namespace fendral::tools
