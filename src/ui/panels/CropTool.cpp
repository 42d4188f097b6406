/*
 * Runs the crop side panel as three pages in one layout: drawing the line, choosing the side to
 * keep, and processing. Button and slider events leave as signals, and the owner answers through
 * the setters, which store flags and derive the visible page and the enabled buttons from them.
 * The drawing page also holds helmet, leg and insole sections, one at most shown by
 * setTrimLineKind; all three send their settings through the same trimLineParamsChanged signal.
 * Hiding the panel drops the state of the crop, so the next showing starts on the drawing page.
 */
#include "ui/panels/CropTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/BusyProgressBar.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SectionToggle.h"
#include "ui/components/WrappedLabel.h"
#include "ui/panels/PanelButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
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
// Set by showApplyBlocked; setApplyRunning puts the running style back, so the red does not carry
// over into the next run.
const QString kBlockedBarStyle =
    QStringLiteral("QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");

QLabel* makeHintLabel(QWidget* parent, const QString& text)
{
    auto* label = new WrappedLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color:#64748b; font-size:12px; padding:2px 4px; }"));
    return label;
}

QLabel* makeSectionCaption(QWidget* parent, const char* key)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

// Returns an empty page and hands its layout out through the reference. The page owns the layout,
// so callers only add to it.
QWidget* makePage(QWidget* parent, QVBoxLayout*& layout)
{
    auto* page = new QWidget(parent);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return page;
}

// A section caption that opens and closes the container after it (hidden at first).
QToolButton* makeFoldingToggle(QWidget* parent, const QString& text, QWidget* container)
{
    QToolButton* toggle = makeSectionToggle(parent, text);
    // An explicit hide keeps the container closed when its parent page is shown later.
    container->hide();
    QObject::connect(toggle, &QToolButton::toggled, container, [toggle, container](bool open) {
        container->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    return toggle;
}

// Widens the slider integers to the list type that trimLineParamsChanged carries, keeping their
// order.
QList<double> sliderValues(const std::vector<int>& values)
{
    QList<double> list;
    for (const int v : values) {
        list.append(static_cast<double>(v));
    }
    return list;
}

} // namespace

CropTool::CropTool(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: connectSignals uses the widgets that buildUi creates, and
    // updateApplyControls then leaves only the drawing page visible.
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
    drawHint_ = makeHintLabel(drawPage_, core::Lang::s("crop_hint_draw"));
    draw->addWidget(drawHint_);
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
    // Set before the signals are connected, so this start value is not announced. setBandCutActive
    // sends the width when the band cut opens.
    bandWidth_->setValue(2.0);
    widthLayout->addWidget(bandWidth_, 1);
    band->addWidget(widthRow);
    bandApply_ = makePanelButton(bandPanel_, core::Lang::s("dlg_crop_band_cut_apply"), "check", kBlue, true);
    bandApply_->setProperty("tutorialId", QStringLiteral("tutorial.crop.bandCutApplyButton"));
    // Stays disabled until setBandCutReady(true) arrives while the band cut is active.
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
    // updateApplyEnabled opens it once there is a closed loop or a usable open line.
    applyButton_->setEnabled(false);
    draw->addWidget(applyButton_);
    restartButton_ = makePanelButton(drawPage_, core::Lang::s("crop_restart"), "cleanup", kGrey, false);
    draw->addWidget(restartButton_);
    buildTrimLineSections(draw);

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

    // All three pages sit in the same layout. Hidden ones take no room, so the visible page moves
    // to the top and the stretch below takes up the rest.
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
        // Disabled at once so one run cannot be cancelled twice. The processing page stays until
        // the owner reports the end with setApplyRunning(false), and the next
        // setApplyRunning(true) enables the button again.
        cancelButton_->setEnabled(false);
        processingStatus_->setText(core::Lang::s("crop_cancelling"));
        emit cancelCropRequested();
    });
    connectTrimLineSignals();
}

