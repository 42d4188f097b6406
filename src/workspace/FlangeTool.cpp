/*
 * Builds the flange page and keeps the pie chart's regions in step with its controls. The chart
 * owns the regions: an edit copies the selected one, changes it and hands it back through
 * updateRegion. When the chart reports a change, the controls are reloaded under the updating_
 * flag and a timer is restarted, whose timeout emits regionChanged. Until edges have been
 * selected, chart changes are ignored. The settings in config_ supply the starting values of rows
 * and new regions.
 */
#include "workspace/FlangeTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/CurveEditorWidget.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/PanelButtons.h"
#include "workspace/piechart/PieChartRegionSelector.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::workspace {

namespace {

// Region colours as red, green, blue, handed out in turn. onAddRegion wraps with a literal 8, so a
// change of the palette's size has to be made there too.
constexpr std::array<std::array<int, 3>, 8> kRegionPalette = {{{59, 130, 246},
                                                               {239, 68, 68},
                                                               {34, 197, 94},
                                                               {251, 146, 60},
                                                               {168, 85, 247},
                                                               {236, 72, 153},
                                                               {14, 165, 233},
                                                               {132, 204, 22}}};
// Limits for the profile segments while a slider is held down; flangeParams applies them.
constexpr int kHeldPreviewSegments = 8;
constexpr int kMinimumPreviewSegments = 4;

// The edge region field each row edits, and the range it is clamped to when written.
struct RowField {
    double EdgeRegion::*field;
    double low;
    double high;
};
// Entry r belongs to rows_[r], since loading and writing walk both arrays with the same index. The
// order is flare, curve, extension, wall, chamfer.
constexpr std::array<RowField, FlangeTool::RowCount> kRowFields = {{{&EdgeRegion::flareAngleDeg, 0.0, 90.0},
                                                                    {&EdgeRegion::curveAngleDeg, -120.0, 120.0},
                                                                    {&EdgeRegion::extensionLengthMm, 0.0, 25.0},
                                                                    {&EdgeRegion::wallThicknessMm, 0.0, 6.0},
                                                                    {&EdgeRegion::filletRadiusMm, 0.0, 4.0}}};

} // namespace

// Maps a value linearly to the nearest slider tick, with values outside the range landing on the
// end ticks. For the wall row (0.2 to 6.0, 116 steps) 1.2 gives 1.0 / 5.8 * 116 = 20.
int FlangeSliderRow::sliderPositionFor(double value) const
{
    const double range = maximum - minimum;
    // An empty range would divide by zero below, so it maps to the first tick.
    if (range <= 1e-9) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp((value - minimum) / range, 0.0, 1.0) * steps));
}

// Inverse of sliderPositionFor: tick 20 of the wall row gives 0.2 + 5.8 * 20 / 116 = 1.2. steps
// must not be zero.
double FlangeSliderRow::valueAt(int position) const
{
    return minimum + (maximum - minimum) * std::clamp(position, 0, steps) / static_cast<double>(steps);
}

// Sets both widgets silently. With their signals blocked, neither rewrites the other and no edit
// reaches the region.
void FlangeSliderRow::setValue(double value)
{
    const double clamped = std::clamp(value, minimum, maximum);
    const QSignalBlocker blockSpin(spin);
    const QSignalBlocker blockSlider(slider);
    spin->setValue(clamped);
    slider->setValue(sliderPositionFor(clamped));
}

FlangeTool::FlangeTool(QWidget* parent)
    : QWidget(parent)
{
    // The widgets have to exist before they can be connected, and their starting values are set
    // while nothing listens yet.
    setupUi();
    connectSignals();
}

void FlangeTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    selectEdges_ = ui::makePanelButton(this, core::Lang::s("select_edges"), "crop", ui::kPanelIconGrey, false);
    selectEdges_->setProperty("tutorialId", QStringLiteral("tutorial.flange.selectEdgesButton"));
    layout->addWidget(selectEdges_);
    auto* hint = new QLabel(core::Lang::s("tut_ue_hint_flange"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel { color: #64748b; font-size: 11px; padding: 2px 4px; }"));
    layout->addWidget(hint);

    sectionLabel_ = new QLabel(core::Lang::s("region_distribution"), this);
    ui::Theme::styleSectionLabel(sectionLabel_, false);
    layout->addWidget(sectionLabel_);
    pieChart_ = new PieChartRegionSelector(this);
    pieChart_->setMinimumHeight(200);
    pieChart_->setProperty("tutorialId", QStringLiteral("tutorial.flange.pieChart"));
    layout->addWidget(pieChart_);

    auto* regionButtons = new QHBoxLayout();
    addRegion_ = ui::makePanelButton(this, core::Lang::s("add_region"), "plus", ui::kPanelIconGrey, false);
    // The text carries its own plus; a plus icon beside it read "+ + Add Region".
    addRegion_->setIcon(QIcon());
    addRegion_->setProperty("tutorialId", QStringLiteral("tutorial.flange.addRegionButton"));
    deleteRegion_ = ui::makePanelButton(this, core::Lang::s("delete_region"), "close", ui::kPanelIconGrey, false);
    regionButtons->addWidget(addRegion_);
    regionButtons->addWidget(deleteRegion_);
    layout->addLayout(regionButtons);

    regionEditor_ = new QFrame(this);
    regionEditor_->setFrameShape(QFrame::NoFrame);
    auto* editor = new QVBoxLayout(regionEditor_);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    regionTitle_ = new QLabel(regionEditor_);
    regionTitle_->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    editor->addWidget(regionTitle_);
    colourButton_ = new QPushButton(core::Lang::s("choose_color"), regionEditor_);
    colourButton_->setMinimumHeight(32);
    colourButton_->setCursor(Qt::PointingHandCursor);
    editor->addWidget(colourButton_);
    // One slider tick is 0.5 degrees for flare (90 / 180), 1 degree for curve (240 / 240), 0.1 mm
    // for extension (25 / 250) and 0.05 mm for wall and chamfer (5.8 / 116 and 4 / 80). If a range
    // changes, the step count has to change with it to keep these values round.
    createSliderRow(Flare, "dlg_flange_flare_angle", 0.0, 90.0, 1.0, 1, 180, false, config_.flareAngleDeg);
    createSliderRow(Curve, "dlg_flange_curve_angle", -120.0, 120.0, 1.0, 1, 240, false, config_.curveAngleDeg);
    createSliderRow(Extension, "dlg_flange_extrusion_length", 0.0, 25.0, 0.1, 2, 250, true, config_.extensionLengthMm);
    createSliderRow(Wall, "dlg_flange_wall_thickness", 0.2, 6.0, 0.05, 2, 116, true, config_.wallThicknessMm);
    createSliderRow(Chamfer, "dlg_flange_fillet_radius", 0.0, 4.0, 0.05, 2, 80, true, config_.filletRadiusMm);
    // createSliderRow only creates the widgets; they get their place in the layout here, so the
    // five calls must come first.
    for (FlangeSliderRow& row : rows_) {
        auto* line = new QHBoxLayout();
        line->addWidget(row.label, 0);
        line->addWidget(row.slider, 1);
        line->addWidget(row.spin, 0);
        editor->addLayout(line);
    }
    fillTransition_ = new QCheckBox(core::Lang::s("dlg_flange_fill_between_regions"), regionEditor_);
    fillTransition_->setStyleSheet(QStringLiteral("QCheckBox { color: #475569; font-size: 12px; }"));
    editor->addWidget(fillTransition_);
    auto* bendingLabel = new QLabel(core::Lang::s("bending_profile_label"), regionEditor_);
    bendingLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; margin-top: 4px; }"));
    editor->addWidget(bendingLabel);
    curveEditor_ = new ui::CurveEditorWidget(regionEditor_);
    curveEditor_->setTitle(core::Lang::s("bending_profile_title"));
    curveEditor_->setFollowsUnit(true);
    curveEditor_->setMinimumHeight(180);
    editor->addWidget(curveEditor_);
    resetCurve_ =
        ui::makePanelButton(regionEditor_, core::Lang::s("reset_bending_flat"), "back", ui::kPanelIconGrey, false);
    editor->addWidget(resetCurve_);
    layout->addWidget(regionEditor_);

    noSelectionHint_ = new QLabel(core::Lang::s("no_region_selected_hint"), this);
    noSelectionHint_->setWordWrap(true);
    noSelectionHint_->setAlignment(Qt::AlignCenter);
    noSelectionHint_->setStyleSheet(QStringLiteral("QLabel { color: #64748b; font-style: italic; padding: 8px; }"));
    layout->addWidget(noSelectionHint_);

    apply_ = ui::makePanelButton(this, core::Lang::s("apply_flange"), "check", ui::kPanelIconBlue, true);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.flange.applyButton"));
    layout->addWidget(apply_);
    layout->addStretch();

    // onSelectEdgesClicked enables this same list again. A widget added to only one of the two
    // lists would stay disabled or be usable too early.
    for (QWidget* waiting :
         std::initializer_list<QWidget*>{sectionLabel_, pieChart_, addRegion_, deleteRegion_, apply_}) {
        waiting->setEnabled(false);
    }
    refreshSelectionUi();
}

// Fills one entry of rows_ and sets its starting value. labelKey is kept as a bare pointer for
// later relabelling, so it must outlive the tool, as a string literal does.
void FlangeTool::createSliderRow(Row which, const char* labelKey, double minimum, double maximum, double step,
                                 int decimals, int steps, bool length, double start)
{
    FlangeSliderRow& row = rows_[which];
    row.minimum = minimum;
    row.maximum = maximum;
    row.steps = steps;
    row.labelKey = labelKey;
    row.label = new QLabel(core::Lang::s(labelKey), regionEditor_);
    row.label->setStyleSheet(QStringLiteral("QLabel { color: #475569; font-size: 12px; }"));
    row.slider = new QSlider(Qt::Horizontal, regionEditor_);
    row.slider->setStyleSheet(ui::Theme::sliderStyle(false));
    row.slider->setRange(0, steps);
    row.slider->setSingleStep(1);
    // A tenth of the track per page step, in whole ticks: 116 steps give 11, or 0.55 mm on the
    // wall row. The lower bound keeps a very short track movable.
    row.slider->setPageStep(std::max(1, steps / 10));
    // Length rows get the unit-aware box, with decimals and step given in metric terms; angle rows
    // use a plain one.
    if (length) {
        auto* box = new ui::LengthSpinBox(regionEditor_);
        box->setShowUnitSuffix(false);
        box->setMetricDecimals(decimals);
        box->setMetricStep(step);
        row.spin = box;
    } else {
        row.spin = new QDoubleSpinBox(regionEditor_);
        row.spin->setDecimals(decimals);
        row.spin->setSingleStep(step);
    }
    row.spin->setStyleSheet(ui::Theme::spinBoxStyle(false));
    row.spin->setMaximumWidth(78);
    // The range must be set before the value: a spin box starts at 0 to 99.99 and would cut off a
    // negative curve angle.
    row.spin->setRange(minimum, maximum);
    row.setValue(start);
}

void FlangeTool::connectSignals()
{
    // Single-shot and restarted by each change, so a burst of edits ends in one regionChanged
    // after the last of them.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    connect(debounce_, &QTimer::timeout, this, &FlangeTool::regionChanged);
    connect(selectEdges_, &QPushButton::clicked, this, &FlangeTool::onSelectEdgesClicked);
    connect(apply_, &QPushButton::clicked, this, &FlangeTool::applyFlangeRequested);
    connect(addRegion_, &QPushButton::clicked, this, &FlangeTool::onAddRegion);
    connect(deleteRegion_, &QPushButton::clicked, this, &FlangeTool::onDeleteSelectedRegion);
    connect(colourButton_, &QPushButton::clicked, this, &FlangeTool::onChangeSelectedRegionColor);
    connect(resetCurve_, &QPushButton::clicked, this, &FlangeTool::onResetBendingCurve);
    // Loading a region also sets this box; the flag keeps that from being taken for a user's edit.
    connect(fillTransition_, &QCheckBox::toggled, this, [this]() {
        if (!updating_) {
            applyControlsToRegion();
        }
    });
    connect(pieChart_, &PieChartRegionSelector::regionsChanged, this, &FlangeTool::onPieChartRegionsChanged);
    connect(pieChart_, &PieChartRegionSelector::regionSelected, this, &FlangeTool::onPieChartRegionSelected);
    for (FlangeSliderRow& row : rows_) {
        connectSliderRow(row);
    }
    connect(curveEditor_, &ui::CurveEditorWidget::curveChanged, this, &FlangeTool::onBendingCurveChanged);
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            &FlangeTool::relabelLengths);
}

