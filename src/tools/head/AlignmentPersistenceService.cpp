/*
 * Saves the head alignment operations of the command history as JSON and replays such a list onto
 * the working mesh. Saving runs from exportList() to writeHistoryFile(), on request or when the
 * autosave timer fires. Replaying passes through refusal() first, then either executes the
 * operations one by one or applies one stored matrix; a stored history whose markers do not lie on
 * the mesh only gets its markers put back. All of this works on scene_, which must be filled
 * before a replay is accepted. The workspace name and import offset arrive by event and are read
 * when a stored history is loaded.
 */
#include "tools/head/AlignmentPersistenceService.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/i18n/Lang.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/head/MeshTransformInPlace.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/AlignmentSnapshots.h"
#include "mesh/commands/ApplyHeadAlignmentCommand.h"
#include "mesh/commands/BaselineAlignmentCommand.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "mesh/commands/PlaceHeadMarkerCommand.h"
#include "mesh/commands/RotateMeshCommand.h"
#include "mesh/commands/TranslateMeshCommand.h"
#include "tools/head/AlignmentHistory.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/VtkWidget.h"
#include "workspace/ImportAlignmentStrategy.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/WorkspaceEvents.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>

#include <cmath>
#include <limits>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

namespace {

// A missing or non-numeric member reads as 0.0, and so does a number stored as text. The replay
// paths run refusal() first, which reports such members, so the zero is a fallback and not a way
// to accept incomplete operations.
double member(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Element (r, c) goes to index 4 * r + c, so the translation of x, y and z ends up at 3, 7 and 11.
// The centring code in applyHistoryDirect() relies on this layout. The matrix must not be null.
head::Matrix4 toMatrix(vtkMatrix4x4* matrix)
{
    head::Matrix4 m{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[static_cast<std::size_t>(4 * r + c)] = matrix->GetElement(r, c);
        }
    }
    return m;
}

// Inverse of toMatrix(): DeepCopy reads the 16 numbers row by row too, so no transposition is
// needed.
vtkSmartPointer<vtkMatrix4x4> toVtk(const head::Matrix4& m)
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    matrix->DeepCopy(m.data());
    return matrix;
}

// A deep copy is needed for the before and after states: a shallow one would share its point array
// with the mesh, and later in-place motion would change the snapshot as well.
vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* polyData)
{
    if (polyData == nullptr) {
        return nullptr;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    return copy;
}

// Returns null when the module, its handler or the mesh is absent, so callers can ask before they
// know whether a scene is ready, and must test the result.
mesh::Mesh* workingMesh(mesh::IMeshModule* module)
{
    mesh::MeshHandler* handler = module != nullptr ? module->meshHandler() : nullptr;
    return handler != nullptr ? handler->getMesh("default") : nullptr;
}

} // namespace

namespace {
// Counted from the last request: with this value, operations at 0, 300 and 600 ms lead to one
// write at about 1100 ms.
constexpr int kAutoSaveDelayMs = 500;
} // namespace

AlignmentPersistenceService::AlignmentPersistenceService(QObject* parent)
    : QObject(parent)
{
    // Without single shot the timer would keep rewriting the file at every interval after one
    // operation.
    autoSaveTimer_.setSingleShot(true);
    autoSaveTimer_.setInterval(kAutoSaveDelayMs);
    connect(&autoSaveTimer_, &QTimer::timeout, this, &AlignmentPersistenceService::autoSave);
}

