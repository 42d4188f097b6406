#include "ui/panels/VolumeTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

const QString kStatusStyle = QStringLiteral("color:#64748b;font-size:12px;");
const QString kFailureColour = QStringLiteral("color:#b91c1c;");
const QString kDoneColour = QStringLiteral("color:#15803d;");

LengthSpinBox* makeLengthBox(QWidget* parent, double minimum, double maximum, double step, int decimals, double value,
                             const QString& prefix = {})
{
    LengthSpinBox* box = makePanelLengthBox(parent, minimum, maximum, step, decimals, value);
    if (!prefix.isEmpty()) {
        box->setPrefix(prefix + QLatin1Char(' '));
    }
    return box;
}

} // namespace

VolumeTool::VolumeTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
}

void VolumeTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    caption_ = new QLabel(core::Lang::s("volume_adjustment"), this);
    Theme::styleSectionLabel(caption_, false);
    layout->addWidget(caption_);

    thickness_ = makeLengthBox(this, 0.0, 20.0, 0.1, 2, 3.0);
    thickness_->setProperty("tutorialId", QStringLiteral("tutorial.volume.thicknessSpin"));
    layout->addWidget(thickness_);

    gradient_ = new QCheckBox(core::Lang::s("volume_gradient_enable"), this);
    gradient_->setProperty("tutorialId", QStringLiteral("tutorial.volume.gradientCheck"));
    layout->addWidget(gradient_);

    gradientMin_ = makeLengthBox(this, 0.5, 30.0, 0.5, 1, 3.0, core::Lang::s("volume_gradient_min"));
    gradientMax_ = makeLengthBox(this, 0.5, 30.0, 0.5, 1, 6.0, core::Lang::s("volume_gradient_max"));
    gradientTransition_ = makeLengthBox(this, 5.0, 120.0, 5.0, 0, 30.0, core::Lang::s("volume_gradient_falloff"));
    for (LengthSpinBox* box : {gradientMin_, gradientMax_, gradientTransition_}) {
        box->setVisible(false);
        layout->addWidget(box);
    }

    advancedToggle_ = new QToolButton(this);
    advancedToggle_->setText(core::Lang::s("common_advanced_toggle"));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setCursor(Qt::PointingHandCursor);
    advancedToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    layout->addWidget(advancedToggle_);

    advancedGroup_ = new QGroupBox(this);
    advancedGroup_->setStyleSheet(Theme::groupBoxStyle());
    auto* form = new QFormLayout(advancedGroup_);
    rimRounding_ = new QDoubleSpinBox(advancedGroup_);
    rimRounding_->setRange(0.0, 2.0);
    rimRounding_->setSingleStep(0.05);
    rimRounding_->setDecimals(2);
    rimRounding_->setValue(0.55);
    rimRounding_->setStyleSheet(Theme::spinBoxStyle(false));
    form->addRow(core::Lang::s("rim_rounding"), rimRounding_);
    rimResolution_ = new QSpinBox(advancedGroup_);
    rimResolution_->setRange(1, 64);
    rimResolution_->setSingleStep(1);
    rimResolution_->setValue(32);
    rimResolution_->setStyleSheet(Theme::spinBoxStyle(false));
    form->addRow(core::Lang::s("rim_resolution"), rimResolution_);
    finishChain_ = new QCheckBox(core::Lang::s("volume_finish_chain"), advancedGroup_);
    form->addRow(finishChain_);
    advancedGroup_->setVisible(false);
    layout->addWidget(advancedGroup_);

    apply_ = makePanelButton(this, core::Lang::s("apply_volume"), "check", "#3b82f6", true);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.volume.applyButton"));
    layout->addWidget(apply_);

    status_ = new QLabel(core::Lang::s("volume_status_fmt").arg(0), this);
    // The progress text may carry a second sentence (the loose pieces left out).
    status_->setWordWrap(true);
    status_->setStyleSheet(kStatusStyle);
    status_->setVisible(false);
    layout->addWidget(status_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(true);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setVisible(false);
    layout->addWidget(progress_);

    cancel_ = makePanelButton(this, core::Lang::s("common_cancel"), "close", kPanelIconGrey, false);
    cancel_->setVisible(false);
    layout->addWidget(cancel_);
    layout->addStretch();
}

void VolumeTool::connectSignals()
{
    connect(thickness_, &QDoubleSpinBox::valueChanged, this, &VolumeTool::volumeChanged);
    connect(rimRounding_, &QDoubleSpinBox::valueChanged, this, &VolumeTool::rimBulgeChanged);
    connect(rimResolution_, &QSpinBox::valueChanged, this, &VolumeTool::rimResolutionChanged);
    connect(apply_, &QPushButton::clicked, this, &VolumeTool::applyVolumeRequested);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_->setEnabled(false);
        emit cancelVolumeRequested();
    });
    connect(gradient_, &QCheckBox::toggled, this, [this](bool checked) {
        for (LengthSpinBox* box : {gradientMin_, gradientMax_, gradientTransition_}) {
            box->setVisible(checked);
        }
        caption_->setVisible(!checked);
        thickness_->setVisible(!checked);
    });
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool checked) {
        advancedGroup_->setVisible(checked);
        advancedToggle_->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
    });
}

void VolumeTool::setBusy(bool busy)
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{thickness_, gradient_, gradientMin_, gradientMax_, gradientTransition_,
                                         rimRounding_, rimResolution_, finishChain_, apply_}) {
        control->setEnabled(!busy);
    }
    if (busy) {
        status_->setStyleSheet(kStatusStyle);
        status_->setText(core::Lang::s("volume_status_busy"));
        progress_->setValue(0);
    }
    status_->setVisible(busy);
    progress_->setVisible(busy);
    cancel_->setEnabled(busy);
    cancel_->setVisible(busy);
}

void VolumeTool::setProgress(int percent, const QString& text)
{
    const int clamped = std::clamp(percent, 0, 100);
    status_->setText(text.isEmpty() ? core::Lang::s("volume_status_fmt").arg(clamped) : text);
    // The bar repaints at once when its value changes, and with it whatever waits to be
    // painted: the label's new text goes first so the two show one percentage side by side
    // (a label alone waits for the window's next paint, which a busy event loop puts off).
    progress_->setValue(clamped);
}

void VolumeTool::showFinishedStatus(const QString& message, bool failure)
{
    if (message.isEmpty()) {
        return;
    }
    status_->setStyleSheet(kStatusStyle + (failure ? kFailureColour : kDoneColour));
    status_->setText(message);
    status_->setVisible(true);
}

} // namespace fendral::ui
