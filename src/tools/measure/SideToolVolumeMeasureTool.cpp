/*
 * Measures the volume and surface area of the working mesh inside a box, and shows the box outline
 * and the clipped region in the main view. Bus events and activation lead to measure(), which puts
 * the box and, where the mesh changed, a fresh snapshot into the mutex-guarded Job; a pool worker
 * drains it and posts results back to applyResult(). A generation counter lets applyResult() drop
 * results that a newer box or a deactivation has overtaken. A second, smaller tool loads vector
 * measurements from a mesh's field data when a file arrives.
 */
#include "tools/measure/SideToolVolumeMeasureTool.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/measure/VectorMeasurementData.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "mesh/SceneEvents.h"
#include "tools/MeshEditEvents.h"
#include "tools/measure/MeasureEvents.h"
#include "ui/measure/MeasurementEvents.h"
#include "viewport/ViewportEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkOutlineSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <mutex>

namespace fendral::tools {

namespace measure = geometry::measure;

// The box waiting to be measured and whether a worker is measuring; shared with the worker
// and its posted results, so both outlive the tool safely.
struct SideToolVolumeMeasureTool::Job {
    std::mutex mutex;
    // Cleared by the destructor under the mutex; the worker and its posted results check it before
    // going on, since it tells whether their tool pointer still points to a tool.
    bool alive = true;
    // True from the request for a worker until that worker finds nothing pending. Both change
    // under the mutex, so a box queued at that instant is either taken by the old worker or starts
    // a new one.
    bool running = false;
    bool hasPending = false;
    std::int64_t pendingGeneration = 0;
    measure::VolumeBox pendingBox{};
    // The deep copy that gets measured. It stays here between boxes, so moving the box over an
    // unchanged mesh copies nothing.
    vtkSmartPointer<vtkPolyData> snapshot;
};

SideToolVolumeMeasureTool::SideToolVolumeMeasureTool(MeasureToolDeps deps)
    : deps_(std::move(deps))
    , job_(std::make_shared<Job>())
{ }

SideToolVolumeMeasureTool::~SideToolVolumeMeasureTool()
{
    {
        // The worker is not waited for: it may finish its current box, then finds alive false and
        // stops, and a result already posted returns before it uses the tool.
        std::lock_guard<std::mutex> lock(job_->mutex);
        job_->alive = false;
        job_->hasPending = false;
    }
    removeActors();
    subscriptions_.clear();
}

void SideToolVolumeMeasureTool::registerEvents()
{
    core::EventBus* bus = deps_.eventBus;
    // A second call would subscribe each handler again and measure twice per event; without a bus
    // the flag stays unset.
    if (eventsRegistered_ || !bus) {
        return;
    }
    eventsRegistered_ = true;
    subscriptions_.add(
        bus, bus->subscribe<viewport::VolumeMeasureBoxChangedEvent>([this](viewport::VolumeMeasureBoxChangedEvent& e) {
            if (active_) {
                setBoxFractions({e.xMin, e.xMax, e.yMin, e.yMax, e.zMin, e.zMax});
            }
        }));
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>([this](mesh::DefaultMeshLoadedEvent&) {
        if (active_) {
            onMeshLoaded();
        }
    }));
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        if (active_) {
            onMeshReplaced();
        }
    }));
}

void SideToolVolumeMeasureTool::activate()
{
    // Set before measure(), because without a dispatcher the result is applied inside that call,
    // and applyResult() ignores an inactive tool.
    active_ = true;
    boxFractions_ = {0, 1, 0, 1, 0, 1};
    refreshBounds();
    ensureActors();
    measure();
}

void SideToolVolumeMeasureTool::deactivate()
{
    active_ = false;
    {
        std::lock_guard<std::mutex> lock(job_->mutex);
        job_->hasPending = false;
    }
    // A measurement in progress is not interrupted, so the counter moves on and its result no
    // longer matches, even if the tool is activated again before it arrives.
    ++generation_;
    removeActors();
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::VolumeMeasureClearedEvent{});
    }
    requestRender();
}

void SideToolVolumeMeasureTool::setBoxFractions(const std::array<double, 6>& fractions)
{
    boxFractions_ = fractions;
    measure();
}

void SideToolVolumeMeasureTool::onMeshLoaded()
{
    boxFractions_ = {0, 1, 0, 1, 0, 1};
    refreshBounds();
    measure();
}