// Builds one caption, slider and value row and returns pointers to its slider and value label. The
// widgets belong to the parent, so SliderRow can be copied into the row lists without owning
// anything.
CropTool::SliderRow CropTool::addSliderRow(QWidget* parent, QVBoxLayout* layout, const char* captionKey, int min,
                                           int max, int value, ValueFormat format)
{
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    auto* caption = new QLabel(core::Lang::s(captionKey), row);
    caption->setStyleSheet(QStringLiteral("QLabel { color:#475569; font-size:11px; }"));
    caption->setMinimumWidth(80);
    rowLayout->addWidget(caption);
    SliderRow made;
    made.slider = new QSlider(Qt::Horizontal, row);
    // The range has to come before the value. A new QSlider spans 0 to 99, so a start value of -38
    // would be clamped to 0 and stay there after the range is widened to -60..60.
    made.slider->setRange(min, max);
    made.slider->setValue(value);
    rowLayout->addWidget(made.slider, 1);
    made.value = new QLabel(row);
    made.value->setStyleSheet(QStringLiteral("QLabel { color:#0f172a; font-size:11px; }"));
    made.value->setMinimumWidth(44);
    made.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLayout->addWidget(made.value);
    made.format = format;
    layout->addWidget(row);
    // Needs slider, label and format all set, which is why it comes last.
    refreshLabel(made);
    return made;
}

// Writes the slider's integer in the form of its row: 15 becomes "15 %" for Percent, and 20
// becomes "0.20" for Hundredths. Only the text depends on the format; the slider keeps its own
// number.
void CropTool::refreshLabel(const SliderRow& row)
{
    const int v = row.slider->value();
    switch (row.format) {
    case ValueFormat::Length:
        // The display unit changes this text only, so the slider position and the values sent do
        // not move when the user switches units.
        row.value->setText(core::measure::formatLengthWithUnit(v));
        break;
    case ValueFormat::Degrees:
        row.value->setText(QString::number(v) + QStringLiteral("°"));
        break;
    case ValueFormat::Integer:
        row.value->setText(QString::number(v));
        break;
    case ValueFormat::Percent:
        row.value->setText(QString::number(v) + QStringLiteral(" %"));
        break;
    case ValueFormat::Hundredths:
        row.value->setText(QString::number(v / 100.0, 'f', 2));
        break;
    }
}

