/*
 * Stacks the smoothing controls, the model export button and a hidden PDF button in one column,
 * then turns button clicks into request signals. The constructor builds before it connects,
 * because the connections need the finished buttons. No smoothing value travels with either
 * request.
 */
#include "ui/panels/ExportTool.h"

#include "core/i18n/Lang.h"
#include "ui/panels/MeshEditComponents.h"
#include "ui/panels/PanelButtons.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

ExportTool::ExportTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void ExportTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    smoothing_ = new SmoothingComponent(this, 200, 0.03f, false);
    smoothing_->setObjectName(QStringLiteral("tutorial.export.smoothingGroup"));
    smoothing_->setProperty("tutorialId", QStringLiteral("tutorial.export.smoothingGroup"));
    layout->addWidget(smoothing_);

    exportButton_ = makePanelButton(this, core::Lang::s("export_model_file"), "export", kPanelIconBlue, true);
    exportButton_->setProperty("tutorialId", QStringLiteral("tutorial.export.fileButton"));
    layout->addWidget(exportButton_);

    pdfButton_ = makePanelButton(this, core::Lang::s("dlg_export_pdf_output"), "document", kPanelIconGrey, false);
    pdfButton_->hide();
    layout->addWidget(pdfButton_);
    layout->addStretch();
}

void ExportTool::connectSignals()
{
    connect(exportButton_, &QPushButton::clicked, this, &ExportTool::exportFileRequested);
    // A request from this page passes false for includeComparison; the lambda drops the checked
    // flag that clicked carries, which would otherwise fill that argument.
    connect(pdfButton_, &QPushButton::clicked, this, [this]() { emit exportPdfRequested(false); });
}

} // namespace fendral::ui
