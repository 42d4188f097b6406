#include "ui/panels/RegionSelectionTool.h"

#include "core/i18n/Lang.h"
#include "ui/panels/PanelButtons.h"

namespace fendral::ui {

RegionSelectionTool::RegionSelectionTool(QWidget* parent)
    : QWidget(parent)
{
    button_ = buildSingleButtonPage(this, core::Lang::s("enable_region_selection"), "crop");
}

} // namespace fendral::ui
