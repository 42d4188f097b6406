#include "ui/panels/HsdFlattenTool.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

const QString kFlattenNoteStyle = QStringLiteral("color:#64748b;font-size:12px;");
// Where the preview label has no width yet (not laid out), the template fits this box.
constexpr int kFlattenFallbackPreviewWidth = 320;
constexpr int kFlattenPreviewHeight = 260;

QPushButton* makeFlattenButton(QWidget* parent, const char* key, bool primary, const char* tutorialId)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tutorialId", QLatin1String(tutorialId));
    return button;
}

} // namespace

HsdFlattenTool::HsdFlattenTool(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool open) {
        advanced_->setVisible(open);
        advancedToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(generate_, &QPushButton::clicked, this, [this]() { emit generateRequested(currentRequest()); });
    connect(save_, &QPushButton::clicked, this, &HsdFlattenTool::saveRequested);
    connect(cancel_, &QPushButton::clicked, this, [this]() {
        cancel_->setEnabled(false);
        emit cancelRequested();
    });
}

void HsdFlattenTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* hint = new QLabel(core::Lang::s("hsd_flatten_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(kFlattenNoteStyle);
    layout->addWidget(hint);

    generate_ = makeFlattenButton(this, "hsd_flatten_generate", true, "tutorial.hsd.flatten.generate");
    layout->addWidget(generate_);

    progressRow_ = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressRow_);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setTextVisible(true);
    progressLayout->addWidget(progress_, 1);
    cancel_ = makeFlattenButton(progressRow_, "common_cancel", false, "tutorial.hsd.flatten.cancel");
    progressLayout->addWidget(cancel_);
    progressRow_->setVisible(false);
    layout->addWidget(progressRow_);

    preview_ = new QLabel(core::Lang::s("hsd_flatten_preview_empty"), this);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumHeight(180);
    preview_->setStyleSheet(
        QStringLiteral("background:#ffffff;border:1px solid #e2e8f0;border-radius:6px;color:#94a3b8;"));
    preview_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.flatten.preview"));
    layout->addWidget(preview_, 1);

    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;"));
    summary_->setVisible(false);
    layout->addWidget(summary_);

    save_ = makeFlattenButton(this, "hsd_flatten_save", false, "tutorial.hsd.flatten.save");
    save_->setEnabled(false);
    layout->addWidget(save_);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setStyleSheet(kFlattenNoteStyle);
    layout->addWidget(status_);

    advancedToggle_ = new QToolButton(this);
    advancedToggle_->setText(core::Lang::s("common_advanced_toggle"));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setChecked(false);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setCursor(Qt::PointingHandCursor);
    advancedToggle_->setStyleSheet(
        QStringLiteral("QToolButton{border:none;font-weight:600;color:#475569;padding:4px 0;}"));
    layout->addWidget(advancedToggle_);

    advanced_ = new QGroupBox(this);
    advanced_->setStyleSheet(Theme::groupBoxStyle());
    auto* form = new QFormLayout(advanced_);
    margin_ = makeLengthSpinBox(advanced_, 0.0, 50.0, 1.0, 1, 10.0);
    lineWidth_ = makeLengthSpinBox(advanced_, 0.1, 3.0, 0.1, 2, 0.4);
    contourSmooth_ = makeLengthSpinBox(advanced_, 0.0, 2.0, 0.1, 2, 0.4);
    contourSmooth_->setToolTip(core::Lang::s("hsd_flatten_contour_smooth_tip"));
    iterations_ = new QSpinBox(advanced_);
    iterations_->setRange(5, 200);
    iterations_->setSingleStep(5);
    iterations_->setValue(40);
    form->addRow(core::Lang::s("hsd_flatten_margin"), margin_);
    form->addRow(core::Lang::s("hsd_flatten_line_width"), lineWidth_);
    form->addRow(core::Lang::s("hsd_flatten_contour_smooth"), contourSmooth_);
    form->addRow(core::Lang::s("hsd_flatten_iterations"), iterations_);
    advanced_->setVisible(false);
    layout->addWidget(advanced_);
}

HsdFlattenGenerateRequestedEvent HsdFlattenTool::currentRequest() const
{
    HsdFlattenGenerateRequestedEvent request;
    request.marginMm = margin_->value();
    request.lineWidthMm = lineWidth_->value();
    request.contourSmoothMm = contourSmooth_->value();
    request.unwrapIterations = iterations_->value();
    // Read at each request: the language and the unit may have changed since the last one.
    request.captionFormat = core::Lang::s("hsd_flatten_caption_fmt").toStdString();
    request.captionFormatOneHole = core::Lang::counted("hsd_flatten_caption_fmt", 1).toStdString();
    return request;
}

void HsdFlattenTool::setBusy(bool busy)
{
    generate_->setEnabled(!busy);
    save_->setEnabled(!busy && !pattern_.isNull());
    advanced_->setEnabled(!busy);
    progressRow_->setVisible(busy);
    cancel_->setEnabled(busy);
    if (busy)
        progress_->setValue(0);
}

void HsdFlattenTool::setProgress(int percent)
{
    progress_->setValue(std::clamp(percent, 0, 100));
}

void HsdFlattenTool::setPreview(const QImage& image, const QString& summary)
{
    pattern_ = image;
    if (pattern_.isNull()) {
        preview_->setPixmap(QPixmap());
        preview_->setText(core::Lang::s("hsd_flatten_preview_empty"));
    } else {
        const int width = preview_->width() > 0 ? preview_->width() : kFlattenFallbackPreviewWidth;
        preview_->setText(QString());
        preview_->setPixmap(QPixmap::fromImage(
            pattern_.scaled(width, kFlattenPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    summary_->setText(summary);
    summary_->setVisible(!summary.isEmpty());
    save_->setEnabled(!pattern_.isNull());
}

void HsdFlattenTool::clearPreview()
{
    setPreview(QImage(), QString());
}

void HsdFlattenTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

} // namespace fendral::ui