// Adds the three trim line sections below the drawing buttons. They are all built up front and
// hidden, and setTrimLineKind shows the one that fits; their sliders therefore keep their values
// while another section is shown.
void CropTool::buildTrimLineSections(QVBoxLayout* draw)
{
    helmetToggle_ = makePanelButton(drawPage_, core::Lang::s("hsd_lines_toggle_add"), "crop", kGrey, false);
    helmetToggle_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.crop.linesToggle"));
    helmetToggle_->hide();
    draw->addWidget(helmetToggle_);
    crownCircle_ = new QCheckBox(core::Lang::s("crop_crown_circle_enable"), drawPage_);
    crownCircle_->setChecked(true);
    crownCircle_->setStyleSheet(QStringLiteral(
        "QCheckBox { font-size: 12px; margin-left: 8px; } QCheckBox::indicator { width: 14px; height: 14px; }"));
    crownCircle_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.crop.crownCircle"));
    crownCircle_->hide();
    draw->addWidget(crownCircle_);

    // Helmet lines: the smoothing button and the line's settings.
    QVBoxLayout* helmet = nullptr;
    helmetSection_ = makePage(drawPage_, helmet);
    helmet->addWidget(makeSectionCaption(helmetSection_, "dlg_crop_helmet_line_settings"));
    helmetSmooth_ = makePanelButton(helmetSection_, core::Lang::s("dlg_crop_helmet_smooth"), "repair", kBlue, false);
    helmet->addWidget(helmetSmooth_);
    helmetBusy_ = new BusyProgressBar(helmetSection_);
    // A range of 0 to 0 makes a progress bar show activity without a percentage, as the smoothing
    // reports only busy or not busy.
    helmetBusy_->setRange(0, 0);
    helmetBusy_->setTextVisible(false);
    helmetBusy_->setStyleSheet(kRunningBarStyle);
    helmetBusy_->hide();
    helmet->addWidget(helmetBusy_);
    QVBoxLayout* helmetAdvanced = nullptr;
    QWidget* helmetContainer = makePage(helmetSection_, helmetAdvanced);
    helmet->addWidget(makeFoldingToggle(helmetSection_, core::Lang::s("common_advanced_toggle"), helmetContainer));
    helmet->addWidget(helmetContainer);
    // Page order; the parameter list order is taken in emitHelmetLineParams.
    helmetRows_ = {
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_ear_dip", 26, 60, 32, ValueFormat::Length),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_ear_notch_width", 18, 40, 26, ValueFormat::Degrees),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_front_tab", 0, 60, 28, ValueFormat::Length),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_front_tab_width", 4, 20, 12, ValueFormat::Degrees),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_wall_steepness", 0, 30, 9, ValueFormat::Degrees),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_forehead_rise", 12, 45, 20, ValueFormat::Length),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_forehead_width", 0, 70, 40, ValueFormat::Degrees),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_nape_rise", -20, 35, 10, ValueFormat::Length),
        addSliderRow(helmetContainer, helmetAdvanced, "smoothing", 0, 40, 8, ValueFormat::Integer),
        addSliderRow(helmetContainer, helmetAdvanced, "dlg_crop_roundness", 0, 100, 20, ValueFormat::Hundredths),
    };
    // Kept out of helmetRows_ because its value is not part of the line parameters: it leaves
    // through circleHeightOffsetChanged. Code that walks the row lists has to handle this row
    // separately.
    crownRow_ = addSliderRow(helmetContainer, helmetAdvanced, "crop_crown_height", -40, 40, 0, ValueFormat::Length);
    helmetApplySettings_ =
        makePanelButton(helmetContainer, core::Lang::s("dlg_crop_apply_settings"), "check", kBlue, false);
    helmetAdvanced->addWidget(helmetApplySettings_);
    helmetSection_->hide();
    draw->addWidget(helmetSection_);

    // Leg line: one reference point below the knee, then the line.
    QVBoxLayout* leg = nullptr;
    legSection_ = makePage(drawPage_, leg);
    leg->addWidget(makeSectionCaption(legSection_, "leg_lines_section"));
    legStatus_ = makeHintLabel(legSection_, core::Lang::s("leg_lines_hint"));
    leg->addWidget(legStatus_);
    legPick_ = makePanelButton(legSection_, core::Lang::s("leg_lines_pick_ref"), "edit", kGrey, false);
    legPick_->setProperty("tutorialId", QStringLiteral("tutorial.crop.legPickRefButton"));
    leg->addWidget(legPick_);
    legGenerate_ = makePanelButton(legSection_, core::Lang::s("leg_lines_generate"), "crop", kBlue, true);
    // Waits for setTrimLineReferenceReady; until then the tooltip tells the user what is needed.
    legGenerate_->setEnabled(false);
    legGenerate_->setToolTip(core::Lang::s("leg_lines_status_need_ref"));
    legGenerate_->setProperty("tutorialId", QStringLiteral("tutorial.crop.legGenerateButton"));
    leg->addWidget(legGenerate_);
    legClear_ = makePanelButton(legSection_, core::Lang::s("leg_lines_clear"), "cleanup", kGrey, false);
    leg->addWidget(legClear_);
    QVBoxLayout* legAdvanced = nullptr;
    QWidget* legContainer = makePage(legSection_, legAdvanced);
    leg->addWidget(makeFoldingToggle(legSection_, core::Lang::s("common_advanced_toggle"), legContainer));
    leg->addWidget(legContainer);
    // The order here is the order of the values in the leg parameter list, so moving a row changes
    // what the receiver reads at each position.
    legRows_ = {
        addSliderRow(legContainer, legAdvanced, "leg_lines_offset", 0, 40, 15, ValueFormat::Percent),
        addSliderRow(legContainer, legAdvanced, "leg_lines_front", -60, 60, 0, ValueFormat::Length),
        addSliderRow(legContainer, legAdvanced, "leg_lines_side", 0, 90, 44, ValueFormat::Length),
        addSliderRow(legContainer, legAdvanced, "leg_lines_back", -60, 60, -38, ValueFormat::Length),
        addSliderRow(legContainer, legAdvanced, "leg_lines_backdip", 0, 40, 15, ValueFormat::Length),
        addSliderRow(legContainer, legAdvanced, "leg_lines_smooth", 0, 20, 6, ValueFormat::Integer),
    };
    legSection_->hide();
    draw->addWidget(legSection_);

    // Insole outline: the length choice, automatic or drawn by hand.
    QVBoxLayout* insole = nullptr;
    insoleSection_ = makePage(drawPage_, insole);
    insole->addWidget(makeSectionCaption(insoleSection_, "insole_outline_section"));
    insoleStatus_ = makeHintLabel(insoleSection_, core::Lang::s("insole_outline_hint"));
    insole->addWidget(insoleStatus_);
    auto* lengthRow = new QWidget(insoleSection_);
    auto* lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->setSpacing(4);
    auto* lengthCaption = new QLabel(core::Lang::s("insole_outline_length"), lengthRow);
    lengthCaption->setStyleSheet(QStringLiteral("QLabel { color:#475569; font-size:11px; }"));
    lengthCaption->setMinimumWidth(80);
    lengthLayout->addWidget(lengthCaption);
    insoleLength_ = new QComboBox(lengthRow);
    // The index of the choice is sent as the first insole parameter and decides which sliders are
    // enabled, so the order of these items is part of the contract.
    insoleLength_->addItems({core::Lang::s("insole_outline_length_34"), core::Lang::s("insole_outline_length_sulcus"),
                             core::Lang::s("insole_outline_length_full")});
    insoleLength_->setCurrentIndex(2);
    insoleLength_->setStyleSheet(QStringLiteral("QComboBox { font-size: 12px; min-height: 26px; padding: 1px 6px; }"));
    lengthLayout->addWidget(insoleLength_, 1);
    insole->addWidget(lengthRow);
    insoleGenerate_ = makePanelButton(insoleSection_, core::Lang::s("insole_outline_generate"), "crop", kBlue, true);
    insoleGenerate_->setToolTip(core::Lang::s("insole_outline_generate_tip"));
    insoleGenerate_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.crop.generateButton"));
    insole->addWidget(insoleGenerate_);
    insoleManualButton_ = makePanelButton(insoleSection_, core::Lang::s("insole_outline_manual"), "edit", kGrey, false);
    insoleManualButton_->setToolTip(core::Lang::s("insole_outline_manual_tip"));
    insole->addWidget(insoleManualButton_);
    insoleClear_ = makePanelButton(insoleSection_, core::Lang::s("insole_outline_clear"), "cleanup", kGrey, false);
    insole->addWidget(insoleClear_);
    QVBoxLayout* insoleAdvanced = nullptr;
    QWidget* insoleContainer = makePage(insoleSection_, insoleAdvanced);
    insole->addWidget(makeFoldingToggle(insoleSection_, core::Lang::s("common_advanced_toggle"), insoleContainer));
    insole->addWidget(insoleContainer);
    // emitInsoleOutlineParams addresses the margin as row 1 and the sulcus distance as row 2. A
    // row inserted before them shifts both those indices and the parameter list.
    insoleRows_ = {
        addSliderRow(insoleContainer, insoleAdvanced, "insole_outline_offset", -10, 10, -2, ValueFormat::Length),
        addSliderRow(insoleContainer, insoleAdvanced, "insole_outline_margin", 0, 20, 5, ValueFormat::Length),
        addSliderRow(insoleContainer, insoleAdvanced, "insole_outline_sulcus", 0, 35, 15, ValueFormat::Length),
        addSliderRow(insoleContainer, insoleAdvanced, "insole_outline_points", 12, 48, 24, ValueFormat::Integer),
        addSliderRow(insoleContainer, insoleAdvanced, "insole_outline_band", 10, 60, 30, ValueFormat::Length),
    };
    insoleSection_->hide();
    draw->addWidget(insoleSection_);
}

