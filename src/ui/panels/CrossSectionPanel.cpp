/*
 * Builds one scrolling column of measurements, target sliders, region tools and section views, and
 * turns the user's input into signals; the one calculation it makes on curves is measuring a
 * section. Results come back through the set methods, which block a slider's signals while writing
 * to it, so a report is not sent out again as a request. Two flags steer the target part:
 * prepReady_ from setPrepProgress, and busy_, raised by an Apply click and lowered through
 * setBusy(false). Slider changes reach applyTargetRequested by way of a timer and emitPreview, a
 * click by way of onApplyClicked. applyTheme colours the finished widget tree, so the blocks must
 * be built before it runs.
 */
#include "ui/panels/CrossSectionPanel.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/ClearanceRamp.h"
#include "ui/panels/CranialSymmetryControls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

using core::Lang::s;

// Quiet time before a preview request. Each slider change restarts the timer, so changes at 0, 100
// and 180 ms give one request at 320 ms.
constexpr int kPreviewDelayMs = 140;
// The two defaults apply where a slider pointer is null. They equal the sliders' starting
// positions, 820 and 35 in tenths of a percent, and should move together with them.
constexpr double kDefaultTargetCiPct = 82.0;
constexpr double kDefaultTargetCvaiPct = 3.5;
// Curve colours are the same in the light and the dark theme. The legend and setSectionContours
// read the same constants, which keeps swatches and drawn curves matched.
const QColor kScanCurveColour("#16a34a");
const QColor kHelmetCurveColour("#ea580c");
const QColor kReferenceCurveColour("#64748b");
// Values of SectionCurve::kind that get a solid line and a colour of their own. Kinds 0 and -2 are
// skipped when drawing; other kinds are drawn dashed in the reference colour.
constexpr int kScanCurveKind = 1;
constexpr int kHelmetCurveKind = 90;
// Section views from this index on are the cutting planes' (view 3 + plane index).
constexpr int kFirstCuttingPlaneView = 3;

// The panel's colour tokens, light and dark; the theme's templates name them by index.
const char* const kLightPalette[24] = {"#ffffff", "#ffffff", "#e2e8f0", "#e2e8f0", "#0f172a", "#64748b",
                                       "#94a3b8", "#cbd5e1", "#4a90e2", "#5a9fe5", "#357abd", "#2c5a9d",
                                       "#eff6ff", "#dbeafe", "#ffffff", "#b45309", "#b91c1c", "#f87171",
                                       "#7c3aed", "#a78bfa", "#e2e8f0", "#cbd5e1", "#94a3b8", "#ffffff"};
// An index must mean the same in both palettes: index 4 is the main text, #0f172a on light and
// #f1f5f9 on dark. Add or move an entry in both arrays at once, since the styles know the index
// and not the colour.
const char* const kDarkPalette[24] = {"#1e293b", "#334155", "#475569", "#334155", "#f1f5f9", "#cbd5e1",
                                      "#94a3b8", "#64748b", "#4a90e2", "#5a9fe5", "#357abd", "#93c5fd",
                                      "#1e3a5f", "#274b73", "#ffffff", "#fbbf24", "#f87171", "#fca5a5",
                                      "#8b5cf6", "#a78bfa", "#475569", "#64748b", "#94a3b8", "#1e293b"};

// Ties a value of the "themeRole" property to a style with a single %1 marker, which applyTheme
// fills with the palette entry at token.
struct RoleStyle {
    const char* role;
    const char* style;
    int token;
};

// A widget whose role is not in this table is passed over by the role loop in applyTheme, so a new
// role used with roleLabel needs a row here too.
const RoleStyle kRoleStyles[] = {
    {"title", "color:%1;font-weight:800;font-size:13px;letter-spacing:-0.01em;", 4},
    {"muted", "color:%1;font-size:11px;", 5},
    {"name", "color:%1;font-size:12px;font-weight:600;", 5},
    {"accentValue", "color:%1;font-weight:800;font-size:12px;", 11},
    {"faint", "color:%1;font-size:11px;", 6},
    {"faintBold", "color:%1;font-size:11px;font-weight:600;", 5},
    {"value", "color:%1;font-size:11px;font-weight:700;", 4},
    {"line", "background:%1;border:none;", 3},
};

// The markers %1 to %10 are filled in the order of kPanelTokens. A marker may occur several times,
// as %7 does for the slider handles, and still takes one entry of that list.
const char* const kPanelStyle =
    "QWidget#cranialCrossSection{background:%1;border:1px solid %2;border-radius:14px;}"
    "QTabWidget::pane{border:none;background:transparent;}"
    "QTabBar::tab{background:transparent;color:%3;padding:6px 14px;margin:2px;border-radius:8px;font-weight:600;"
    "font-size:12px;}"
    "QTabBar::tab:selected{background:%4;color:%5;}"
    "QSlider::groove:horizontal{background:%6;height:5px;border-radius:2px;}"
    "QSlider::sub-page:horizontal{background:%7;height:5px;border-radius:2px;}"
    "QSlider::handle:horizontal{background:%7;border:2px solid %8;width:14px;margin:-6px 0;border-radius:8px;}"
    "QSlider::groove:vertical{background:%6;width:5px;border-radius:2px;}"
    "QSlider::handle:vertical{background:%7;border:2px solid %8;height:14px;margin:0 -6px;border-radius:8px;}"
    "QScrollArea{background:transparent;border:none;}"
    "QScrollArea>QWidget>QWidget{background:transparent;}"
    "QScrollBar:vertical{background:transparent;width:8px;margin:2px 2px 2px 0;}"
    "QScrollBar::handle:vertical{background:%9;border-radius:4px;min-height:28px;}"
    "QScrollBar::handle:vertical:hover{background:%10;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}";
// One palette index for each marker of kPanelStyle: the first belongs to %1 and the last to %10.
// For example %7 gets index 8, #4a90e2 in both palettes.
const int kPanelTokens[] = {0, 2, 5, 12, 11, 20, 8, 23, 21, 22};

// These three stay templates because their colour depends on state as well as on the theme;
// restyleReadouts fills them again whenever either changes.
const char* const kReadoutStyle = "color:%1;font-size:14px;font-weight:800;";
const char* const kHintStyle = "color:%1;font-size:11px;";
const char* const kPrepStyle = "color:%1;font-size:11px;font-weight:600;";

// Puts palette colours into a style template. The number and order of the tokens must follow the
// distinct markers: with {1, 2, 4}, %1 gets palette[1], %2 gets palette[2] and %3 gets palette[4].
QString fill(const char* templ, const char* const* palette, std::initializer_list<int> tokens)
{
    QString text = QString::fromLatin1(templ);
    // arg replaces all occurrences of the lowest marker still present, so the tokens are used up
    // from %1 upwards. The inserted colours hold no percent sign and cannot create a new marker.
    for (int token : tokens)
        text = text.arg(QLatin1String(palette[token]));
    return text;
}

// One decimal with a point whatever the system locale, because %1 without L ignores it: 3.5 gives
// "3.5 %". The lone percent sign at the end is no marker and stays in the text.
QString percentText(double value)
{
    return QStringLiteral("%1 %").arg(value, 0, 'f', 1);
}

