/*
 * Builds the lid page in a column (position boxes, the three action buttons, a status text, a
 * progress bar) and turns its clicks into signals. What the buttons allow comes from five flags:
 * the setters and click handlers change a flag and then call updateButtonStates, which works out
 * the enabled states afresh. Create Locks sends the box values out, setPreviewRunning and
 * setPreviewResult bracket the computation, and a successful result opens Apply Cut until a box
 * changes. The cut then runs between setBusy and setSeamResult, with setProgress moving the bar.
 */
#include "ui/panels/HsdLidTool.h"

#include "core/i18n/Lang.h"
#include "ui/components/FeatureProgressBar.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// Fixed millimetre and degree boxes: the lid's positions are not converted to the unit setting.
QDoubleSpinBox* makeLidBox(QWidget* parent, double limit, const QString& suffix, const char* tipKey,
                           const char* tutorialId)
{
    auto* box = new QDoubleSpinBox(parent);
    // The range is symmetric around zero, so a limit of 40 allows -40.0 to 40.0, and the start
    // value 0.0 is the neutral middle.
    box->setRange(-limit, limit);
    box->setSingleStep(1.0);
    box->setDecimals(1);
    box->setValue(0.0);
    box->setSuffix(suffix);
    // Without keyboard tracking, valueChanged waits until typing is finished. Typing 12.5 marks a
    // ready preview as changed once, not at every digit.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(96);
    box->setToolTip(core::Lang::s(tipKey));
    if (tutorialId)
        box->setProperty("tutorialId", QString::fromLatin1(tutorialId));
    return box;
}

} // namespace

HsdLidTool::HsdLidTool(QWidget* parent)
    : QWidget(parent)
{
    // Registering the struct by name lets it travel as a signal argument through queued
    // connections too.
    qRegisterMetaType<HsdLidAutoPreviewRequestedEvent>();
    buildLayout();
    connectControls();
    // With all five flags still false this leaves Create Locks and Clear on and Apply Cut off.
    updateButtonStates();
}

void HsdLidTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* header = new QLabel(QStringLiteral("1. ") + core::Lang::s("hsd_lid_step_position"), this);
    header->setStyleSheet(QStringLiteral("font-weight:600;"));
    layout->addWidget(header);

    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    horizontal_ = makeLidBox(this, 40.0, QStringLiteral(" mm"), "hsd_lid_h_pos_tip", "tutorial.hsd.lid.hPos");
    vertical_ = makeLidBox(this, 25.0, QStringLiteral(" mm"), "hsd_lid_v_pos_tip", nullptr);
    angle_ = makeLidBox(this, 45.0, QStringLiteral(" °"), "hsd_lid_angle_tip", "tutorial.hsd.lid.angle");
    form->addRow(core::Lang::s("hsd_lid_h_pos"), horizontal_);
    form->addRow(core::Lang::s("hsd_lid_v_pos"), vertical_);
    form->addRow(core::Lang::s("hsd_lid_angle"), angle_);
    layout->addLayout(form);

    preview_ = new QPushButton(QStringLiteral("2. ") + core::Lang::s("hsd_lid_auto_preview"), this);
    preview_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.preview"));
    layout->addWidget(preview_);
    apply_ = new QPushButton(QStringLiteral("3. ") + core::Lang::s("hsd_lid_apply_cut"), this);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.lid.apply"));
    layout->addWidget(apply_);
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    layout->addWidget(clear_);

    status_ = new QLabel(core::Lang::s("hsd_lid_status_auto_hint"), this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    progress_ = makeFeatureProgressBar(this);
    layout->addWidget(progress_);
    layout->addStretch();
}

