/*
 * Builds the symmetry block and turns its widgets' events into signals; nothing is measured or
 * edited here. The three sliders leave together as one shapeParamsChanged, while the buttons and
 * the switch are passed straight on. State comes back through setSymmetryOn: a click on the switch
 * only asks, and the buttons and the hint change once the owner answers with that call.
 */
#include "ui/panels/CranialSymmetryControls.h"

#include "core/i18n/Lang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace fendral::ui {

namespace {

// Slider positions are hundredths of a weight.
constexpr int kWeightSteps = 100;

QLabel* themedLabel(const QString& text, const char* role)
{
    // Created without a parent; adding it to the panel's grid later makes the panel its owner.
    auto* label = new QLabel(text);
    label->setProperty("themeRole", QString::fromLatin1(role));
    return label;
}

// With 100 steps to a full weight the slider position is already the percentage, so 35 reads "35
// %". Another step count would need a conversion here.
QString symmetryWeightText(int value)
{
    return QStringLiteral("%1 %").arg(value);
}

} // namespace

CranialSymmetryControls::CranialSymmetryControls(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialSymmetryControls"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->addWidget(themedLabel(core::Lang::s("hsd_symmetry_title"), "title"), 0, 0, 1, 3);
    switch_ = new QCheckBox(core::Lang::s("hsd_symmetry_toggle"));
    switch_->setObjectName(QStringLiteral("symmetrySwitch"));
    switch_->setToolTip(core::Lang::s("hsd_symmetry_switch_tip"));
    switch_->setCursor(Qt::PointingHandCursor);
    grid->addWidget(switch_, 1, 0, 1, 3);
    offHint_ = themedLabel(core::Lang::s("hsd_symmetry_off_hint"), "muted");
    offHint_->setWordWrap(true);
    grid->addWidget(offHint_, 2, 0, 1, 3);

    const auto addWeight = [&](int row, const char* nameKey, const char* tipKey, int value) {
        QLabel* name = themedLabel(core::Lang::s(nameKey), "name");
        name->setToolTip(core::Lang::s(tipKey));
        grid->addWidget(name, row, 0);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, kWeightSteps);
        // Set before the connections below, so building the panel emits nothing. emitShape reads
        // all three sliders, and the later ones do not exist yet at this point.
        slider->setValue(value);
        // Without tracking, value() and valueChanged wait until the handle is released.
        slider->setTracking(false);
        slider->setToolTip(core::Lang::s(tipKey));
        slider->setCursor(Qt::PointingHandCursor);
        grid->addWidget(slider, row, 1);
        QLabel* valueLabel = themedLabel(symmetryWeightText(value), "accentValue");
        valueLabel->setMinimumWidth(48);
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(valueLabel, row, 2);
        // During a drag only sliderMoved reports the position, so this connection keeps the
        // percentage live while no weights are sent.
        connect(slider, &QSlider::sliderMoved, valueLabel,
                [valueLabel](int v) { valueLabel->setText(symmetryWeightText(v)); });
        connect(slider, &QSlider::valueChanged, this, [this, valueLabel](int v) {
            valueLabel->setText(symmetryWeightText(v));
            emitShape();
        });
        return slider;
    };
    // The starting positions stand for the weights 1.0, 0.0 and 0.0.
    sym_ = addWeight(3, "hsd_shape_sym", "hsd_shape_sym_tip", kWeightSteps);
    ratio_ = addWeight(4, "hsd_shape_ratio", "hsd_shape_ratio_tip", 0);
    local_ = addWeight(5, "hsd_shape_local", "hsd_shape_local_tip", 0);

    const auto addButton = [&](const char* key, const char* tipKey, const char* name) {
        auto* button = new QPushButton(core::Lang::s(key));
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(core::Lang::s(tipKey));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    autoFill_ = addButton("hsd_symmetry_autofill", "hsd_symmetry_autofill_tip", "symmetryAutoFillBtn");
    grid->addWidget(autoFill_, 6, 0, 1, 3);
    auto* strokeRow = new QHBoxLayout;
    strokeRow->setContentsMargins(0, 0, 0, 0);
    strokeRow->setSpacing(4);
    commit_ = addButton("hsd_symmetry_commit", "hsd_symmetry_commit_tip", "symmetryCommitBtn");
    reset_ = addButton("hsd_symmetry_reset", "hsd_symmetry_reset_tip", "symmetryResetBtn");
    strokeRow->addWidget(commit_);
    strokeRow->addWidget(reset_);
    grid->addLayout(strokeRow, 7, 0, 1, 3);
    recapture_ = addButton("hsd_symmetry_recapture", "hsd_symmetry_recapture_tip", "symmetryRecaptureBtn");
    grid->addWidget(recapture_, 8, 0, 1, 3);
    status_ = themedLabel(QString(), "muted");
    status_->setWordWrap(true);
    status_->hide();
    grid->addWidget(status_, 9, 0, 1, 3);

    connect(autoFill_, &QPushButton::clicked, this, &CranialSymmetryControls::autoFillRequested);
    connect(commit_, &QPushButton::clicked, this, &CranialSymmetryControls::commitRequested);
    connect(reset_, &QPushButton::clicked, this, &CranialSymmetryControls::resetRequested);
    connect(recapture_, &QPushButton::clicked, this, &CranialSymmetryControls::recaptureRequested);
    connect(switch_, &QCheckBox::toggled, this, &CranialSymmetryControls::symmetryToggled);
    // symmetryOn_ starts false, so the four buttons begin disabled.
    updateButtons();
}

// Takes over the map's state, whichever switch changed it. Switching off also clears the status
// line; switching on leaves it as it is.
void CranialSymmetryControls::setSymmetryOn(bool on)
{
    symmetryOn_ = on;
    {
        // Without the blocker setChecked would emit toggled, and symmetryToggled would send the
        // state back to where it came from.
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(on);
    }
    if (!on)
        setStatusText(QString());
    updateButtons();
}

void CranialSymmetryControls::setStatusText(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

// Sends all three weights even when one slider moved, so a receiver never has to merge partial
// changes.
void CranialSymmetryControls::emitShape()
{
    // The cast to double avoids integer division, which would turn 35 / 100 into 0 instead of
    // 0.35.
    emit shapeParamsChanged(sym_->value() / double(kWeightSteps), ratio_->value() / double(kWeightSteps),
                            local_->value() / double(kWeightSteps));
}

void CranialSymmetryControls::updateButtons()
{
    autoFill_->setEnabled(symmetryOn_);
    commit_->setEnabled(symmetryOn_);
    reset_->setEnabled(symmetryOn_);
    recapture_->setEnabled(symmetryOn_);
    offHint_->setText(core::Lang::s(symmetryOn_ ? "hsd_symmetry_on_hint" : "hsd_symmetry_off_hint"));
}

} // namespace fendral::ui