// Wires each section with its own rule for when a line is computed. Helmet sliders only send
// parameters and the line waits for the apply button; leg sliders ask for a new line on release;
// insole sliders do so unless the outline is drawn by hand.
void CropTool::connectTrimLineSignals()
{
    connect(helmetToggle_, &QPushButton::clicked, this, [this]() {
        // Adding or removing the line starts again from a crown offset of 0, set quietly before
        // the request goes out.
        resetCrownHeight();
        emit trimLineToggleRequested();
    });
    connect(crownCircle_, &QCheckBox::toggled, this, &CropTool::circleAutoEnabledChanged);
    connect(crownRow_.slider, &QSlider::valueChanged, this, [this](int value) {
        refreshLabel(crownRow_);
        emit circleHeightOffsetChanged(static_cast<double>(value));
    });
    connect(helmetSmooth_, &QPushButton::clicked, this, &CropTool::helmetSmoothRequested);
    // The parameters go out first, so a receiver that handles signals directly already has them
    // when the generate request arrives. The crown offset returns to 0 in between, ahead of the
    // new line.
    connect(helmetApplySettings_, &QPushButton::clicked, this, [this]() {
        emitHelmetLineParams();
        resetCrownHeight();
        emit trimLineGenerateRequested();
    });
    for (const SliderRow& row : helmetRows_) {
        // Captures this and not row, since the loop reference is gone by the time the slider
        // moves. Whichever slider changed, the whole list is sent.
        connect(row.slider, &QSlider::valueChanged, this, [this]() { emitHelmetLineParams(); });
    }

    connect(legPick_, &QPushButton::clicked, this, [this]() { emit trimLinePickRefRequested(0); });
    connect(legGenerate_, &QPushButton::clicked, this, &CropTool::trimLineGenerateRequested);
    connect(legClear_, &QPushButton::clicked, this, &CropTool::trimLineClearRequested);
    for (const SliderRow& row : legRows_) {
        // Fires during a drag as well, as these sliders track; the line itself is requested only
        // when the handle is released.
        connect(row.slider, &QSlider::valueChanged, this, [this]() { emitLegLineParams(); });
        connect(row.slider, &QSlider::sliderReleased, this, &CropTool::trimLineGenerateRequested);
    }

    // In manual mode the settings still go out, but no outline is generated that would replace the
    // one being drawn.
    const auto generateUnlessManual = [this]() {
        if (!insoleManual_) {
            emit trimLineGenerateRequested();
        }
    };
    for (const SliderRow& row : insoleRows_) {
        connect(row.slider, &QSlider::valueChanged, this, [this]() { emitInsoleOutlineParams(); });
        connect(row.slider, &QSlider::sliderReleased, this, generateUnlessManual);
    }
    // activated reports choices made by the user, not index changes from code. It also fires when
    // the same entry is picked again, which then requests the outline once more.
    connect(insoleLength_, qOverload<int>(&QComboBox::activated), this, [this, generateUnlessManual]() {
        emitInsoleOutlineParams();
        generateUnlessManual();
    });
    connect(insoleGenerate_, &QPushButton::clicked, this, [this]() {
        // Leaves manual mode, so later slider releases generate the outline again.
        insoleManual_ = false;
        emit trimLineGenerateRequested();
    });
    connect(insoleManualButton_, &QPushButton::clicked, this, [this]() {
        // Manual mode clears the generated line first and then starts a fresh crop to draw in.
        insoleManual_ = true;
        emit trimLineClearRequested();
        emit newCropRequested();
        // Written last, so a status text that arrives while the two requests are being handled
        // does not replace it.
        insoleStatus_->setText(core::Lang::s("insole_outline_status_manual"));
    });
    connect(insoleClear_, &QPushButton::clicked, this, &CropTool::trimLineClearRequested);
    // The notifier is shared and can outlive the panel; passing this as context ends the
    // connection when the panel is destroyed.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this]() { updateSliderLabels(); });

    // Fill the value labels once, leg, insole, then helmet (nobody listens yet).
    emitLegLineParams();
    // Also sets the first enabled state of the margin and sulcus sliders: with the start index 2
    // both are disabled.
    emitInsoleOutlineParams();
    emitHelmetLineParams();
}

