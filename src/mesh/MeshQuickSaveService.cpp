/*
 * Saves the working mesh on request, either from the bus or through a direct quickSave call. The
 * state carried between saves is lastPath_: while it is empty the next save prompts, and once set
 * a plain save reuses it. The injected writer's outcome decides what follows: success is
 * published, a declined write ends quietly, and a failure warns and drops the path.
 */
#include "mesh/MeshQuickSaveService.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"

#include <QDir>
#include <QFileInfo>

#include <vtkPolyData.h>

namespace fendral::mesh {

MeshQuickSaveService::MeshQuickSaveService(Collaborators collaborators, PathPrompt prompt, WarningPresenter warn,
                                           QObject* parent)
    : QObject(parent)
    , with_(collaborators)
    , prompt_(std::move(prompt))
    , warn_(std::move(warn))
{
    if (core::EventBus* bus = with_.bus) {
        subscriptions_.add(bus, bus->subscribe<MeshQuickSaveRequestedEvent>(
                                    [this](MeshQuickSaveRequestedEvent& event) { quickSave(event.saveAs); },
                                    core::SubscriptionLifetime::Workspace));
    }
    // The remembered path belongs to the mesh that was loaded before, so without this reset a
    // plain save would write the new mesh over the old one's file.
    if (with_.loader) {
        connect(with_.loader, &MeshFileLoader::fileLoaded, this, [this]() { lastPath_.clear(); });
    }
}

MeshQuickSaveService::~MeshQuickSaveService() = default;

void MeshQuickSaveService::quickSave(bool saveAs)
{
    if (!with_.meshModule || !with_.meshModule->meshHandler()) {
        return;
    }
    Mesh* working = with_.meshModule->meshHandler()->getMesh("default");
    if (!working || !working->polyData) {
        return;
    }
    if (saveAs || lastPath_.isEmpty()) {
        const QString chosen = prompt_ ? prompt_() : QString();
        // Cancelling returns before the assignment, so an abandoned "save as" keeps the earlier
        // target for the next plain save.
        if (chosen.isEmpty()) {
            return;
        }
        lastPath_ = chosen;
    }
    // Tests the folder, not the file: a file that is not there yet is fine, while a folder removed
    // since the last save brings a new prompt.
    if (!QFileInfo(lastPath_).absoluteDir().exists()) {
        const QString chosen = prompt_ ? prompt_() : QString();
        if (chosen.isEmpty()) {
            return;
        }
        lastPath_ = chosen;
    }

    // A missing writer counts as a failure, so the user gets the warning instead of silence.
    const WriteOutcome outcome = with_.write ? with_.write(lastPath_, working->polyData) : WriteOutcome::failed;
    // Leaves lastPath_ set, so the next plain save offers the same file without asking.
    if (outcome == WriteOutcome::declined) {
        return;
    }
    if (outcome == WriteOutcome::written) {
        if (with_.bus) {
            with_.bus->publish(MeshQuickSavedEvent{lastPath_});
        }
        return;
    }
    if (warn_) {
        warn_(core::Lang::s("sys_quicksave_failed_title"), core::Lang::s("sys_quicksave_write_failed").arg(lastPath_));
    }
    // Cleared only after the warning has used the path in its text; the next plain save then
    // prompts again.
    lastPath_.clear();
}

} // namespace fendral::mesh
