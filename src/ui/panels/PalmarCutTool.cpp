/*
 * Builds the palmar cut page and keeps it in step with three flags: busy, ready and preview
 * visible. The setters for these write a flag and call refreshControls, which works out from all
 * three what is shown and enabled. User input leaves as signals carrying the depth in millimetres
 * and the flip state. Slider moves pass through a restarting timer first, while the buttons and
 * the flip box emit directly. A depth set from outside goes in with the slider's signals blocked,
 * so it is not echoed back.
 */
#include "ui/panels/PalmarCutTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// A null objectName leaves the button unnamed, and a non-primary button keeps the default style.
QPushButton* makeButton(const char* key, const char* objectName, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    if (objectName) {
        button->setObjectName(QLatin1String(objectName));
    }
    if (primary) {
        button->setStyleSheet(Theme::primaryButtonStyle());
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* makeHint(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setStyleSheet(Theme::hintLabelStyle());
    label->setWordWrap(true);
    return label;
}

} // namespace

PalmarCutTool::PalmarCutTool(QWidget* parent)
    : QWidget(parent)
{
    // The timer has to exist before connectSignals, which connects its timeout. The widgets must
    // exist before that call too, and before refreshControls, which uses them without null checks.
    depthPreviewTimer_ = new QTimer(this);
    depthPreviewTimer_->setSingleShot(true);
    depthPreviewTimer_->setInterval(150);
    buildUi();
    connectSignals();
    refreshControls();
}

void PalmarCutTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(makeHint("palmar_cut_subtitle", this));
    start_ = makeButton("palmar_cut_activate_btn", "tutorial.palmarCut.activateButton", true, this);
    layout->addWidget(start_);

    depthGroup_ = new QGroupBox(core::Lang::s("palmar_cut_group"), this);
    depthGroup_->setObjectName(QStringLiteral("tutorial.palmarCut.depthGroup"));
    depthGroup_->setStyleSheet(Theme::groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(depthGroup_);
    groupLayout->addWidget(new QLabel(core::Lang::s("palmar_cut_depth_label"), depthGroup_));
    auto* row = new QHBoxLayout();
    depth_ = new QSlider(Qt::Horizontal, depthGroup_);
    // The slider counts tenths of a millimetre: 10 to 400 is 1.0 to 40.0 mm, an arrow step is 0.1
    // mm, a page step 1 mm and the start value 12.0 mm. The range must be set before the value,
    // because a new slider ends at 99 and would cut 120 down. setDepth clamps to the same limits,
    // so change both together.
    depth_->setRange(10, 400);
    depth_->setSingleStep(1);
    depth_->setPageStep(10);
    depth_->setValue(120);
    depth_->setCursor(Qt::PointingHandCursor);
    row->addWidget(depth_, 1);
    depthValue_ = new QLabel(depthGroup_);
    depthValue_->setMinimumWidth(64);
    depthValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(depthValue_);
    groupLayout->addLayout(row);
    flip_ = new QCheckBox(core::Lang::s("palmar_cut_flip_label"), depthGroup_);
    flip_->setCursor(Qt::PointingHandCursor);
    groupLayout->addWidget(flip_);
    layout->addWidget(depthGroup_);

    handleHint_ = makeHint("palmar_cut_spline_hint", this);
    layout->addWidget(handleHint_);
    resetSpline_ = makeButton("palmar_cut_reset_spline", nullptr, false, this);
    layout->addWidget(resetSpline_);
    preview_ = makeButton("palmar_cut_apply_btn", "tutorial.palmarCut.applyButton", true, this);
    layout->addWidget(preview_);

    previewPanel_ = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(previewPanel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(6);
    panelLayout->addWidget(makeHint("palmar_cut_preview_hint", previewPanel_));
    confirm_ = makeButton("palmar_cut_confirm", "tutorial.palmarCut.confirmButton", true, previewPanel_);
    panelLayout->addWidget(confirm_);
    back_ = makeButton("palmar_cut_back", nullptr, false, previewPanel_);
    panelLayout->addWidget(back_);
    previewPanel_->hide();
    layout->addWidget(previewPanel_);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->hide();
    layout->addWidget(progress_);
    layout->addStretch(1);
    // The slider got its value before any signal was connected, so the label has to be filled by
    // hand here.
    showDepthValue();
}

void PalmarCutTool::connectSignals()
{
    // Activation is emitted first, so directly connected receivers have handled it before the
    // current depth and side arrive.
    connect(start_, &QPushButton::clicked, this, [this]() {
        emit palmarCutActivateRequested();
        emit palmarCutDepthPreview(depthMm(), flip_->isChecked());
    });
    // The label follows at once, but start() on a running timer begins the 150 ms again. Moves at
    // 0, 50 and 100 ms therefore give one preview, at about 250 ms, with the values read at that
    // moment.
    connect(depth_, &QSlider::valueChanged, this, [this](int) {
        showDepthValue();
        depthPreviewTimer_->start();
    });
    connect(depthPreviewTimer_, &QTimer::timeout, this,
            [this]() { emit palmarCutDepthPreview(depthMm(), flip_->isChecked()); });
    connect(flip_, &QCheckBox::toggled, this, [this](bool flip) { emit palmarCutDepthPreview(depthMm(), flip); });
    connect(resetSpline_, &QPushButton::clicked, this, [this]() { emit palmarCutResetSplineRequested(); });
    // Reads the slider itself, so applying right after a move uses the new depth without waiting
    // for the timer.
    connect(preview_, &QPushButton::clicked, this,
            [this]() { emit applyPalmarCutRequested(depthMm(), flip_->isChecked()); });
    connect(confirm_, &QPushButton::clicked, this, [this]() { emit palmarCutConfirmRequested(); });
    connect(back_, &QPushButton::clicked, this, [this]() { emit palmarCutBackToSelectionRequested(); });
    // A unit change only rewrites the label; the slider and the emitted depths stay in
    // millimetres.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) { showDepthValue(); });
}

double PalmarCutTool::depthMm() const
{
    // Dividing by 10.0 keeps the tenths: 125 gives 12.5, where an integer division would give 12.
    return depth_->value() / 10.0;
}

void PalmarCutTool::showDepthValue()
{
    depthValue_->setText(core::measure::formatLengthWithUnit(depthMm()));
}

// Depends only on the three flags, so it can be called again at any time. Busy wins over preview:
// with both set, the editing controls and the preview panel are all hidden.
void PalmarCutTool::refreshControls()
{
    const bool editing = !busy_ && !previewVisible_;
    start_->setVisible(editing);
    start_->setEnabled(!busy_ && !ready_);
    // The element type is spelled out because the pointers have different widget types, from which
    // no common one would be deduced.
    for (QWidget* shown : std::initializer_list<QWidget*>{depthGroup_, handleHint_, resetSpline_, preview_}) {
        shown->setVisible(editing);
    }
    // While editing without a boundary these stay visible but greyed out.
    for (QWidget* enabled : std::initializer_list<QWidget*>{depth_, flip_, resetSpline_, preview_}) {
        enabled->setEnabled(editing && ready_);
    }
    previewPanel_->setVisible(!busy_ && previewVisible_);
}

void PalmarCutTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshControls();
}

// Resets the flags but leaves the slider and the flip box alone, so the chosen depth and side are
// still there on the next show.
void PalmarCutTool::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    busy_ = false;
    ready_ = false;
    previewVisible_ = false;
    progress_->hide();
    status_->hide();
    refreshControls();
}

