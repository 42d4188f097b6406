#pragma once

#include "reports/ModelCompareWorkspace.h"

#include <QString>

#include <functional>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {
class HeadCompareStepTool;
} // namespace fendral::reports

namespace fendral::workspace {
class MeshAdoptionService;
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// The head-scan comparison page: built for the current patient, themed like the workspace,
// and handed the working mesh each time the "head_compare" step is entered (once per
// polydata; a training case also gets its sample scan in panel 1), or, while one of its
// scans is out in the tools, handing the edited mesh back to that scan. Its scans are
// aligned through the workspace's mesh adoption, it sees the capture page's photos, and a
// scan it sends to the tools is opened as the working mesh with the head-alignment step
// next. Every handler checks each link at call time and does nothing at a missing one.
// GUI thread only.
class HeadCompareConnectionBinder {
public:
    static constexpr const char* kStepKey = "head_compare";

    // The comparison page of the workspace's toolbox, or null.
    static reports::HeadCompareStepTool* comparePageOf(workspace::WorkspaceTemplate* workspace);

    // connectionContext (the panel when null) ends the connections; loadedPathGetter gives
    // the working mesh's file path for its label; fileOpener opens a file as the working mesh
    // (without it no scan goes out to the tools).
    static void bind(reports::HeadCompareStepTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     workspace::GlobalContext* context,
                     std::function<workspace::MeshAdoptionService*()> adoptionProvider,
                     std::function<QString()> loadedPathGetter, QObject* connectionContext,
                     std::function<void(const QString&)> fileOpener);

    // keepAsIs: the centred and aligned copy that leaves the scene alone; otherwise the mesh
    // is adopted as the working mesh (the path without its query) and, for a cloud scan, the
    // scan's alignment history is asked for. Null without an adoption service or a mesh.
    static reports::ModelCompareWorkspace::ScanAligner
    scanAligner(std::function<workspace::MeshAdoptionService*()> adoptionProvider, core::EventBus* bus);
    // Refuses a request without an existing local file; otherwise forgets the capture page's
    // photos and the slicer's rows, opens the file, announces a cloud scan as downloaded and
    // moves the workspace to its head-alignment step.
    static reports::ModelCompareWorkspace::ToolSessionHandler
    toolSessionHandler(std::function<void(const QString&)> fileOpener, core::EventBus* bus,
                       workspace::WorkspaceTemplate* workspace);
};

} // namespace fendral::app
