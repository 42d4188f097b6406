/*
 * Keeps the pictures and slice rows of the working scan in members and moves them between the
 * event bus, the 3D view and the upload orchestrator. subscribeEvents wires the requests up, and
 * until it has run no event reaches the handler. Captures fill capturedPhotos_, while staged
 * photos and slicer rows arrive by event; the save dialog, the report and the automatic saves all
 * read that shared state. Uploads end in startUpload, which turns the storage's answer back into
 * bus events. Delayed work runs on timers owned by the 3D view, whose actions point back at this
 * handler.
 */
#include "tools/head/CranialCaptureHandler.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "tools/head/CranialViewCapture.h"
#include "tutorial/TutorialEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <QCoreApplication>
#include <QTimer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkProp.h>

namespace fendral::tools {

namespace {

const char* const kTutorialSaveStep = "hsc.cranial_capture.save";

} // namespace

// viewContext_ is read from deps_ and not from the moved parameter, which relies on deps_ being
// declared before it in the class.
CranialCaptureHandler::CranialCaptureHandler(CranialCaptureDeps deps)
    : deps_(std::move(deps))
    , viewContext_(deps_.viewContext)
{ }

// The timers belong to the view and may outlive this handler, while their actions capture this, so
// they are deleted here. If the view went first, the QPointers are null and delete does nothing.
CranialCaptureHandler::~CranialCaptureHandler()
{
    delete sliceRowsSaveTimer_.data();
    delete tutorialDialogTimer_.data();
}

void CranialCaptureHandler::subscribeEvents()
{
    // Cleared before the bus is tested, so a second call does not handle a request twice, and a
    // null bus leaves no subscription behind.
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus)
        return;
    const auto workspace = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(
        bus, bus->subscribe<core::CranialPhotoCaptureRequestedEvent>(
                 [this](core::CranialPhotoCaptureRequestedEvent& e) { capture(e.key, e.retake); }, workspace));
    subscriptions_.add(
        bus, bus->subscribe<core::CranialCameraPresetRequestedEvent>(
                 [this](core::CranialCameraPresetRequestedEvent& e) { applyCameraPreset(e.key); }, workspace));
    subscriptions_.add(bus, bus->subscribe<core::CranialSaveDialogRequestedEvent>(
                                [this](core::CranialSaveDialogRequestedEvent&) { openSaveDialog(); }, workspace));
    subscriptions_.add(bus,
                       bus->subscribe<core::CranialUploadStartRequestedEvent>(
                           [this](core::CranialUploadStartRequestedEvent& e) { handleUploadStart(e); }, workspace));
    subscriptions_.add(bus, bus->subscribe<core::CranialSinglePdfExportRequestedEvent>(
                                [this](core::CranialSinglePdfExportRequestedEvent&) {
                                    deps_.bus->publish(core::CranialSinglePdfFlowRequestedEvent{
                                        capturedPhotos_, manualPhotos_, sliceRows_});
                                },
                                workspace));
    subscriptions_.add(
        bus, bus->subscribe<core::CranialManualPhotosStagedEvent>(
                 [this](core::CranialManualPhotosStagedEvent& e) { manualPhotos_ = e.manualPhotos; }, workspace));
    subscriptions_.add(bus,
                       bus->subscribe<core::CranialAccumulatedSlicesUpdatedEvent>(
                           [this](core::CranialAccumulatedSlicesUpdatedEvent& e) { sliceRows_ = e.rows; }, workspace));
    subscriptions_.add(bus, bus->subscribe<mesh::HeadSlicerSlicesReadyEvent>(
                                [this](mesh::HeadSlicerSlicesReadyEvent& e) {
                                    // A result replaces the rows instead of adding to them. The
                                    // save is put off by restarting its timer: with a delay of
                                    // 2500 ms, results at 0 ms and 1000 ms give one save at about
                                    // 3500 ms, with the rows of the second.
                                    sliceRows_.clear();
                                    for (const core::HeadSlicerSliceRow& row : e.slices)
                                        sliceRows_.append(row);
                                    restartAfter(sliceRowsSaveTimer_, deps_.autoSaveDelayMs,
                                                 [this]() { autoSaveSliceRows(); });
                                },
                                workspace));
    subscriptions_.add(bus, bus->subscribe<workspace::CranialAutoSaveRequestedEvent>(
                                [this](workspace::CranialAutoSaveRequestedEvent&) { triggerAutoSave(); }, workspace));
    // The rendered views show the mesh that was loaded before, so they are dropped when a new
    // default mesh arrives.
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                                [this](mesh::DefaultMeshLoadedEvent&) { capturedPhotos_.clear(); }, workspace));
    subscriptions_.add(bus, bus->subscribe<core::CranialCustomSliceConfigureRequestedEvent>(
                                [this](core::CranialCustomSliceConfigureRequestedEvent&) {
                                    if (vtkPolyData* polyData = defaultPolyData(); polyData && deps_.view)
                                        deps_.view->setStandardTopView(polyData);
                                },
                                workspace));
    subscriptions_.add(bus, bus->subscribe<tutorial::TutorialStepActivatedEvent>(
                                [this](tutorial::TutorialStepActivatedEvent& e) {
                                    if (e.step == kTutorialSaveStep)
                                        restartAfter(tutorialDialogTimer_, deps_.tutorialSaveDialogDelayMs,
                                                     [this]() { openSaveDialog(); });
                                },
                                workspace));
}