// Sends the ten helmet values in the receiver's order, which differs from the page order. The
// start rows 32, 26, 28, 12, 9, 20, 40, 10, 8, 20 leave as 32, 26, 9, 20, 40, 10, 8, 0.2, 28, 12:
// the two front notch values move to the end and roundness is divided by 100.
void CropTool::emitHelmetLineParams()
{
    std::vector<int> v;
    for (const SliderRow& row : helmetRows_) {
        refreshLabel(row);
        v.push_back(row.slider->value());
    }
    // Page rows: ear pocket, pocket width, front notch, front notch width, corner steepness,
    // forehead height, forehead width, nape height, smoothing, roundness.
    QList<double> values{
        static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[4]), static_cast<double>(v[5]),
        static_cast<double>(v[6]), static_cast<double>(v[7]), static_cast<double>(v[8]), v[9] / 100.0,
        static_cast<double>(v[2]), static_cast<double>(v[3])};
    emit trimLineParamsChanged(values);
}

// Sends the six leg values in page order, at the start 15, 0, 44, -38, 15, 6. The insole list has
// six values too, so a receiver cannot tell the two apart by length and has to know the current
// kind.
void CropTool::emitLegLineParams()
{
    std::vector<int> v;
    for (const SliderRow& row : legRows_) {
        refreshLabel(row);
        v.push_back(row.slider->value());
    }
    emit trimLineParamsChanged(sliderValues(v));
}