// Couples slider and spin box in both directions and writes each edit to the region. The lambdas
// keep a pointer to the row, so rows_ must keep its elements in place for as long as the tool
// lives.
void FlangeTool::connectSliderRow(FlangeSliderRow& row)
{
    FlangeSliderRow* target = &row;
    connect(row.slider, &QSlider::valueChanged, this, [this, target](int position) {
        if (updating_) {
            return;
        }
        {
            // Without the block the spin box would answer with its own valueChanged, move the
            // slider again and write the region twice.
            const QSignalBlocker block(target->spin);
            target->spin->setValue(target->valueAt(position));
        }
        applyControlsToRegion();
    });
    connect(row.spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, target](double value) {
        if (updating_) {
            return;
        }
        {
            // The slider can show only whole ticks. Blocking it keeps the typed value, which would
            // otherwise be replaced by that of the nearest tick.
            const QSignalBlocker block(target->slider);
            target->slider->setValue(target->sliderPositionFor(value));
        }
        applyControlsToRegion();
    });
    // A release reports the held value again, now with the full profile.
    connect(row.slider, &QSlider::sliderReleased, this, &FlangeTool::onPieChartRegionsChanged);
}

// Looks the texts up again after a change of unit. Flare and curve are angles and keep their
// labels.
void FlangeTool::relabelLengths()
{
    for (Row length : {Extension, Wall, Chamfer}) {
        rows_[length].label->setText(core::Lang::s(rows_[length].labelKey));
    }
    curveEditor_->setTitle(core::Lang::s("bending_profile_title"));
    curveEditor_->update();
}