// The step of the circumference's tape, millimetres (see measureSection).
constexpr double kTapeStepMm = 2.0;

// Nearest integer, halves away from zero.
int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

// The role is a dynamic property that applyTheme looks up later; the label has no colour of its
// own until then. One made after the constructor stays unstyled until applyTheme runs again.
QLabel* roleLabel(const QString& text, const char* role, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("themeRole", QString::fromLatin1(role));
    return label;
}

// Made without a parent: the layout it is added to hands it to the widget that owns the layout.
// Its colour comes from the "line" role.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setProperty("themeRole", QStringLiteral("line"));
    return line;
}

// Sets no role and no style; applyTheme has to name each of these buttons itself, so a new one
// needs a line there.
QPushButton* pointingButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Writes the six stops of kClearanceRampStops as a horizontal gradient at positions 0.00, 0.20,
// 0.40, 0.60, 0.80 and 1.00. Reading the ramp table here keeps the legend bar in step with it.
QString gradientBarStyle()
{
    QString style = QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,");
    for (int i = 0; i < 6; ++i) {
        // Turns a channel from 0..1 into 0..255, where adding 0.5 before the cut rounds to
        // nearest: 0.5 becomes 128, written as 80. Two padded hex digits per channel are needed
        // for a valid colour, so the table must stay within 0..1.
        const auto channel = [&](int c) {
            return static_cast<int>(
                kClearanceRampStops[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] * 255.0 + 0.5);
        };
        style += QString::asprintf("%sstop:%.2f #%02x%02x%02x", i == 0 ? "" : ",", i / 5.0, channel(0), channel(1),
                                   channel(2));
    }
    return style + QStringLiteral(");border:none;border-radius:5px;");
}

// The swatch carries its colour in its own style sheet and has no theme role, so a theme change
// leaves it alone while the caption beside it follows the palette.
QWidget* curveLegendEntry(QHBoxLayout* row, const char* key, const QColor& colour)
{
    auto* swatch = new QFrame;
    swatch->setFixedSize(14, 3);
    swatch->setStyleSheet(QStringLiteral("background:%1;border:none;border-radius:1px;").arg(colour.name()));
    row->addWidget(swatch);
    QLabel* label = roleLabel(s(key), "faintBold");
    row->addWidget(label);
    return label;
}

// Adds a caption and a value to the row and returns the value label, which the caller keeps to
// write into. It reads as a dash until setSectionMetrics is called.
QLabel* measurePair(QHBoxLayout* row, const char* key)
{
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(roleLabel(s(key), "faint"));
    QLabel* value = roleLabel(QStringLiteral("\u2014"), "value");
    layout->addWidget(value);
    row->addWidget(pair);
    return value;
}

} // namespace

// Creates the whole page first, then the preview timer, then the colours. The sliders get their
// starting values before their handlers are connected, so nothing reaches previewTimer_ while it
// does not yet exist.
CrossSectionPanel::CrossSectionPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialCrossSection"));
    setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.panel"));
    // A unit change can come from elsewhere in the program. Having this object as the receiver
    // ends the connection when the panel is destroyed.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            &CrossSectionPanel::onUnitChanged);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cranialScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the panel's own background show through the scroll area; the transparent QScrollArea
    // rules in kPanelStyle serve the same end.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* contentWidget = new QWidget;
    contentWidget->setObjectName(QStringLiteral("cranialScrollContent"));
    auto* content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(12, 8, 12, 8);
    content->setSpacing(5);

    content->addWidget(roleLabel(s("hsd_cranial_page_title"), "title"));
    // The preparation label and bar start hidden and first appear when setPrepProgress reports
    // work that is not done.
    prepLabel_ = roleLabel(s("hel_prep_preparing"), "muted");
    prepLabel_->setWordWrap(true);
    prepLabel_->hide();
    content->addWidget(prepLabel_);
    prepBar_ = new QProgressBar;
    prepBar_->setRange(0, 100);
    prepBar_->setValue(0);
    prepBar_->setTextVisible(true);
    prepBar_->setFormat(QStringLiteral("%p%"));
    prepBar_->setFixedHeight(16);
    prepBar_->hide();
    content->addWidget(prepBar_);
    buildScanBlock(content);
    content->addWidget(separator());
    buildTargetBlock(content);
    content->addWidget(separator());
    buildSymmetryBlock(content);
    content->addWidget(separator());
    buildSectionBlock(content);
    content->addWidget(separator());
    buildCuttingBlock(content);
    // The content widget has no parent until this call, which also passes its ownership to the
    // scroll area. It must come before applyTheme, whose findChildren search starts at this panel
    // and would otherwise miss the labels.
    scroll->setWidget(contentWidget);

    previewTimer_ = new QTimer(this);
    // Single shot: start() on a running timer begins the wait anew, which merges a drag of the
    // slider into one preview.
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPreviewDelayMs);
    connect(previewTimer_, &QTimer::timeout, this, &CrossSectionPanel::emitPreview);

    // Needs the symmetry and cutting controls as well as the buttons, all of which it dereferences
    // without a check. updateApplyButton in turn writes to the status label.
    applyTheme();
    updateApplyButton();
}

// Lays out two name and value pairs side by side and the volume halves below them. The values show
// a dash until setScanMetrics and setVolumeHalves deliver numbers.
void CrossSectionPanel::buildScanBlock(QVBoxLayout* content)
{
    auto* block = new QWidget;
    block->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.scanMetrics"));
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(roleLabel(s("hsd_scan_metrics_title"), "title"), 0, 0, 1, 4);
    grid->addWidget(roleLabel(s("hsd_metric_cvai"), "name"), 1, 0);
    // The value labels get no theme role because their colour depends on the reading;
    // restyleReadouts sets it from the level.
    cvaiValue_ = new QLabel(QStringLiteral("\u2014"));
    cvaiValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(cvaiValue_, 1, 1);
    grid->addWidget(roleLabel(s("hsd_metric_ci"), "name"), 1, 2);
    ciValue_ = new QLabel(QStringLiteral("\u2014"));
    ciValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(ciValue_, 1, 3);
    grid->addWidget(roleLabel(s("hsd_metric_volume_halves"), "name"), 2, 0, 1, 2);
    volumeHalves_ = new QLabel(QStringLiteral("\u2014"));
    volumeHalves_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(volumeHalves_, 2, 2, 1, 2);
    scanHint_ = new QLabel(s("hsd_scan_metrics_hint"));
    scanHint_->setWordWrap(true);
    grid->addWidget(scanHint_, 3, 0, 1, 4);
    content->addWidget(block);
}

