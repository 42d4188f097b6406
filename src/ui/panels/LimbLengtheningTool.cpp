#include "ui/panels/LimbLengtheningTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

LimbLengtheningTool::LimbLengtheningTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void LimbLengtheningTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    const QString tip = core::Lang::s("ll_cut_height_tip");

    auto* cutCaption = new QLabel(core::Lang::s("ll_cut_height"), this);
    Theme::styleSectionLabel(cutCaption, false);
    cutCaption->setToolTip(tip);
    layout->addWidget(cutCaption);

    auto* cutRow = new QHBoxLayout();
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 1000);
    slider_->setStyleSheet(Theme::sliderStyle(false));
    slider_->setToolTip(tip);
    cutRow->addWidget(slider_, 1);
    cutBox_ = makePanelLengthBox(this, 0.0, 1000.0, 1.0, 1, 0.0);
    cutBox_->setMinimumWidth(88);
    // Typed values count once they are entered: every keystroke would rebuild the preview.
    cutBox_->setKeyboardTracking(false);
    cutBox_->setToolTip(tip);
    cutRow->addWidget(cutBox_);
    layout->addLayout(cutRow);

    auto* gapCaption = new QLabel(core::Lang::s("ll_lengthening"), this);
    Theme::styleSectionLabel(gapCaption, false);
    layout->addWidget(gapCaption);
    gapBox_ = makePanelLengthBox(this, 0.0, 100.0, 1.0, 1, 5.0);
    gapBox_->setKeyboardTracking(false);
    layout->addWidget(gapBox_);

    displacement_ = new QLabel(this);
    displacement_->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    displacement_->setWordWrap(true);
    layout->addWidget(displacement_);
    updateDisplacementLabel(gapBox_->value());

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);

    apply_ = makePanelButton(this, core::Lang::s("ll_apply"), "check", kPanelIconBlue, true);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.le.limb.applyButton"));
    layout->addWidget(apply_);
    reset_ = makePanelButton(this, core::Lang::s("ll_reset"), "back", kPanelIconGrey, false);
    layout->addWidget(reset_);
    layout->addStretch();
}

void LimbLengtheningTool::connectSignals()
{
    connect(slider_, &QSlider::valueChanged, this, [this](int tenths) { onCutHeightEdited(tenths / 10.0, slider_); });
    connect(cutBox_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double mm) { onCutHeightEdited(mm, cutBox_); });
    connect(gapBox_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double gap) {
        updateDisplacementLabel(gap);
        if (!updating_) {
            status_->hide();
            emit lengtheningChanged(gap);
        }
    });
    connect(apply_, &QPushButton::clicked, this, &LimbLengtheningTool::applyRequested);
    connect(reset_, &QPushButton::clicked, this, &LimbLengtheningTool::resetRequested);
}

void LimbLengtheningTool::onCutHeightEdited(double heightMm, const QObject* source)
{
    if (updating_) {
        return;
    }
    status_->hide();
    updating_ = true;
    if (source != slider_) {
        slider_->setValue(static_cast<int>(std::lround(heightMm * 10.0)));
    }
    if (source != cutBox_) {
        cutBox_->setValue(heightMm);
    }
    updating_ = false;
    emit cutHeightChanged(heightMm);
}

void LimbLengtheningTool::setLengtheningRange(double maxHeightMm, double cutHeightMm, double gapMm)
{
    updating_ = true;
    status_->hide();
    slider_->setRange(0, std::max(1, static_cast<int>(std::lround(maxHeightMm * 10.0))));
    cutBox_->setRange(0.0, maxHeightMm);
    slider_->setValue(static_cast<int>(std::lround(cutHeightMm * 10.0)));
    cutBox_->setValue(cutHeightMm);
    gapBox_->setValue(gapMm);
    updating_ = false;
    updateDisplacementLabel(gapMm);
}

void LimbLengtheningTool::updateDisplacementLabel(double gapMm)
{
    displacement_->setText(core::Lang::s("ll_displacement").arg(core::measure::formatLengthFixed(gapMm)));
}

void LimbLengtheningTool::setStatus(const QString& text, bool warning)
{
    showPanelStatus(status_, text, warning);
}

} // namespace fendral::ui