std::vector<EdgeRegion> FlangeTool::regions() const
{
    return pieChart_ ? pieChart_->regions() : std::vector<EdgeRegion>{};
}

// Returns a copy of the settings, with a coarser profile while the curve, extension or chamfer
// slider is held. The default 12 segments become max(4, min(12, 8)) = 8; config_ is untouched, so
// the full count is back once the slider is released.
FlangeProfileConfig FlangeTool::flangeParams() const
{
    FlangeProfileConfig params = config_;
    const bool previewDrag = rows_[Curve].slider->isSliderDown() || rows_[Extension].slider->isSliderDown() ||
                             rows_[Chamfer].slider->isSliderDown();
    if (previewDrag) {
        params.profileSegments =
            std::max(kMinimumPreviewSegments, std::min(params.profileSegments, kHeldPreviewSegments));
    }
    return params;
}

void FlangeTool::setDarkMode(bool dark)
{
    dark_ = dark;
    pieChart_->setDarkMode(dark);
}

// Guards each access to the selected region: an index of -1 or one past the end of the list counts
// as no selection.
bool FlangeTool::hasValidSelection() const
{
    const int index = pieChart_->selectedIndex();
    return index >= 0 && index < static_cast<int>(pieChart_->regions().size());
}

// A new region spans the full ring from 0 to 360 degrees and takes its five row values from
// config_, not from the region selected at the time.
EdgeRegion FlangeTool::newRegion(int red, int green, int blue) const
{
    EdgeRegion region;
    region.startDeg = 0.0;
    region.endDeg = 360.0;
    region.spareCount = 10;
    region.spareValue = 3.0;
    region.red = red;
    region.green = green;
    region.blue = blue;
    region.flareAngleDeg = config_.flareAngleDeg;
    region.curveAngleDeg = config_.curveAngleDeg;
    region.extensionLengthMm = config_.extensionLengthMm;
    region.wallThicknessMm = config_.wallThicknessMm;
    region.filletRadiusMm = config_.filletRadiusMm;
    return region;
}

