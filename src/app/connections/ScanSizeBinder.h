#pragma once

// The size question a product asks about a loaded scan before its road starts.

#include <functional>

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools {
struct ScanSizeRange;
} // namespace fendral::tools

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::app {

// Questions a scan whose size is not the product's before its road starts. Once a loaded scan
// has been brought to millimetres (the import's unit guess included), its longest side is
// checked against the range; outside it a box (object name "scanSizeQuestion") names the size
// and offers the unit changes that bring it into range, going on with the size, or checking
// the unit. A scale choice is applied through the import, after which the new size decides;
// checking the unit marks the import step failed with the reason, which holds the later steps
// back until a unit change brings the size into range (or a new scan comes). The sizes come
// from the import handler's unit-scale state. The range is copied. verdict, when set, hears
// each decision on the loaded scan: accepted (a size in range, or the user going on with it)
// or refused (the unit to be checked, a size still out of range). GUI thread only.
class ScanSizeBinder {
public:
    static void bind(workspace::WorkspaceModel* model, core::EventBus* bus, QWidget* dialogParent,
                     const tools::ScanSizeRange& range, std::function<void(bool accepted)> verdict = {});
};

} // namespace fendral::app