void AlignmentPersistenceService::setDependencies(core::CommandManager* commands, mesh::IMeshModule* meshModule,
                                                  viewport::VtkWidget* view, workspace::ToolContainer* tools,
                                                  workspace::ToolManager* toolManager)
{
    // A new Scene is built and swapped in whole, so no pointer or callback of the previous
    // workspace survives. The callbacks hold raw pointers, so this must be called again before a
    // replay once those objects are replaced.
    Scene scene;
    scene.commands = commands;
    scene.meshModule = meshModule;
    // Without a view, the scene and body preview stay null and the camera and render callbacks
    // stay empty, which is why the replays test the callbacks before calling them.
    if (view != nullptr) {
        scene.scene = view->sceneView();
        scene.bodyPreview = &view->bodyPreview();
        scene.resetCamera = [view]() { view->resetCameraToScene(); };
        scene.render = [view]() {
            if (mesh::ISceneView* sceneView = view->sceneView()) {
                sceneView->render();
            }
        };
    }
    // The tool is looked up at each call instead of being stored, so a replay gets the handler the
    // container holds at that moment, or null.
    scene.headAlignment = [tools]() {
        return tools != nullptr ? tools->getTool<HeadAlignmentHandler>(core::ToolHeadAlignment) : nullptr;
    };
    scene.activateHeadAlignment = [toolManager]() {
        if (toolManager != nullptr && toolManager->activeTool() != core::ToolHeadAlignment) {
            toolManager->setActiveTool(core::ToolHeadAlignment);
        }
    };
    scene_ = std::move(scene);
}

// The handlers capture this, so the service has to stay alive for as long as the bus can call
// them. A null bus leaves everything unsubscribed.
void AlignmentPersistenceService::subscribeToEvents(core::EventBus* bus)
{
    if (bus == nullptr) {
        return;
    }
    bus_ = bus;
    bus->subscribe<workspace::WorkspaceSelectedEvent>(
        [this](workspace::WorkspaceSelectedEvent& event) { workspaceName_ = event.name; });
    // restoreMarkersFromHistory() adds this offset to marker positions, so the event has to arrive
    // before the history of the same mesh does.
    bus->subscribe<workspace::MeshImportCenteredEvent>([this](workspace::MeshImportCenteredEvent& event) {
        importOffset_ = {event.offsetX, event.offsetY, event.offsetZ};
    });
    // Only restarts the delay; the list is read from the command history when the timer fires, so
    // the file holds the state at that time.
    bus->subscribe<mesh::AlignmentOperationCompletedEvent>(
        [this](mesh::AlignmentOperationCompletedEvent&) { requestAutoSave(); });
    bus->subscribe<core::HeadAlignmentHistoryLoadedEvent>(
        [this](core::HeadAlignmentHistoryLoadedEvent& event) { onHistoryLoaded(event); });
}

QJsonArray AlignmentPersistenceService::exportList() const
{
    return scene_.commands != nullptr ? scene_.commands->historyJson(alignmentOperationTypes()) : QJsonArray{};
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure at any
// step leaves an earlier file at this path intact. The target folder must already exist.
bool AlignmentPersistenceService::writeHistoryFile(const QString& path, const QJsonArray& operations)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(operations).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The name is fixed, so each autosave replaces the one before, whichever workspace is open.
QString AlignmentPersistenceService::autoSavePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/alignment_autosave.json");
}

void AlignmentPersistenceService::autoSave()
{
    if (scene_.commands == nullptr) {
        return;
    }
    const QJsonArray operations = exportList();
    // An empty history writes nothing, which keeps the last autosave instead of replacing it with
    // an empty array.
    if (operations.isEmpty()) {
        return;
    }
    const QString path = autoSavePath();
    // QSaveFile does not create folders, and the application data folder may not exist on a first
    // run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (writeHistoryFile(path, operations))
        emit autoSaved();
}

