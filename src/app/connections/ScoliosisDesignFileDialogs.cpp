/*
 * Lets a ScoliosisSaveFolder supply the starting place of a Qt file dialog, hands the answer back
 * to it, and turns a non-empty answer into one request event on the bus.
 */
#include "app/connections/ScoliosisDesignFileDialogs.h"

#include "app/connections/ScoliosisSaveFolder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshExportWriter.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <QFileDialog>

namespace fendral::app {

void promptDesignFileExport(core::EventBus* bus, QWidget* parent, ScoliosisSaveFolder& folder)
{
    const QString path = QFileDialog::getSaveFileName(
        parent, core::Lang::s("scs_design_file_save_title"),
        folder.startPathFor(mesh::trainingFileName(core::Lang::s("scg_file_design"))),
        core::Lang::s("scs_design_file_filter"), nullptr, QFileDialog::DontUseNativeDialog);
    // The answer is handed over before it is tested, so remember also receives the empty string of
    // a cancelled dialog.
    folder.remember(path);
    // Without a bus the dialog has still run and folder has still been told the path; just the
    // request is dropped.
    if (!path.isEmpty() && bus) {
        bus->publish(scoliosis::ScoliosisDesignFileExportRequestedEvent{path.toStdString()});
    }
}

void promptDesignFileImport(core::EventBus* bus, QWidget* parent, ScoliosisSaveFolder& folder)
{
    const QString path = QFileDialog::getOpenFileName(parent, core::Lang::s("scs_design_file_open_title"),
                                                      folder.startFolder(), core::Lang::s("scs_design_file_filter"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // An import moves the same shared folder as an export, so the next dialog given this object is
    // affected by either.
    folder.remember(path);
    if (!path.isEmpty() && bus) {
        bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent{path.toStdString()});
    }
}

} // namespace fendral::app
