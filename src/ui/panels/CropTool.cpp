#include "ui/panels/CropTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

const char* const kGrey = "#64748b";
const char* const kBlue = "#3b82f6";
const char* const kRed = "#ef4444";

const QString kRunningBarStyle =
    QStringLiteral("QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}");
const QString kBlockedBarStyle =
    QStringLiteral("QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");

QLabel* makeHintLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color:#64748b; font-size:12px; padding:2px 4px; }"));
    return label;
}

QLabel* makeSectionCaption(QWidget* parent, const char* key)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

QWidget* makePage(QWidget* parent, QVBoxLayout*& layout)
{
    auto* page = new QWidget(parent);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return page;
}

} // namespace

CropTool::CropTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
    updateApplyControls();
}

void CropTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    QVBoxLayout* draw = nullptr;
    drawPage_ = makePage(this, draw);
    draw->addWidget(makeSectionCaption(drawPage_, "dlg_crop_step_draw"));
    draw->addWidget(makeHintLabel(drawPage_, core::Lang::s("crop_hint_draw")));
    bandCutButton_ = makePanelButton(drawPage_, core::Lang::s("dlg_crop_band_cut"), "crop", kGrey, false);
    bandCutButton_->setToolTip(core::Lang::s("dlg_crop_band_cut_tip"));
    bandCutButton_->setProperty("tutorialId", QStringLiteral("tutorial.crop.bandCutButton"));
    draw->addWidget(bandCutButton_);

    QVBoxLayout* band = nullptr;
    bandPanel_ = makePage(drawPage_, band);
    band->addWidget(makeHintLabel(bandPanel_, core::Lang::s("dlg_crop_band_cut_hint")));
    auto* widthRow = new QWidget(bandPanel_);
    auto* widthLayout = new QHBoxLayout(widthRow);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    widthLayout->setSpacing(4);
    auto* widthCaption = new QLabel(core::Lang::s("hsd_metric_width"), widthRow);
    widthCaption->setStyleSheet(QStringLiteral("QLabel { color:#475569; font-size:11px; }"));
    widthLayout->addWidget(widthCaption);
    bandWidth_ = new LengthSpinBox(widthRow);
    bandWidth_->setRange(0.2, 50.0);
    bandWidth_->setMetricDecimals(1);
    bandWidth_->setMetricStep(0.5);
    bandWidth_->setValue(2.0);
    widthLayout->addWidget(bandWidth_, 1);
    band->addWidget(widthRow);
    bandApply_ = makePanelButton(bandPanel_, core::Lang::s("dlg_crop_band_cut_apply"), "check", kBlue, true);
    bandApply_->setProperty("tutorialId", QStringLiteral("tutorial.crop.bandCutApplyButton"));
    bandApply_->setEnabled(false);
    band->addWidget(bandApply_);
    bandCancel_ = makePanelButton(bandPanel_, core::Lang::s("dlg_crop_band_cut_cancel"), "close", kGrey, false);
    band->addWidget(bandCancel_);
    bandPanel_->hide();
    draw->addWidget(bandPanel_);

    draw->addWidget(makeSectionCaption(drawPage_, "dlg_crop_step_apply"));
    applyButton_ = makePanelButton(drawPage_, core::Lang::s("apply_crop"), "check", kBlue, true);
    applyButton_->setToolTip(core::Lang::s("crop_hint_draw"));
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.crop.applyButton"));
    applyButton_->setObjectName(QStringLiteral("tutorial.insoles.crop.applyButton"));
    applyButton_->setEnabled(false);
    draw->addWidget(applyButton_);
    restartButton_ = makePanelButton(drawPage_, core::Lang::s("crop_restart"), "cleanup", kGrey, false);
    draw->addWidget(restartButton_);

    QVBoxLayout* selection = nullptr;
    selectionPage_ = makePage(this, selection);
    selectionStatus_ = makeHintLabel(selectionPage_, core::Lang::s("crop_hint_selection"));
    selection->addWidget(selectionStatus_);
    toggleButton_ = makePanelButton(selectionPage_, core::Lang::s("toggle_selection"), "crop", kGrey, false);
    toggleButton_->setProperty("tutorialId", QStringLiteral("tutorial.crop.toggleSelectionButton"));
    selection->addWidget(toggleButton_);
    confirmButton_ = makePanelButton(selectionPage_, core::Lang::s("confirm"), "check", kBlue, true);
    confirmButton_->setProperty("tutorialId", QStringLiteral("tutorial.crop.confirmButton"));
    confirmButton_->setObjectName(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    selection->addWidget(confirmButton_);
    backButton_ = makePanelButton(selectionPage_, core::Lang::s("crop_back_to_spline"), "edit", kGrey, false);
    selection->addWidget(backButton_);

    QVBoxLayout* processing = nullptr;
    processingPage_ = makePage(this, processing);
    processing->addWidget(makeHintLabel(processingPage_, core::Lang::s("crop_processing_hint")));
    processingStatus_ = makeHintLabel(processingPage_, core::Lang::s("crop_in_progress"));
    processing->addWidget(processingStatus_);
    progressBar_ = new QProgressBar(processingPage_);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setStyleSheet(kRunningBarStyle);
    processing->addWidget(progressBar_);
    cancelButton_ = makePanelButton(processingPage_, core::Lang::s("crop_cancel"), "close", kRed, false);
    cancelButton_->setStyleSheet(Theme::destructiveButtonStyle());
    processing->addWidget(cancelButton_);

    layout->addWidget(drawPage_);
    layout->addWidget(selectionPage_);
    layout->addWidget(processingPage_);
    layout->addStretch(1);
}

