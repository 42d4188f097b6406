/*
 * Lays out the pattern page and tracks which results exist: drawn region splines, a generated
 * pattern, or both. Generate buttons emit the slider settings; the answers arrive through the
 * setters, and a progress of 100 marks the pattern ready. refreshStatus turns that state into the
 * status text and the Apply button, while applyBusy locks the inputs during work and afterwards
 * restores each button from the same flags. Whole-object and region generation share one progress
 * path, told apart by requestInRegion_.
 */
#include "ui/panels/SplintPatternTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace fendral::ui {

namespace {

// The range is set before the value because QSlider clamps a value to its current range. Sliders
// are made before connectSignals, so these first values refresh no caption; the constructor does
// that.
QSlider* makeSlider(QWidget* parent, int minimum, int maximum, int value, const char* tooltipKey)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setToolTip(core::Lang::s(tooltipKey));
    return slider;
}

// The caption starts empty. Those that show a slider's value get their text from refreshCaptions,
// the others right where they are created.
QLabel* makeCaption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    return label;
}

QLabel* makeSection(QWidget* parent, const char* key)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* key, const QString& style)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

SplintPatternTool::SplintPatternTool(QWidget* parent)
    : QWidget(parent)
{
    // buildUi must come first, since the later calls use the widgets it creates. The three
    // refreshes then bring visibility, captions and status in line with the initial values, as no
    // signal has fired for them.
    buildUi();
    connectSignals();
    updateShapeSizeVisibility();
    refreshCaptions();
    refreshStatus();
}

void SplintPatternTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);
    auto* subtitle = new QLabel(core::Lang::s("splint_tool_subtitle_pattern"), this);
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addWidget(makeSection(this, "ort_splint_pattern_step1_settings"));
    auto* shapeCaption = makeCaption(this);
    shapeCaption->setText(core::Lang::s("splint_pattern_shape_label"));
    layout->addWidget(shapeCaption);
    shape_ = new QComboBox(this);
    // The item data, not the list position, is what the generate signals carry: the hexagon sits
    // at index 3 but sends 6. Items can be reordered as long as each keeps its number.
    shape_->addItem(core::Lang::s("splint_pattern_shape_circle"), 0);
    shape_->addItem(core::Lang::s("splint_pattern_shape_triangle"), 3);
    shape_->addItem(core::Lang::s("splint_pattern_shape_square"), 4);
    shape_->addItem(core::Lang::s("splint_pattern_shape_hexagon"), 6);
    shape_->setToolTip(core::Lang::s("splint_pattern_shape_tooltip"));
    layout->addWidget(shape_);
    spacingCaption_ = makeCaption(this);
    layout->addWidget(spacingCaption_);
    spacing_ = makeSlider(this, 1, 10, 3, "splint_pattern_point_spacing_tooltip");
    layout->addWidget(spacing_);
    borderCaption_ = makeCaption(this);
    layout->addWidget(borderCaption_);
    border_ = makeSlider(this, 0, 20, 0, "splint_pattern_border_offset_tooltip");
    layout->addWidget(border_);
    autoSize_ = new QCheckBox(core::Lang::s("splint_pattern_auto_size_check"), this);
    autoSize_->setToolTip(core::Lang::s("splint_pattern_auto_size_tooltip"));
    autoSize_->setChecked(true);
    layout->addWidget(autoSize_);
    widthCaption_ = makeCaption(this);
    layout->addWidget(widthCaption_);
    // Width and height sliders count tenths of a millimetre, as QSlider holds only integers: 5 to
    // 100 means 0.5 to 10.0 mm, and the initial 30 means 3.0 mm. Spacing and border use whole
    // steps.
    width_ = makeSlider(this, 5, 100, 30, "splint_pattern_shape_width_tooltip");
    layout->addWidget(width_);
    heightCaption_ = makeCaption(this);
    layout->addWidget(heightCaption_);
    height_ = makeSlider(this, 5, 100, 30, "splint_pattern_shape_height_tooltip");
    layout->addWidget(height_);

    layout->addWidget(makeSection(this, "ort_splint_pattern_step2_generate_whole"));
    generateWhole_ = makeButton(this, "splint_pattern_generate_whole_btn", Theme::primaryButtonStyle());
    generateWhole_->setObjectName(QStringLiteral("splintPatternGenerateWholeButton"));
    layout->addWidget(generateWhole_);
    layout->addWidget(makeSection(this, "ort_splint_pattern_generate_region_header"));
    auto* regionHint = new QLabel(core::Lang::s("splint_pattern_region_hint"), this);
    regionHint->setStyleSheet(Theme::hintLabelStyle());
    regionHint->setWordWrap(true);
    layout->addWidget(regionHint);
    regionCurves_ = makeButton(this, "splint_pattern_generate_region_btn", Theme::secondaryButtonStyle());
    layout->addWidget(regionCurves_);
    clearSplines_ = makeButton(this, "splint_pattern_clear_splines_btn", Theme::destructiveButtonStyle());
    layout->addWidget(clearSplines_);
    regionPattern_ = makeButton(this, "splint_pattern_generate_region_pattern_btn", Theme::secondaryButtonStyle());
    // Stays disabled until setRegionSplinesReady reports drawn curves, because a region pattern
    // needs a region first.
    regionPattern_->setEnabled(false);
    layout->addWidget(regionPattern_);
    generation_ = makeCaption(this);
    generation_->setText(core::Lang::s("splint_pattern_status_fmt").arg(0));
    generation_->hide();
    layout->addWidget(generation_);
    status_ = makeCaption(this);
    status_->setStyleSheet(Theme::infoChipStyle());
    layout->addWidget(status_);
    layout->addWidget(makeSection(this, "ort_splint_step3_apply"));
    apply_ = makeButton(this, "splint_pattern_apply_btn", Theme::primaryButtonStyle());
    apply_->setObjectName(QStringLiteral("splintPatternApplyButton"));
    apply_->setEnabled(false);
    layout->addWidget(apply_);
    applyProgress_ = makeCaption(this);
    applyProgress_->setText(core::Lang::s("splint_pattern_apply_status_fmt").arg(0));
    applyProgress_->hide();
    layout->addWidget(applyProgress_);
    layout->addStretch(1);
}