void AlignmentPersistenceService::saveToFile(QWidget* parent)
{
    if (scene_.commands == nullptr) {
        return;
    }
    // The list is taken before the dialog opens, so the user is not asked for a file name when
    // there is nothing to save.
    const QJsonArray operations = exportList();
    if (operations.isEmpty()) {
        QMessageBox::information(parent, core::Lang::s("info_title"), core::Lang::s("no_alignment_to_save"));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(parent, core::Lang::s("save_alignment_history"), QString(),
                                                      core::Lang::s("json_files_filter"));
    if (path.isEmpty()) {
        return;
    }
    if (writeHistoryFile(path, operations)) {
        QMessageBox::information(parent, core::Lang::s("success_title"), core::Lang::s("alignment_saved"));
    } else {
        QMessageBox::critical(parent, core::Lang::s("error_title"), core::Lang::s("file_save_failed"));
    }
}

void AlignmentPersistenceService::loadFromFile(QWidget* parent)
{
    if (!ready()) {
        return;
    }
    const QString path = QFileDialog::getOpenFileName(parent, core::Lang::s("load_alignment_history"), QString(),
                                                      core::Lang::s("json_files_filter"));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::critical(parent, core::Lang::s("error_title"), core::Lang::s("file_open_failed"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    // Text that cannot be parsed gives a null document, so broken JSON and valid JSON with an
    // object at the top both end here.
    if (!document.isArray()) {
        QMessageBox::critical(parent, core::Lang::s("error_title"), core::Lang::s("invalid_json_format"));
        return;
    }
    // The file holds operations only, without a final transform, so loading it takes the
    // operation-by-operation route.
    const ReplayOutcome outcome = applyHistory(document.array());
    if (outcome.applied) {
        QMessageBox::information(parent, core::Lang::s("success_title"), core::Lang::s("alignment_applied"));
    } else {
        QMessageBox::critical(parent, core::Lang::s("error_title"), outcome.reason);
    }
}

// Returns the translated reason, or nothing when the replay may go ahead. Readiness is tested
// first because the busy test dereferences the command manager, and callers use the mesh module
// without a further null test once this has passed.
std::optional<QString> AlignmentPersistenceService::refusal(const QJsonArray& operations,
                                                            const std::optional<head::Matrix4>& finalTransform)
{
    if (!ready()) {
        return core::Lang::s("alignment_replay_not_ready");
    }
    const AlignmentHistoryCheck check = checkAlignmentHistory(operations, finalTransform);
    if (!check.ok()) {
        return core::Lang::s("alignment_history_refused").arg(check.problems.join(QLatin1Char('\n')));
    }
    // A replay while a background command runs would be recorded without being applied.
    if (scene_.commands->rejectIfBusy("alignmentHistoryReplay")) {
        return core::Lang::s("alignment_replay_busy");
    }
    return std::nullopt;
}

void AlignmentPersistenceService::announceReplayed()
{
    if (bus_ != nullptr) {
        bus_->publish(viewport::HeadAlignmentHistoryReplayedEvent{});
    }
}

// Runs the compacted list in order. For example, three markers, APPLY, ROTATE, APPLY, TRANSLATE
// becomes three markers, APPLY, ROTATE, TRANSLATE: the last alignment takes the first place after
// the markers and the rotation between the two follows it.
AlignmentPersistenceService::ReplayOutcome AlignmentPersistenceService::applyHistory(const QJsonArray& operations)
{
    if (const auto reason = refusal(operations, std::nullopt)) {
        return {false, *reason};
    }
    const QJsonArray compacted = compactAlignmentHistory(operations);
    if (scene_.activateHeadAlignment) {
        scene_.activateHeadAlignment();
    }
    mesh::HeadMarkerHandler* markers = scene_.meshModule->headMarkerHandler();
    HeadAlignmentHandler* head = scene_.headAlignment ? scene_.headAlignment() : nullptr;
    for (const QJsonValue& value : compacted) {
        const QJsonObject object = value.toObject();
        const QString type = object.value(QStringLiteral("type")).toString();
        std::unique_ptr<core::ICommand> command;
        if (type == QLatin1String("PLACE_HEAD_MARKER") && markers != nullptr) {
            command = std::make_unique<mesh::PlaceHeadMarkerCommand>(
                markers, scene_.scene, static_cast<std::int32_t>(member(object, "markerType")), member(object, "x"),
                member(object, "y"), member(object, "z"));
        } else if (type == QLatin1String("APPLY_HEAD_ALIGNMENT") && markers != nullptr && head != nullptr) {
            // No numbers come from the JSON here; the command is given the marker handler, so the
            // placements must already have been executed when it runs.
            command = std::make_unique<mesh::ApplyHeadAlignmentCommand>(head, scene_.meshModule, markers, scene_.scene,
                                                                        scene_.bodyPreview);
        } else if (type == QLatin1String("ROTATE_MESH")) {
            // The centre is the recorded one, so the mesh turns about the same point as in the
            // original session and not about one computed from its present position.
            command = std::make_unique<mesh::RotateMeshCommand>(
                scene_.meshModule, scene_.scene, scene_.bodyPreview,
                static_cast<std::int32_t>(member(object, "axisId")), member(object, "angleDegrees"),
                member(object, "centerX"), member(object, "centerY"), member(object, "centerZ"));
        } else if (type == QLatin1String("TRANSLATE_MESH")) {
            command = std::make_unique<mesh::TranslateMeshCommand>(scene_.meshModule, scene_.scene, scene_.bodyPreview,
                                                                   member(object, "tx"), member(object, "ty"),
                                                                   member(object, "tz"));
        }
        if (command != nullptr) {
            scene_.commands->executeCommandSilently(std::move(command));
        }
    }
    // The commands ran outside the undo history, so the list has to be handed over separately. It
    // is the compacted list, matching what was executed.
    scene_.commands->setReplayedHistory(compacted);
    if (scene_.resetCamera) {
        scene_.resetCamera();
    }
    announceReplayed();
    return {true, {}};
}

// Places the recorded markers, then moves mesh and markers together with the stored matrix,
// centres the result and records it all as one undo step. A missing matrix, mesh or handler, or a
// matrix that cannot be applied, leads to applyHistory() instead.
AlignmentPersistenceService::ReplayOutcome
AlignmentPersistenceService::applyHistoryDirect(const QJsonArray& operations,
                                                vtkSmartPointer<vtkMatrix4x4> finalTransform)
{
    if (finalTransform == nullptr) {
        return applyHistory(operations);
    }
    const head::Matrix4 final = toMatrix(finalTransform);
    if (const auto reason = refusal(operations, final)) {
        return {false, *reason};
    }
    mesh::Mesh* working = workingMesh(scene_.meshModule);
    mesh::HeadMarkerHandler* markers = scene_.meshModule->headMarkerHandler();
    HeadAlignmentHandler* head = scene_.headAlignment ? scene_.headAlignment() : nullptr;
    if (working == nullptr || working->polyData == nullptr || markers == nullptr || head == nullptr) {
        return applyHistory(operations);
    }
    if (scene_.activateHeadAlignment) {
        scene_.activateHeadAlignment();
    }
    // Must be taken before applyMatrix(), which moves the points in place; this copy is what undo
    // goes back to.
    vtkSmartPointer<vtkPolyData> meshBefore = copyOf(working->polyData);
    // Only placements are executed. The rotations, translations and alignments are already
    // contained in the final matrix, and running them too would move the mesh twice.
    for (const QJsonValue& value : operations) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("type")).toString() == QLatin1String("PLACE_HEAD_MARKER")) {
            scene_.commands->executeCommandSilently(std::make_unique<mesh::PlaceHeadMarkerCommand>(
                markers, scene_.scene, static_cast<std::int32_t>(member(object, "markerType")), member(object, "x"),
                member(object, "y"), member(object, "z")));
        }
    }
    // Taken after the placements but before the matrix, so the before state of the undo step has
    // the markers sitting on the unmoved mesh.
    const mesh::HeadMarkerShapes shapesBefore = mesh::takeHeadMarkerShapes(*markers);
    mesh::BaselineAlignmentCommand::MarkerPositions positionsBefore;
    // Marker types run from 0 to 5; a type that has not been placed gets no entry in the map.
    for (std::int32_t type = 0; type <= 5; ++type) {
        if (const mesh::HeadMarker* marker = mesh::headMarkerOfType(*markers, type)) {
            positionsBefore[type] = {marker->position[0], marker->position[1], marker->position[2]};
        }
    }
    // The empty deleter lends the handler to applyMatrix() without passing on ownership. With the
    // default deleter the handler would be destroyed when the last copy of this pointer goes.
    const std::shared_ptr<mesh::HeadMarkerHandler> borrowed(markers, [](mesh::HeadMarkerHandler*) {});
    if (!head->applyMatrix(working->polyData, finalTransform, borrowed)) {
        return applyHistory(operations);
    }
    // A pure translation that brings the midpoint of markers 3 and 4 to the origin, read after the
    // final matrix has moved them. With the markers at (-70, 10, 4) and (74, 10, 4) the midpoint
    // is (2, 10, 4), and the entries at 3, 7 and 11 become -2, -10 and -4.
    head::Matrix4 centring = head::identityMatrix();
    const mesh::HeadMarker* left = mesh::headMarkerOfType(*markers, 3);
    const mesh::HeadMarker* right = mesh::headMarkerOfType(*markers, 4);
    if (left != nullptr && right != nullptr) {
        for (int i = 0; i < 3; ++i) {
            centring[static_cast<std::size_t>(4 * i + 3)] = -0.5 * (left->position[i] + right->position[i]);
        }
    } else if (working->polyData->GetNumberOfPoints() > 0) {
        // Without both markers the centre of the bounding box is used. Bounds come as min and max
        // per axis, so x from -60 to 100 gives a shift of -20. A mesh without points keeps the
        // identity.
        double bounds[6];
        working->polyData->GetBounds(bounds);
        for (int i = 0; i < 3; ++i) {
            centring[static_cast<std::size_t>(4 * i + 3)] = -0.5 * (bounds[2 * i] + bounds[2 * i + 1]);
        }
    }
    if (!head::isIdentity(centring)) {
        head->applyMatrix(working->polyData, toVtk(centring), borrowed);
    }
    // The pose is now in the points themselves; a transform left on the actor would be added to it
    // when drawing.
    if (working->actor != nullptr) {
        working->actor->SetUserTransform(nullptr);
    }
    head::PolyDataBeforeAfter preview;
    auto previewMotion = vtkSmartPointer<vtkTransform>::New();
    // The mesh was moved in two steps, the preview gets both in one product. The final transform
    // is the right-hand factor, so it acts first, as it did on the mesh; swapping the factors
    // would give another pose whenever the matrix rotates.
    previewMotion->SetMatrix(toVtk(head::multiply(centring, final)));
    transformMeshInPlace(preview, scene_.bodyPreview, previewMotion);
    vtkSmartPointer<vtkPolyData> meshAfter = copyOf(working->polyData);
    const mesh::HeadMarkerShapes shapesAfter = mesh::takeHeadMarkerShapes(*markers);
    // The motion has already been carried out above, so the command is pushed with its before and
    // after states instead of being executed.
    scene_.commands->pushCommand(std::make_unique<mesh::BaselineAlignmentCommand>(
        scene_.meshModule, markers, scene_.scene, scene_.bodyPreview, meshBefore, meshAfter, shapesBefore, shapesAfter,
        positionsBefore, preview.before, preview.after));
    // The full list is stored here, not a compacted one, because the matrix stands for the whole
    // sequence.
    scene_.commands->setReplayedHistory(operations);
    if (scene_.resetCamera) {
        scene_.resetCamera();
    }
    if (scene_.render) {
        scene_.render();
    }
    announceReplayed();
    return {true, {}};
}