// Adds caption, slider and value label as one grid row. The slider holds plain integers and the
// caller decides their scale, so the value label is left empty for the caller to fill. valueLabel
// must not be null: the new label is stored through it.
QSlider* CrossSectionPanel::addSliderRow(QGridLayout* grid, int row, const char* nameKey, const char* tipKey,
                                         int minimum, int maximum, int value, const char* tutorialId,
                                         QLabel** valueLabel)
{
    QLabel* name = roleLabel(s(nameKey), "name");
    name->setToolTip(s(tipKey));
    grid->addWidget(name, row, 0);
    auto* slider = new QSlider(Qt::Horizontal);
    // The range has to be set before the value. A new QSlider goes from 0 to 99 and would cut a
    // starting value of 820 down to 99.
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setToolTip(s(tipKey));
    slider->setCursor(Qt::PointingHandCursor);
    slider->setProperty("tutorialId", QString::fromLatin1(tutorialId));
    grid->addWidget(slider, row, 1);
    *valueLabel = roleLabel(QString(), "accentValue");
    (*valueLabel)->setMinimumWidth(48);
    (*valueLabel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(*valueLabel, row, 2);
    return slider;
}

// Builds the target sliders, the region tools, the Apply and Commit buttons and the clearance
// legend in one three-column grid. Row numbers are fixed, so a row put in between means
// renumbering those after it.
void CrossSectionPanel::buildTargetBlock(QVBoxLayout* content)
{
    auto* block = new QWidget;
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    grid->addWidget(roleLabel(s("hsd_target_title"), "title"), 0, 0, 1, 3);
    QLabel* hint = roleLabel(s("hsd_target_block_hint"), "muted");
    hint->setWordWrap(true);
    grid->addWidget(hint, 1, 0, 1, 3);

    // Held in tenths of a percent: 0 to 250 is 0.0 to 25.0 %, starting at 3.5 %. seedTargets later
    // lowers the maximum to the measured value.
    targetCvai_ = addSliderRow(grid, 2, "hsd_target_cvai", "hsd_target_cvai_tip", 0, 250, 35,
                               "tutorial.hsd.cranial.targetCvai", &targetCvaiValue_);
    // Also in tenths of a percent: 70.0 to 95.0 %, starting at 82.0 %. This range stays fixed, and
    // seedTargets clamps to it.
    targetCi_ = addSliderRow(grid, 3, "hsd_target_ci", "hsd_target_ci_tip", 700, 950, 820,
                             "tutorial.hsd.cranial.targetCi", &targetCiValue_);
    // Whole millimetres from 0 to 20, not tenths; readShellOffset passes the slider's value on
    // undivided.
    growth_ = addSliderRow(grid, 4, "hsd_growth_allowance", "hsd_growth_allowance_tip", 0, 20, 0,
                           "tutorial.hsd.cranial.growthAllowance", &growthValue_);
    // The handlers are not connected yet, so the starting texts are written by hand.
    targetCvaiValue_->setText(percentText(targetCvai_->value() / 10.0));
    targetCiValue_->setText(percentText(targetCi_->value() / 10.0));
    updateGrowthLabel();
    // sliderMoved fires while the user drags and not on setValue. The flag therefore marks a
    // choice made by hand, which seedTargets then leaves in place.
    connect(targetCvai_, &QSlider::sliderMoved, this, [this]() { cvaiTouched_ = true; });
    connect(targetCi_, &QSlider::sliderMoved, this, [this]() { ciTouched_ = true; });
    // The label follows at once, while the request for a preview waits for the timer.
    connect(targetCvai_, &QSlider::valueChanged, this, [this](int value) {
        targetCvaiValue_->setText(percentText(value / 10.0));
        onTargetSliderChanged();
    });
    connect(targetCi_, &QSlider::valueChanged, this, [this](int value) {
        targetCiValue_->setText(percentText(value / 10.0));
        onTargetSliderChanged();
    });
    connect(growth_, &QSlider::valueChanged, this, [this]() {
        updateGrowthLabel();
        onTargetSliderChanged();
    });

    drawRegion_ = pointingButton(s("hsd_bump_region_draw"));
    // The checked state is the drawing mode itself. toggled fires for setChecked in code too:
    // onApplyClicked relies on that, and hideEvent blocks it.
    drawRegion_->setCheckable(true);
    drawRegion_->setToolTip(s("hsd_bump_region_tip"));
    drawRegion_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.bumpRegion"));
    grid->addWidget(drawRegion_, 5, 0, 1, 2);
    clear_ = pointingButton(s("hsd_bump_clear"));
    clear_->setToolTip(s("hsd_bump_clear_tip"));
    // Stays disabled until setBumpRegionList reports at least one region. The button sits outside
    // regionBox_, so regions can be cleared while drawing is off.
    clear_->setEnabled(false);
    grid->addWidget(clear_, 5, 2);

    // Holds the Finish button, the region list and the Edit and Delete buttons;
    // onDrawRegionToggled shows it for as long as drawing is on.
    regionBox_ = new QWidget;
    auto* regionLayout = new QVBoxLayout(regionBox_);
    regionLayout->setContentsMargins(0, 2, 0, 0);
    regionLayout->setSpacing(4);
    finish_ = pointingButton(s("hsd_bump_region_finish"));
    finish_->setEnabled(false);
    regionLayout->addWidget(finish_);
    regionList_ = new QListWidget;
    regionList_->setToolTip(s("hsd_bump_region_list_tip"));
    regionList_->setMaximumHeight(72);
    regionLayout->addWidget(regionList_);
    auto* editRow = new QHBoxLayout;
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(4);
    edit_ = pointingButton(s("hsd_bump_region_edit"));
    edit_->setEnabled(false);
    delete_ = pointingButton(s("hsd_bump_region_delete"));
    delete_->setEnabled(false);
    editRow->addWidget(edit_);
    editRow->addWidget(delete_);
    regionLayout->addLayout(editRow);
    regionBox_->hide();
    grid->addWidget(regionBox_, 6, 0, 1, 3);
    connect(drawRegion_, &QPushButton::toggled, this, &CrossSectionPanel::onDrawRegionToggled);
    connect(regionList_, &QListWidget::currentRowChanged, this, &CrossSectionPanel::updateRegionButtons);
    // Emits the given signal with the selected row, or nothing when no row is selected (-1). The
    // handlers below capture it by value, because this local object is gone once the function
    // returns.
    const auto emitForCurrentRow = [this](void (CrossSectionPanel::*signal)(int)) {
        const int row = regionList_->currentRow();
        if (row >= 0)
            emit(this->*signal)(row);
    };
    connect(regionList_, &QListWidget::itemDoubleClicked, this,
            [emitForCurrentRow]() { emitForCurrentRow(&CrossSectionPanel::bumpRegionEditRequested); });
    connect(edit_, &QPushButton::clicked, this,
            [emitForCurrentRow]() { emitForCurrentRow(&CrossSectionPanel::bumpRegionEditRequested); });
    // Deleting and clearing are requests: the list here keeps its rows until setBumpRegionList is
    // called with the new count.
    connect(delete_, &QPushButton::clicked, this,
            [emitForCurrentRow]() { emitForCurrentRow(&CrossSectionPanel::bumpRegionDeleteRequested); });
    connect(clear_, &QPushButton::clicked, this, &CrossSectionPanel::bumpRegionsClearRequested);
    connect(finish_, &QPushButton::clicked, this, &CrossSectionPanel::bumpRegionFinishRequested);

    apply_ = pointingButton(s("hsd_apply_target"));
    // The object name is the selector in the button's style sheet in applyTheme, as it is for the
    // Commit button below. Renaming one without the other loses the style.
    apply_->setObjectName(QStringLiteral("applyTargetBtn"));
    apply_->setMinimumHeight(34);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.applyTarget"));
    grid->addWidget(apply_, 7, 0, 1, 3);
    connect(apply_, &QPushButton::clicked, this, &CrossSectionPanel::onApplyClicked);
    commit_ = pointingButton(s("hsd_commit_target"));
    commit_->setObjectName(QStringLiteral("commitTargetBtn"));
    commit_->setMinimumHeight(30);
    commit_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.commitTarget"));
    grid->addWidget(commit_, 8, 0, 1, 3);
    connect(commit_, &QPushButton::clicked, this, &CrossSectionPanel::onCommitClicked);
    // Goes through the setter so that the tooltip explaining the disabled state is there from the
    // start.
    setCommitTargetEnabled(false);

    clearanceCheck_ = new QCheckBox(s("hsd_heatmap_toggle"));
    clearanceCheck_->setToolTip(s("hsd_heatmap_toggle_tip"));
    // Checked before the handler is connected, so building the panel emits no clearanceMapToggled.
    clearanceCheck_->setChecked(true);
    clearanceCheck_->setCursor(Qt::PointingHandCursor);
    clearanceCheck_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.heatmap"));
    grid->addWidget(clearanceCheck_, 9, 0, 1, 3);
    // The legend needs both a ticked box and valid numbers. Ticking the box before
    // setClearanceLegend has reported any shows nothing, and the legend then appears with the
    // report.
    connect(clearanceCheck_, &QCheckBox::toggled, this, [this](bool on) {
        legendBox_->setVisible(on && legendValid_);
        emit clearanceMapToggled(on);
    });

    legendBox_ = new QWidget;
    auto* legendLayout = new QVBoxLayout(legendBox_);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(3);
    gradientBar_ = new QFrame;
    gradientBar_->setFixedHeight(10);
    gradientBar_->setStyleSheet(gradientBarStyle());
    legendLayout->addWidget(gradientBar_);
    auto* legendRow = new QHBoxLayout;
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(6);
    pressureLabel_ = roleLabel(QString(), "faint");
    gapLabel_ = roleLabel(QString(), "faint");
    gapLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    legendRow->addWidget(pressureLabel_);
    legendRow->addStretch();
    legendRow->addWidget(gapLabel_);
    legendLayout->addLayout(legendRow);
    legendBox_->hide();
    grid->addWidget(legendBox_, 10, 0, 1, 3);

    status_ = roleLabel(QString(), "muted");
    status_->setWordWrap(true);
    status_->hide();
    grid->addWidget(status_, 11, 0, 1, 3);
    content->addWidget(block);
}

// Hands on what the symmetry controls request without keeping any of their state here. Their
// buttons and switch are styled from applyTheme along with the panel's own.
void CrossSectionPanel::buildSymmetryBlock(QVBoxLayout* content)
{
    symmetry_ = new CranialSymmetryControls;
    connect(symmetry_, &CranialSymmetryControls::shapeParamsChanged, this, &CrossSectionPanel::shapeParamsChanged);
    connect(symmetry_, &CranialSymmetryControls::autoFillRequested, this,
            &CrossSectionPanel::symmetryAutoFillRequested);
    connect(symmetry_, &CranialSymmetryControls::commitRequested, this, &CrossSectionPanel::symmetryCommitRequested);
    connect(symmetry_, &CranialSymmetryControls::resetRequested, this, &CrossSectionPanel::symmetryResetRequested);
    connect(symmetry_, &CranialSymmetryControls::symmetryToggled, this, &CrossSectionPanel::symmetryToggled);
    connect(symmetry_, &CranialSymmetryControls::recaptureRequested, this,
            &CrossSectionPanel::recaptureSymmetryRequested);
    content->addWidget(symmetry_);
}

// The controls keep their own list of planes. Their section curves arrive through
// setSectionContours as views 3 and up, and go on to them from there.
void CrossSectionPanel::buildCuttingBlock(QVBoxLayout* content)
{
    cutting_ = new CranialCuttingPlaneControls;
    connect(cutting_, &CranialCuttingPlaneControls::addRequested, this, &CrossSectionPanel::addCuttingPlaneRequested);
    connect(cutting_, &CranialCuttingPlaneControls::removeRequested, this,
            &CrossSectionPanel::removeCuttingPlaneRequested);
    connect(cutting_, &CranialCuttingPlaneControls::angleChanged, this, &CrossSectionPanel::cuttingAngleChanged);
    content->addWidget(cutting_);
}

// Builds the section view with its height slider, the curve legend and the row of three
// measurements.
void CrossSectionPanel::buildSectionBlock(QVBoxLayout* content)
{
    content->addWidget(roleLabel(s("hsd_section_title"), "title"));
    QLabel* hint = roleLabel(s("hsd_section_hint"), "muted");
    hint->setWordWrap(true);
    content->addWidget(hint);

    auto* sectionRow = new QHBoxLayout;
    sectionRow->setSpacing(8);
    auto* view = new SliceContourView;
    view->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.sectionView"));
    // Slot 2 is the one filled here. Code that walks sectionViews_ or looks up an axis tests for
    // null because of the other slots.
    sectionViews_[2] = view;
    sectionRow->addWidget(view, 1);
    auto* sliderColumn = new QVBoxLayout;
    sliderColumn->setSpacing(4);
    heightSlider_ = new QSlider(Qt::Vertical);
    // The slider holds thousandths of the way from the lowest to the highest plane position, not a
    // length; 500 is the middle. setSliceState and onHeightChanged convert between the two.
    heightSlider_->setRange(0, 1000);
    heightSlider_->setValue(500);
    heightSlider_->setFixedWidth(28);
    heightSlider_->setToolTip(s("hsd_cranial_z_label"));
    heightSlider_->setCursor(Qt::PointingHandCursor);
    heightSlider_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.planeSlider"));
    sliderColumn->addWidget(heightSlider_, 1, Qt::AlignHCenter);
    sectionRow->addLayout(sliderColumn);
    content->addLayout(sectionRow, 1);
    connect(heightSlider_, &QSlider::valueChanged, this, &CrossSectionPanel::onHeightChanged);

    auto* legend = new QWidget;
    auto* legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(14);
    curveLegendEntry(legendRow, "hsd_curve_applied", kScanCurveColour);
    curveLegendEntry(legendRow, "hsd_curve_helmet_target", kHelmetCurveColour);
    legendRow->addStretch();
    content->addWidget(legend);

    auto* measureRow = new QHBoxLayout;
    measureRow->setSpacing(12);
    circumference_ = measurePair(measureRow, "hsd_cranial_circ");
    width_ = measurePair(measureRow, "hsd_cranial_w");
    depth_ = measurePair(measureRow, "hsd_cranial_ap");
    measureRow->addStretch();
    content->addLayout(measureRow);
}

// Takes the points as a closed loop in millimetres, the last joined to the first. For the square
// (0,0), (10,0), (10,10), (0,10) three steps of 10 and the closing 10 give a perimeter of 40, with
// width and depth 10. With fewer than two points it returns the measure as it was constructed.
CrossSectionPanel::SectionMeasure CrossSectionPanel::measureSection(const QVector<QPointF>& points)
{
    SectionMeasure measure;
    if (points.size() < 2)
        return measure;
    double minX = points.front().x();
    double maxX = minX;
    double minY = points.front().y();
    double maxY = minY;
    // The circumference goes from point to point like a tape: points closer than the tape's
    // step to the last one it touched are passed over, so a scan's sub-millimetre noise does
    // not lengthen it (0.15 mm of noise on 0.4 mm spacing adds about 1 %). The closing
    // segment is included.
    QPointF touched = points.front();
    for (int i = 0; i < points.size(); ++i) {
        const QPointF& p = points[i];
        // The last point is touched however near it lies, so the closing segment starts at the
        // true end of the curve.
        const bool last = i + 1 == points.size();
        if (i > 0 && (last || std::hypot(p.x() - touched.x(), p.y() - touched.y()) >= kTapeStepMm)) {
            measure.perimeterMm += std::hypot(p.x() - touched.x(), p.y() - touched.y());
            touched = p;
        }
        // The extents take in the points the tape passes over too; a narrow tip between two tape
        // steps still counts for width and depth.
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    measure.perimeterMm += std::hypot(points.front().x() - touched.x(), points.front().y() - touched.y());
    // Width and depth are the extents along the x and y axes of the section, not the longest and
    // shortest diameters. An oblong turned by 45 degrees therefore reads differently from an
    // upright one.
    measure.widthMm = maxX - minX;
    measure.depthMm = maxY - minY;
    return measure;
}

// Returns early because applyTheme walks the whole widget tree. The constructor calls applyTheme
// directly, as this method would do nothing when the mode has not changed.
void CrossSectionPanel::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    applyTheme();
}

// Ends the wait started by onApplyClicked: busy_ stays set, and Apply disabled, until this is
// called with false.
void CrossSectionPanel::setBusy(bool busy)
{
    busy_ = busy;
    updateApplyButton();
}

// An empty text hides the label. Clearing the flag marks the text as somebody's message, which
// updateApplyButton must not remove; that is why updateApplyButton raises the flag after calling
// this and not before.
void CrossSectionPanel::setStatusText(const QString& text)
{
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    statusShowsDisabledReason_ = false;
}

// Keeps state and tooltip together. The disabled tooltip quotes the caption of the Apply button,
// so the two texts agree in any language.
void CrossSectionPanel::setCommitTargetEnabled(bool enabled)
{
    commit_->setEnabled(enabled);
    commit_->setToolTip(enabled ? s("hsd_commit_target_tip")
                                : s("hsd_commit_target_disabled_tip").arg(s("hsd_apply_target")));
}

// Three states: still working shows bar and text, done and ok hides both, done without ok keeps a
// failure text and hides the bar. With 40, an empty text and done false, the bar stands at 40 and
// the default text gets the number 40. ok has no effect while done is false.
void CrossSectionPanel::setPrepProgress(int percent, const QString& text, bool done, bool ok)
{
    prepReady_ = done && ok;
    prepBar_->setVisible(!done);
    prepBar_->setValue(std::clamp(percent, 0, 100));
    if (!done) {
        prepLabel_->setText(text.isEmpty() ? s("hel_prep_preparing_pct").arg(percent)
                                           : QStringLiteral("%1  (%2%)").arg(text).arg(percent));
        prepLabel_->show();
        prepFailed_ = false;
    } else if (ok) {
        prepLabel_->hide();
    } else {
        prepLabel_->setText(text.isEmpty() ? s("hel_prep_failed") : text);
        prepLabel_->show();
        prepFailed_ = true;
    }
    // These calls read prepReady_ and prepFailed_, so they have to follow the branches above.
    restyleReadouts();
    updateApplyButton();
    heightSlider_->setEnabled(prepReady_);
}

// Finishing makes sense while drawing is on, so a call with true in the other mode leaves the
// button disabled. Turning the mode on does not enable it either; that takes a new call.
void CrossSectionPanel::setBumpFinishEnabled(bool enabled)
{
    finish_->setEnabled(enabled && drawRegion_->isChecked());
}

// Rebuilds the list with rows numbered from 1. An editingIndex outside 0..count-1 means that no
// region is being edited. With a count of 3 and index 1 the second row is marked and selected, and
// the Clear button reads "(3)" after its caption.
void CrossSectionPanel::setBumpRegionList(int count, int editingIndex)
{
    // Read before clear(), which drops the selection.
    const int remembered = regionList_->currentRow();
    {
        // Clearing and filling move the current row several times; blocked signals keep
        // updateRegionButtons from running on each of these steps. It is called once afterwards.
        const QSignalBlocker blocker(regionList_);
        regionList_->clear();
        for (int i = 0; i < count; ++i) {
            QString text = QStringLiteral("%1 %2").arg(s("hsd_bump_region_item")).arg(i + 1);
            if (i == editingIndex)
                text += QStringLiteral(" \u2014 %1").arg(s("hsd_bump_region_editing"));
            regionList_->addItem(text);
        }
        // The edited region wins over the earlier selection. An earlier row that no longer exists
        // is dropped: row 2 with a new count of 2 ends as -1, no selection.
        if (editingIndex >= 0 && editingIndex < count)
            regionList_->setCurrentRow(editingIndex);
        else if (remembered >= 0 && remembered < count)
            regionList_->setCurrentRow(remembered);
        else
            regionList_->setCurrentRow(-1);
    }
    updateRegionButtons();
    clear_->setEnabled(count > 0);
    clear_->setText(count < 1 ? s("hsd_bump_clear") : QStringLiteral("%1 (%2)").arg(s("hsd_bump_clear")).arg(count));
}

// Keeps both lengths in millimetres so that onUnitChanged can write the texts again in the new
// unit. An invalid report hides the legend and leaves the stored lengths as they were.
void CrossSectionPanel::setClearanceLegend(bool valid, double pressMm, double gapMm)
{
    legendValid_ = valid;
    if (valid) {
        pressMm_ = pressMm;
        gapMm_ = gapMm;
        pressureLabel_->setText(s("hsd_heatmap_press").arg(core::measure::formatLength(pressMm, 1)));
        gapLabel_->setText(s("hsd_heatmap_gap").arg(core::measure::formatLength(gapMm, 1)));
    }
    legendBox_->setVisible(valid && clearanceCheck_->isChecked());
}

// Writes both readouts, picks their colour levels and seeds the target sliders. Level 0 means no
// value; restyleReadouts uses the levels as indexes, so the two must change together.
void CrossSectionPanel::setScanMetrics(double cvaiPct, double ciPct, bool valid)
{
    // Without a valid scan the user's earlier choices lose their basis, and the next valid one
    // seeds both sliders afresh.
    if (!valid) {
        cvaiTouched_ = false;
        ciTouched_ = false;
    }
    hasMetrics_ = valid;
    metricsCvai_ = cvaiPct;
    metricsCi_ = ciPct;
    if (valid) {
        cvaiValue_->setText(percentText(cvaiPct));
        // The limits belong to the higher level: 3.4 gives level 1, 3.5 gives 2 and 6.25 gives 3.
        cvaiLevel_ = cvaiPct >= 6.25 ? 3 : cvaiPct >= 3.5 ? 2 : 1;
    } else {
        cvaiValue_->setText(QStringLiteral("\u2014"));
        cvaiLevel_ = 0;
    }
    if (valid) {
        ciValue_->setText(percentText(ciPct));
        // Level 1 covers 75.0 up to but not including 90.0; 74.9 and 90.0 both give level 2.
        ciLevel_ = (ciPct >= 90.0 || ciPct < 75.0) ? 2 : 1;
    } else {
        ciValue_->setText(QStringLiteral("\u2014"));
        ciLevel_ = 0;
    }
    if (valid)
        seedTargets(cvaiPct, ciPct);
    // From 20 % on the hint below the readouts changes to the "suspect" text and its warning
    // colour. The targets are seeded all the same.
    metricsSuspect_ = valid && cvaiPct >= 20.0;
    scanHint_->setText(metricsSuspect_ ? s("hsd_scan_metrics_suspect") : s("hsd_scan_metrics_hint"));
    restyleReadouts();
}

// Fills the readout with left and right volume, their unit and the difference in percent.
void CrossSectionPanel::setVolumeHalves(double leftCm3, double rightCm3, double asymmetryPct, bool valid)
{
    if (!valid) {
        volumeHalves_->setText(QStringLiteral("\u2014"));
        return;
    }
    // One arg call with all four strings replaces the markers in a single pass, so the percent
    // sign inside the last one is not taken for a marker.
    volumeHalves_->setText(s("hsd_metric_volume_halves_value")
                               .arg(core::measure::formatVolume(leftCm3, 1), core::measure::formatVolume(rightCm3, 1),
                                    core::measure::volumeUnit(), percentText(asymmetryPct)));
}

// A new group drops targets the user had dragged and seeds them again from the last valid metrics.
// Without such metrics the group is stored for the next setScanMetrics.
void CrossSectionPanel::setCorrectionGroup(int group)
{
    correctionGroup_ = group;
    cvaiTouched_ = false;
    ciTouched_ = false;
    if (hasMetrics_)
        seedTargets(metricsCvai_, metricsCi_);
}

// Proposes targets from the measured values. Sliders the user has dragged keep their choice, and
// while a request is running nothing is touched.
void CrossSectionPanel::seedTargets(double cvaiPct, double ciPct)
{
    if (busy_)
        return;
    // Without a confirmed group both corrections are seeded.
    const bool noGroup = correctionGroup_ < 0;
    // Groups 1 and 3 correct the asymmetry, 2 and 3 the ratio. For another group, such as 0, both
    // targets stay at the measured value, which asks for no correction.
    const bool correctsAsymmetry = noGroup || correctionGroup_ == 1 || correctionGroup_ == 3;
    const bool correctsRatio = noGroup || correctionGroup_ == 2 || correctionGroup_ == 3;
    {
        // A seeded value is not a user's change: without the blocker it would start the preview
        // timer. The price is that the label has to be written by hand.
        const QSignalBlocker blocker(targetCvai_);
        // The target cannot exceed what was measured: 9.0 % sets the maximum to 90, and anything
        // above 25.0 % stops at 250.
        const int maximum = std::clamp(roundHalfAway(cvaiPct * 10.0), 0, 250);
        targetCvai_->setMaximum(maximum);
        if (!cvaiTouched_) {
            // Takes off 5 points, stops at 2.5 % and never goes above the measured value: 9.0
            // gives 4.0, 6.0 gives 2.5, and 2.0 stays 2.0.
            const double seed = correctsAsymmetry ? std::min(cvaiPct, std::max(cvaiPct - 5.0, 2.5)) : cvaiPct;
            targetCvai_->setValue(std::clamp(roundHalfAway(seed * 10.0), 0, maximum));
        }
        // Outside the touched test on purpose: a lower maximum can pull down a value the user had
        // set, and the label must show it.
        targetCvaiValue_->setText(percentText(targetCvai_->value() / 10.0));
    }
    if (!ciTouched_) {
        const QSignalBlocker blocker(targetCi_);
        // Moves the ratio to the nearer edge of 75 to 90 and no further: 93 gives 90, 72 gives 75,
        // and 82 stays 82.
        const double seed = !correctsRatio                  ? ciPct
                            : ciPct >= 90.0                 ? 90.0
                            : (ciPct > 0.0 && ciPct < 75.0) ? 75.0
                                                            : ciPct;
        // An uncorrected ratio may lie beyond the slider: 97.0 becomes 970 and is clamped to 950,
        // shown as 95.0 %.
        targetCi_->setValue(std::clamp(roundHalfAway(seed * 10.0), targetCi_->minimum(), targetCi_->maximum()));
        targetCiValue_->setText(percentText(targetCi_->value() / 10.0));
    }
}

// Draws the curves of one view. Axes 0 to 2 are slots of sectionViews_, and higher ones belong to
// the cutting planes, so axis 5 is plane 2. A negative axis or an empty slot is ignored.
void CrossSectionPanel::setSectionContours(int axis, const QVector<SectionCurve>& curves)
{
    const bool cuttingPlane = axis >= kFirstCuttingPlaneView;
    if (axis < 0 || (!cuttingPlane && !sectionViews_[static_cast<std::size_t>(std::min(axis, 2))]))
        return;
    QVector<SliceContourView::Contour> drawn;
    QVector<QPointF> scan;
    bool hasScan = false;
    for (const SectionCurve& curve : curves) {
        if (curve.kind == 0 || curve.kind == -2)
            continue;
        // The scan curve is also kept aside for measuring. If several come in, the last one
        // counts, and an empty last one means there is no scan to measure.
        if (curve.kind == kScanCurveKind) {
            scan = curve.points;
            hasScan = !scan.isEmpty();
        }
        if (curve.points.isEmpty())
            continue;
        SliceContourView::Contour contour;
        contour.points = curve.points;
        contour.color = curve.kind == kScanCurveKind     ? kScanCurveColour
                        : curve.kind == kHelmetCurveKind ? kHelmetCurveColour
                                                         : kReferenceCurveColour;
        // Dashes mark everything that is neither scan nor helmet, so reference lines can be told
        // apart without relying on colour.
        contour.dashed = curve.kind != kScanCurveKind && curve.kind != kHelmetCurveKind;
        drawn.push_back(contour);
    }
    if (cuttingPlane) {
        // A negative circumference tells the controls that there was no scan curve; 0 would read
        // as a measured length.
        cutting_->setPlaneSection(axis - kFirstCuttingPlaneView, drawn,
                                  hasScan ? measureSection(scan).perimeterMm : -1.0);
        return;
    }
    sectionViews_[static_cast<std::size_t>(axis)]->setContours(drawn);
    // The three measurements under the section belong to the view on axis 2, so curves for another
    // axis leave them alone.
    if (axis == 2) {
        const SectionMeasure measure = measureSection(scan);
        setSectionMetrics(measure.perimeterMm, measure.widthMm, measure.depthMm);
    }
}

void CrossSectionPanel::setCuttingPlanes(const QVector<CranialCuttingPlaneControls::Plane>& planes)
{
    cutting_->setPlanes(planes);
}

void CrossSectionPanel::setNewCuttingPlaneAngles(int index, double tiltDeg, double azimuthDeg)
{
    cutting_->setNewPlaneAngles(index, tiltDeg, azimuthDeg);
}

// Keeps the values in millimetres and writes them in the current unit; onUnitChanged calls it
// again with the stored ones.
void CrossSectionPanel::setSectionMetrics(double perimeterMm, double widthMm, double depthMm)
{
    section_ = {perimeterMm, widthMm, depthMm};
    sectionValid_ = true;
    circumference_->setText(core::measure::formatLengthWithUnit(perimeterMm));
    width_->setText(core::measure::formatLengthWithUnit(widthMm));
    depth_->setText(core::measure::formatLengthWithUnit(depthMm));
}

// Stores three groups of current, minimum and maximum in a row: axis n starts at index 3n, so axis
// 2 has its values at 6, 7 and 8. The height slider shows axis 2.
void CrossSectionPanel::setSliceState(double current0, double min0, double max0, double current1, double min1,
                                      double max1, double current2, double min2, double max2)
{
    slice_ = {current0, min0, max0, current1, min1, max1, current2, min2, max2};
    sliceValid_ = true;
    // An empty range would divide by zero, so the slider then stays where it is.
    if (min2 < max2) {
        const double t = std::clamp((current2 - min2) / (max2 - min2), 0.0, 1.0);
        // Without the blocker onHeightChanged would answer this report with planePositionChanged,
        // and with a position rounded to the slider's thousandths.
        const QSignalBlocker blocker(heightSlider_);
        // For a current position of 150 between 100 and 300, t is 0.25 and the slider goes to 250.
        heightSlider_->setValue(static_cast<int>(t * 1000.0 + 0.5));
    }
}

// Returns -1.0 when there is no slider, unlike readTargetCi, which falls back to its default.
double CrossSectionPanel::targetCvaiPct() const
{
    return targetCvai_ ? targetCvai_->value() / 10.0 : -1.0;
}

double CrossSectionPanel::readTargetCi() const
{
    return targetCi_ ? targetCi_->value() / 10.0 : kDefaultTargetCiPct;
}

double CrossSectionPanel::readShellOffset() const
{
    return growth_ ? static_cast<double>(growth_->value()) : 0.0;
}

// The reverse of setSliceState: 250 on a range of 100 to 300 gives 100 + 200 * 0.25 = 150. Before
// the first slice state, or with an empty range, there is nothing to convert to and no signal goes
// out.
void CrossSectionPanel::onHeightChanged(int value)
{
    const double min2 = slice_[7];
    const double max2 = slice_[8];
    if (!sliceValid_ || !(min2 < max2))
        return;
    // Stored as well as sent, so slice_ holds the position last asked for.
    slice_[6] = min2 + (max2 - min2) * value / 1000.0;
    emit planePositionChanged(2, slice_[6]);
}

// Sends the final request, marked by false as the last argument; emitPreview sends the same values
// with true.
void CrossSectionPanel::onApplyClicked()
{
    if (busy_ || !prepReady_)
        return;
    // Unchecking runs onDrawRegionToggled, so receivers learn that drawing has ended before the
    // Apply request reaches them.
    if (drawRegion_->isChecked())
        drawRegion_->setChecked(false);
    const double targetCvai = targetCvai_ ? targetCvai_->value() / 10.0 : kDefaultTargetCvaiPct;
    // Busy state and status text are set before the signal. A directly connected receiver may
    // finish inside the emit and call setBusy(false) or set its own text, which later lines here
    // would overwrite.
    busy_ = true;
    updateApplyButton();
    setStatusText(s("hsd_target_busy"));
    emit applyTargetRequested(1.0, 1.0, 0.0, readTargetCi(), targetCvai, readShellOffset(), false);
}

// Starts or restarts the wait for a preview. A hidden or unprepared panel asks for none.
void CrossSectionPanel::onTargetSliderChanged()
{
    if (prepReady_ && isVisible())
        previewTimer_->start();
}

void CrossSectionPanel::emitPreview()
{
    // Checked again because preparation may have started anew during the delay. A preview does not
    // set busy_, so Apply stays available.
    if (!prepReady_ || !isVisible())
        return;
    const double targetCvai = targetCvai_ ? targetCvai_->value() / 10.0 : kDefaultTargetCvaiPct;
    emit applyTargetRequested(1.0, 1.0, 0.0, readTargetCi(), targetCvai, readShellOffset(), true);
}

void CrossSectionPanel::onCommitClicked()
{
    if (!commit_->isEnabled())
        return;
    // Disabled before the signal, so one enabling allows one commit. A receiver that enables the
    // button again inside the emit keeps its say.
    setCommitTargetEnabled(false);
    emit commitTargetRequested();
}

// Follows the mode button. Switching off always disables Finish; switching on leaves that to
// setBumpFinishEnabled.
void CrossSectionPanel::onDrawRegionToggled(bool on)
{
    drawRegion_->setText(on ? s("hsd_bump_region_drawing") : s("hsd_bump_region_draw"));
    regionBox_->setVisible(on);
    if (!on)
        finish_->setEnabled(false);
    emit bumpRegionModeToggled(on);
}

void CrossSectionPanel::updateRegionButtons()
{
    const bool hasRow = regionList_->currentRow() >= 0;
    edit_->setEnabled(hasRow);
    delete_->setEnabled(hasRow);
}

void CrossSectionPanel::updateGrowthLabel()
{
    growthValue_->setText(
        QStringLiteral("%1 %2").arg(core::measure::formatLength(growth_->value(), 0), core::measure::lengthUnit()));
}

// Apply is enabled when preparation has succeeded and no request is running. Otherwise the tooltip
// names one reason, with busy ahead of failed and failed ahead of still preparing.
void CrossSectionPanel::updateApplyButton()
{
    const bool enabled = prepReady_ && !busy_;
    apply_->setEnabled(enabled);
    if (enabled) {
        apply_->setToolTip(s("hsd_apply_target_tip"));
        // Takes back the text this method wrote itself; messages set by others have cleared the
        // flag and stay.
        if (statusShowsDisabledReason_)
            setStatusText(QString());
        return;
    }
    const char* reason = busy_         ? "hsd_apply_target_disabled_busy"
                         : prepFailed_ ? "hsd_apply_target_disabled_failed"
                                       : "hsd_apply_target_disabled_prep";
    apply_->setToolTip(s(reason));
    // Fills the status line when it is empty, so an existing message is not replaced by the
    // reason.
    if (!busy_ && status_->text().isEmpty()) {
        setStatusText(s(reason));
        // Must follow setStatusText, which resets the flag.
        statusShowsDisabledReason_ = true;
    }
}

// Runs the setters again with the stored millimetres, so no text has to be converted from one unit
// to the other. Readouts that have not had a value yet keep their dash.
void CrossSectionPanel::onUnitChanged()
{
    if (legendValid_)
        setClearanceLegend(true, pressMm_, gapMm_);
    if (sectionValid_)
        setSectionMetrics(section_.perimeterMm, section_.widthMm, section_.depthMm);
    updateGrowthLabel();
    for (SliceContourView* view : sectionViews_) {
        if (view)
            view->update();
    }
    cutting_->refreshUnits();
}

// Leaves the drawing mode quietly: the blocked signal means no bumpRegionModeToggled goes out, and
// the work of onDrawRegionToggled is therefore repeated here by hand. A change to that slot's
// widgets belongs here too.
void CrossSectionPanel::hideEvent(QHideEvent* event)
{
    if (drawRegion_->isChecked()) {
        const QSignalBlocker blocker(drawRegion_);
        drawRegion_->setChecked(false);
        drawRegion_->setText(s("hsd_bump_region_draw"));
        regionBox_->hide();
        finish_->setEnabled(false);
    }
    // A preview still waiting would otherwise fire for a panel nobody sees.
    previewTimer_->stop();
    QWidget::hideEvent(event);
}

// Colours everything from one palette: the panel's sheet first, then widgets by role, then the
// controls with sheets of their own, and last the readouts whose colour depends on their state.
void CrossSectionPanel::applyTheme()
{
    const char* const* p = darkMode_ ? kDarkPalette : kLightPalette;
    QString panel = QString::fromLatin1(kPanelStyle);
    for (int token : kPanelTokens)
        panel = panel.arg(QLatin1String(p[token]));
    setStyleSheet(panel);
    // The search goes through all levels, so labels with a role inside the nested controls are
    // styled as well. Widgets without one give an empty role, which matches no row.
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QString role = widget->property("themeRole").toString();
        for (const RoleStyle& style : kRoleStyles) {
            if (role == QLatin1String(style.role))
                widget->setStyleSheet(fill(style.style, p, {style.token}));
        }
    }
    prepBar_->setStyleSheet(fill("QProgressBar{background:%1;border:none;border-radius:8px;text-align:center;"
                                 "color:%2;font-size:10px;font-weight:700;}"
                                 "QProgressBar::chunk{background:%3;border-radius:8px;}",
                                 p, {20, 4, 8}));
    // %5 stands twice in the checked rule and is replaced in one go, so five tokens serve six
    // places. The list follows the marker numbers, not the places.
    drawRegion_->setStyleSheet(fill("QPushButton{background:%1;border:1px solid %2;border-radius:8px;"
                                    "padding:6px 10px;color:%3;font-weight:700;font-size:12px;}"
                                    "QPushButton:hover{border-color:%4;}"
                                    "QPushButton:checked{background:%5;border-color:%5;color:#ffffff;}",
                                    p, {1, 2, 4, 19, 18}));
    clear_->setStyleSheet(fill("QPushButton{background:%1;border:1px solid %2;border-radius:8px;padding:6px 10px;"
                               "color:%3;font-weight:700;font-size:12px;}"
                               "QPushButton:hover{border-color:%4;color:%5;}QPushButton:disabled{color:%6;}",
                               p, {1, 2, 5, 17, 16, 7}));
    finish_->setStyleSheet(fill("QPushButton{background:%1;border:1px solid %2;border-radius:8px;padding:5px 10px;"
                                "color:%3;font-weight:700;font-size:12px;}"
                                "QPushButton:hover{border-color:%4;}QPushButton:disabled{color:%5;}",
                                p, {1, 2, 4, 19, 7}));
    // Shared by Edit, Delete and the buttons of the symmetry and cutting controls, so that they
    // look alike.
    const QString smallButton = fill("QPushButton{background:%1;border:1px solid %2;border-radius:8px;"
                                     "padding:4px 8px;color:%3;font-weight:700;font-size:11px;}"
                                     "QPushButton:hover{border-color:%4;color:%5;}QPushButton:disabled{color:%6;}",
                                     p, {1, 2, 5, 19, 4, 7});
    edit_->setStyleSheet(smallButton);
    delete_->setStyleSheet(smallButton);
    for (QPushButton* button : {symmetry_->autoFillButton(), symmetry_->commitButton(), symmetry_->resetButton(),
                                symmetry_->recaptureButton(), cutting_->addButton(), cutting_->removeButton()})
        button->setStyleSheet(smallButton);
    const QString listStyle = fill("QListWidget{background:%1;border:1px solid %2;border-radius:8px;color:%3;"
                                   "font-size:11px;outline:none;}"
                                   "QListWidget::item{padding:3px 6px;border-radius:6px;}"
                                   "QListWidget::item:hover{background:%4;}"
                                   "QListWidget::item:selected{background:%4;color:%5;}",
                                   p, {1, 2, 4, 12, 11});
    regionList_->setStyleSheet(listStyle);
    cutting_->planeList()->setStyleSheet(listStyle);
    apply_->setStyleSheet(fill("QPushButton#applyTargetBtn{background:%1;color:%2;border:none;border-radius:10px;"
                               "padding:10px 14px;font-weight:800;font-size:13px;}"
                               "QPushButton#applyTargetBtn:hover{background:%3;}"
                               "QPushButton#applyTargetBtn:pressed{background:%4;}"
                               "QPushButton#applyTargetBtn:disabled{background:%5;color:%6;}",
                               p, {8, 14, 9, 10, 20, 7}));
    commit_->setStyleSheet(fill("QPushButton#commitTargetBtn{background:%1;color:%2;border:1px solid %2;"
                                "border-radius:10px;padding:6px 14px;font-weight:800;font-size:12px;}"
                                "QPushButton#commitTargetBtn:hover{background:%3;}"
                                "QPushButton#commitTargetBtn:pressed{background:%4;}"
                                "QPushButton#commitTargetBtn:disabled{background:%1;color:%5;border-color:%6;}",
                                p, {1, 11, 12, 13, 7, 2}));
    const QString checkStyle = fill("QCheckBox{color:%1;font-size:12px;font-weight:600;spacing:6px;}"
                                    "QCheckBox::indicator{width:13px;height:13px;border:1px solid %2;"
                                    "border-radius:4px;background:%3;}"
                                    "QCheckBox::indicator:checked{background:%4;border-color:%4;}",
                                    p, {5, 2, 1, 8});
    clearanceCheck_->setStyleSheet(checkStyle);
    symmetry_->symmetrySwitch()->setStyleSheet(checkStyle);
    // The contour views are told the mode directly, since the style sheets set here do not cover
    // the curves they draw.
    for (SliceContourView* view : sectionViews_) {
        if (view)
            view->setDarkMode(darkMode_);
    }
    cutting_->setDarkMode(darkMode_);
    restyleReadouts();
}

// Sets the colours that depend on state. It is called after a theme change and after new metrics
// or preparation progress, and changes no text.
void CrossSectionPanel::restyleReadouts()
{
    const char* const* p = darkMode_ ? kDarkPalette : kLightPalette;
    // Palette indexes by level, starting with the level for no value. Level 3 takes index 16,
    // #b91c1c on light and #f87171 on dark; the clamps below keep a level from reading past the
    // arrays.
    static const int kCvaiTokens[] = {7, 4, 15, 16};
    static const int kCiTokens[] = {7, 4, 15};
    cvaiValue_->setStyleSheet(fill(kReadoutStyle, p, {kCvaiTokens[std::clamp(cvaiLevel_, 0, 3)]}));
    ciValue_->setStyleSheet(fill(kReadoutStyle, p, {kCiTokens[std::clamp(ciLevel_, 0, 2)]}));
    volumeHalves_->setStyleSheet(fill(kReadoutStyle, p, {kCiTokens[1]}));
    scanHint_->setStyleSheet(fill(kHintStyle, p, {metricsSuspect_ ? 15 : 5}));
    prepLabel_->setStyleSheet(fill(kPrepStyle, p, {prepFailed_ ? 16 : 11}));
}

} // namespace fendral::ui
