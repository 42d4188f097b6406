#include "mesh/MeshQuickSaveService.h"

#include "app/GlobalContext.h"
#include "app/events/EventBus.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "ui/Lang.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <vtkPolyData.h>

MeshQuickSaveService::MeshQuickSaveService(GlobalContext* context, PathPrompt prompt, QObject* parent)
    : QObject(parent)
    , context_(context)
    , prompt_(std::move(prompt))
    , warn_([](QWidget* parentWidget, const QString& title, const QString& text) {
        QMessageBox::warning(parentWidget, title, text, QMessageBox::Ok);
    })
{
    if (!context_) {
        return;
    }
    if (EventBus* bus = context_->eventBus) {
        subscriptions_.add(bus, bus->subscribe<MeshQuickSaveRequestedEvent>(
                                    [this](MeshQuickSaveRequestedEvent& event) { quickSave(event.saveAs); },
                                    SubscriptionLifetime::Workspace));
    }
    if (context_->meshFileLoader) {
        connect(context_->meshFileLoader, &MeshFileLoader::fileLoaded, this, [this]() { lastPath_.clear(); });
    }
}

MeshQuickSaveService::~MeshQuickSaveService() = default;

void MeshQuickSaveService::quickSave(bool saveAs)
{
    if (!context_ || !context_->meshModule || !context_->meshModule->meshHandler()) {
        return;
    }
    Mesh* working = context_->meshModule->meshHandler()->getMesh("default");
    if (!working || !working->polyData) {
        return;
    }
    QWidget* dialogParent =
        qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;

    if (saveAs || lastPath_.isEmpty()) {
        const QString chosen = prompt_ ? prompt_(dialogParent) : QString();
        if (chosen.isEmpty()) {
            return;
        }
        lastPath_ = chosen;
    }
    if (!QFileInfo(lastPath_).absoluteDir().exists()) {
        const QString chosen = prompt_ ? prompt_(dialogParent) : QString();
        if (chosen.isEmpty()) {
            return;
        }
        lastPath_ = chosen;
    }

    MeshFileStore* store = context_->meshFileStore;
    const bool written = store ? store->saveMeshByExtension(lastPath_, working->polyData)
                               : writeMeshByExtension(lastPath_, working->polyData);
    if (written) {
        if (context_->eventBus) {
            context_->eventBus->publish(MeshQuickSavedEvent{lastPath_});
        }
        return;
    }
    if (warn_) {
        warn_(dialogParent, Lang::s("sys_quicksave_failed_title"), Lang::s("sys_quicksave_write_failed").arg(lastPath_));
    }
    lastPath_.clear();
}