// On a null return *actor is left as it was, so callers set it to null beforehand. A non-null
// return says nothing about the actor, which is passed on as the mesh holds it.
vtkPolyData* CranialCaptureHandler::defaultPolyData(vtkActor** actor) const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    if (!mesh || !mesh->polyData)
        return nullptr;
    if (actor)
        *actor = mesh->actor;
    return mesh->polyData;
}

void CranialCaptureHandler::applyCameraPreset(const QString& key)
{
    if (vtkPolyData* polyData = defaultPolyData(); polyData && deps_.view)
        deps_.view->applyNamedCameraView(polyData, key);
}

void CranialCaptureHandler::capture(const QString& key, bool retake)
{
    vtkActor* actor = nullptr;
    vtkPolyData* polyData = defaultPolyData(&actor);
    if (!polyData || !deps_.view)
        return;

    // The named view moves the active camera itself, so its state is copied by value; keeping only
    // the pointer would save nothing. A retake skips the named view and pictures the scene as the
    // user has framed it.
    vtkNew<vtkCamera> userCamera;
    bool cameraSaved = false;
    if (vtkCamera* active = deps_.view->activeCamera()) {
        userCamera->DeepCopy(active);
        cameraSaved = true;
    }
    if (!retake)
        deps_.view->applyNamedCameraView(polyData, key);

    std::vector<vtkSmartPointer<vtkProp>> extraProps;
    // Slice pictures need the slicer's actors as well as the head. The match is on the prefix and
    // case-sensitive, so "slice3" gets them while "front" or "Slice3" is rendered with the mesh
    // alone.
    if (key.startsWith(QLatin1String("slice"), Qt::CaseSensitive) && deps_.sliceActors)
        extraProps = deps_.sliceActors();
    const QImage image = deps_.view->captureViewportImage(actor, extraProps);

    // Restoring comes before the null test below, so a failed picture still gives the user's
    // camera back. The active camera is asked for again instead of reusing the earlier pointer.
    if (cameraSaved) {
        if (vtkCamera* active = deps_.view->activeCamera())
            active->DeepCopy(userCamera);
        deps_.view->render();
    }
    if (image.isNull())
        return;
    // Inserting under an existing key replaces the picture, so taking "front" twice leaves one
    // entry. The map is updated before both events, so a subscriber that reads capturedPhotos()
    // already finds the new picture; the first event carries that picture, the second the whole
    // map.
    capturedPhotos_.insert(key, image);
    deps_.bus->publish(core::CranialPhotoCapturedEvent{key, image});
    deps_.bus->publish(core::CranialPhotosSyncEvent{capturedPhotos_});
}

