#pragma once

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
class WorkspaceTemplate;
struct GlobalContext;
} // namespace fendral::workspace

namespace fendral::app {

// The head-scan comparison page: built for the current patient, themed like the workspace,
// and handed the working mesh each time the "head_compare" step is entered (once per
// polydata; a training case also gets its sample scan in panel 1). Every handler checks
// each link at call time and does nothing at a missing one. GUI thread only.
class HeadCompareConnectionBinder {
public:
    static constexpr const char* kStepKey = "head_compare";

    // The comparison page of the workspace's toolbox, or null.
    static reports::HeadCompareStepTool* comparePageOf(workspace::WorkspaceTemplate* workspace);

    // connectionContext (the panel when null) ends the connections; loadedPathGetter gives
    // the working mesh's file path for its label.
    static void bind(reports::HeadCompareStepTool* panel, core::EventBus* bus, workspace::WorkspaceTemplate* workspace,
                     workspace::GlobalContext* context, std::function<QString()> loadedPathGetter,
                     QObject* connectionContext);
};

} // namespace fendral::app
