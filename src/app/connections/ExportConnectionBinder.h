#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QObject;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::ui {
class ExportTool;
class ExportVTPTool;
} // namespace fendral::ui

namespace fendral::workspace {
struct GlobalContext;
class ToolContainer;
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The questions and answers of an export; the standard ones are modal Qt dialogs.
struct ExportDialogs {
    // The target file, empty when cancelled. The caller asks about overwriting.
    std::function<QString(QWidget* parent)> chooseModelPath;
    std::function<QString(QWidget* parent)> chooseVtpPath;
    // A Yes/No question; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text, bool yesIsDefault)> ask;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warn;

    static ExportDialogs standard();
};

// What one export works with.
struct ModelExportDeps {
    core::EventBus* bus = nullptr;
    QPointer<QWidget> dialogParent;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    // Announces written files; may be null.
    mesh::MeshFileStore* fileStore = nullptr;
    core::CommandManager* commands = nullptr;
    // The workspace's tools: the raw VTP export writes the regions selected on the scan.
    workspace::ToolContainer* tools = nullptr;
    QString productName;
    bool cncMode = false;
    ExportDialogs dialogs;
    // Whose export service writes the file (tools::meshexport::MeshExportService::of), which
    // writes one file at a time; nothing is written without one. When it is destroyed
    // meanwhile the file is still written, but not announced.
    QPointer<QObject> jobOwner;
};

// The export step: the export page's smoothing and model export, and the raw VTP export.
// What a model export writes comes from the product (tools::meshexport::planModelExport);
// the file is asked for here, never over an existing file without asking, and then written
// by the job owner's export service: measured at the export gate and written on the thread
// pool from a copy taken at the click, read back before it replaces the target, with its
// progress on the busy card. A device that fails the gate is written only after the user
// confirms the listed failures; the saved hint names what the gate measured and a failed
// write is shown in a box. A product that must be watertight asks first, saying how many
// separate pieces the repair will drop, and repairs in the background before exporting.
// GUI thread only.
class ExportConnectionBinder {
public:
    static void bind(ui::ExportTool* exportPanel, ui::ExportVTPTool* vtpPanel, core::EventBus* bus,
                     workspace::WorkspaceTemplate* workspace, workspace::GlobalContext* context,
                     const QString& productName, QObject* connectionContext,
                     ExportDialogs dialogs = ExportDialogs::standard());

    // The model export of the export button.
    static void exportModel(const ModelExportDeps& deps);
    // The VTP export of the VTP page.
    static void exportVtp(const ModelExportDeps& deps);
};

} // namespace fendral::app
