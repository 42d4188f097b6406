#pragma once

namespace fendral::updater {

// The update checker program: command line, modes, tray entry and time limits. Returns the
// exit code (always 0).
int runUpdater(int argc, char** argv);

} // namespace fendral::updater
