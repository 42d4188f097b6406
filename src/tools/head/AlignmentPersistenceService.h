#pragma once

#include "geometry/head/HeadLandmarkFrame.h"

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QWidget;
class vtkMatrix4x4;

namespace fendral::core {
class CommandManager;
class EventBus;
struct HeadAlignmentHistoryLoadedEvent;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
struct BodyPreview;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class ToolContainer;
class ToolManager;
} // namespace fendral::workspace

namespace fendral::tools::headanalysis {

class HeadAlignmentHandler;

// Keeps the head alignment operations (markers, landmark alignment, hand rotations and
// translations) beyond the undo history: exports them as a JSON array to a file the user
// picks and, after every alignment operation, to an autosave file (both written whole and
// atomically), loads such a file, and replays a stored history when a scan is opened again.
// A replay is refused, with a text naming what it would have skipped, when the history holds
// unknown operations, missing numbers or a final transform that is not rigid, and while the
// command history is busy; a refused replay stores nothing. One per application; its
// workspace dependencies are replaced at every workspace build. GUI thread only.
class AlignmentPersistenceService : public QObject {
    Q_OBJECT
public:
    explicit AlignmentPersistenceService(QObject* parent = nullptr);

    void setDependencies(core::CommandManager* commands, mesh::IMeshModule* meshModule, viewport::VtkWidget* view,
                         workspace::ToolContainer* tools, workspace::ToolManager* toolManager);

    // What a replay works with; setDependencies fills it from the view and the tools.
    struct Scene {
        core::CommandManager* commands = nullptr;
        mesh::IMeshModule* meshModule = nullptr;
        mesh::ISceneView* scene = nullptr;
        mesh::BodyPreview* bodyPreview = nullptr;
        std::function<HeadAlignmentHandler*()> headAlignment;
        std::function<void()> activateHeadAlignment;
        std::function<void()> resetCamera;
        std::function<void()> render;
    };
    void setScene(Scene scene) { scene_ = std::move(scene); }

    void subscribeToEvents(core::EventBus* bus);

    struct ReplayOutcome {
        bool applied = false;
        // Empty when applied; else what stopped the replay (translated).
        QString reason;
    };
    // Replays by executing one command per operation (silently, outside the undo history).
    ReplayOutcome applyHistory(const QJsonArray& operations);
    // Replays by applying the stored final transform once, undoable as one step; falls back
    // to applyHistory when the transform cannot be applied.
    ReplayOutcome applyHistoryDirect(const QJsonArray& operations, vtkSmartPointer<vtkMatrix4x4> finalTransform);
    void onHistoryLoaded(const core::HeadAlignmentHistoryLoadedEvent& event);

    // The alignment operations of the command history, oldest first.
    QJsonArray exportList() const;
    // Writes the list as indented JSON, replacing the file only once it is complete.
    static bool writeHistoryFile(const QString& path, const QJsonArray& operations);
    static QString autoSavePath();

    const std::string& workspaceName() const { return workspaceName_; }
    const std::array<double, 3>& importOffset() const { return importOffset_; }

    // A burst of alignment operations (a replay, markers placed in quick succession) is
    // written once, this long after the last of them.
    void setAutoSaveDelay(int ms) { autoSaveTimer_.setInterval(ms); }
    // Starts (or restarts) the autosave delay.
    void requestAutoSave() { autoSaveTimer_.start(); }

signals:
    // After each autosave file was written whole.
    void autoSaved();

public slots:
    void saveToFile(QWidget* parent = nullptr);
    void loadFromFile(QWidget* parent = nullptr);
    void autoSave();

private:
    bool ready() const { return scene_.commands && scene_.meshModule; }
    std::optional<QString> refusal(const QJsonArray& operations,
                                   const std::optional<geometry::head::Matrix4>& finalTransform);
    void announceReplayed();
    void restoreMarkersFromHistory(const QJsonArray& operations, const geometry::head::Matrix4& finalTransform);

    Scene scene_;
    QTimer autoSaveTimer_;
    core::EventBus* bus_ = nullptr;
    std::string workspaceName_;
    std::array<double, 3> importOffset_{0.0, 0.0, 0.0};
};

} // namespace fendral::tools::headanalysis