void SplintPatternTool::connectSignals()
{
    for (QSlider* slider : {spacing_, border_, width_, height_}) {
        connect(slider, &QSlider::valueChanged, this, [this](int) { refreshCaptions(); });
    }
    connect(autoSize_, &QCheckBox::toggled, this, [this](bool) { updateShapeSizeVisibility(); });
    connect(generateWhole_, &QPushButton::clicked, this, [this]() {
        // Stored before the signal goes out, so a handler that answers at once with progress 100
        // already finds the right kind of request.
        requestInRegion_ = false;
        emit generatePatternForWholeObjectRequested(spacing_->value(), border_->value(), shape_->currentData().toInt(),
                                                    shapeWidthMm(), shapeHeightMm());
    });
    connect(regionPattern_, &QPushButton::clicked, this, [this]() {
        requestInRegion_ = true;
        emit generateRegionPatternRequested(spacing_->value(), border_->value(), shape_->currentData().toInt(),
                                            shapeWidthMm(), shapeHeightMm());
    });
    // Only the border offset matters for drawing the curves; spacing, shape and size are sent
    // later with the region pattern request.
    connect(regionCurves_, &QPushButton::clicked, this,
            [this]() { emit generateRegionCurvesRequested(border_->value()); });
    // Forgets the splines but keeps a generated pattern, which can still be applied. The reset
    // follows the signal, so it has the last word over anything a directly connected handler sets
    // in these fields.
    connect(clearSplines_, &QPushButton::clicked, this, [this]() {
        emit clearSplinesRequested();
        regionSplinesReady_ = false;
        regionSplineCount_ = 0;
        regionPattern_->setEnabled(false);
        refreshStatus();
    });
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applyPatternRequested(); });
    // Slider values stay as they are when the length unit changes; only the captions and the two
    // tooltips are written again.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) {
                refreshCaptions();
                spacing_->setToolTip(core::Lang::s("splint_pattern_point_spacing_tooltip"));
                border_->setToolTip(core::Lang::s("splint_pattern_border_offset_tooltip"));
            });
}

// With automatic size on, the result is 0.0 whatever the hidden slider holds. A manual size cannot
// be mistaken for it, since the slider's minimum of 5 gives 0.5.
double SplintPatternTool::shapeWidthMm() const
{
    return autoSize_->isChecked() ? 0.0 : width_->value() / 10.0;
}

double SplintPatternTool::shapeHeightMm() const
{
    return autoSize_->isChecked() ? 0.0 : height_->value() / 10.0;
}

void SplintPatternTool::refreshCaptions()
{
    using core::measure::formatLengthFixed;
    spacingCaption_->setText(
        core::Lang::s("splint_pattern_point_spacing_label_fmt").arg(formatLengthFixed(spacing_->value())));
    borderCaption_->setText(
        core::Lang::s("splint_pattern_border_offset_label_fmt").arg(formatLengthFixed(border_->value())));
    widthCaption_->setText(
        core::Lang::s("splint_pattern_shape_width_label_fmt").arg(formatLengthFixed(width_->value() / 10.0)));
    heightCaption_->setText(
        core::Lang::s("splint_pattern_shape_height_label_fmt").arg(formatLengthFixed(height_->value() / 10.0)));
}

