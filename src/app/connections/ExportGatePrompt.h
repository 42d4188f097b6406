#pragma once

#include "app/connections/ExportConnectionBinder.h"
#include "mesh/ExportGate.h"

#include <QString>

class QWidget;

namespace fendral::app {

// True when the surface passed the export gate, or when the user, shown every criterion it
// failed, chose to write it anyway (No is the default). GUI thread.
bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict);

// "Saved: <path> (closed, 1 piece, 0 crossings)", or the same saying that the file failed the
// check when the user wrote it anyway.
QString savedWithVerdictText(const QString& path, const mesh::ExportVerdict& verdict);

} // namespace fendral::app
