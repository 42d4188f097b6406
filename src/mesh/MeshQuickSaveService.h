#pragma once

#include "mesh/BusSubscriptions.h"

#include <QObject>
#include <QString>

#include <functional>

struct GlobalContext;
class QWidget;

// Ctrl+S and Ctrl+Shift+S on the working mesh ("default"): remembers the file it last
// saved to and asks for a path only when it has none, when "save as" is asked for, or
// when that file's folder has gone. Writes through the mesh export writer (the file is
// replaced only once completely written) and confirms with MeshQuickSavedEvent; a failed
// write shows a warning and forgets the path. Loading a new file forgets it too.
// GUI thread only; the write is synchronous.
class MeshQuickSaveService : public QObject {
    Q_OBJECT

public:
    using PathPrompt = std::function<QString(QWidget* parent)>;
    using WarningPresenter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

    // Uses the context's bus, mesh file loader and store and mesh model; the context
    // outlives the service. prompt asks the user for a target file (empty when cancelled).
    MeshQuickSaveService(GlobalContext* context, PathPrompt prompt, QObject* parent = nullptr);
    ~MeshQuickSaveService() override;

    void quickSave(bool saveAs);

    const QString& lastPath() const { return lastPath_; }
    // The warning box; replaced by tests.
    void setWarningPresenter(WarningPresenter presenter) { warn_ = std::move(presenter); }

private:
    GlobalContext* context_ = nullptr;
    QString lastPath_;
    PathPrompt prompt_;
    WarningPresenter warn_;
    BusSubscriptions subscriptions_;
};