// Writes all five rows and the check box to the selected region, even if only one was edited. The
// controls must therefore show that region already, or values of another one would be copied into
// it.
void FlangeTool::applyControlsToRegion()
{
    if (!hasValidSelection()) {
        return;
    }
    const int index = pieChart_->selectedIndex();
    // Starting from a copy keeps what the rows do not edit, such as angles, colour and bending
    // profile.
    EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(index)];
    for (int r = 0; r < RowCount; ++r) {
        region.*kRowFields[r].field = std::clamp(rows_[r].spin->value(), kRowFields[r].low, kRowFields[r].high);
    }
    region.fillTransition = fillTransition_->isChecked();
    pieChart_->updateRegion(index, region);
}

// Needs a valid selection, which refreshSelectionUi checks before the call.
void FlangeTool::loadRegionIntoControls()
{
    const EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(pieChart_->selectedIndex())];
    // Stays set until the last control is loaded. A handler running in between would write a mix
    // of old and new values back to the region.
    updating_ = true;
    for (int r = 0; r < RowCount; ++r) {
        rows_[r].setValue(region.*kRowFields[r].field);
    }
    {
        const QSignalBlocker block(fillTransition_);
        fillTransition_->setChecked(region.fillTransition);
    }
    {
        const QSignalBlocker block(curveEditor_);
        curveEditor_->setControlPoints(region.bendingProfile);
    }
    updating_ = false;
}

// Brings the page in line with the chart's selection: either the editor or, once edges have been
// selected, the hint is shown. Before that step both stay hidden.
void FlangeTool::refreshSelectionUi()
{
    const bool valid = hasValidSelection();
    regionEditor_->setVisible(valid);
    noSelectionHint_->setVisible(!valid && edgesSelected_);
    deleteRegion_->setEnabled(valid && edgesSelected_);
    colourButton_->setEnabled(valid);
    if (valid) {
        loadRegionIntoControls();
        updateColorButton();
        // Indices count from 0 but the title from 1, so index 0 reads as region 1.
        regionTitle_->setText(core::Lang::s("region_label").arg(pieChart_->selectedIndex() + 1));
    }
}

void FlangeTool::updateColorButton()
{
    if (!hasValidSelection()) {
        colourButton_->setStyleSheet(QString());
        colourButton_->setText(core::Lang::s("choose_color"));
        return;
    }
    const EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(pieChart_->selectedIndex())];
    // Weighted brightness from 0 to 1 picks a readable text colour. The first palette blue (59,
    // 130, 246) gives about 0.48 and white text, the orange (251, 146, 60) about 0.66 and black.
    const double luminance = (0.299 * region.red + 0.587 * region.green + 0.114 * region.blue) / 255.0;
    const QString textColour = luminance > 0.5 ? QStringLiteral("black") : QStringLiteral("white");
    colourButton_->setStyleSheet(
        QStringLiteral("QPushButton {  background-color: rgb(%1, %2, %3);  color: %4;  border: 1px solid "
                       "rgba(0,0,0,0.2);  border-radius: 6px;  font-weight: 600;  padding: 6px 12px;}QPushButton:hover "
                       "{ border: 2px solid rgba(0,0,0,0.4); }")
            .arg(region.red)
            .arg(region.green)
            .arg(region.blue)
            .arg(textColour));
    colourButton_->setText(QStringLiteral("RGB(%1, %2, %3)").arg(region.red).arg(region.green).arg(region.blue));
}

