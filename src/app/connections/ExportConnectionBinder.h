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
    QString productName;
    bool cncMode = false;
    ExportDialogs dialogs;
    // Owns the background write of the file (its progress and its outcome); nothing is
    // written without one. When it is destroyed meanwhile the file is still written, but
    // not announced.
    QPointer<QObject> jobOwner;
};

// The export step: the export page's smoothing and model export, and the raw VTP export.
// An export writes the working mesh (the insole shell for "Insoles" when it has points) in
// the chosen format, never over an existing file without asking, and reads the written
// bytes back before they replace the target: a file whose triangles, boundary, non-manifold
// edges or bounds differ from the mesh is refused and the earlier file stays. The file is
// written from a copy of the mesh taken at the request, on the thread pool, with its
// progress on the busy card; the history stays free meanwhile, and one file is written at a
// time. Every model passes the export gate on that copy first (mesh::checkForExport): a
// device that fails it is written only after the user confirms the listed failures, and the
// saved message names what the gate measured. A product that must be watertight asks first,
// saying how many separate pieces the repair will drop, and repairs in the background before
// exporting. GUI thread only.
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
