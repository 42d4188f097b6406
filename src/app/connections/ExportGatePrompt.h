#pragma once

#include "app/connections/ExportConnectionBinder.h"
#include "mesh/ExportGate.h"
#include "tools/meshexport/MeshExportService.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace fendral::app {

// True when the surface passed the export gate, or when the user, shown every criterion it
// failed, chose to write it anyway (No is the default). GUI thread.
bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict);

// The same question as the export service asks it.
tools::meshexport::GateConfirmation gateConfirmation(const ExportDialogs& dialogs, QPointer<QWidget> parent);

// Asks before a file is replaced; true when the path is free or the user agreed. GUI thread.
bool mayReplaceFile(const ExportDialogs& dialogs, QWidget* parent, const QString& path);

} // namespace fendral::app
