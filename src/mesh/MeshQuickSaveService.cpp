#include "mesh/MeshQuickSaveService.h"

#include "core/events/EventBus.h"
#include "mesh/FileManager.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/MeshHandler.h"
#include "mesh/NeighbourEvents.h"
#include "core/i18n/Lang.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <vtkPolyData.h>

MeshQuickSaveService::MeshQuickSaveService(EventBus* bus, FileManager* files, IMeshModule* meshModule, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , files_(files)
    , meshModule_(meshModule)
    , prompt_(promptModelExportPath)
    , warn_([](QWidget* parentWidget, const QString& title, const QString& text) {
        QMessageBox::warning(parentWidget, title, text, QMessageBox::Ok);
    })
{
    if (EventBus* bus = bus_) {
        subscriptions_.add(bus, bus->subscribe<MeshQuickSaveRequestedEvent>(
                                    [this](MeshQuickSaveRequestedEvent& event) { quickSave(event.saveAs); },
                                    SubscriptionLifetime::Workspace));
    }
    if (files_) {
        connect(files_, &FileManager::fileLoaded, this, [this]() { lastPath_.clear(); });
    }
}

MeshQuickSaveService::~MeshQuickSaveService() = default;

void MeshQuickSaveService::quickSave(bool saveAs)
{
    if (!meshModule_ || !meshModule_->meshHandler()) {
        return;
    }
    Mesh* working = meshModule_->meshHandler()->getMesh("default");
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

    if (saveMeshByExtension(files_, lastPath_, working->polyData)) {
        if (bus_) {
            bus_->publish(MeshQuickSavedEvent{lastPath_});
        }
        return;
    }
    if (warn_) {
        warn_(dialogParent, Lang::s("sys_quicksave_failed_title"), Lang::s("sys_quicksave_write_failed").arg(lastPath_));
    }
    lastPath_.clear();
}
