/*
 * Turns flatten requests from the event bus into one background task at a time and publishes its
 * outcome. A generate request claims busy_, copies the shell on the calling thread and starts the
 * task, which posts progress and its result back through the dispatcher. The posted result
 * releases busy_ and updates lastImage_, the image a save request writes. cancel_ is shared with
 * the running task, while alive_ is shared with posted callbacks because these can run after the
 * handler is gone.
 */
#include "tools/shellfeatures/flatten/HsdFlattenHandler.h"

#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/shellfeatures/UnwrapSolver.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/flatten/FlattenPattern.h"
#include "workspace/WorkspaceEvents.h"

#include <QSaveFile>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <exception>
#include <functional>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

// Outcomes decided in this handler; a status key set by the pipeline is passed on unchanged.
constexpr const char* kFlattenNoMeshKey = "hsd_flatten_err_no_mesh";
constexpr const char* kFlattenNothingKey = "hsd_flatten_err_nothing";
constexpr const char* kFlattenSavedKey = "hsd_flatten_status_saved";
constexpr const char* kFlattenSaveFailedKey = "hsd_flatten_err_save";
constexpr const char* kFlattenTaskFailedKey = "hsd_flatten_err_render";

// The helmet's shell the validate step measures and the export writes, when one is made;
// otherwise the working mesh (a rail helmet before its measurement, another product's shell).
mesh::Mesh* shellToFlatten(mesh::MeshHandler* meshes)
{
    if (!meshes)
        return nullptr;
    mesh::Mesh* shell = meshes->getMesh("helmetShell");
    // A registered shell without cells counts as absent. The fallback mesh is returned unchecked,
    // so the caller tests it for null and for cells.
    if (shell && shell->polyData && shell->polyData->GetNumberOfCells() > 0)
        return shell;
    return meshes->getMesh("default");
}

} // namespace

HsdFlattenHandler::HsdFlattenHandler(HsdFlattenHandlerDeps deps)
    : deps_(deps)
{ }

HsdFlattenHandler::~HsdFlattenHandler()
{
    // The order matters: callbacks already queued must see alive_ as false, and the cancel flag
    // must be up before the wait, or the wait would last for the whole unroll. The task uses
    // cancel_ through this, so members may not be destroyed before it ends.
    alive_->store(false);
    cancel_.store(true);
    waitForTask();
}

void HsdFlattenHandler::waitForTask()
{
    if (runningTask_.valid())
        runningTask_.wait();
}

void HsdFlattenHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus)
        return;
    subscribed_ = true;
    // The tag argument is a null pointer that is never read; only its type matters, because it
    // tells the lambda which event to subscribe to.
    auto listen = [this](auto handler, auto* tag) {
        using Event = std::remove_pointer_t<decltype(tag)>;
        subscriptions_.add(deps_.bus, deps_.bus->subscribe<Event>(std::function<void(Event&)>(std::move(handler)),
                                                                  core::SubscriptionLifetime::Workspace));
    };
    listen([this](HsdFlattenGenerateRequestedEvent& e) { onGenerate(e); },
           static_cast<HsdFlattenGenerateRequestedEvent*>(nullptr));
    listen([this](HsdFlattenSaveRequestedEvent& e) { onSave(e); }, static_cast<HsdFlattenSaveRequestedEvent*>(nullptr));
    listen(
        [this](HsdFlattenCancelRequestedEvent&) {
            if (busy_.load())
                cancel_.store(true);
        },
        static_cast<HsdFlattenCancelRequestedEvent*>(nullptr));
    listen(
        [this](workspace::WorkspaceTeardownEvent&) {
            cancel_.store(true);
            lastImage_ = QImage();
        },
        static_cast<workspace::WorkspaceTeardownEvent*>(nullptr));
}

