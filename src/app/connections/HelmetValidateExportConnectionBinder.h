#pragma once

#include "app/connections/HelmetReportRequest.h"
#include "tools/helmet/DesignSession.h"
#include "tools/meshexport/ExportDialogs.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::ui {
class HelmetValidateExportTool;
struct HelmetValidateState;
} // namespace fendral::ui

namespace fendral::app {

// What the validate page's wiring works with. Plain pointers that outlive the wiring; the
// file store may be null (written files are then not announced). Nothing is bound without
// the workspace's design.
struct HelmetValidateExportWiring {
    ui::HelmetValidateExportTool* page = nullptr;
    std::shared_ptr<tools::helmet::session::DesignSession> design;
    core::EventBus* bus = nullptr;
    QPointer<QWidget> dialogParent;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::MeshFileStore* fileStore = nullptr;
    // Who is signed in now (asked at each confirmation); nobody when it is empty.
    std::function<tools::helmet::session::ClinicalSigner()> signer;
    tools::meshexport::ExportDialogs dialogs = tools::meshexport::ExportDialogs::standard();
    // The clinical report's patient record and file.
    HelmetReportPrompt reportPrompt = standardHelmetReportPrompt();
    // Ends the Qt connections and bus subscriptions, and holds the export service.
    QObject* context = nullptr;
};

// The last helmet step. The page's requests become design-session changes and bus requests:
// "Measure and check" asks for the rail measurement while the target is committed and no
// pipeline stage exists, else for a numbered fit validation; ticks, approval and suture
// confirmation go to the design session (approval and confirmation only from a signed-in
// user, who is recorded); the three file buttons are the helmet's exports
// (tools/helmet/HelmetFileExports.h) through the context's export service, the one the
// export step uses; the page's status names what they wrote. The page is shown
// a fresh snapshot after every change and on the design events; status lines are translated
// when shown. The clinical report asks for the patient record and the file, then prints the
// design's report (runHelmetReport). GUI thread only.
class HelmetValidateExportConnectionBinder {
public:
    static void bind(const HelmetValidateExportWiring& wiring);

    // The page's view of a snapshot; its blocker list follows the language and unit in force
    // when the page asks for it.
    static ui::HelmetValidateState pageStateOf(const tools::helmet::session::DesignSnapshot& snapshot);
};

} // namespace fendral::app