// Sends the length index followed by the five slider values; the start settings give 2, -2, 5, 15,
// 24, 30.
void CropTool::emitInsoleOutlineParams()
{
    const int length = insoleLength_->currentIndex();
    // The margin applies only to the first length choice and the sulcus distance only to the
    // second. A disabled slider still contributes its value, so positions in the list stay fixed.
    insoleRows_[1].slider->setEnabled(length == 0);
    insoleRows_[2].slider->setEnabled(length == 1);
    std::vector<int> v{length};
    for (const SliderRow& row : insoleRows_) {
        refreshLabel(row);
        v.push_back(row.slider->value());
    }
    emit trimLineParamsChanged(sliderValues(v));
}

// Puts the crown slider back to 0 without emitting circleHeightOffsetChanged. Blocking also
// silences the connection that updates the label, so the label is refreshed by hand.
void CropTool::resetCrownHeight()
{
    const bool wasBlocked = crownRow_.slider->blockSignals(true);
    crownRow_.slider->setValue(0);
    // Restores the earlier blocking state instead of forcing false, so a caller that had already
    // blocked the slider keeps it blocked.
    crownRow_.slider->blockSignals(wasBlocked);
    refreshLabel(crownRow_);
}

// Uses the same condition as setTrimLineKind, so the two setters can be called in either order.
void CropTool::setCircleCutSupported(bool supported)
{
    circleCutSupported_ = supported;
    crownCircle_->setVisible(circleCutSupported_ && trimLineKind_ == 1);
}