// Puts markers back without moving the mesh: each recorded position is carried through the final
// transform and the import offset, then snapped to the nearest vertex. An identity transform does
// nothing. The caller must have passed refusal(), since the mesh module and command manager are
// used without a null test.
void AlignmentPersistenceService::restoreMarkersFromHistory(const QJsonArray& operations,
                                                            const head::Matrix4& finalTransform)
{
    mesh::Mesh* working = workingMesh(scene_.meshModule);
    mesh::HeadMarkerHandler* markers = scene_.meshModule->headMarkerHandler();
    if (working == nullptr || working->polyData == nullptr || markers == nullptr || head::isIdentity(finalTransform)) {
        return;
    }
    if (scene_.activateHeadAlignment) {
        scene_.activateHeadAlignment();
    }
    vtkPolyData* surface = working->polyData;
    for (const QJsonValue& value : operations) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("type")).toString() != QLatin1String("PLACE_HEAD_MARKER") ||
            surface->GetNumberOfPoints() == 0) {
            continue;
        }
        // The order matters: the transform works on recorded coordinates, and the offset is added
        // to its result. A point carried to (12, 5, 0) with an offset of (-2, 0, 3) is looked up
        // at (10, 5, 3).
        head::Vec3 p =
            head::transformPoint(finalTransform, {member(object, "x"), member(object, "y"), member(object, "z")});
        for (std::size_t i = 0; i < 3; ++i) {
            p[i] += importOffset_[i];
        }
        double best = std::numeric_limits<double>::infinity();
        double nearest[3] = {0.0, 0.0, 0.0};
        // Distances are compared squared, which saves the root. The scan stops early once a vertex
        // lies within 0.001 units, as 1e-6 is the square of that.
        for (vtkIdType i = 0; i < surface->GetNumberOfPoints() && best > 1e-6; ++i) {
            double q[3];
            surface->GetPoint(i, q);
            const double d =
                (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
            if (d < best) {
                best = d;
                std::copy(q, q + 3, nearest);
            }
        }
        // 625 is 25 squared: a vertex 24 units away (576) is accepted, one 26 away (676) is not
        // and the marker is left out. The marker goes onto the vertex, not onto the computed
        // point.
        if (best <= 625.0) {
            scene_.commands->executeCommandSilently(std::make_unique<mesh::PlaceHeadMarkerCommand>(
                markers, scene_.scene, static_cast<std::int32_t>(member(object, "markerType")), nearest[0], nearest[1],
                nearest[2]));
        }
    }
}

