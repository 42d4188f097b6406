#include "ui/panels/HelmetShellTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace fendral::ui {

HelmetShellTool::HelmetShellTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void HelmetShellTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    tip_ = new QLabel(core::Lang::s("hsd_shell_tip"), this);
    tip_->setWordWrap(true);
    tip_->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(tip_);

    auto* form = new QFormLayout();
    form->setSpacing(8);
    liner_ = makePanelLengthBox(this, 6.0, 13.0, 0.5, 1, 10.0);
    form->addRow(core::Lang::s("hsd_shell_liner_thickness"), liner_);
    wall_ = makePanelLengthBox(this, 3.0, 6.0, 0.5, 1, 4.0);
    form->addRow(core::Lang::s("hsd_shell_wall_thickness"), wall_);
    layout->addLayout(form);

    offset_ = makePanelButton(this, core::Lang::s("hsd_shell_offset"), "check", kPanelIconBlue, true);
    layout->addWidget(offset_);
    build_ = makePanelButton(this, core::Lang::s("hsd_shell_build"), "check", kPanelIconGrey, false);
    layout->addWidget(build_);
    trim_ = makePanelButton(this, core::Lang::s("hsd_shell_trim_generate"), "crop", kPanelIconGrey, false);
    trim_->setToolTip(core::Lang::s("hsd_shell_trim_generate_tip"));
    layout->addWidget(trim_);

    status_ = new QLabel(core::Lang::s("hsd_shell_status_idle"), this);
    status_->setWordWrap(true);
    status_->setStyleSheet(Theme::noteLabelStyle());
    layout->addWidget(status_);
    layout->addStretch();

    applyUnitTexts();
}

void HelmetShellTool::connectSignals()
{
    connect(offset_, &QPushButton::clicked, this, [this]() { emit offsetRequested(liner_->value()); });
    connect(build_, &QPushButton::clicked, this, [this]() { emit shellBuildRequested(wall_->value()); });
    connect(trim_, &QPushButton::clicked, this, &HelmetShellTool::trimGenerateRequested);
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            &HelmetShellTool::applyUnitTexts);
}

// The thickness tooltips name lengths in the shown unit, so they are written again when it
// changes (the boxes relabel themselves).
void HelmetShellTool::applyUnitTexts()
{
    liner_->setToolTip(core::Lang::s("hsd_shell_liner_thickness_tip"));
    wall_->setToolTip(core::Lang::s("hsd_shell_wall_thickness_tip"));
}

void HelmetShellTool::setShellParameters(double linerMm, double wallMm)
{
    {
        const QSignalBlocker block(liner_);
        liner_->setValue(linerMm);
    }
    const QSignalBlocker block(wall_);
    wall_->setValue(wallMm);
}

void HelmetShellTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

} // namespace fendral::ui
