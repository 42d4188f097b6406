#include "ui/panels/HelmetAssemblyTool.h"

#include "core/i18n/Lang.h"
#include "ui/panels/HsdHingeTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace fendral::ui {

HelmetAssemblyTool::HelmetAssemblyTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    holePage_ = new HsdHoleTool(tabs_);
    lidPage_ = new HsdLidTool(tabs_);
    hingePage_ = new HsdHingeTool(tabs_);
    tabs_->addTab(holePage_, core::Lang::s("tool_hsd_hole"));
    tabs_->addTab(lidPage_, core::Lang::s("tool_hsd_lid"));
    tabs_->addTab(hingePage_, core::Lang::s("tool_hsd_hinge"));
    layout->addWidget(tabs_);
}

} // namespace fendral::ui
