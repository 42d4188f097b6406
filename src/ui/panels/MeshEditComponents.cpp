#include "ui/panels/MeshEditComponents.h"

#include "core/i18n/Lang.h"
#include "ui/panels/PanelButtons.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

const char* const kTitleStyle = "color:#475569;font-size:12px;font-weight:600;padding:4px 0 0 0;";
const char* const kApplyStyle = "QPushButton {    background-color: #3b82f6;    color: white;    border: none;    "
                                "border-radius: 6px;    font-weight: 600;    font-size: 12px;    padding: 7px "
                                "10px;}QPushButton:hover {    background-color: #2563eb;}";
const char* const kAppliedStyle = "QPushButton {    background-color: #22c55e;    color: white;    border: 2px solid "
                                  "#15803d;    border-radius: 6px;    font-weight: 700;    font-size: 12px;    "
                                  "padding: 7px 10px;}QPushButton:hover {    background-color: #16a34a;}";
const char* const kSliderStyle =
    "QSlider::groove:horizontal {    height: 4px;    background: #e2e8f0;    border-radius: 2px;}"
    "QSlider::sub-page:horizontal {    background: #93c5fd;    border-radius: 2px;}"
    "QSlider::handle:horizontal {    background: #3b82f6;    width: 16px;    margin: -7px 0;    border-radius: "
    "8px;}QSlider::handle:horizontal:hover {    background: #2563eb;}";

QTimer* singleShotTimer(QWidget* owner, QTimer*& timer)
{
    if (!timer) {
        timer = new QTimer(owner);
        timer->setSingleShot(true);
    }
    return timer;
}

} // namespace

SmoothingComponent::SmoothingComponent(QWidget* parent, int iterations, float factor, bool useLevels)
    : QWidget(parent)
    , iterations_(iterations)
    , factor_(factor)
    , useLevels_(useLevels)
{
    buildUi();
    if (levelSlider_) {
        connect(levelSlider_, &QSlider::valueChanged, this, &SmoothingComponent::highlightLevel);
    }
    connect(applyButton_, &QPushButton::clicked, this, &SmoothingComponent::onApplyClicked);
}

void SmoothingComponent::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(core::Lang::s("smoothing"), this);
    title_->setStyleSheet(QLatin1String(kTitleStyle));
    layout->addWidget(title_);
    if (useLevels_) {
        levelSlider_ = new QSlider(Qt::Horizontal, this);
        levelSlider_->setRange(0, 3);
        levelSlider_->setValue(1);
        levelSlider_->setSingleStep(1);
        levelSlider_->setPageStep(1);
        levelSlider_->setTickPosition(QSlider::TicksBelow);
        levelSlider_->setTickInterval(1);
        levelSlider_->setStyleSheet(QLatin1String(kSliderStyle));
        levelSlider_->setCursor(Qt::PointingHandCursor);
        layout->addWidget(levelSlider_);
        auto* row = new QHBoxLayout();
        row->setContentsMargins(2, 0, 2, 0);
        const char* keys[4] = {"smoothing_level_low", "smoothing_level_medium", "smoothing_level_high",
                               "smoothing_level_max"};
        const Qt::Alignment alignments[4] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter,
                                             Qt::AlignRight | Qt::AlignVCenter};
        for (int i = 0; i < 4; ++i) {
            levelLabels_[i] = new QLabel(core::Lang::s(keys[i]), this);
            levelLabels_[i]->setAlignment(alignments[i]);
            row->addWidget(levelLabels_[i], 1);
        }
        layout->addLayout(row);
    }
    iterationBox_ = new QSpinBox(this);
    iterationBox_->setPrefix(core::Lang::s("iterations_prefix"));
    iterationBox_->setRange(1, 200);
    iterationBox_->setValue(iterations_);
    iterationBox_->hide();
    factorBox_ = new QDoubleSpinBox(this);
    factorBox_->setPrefix(core::Lang::s("factor_prefix"));
    factorBox_->setRange(0.01, 0.5);
    factorBox_->setSingleStep(0.01);
    factorBox_->setValue(factor_);
    factorBox_->hide();
    layout->addWidget(iterationBox_);
    layout->addWidget(factorBox_);
    applyText_ = core::Lang::s("apply_smoothing");
    applyButton_ = new QPushButton(applyText_, this);
    applyButton_->setStyleSheet(QLatin1String(kApplyStyle));
    applyButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(applyButton_);
    hintBadge_ = new QLabel(QStringLiteral("!"), applyButton_);
    hintBadge_->setAlignment(Qt::AlignCenter);
    hintBadge_->setFixedSize(22, 22);
    hintBadge_->setStyleSheet(QStringLiteral("background:#f59e0b;color:white;border-radius:11px;font-weight:900;"
                                             "font-size:13px;border:2px solid white;"));
    hintBadge_->hide();
    keepBadgeAtRightEnd(hintBadge_, applyButton_);
    if (levelSlider_) {
        highlightLevel(levelSlider_->value());
    }
}

