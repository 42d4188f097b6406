#include "ui/panels/HsdHingeTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/FeatureProgressBar.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SectionToggle.h"

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// The dial has whole degrees; the box rounds half away from zero to meet it.
int hingeDialDegrees(double angleDeg)
{
    return static_cast<int>(std::lround(angleDeg));
}

} // namespace

HsdHingeTool::HsdHingeTool(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(Theme::sliderStyle(false));
    buildLayout();
    connectControls();
}

void HsdHingeTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    advancedToggle_ = makeSectionToggle(this, core::Lang::s("common_advanced_toggle"));
    layout->addWidget(advancedToggle_);

    advanced_ = new QWidget(this);
    auto* advancedForm = new QFormLayout(advanced_);
    advancedForm->setContentsMargins(0, 0, 0, 0);
    cutCount_ = new QSpinBox(advanced_);
    cutCount_->setRange(1, 60);
    cutCount_->setValue(5);
    midLength_ = makeLengthSpinBox(advanced_, 1.0, 200.0, 1.0, 1, 30.0);
    bridgeGap_ = makeLengthSpinBox(advanced_, 0.0, 50.0, 0.5, 1, 10.0);
    holeRadius_ = makeLengthSpinBox(advanced_, 0.1, 10.0, 0.1, 1, 2.5);
    length_ = makeLengthSpinBox(advanced_, 10.0, 120.0, 1.0, 1, 32.0);
    advancedForm->addRow(core::Lang::s("hsd_hinge_cut_count"), cutCount_);
    advancedForm->addRow(core::Lang::s("hsd_hinge_mid_length"), midLength_);
    advancedForm->addRow(core::Lang::s("hsd_hinge_bridge_gap"), bridgeGap_);
    advancedForm->addRow(core::Lang::s("hsd_hinge_hole_radius"), holeRadius_);
    advancedForm->addRow(core::Lang::s("hsd_hinge_h_length"), length_);
    advanced_->setVisible(false);
    layout->addWidget(advanced_);

    auto* placement = new QFormLayout();
    placement->setContentsMargins(0, 0, 0, 0);
    shift_ = new QSlider(Qt::Horizontal, this);
    shift_->setRange(-40, 40);
    shift_->setValue(0);
    shift_->setTickPosition(QSlider::TicksBelow);
    shift_->setTickInterval(10);
    placement->addRow(core::Lang::s("hsd_hinge_h_pos"), shift_);
    auto* angleRow = new QWidget(this);
    auto* angleLayout = new QHBoxLayout(angleRow);
    angleLayout->setContentsMargins(0, 0, 0, 0);
    angle_ = new QDoubleSpinBox(angleRow);
    angle_->setRange(-45.0, 45.0);
    angle_->setSingleStep(1.0);
    angle_->setDecimals(1);
    angle_->setSuffix(QStringLiteral(" °"));
    angle_->setValue(-6.0);
    dial_ = new QDial(angleRow);
    dial_->setRange(-45, 45);
    dial_->setValue(-6);
    dial_->setNotchesVisible(true);
    dial_->setWrapping(false);
    dial_->setFixedSize(44, 44);
    angleLayout->addWidget(angle_, 1);
    angleLayout->addWidget(dial_, 0);
    placement->addRow(core::Lang::s("hsd_hinge_angle"), angleRow);
    layout->addLayout(placement);

    auto* previewRow = new QHBoxLayout();
    preview_ = new QPushButton(core::Lang::s("hsd_hinge_generate"), this);
    side_ = new QComboBox(this);
    side_->addItem(core::Lang::s("hsd_hinge_side_left"));
    side_->addItem(core::Lang::s("hsd_hinge_side_right"));
    previewRow->addWidget(preview_, 1);
    previewRow->addWidget(side_, 0);
    layout->addLayout(previewRow);

    apply_ = new QPushButton(core::Lang::s("common_apply"), this);
    layout->addWidget(apply_);
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    layout->addWidget(clear_);

    status_ = new QLabel(core::Lang::s("hsd_hinge_status_draw"), this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    progress_ = makeFeatureProgressBar(this);
    layout->addWidget(progress_);
    layout->addStretch();
}

void HsdHingeTool::connectControls()
{
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool on) {
        advanced_->setVisible(on);
        advancedToggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(preview_, &QPushButton::clicked, this, &HsdHingeTool::emitAutoGenerate);
    connect(shift_, &QSlider::valueChanged, this, &HsdHingeTool::emitAutoGenerate);
    connect(cutCount_, &QSpinBox::valueChanged, this, &HsdHingeTool::emitAutoGenerate);
    for (QDoubleSpinBox* box : {static_cast<QDoubleSpinBox*>(midLength_), static_cast<QDoubleSpinBox*>(bridgeGap_),
                                static_cast<QDoubleSpinBox*>(holeRadius_), static_cast<QDoubleSpinBox*>(length_)}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, &HsdHingeTool::emitAutoGenerate);
    }
    connect(angle_, &QDoubleSpinBox::valueChanged, this, [this](double angleDeg) {
        // The dial follows silently, so one typed angle makes one request.
        if (hingeDialDegrees(angleDeg) != dial_->value()) {
            const QSignalBlocker quiet(dial_);
            dial_->setValue(hingeDialDegrees(angleDeg));
        }
        emitAutoGenerate();
    });
    connect(dial_, &QDial::valueChanged, this, [this](int degrees) {
        if (degrees != hingeDialDegrees(angle_->value()))
            angle_->setValue(degrees);
    });
    connect(apply_, &QPushButton::clicked, this, &HsdHingeTool::applyRequested);
    connect(clear_, &QPushButton::clicked, this, &HsdHingeTool::clearRequested);
}

void HsdHingeTool::emitAutoGenerate()
{
    emit autoGenerateRequested(side_->currentIndex() == 1, cutCount_->value(), midLength_->value(), bridgeGap_->value(),
                               holeRadius_->value(), length_->value(), static_cast<double>(shift_->value()),
                               angle_->value());
}

void HsdHingeTool::setCommandsEnabled(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{side_, preview_, apply_, clear_})
        control->setEnabled(enabled);
}

void HsdHingeTool::setBlocked(const QString& text)
{
    setCommandsEnabled(false);
    status_->setText(text);
    progress_->setStyleSheet(featureProgressStyle(true));
    progress_->setValue(100);
    progress_->setVisible(true);
}

void HsdHingeTool::setBusy(bool busy)
{
    setCommandsEnabled(!busy);
    if (busy) {
        progress_->setStyleSheet(featureProgressStyle(false));
        progress_->setValue(0);
    }
    progress_->setVisible(busy);
}

void HsdHingeTool::setProgress(int value)
{
    progress_->setValue(std::clamp(value, 0, 100));
}

void HsdHingeTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

} // namespace fendral::ui
