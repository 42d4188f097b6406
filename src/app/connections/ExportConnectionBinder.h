#pragma once

#include "tools/meshexport/ExportDialogs.h"

#include <QString>

class QObject;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {
class ExportTool;
class ExportVTPTool;
} // namespace fendral::ui

namespace fendral::workspace {
struct GlobalContext;
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The export step's wiring: the export page's smoothing becomes a smoothing request, its
// export button the model export (tools::meshexport::exportModel) and the VTP page's button
// the raw VTP export, both read with the workspace's state at the click and written by the
// connection context's export service; the PDF button, shown for the head scan only, asks
// for the single-scan report. Nothing is bound without a bus. GUI thread only.
class ExportConnectionBinder {
public:
    static void bind(ui::ExportTool* exportPanel, ui::ExportVTPTool* vtpPanel, core::EventBus* bus,
                     workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                     const QString& productName, QObject* connectionContext,
                     tools::meshexport::ExportDialogs dialogs = tools::meshexport::ExportDialogs::standard());
};

} // namespace fendral::app
