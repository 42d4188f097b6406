#pragma once

#include <QString>

#include <functional>

namespace fendral::app {
class ControllerHub;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::headanalysis {
class AlignmentPersistenceService;
} // namespace fendral::tools::headanalysis

namespace fendral::workspace {
class MeshAdoptionService;
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// What the wiring of one workspace needs.
struct WorkspaceWiring {
    ControllerHub* hub = nullptr;
    workspace::WorkspaceTemplate* workspace = nullptr;
    core::EventBus* bus = nullptr;
    workspace::GlobalContext* context = nullptr;
    // The workspace's current mesh adoption service, or null.
    std::function<workspace::MeshAdoptionService*()> meshAdoption;
    QString workspaceName;
    // Receives the path of every loaded file.
    QString* loadedPathSlot = nullptr;
    tools::headanalysis::AlignmentPersistenceService* alignmentPersistence = nullptr;
};

// Connects the workspace's panels and views to the back end. Built so far: a loaded file
// becomes the working mesh through the mesh adoption service, and the step rail's undo,
// redo, welcome and step-change requests reach the session controller. The tool panels'
// binders attach here as the tools are built. Every connection is tied to an object of
// the workspace, so it ends with it. GUI thread only.
void wireWorkspace(const WorkspaceWiring& wiring);

} // namespace fendral::app
