#pragma once

#include <QString>

namespace fendral::tools {

// The file filters of the open-model dialog, in this order.
QString importModelFileFilters();

// Asks for one model file to open in Qt's own (non-native) modal dialog, titled
// "sys_file_dialog_open_model", starting in the projects folder; the path, or an empty text
// when cancelled. The dialog's object name is "importOpenModelDialog". GUI thread only.
QString chooseModelFileToOpen();

} // namespace fendral::tools