// Starts the page afresh on each click: earlier regions are discarded and replaced by one region
// around the full ring.
void FlangeTool::onSelectEdgesClicked()
{
    edgesSelected_ = true;
    for (QWidget* ready :
         std::initializer_list<QWidget*>{sectionLabel_, pieChart_, addRegion_, deleteRegion_, apply_}) {
        ready->setEnabled(true);
    }
    {
        // The fresh full-ring region is reported once below, not through the chart.
        const QSignalBlocker block(pieChart_);
        pieChart_->clearRegions();
        // The first region takes colour 0, so the next one added starts at 1.
        paletteIndex_ = 1;
        const auto& first = kRegionPalette[0];
        pieChart_->addRegion(newRegion(first[0], first[1], first[2]));
        pieChart_->setSelectedIndex(0);
    }
    // Drops a report still waiting from earlier edits; the direct emit below already covers the
    // current regions.
    debounce_->stop();
    // Listeners get the new region before they are asked for the edges.
    emit regionChanged();
    emit selectEdgesRequested();
    // The chart's signals were blocked above, so the page has to be refreshed by hand.
    refreshSelectionUi();
}

void FlangeTool::onAddRegion()
{
    // Brings any index into 0 to 7, negative ones too: -1 gives (-1 + 8) % 8 = 7. After slot 7 the
    // next colour is 0 again.
    const int slot = ((paletteIndex_ % 8) + 8) % 8;
    const auto& colour = kRegionPalette[static_cast<std::size_t>(slot)];
    paletteIndex_ = (slot + 1) % 8;
    pieChart_->addRegion(newRegion(colour[0], colour[1], colour[2]));
    const int count = static_cast<int>(pieChart_->regions().size());
    // Selects the last region in the list, so the editor opens on the one just added. The check
    // avoids selecting -1 in an empty chart.
    if (count > 0) {
        pieChart_->setSelectedIndex(count - 1);
    }
    refreshSelectionUi();
}

void FlangeTool::onDeleteSelectedRegion()
{
    const int index = pieChart_->selectedIndex();
    // A negative index means that nothing is selected, and the click is ignored.
    if (index >= 0) {
        pieChart_->removeRegion(index);
        refreshSelectionUi();
    }
}

void FlangeTool::onChangeSelectedRegionColor()
{
    if (!hasValidSelection()) {
        return;
    }
    const int index = pieChart_->selectedIndex();
    EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(index)];
    const QColor chosen =
        QColorDialog::getColor(QColor(region.red, region.green, region.blue, 255), this, core::Lang::s("choose_color"));
    // The dialog returns an invalid colour when it is cancelled, and the region then stays as it
    // was.
    if (!chosen.isValid()) {
        return;
    }
    region.red = chosen.red();
    region.green = chosen.green();
    region.blue = chosen.blue();
    pieChart_->updateRegion(index, region);
    // Only the button depends on the colour, so the other controls need no reload here.
    updateColorButton();
}

// Runs for changes in the chart and also when a row's slider is released. The controls are
// reloaded at once, while the report waits for kDebounceMs without another change.
void FlangeTool::onPieChartRegionsChanged()
{
    if (!edgesSelected_) {
        return;
    }
    refreshSelectionUi();
    debounce_->start(kDebounceMs);
}

// A new selection changes no region data, so the page is refreshed without starting the report
// timer.
void FlangeTool::onPieChartRegionSelected(int)
{
    refreshSelectionUi();
}

// Stores the edited curve and leaves the region's other fields alone. Curves set while a region is
// being loaded are skipped.
void FlangeTool::onBendingCurveChanged()
{
    if (updating_ || !hasValidSelection()) {
        return;
    }
    const int index = pieChart_->selectedIndex();
    EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(index)];
    region.bendingProfile = curveEditor_->curve();
    pieChart_->updateRegion(index, region);
}

void FlangeTool::onResetBendingCurve()
{
    if (!hasValidSelection()) {
        return;
    }
    // The flat curve is read back from the editor, so the region stores exactly what the editor
    // shows.
    curveEditor_->resetCurve(0.0);
    const int index = pieChart_->selectedIndex();
    EdgeRegion region = pieChart_->regions()[static_cast<std::size_t>(index)];
    region.bendingProfile = curveEditor_->curve();
    pieChart_->updateRegion(index, region);
}

} // namespace fendral::workspace