void SmoothingComponent::highlightLevel(int value)
{
    for (int i = 0; i < 4; ++i) {
        if (levelLabels_[i]) {
            levelLabels_[i]->setStyleSheet(
                i == value ? QStringLiteral("QLabel { color:#2563eb; font-weight:700; font-size:12px; }")
                           : QStringLiteral("QLabel { color:#94a3b8; font-weight:500; font-size:12px; }"));
        }
    }
}

void SmoothingComponent::onApplyClicked()
{
    if (clickGuard_) {
        return;
    }
    clickGuard_ = true;
    QMetaObject::invokeMethod(
        this, [this]() { clickGuard_ = false; }, Qt::QueuedConnection);
    if (useLevels_) {
        emit applySmoothing(0, 0.0f, levelSlider_ ? levelSlider_->value() : 1);
    } else {
        emit applySmoothing(iterationBox_->value(), static_cast<float>(factorBox_->value()), -1);
    }
    if (hintVisible_) {
        hintVisible_ = false;
        hintText_.clear();
        if (!showingApplied_ && !hintHeld_) {
            hintBadge_->hide();
        }
        applyButton_->setToolTip(QString());
    }
    showingApplied_ = true;
    applyButton_->setStyleSheet(QLatin1String(kAppliedStyle));
    applyButton_->setText(core::Lang::s("smoothing_applied"));
    QTimer* applied = singleShotTimer(this, appliedTimer_);
    if (!applied->property("wired").toBool()) {
        applied->setProperty("wired", true);
        connect(applied, &QTimer::timeout, this, [this]() {
            showingApplied_ = false;
            if (!hintHeld_) {
                restoreButton();
            }
        });
    }
    applied->start(2500);
    holdHint(2500);
}

void SmoothingComponent::holdHint(int milliseconds)
{
    if (milliseconds < 1) {
        return;
    }
    hintHeld_ = true;
    QTimer* hold = singleShotTimer(this, holdTimer_);
    if (!hold->property("wired").toBool()) {
        hold->setProperty("wired", true);
        connect(hold, &QTimer::timeout, this, [this]() {
            hintHeld_ = false;
            if (!showingApplied_) {
                restoreButton();
            }
        });
    }
    hold->start(milliseconds);
}

void SmoothingComponent::restoreButton()
{
    applyButton_->setStyleSheet(QLatin1String(kApplyStyle));
    applyButton_->setText(applyText_);
    hintBadge_->setVisible(hintVisible_);
}

void SmoothingComponent::setSmoothingAnalysis(bool recommended, const QString& text)
{
    hintVisible_ = recommended;
    hintText_ = text;
    if (!showingApplied_ && !hintHeld_) {
        hintBadge_->setVisible(recommended);
    }
    applyButton_->setToolTip(recommended ? text : QString());
}

UniformRemeshComponent::UniformRemeshComponent(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(core::Lang::s("uniform_remesh"), this);
    title->setStyleSheet(QLatin1String(kTitleStyle));
    auto* description = new QLabel(core::Lang::s("uniform_remesh_desc"), this);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    applyText_ = core::Lang::s("apply_uniform_remesh");
    applyButton_ = new QPushButton(applyText_, this);
    applyButton_->setCursor(Qt::PointingHandCursor);
    applyButton_->setStyleSheet(QLatin1String(kApplyStyle) +
                                QStringLiteral("QPushButton:disabled {    background-color: #94a3b8;}"));
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addWidget(applyButton_);
    connect(applyButton_, &QPushButton::clicked, this, [this]() {
        if (clickGuard_ || busy_) {
            return;
        }
        clickGuard_ = true;
        QMetaObject::invokeMethod(
            this, [this]() { clickGuard_ = false; }, Qt::QueuedConnection);
        emit applyUniformRemesh();
    });
}

void UniformRemeshComponent::setBusy(bool busy)
{
    busy_ = busy;
    applyButton_->setEnabled(!busy);
    if (busy) {
        applyButton_->setText(core::Lang::s("uniform_remesh_busy"));
    } else if (!showingApplied_) {
        applyButton_->setText(applyText_);
    }
}

void UniformRemeshComponent::showApplied(const QString& text, int milliseconds)
{
    showingApplied_ = true;
    applyButton_->setStyleSheet(QLatin1String(kAppliedStyle));
    applyButton_->setText(text);
    QTimer* applied = singleShotTimer(this, appliedTimer_);
    if (!applied->property("wired").toBool()) {
        applied->setProperty("wired", true);
        connect(applied, &QTimer::timeout, this, [this]() {
            showingApplied_ = false;
            applyButton_->setStyleSheet(QLatin1String(kApplyStyle) +
                                        QStringLiteral("QPushButton:disabled {    background-color: #94a3b8;}"));
            applyButton_->setText(applyText_);
        });
    }
    applied->start(milliseconds);
}

} // namespace fendral::ui
