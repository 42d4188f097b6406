#pragma once

#include "workspace/ProductFlags.h"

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

namespace fendral::tools::helmet::session {
struct ClinicalSigner;
} // namespace fendral::tools::helmet::session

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
    // The product groups of the workspace, which choose its product connectors.
    workspace::ProductFlags flags;
    // The signed-in clinician, who signs the helmet's approvals.
    std::function<tools::helmet::session::ClinicalSigner()> signer;
};

// Connects the workspace's panels and views to the back end: runs the binders the families
// register (featureFamilies), in the order wiringOrder gives them. Every connection is tied to
// an object of the workspace, so it ends with it. GUI thread only.
void wireWorkspace(const WorkspaceWiring& wiring);

// Wires the product connectors of the families after the binder table: the helmet's pages,
// finger rotation, the trim line of the crop page and the brace's clinical panel, each for the
// products whose flags ask for it. Needs the workspace and its context. GUI thread only.
void wireProductConnectors(const WorkspaceWiring& wiring);

} // namespace fendral::app
