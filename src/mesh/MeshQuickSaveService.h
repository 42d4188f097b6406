#pragma once

#include "core/events/BusSubscriptions.h"

#include <QObject>
#include <QString>

#include <functional>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

class IMeshModule;
class MeshFileLoader;

// Ctrl+S and Ctrl+Shift+S on the working mesh ("default"): remembers the file it last
// saved to and asks for a path only when it has none, when "save as" is asked for, or
// when that file's folder has gone. Writes through the export gate every device file passes
// (the composition root's writer: measured, written only when it passes or the user confirms
// what it fails, the file replaced only once completely written) and confirms with
// MeshQuickSavedEvent; a failed write shows a warning and forgets the path, a file the user
// chose not to write changes nothing. Loading a new file forgets the path too.
// GUI thread only; the call returns once the file is written (events run meanwhile). The
// prompt and the warning are the composition root's, which owns the windows they show over.
class MeshQuickSaveService : public QObject {
    Q_OBJECT

public:
    using PathPrompt = std::function<QString()>;
    using WarningPresenter = std::function<void(const QString& title, const QString& text)>;
    enum class WriteOutcome { written, declined, failed };
    // Writes the surface to path through the export gate; declined when the user chose not
    // to write a surface that fails it.
    using GatedWriter = std::function<WriteOutcome(const QString& path, vtkPolyData* surface)>;

    // What the service works with; each outlives the service and may be null.
    struct Collaborators {
        core::EventBus* bus = nullptr;
        MeshFileLoader* loader = nullptr;
        IMeshModule* meshModule = nullptr;
        // Without one nothing is written.
        GatedWriter write;
    };

    // prompt asks the user for a target file (empty when cancelled); warn tells of a failed
    // write.
    MeshQuickSaveService(Collaborators collaborators, PathPrompt prompt, WarningPresenter warn,
                         QObject* parent = nullptr);
    ~MeshQuickSaveService() override;

    void quickSave(bool saveAs);

    const QString& lastPath() const { return lastPath_; }

private:
    Collaborators with_;
    QString lastPath_;
    PathPrompt prompt_;
    WarningPresenter warn_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