// Rewrites the length texts after a unit change and emits nothing, since no value changed.
// Degrees, percentages and plain numbers read the same in every unit.
void CropTool::updateSliderLabels()
{
    refreshLabel(crownRow_);
    for (const auto* rows : {&helmetRows_, &legRows_, &insoleRows_}) {
        for (const SliderRow& row : *rows) {
            if (row.format == ValueFormat::Length) {
                refreshLabel(row);
            }
        }
    }
}

// Sections are numbered like the trim line kinds: 1 helmet, 2 leg, 3 insole. Rows count from 0 in
// page order, so (3, 4) is the last insole slider and (3, 5) gives nullptr. The crown height
// slider cannot be reached this way.
QSlider* CropTool::trimLineSlider(int section, int row) const
{
    const std::vector<SliderRow>* rows = section == 1 ? &helmetRows_ : section == 2 ? &legRows_ : &insoleRows_;
    // Rejects an invalid section before the list chosen above is read, and a negative row before
    // it is converted to an unsigned index.
    if (section < 1 || section > 3 || row < 0 || static_cast<std::size_t>(row) >= rows->size()) {
        return nullptr;
    }
    return (*rows)[static_cast<std::size_t>(row)].slider;
}

// Shows the section for 1 helmet, 2 leg or 3 insole. Any other number becomes 0, which hides them
// all and leaves plain crop drawing.
void CropTool::setTrimLineKind(int kind)
{
    trimLineKind_ = (kind >= 1 && kind <= 3) ? kind : 0;
    helmetToggle_->setVisible(trimLineKind_ == 1);
    helmetSection_->setVisible(trimLineKind_ == 1);
    legSection_->setVisible(trimLineKind_ == 2);
    insoleSection_->setVisible(trimLineKind_ == 3);
    crownCircle_->setVisible(circleCutSupported_ && trimLineKind_ == 1);
    // The insole values sent during construction had no listener, so they are sent again when the
    // section opens.
    if (trimLineKind_ == 3) {
        emitInsoleOutlineParams();
    }
}

// Only the helmet section has a button that both adds and removes the line, so only there does the
// caption follow the state.
void CropTool::setTrimLinePresent(bool present)
{
    trimLinePresent_ = present;
    if (trimLineKind_ == 1) {
        helmetToggle_->setText(core::Lang::s(present ? "hsd_lines_toggle_remove" : "hsd_lines_toggle_add"));
    }
}

// Routes the text to the hint of the visible section; for the helmet that is the general drawing
// hint. An empty text keeps the current hint, and with kind 0 the text is dropped.
void CropTool::setTrimLineStatusText(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    QLabel* target = trimLineKind_ == 1   ? drawHint_
                     : trimLineKind_ == 2 ? legStatus_
                     : trimLineKind_ == 3 ? insoleStatus_
                                          : nullptr;
    if (target) {
        target->setText(text);
    }
}

void CropTool::setTrimLineReferenceReady(bool ready)
{
    legGenerate_->setEnabled(ready);
    legGenerate_->setToolTip(ready ? QString() : core::Lang::s("leg_lines_status_need_ref"));
}

// Locks smoothing and applying settings together, so neither can be started from here while a
// smoothing is running.
void CropTool::setHelmetSmoothBusy(bool busy)
{
    helmetBusy_->setVisible(busy);
    helmetSmooth_->setEnabled(!busy);
    helmetApplySettings_->setEnabled(!busy);
}

// A running crop takes precedence over the side choice. If both flags are set, the selection page
// comes back as soon as the run ends.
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

// A line that has been consumed cannot be applied again, even though its loop still counts as
// closed. setLineConsumed(false) makes the same line usable once more.
void CropTool::updateApplyEnabled()
{
    applyButton_->setEnabled(!lineConsumed_ && (loopClosed_ || openLineReady_));
}

