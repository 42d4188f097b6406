/*
 * Builds the arch fill page and keeps its paired controls in step: per region an amount slider and
 * spin box, plus one unit and one blend width shared by both regions. User input goes out as
 * signals, with the numbers packed by regionParameters, while state comes back in through setters
 * such as setRegionValue and setArchMetrics. The spin boxes hold the values that count; sliders
 * are integer mirrors of them, and whichever control is written from code has its signals blocked
 * so that one edit gives one round of signals. Percent mode depends on a known arch height, so
 * losing the height switches the page back to millimetres. Construction order matters, because the
 * chip handlers use the amount controls and connectControls uses the finished widgets.
 */
#include "ui/panels/InsolesArchFillTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/panels/InsolesPageWidgets.h"

#include <QButtonGroup>
#include <QColor>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

const char* const kArchSmallLabel =
    "QLabel { color: #64748b; font-size: 11px; background: transparent; border: none; }";

// The unchecked chip already has a 1px transparent border, so checking it only recolours the
// border and does not change the chip's size or shift its neighbours.
const char* const kArchChipStyle =
    "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: 11px; "
    "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }QToolButton:checked { "
    "background: #dbeafe; border-color: #3b82f6; color: #1d4ed8;  font-weight: 600; }";

// The rounded outer corners are selected by object name, so segLeft and segRight must match the
// names buildFillSection gives the two unit buttons.
const char* const kArchSegmentStyle =
    "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; }"
    "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }QToolButton:disabled { color: "
    "#cbd5e1; }QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
    "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }";

// Limits and scaling of the amount controls in one unit. sliderMin and sliderMax must equal min
// and max times sliderPerUnit, otherwise one control could reach amounts the other cannot show.
struct UnitRange {
    double min, max, step;
    int decimals;
    const char* suffix;
    int sliderMin, sliderMax;
    // Slider ticks per unit, needed because QSlider holds integers only: at 10.0, tick 37 stands
    // for 3.7 mm.
    double sliderPerUnit;
};

// Indexed by unitMode_, which is also the button id in units_ and the unit field of
// InsolesArchFillParams: 0 millimetres, 1 percent. Reordering the rows would break all three.
const UnitRange kUnitRanges[2] = {{-15.0, 15.0, 0.5, 1, " mm", -150, 150, 10.0},
                                  {-100.0, 100.0, 5.0, 0, " %", -100, 100, 1.0}};

QLabel* archLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QLatin1String(kArchSmallLabel));
    return label;
}

} // namespace

// A boundary value of 0 means the region has no boundary yet, which keeps the apply button
// disabled. Both entries are set before buildUi because checking the medial chip there already
// runs refreshApply.
InsolesArchFillTool::InsolesArchFillTool(QWidget* parent)
    : QWidget(parent)
{
    boundaries_.insert(ArchMedial, 0);
    boundaries_.insert(ArchLateral, 0);
    buildUi();
}

// Creates the checkable chip of one region and registers it in chips_, where isRegionEnabled reads
// its state. text and fullName are translation keys; dot is a colour string for the round icon.
QToolButton* InsolesArchFillTool::makeChip(int region, const char* text, const char* fullName, const char* dot)
{
    auto* chip = new QToolButton(this);
    chip->setCheckable(true);
    chip->setText(core::Lang::s(text));
    chip->setToolTip(core::Lang::s("ins_arch_chip_tip").replace(QStringLiteral("%1"), core::Lang::s(fullName)));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With a pixel ratio of 2 the 20 pixel pixmap is painted in 10 by 10 logical units. The circle
    // spans 1.5 to 8.5 and half of the 1.6 pen adds 0.8, so it ends at 9.3 and is not cut off.
    QPixmap pixmap(20, 20);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QLatin1String(dot)), 1.6));
    painter.setBrush(QColor(QLatin1String(dot)));
    painter.drawEllipse(QRectF(1.5, 1.5, 7.0, 7.0));
    // Painting has to end before the pixmap is copied into the icon, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    chip->setIcon(QIcon(pixmap));
    chip->setIconSize(QSize(10, 10));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QLatin1String(kArchChipStyle));
    chips_.insert(region, chip);
    // The handler dereferences the region's container, so a chip must not be toggled before
    // makeAmountControls has run for that region. The apply button is refreshed before the signal,
    // so listeners find it up to date.
    connect(chip, &QToolButton::toggled, this, [this, region](bool enabled) {
        amounts_.value(region).container->setVisible(enabled);
        refreshApply();
        emit regionEnabledChanged(region, enabled);
    });
    return chip;
}