void SideToolVolumeMeasureTool::onMeshReplaced()
{
    // The chosen fractions are kept, unlike after a load, so the box is placed anew within the new
    // bounds.
    refreshBounds();
    measure();
}

bool SideToolVolumeMeasureTool::refreshBounds()
{
    mesh::Mesh* mesh = deps_.workingMesh();
    // A missing or empty mesh gives no usable bounds; marking them invalid makes the next
    // measure() try again, and publish an invalid result if that fails too.
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0) {
        boundsValid_ = false;
        return false;
    }
    mesh->polyData->GetBounds(bounds_.data());
    boundsValid_ = true;
    return true;
}

// The actors get no mapper here: the outline receives one in measure(), the region in
// applyResult(). Without a renderer none is created, and those methods skip drawing for an absent
// actor.
void SideToolVolumeMeasureTool::ensureActors()
{
    vtkRenderer* renderer = deps_.mainRenderer();
    if (!renderer) {
        return;
    }
    if (!outlineActor_) {
        outlineActor_ = vtkSmartPointer<vtkActor>::New();
        outlineActor_->GetProperty()->SetColor(0.2, 0.65, 1.0);
        outlineActor_->GetProperty()->SetLineWidth(2.0f);
        outlineActor_->PickableOff();
        renderer->AddActor(outlineActor_);
    }
    if (!regionActor_) {
        regionActor_ = vtkSmartPointer<vtkActor>::New();
        regionActor_->GetProperty()->SetColor(0.2, 0.65, 1.0);
        regionActor_->GetProperty()->SetOpacity(1.0);
        regionActor_->PickableOff();
        renderer->AddActor(regionActor_);
    }
}

void SideToolVolumeMeasureTool::removeActors()
{
    if (vtkRenderer* renderer = deps_.mainRenderer()) {
        if (outlineActor_) {
            renderer->RemoveActor(outlineActor_);
        }
        if (regionActor_) {
            renderer->RemoveActor(regionActor_);
        }
    }
    // Dropped even when there is no renderer, so a later ensureActors() builds new ones and adds
    // them.
    outlineActor_ = nullptr;
    regionActor_ = nullptr;
}

void SideToolVolumeMeasureTool::publishInvalid()
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::VolumeMeasurementCalculatedEvent{0.0, 0.0, false});
    }
}

void SideToolVolumeMeasureTool::requestRender()
{
    if (deps_.eventBus) {
        deps_.eventBus->publish(mesh::RenderRequestedEvent{});
    }
}

bool SideToolVolumeMeasureTool::measuring() const
{
    std::lock_guard<std::mutex> lock(job_->mutex);
    // False means that no box is waiting or being measured; the last result may still be queued
    // for the main thread.
    return job_->running || job_->hasPending;
}