void HsdFlattenHandler::onGenerate(const HsdFlattenGenerateRequestedEvent& request)
{
    if (!deps_.bus || !deps_.dispatcher)
        return;
    bool idle = false;
    // Claims the handler in one atomic step. busy_ stays true until onPatternBuilt has run, not
    // just until the task ends, so a finished result still waiting in the dispatcher also blocks a
    // new run.
    if (!busy_.compare_exchange_strong(idle, true))
        return;
    // Must come after busy_ is claimed: clearing it for a request that is then dropped would undo
    // a cancel meant for the running task.
    cancel_.store(false);

    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = shellToFlatten(meshes);
    if (!working || !working->polyData || working->polyData->GetNumberOfCells() == 0) {
        busy_.store(false);
        HsdFlattenReadyEvent failed;
        failed.statusKey = kFlattenNoMeshKey;
        deps_.bus->publish(failed);
        return;
    }
    deps_.bus->publish(HsdFlattenStartedEvent{});
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The task works on this private copy, so the registered mesh can be changed or replaced while
    // the unroll runs.
    copy->DeepCopy(working->polyData);
    // A result is posted just before its task returns, so busy_ can already be free while that
    // task is still finishing. Waiting here ends it before its future is replaced.
    waitForTask();

    FlattenPatternRequest fields;
    fields.marginMm = request.marginMm;
    fields.lineWidthMm = request.lineWidthMm;
    fields.contourSmoothMm = request.contourSmoothMm;
    fields.unwrapIterations = request.unwrapIterations;
    fields.captionFormat = request.captionFormat;
    fields.captionFormatOneHole = request.captionFormatOneHole;
    // The piece counts are read here, before the task starts, so the worker never touches the
    // session. Without a session both stay 0, which means a shell of one piece.
    if (const helmet::session::DesignSession* session = deps_.design ? deps_.design() : nullptr) {
        const helmet::session::DesignSnapshot design = session->snapshot();
        fields.wallPieces = design.mainParts;
        fields.lockPieces = design.lockParts;
    }
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    runningTask_ = std::async(std::launch::async, [this, alive, dispatcher, copy, fields]() {
        // Each percent goes to the GUI thread once; the dispatcher keeps the order, so every
        // progress event comes before the result.
        const auto progress = [this, alive, dispatcher](int percent) {
            // alive is tested first because the other conditions read members through this, which
            // is valid only while the handler exists.
            dispatcher->post([this, alive, percent]() {
                if (alive->load() && busy_.load() && deps_.bus)
                    deps_.bus->publish(HsdFlattenProgressEvent{percent});
            });
        };
        FlattenPatternResult result;
        try {
            result = buildFlattenPattern(copy, fields, &cancel_, progress);
        } catch (const std::exception&) {
            // A result is posted after an exception too; otherwise busy_ would stay true and later
            // generate requests would be dropped.
            result = FlattenPatternResult{};
            result.statusKey = kFlattenTaskFailedKey;
        }
        dispatcher->post([this, alive, result]() {
            if (alive->load())
                onPatternBuilt(result);
        });
    });
}

void HsdFlattenHandler::onPatternBuilt(const FlattenPatternResult& result)
{
    busy_.store(false);
    // A cancelled run leaves the template of the run before it; a failed one leaves none.
    if (result.ok)
        lastImage_ = result.image;
    else if (result.statusKey != shellfeatures::kFlattenCancelledKey)
        lastImage_ = QImage();
    HsdFlattenReadyEvent ready;
    ready.ok = result.ok;
    if (result.ok) {
        ready.preview = result.preview;
        ready.widthMm = result.widthMm;
        ready.heightMm = result.heightMm;
        ready.meanDistortionPercent = result.meanDistortionPercent;
        ready.peakDistortionPercent = result.peakDistortionPercent;
        ready.holeCount = result.holeCount;
    }
    ready.statusKey = result.statusKey;
    // Copied for failures as well, since the refusal about separate pieces needs this count for
    // its text.
    ready.shellPieces = result.shellPieces;
    if (deps_.bus)
        deps_.bus->publish(ready);
}

void HsdFlattenHandler::onSave(const HsdFlattenSaveRequestedEvent& request)
{
    if (!deps_.bus)
        return;
    HsdFlattenSavedEvent saved;
    saved.path = request.path;
    if (lastImage_.isNull()) {
        saved.statusKey = kFlattenNothingKey;
    } else {
        // Written beside the target and renamed into place, so a failed write never leaves
        // a truncated file over an earlier template.
        QSaveFile file(QString::fromStdString(request.path));
        // The chain stops at the first failure, so commit, which puts the file in place, is
        // reached only after the whole PNG has been written.
        saved.ok = file.open(QIODevice::WriteOnly) && lastImage_.save(&file, "PNG") && file.commit();
        saved.statusKey = saved.ok ? kFlattenSavedKey : kFlattenSaveFailedKey;
    }
    deps_.bus->publish(saved);
}

} // namespace fendral::tools::shellfeatures