// Builds the name, slider, spin box and caption of one region and returns their container, which
// the region's chip shows and hides. nameKey is a translation key.
QWidget* InsolesArchFillTool::makeAmountControls(int region, const char* nameKey)
{
    AmountControls c;
    c.container = new QWidget(this);
    c.container->setProperty("tutorialId", region == ArchMedial
                                               ? QStringLiteral("tutorial.insoles.archfill.amountMedial")
                                               : QStringLiteral("tutorial.insoles.archfill.amountLateral"));
    auto* column = new QVBoxLayout(c.container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    auto* name = new QLabel(core::Lang::s(nameKey), c.container);
    name->setStyleSheet(
        QStringLiteral("QLabel { color: #1e293b; font-size: 12px; background: transparent; border: none; }"));
    name->setMinimumWidth(48);
    row->addWidget(name);
    c.slider = new QSlider(Qt::Horizontal, c.container);
    c.slider->setStyleSheet(Theme::sliderStyle(false));
    c.slider->setToolTip(core::Lang::s("ins_arch_amount_tip"));
    row->addWidget(c.slider, 1);
    c.spin = new QDoubleSpinBox(c.container);
    c.spin->setStyleSheet(Theme::spinBoxStyle(false));
    row->addWidget(c.spin);
    column->addLayout(row);
    c.caption = archLabel(QString(), c.container);
    c.caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(c.caption);
    // The map stores a copy of the struct, so all its pointers must be filled in by now.
    // applyRanges looks the controls up in the map and therefore has to follow; both run before
    // the connections, so the setup emits nothing from this page.
    amounts_.insert(region, c);
    applyRanges(region, 0.0);
    // The spin box is written first because regionParameters reads the amount from it. Blocking
    // its signals stops the second handler from answering and emitting fillParamsChanged twice.
    // Example: tick 35 gives 3.5 in millimetres, but 35 in percent.
    connect(c.slider, &QSlider::valueChanged, this, [this, region](int value) {
        const AmountControls& a = amounts_[region];
        {
            const QSignalBlocker block(a.spin);
            a.spin->setValue(value / kUnitRanges[unitMode_].sliderPerUnit);
        }
        refreshCaption(region);
        emit fillParamsChanged(region, regionParameters(region));
    });
    // The reverse direction: the spin box already holds the new amount and only the slider
    // follows. Rounding, not truncating, matters because a product such as 0.3 times 10 may land
    // just beside the whole number.
    connect(c.spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, region](double value) {
        const AmountControls& a = amounts_[region];
        {
            const QSignalBlocker block(a.slider);
            a.slider->setValue(static_cast<int>(std::lround(value * kUnitRanges[unitMode_].sliderPerUnit)));
        }
        refreshCaption(region);
        emit fillParamsChanged(region, regionParameters(region));
    });
    return c.container;
}

