/*
 * Builds the anchor extension page from three length boxes, three buttons and a status line, and
 * passes their changes on as signals. Nothing is computed or kept here beyond what the controls
 * hold, so the listener reads the sizes from the signals or the boxes and reports back through
 * setStatus.
 */
#include "ui/panels/AnchorExtensionTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

AnchorExtensionTool::AnchorExtensionTool(QWidget* parent)
    : QWidget(parent)
{
    // The controls are created with their starting values before anything is connected, so
    // building the page emits no size or offset change.
    buildUi();
    using Box = QDoubleSpinBox;
    connect(xSize_, qOverload<double>(&Box::valueChanged), this, &AnchorExtensionTool::xSizeChanged);
    connect(ySize_, qOverload<double>(&Box::valueChanged), this, &AnchorExtensionTool::ySizeChanged);
    connect(offsetZ_, qOverload<double>(&Box::valueChanged), this, &AnchorExtensionTool::offsetZChanged);
    connect(enable_, &QPushButton::clicked, this, &AnchorExtensionTool::anchorExtensionActivateRequested);
    // Uses toggled, not clicked, so the signal carries the new on or off state and also fires when
    // code changes the check mark. Code that only mirrors the state must block the button's
    // signals.
    connect(position_, &QPushButton::toggled, this, &AnchorExtensionTool::translateAnchorExtensionRequested);
    connect(apply_, &QPushButton::clicked, this, &AnchorExtensionTool::applyAnchorExtensionRequested);
}

// Adds one labelled row at the end of the page and returns its box, which the caller must keep in
// a member. Limits and start value are in millimetres.
LengthSpinBox* AnchorExtensionTool::addValueRow(const char* labelKey, const char* tipKey, double minimumMm,
                                                double maximumMm, double valueMm)
{
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(core::Lang::s(labelKey), this);
    label->setStyleSheet(QStringLiteral("QLabel { color: #475569; font-size: 12px; }"));
    label->setToolTip(core::Lang::s(tipKey));
    row->addWidget(label);
    row->addStretch();
    LengthSpinBox* box = makePanelLengthBox(this, minimumMm, maximumMm, 1.0, 1, valueMm);
    box->setToolTip(core::Lang::s(tipKey));
    box->setMinimumWidth(88);
    row->addWidget(box);
    // Relies on buildUi having installed a QVBoxLayout on this widget first; without it layout()
    // is null, and with another layout type the cast would be wrong.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return box;
}

void AnchorExtensionTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    xSize_ = addValueRow("dlg_anchor_x_size", "dlg_anchor_x_size_tip", 1.0, 200.0, 20.0);
    ySize_ = addValueRow("dlg_anchor_y_size", "dlg_anchor_y_size_tip", 1.0, 200.0, 20.0);
    offsetZ_ = addValueRow("dlg_anchor_z_offset", "dlg_anchor_z_offset_tip", -200.0, 200.0, 0.0);

    enable_ = makePanelButton(this, core::Lang::s("dlg_anchor_activate"), "plus", kPanelIconGrey, false);
    enable_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.activateButton"));
    enable_->setToolTip(core::Lang::s("dlg_anchor_activate_tip"));
    layout->addWidget(enable_);
    position_ = makePanelButton(this, core::Lang::s("translate_anchor_extension"), "align", kPanelIconGrey, false);
    position_->setCheckable(true);
    position_->setChecked(false);
    position_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.translateButton"));
    position_->setToolTip(core::Lang::s("translate_anchor_extension_tip"));
    layout->addWidget(position_);
    apply_ = makePanelButton(this, core::Lang::s("dlg_anchor_apply"), "check", kPanelIconBlue, true);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.le.anchor.applyButton"));
    layout->addWidget(apply_);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    // Hidden from the start, so the empty line takes no room in the layout until there is a
    // status.
    status_->hide();
    layout->addWidget(status_);
    layout->addStretch();
}

void AnchorExtensionTool::setStatus(const QString& text, bool warning)
{
    showPanelStatus(status_, text, warning);
}

} // namespace fendral::ui