void HsdLidTool::connectControls()
{
    connect(preview_, &QPushButton::clicked, this, [this]() {
        if (inactive())
            return;
        // Cleared before the signal goes out: the values sent now are the ones the preview will
        // show. A box changed while it is computed sets the flag again.
        dirty_ = false;
        HsdLidAutoPreviewRequestedEvent params;
        params.hingeClearanceMm = 10.0;
        params.angleDeg = angle_->value();
        params.horizontalOffsetMm = horizontal_->value();
        params.verticalOffsetMm = vertical_->value();
        params.cutWidthMm = 0.8;
        emit autoGenerateRequested(params);
    });
    connect(apply_, &QPushButton::clicked, this, &HsdLidTool::autoApplyRequested);
    connect(clear_, &QPushButton::clicked, this, [this]() {
        // busy_ is left alone here, because Clear is disabled while a cut runs.
        previewRunning_ = false;
        previewReady_ = false;
        dirty_ = false;
        blocked_ = false;
        // A running preview leaves the bar in the endless 0..0 range, so the normal range is
        // restored before it is hidden.
        progress_->setRange(0, 100);
        progress_->setVisible(false);
        status_->setText(core::Lang::s("hsd_lid_status_auto_hint"));
        updateButtonStates();
        // Emitted last, so that a status text set by a directly connected receiver is not
        // overwritten by the hint above.
        emit clearRequested();
    });
    for (QDoubleSpinBox* box : {horizontal_, vertical_, angle_}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this](double) {
            // Without a preview shown or under way there is nothing the new value could outdate.
            if (!previewReady_ && !previewRunning_)
                return;
            dirty_ = true;
            // While a preview is computed its "computing" text stays. setPreviewResult sees dirty_
            // afterwards and shows the "changed" text then.
            if (!previewRunning_)
                status_->setText(core::Lang::s("hsd_lid_status_dirty"));
            updateButtonStates();
        });
    }
}

void HsdLidTool::updateButtonStates()
{
    preview_->setEnabled(!inactive());
    apply_->setEnabled(!inactive() && previewReady_ && !dirty_);
    // Clear depends on busy_ alone, so it can abandon a running preview or lift a refusal.
    clear_->setEnabled(!busy_);
}

void HsdLidTool::setPreviewRunning()
{
    previewRunning_ = true;
    // A range of 0..0 turns a QProgressBar into a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setStyleSheet(featureProgressStyle(false));
    progress_->setValue(0);
    progress_->setVisible(true);
    status_->setText(core::Lang::s("hsd_lid_status_computing"));
    updateButtonStates();
}

void HsdLidTool::setPreviewResult(bool ok, const QString& text)
{
    previewRunning_ = false;
    progress_->setRange(0, 100);
    progress_->setVisible(false);
    if (ok)
        previewReady_ = true;
    status_->setText(dirty_ ? core::Lang::s("hsd_lid_status_dirty") : text);
    updateButtonStates();
}

void HsdLidTool::setBusy(bool busy)
{
    busy_ = busy;
    // The start or the end of a cut also lifts an earlier refusal, otherwise inactive() would keep
    // Create Locks and Apply Cut off.
    blocked_ = false;
    if (busy) {
        // A determinate bar, even right after a preview's busy indicator, so the cut's
        // progress shows.
        progress_->setRange(0, 100);
        progress_->setStyleSheet(featureProgressStyle(false));
        progress_->setValue(0);
    }
    progress_->setVisible(busy);
    updateButtonStates();
}

void HsdLidTool::setProgress(int percent)
{
    progress_->setValue(std::clamp(percent, 0, 100));
}

void HsdLidTool::setSeamResult(bool ok, const QString& text)
{
    busy_ = false;
    blocked_ = false;
    progress_->setVisible(false);
    // After a failed cut the preview stays ready, so Apply Cut can be pressed again without a new
    // preview.
    if (ok)
        previewReady_ = false;
    status_->setText(text);
    updateButtonStates();
}

void HsdLidTool::setBlocked(const QString& text)
{
    // The flag keeps both buttons off through later updateButtonStates calls, for example when a
    // box is changed. Clear, setBusy and setSeamResult reset it.
    blocked_ = true;
    preview_->setEnabled(false);
    apply_->setEnabled(false);
    clear_->setEnabled(!busy_);
    status_->setText(text);
    progress_->setRange(0, 100);
    progress_->setStyleSheet(featureProgressStyle(true));
    progress_->setValue(100);
    progress_->setVisible(true);
}

void HsdLidTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

} // namespace fendral::ui
