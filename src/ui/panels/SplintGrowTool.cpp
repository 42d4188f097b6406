/*
 * Lays out the grow page and turns its clicks into signals. A unit click or Reset stores unitMode_
 * and then calls applyUnitMode, which loads the matching range, step, suffix and default into the
 * one amount box; Apply emits that box's value together with the mode. Answers come back through
 * setBusy, setProgress and setError, which go through a ToolPageStatus made from the page's own
 * label and bar. The widgets must exist before signals are connected or a mode is applied, which
 * fixes the order in the constructor.
 */
#include "ui/panels/SplintGrowTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/ToolPageStatus.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

SplintGrowTool::SplintGrowTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
    // buildUi gives the amount box no range or value. This loads the millimetre defaults, in step
    // with the initial unitMode_ of 0 and the button that buildUi checked.
    applyUnitMode(0);
}

void SplintGrowTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* subtitle = new QLabel(core::Lang::s("splint_tool_subtitle_grow"), this);
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* group = new QGroupBox(core::Lang::s("splint_grow_group"), this);
    group->setStyleSheet(Theme::groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(group);
    auto* unitRow = new QHBoxLayout();
    millimetres_ = new QPushButton(group);
    percent_ = new QPushButton(core::Lang::s("splint_grow_unit_pct_btn"), group);
    units_ = new QButtonGroup(this);
    units_->setExclusive(true);
    int id = 0;
    // The list order hands out the ids: millimetres_ gets 0 and percent_ gets 1. These ids are
    // stored in unitMode_, tested in applyUnitMode and sent with applyGrowRequested, so reordering
    // the buttons would swap the units.
    for (QPushButton* button : {millimetres_, percent_}) {
        button->setCheckable(true);
        button->setStyleSheet(Theme::secondaryButtonStyle());
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(core::Lang::s("splint_grow_unit_tooltip"));
        units_->addButton(button, id++);
        unitRow->addWidget(button, 1);
    }
    millimetres_->setChecked(true);
    groupLayout->addLayout(unitRow);
    groupLayout->addWidget(new QLabel(core::Lang::s("splint_grow_amount_label"), group));
    auto* amountRow = new QHBoxLayout();
    amount_ = new LengthSpinBox(group);
    amount_->setCursor(Qt::IBeamCursor);
    amountRow->addWidget(amount_, 1);
    reset_ = new QPushButton(core::Lang::s("splint_grow_reset_btn"), group);
    reset_->setStyleSheet(Theme::secondaryButtonStyle());
    reset_->setCursor(Qt::PointingHandCursor);
    reset_->setToolTip(core::Lang::s("splint_grow_reset_tooltip"));
    amountRow->addWidget(reset_);
    groupLayout->addLayout(amountRow);
    apply_ = new QPushButton(core::Lang::s("splint_grow_apply_btn"), group);
    apply_->setObjectName(QStringLiteral("splintGrowApplyButton"));
    apply_->setStyleSheet(Theme::primaryButtonStyle());
    apply_->setCursor(Qt::PointingHandCursor);
    groupLayout->addWidget(apply_);
    layout->addWidget(group);

    status_ = new QLabel(core::Lang::s("splint_grow_status_fmt").arg(0), this);
    status_->hide();
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->hide();
    layout->addWidget(progress_);
    layout->addStretch(1);
    refreshMillimetreTexts();
}

void SplintGrowTool::connectSignals()
{
    // unitMode_ has to change before applyUnitMode runs, because refreshMillimetreTexts reads it:
    // coming back from percent with the old 1 still stored, the millimetre tooltip would not be
    // set.
    connect(units_, &QButtonGroup::idClicked, this, [this](int id) {
        unitMode_ = id;
        applyUnitMode(id);
    });
    // setChecked raises no idClicked, so Reset stores the mode and loads the defaults itself; the
    // exclusive group unchecks percent_. In millimetre mode with 7.5 entered, Reset still brings
    // back 2.0.
    connect(reset_, &QPushButton::clicked, this, [this]() {
        {
            const QSignalBlocker blocker(millimetres_);
            millimetres_->setChecked(true);
        }
        unitMode_ = 0;
        applyUnitMode(0);
    });
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applyGrowRequested(amount_->value(), unitMode_); });
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) { refreshMillimetreTexts(); });
}

// Also runs on a change of length unit, which alters how the limits 0.0 and 20.0 are written. In
// percent mode the tooltip is left alone, since it then describes the percent range.
void SplintGrowTool::refreshMillimetreTexts()
{
    millimetres_->setText(core::Lang::s("splint_grow_unit_mm_btn"));
    if (unitMode_ == 0) {
        amount_->setToolTip(core::Lang::s("splint_grow_amount_tooltip_mm_fmt")
                                .arg(core::measure::formatLength(0.0, 1), core::measure::formatLength(20.0, 1)));
    }
}

void SplintGrowTool::applyUnitMode(int mode)
{
    const QSignalBlocker blocker(amount_);
    if (mode == 0) {
        amount_->setRange(0.0, 20.0);
        amount_->setUnitAware(true);
        amount_->setMetricDecimals(1);
        amount_->setMetricStep(0.1);
        amount_->setSuffix(QString());
        amount_->setValue(2.0);
        refreshMillimetreTexts();
        return;
    }
    amount_->setRange(0.0, 10.0);
    amount_->setUnitAware(false);
    amount_->setDecimals(2);
    amount_->setSingleStep(0.1);
    amount_->setSuffix(QStringLiteral(" %"));
    amount_->setValue(0.5);
    amount_->setToolTip(core::Lang::s("splint_grow_amount_tooltip_pct_fmt").arg(0).arg(10));
}

void SplintGrowTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit growActivateRequested();
}

void SplintGrowTool::setBusy(bool busy)
{
    statusLine().setBusy(busy, {apply_, reset_, amount_, millimetres_, percent_});
}

void SplintGrowTool::setProgress(int percent, const QString& text)
{
    statusLine().setProgress(percent, text);
}

void SplintGrowTool::setError(const QString& text)
{
    statusLine().setError(text);
}

ToolPageStatus SplintGrowTool::statusLine() const
{
    return ToolPageStatus(status_, progress_, "splint_grow_status_fmt");
}

} // namespace fendral::ui