// Lays out the sections from top to bottom, then sets the initial state. Each section stores its
// widgets in members that the last three calls rely on.
void InsolesArchFillTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* hint = new QLabel(core::Lang::s("ins_arch_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    layout->addSpacing(4);
    buildRegionSection(layout);
    layout->addSpacing(6);
    buildFillSection(layout);
    layout->addSpacing(6);
    buildBlendSection(layout);
    layout->addSpacing(8);
    buildPreviewAndApply(layout);
    layout->addStretch(1);

    // Checked only now because the chip handler needs the amount controls and the apply button.
    // regionEnabledChanged is emitted here while the constructor is still running, so an owner
    // that connects afterwards misses it and has to ask isRegionEnabled.
    chips_.value(ArchMedial)->setChecked(true);
    connectControls();
    // Starts without an arch height: percent is disabled and both captions get their first text.
    setArchMetrics(std::nullopt);
}

void InsolesArchFillTool::buildRegionSection(QVBoxLayout* layout)
{
    layout->addWidget(insolesSectionCaption("ins_arch_region", this));
    auto* chipsRow = new QHBoxLayout();
    chipsRow->setSpacing(4);
    QToolButton* medial = makeChip(ArchMedial, "ins_arch_medial_chip", "ins_arch_medial_tip", "#f59e0b");
    medial->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.chipMedial"));
    chipsRow->addWidget(medial);
    QToolButton* lateralChip = makeChip(ArchLateral, "ins_arch_lateral_chip", "ins_arch_lateral_tip", "#14b8a6");
    lateralChip->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.chipLateral"));
    chipsRow->addWidget(lateralChip);
    chipsRow->addStretch(1);
    layout->addLayout(chipsRow);

    auto* suggestRow = new QHBoxLayout();
    suggestRow->setSpacing(4);
    suggest_ = insolesPanelButton("ins_arch_suggest", false, "align", this);
    suggest_->setToolTip(core::Lang::s("ins_arch_suggest_tip"));
    suggest_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.suggestButton"));
    suggestRow->addWidget(suggest_, 1);
    clearRegion_ = new QToolButton(this);
    clearRegion_->setIcon(Theme::toolIcon(QStringLiteral("close"), QColor("#64748b"), 16));
    clearRegion_->setIconSize(QSize(16, 16));
    clearRegion_->setToolTip(core::Lang::s("ins_arch_clear_region"));
    clearRegion_->setCursor(Qt::PointingHandCursor);
    suggestRow->addWidget(clearRegion_);
    layout->addLayout(suggestRow);

    edit_ = insolesPanelButton("ins_arch_edit_boundary", false, "edit", this);
    edit_->setCheckable(true);
    edit_->setToolTip(core::Lang::s("ins_arch_edit_tip"));
    edit_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.editBoundaryButton"));
    layout->addWidget(edit_);
    status_ = archLabel(QString(), this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
}

// Builds the unit switch, the arch height line and both regions' amount controls. The button ids 0
// and 1 are the unit modes themselves, so a clicked id can go straight to setUnitMode.
void InsolesArchFillTool::buildFillSection(QVBoxLayout* layout)
{
    auto* fillRow = new QHBoxLayout();
    fillRow->setContentsMargins(0, 0, 0, 0);
    fillRow->addWidget(insolesSectionCaption("ins_arch_fill", this));
    fillRow->addStretch(1);
    auto* segment = new QWidget(this);
    segment->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.unitSegment"));
    auto* segmentLayout = new QHBoxLayout(segment);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    units_ = new QButtonGroup(this);
    units_->setExclusive(true);
    const QString unitTexts[2] = {QStringLiteral("mm"), core::Lang::s("ins_arch_unit_percent")};
    const char* unitNames[2] = {"segLeft", "segRight"};
    for (int id = 0; id < 2; ++id) {
        auto* button = new QToolButton(segment);
        button->setText(unitTexts[id]);
        button->setObjectName(QLatin1String(unitNames[id]));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QLatin1String(kArchSegmentStyle));
        units_->addButton(button, id);
        segmentLayout->addWidget(button);
    }
    units_->button(0)->setChecked(true);
    fillRow->addWidget(segment, 0, Qt::AlignBottom);
    layout->addLayout(fillRow);
    archHeight_ = archLabel(QString(), this);
    archHeight_->setWordWrap(true);
    layout->addWidget(archHeight_);
    layout->addWidget(makeAmountControls(ArchMedial, "ins_arch_medial"));
    QWidget* lateral = makeAmountControls(ArchLateral, "ins_arch_lateral");
    // The lateral chip starts unchecked and its handler runs only on a change, so the matching
    // controls must be hidden by hand.
    lateral->hide();
    layout->addWidget(lateral);
    auto* feelRow = new QHBoxLayout();
    feelRow->setContentsMargins(0, 0, 0, 0);
    feelRow->addWidget(archLabel(core::Lang::s("ins_arch_tight"), this));
    feelRow->addStretch(1);
    feelRow->addWidget(archLabel(core::Lang::s("ins_arch_loose"), this));
    layout->addLayout(feelRow);
}

void InsolesArchFillTool::buildBlendSection(QVBoxLayout* layout)
{
    QLabel* blendCaption = insolesSectionCaption("ins_arch_blend", this);
    blendCaption->setToolTip(core::Lang::s("ins_arch_blend_tip"));
    layout->addWidget(blendCaption);
    auto* blendRow = new QHBoxLayout();
    blendRow->setSpacing(4);
    blendSlider_ = new QSlider(Qt::Horizontal, this);
    // The slider counts tenths of a millimetre: 20 to 300 matches the spin box's 2.0 to 30.0, and
    // 150 matches 15.0. That start value is also the default blend in InsolesArchFillParams;
    // change them together.
    blendSlider_->setRange(20, 300);
    blendSlider_->setValue(150);
    blendSlider_->setStyleSheet(Theme::sliderStyle(false));
    blendSlider_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.blendSlider"));
    blendRow->addWidget(blendSlider_, 1);
    blendSpin_ = new QDoubleSpinBox(this);
    blendSpin_->setRange(2.0, 30.0);
    blendSpin_->setSingleStep(0.5);
    blendSpin_->setDecimals(1);
    blendSpin_->setSuffix(QStringLiteral(" mm"));
    blendSpin_->setValue(15.0);
    blendSpin_->setStyleSheet(Theme::spinBoxStyle(false));
    blendRow->addWidget(blendSpin_);
    layout->addLayout(blendRow);
}

void InsolesArchFillTool::buildPreviewAndApply(QVBoxLayout* layout)
{
    preview_ = insolesPanelButton("ins_arch_preview_show", false, "eye", this);
    preview_->setCheckable(true);
    preview_->setToolTip(core::Lang::s("ins_arch_preview_tip"));
    preview_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.previewButton"));
    layout->addWidget(preview_);
    apply_ = insolesPanelButton("ins_arch_apply", true, "check", this);
    // Stays disabled until refreshApply finds a checked region that has a boundary.
    apply_->setEnabled(false);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.applyButton"));
    layout->addWidget(apply_);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(Theme::noteLabelStyle());
    hint_->hide();
    layout->addWidget(hint_);
}

// Runs after all widgets exist and have their start values, so those values do not trigger these
// handlers. Button texts change on toggled, not clicked, so a state change made from code relabels
// the button too unless its signals are blocked.
void InsolesArchFillTool::connectControls()
{
    connect(suggest_, &QPushButton::clicked, this, [this]() { emit suggestRegionRequested(); });
    connect(clearRegion_, &QToolButton::clicked, this, [this]() { emit resetRegionRequested(); });
    connect(edit_, &QPushButton::toggled, this, [this](bool editing) {
        edit_->setText(core::Lang::s(editing ? "ins_arch_edit_done" : "ins_arch_edit_boundary"));
        emit splineEditToggled(editing);
    });
    connect(preview_, &QPushButton::toggled, this, [this](bool visible) {
        preview_->setText(core::Lang::s(visible ? "ins_arch_preview_hide" : "ins_arch_preview_show"));
        emit previewToggled(visible);
    });
    connect(apply_, &QPushButton::clicked, this, [this]() {
        // Unchecking the edit button emits splineEditToggled(false) through the handler above, so
        // directly connected listeners see the editing end before the apply request arrives.
        if (edit_->isChecked()) {
            edit_->setChecked(false);
        }
        emit applyRequested();
    });
    connect(units_, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the button that is already active also reports its id. Returning here avoids
        // signals for parameters that did not change.
        if (id == unitMode_) {
            return;
        }
        // idClicked comes from user clicks only, so the setChecked call inside setUnitMode does
        // not lead back here. setUnitMode emits no parameters itself, hence the call after it.
        setUnitMode(id, true);
        emitCheckedRegions();
    });
    connect(blendSlider_, &QSlider::valueChanged, this, [this](int value) {
        {
            const QSignalBlocker block(blendSpin_);
            blendSpin_->setValue(value / 10.0);
        }
        emitCheckedRegions();
    });
    connect(blendSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double value) {
        {
            const QSignalBlocker block(blendSlider_);
            blendSlider_->setValue(static_cast<int>(std::lround(value * 10.0)));
        }
        emitCheckedRegions();
    });
}