void CranialCaptureHandler::openSaveDialog()
{
    // The event takes its copies before the manual photos are cleared. Clearing before publishing
    // also means that photos staged while the event is being handled are not wiped afterwards.
    core::CranialSaveToServerDialogShowEvent event{capturedPhotos_, sliceRows_, manualPhotos_};
    // The manual photos go to this one dialog; the page stages them again for the next.
    manualPhotos_.clear();
    deps_.bus->publish(std::move(event));
}

// Uploads what the event carries and not the handler's own maps, so a selection made by the sender
// is respected. Without an uploadContext function the file name is simply empty.
void CranialCaptureHandler::handleUploadStart(const core::CranialUploadStartRequestedEvent& event)
{
    const CranialUploadContext context = deps_.uploadContext ? deps_.uploadContext() : CranialUploadContext{};
    startUpload(event.photos, event.manualPhotos, event.sliceRows, context, true);
}

void CranialCaptureHandler::triggerAutoSave()
{
    // The context is fetched at the time of the save and not kept, so the upload goes under the
    // file name and smoothing state that hold now.
    const CranialUploadContext context = deps_.uploadContext ? deps_.uploadContext() : CranialUploadContext{};
    if (context.fileName().empty())
        return;
    if (capturedPhotos_.isEmpty() && sliceRows_.isEmpty() && manualPhotos_.isEmpty())
        return;
    startUpload(capturedPhotos_, manualPhotos_, sliceRows_, context, true);
}

void CranialCaptureHandler::autoSaveSliceRows()
{
    const CranialUploadContext context = deps_.uploadContext ? deps_.uploadContext() : CranialUploadContext{};
    if (context.fileName().empty() || sliceRows_.isEmpty())
        return;
    // No image goes with it, so none may be reported saved.
    startUpload({}, {}, sliceRows_, context, false);
}

// A single-shot timer turns inactive once it fires, and the pointer is null before the first
// request and after the view is destroyed; each of these reads as nothing pending.
bool CranialCaptureHandler::sliceRowsSavePending() const
{
    return sliceRowsSaveTimer_ && sliceRowsSaveTimer_->isActive();
}

bool CranialCaptureHandler::tutorialDialogPending() const
{
    return tutorialDialogTimer_ && tutorialDialogTimer_->isActive();
}

void CranialCaptureHandler::startUpload(core::CranialPhotoMap photos, core::CranialPhotoMap manualPhotos,
                                        QList<core::HeadSlicerSliceRow> rows, const CranialUploadContext& context,
                                        bool reportImagesSaved)
{
    if (!deps_.bus)
        return;
    core::EventBus* bus = deps_.bus;
    // Both callbacks capture the bus and not this, so an answer arriving after the handler is
    // destroyed does not touch it. The bus itself has to outlive the answer, and nothing is
    // published once the application is closing down.
    const auto onStatus = [bus](const QString& key, bool saved) {
        if (!QCoreApplication::closingDown())
            bus->publish(core::CranialImageSaveStatusEvent{key, saved});
    };
    // Left empty for a save of slice rows alone; the orchestrator tests it before calling, so no
    // message that all images are saved goes out.
    CranialUploadOrchestrator::AllSavedCallback onAllSaved;
    if (reportImagesSaved) {
        onAllSaved = [bus]() {
            if (!QCoreApplication::closingDown())
                bus->publish(core::CranialAllImagesSavedEvent{});
        };
    }
    uploads_.run(*bus, std::move(photos), std::move(manualPhotos), std::move(rows), context.fileName(),
                 context.meshUploadId, context.smoothingApplied, onStatus, onAllSaved);
}

void CranialCaptureHandler::restartAfter(QPointer<QTimer>& timer, int delayMs, std::function<void()> action)
{
    if (!viewContext_)
        return;
    if (!timer) {
        timer = new QTimer(viewContext_.data());
        timer->setSingleShot(true);
    }
    // The old action has to be disconnected first, because connections add up: after three
    // requests one timeout would run three actions. start() on a running timer begins the full
    // delay again.
    timer->disconnect();
    QObject::connect(timer.data(), &QTimer::timeout, timer.data(), std::move(action));
    timer->start(delayMs);
}

} // namespace fendral::tools