void SideToolVolumeMeasureTool::measure()
{
    if (!boundsValid_ && !refreshBounds()) {
        publishInvalid();
        return;
    }
    mesh::Mesh* mesh = deps_.workingMesh();
    vtkPolyData* live = mesh ? mesh->polyData.Get() : nullptr;
    if (!live) {
        publishInvalid();
        return;
    }
    const measure::VolumeBox box = measure::boxFromFractions(bounds_, boxFractions_);
    if (outlineActor_) {
        vtkNew<vtkOutlineSource> outline;
        outline->SetBounds(box[0], box[1], box[2], box[3], box[4], box[5]);
        outline->Update();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(outline->GetOutputPort());
        outlineActor_->SetMapper(mapper);
    }
    vtkSmartPointer<vtkPolyData> snapshot;
    // The copy is made here rather than on the worker, which therefore does not read a mesh that
    // is being edited. Holding a reference to the source keeps its address from being reused by
    // another mesh, so pointer and modification time together identify the copied state.
    if (live != snapshotSource_.Get() || live->GetMTime() != snapshotTime_) {
        snapshot = vtkSmartPointer<vtkPolyData>::New();
        snapshot->DeepCopy(live);
        snapshotSource_ = live;
        snapshotTime_ = live->GetMTime();
    }
    const std::int64_t generation = ++generation_;
    if (!deps_.dispatcher) {
        vtkSmartPointer<vtkPolyData> input = snapshot;
        // A null snapshot means the mesh is unchanged since the last copy, which the job still
        // holds.
        if (!input) {
            std::lock_guard<std::mutex> lock(job_->mutex);
            input = job_->snapshot;
        } else {
            std::lock_guard<std::mutex> lock(job_->mutex);
            job_->snapshot = input;
        }
        applyResult(generation, box, measure::measureBoxVolume(input, box));
        return;
    }
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(job_->mutex);
        if (snapshot) {
            job_->snapshot = std::move(snapshot);
        }
        // Overwrites a box that still waits. If boxes 2 and 3 arrive while 1 is being measured, 3
        // replaces 2; result 1 then fails the generation check and result 3 is shown.
        job_->pendingBox = box;
        job_->pendingGeneration = generation;
        job_->hasPending = true;
        if (!job_->running) {
            job_->running = true;
            start = true;
        }
    }
    requestRender();
    if (!start) {
        return;
    }
    std::shared_ptr<Job> job = job_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // The worker itself does not dereference the tool pointer, which may outlive the tool; it
    // passes it to the posted call, which checks alive first. The dispatcher is a plain pointer
    // and has to outlive the worker.
    QThreadPool::globalInstance()->start([job, dispatcher, this]() {
        for (;;) {
            measure::VolumeBox box{};
            std::int64_t generation = 0;
            vtkSmartPointer<vtkPolyData> input;
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (!job->hasPending || !job->alive) {
                    job->running = false;
                    return;
                }
                box = job->pendingBox;
                generation = job->pendingGeneration;
                input = job->snapshot;
                // Cleared before measuring, so a box that arrives meanwhile sets it again and the
                // loop takes another turn.
                job->hasPending = false;
            }
            measure::BoxVolumeResult result = measure::measureBoxVolume(input, box);
            {
                // Let go under the lock the GUI thread replaces the snapshot under, and hand
                // the result over alone: VTK frees a polydata twice when its last two
                // references are released on two threads at once.
                std::lock_guard<std::mutex> lock(job->mutex);
                input = nullptr;
            }
            dispatcher->post([job, this, generation, box, result = std::move(result)]() {
                {
                    // The lock ends before applyResult(), whose event handlers may call back into
                    // measure() or measuring(); those lock the same non-recursive mutex.
                    std::lock_guard<std::mutex> lock(job->mutex);
                    if (!job->alive) {
                        return;
                    }
                }
                applyResult(generation, box, result);
            });
        }
    });
}

void SideToolVolumeMeasureTool::applyResult(std::int64_t generation, const measure::VolumeBox& box,
                                            const measure::BoxVolumeResult& result)
{
    if (!active_ || generation != generation_) {
        return; // a newer box is on its way
    }
    (void)box;
    if (deps_.eventBus) {
        deps_.eventBus->publish(ui::VolumeMeasurementCalculatedEvent{result.volume, result.surfaceArea, result.valid});
    }
    if (regionActor_) {
        // A new mapper is set even without a clipped mesh, so the region of the previous box does
        // not stay on screen.
        vtkNew<vtkPolyDataMapper> mapper;
        if (result.clippedMesh) {
            mapper->SetInputData(result.clippedMesh);
        }
        // The region coincides with the mesh surface, and the negative offset draws it in front
        // instead of flickering. This first call is static and sets the mode for all mappers in
        // the process.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-4, -4);
        regionActor_->SetMapper(mapper);
    }
    requestRender();
}

// ---- vector measurement ----------------------------------------------------------------

VectorMeasurementHandler::VectorMeasurementHandler(MeasureToolDeps deps)
    : deps_(std::move(deps))
    , store_(std::make_unique<measure::VectorMeasurementData>())
{ }

// Defined here because the header only forward-declares VectorMeasurementData, and unique_ptr
// needs the complete type to delete it.
VectorMeasurementHandler::~VectorMeasurementHandler() = default;

void VectorMeasurementHandler::registerEvents()
{
    // Dropping the earlier subscriptions first lets this be called repeatedly without loading a
    // file twice.
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus,
                       bus->subscribe<UEFileLoadedEvent>([this](UEFileLoadedEvent& e) { onFileLoaded(e.meshName); }));
}

void VectorMeasurementHandler::onFileLoaded(const std::string& meshName)
{
    // Runs whether or not the tool is active. If the module, handler, mesh or its polydata is
    // missing, the store keeps what it had.
    mesh::MeshHandler* handler = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = handler ? handler->getMesh(meshName) : nullptr;
    if (mesh && mesh->polyData) {
        store_->loadFromFieldData(mesh->polyData);
    }
}

} // namespace fendral::tools