// Unit and blend are shared, so a change to either concerns both regions. Unchecked regions are
// skipped; their amounts stay in their spin boxes.
void InsolesArchFillTool::emitCheckedRegions()
{
    for (const int region : {ArchMedial, ArchLateral}) {
        if (isRegionEnabled(region)) {
            emit fillParamsChanged(region, regionParameters(region));
        }
    }
}

// Loads the current unit's limits into one region's controls and sets the amount without emitting.
// Callers must set unitMode_ first and read the old amount beforehand, because a narrower range
// changes the value held by the spin box.
void InsolesArchFillTool::applyRanges(int region, double amount)
{
    const AmountControls& c = amounts_[region];
    const UnitRange& r = kUnitRanges[unitMode_];
    const QSignalBlocker blockSpin(c.spin);
    const QSignalBlocker blockSlider(c.slider);
    // Decimals and range come before the value: with the percent settings still active, 3.7 mm
    // would be rounded to 4, and with the millimetre range still active, 40 percent would be cut
    // to 15.
    c.spin->setDecimals(r.decimals);
    c.spin->setRange(r.min, r.max);
    c.spin->setSingleStep(r.step);
    c.spin->setSuffix(QLatin1String(r.suffix));
    c.spin->setValue(std::clamp(amount, r.min, r.max));
    c.slider->setRange(r.sliderMin, r.sliderMax);
    // Takes the amount back from the spin box, after clamping and rounding, so that slider and
    // spin box agree on the stored number.
    c.slider->setValue(static_cast<int>(std::lround(c.spin->value() * r.sliderPerUnit)));
}

