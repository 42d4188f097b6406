#pragma once

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::app {

class ScoliosisSaveFolder;

// The file dialogs of the brace design file: each asks for a path under the parent and
// publishes one request carrying it, unchanged, for the scoliosis handler to write or read.
// A cancelled dialog publishes nothing. Both start in folder and remember the chosen file's
// folder in it. GUI thread only.
void promptDesignFileExport(core::EventBus* bus, QWidget* parent, ScoliosisSaveFolder& folder);
void promptDesignFileImport(core::EventBus* bus, QWidget* parent, ScoliosisSaveFolder& folder);

} // namespace fendral::app
