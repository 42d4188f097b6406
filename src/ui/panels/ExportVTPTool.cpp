/*
 * Lays out a single export button on the page and forwards its clicks as exportFileRequested,
 * doing no export itself.
 */
#include "ui/panels/ExportVTPTool.h"

#include "core/i18n/Lang.h"
#include "ui/panels/PanelButtons.h"

#include <QPushButton>

namespace fendral::ui {

ExportVTPTool::ExportVTPTool(QWidget* parent)
    : QWidget(parent)
{
    button_ = buildSingleButtonPage(this, core::Lang::s("export_model_file"), "export");
    connect(button_, &QPushButton::clicked, this, &ExportVTPTool::exportFileRequested);
}

} // namespace fendral::ui