void CropTool::connectSignals()
{
    connect(bandCutButton_, &QPushButton::clicked, this, &CropTool::bandCutActivateRequested);
    connect(bandWidth_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CropTool::bandCutWidthChanged);
    connect(bandApply_, &QPushButton::clicked, this, &CropTool::bandCutConfirmRequested);
    connect(bandCancel_, &QPushButton::clicked, this, &CropTool::bandCutCancelRequested);
    connect(applyButton_, &QPushButton::clicked, this, &CropTool::applyCropRequested);
    connect(restartButton_, &QPushButton::clicked, this, &CropTool::newCropRequested);
    connect(toggleButton_, &QPushButton::clicked, this, &CropTool::toggleCropSelectionRequested);
    connect(confirmButton_, &QPushButton::clicked, this, &CropTool::confirmCropRequested);
    connect(backButton_, &QPushButton::clicked, this, &CropTool::backToSplineRequested);
    connect(cancelButton_, &QPushButton::clicked, this, [this]() {
        cancelButton_->setEnabled(false);
        processingStatus_->setText(core::Lang::s("crop_cancelling"));
        emit cancelCropRequested();
    });
}

QWidget* CropTool::visiblePage() const
{
    if (applyRunning_) {
        return processingPage_;
    }
    return sideChoiceShown_ ? selectionPage_ : drawPage_;
}

QString CropTool::processingStatusText() const
{
    return processingStatus_->text();
}

QString CropTool::selectionStatusText() const
{
    return selectionStatus_->text();
}

int CropTool::progressValue() const
{
    return progressBar_->value();
}

void CropTool::updateApplyControls()
{
    QWidget* shown = visiblePage();
    for (QWidget* page : {drawPage_, selectionPage_, processingPage_}) {
        page->setVisible(page == shown);
    }
}

void CropTool::updateApplyEnabled()
{
    applyButton_->setEnabled(!lineConsumed_ && (loopClosed_ || openLineReady_));
}

void CropTool::setApplyRunning(bool running)
{
    applyRunning_ = running;
    if (running) {
        cancelButton_->setEnabled(true);
        progressBar_->setStyleSheet(kRunningBarStyle);
        progressBar_->setRange(0, 100);
        progressBar_->setValue(0);
        processingStatus_->setText(core::Lang::s("crop_progress_fmt").arg(0));
    }
    updateApplyControls();
}

void CropTool::setApplyProgress(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    progressBar_->setValue(clamped);
    processingStatus_->setText(core::Lang::s("crop_progress_fmt").arg(clamped));
}

void CropTool::setApplyStatusText(const QString& text)
{
    if (!text.isEmpty()) {
        processingStatus_->setText(text);
    }
}

void CropTool::showApplyBlocked(const QString& message)
{
    applyRunning_ = true;
    cancelButton_->setEnabled(false);
    progressBar_->setStyleSheet(kBlockedBarStyle);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(100);
    processingStatus_->setText(message);
    updateApplyControls();
}

void CropTool::setSelectionControlsVisible(bool visible)
{
    sideChoiceShown_ = visible;
    if (visible) {
        selectionStatus_->setText(core::Lang::s("crop_hint_selection"));
    }
    updateApplyControls();
}

void CropTool::setSelectionStatus(int regionIndex, int regionCount)
{
    selectionStatus_->setText(core::Lang::s("crop_selected_region_fmt").arg(regionIndex + 1).arg(regionCount) +
                              QLatin1Char('\n') + core::Lang::s("crop_preview_legend"));
}

void CropTool::setLoopClosed(bool closed)
{
    loopClosed_ = closed;
    updateApplyEnabled();
}

void CropTool::setOpenLineReady(bool ready)
{
    openLineReady_ = ready;
    updateApplyEnabled();
}

void CropTool::setLineConsumed(bool consumed)
{
    lineConsumed_ = consumed;
    updateApplyEnabled();
}

void CropTool::setBandCutActive(bool active)
{
    bandCutActive_ = active;
    bandPanel_->setVisible(active);
    bandCutButton_->setEnabled(!active);
    if (active) {
        emit bandCutWidthChanged(bandWidth_->value());
    } else {
        bandApply_->setEnabled(false);
    }
}

void CropTool::setBandCutReady(bool ready)
{
    bandApply_->setEnabled(ready && bandCutActive_);
}

void CropTool::setActiveToolId(bool markerToolActive)
{
    markerToolActive_ = markerToolActive;
}

void CropTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (applyRunning_ || sideChoiceShown_) {
        return;
    }
    QTimer::singleShot(0, this, [this]() {
        if (isVisible() && !applyRunning_ && !sideChoiceShown_) {
            emit cropActivateRequested();
        }
    });
}

void CropTool::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    applyRunning_ = false;
    sideChoiceShown_ = false;
    loopClosed_ = false;
    openLineReady_ = false;
    lineConsumed_ = false;
    bandCutActive_ = false;
    bandPanel_->hide();
    bandCutButton_->setEnabled(true);
    bandApply_->setEnabled(false);
    updateApplyEnabled();
    updateApplyControls();
}

} // namespace fendral::ui