// Chooses how a stored history is brought back. Markers lying on the mesh mean the motions can
// still be replayed; otherwise only the markers are restored, which needs a final transform.
void AlignmentPersistenceService::onHistoryLoaded(const core::HeadAlignmentHistoryLoadedEvent& event)
{
    if (event.requester == "compare_workspace") {
        return;
    }
    if (!workspaceName_.empty()) {
        // A name without a strategy ends here, as does a strategy that aligns on import. While no
        // workspace has been selected the test is skipped and the history is still considered.
        const auto strategy = workspace::createImportAlignmentStrategy(workspaceName_);
        if (strategy == nullptr || strategy->alignsOnImport()) {
            return;
        }
    }
    if (!event.requestFinished || !event.historyFound || event.operationsJson.empty()) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(event.operationsJson));
    if (!document.isArray()) {
        return;
    }
    const QJsonArray operations = document.array();
    const std::optional<head::Matrix4> finalTransform = parseFinalTransform(event.finalTransformJson);
    mesh::Mesh* working = workingMesh(scene_.meshModule);
    // Also true when there is no mesh or no marker, so those cases go to the replay, where
    // refusal() reports a scene that is not ready. The tolerance follows the mesh size: a diagonal
    // of 400 mm allows 20 mm, one of 60 mm allows the minimum of 5 mm.
    if (markersLieOnMesh(operations, working != nullptr ? working->polyData.Get() : nullptr)) {
        // An absent or identity matrix carries no motion to apply, so the operations themselves
        // are replayed.
        const ReplayOutcome outcome = !finalTransform || head::isIdentity(*finalTransform)
                                          ? applyHistory(operations)
                                          : applyHistoryDirect(operations, toVtk(*finalTransform));
        if (!outcome.applied) {
            qWarning().noquote() << "[HeadAlignment] stored history not replayed:" << outcome.reason;
        }
        return;
    }
    if (!finalTransform) {
        return;
    }
    // Has to precede the restore: it guarantees the mesh module and command manager used below,
    // and it rejects a transform that is not rigid before markers are carried through it.
    if (const auto reason = refusal(operations, finalTransform)) {
        qWarning().noquote() << "[HeadAlignment] stored history not restored:" << *reason;
        return;
    }
    restoreMarkersFromHistory(operations, *finalTransform);
    // The complete list is stored even when some markers found no vertex close enough, so the
    // recorded operations are kept whole.
    scene_.commands->setReplayedHistory(operations);
    announceReplayed();
}

} // namespace fendral::tools::headanalysis