// Switches both regions to a unit. With convert set, the amounts keep their physical size: at a
// height of 25 mm, 5.0 mm becomes 20 percent. Without it the numbers stay and only their meaning
// changes. Conversion can lose detail: 15 mm at a height of 10 mm is 150 percent, is clamped to
// 100, and returns as 10 mm.
void InsolesArchFillTool::setUnitMode(int mode, bool convert)
{
    // Percent means nothing without a height, so the request falls back to millimetres. This
    // upholds the rule that percent mode goes with a known height.
    if (mode == 1 && !archHeight_mm_) {
        mode = 0;
    }
    // Must be computed before the loop, which already overwrites unitMode_ on its first pass;
    // otherwise the lateral amount would not be converted.
    const bool changes = mode != unitMode_;
    for (const int region : {ArchMedial, ArchLateral}) {
        double amount = amounts_[region].spin->value();
        if (convert && changes && archHeight_mm_) {
            amount = mode == 1 ? amount / *archHeight_mm_ * 100.0 : amount * *archHeight_mm_ / 100.0;
        }
        unitMode_ = mode;
        applyRanges(region, amount);
    }
    unitMode_ = mode;
    {
        const QSignalBlocker block(units_);
        units_->button(mode)->setChecked(true);
    }
    refreshCaption(ArchMedial);
    refreshCaption(ArchLateral);
}

// Takes the medial arch height, or nothing if it is unknown. A new valid height in percent mode
// leaves the percentages alone and only updates the texts, without a signal.
void InsolesArchFillTool::setArchMetrics(std::optional<double> medialArchHeightMm)
{
    const std::optional<double> lastHeight = archHeight_mm_;
    // Zero and negative heights count as unknown, which also keeps the divisions by the height in
    // setUnitMode and refreshCaption away from zero.
    archHeight_mm_ = medialArchHeightMm && *medialArchHeightMm > 0.0 ? medialArchHeightMm : std::nullopt;
    QAbstractButton* percent = units_->button(1);
    percent->setEnabled(archHeight_mm_.has_value());
    percent->setToolTip(core::Lang::s(archHeight_mm_ ? "ins_arch_percent_tip" : "ins_arch_percent_unavailable"));
    archHeight_->setText(archHeight_mm_
                             ? core::Lang::s("ins_arch_height")
                                   .replace(QStringLiteral("%1"), core::measure::formatLengthWithUnit(*archHeight_mm_))
                             : core::Lang::s("ins_arch_height_none"));
    if (!archHeight_mm_ && unitMode_ == 1) {
        // The amounts were percentages of the height just lost: turn them into millimetres of
        // that height and tell the handler, which would otherwise keep the stale percentages.
        archHeight_mm_ = lastHeight;
        // Converts only because the old height is back in place: 40 percent of 25 mm becomes 10.0
        // mm. The height is dropped right after, and the captions are refreshed below so they no
        // longer show a percentage.
        setUnitMode(0, true);
        archHeight_mm_.reset();
        emitCheckedRegions();
    }
    refreshCaption(ArchMedial);
    refreshCaption(ArchLateral);
}