void PalmarCutTool::setBusy(bool busy)
{
    busy_ = busy;
    // Ending the busy state hides the status line as well, so a result message has to be set after
    // setBusy(false) to stay visible.
    status_->setVisible(busy);
    progress_->setVisible(busy);
    refreshControls();
}

void PalmarCutTool::setProgress(int percent, const QString& text)
{
    // Only the value changes here; setBusy is what shows the bar.
    progress_->setValue(std::clamp(percent, 0, 100));
    if (!text.isEmpty()) {
        status_->setText(text);
    }
}

void PalmarCutTool::setReady(bool ready)
{
    ready_ = ready;
    refreshControls();
}

void PalmarCutTool::setPreviewControlsVisible(bool visible)
{
    previewVisible_ = visible;
    refreshControls();
}

void PalmarCutTool::setStatus(bool ok, const QString& text)
{
    if (text.isEmpty()) {
        status_->clear();
        status_->hide();
        return;
    }
    status_->setText(text);
    // The empty style sheet on success removes the red left by an earlier failure.
    status_->setStyleSheet(ok ? QString() : QStringLiteral("color:#d9534f;"));
    status_->setVisible(true);
}

void PalmarCutTool::setDepth(double depthMm)
{
    // Rounds to the nearest tenth, then clamps: 12.36 mm becomes 124, 0.2 mm becomes 10 and 55 mm
    // becomes 400.
    const int value = std::clamp(static_cast<int>(std::lround(depthMm * 10.0)), 10, 400);
    if (value == depth_->value()) {
        return;
    }
    {
        // Without the blocker, valueChanged would start the timer and send a preview back. It also
        // silences the label update, hence the call after the block.
        const QSignalBlocker blocker(depth_);
        depth_->setValue(value);
    }
    showDepthValue();
}

} // namespace fendral::ui