// Starting resets everything an earlier run or a blocked message left behind: the cancel button,
// bar colour, range, value and text. Stopping only drops the flag and returns to the page that
// visiblePage picks.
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
    // Keeps bar and text in step for values outside the range: 130 shows as 100 and -5 as 0.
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

// Uses the processing page to show why the crop did not go through: a full red bar, the message
// and no cancelling. It sets applyRunning_ although nothing runs, because that flag keeps the page
// visible, so setApplyRunning(false) or hiding the panel is needed to leave it.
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
        // Replaces the status of an earlier selection, whose region numbers no longer apply.
        selectionStatus_->setText(core::Lang::s("crop_hint_selection"));
    }
    updateApplyControls();
}

// regionIndex counts from 0 and is shown from 1, so index 0 of 3 reads as region 1 of 3. keptShare
// is a fraction of 1, and a negative one means unknown and leaves out its line.
void CropTool::setSelectionStatus(int regionIndex, int regionCount, double keptShare)
{
    QString text = core::Lang::s("crop_selected_region_fmt").arg(regionIndex + 1).arg(regionCount);
    if (keptShare >= 0.0) {
        // A region that keeps less than 1 % still says so, not "0 %".
        const double percent = 100.0 * keptShare;
        // A share of 0.004 gives 0.4 with one decimal, while 0.37 gives 37 with none.
        text += QLatin1Char('\n') +
                core::Lang::s("crop_region_keeps_fmt").arg(core::measure::number(percent, percent < 1.0 ? 1 : 0));
    }
    selectionStatus_->setText(text + QLatin1Char('\n') + core::Lang::s("crop_preview_legend"));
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
        // The width box reports only edits, so the receiver is given the current width each time
        // the band cut opens.
        emit bandCutWidthChanged(bandWidth_->value());
    } else {
        // Clears the readiness on closing, so the next band cut starts with its apply button
        // disabled.
        bandApply_->setEnabled(false);
    }
}

void CropTool::setBandCutReady(bool ready)
{
    // Readiness reported while the band cut is inactive is not remembered. setBandCutActive(true)
    // has to come first.
    bandApply_->setEnabled(ready && bandCutActive_);
}

void CropTool::setActiveToolId(bool markerToolActive)
{
    markerToolActive_ = markerToolActive;
}

// Asks to start drawing whenever the panel appears, except while a crop is being processed or the
// side choice is open, where a new start would disturb the work in progress.
void CropTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (applyRunning_ || sideChoiceShown_) {
        return;
    }
    // Waits until control returns to the event loop, so the show is finished first. The conditions
    // are tested again because the panel may have been hidden or a crop started meanwhile, and the
    // context object drops the call if the panel is destroyed.
    QTimer::singleShot(0, this, [this]() {
        if (isVisible() && !applyRunning_ && !sideChoiceShown_) {
            emit cropActivateRequested();
        }
    });
}

// Ends the crop on this panel's side. The trim line kind, the support for the circle cut and the
// slider values survive, so the same section with the same settings is there at the next showing.
void CropTool::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (trimLineKind_ != 0) {
        // Asks for the line to be cleared before the flags are reset, so anything the receiver
        // sets in direct response is still overwritten below.
        emit trimLineAutoClearRequested();
        trimLinePresent_ = false;
        if (trimLineKind_ == 1) {
            helmetToggle_->setText(core::Lang::s("hsd_lines_toggle_add"));
        }
    }
    insoleManual_ = false;
    applyRunning_ = false;
    sideChoiceShown_ = false;
    loopClosed_ = false;
    openLineReady_ = false;
    lineConsumed_ = false;
    bandCutActive_ = false;
    bandPanel_->hide();
    bandCutButton_->setEnabled(true);
    bandApply_->setEnabled(false);
    // Both updates follow the cleared flags: the apply button goes off and the drawing page
    // becomes the one shown next time.
    updateApplyEnabled();
    updateApplyControls();
}

} // namespace fendral::ui