// Writes whether the amount fills, presses or does nothing, followed by its equivalent in the
// other unit when the height is known. At 25 mm, 5.0 mm adds 20 percent, and 20 percent adds 5 mm.
void InsolesArchFillTool::refreshCaption(int region)
{
    const AmountControls& c = amounts_[region];
    if (!c.caption) {
        return;
    }
    const double a = c.spin->value();
    // Half of the smallest amount the spin box can show, one decimal for millimetres and none for
    // percent, so only a displayed zero counts as zero.
    const double t = unitMode_ == 1 ? 0.5 : 0.05;
    QString text = core::Lang::s(a > t    ? "ins_arch_caption_fill"
                                 : a < -t ? "ins_arch_caption_press"
                                          : "ins_arch_caption_zero");
    if (archHeight_mm_ && std::abs(a) > t) {
        const double h = *archHeight_mm_;
        if (unitMode_ == 1) {
            // The sign is dropped because the fill or press wording already gives the direction.
            text += QStringLiteral(" · ≈ ") + core::measure::formatLengthWithUnit(std::abs(a) * h / 100.0);
        } else {
            text += QStringLiteral(" · ") +
                    core::Lang::s("ins_arch_caption_percent")
                        .replace(QStringLiteral("%1"), QString::number(std::abs(a) / h * 100.0, 'f', 0));
        }
    }
    c.caption->setText(text);
    c.caption->show();
}

// Applying needs at least one region that is both checked and has a boundary; a boundary on an
// unchecked region does not count.
void InsolesArchFillTool::refreshApply()
{
    bool enabled = false;
    for (const int region : {ArchMedial, ArchLateral}) {
        enabled = enabled || (isRegionEnabled(region) && boundaries_.value(region) != 0);
    }
    // Guards against a call made before buildPreviewAndApply has created the button.
    if (apply_) {
        apply_->setEnabled(enabled);
    }
}

// Records a region's boundary, with 0 meaning none, and updates the apply button. It emits
// nothing.
void InsolesArchFillTool::setRegionValue(int region, int boundary)
{
    boundaries_[region] = boundary;
    refreshApply();
}

// Shows an editing state decided elsewhere. Blocking the button's signals keeps splineEditToggled
// from being sent back, but also silences the handler that changes the label, so the label is set
// here.
void InsolesArchFillTool::setBoundaryEditing(bool editing)
{
    const QSignalBlocker block(edit_);
    edit_->setChecked(editing);
    edit_->setText(core::Lang::s(editing ? "ins_arch_edit_done" : "ins_arch_edit_boundary"));
}

// Works like setBoundaryEditing: no previewToggled is emitted, and the label is set by hand for
// the same reason.
void InsolesArchFillTool::setPreviewShown(bool shown)
{
    const QSignalBlocker block(preview_);
    preview_->setChecked(shown);
    preview_->setText(core::Lang::s(shown ? "ins_arch_preview_hide" : "ins_arch_preview_show"));
}

// An empty text hides the label, so it takes up no room in the layout.
void InsolesArchFillTool::setStatusText(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void InsolesArchFillTool::setHintText(const QString& text)
{
    hint_->setText(text);
    hint_->setVisible(!text.isEmpty());
}

bool InsolesArchFillTool::isRegionEnabled(int region) const
{
    const QToolButton* chip = chips_.value(region, nullptr);
    return chip && chip->isChecked();
}

// Packs the region's own amount with the shared unit and blend. The amount is in the current unit,
// so receivers must read it together with unit. A region without controls yields an amount of 0.
InsolesArchFillParams InsolesArchFillTool::regionParameters(int region) const
{
    InsolesArchFillParams params;
    params.unit = unitMode_;
    params.blend = blendSpin_ ? blendSpin_->value() : 15.0;
    const auto it = amounts_.constFind(region);
    params.amount = it != amounts_.constEnd() && it->spin ? it->spin->value() : 0.0;
    return params;
}

// Returns null for an id other than 0 or 1, since the group then finds no button and the cast
// passes the null on.
QToolButton* InsolesArchFillTool::unitButton(int mode) const
{
    return qobject_cast<QToolButton*>(units_->button(mode));
}

} // namespace fendral::ui