// Hidden sliders keep their values, so unticking automatic size brings back the last manual size.
// The list type is spelled out because labels and sliders have different pointer types, from which
// no common one is deduced.
void SplintPatternTool::updateShapeSizeVisibility()
{
    const bool manual = !autoSize_->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{widthCaption_, width_, heightCaption_, height_}) {
        control->setVisible(manual);
    }
}

// The order of the tests matters. A finished region pattern comes first and uses its own curve
// count, so after 2 curves, a region pattern and then Clear, the text still reports 2 although
// regionSplineCount_ is 0. The second case is therefore a whole-object pattern next to drawn
// splines.
void SplintPatternTool::refreshStatus()
{
    if (patternReady_ && patternInRegion_) {
        status_->setText(core::Lang::s("splint_pattern_status_region_ready_fmt").arg(patternRegionCurves_));
    } else if (regionSplinesReady_ && patternReady_) {
        status_->setText(core::Lang::s("splint_pattern_status_both_ready"));
    } else if (regionSplinesReady_) {
        // Nothing to apply yet: the region is drawn, its pattern is generated next.
        status_->setText(core::Lang::s("splint_pattern_status_region_drawn_fmt").arg(regionSplineCount_));
    } else if (patternReady_) {
        status_->setText(core::Lang::s("splint_pattern_status_whole_ready"));
    } else {
        status_->setText(core::Lang::s("splint_pattern_status_none"));
    }
    apply_->setEnabled(patternReady_ && !busy_);
}

// Replaces the text only: flags and buttons stay as they were, so an earlier pattern can still be
// applied. The next refreshStatus overwrites the reason.
void SplintPatternTool::setPatternRefused(const QString& reason)
{
    status_->setText(reason);
}

void SplintPatternTool::setRegionSplinesReady(int count)
{
    regionSplinesReady_ = true;
    regionSplineCount_ = count;
    // If curves arrive during work the button stays disabled; applyBusy(false) enables it later
    // from regionSplinesReady_.
    regionPattern_->setEnabled(!busy_);
    refreshStatus();
}

void SplintPatternTool::applyBusy(bool busy)
{
    // Stored because refreshStatus and setRegionSplinesReady read it: a pattern that finishes
    // while the page is busy must not enable Apply before the work ends.
    busy_ = busy;
    for (QWidget* control :
         std::initializer_list<QWidget*>{generateWhole_, shape_, spacing_, border_, width_, height_, autoSize_}) {
        control->setEnabled(!busy);
    }
    // These two depend on results as well, so the end of work alone does not enable them.
    regionPattern_->setEnabled(!busy && regionSplinesReady_);
    apply_->setEnabled(!busy && patternReady_);
}

void SplintPatternTool::setWholeObjectBusy(bool busy)
{
    applyBusy(busy);
    generation_->setVisible(busy);
}

void SplintPatternTool::setApplyBusy(bool busy)
{
    applyBusy(busy);
    applyProgress_->setVisible(busy);
}

void SplintPatternTool::setWholeObjectProgress(int percent, const QString& text)
{
    // Only the displayed number is clamped: 130 shows as 100 and -5 as 0. A given text replaces
    // the whole line.
    generation_->setText(text.isEmpty() ? core::Lang::s("splint_pattern_status_fmt").arg(std::clamp(percent, 0, 100))
                                        : text);
    // Completion is judged by the unclamped percent, even when a text is given. The curve count is
    // copied here so that clearing or redrawing the splines later does not change what the status
    // says about this pattern.
    if (percent >= 100) {
        patternReady_ = true;
        patternInRegion_ = requestInRegion_;
        patternRegionCurves_ = regionSplineCount_;
        refreshStatus();
    }
}

// Changes the text only. Unlike generation, reaching 100 here alters no flag, so the pattern
// remains ready to apply again.
void SplintPatternTool::setApplyProgress(int percent, const QString& text)
{
    applyProgress_->setText(
        text.isEmpty() ? core::Lang::s("splint_pattern_apply_status_fmt").arg(std::clamp(percent, 0, 100)) : text);
}

void SplintPatternTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer delays the request until control is back in the event loop, after the show
    // event has been handled. With this as context, the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this]() { emit patternActivateRequested(); });
}

} // namespace fendral::ui
