/*
 * Draws a brush falloff curve and runs the sculpt page, which edits one brush at a time and keeps
 * a list of strokes. Sliders and spin boxes come in pairs that mirror each other, with signal
 * blockers so that one edit does not echo back as another. Signals about brush settings carry
 * activeBrush_, and showBrushSettings writes settings into the widgets for that brush alone.
 * Choosing a row emits requestBrushSettings, and showBrushSettings is the way to answer it. Undone
 * strokes wait in undoneStrokeEntries_, so showLiveStrokes can bring their rows back.
 */
#include "ui/panels/SculptTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SectionToggle.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// %1 takes the container's object name, which ties the grey background and border to that one
// widget and keeps them off its children.
const char* const kPillStyle =
    "QWidget#%1 { background: #e2e8f0; border: 1px solid #cbd5e1; border-radius: 12px; }"
    "QTabBar::tab { font-size: 12px; font-weight: 600; min-height: 32px; border-radius: 10px;"
    " padding: 0 10px; background: transparent; color: #475569; }"
    "QTabBar::tab:selected { background: #ffffff; color: #0f172a; }";
const char* const kGroupStyle = "QGroupBox { font-size: 10px; font-weight: 600; color: #64748b; border: none;    "
                                "margin-top: 8px; padding-top: 2px; }QGroupBox::title { subcontrol-origin: margin; "
                                "subcontrol-position: top left; padding: 0 2px; }";
const char* const kCaptionStyle = "QLabel { color: #475569; font-size: 12px; }";
const char* const kHintStyle = "QLabel { color:#64748b; font-size:11px; padding:0 2px; }";
const char* const kSwatchStyle = "QLabel { background-color: %1; border: 2px solid #333; border-radius: 3px; }";

// Rounds instead of cutting off, which matters when a decimal value becomes a slider step: 0.29 *
// 100 is 28.999... in binary, and a plain cast would give 28 where this gives 29.
int nearest(double value)
{
    return static_cast<int>(std::lround(value));
}

// Rows count from 0 and the shown brush numbers from 1. removeBrushItem later takes the type name
// back out of this text by splitting it at " - ", so the translated format has to keep that
// separator.
QString itemText(int row, const QString& typeName)
{
    return core::Lang::s("sculpt_brush_item_fmt").arg(row + 1).arg(typeName);
}

// Puts a tab bar into a rounded container and returns the container. The tab bar may come without
// a parent: adding it to the layout makes it a child of the container, which in turn belongs to
// parent.
QWidget* pillSwitch(const char* objectName, QTabBar* tabs, QWidget* parent)
{
    auto* container = new QWidget(parent);
    container->setObjectName(QLatin1String(objectName));
    container->setAttribute(Qt::WA_StyledBackground, true);
    container->setStyleSheet(QString::fromLatin1(kPillStyle).arg(QLatin1String(objectName)));
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    tabs->setDrawBase(false);
    tabs->setExpanding(true);
    tabs->setUsesScrollButtons(false);
    tabs->setCursor(Qt::PointingHandCursor);
    layout->addWidget(tabs);
    return container;
}

// The fixed width lets the sliders of the size and strength rows start at the same place, whatever
// the length of the translated caption.
QLabel* caption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setFixedWidth(72);
    label->setStyleSheet(QLatin1String(kCaptionStyle));
    return label;
}

QHBoxLayout* plainRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------

SculptFalloffCanvas::SculptFalloffCanvas(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(120);
}

// Stores the three numbers as given, without checking them, and schedules a repaint. weightAt
// copes with equal or crossed limits.
void SculptFalloffCanvas::setFalloff(double x1, double x2, double k)
{
    x1_ = x1;
    x2_ = x2;
    k_ = k;
    update();
}

// Weight of a brush at distance d from its centre, with 0 the centre and 1 the edge: 1 up to x1, 0
// from x2 on, and a smooth fall between. With x1 = 0, x2 = 1 and k = 1, d = 0.5 gives 0.5. With k
// = 2 the same distance counts as 0.25 and gives about 0.90, so a larger k holds the weight up
// longer.
double SculptFalloffCanvas::weightAt(double d, double x1, double x2, double k)
{
    if (d <= x1) {
        return 1.0;
    }
    // Limits that coincide make a hard step from 1 to 0; testing for that here also keeps the
    // division below from running into zero.
    if (d >= x2 || std::abs(x2 - x1) < 1e-9) {
        return 0.0;
    }
    double s = std::clamp((d - x1) / (x2 - x1), 0.0, 1.0);
    if (std::abs(k - 1.0) > 1e-9) {
        s = std::pow(s, k);
    }
    // The polynomial rises from 0 to 1 with zero slope and zero curvature at both ends, so the
    // curve joins the flat parts at x1 and x2 without a visible kink.
    return 1.0 - (6.0 * std::pow(s, 5) - 15.0 * std::pow(s, 4) + 10.0 * std::pow(s, 3));
}

void SculptFalloffCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(QColor(QStringLiteral("#d1d5db")), 1));
    painter.setBrush(QColor(QStringLiteral("#f8fafc")));
    painter.drawRoundedRect(frame, 8, 8);

    // Leaves 14 pixels at the sides and below and 26 above. At the minimum height of 120 the plot
    // is 80 high; it does not drop under 40 even if the widget gets less room.
    const QRectF plot(14, 26, width() - 28, std::max(height() - 40, 40));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#e5e7eb")), 1));
    painter.drawRect(plot);
    QPen dashed(QColor(QStringLiteral("#94a3b8")), 1);
    dashed.setStyle(Qt::DashLine);
    painter.setPen(dashed);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(QPointF(plot.center().x(), plot.top()), QPointF(plot.center().x(), plot.bottom()));

    QPainterPath curve(plot.bottomLeft());
    // Samples the brush's cross-section from edge to edge. t runs across the plot and d is the
    // distance from its middle: i = 0 gives d = 1, i = 35 gives 0.5, i = 70 gives 0, and then it
    // rises again, so the picture is symmetric. The factor 0.92 keeps the peak a little below the
    // plot's top.
    for (int i = 0; i <= 140; ++i) {
        const double t = i / 140.0;
        const double d = std::abs(t - 0.5) * 2.0;
        const double w = weightAt(d, x1_, x2_, k_);
        curve.lineTo(plot.left() + plot.width() * t, plot.bottom() - plot.height() * 0.92 * w);
    }
    // Brings the path back down to the base line, so the gradient fills the area under the curve.
    curve.lineTo(plot.bottomRight());
    QLinearGradient gradient(plot.topLeft(), plot.bottomLeft());
    gradient.setColorAt(0, QColor(QStringLiteral("#38bdf8")));
    gradient.setColorAt(1, QColor(QStringLiteral("#0ea5e9")));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(QStringLiteral("#0369a1")), 1.4));
    painter.drawPath(curve);

    painter.setPen(QColor(QStringLiteral("#475569")));
    const QRectF text = plot.adjusted(6, 4, -6, -4);
    painter.drawText(text, Qt::AlignTop | Qt::AlignLeft, core::Lang::s("sculpt_falloff_preview_title"));
    painter.drawText(text, Qt::AlignBottom | Qt::AlignLeft, core::Lang::s("sculpt_falloff_edge"));
    painter.drawText(text, Qt::AlignBottom | Qt::AlignHCenter, core::Lang::s("sculpt_falloff_center"));
    painter.drawText(text, Qt::AlignBottom | Qt::AlignRight, core::Lang::s("sculpt_falloff_edge"));
}

// ---------------------------------------------------------------------------------------------

SculptTool::SculptTool(QWidget* parent)
    : QWidget(parent)
{
    buildControls();
    connectControls();
    // A signal emitted inside the constructor would reach nobody, because no one can have
    // connected to this object yet. The delay gives the creator time to connect before the first
    // brush's settings are asked for.
    QTimer::singleShot(100, this, [this]() { emit requestBrushSettings(0); });
}

// The order matters. The section builders use scrollContent_ as parent, and building the brush
// list already runs relayoutPanel, which works on contentLayout_. updateHistoryControls comes last
// because it reads or writes the type tabs, the history list, the stage hint and the strength
// caption.
void SculptTool::buildControls()
{
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("sculptScrollArea"));
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }QScrollBar:vertical { background: transparent; width: "
        "6px; margin: 0; }QScrollBar::handle:vertical { background: #cbd5e1; border-radius: 3px; min-height: 24px; "
        "}QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    pageLayout->addWidget(scrollArea_);

    scrollContent_ = new QWidget(scrollArea_);
    scrollContent_->setObjectName(QStringLiteral("sculptScrollContent"));
    contentLayout_ = new QVBoxLayout(scrollContent_);
    contentLayout_->setContentsMargins(2, 2, 2, 2);
    contentLayout_->setSpacing(6);
    contentLayout_->addWidget(buildModeSwitch());
    contentLayout_->addWidget(buildRegionGroup());
    contentLayout_->addWidget(buildPaintSection());
    contentLayout_->addStretch();
    scrollArea_->setWidget(scrollContent_);
    buildHiddenControls();
    updateHistoryControls();
}

// Tab 0 is painting and tab 1 region selection; onModeChanged goes by these positions. The switch
// starts hidden and appears through setExtendedControlsVisible.
QWidget* SculptTool::buildModeSwitch()
{
    modeTabs_ = new QTabBar;
    modeTabs_->setObjectName(QStringLiteral("sculptModeTabs"));
    modeTabs_->addTab(core::Lang::s("sculpt_mode_paint"));
    modeTabs_->addTab(core::Lang::s("sculpt_mode_region_select"));
    modeTabs_->setCurrentIndex(0);
    modeContainer_ = pillSwitch("abModeContainer", modeTabs_, scrollContent_);
    modeContainer_->hide();
    return modeContainer_;
}

// Both buttons merely pass their clicks on as signals, connected here and not in connectControls.
// The group stays hidden until onModeChanged reports tab 1.
QGroupBox* SculptTool::buildRegionGroup()
{
    regionGroup_ = new QGroupBox(core::Lang::s("sculpt_mode_region_select"), scrollContent_);
    regionGroup_->setStyleSheet(QLatin1String(kGroupStyle));
    auto* layout = new QVBoxLayout(regionGroup_);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    auto* info = new QLabel(core::Lang::s("sculpt_region_info"), regionGroup_);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("QLabel { color: #475569; font-size: 12px; }"));
    layout->addWidget(info);
    auto* clear = new QPushButton(core::Lang::s("common_clear"), regionGroup_);
    clear->setObjectName(QStringLiteral("sculptRegionClear"));
    clear->setStyleSheet(Theme::panelButtonStyle(false, false));
    clear->setCursor(Qt::PointingHandCursor);
    auto* confirm = new QPushButton(core::Lang::s("sculpt_region_confirm"), regionGroup_);
    confirm->setObjectName(QStringLiteral("sculptRegionConfirm"));
    confirm->setStyleSheet(Theme::panelButtonStyle(false, true));
    confirm->setCursor(Qt::PointingHandCursor);
    layout->addWidget(clear);
    layout->addWidget(confirm);
    connect(clear, &QPushButton::clicked, this, &SculptTool::regionClearRequested);
    connect(confirm, &QPushButton::clicked, this, &SculptTool::regionConfirmRequested);
    regionGroup_->hide();
    return regionGroup_;
}

QToolButton* SculptTool::makeSectionToggle(const QString& text)
{
    // The ui:: prefix is needed: without it the name would find this member function, not the free
    // helper of the same name. paintSection_ has to exist already, as it becomes the parent.
    return ui::makeSectionToggle(paintSection_, text);
}

QWidget* SculptTool::buildPaintSection()
{
    paintSection_ = new QWidget(scrollContent_);
    auto* layout = new QVBoxLayout(paintSection_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    buildStageHints(layout);
    buildBrushList(layout);
    buildBrushTypeSwitch(layout);
    buildSizeAndStrengthRows(layout);
    buildStrokeHistory(layout);

    advancedToggle_ = makeSectionToggle(core::Lang::s("common_advanced_toggle"));
    advancedToggle_->setObjectName(QStringLiteral("sculptAdvancedToggle"));
    layout->addWidget(advancedToggle_);
    layout->addWidget(buildAdvancedGroup());

    buildTips(layout);
    return paintSection_;
}

// The first label is left empty here. updateStageHint fills it with coloured spans, which is why
// it is set to rich text; the two hints after it are fixed.
void SculptTool::buildStageHints(QVBoxLayout* layout)
{
    stageHint_ = new QLabel(paintSection_);
    stageHint_->setObjectName(QStringLiteral("sculptStageHint"));
    stageHint_->setTextFormat(Qt::RichText);
    stageHint_->setWordWrap(true);
    stageHint_->setStyleSheet(QStringLiteral("QLabel { font-size:12px; padding:2px; }"));
    layout->addWidget(stageHint_);
    for (const char* key : {"sculpt_hint_paint", "sculpt_hint_alt"}) {
        auto* hint = new QLabel(core::Lang::s(key), paintSection_);
        hint->setStyleSheet(QLatin1String(kHintStyle));
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
}

void SculptTool::buildBrushList(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(2);
    auto* brushCaption = new QLabel(core::Lang::s("sculpt_section_brush"), paintSection_);
    Theme::styleSectionLabel(brushCaption, false);
    header->addWidget(brushCaption);
    header->addStretch();
    auto toolButton = [this](const char* icon, const char* tipKey) {
        auto* button = new QToolButton(paintSection_);
        button->setIcon(Theme::toolIcon(QLatin1String(icon), QColor(QStringLiteral("#64748b")), 18));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(core::Lang::s(tipKey));
        return button;
    };
    addBrushButton_ = toolButton("plus", "add_brush");
    addBrushButton_->setObjectName(QStringLiteral("sculptAddBrush"));
    addBrushButton_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.addBrushButton"));
    removeBrushButton_ = toolButton("close", "remove");
    removeBrushButton_->setObjectName(QStringLiteral("sculptRemoveBrush"));
    // Off while there is a single brush. addBrushItem switches it on at the second one and
    // removeBrushItem switches it off again at the last.
    removeBrushButton_->setEnabled(false);
    header->addWidget(addBrushButton_);
    header->addWidget(removeBrushButton_);
    layout->addLayout(header);

    brushList_ = new QListWidget(paintSection_);
    brushList_->setObjectName(QStringLiteral("sculptBrushList"));
    brushList_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #ffffff; border: 1px solid #e2e8f0; border-radius: 6px; font-size: 12px; "
        "}QListWidget::item { padding: 4px; border-radius: 4px; }QListWidget::item:selected { background-color: "
        "#3b82f6; color: white; }"));
    // The list starts with one brush of the raise type, which matches the type switch starting on
    // tab 0. No signal is connected yet, so selecting the row asks for nothing.
    brushList_->addItem(itemText(0, core::Lang::s("sculpt_type_raise")));
    brushList_->setCurrentRow(0);
    layout->addWidget(brushList_);
    fitBrushListHeight();
}

// The tab position is the brush type sent with sculptTypeChanged: 0 raise, 1 carve, 2 smooth.
// typeName, onTypeChanged, updateStageHint and appendStrokeHistoryEntry depend on the same order.
void SculptTool::buildBrushTypeSwitch(QVBoxLayout* layout)
{
    typeTabs_ = new QTabBar;
    typeTabs_->setObjectName(QStringLiteral("sculptTypeTabs"));
    typeTabs_->addTab(core::Lang::s("sculpt_type_raise"));
    typeTabs_->addTab(core::Lang::s("sculpt_type_carve"));
    typeTabs_->addTab(core::Lang::s("toolbar_smooth"));
    typeTabs_->setCurrentIndex(0);
    typeTabs_->setMinimumHeight(36);
    typeTabs_->setElideMode(Qt::ElideNone);
    typeTabs_->setMovable(false);
    layout->addWidget(pillSwitch("sculptTypeSwitchContainer", typeTabs_, paintSection_));
}

void SculptTool::buildSizeAndStrengthRows(QVBoxLayout* layout)
{
    auto* sizeRow = plainRow();
    sizeRow->addWidget(caption("sculpt_size_short", paintSection_));
    sizeSlider_ = new QSlider(Qt::Horizontal, paintSection_);
    sizeSlider_->setObjectName(QStringLiteral("sculptSizeSlider"));
    // Slider and spin box need the same range, since each passes its value to the other unchanged
    // and a narrower one would clamp it.
    sizeSlider_->setRange(1, 100);
    sizeSlider_->setValue(10);
    sizeSlider_->setStyleSheet(Theme::sliderStyle(false));
    sizeSpin_ = new QSpinBox(paintSection_);
    sizeSpin_->setRange(1, 100);
    sizeSpin_->setValue(10);
    sizeSpin_->setMaximumWidth(64);
    sizeSpin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sizeSpin_->setStyleSheet(Theme::spinBoxStyle(false));
    sizeRow->addWidget(sizeSlider_, 1);
    sizeRow->addWidget(sizeSpin_);
    layout->addLayout(sizeRow);

    auto* strengthRow = plainRow();
    strengthCaption_ = caption("sculpt_strength_short", paintSection_);
    strengthCaption_->setObjectName(QStringLiteral("sculptStrengthCaption"));
    strengthRow->addWidget(strengthCaption_);
    strengthSlider_ = new QSlider(Qt::Horizontal, paintSection_);
    strengthSlider_->setObjectName(QStringLiteral("sculptStrengthSlider"));
    // The slider counts tenths of what the spin box holds, so its 0..200 covers the box's
    // 0.0..20.0, and position 35 means 3.5. If one range changes, the other has to follow.
    strengthSlider_->setRange(0, 200);
    strengthSlider_->setValue(0);
    strengthSlider_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.strengthSlider"));
    strengthSlider_->setStyleSheet(Theme::sliderStyle(false));
    strengthSpin_ = new LengthSpinBox(paintSection_);
    strengthSpin_->setObjectName(QStringLiteral("sculptStrengthSpin"));
    strengthSpin_->setRange(0.0, 20.0);
    strengthSpin_->setMetricStep(0.1);
    strengthSpin_->setMetricDecimals(2);
    strengthSpin_->setValue(0.0);
    strengthSpin_->setMaximumWidth(80);
    strengthSpin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    strengthSpin_->setStyleSheet(Theme::spinBoxStyle(false));
    strengthRow->addWidget(strengthSlider_, 1);
    strengthRow->addWidget(strengthSpin_);
    layout->addLayout(strengthRow);
}

// The list itself starts hidden and is opened by the toggle above it. Whether the undo and clear
// buttons can be used is decided by updateHistoryControls from the number of rows.
void SculptTool::buildStrokeHistory(QVBoxLayout* layout)
{
    auto* undoRow = plainRow();
    undoButton_ = new QPushButton(QStringLiteral("\u21BA ") + core::Lang::s("sculpt_undo_last"), paintSection_);
    undoButton_->setObjectName(QStringLiteral("sculptUndoStroke"));
    undoButton_->setStyleSheet(Theme::panelButtonStyle(false, true));
    undoButton_->setProperty("tutorialId", QStringLiteral("tutorial.sculpt.undoStrokeButton"));
    undoButton_->setCursor(Qt::PointingHandCursor);
    clearButton_ = new QPushButton(core::Lang::s("common_clear"), paintSection_);
    clearButton_->setObjectName(QStringLiteral("sculptClearHistory"));
    clearButton_->setStyleSheet(Theme::panelButtonStyle(false, false));
    clearButton_->setMaximumWidth(96);
    clearButton_->setCursor(Qt::PointingHandCursor);
    undoRow->addWidget(undoButton_, 1);
    undoRow->addWidget(clearButton_);
    layout->addLayout(undoRow);

    historyToggle_ = makeSectionToggle(core::Lang::s("sculpt_history_title"));
    layout->addWidget(historyToggle_);
    historyList_ = new QListWidget(paintSection_);
    historyList_->setObjectName(QStringLiteral("sculptStrokeHistory"));
    historyList_->setMaximumHeight(96);
    historyList_->setStyleSheet(
        QStringLiteral("QListWidget { background:#ffffff; border:1px solid #e2e8f0; border-radius:6px; font-size:12px; "
                       "}QListWidget::item { padding:4px; }"));
    historyList_->hide();
    layout->addWidget(historyList_);
}

void SculptTool::buildTips(QVBoxLayout* layout)
{
    tipsToggle_ = makeSectionToggle(core::Lang::s("sculpt_tips_title"));
    layout->addWidget(tipsToggle_);
    // Puts the tips into one rich-text string, a bold label and its text per line. The first entry
    // goes without a leading line break, and the loop's limit of 4 has to match the number of
    // pairs.
    QString tips = QStringLiteral("<div style='line-height: 140%;'>");
    const char* const pairs[][2] = {{"sculpt_tips_paint_label", "sculpt_tips_paint_text"},
                                    {"sculpt_tips_modes_label", "sculpt_tips_modes_text"},
                                    {"sculpt_tips_strength_label", "sculpt_tips_strength_text"},
                                    {"sculpt_tips_advanced_label", "sculpt_tips_advanced_text"}};
    for (std::size_t i = 0; i < 4; ++i) {
        tips += (i == 0 ? QStringLiteral("• <b>") : QStringLiteral("<br>• <b>")) + core::Lang::s(pairs[i][0]) +
                QStringLiteral(":</b> ") + core::Lang::s(pairs[i][1]);
    }
    tips += QStringLiteral("</div>");
    tipsLabel_ = new QLabel(tips, paintSection_);
    tipsLabel_->setStyleSheet(Theme::calloutStyle(false, QStringLiteral("info")));
    tipsLabel_->setWordWrap(true);
    tipsLabel_->hide();
    layout->addWidget(tipsLabel_);
}

// Builds the folded falloff section. The spin boxes hold the real values and the sliders
// hundredths of them, so a hardness slider at 150 means 1.50.
QGroupBox* SculptTool::buildAdvancedGroup()
{
    advancedGroup_ = new QGroupBox(paintSection_);
    advancedGroup_->setStyleSheet(QLatin1String(kGroupStyle));
    auto* layout = new QVBoxLayout(advancedGroup_);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    falloffTitle_ = new QLabel(advancedGroup_);
    falloffTitle_->setStyleSheet(QLatin1String(kCaptionStyle));
    setFalloffTitle(0);
    layout->addWidget(falloffTitle_);

    // slider and spin are references to the member pointers, so a call creates the widgets and
    // stores them in the members at once. The other builders' widgets are not touched.
    auto falloffRow = [&](const char* key, int sliderMin, int sliderMax, int sliderValue, double spinMin,
                          double spinMax, double step, double value, QSlider*& slider, QDoubleSpinBox*& spin) {
        auto* label = new QLabel(core::Lang::s(key), advancedGroup_);
        label->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; color: #475569; }"));
        layout->addWidget(label);
        auto* row = plainRow();
        slider = new QSlider(Qt::Horizontal, advancedGroup_);
        slider->setRange(sliderMin, sliderMax);
        slider->setValue(sliderValue);
        slider->setStyleSheet(Theme::sliderStyle(false));
        spin = new QDoubleSpinBox(advancedGroup_);
        spin->setObjectName(QLatin1String(key));
        spin->setRange(spinMin, spinMax);
        spin->setSingleStep(step);
        spin->setDecimals(2);
        spin->setValue(value);
        spin->setMaximumWidth(72);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setStyleSheet(Theme::spinBoxStyle(false));
        row->addWidget(slider, 1);
        row->addWidget(spin);
        layout->addLayout(row);
    };
    // The peak ends at 0.95 and the end point starts at 0.05, which leaves room for
    // onPeakWidthSpin and onEndPointSpin to push the other value 0.01 aside and still stay within
    // its range.
    falloffRow("sculpt_falloff_peak_width", 0, 95, 0, 0.0, 0.95, 0.01, 0.0, peakWidthSlider_, peakWidthSpin_);
    falloffRow("sculpt_falloff_end_point", 5, 100, 100, 0.05, 1.0, 0.01, 1.0, endPointSlider_, endPointSpin_);
    falloffRow("sculpt_falloff_transition_hardness", 20, 500, 100, 0.2, 5.0, 0.05, 1.0, hardnessSlider_, hardnessSpin_);
    falloffCanvas_ = new SculptFalloffCanvas(advancedGroup_);
    layout->addWidget(falloffCanvas_);
    advancedGroup_->hide();
    return advancedGroup_;
}

void SculptTool::buildHiddenControls()
{
    // Kept with their values and handlers, but placed in no layout.
    colourSwatch_ = new QLabel(this);
    colourSwatch_->setFixedSize(40, 25);
    colourSwatch_->hide();
    // Needs the swatch made just above, because setBrushColour writes the colour into its style
    // sheet.
    setBrushColour(brushColour_);
    auto* pick = new QPushButton(core::Lang::s("pick_color"), this);
    pick->setObjectName(QStringLiteral("sculptPickColour"));
    pick->hide();
    connect(pick, &QPushButton::clicked, this, &SculptTool::pickColour);

    innerCoreSpin_ = new QDoubleSpinBox(this);
    innerCoreSpin_->setRange(0.1, 0.9);
    innerCoreSpin_->setSingleStep(0.05);
    innerCoreSpin_->setDecimals(2);
    innerCoreSpin_->setValue(0.4);
    innerCoreSpin_->setSuffix(QString());
    innerCoreSpin_->hide();

    // The value is still filled by showBrushSettings, and a change to it is still sent as
    // smoothingPassesChanged, although the box is not on display.
    passesSpin_ = new QSpinBox(this);
    passesSpin_->setRange(0, 25);
    passesSpin_->setValue(25);
    passesSpin_->setSuffix(core::Lang::s("passes_suffix"));
    passesSpin_->hide();

    applyButton_ = new QPushButton(core::Lang::s("apply_sculpt"), this);
    applyButton_->setObjectName(QStringLiteral("sculptApply"));
    applyButton_->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #4CAF50; color: white; font-weight: bold; padding: 10px; }"));
    applyButton_->hide();
}

void SculptTool::connectControls()
{
    connect(typeTabs_, &QTabBar::currentChanged, this, &SculptTool::onTypeChanged);
    // The slider is where a size change is reported. It updates the box with signals blocked, then
    // emits.
    connect(sizeSlider_, &QSlider::valueChanged, this, [this](int value) {
        const QSignalBlocker block(sizeSpin_);
        sizeSpin_->setValue(value);
        emit sculptSizeChanged(activeBrush_, value);
    });
    // An entry in the box just moves the slider, whose handler above emits. Either way one change
    // gives one signal.
    connect(sizeSpin_, qOverload<int>(&QSpinBox::valueChanged), sizeSlider_, &QSlider::setValue);
    connect(strengthSlider_, &QSlider::valueChanged, this, &SculptTool::onStrengthSlider);
    connect(strengthSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SculptTool::onStrengthSpin);

    // The falloff sliders report nothing themselves. They set their spin box, and its handler
    // corrects the other limit, redraws the curve and emits: slider 37 sets 0.37, and the handler
    // writes 37 back with the slider blocked.
    connect(peakWidthSlider_, &QSlider::valueChanged, this, [this](int v) { peakWidthSpin_->setValue(v / 100.0); });
    connect(endPointSlider_, &QSlider::valueChanged, this, [this](int v) { endPointSpin_->setValue(v / 100.0); });
    connect(hardnessSlider_, &QSlider::valueChanged, this, [this](int v) { hardnessSpin_->setValue(v / 100.0); });
    connect(peakWidthSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SculptTool::onPeakWidthSpin);
    connect(endPointSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SculptTool::onEndPointSpin);
    connect(hardnessSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SculptTool::onHardnessSpin);

    connect(brushList_, &QListWidget::currentRowChanged, this, &SculptTool::onBrushRowChanged);
    connect(brushList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { onBrushDoubleClicked(brushList_->row(item)); });
    connect(addBrushButton_, &QToolButton::clicked, this, &SculptTool::addBrushRequested);
    // Only asks for the removal. The row stays in the list until removeBrushItem is called.
    connect(removeBrushButton_, &QToolButton::clicked, this, [this]() {
        const int row = brushList_->currentRow();
        if (row >= 0)
            emit removeBrushRequested(row);
    });
    connect(undoButton_, &QPushButton::clicked, this, &SculptTool::onUndoClicked);
    connect(clearButton_, &QPushButton::clicked, this, &SculptTool::onClearHistoryClicked);
    connect(modeTabs_, &QTabBar::currentChanged, this, &SculptTool::onModeChanged);
    connect(innerCoreSpin_, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { emit transitionMultiplierChanged(activeBrush_, value); });
    connect(passesSpin_, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { emit smoothingPassesChanged(activeBrush_, value); });
    connect(applyButton_, &QPushButton::clicked, this, &SculptTool::applySculptRequested);

    // Ties a toggle button to the section it opens. flag may be null; if given, it has to point to
    // something that lives as long as the page, because it is written at every toggle.
    const auto toggleSection = [this](QToolButton* toggle, QWidget* section, bool* flag) {
        // The pointers are captured by value, since the outer lambda's parameters are gone by the
        // time the button is used.
        connect(toggle, &QToolButton::toggled, this, [this, toggle, section, flag](bool open) {
            if (flag)
                *flag = open;
            section->setVisible(open);
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            relayoutPanel();
        });
    };
    toggleSection(historyToggle_, historyList_, nullptr);
    toggleSection(advancedToggle_, advancedGroup_, &advancedExpanded_);
    toggleSection(tipsToggle_, tipsLabel_, nullptr);
}

// Any number other than 1 or 2 is named as raise, so an unknown type still gets a readable row
// text.
QString SculptTool::typeName(int type) const
{
    switch (type) {
    case 1:
        return core::Lang::s("sculpt_type_carve");
    case 2:
        return core::Lang::s("sculpt_type_smooth");
    default:
        return core::Lang::s("sculpt_type_raise");
    }
}

// Changing the type also sets the strength to a starting value: slider 50, which is 5.0, for
// smooth, and 0 for raise and carve. The type goes out first, and the strength follows only if the
// slider was not there already. Both widgets are blocked meanwhile, so the strength is reported
// once and not by each of them.
void SculptTool::onTypeChanged(int type)
{
    emit sculptTypeChanged(activeBrush_, type);
    updateStageHint();
    const int target = type == 2 ? 50 : 0;
    if (strengthSlider_->value() != target) {
        {
            const QSignalBlocker blockSlider(strengthSlider_);
            const QSignalBlocker blockSpin(strengthSpin_);
            strengthSlider_->setValue(target);
            strengthSpin_->setValue(target / 10.0);
        }
        emit sculptStrengthChanged(activeBrush_, target / 10.0);
    }
    refreshActiveBrushItem();
}

// Slider position 35 is shown and reported as 3.5. Blocking the box keeps onStrengthSpin from
// reporting the same change a second time.
void SculptTool::onStrengthSlider(int value)
{
    {
        const QSignalBlocker block(strengthSpin_);
        strengthSpin_->setValue(value / 10.0);
    }
    emit sculptStrengthChanged(activeBrush_, value / 10.0);
}

// Reports the value as typed, which can be finer than a slider step: 3.57 moves the slider to 36
// but goes out as 3.57. Were the slider not blocked, its handler would write 3.6 back into the
// box.
void SculptTool::onStrengthSpin(double value)
{
    {
        const QSignalBlocker block(strengthSlider_);
        strengthSlider_->setValue(nearest(value * 10.0));
    }
    emit sculptStrengthChanged(activeBrush_, value);
}

// Keeps the peak width below the end point by pushing the end point up. With the end at 0.50, a
// peak of 0.60 moves the end to 0.61 and its slider to 61.
void SculptTool::onPeakWidthSpin(double value)
{
    {
        const QSignalBlocker block(peakWidthSlider_);
        peakWidthSlider_->setValue(nearest(100.0 * value));
    }
    if (value >= endPointSpin_->value() - 0.01) {
        const double moved = std::min(value + 0.01, 1.0);
        // Both partner widgets are blocked, so onEndPointSpin does not run in the middle of this
        // change. The receiver gets one signal, with the two limits already in order.
        const QSignalBlocker blockSpin(endPointSpin_);
        const QSignalBlocker blockSlider(endPointSlider_);
        endPointSpin_->setValue(moved);
        endPointSlider_->setValue(nearest(100.0 * moved));
    }
    emitParametricFalloff();
}

// The counterpart of onPeakWidthSpin, pushing the peak down: with a peak of 0.40, an end point of
// 0.30 moves the peak to 0.29. The lower bound of 0 keeps the pushed value from turning negative.
void SculptTool::onEndPointSpin(double value)
{
    {
        const QSignalBlocker block(endPointSlider_);
        endPointSlider_->setValue(nearest(100.0 * value));
    }
    if (value <= peakWidthSpin_->value() + 0.01) {
        const double moved = std::max(value - 0.01, 0.0);
        const QSignalBlocker blockSpin(peakWidthSpin_);
        const QSignalBlocker blockSlider(peakWidthSlider_);
        peakWidthSpin_->setValue(moved);
        peakWidthSlider_->setValue(nearest(100.0 * moved));
    }
    emitParametricFalloff();
}

void SculptTool::onHardnessSpin(double value)
{
    {
        const QSignalBlocker block(hardnessSlider_);
        hardnessSlider_->setValue(nearest(100.0 * value));
    }
    emitParametricFalloff();
}

// The three values go out together because they describe one curve. The preview is brought up to
// date first.
void SculptTool::emitParametricFalloff()
{
    syncFalloffCanvas();
    emit parametricFalloffChanged(activeBrush_, peakWidthSpin_->value(), endPointSpin_->value(),
                                  hardnessSpin_->value());
}

void SculptTool::syncFalloffCanvas()
{
    falloffCanvas_->setFalloff(peakWidthSpin_->value(), endPointSpin_->value(), hardnessSpin_->value());
}

void SculptTool::setFalloffTitle(int row)
{
    falloffTitle_->setText(core::Lang::s("sculpt_brush_falloff_fmt").arg(row + 1));
}

// A row of -1 means the list has no current item, and nothing changes then. activeBrush_ is set
// before the signals go out, so that settings delivered while requestBrushSettings is being
// handled pass the index check in showBrushSettings.
void SculptTool::onBrushRowChanged(int row)
{
    if (row < 0)
        return;
    activeBrush_ = row;
    setFalloffTitle(row);
    emit activeBrushChanged(row);
    emit requestBrushSettings(row);
}

void SculptTool::onBrushDoubleClicked(int row)
{
    if (row < 0)
        return;
    // Setting the current row to the one it already has would emit nothing, so the settings are
    // asked for directly in that case. Otherwise onBrushRowChanged does it.
    if (row == brushList_->currentRow())
        emit requestBrushSettings(row);
    else
        brushList_->setCurrentRow(row);
    // Checking the toggle opens the falloff section through the handler set up in connectControls,
    // which also lays the panel out again.
    advancedToggle_->setChecked(true);
    setFalloffTitle(row);
}

// Appends a row at the end; brushIndex serves for the shown number alone, so it should be the new
// row's position. The new brush is labelled raise and does not become the current one.
void SculptTool::addBrushItem(int brushIndex, const QColor& colour)
{
    auto* item = new QListWidgetItem(itemText(brushIndex, core::Lang::s("sculpt_type_raise")));
    item->setForeground(colour);
    brushList_->addItem(item);
    if (brushList_->count() > 1)
        removeBrushButton_->setEnabled(true);
    fitBrushListHeight();
}

void SculptTool::removeBrushItem(int row)
{
    // takeItem takes the item out of the list without destroying it, so it has to be deleted here.
    // A row out of range removes nothing.
    if (row >= 0 && row < brushList_->count())
        delete brushList_->takeItem(row);
    // The rows behind the gap are numbered anew, with the type name kept from the old text: after
    // the second of three brushes goes, the third is relabelled as number 2. A text without " - "
    // is left as it is.
    for (int i = 0; i < brushList_->count(); ++i) {
        QListWidgetItem* item = brushList_->item(i);
        const QStringList parts = item->text().split(QStringLiteral(" - "));
        if (parts.size() >= 2)
            item->setText(itemText(i, parts.at(1)));
    }
    if (brushList_->count() <= 1)
        removeBrushButton_->setEnabled(false);
    if (brushList_->count() > 0 && activeBrush_ >= brushList_->count())
        brushList_->setCurrentRow(0);
    fitBrushListHeight();
}

// Ignores a row that does not exist. A real change of row runs onBrushRowChanged and so asks for
// that brush's settings.
void SculptTool::selectBrushRow(int row)
{
    if (row >= 0 && row < brushList_->count())
        brushList_->setCurrentRow(row);
}

void SculptTool::showBrushSettings(int brushIndex, int type, int size, double strength, const QColor& colour,
                                   float transitionMultiplier, int smoothingPasses, double x1, double x2, double k)
{
    // Settings for a brush that is no longer the active one are dropped, or an answer coming late
    // would overwrite the widgets of another brush.
    if (brushIndex != activeBrush_)
        return;
    // Blocked until the method returns, because the values are being shown, not edited. Open
    // signals would send them back as changes, and a change of tab would run onTypeChanged and
    // replace the strength. With the pairs unlinked, slider and box both have to be set below.
    const QSignalBlocker b1(typeTabs_), b2(sizeSlider_), b3(sizeSpin_), b4(strengthSlider_), b5(strengthSpin_),
        b6(innerCoreSpin_), b7(passesSpin_), b8(peakWidthSlider_), b9(peakWidthSpin_), b10(endPointSlider_),
        b11(endPointSpin_), b12(hardnessSlider_), b13(hardnessSpin_);
    const int clampedType = std::clamp(type, 0, 2);
    if (typeTabs_->currentIndex() != clampedType)
        typeTabs_->setCurrentIndex(clampedType);
    sizeSlider_->setValue(size);
    sizeSpin_->setValue(size);
    strengthSlider_->setValue(nearest(10.0 * strength));
    strengthSpin_->setValue(strength);
    setBrushColour(colour);
    innerCoreSpin_->setValue(transitionMultiplier);
    passesSpin_->setValue(smoothingPasses);
    peakWidthSpin_->setValue(x1);
    peakWidthSlider_->setValue(nearest(100.0 * x1));
    endPointSpin_->setValue(x2);
    endPointSlider_->setValue(nearest(100.0 * x2));
    hardnessSpin_->setValue(k);
    hardnessSlider_->setValue(nearest(100.0 * k));
    // Draws from the spin boxes, so the preview shows the values after the boxes have fitted them
    // to their ranges and two decimals.
    syncFalloffCanvas();
}

// Hiding the mode switch also leaves region selection, as there would be no way back to painting.
// The tab returns to 0 with signals blocked, so paintModeActivated is not emitted and the two
// sections have to be switched by hand here.
void SculptTool::setExtendedControlsVisible(bool visible)
{
    modeContainer_->setVisible(visible);
    if (!visible) {
        {
            const QSignalBlocker block(modeTabs_);
            modeTabs_->setCurrentIndex(0);
        }
        regionGroup_->hide();
        paintSection_->show();
    }
}

void SculptTool::setBrushColour(const QColor& colour)
{
    brushColour_ = colour;
    colourSwatch_->setStyleSheet(QString::fromLatin1(kSwatchStyle).arg(colour.name(QColor::HexRgb)));
}

void SculptTool::pickColour()
{
    const QColor chosen = QColorDialog::getColor(brushColour_, this, core::Lang::s("sculpt_choose_brush_color"));
    // The dialog returns an invalid colour when it is cancelled; the brush then keeps its colour
    // and nothing is sent.
    if (!chosen.isValid())
        return;
    setBrushColour(chosen);
    emit brushColorChanged(activeBrush_, chosen.red(), chosen.green(), chosen.blue());
    refreshActiveBrushItem();
}

// Rewrites the current row from the type tabs and brushColour_. Those describe the active brush,
// so the method suits that row and no other.
void SculptTool::refreshActiveBrushItem()
{
    const int row = brushList_->currentRow();
    if (row < 0)
        return;
    QListWidgetItem* item = brushList_->item(row);
    item->setText(itemText(row, typeName(typeTabs_->currentIndex())));
    item->setForeground(brushColour_);
}

// Adds a row describing the stroke from the type, size and strength the widgets show at this
// moment, so it has to be called before they change. The text is fixed from then on.
void SculptTool::appendStrokeHistoryEntry()
{
    // A new stroke ends the chance to redo, so rows kept for undone strokes are dropped, or
    // showLiveStrokes could bring back strokes that no longer follow.
    undoneStrokeEntries_.clear();
    const int tab = typeTabs_->currentIndex();
    const QString type = tab == 1   ? core::Lang::s("sculpt_type_carve")
                         : tab == 2 ? core::Lang::s("toolbar_smooth")
                                    : core::Lang::s("sculpt_type_raise");
    historyList_->addItem(core::Lang::s("sculpt_stroke_item_fmt")
                              .arg(historyList_->count() + 1)
                              .arg(type)
                              .arg(sizeSpin_->value())
                              .arg(core::measure::formatLength(strengthSpin_->value(), 1)));
    historyList_->scrollToBottom();
    updateHistoryControls();
}

// Makes the list show liveStrokes rows. Going from 5 to 3 moves row 5 and then row 4 onto the
// undone pile; going back to 5 takes them off the end, 4 before 5, so the old order returns. A
// negative count means 0, and a count above the known rows stops when the pile is empty.
void SculptTool::showLiveStrokes(int liveStrokes)
{
    const int wanted = std::max(liveStrokes, 0);
    while (historyList_->count() > wanted) {
        QListWidgetItem* last = historyList_->takeItem(historyList_->count() - 1);
        undoneStrokeEntries_.append(last->text());
        delete last;
    }
    while (historyList_->count() < wanted && !undoneStrokeEntries_.isEmpty())
        historyList_->addItem(undoneStrokeEntries_.takeLast());
    historyList_->scrollToBottom();
    updateHistoryControls();
}

// Counts the undone rows too, so the number stays the same when showLiveStrokes moves rows between
// the list and the pile.
int SculptTool::strokeEntryCount() const
{
    return historyList_->count() + static_cast<int>(undoneStrokeEntries_.size());
}

void SculptTool::onUndoClicked()
{
    const int shown = historyList_->count();
    if (shown == 0)
        return;
    // The row count was read before this signal. If a handler already calls showLiveStrokes, the
    // step below still aims at one row fewer than before the click, and does not take off a second
    // one.
    emit undoLastStrokeRequested();
    // With followsCommandHistory_ set, the list waits for a showLiveStrokes call from outside;
    // without it, the page takes the row off itself.
    if (!followsCommandHistory_)
        showLiveStrokes(shown - 1);
}

// Empties the list and the undone rows. No signal is sent, so this clears the record and not the
// strokes themselves.
void SculptTool::onClearHistoryClicked()
{
    historyList_->clear();
    undoneStrokeEntries_.clear();
    updateHistoryControls();
}

// To be called whenever rows come or go. It sets the two buttons, puts the number into the title,
// as in "Title (3)", and refreshes the stage hint, which also depends on whether there are rows.
void SculptTool::updateHistoryControls()
{
    const int n = historyList_->count();
    undoButton_->setEnabled(n > 0);
    clearButton_->setEnabled(n > 0);
    const QString title = core::Lang::s("sculpt_history_title");
    historyToggle_->setText(n == 0 ? title : title + QStringLiteral(" (%1)").arg(n));
    updateStageHint();
}

// Raise and carve show two stages, paint and then shape, with the highlight moving to the second
// once the list has a stroke. Smooth has a single stage. The strength caption is highlighted
// together with the shape stage.
void SculptTool::updateStageHint()
{
    const QString active = QStringLiteral("font-weight:700; color:#0369a1;");
    const QString inactive = QStringLiteral("color:#94a3b8;");
    const bool smooth = typeTabs_->currentIndex() == 2;
    const bool painted = historyList_->count() > 0;
    if (smooth) {
        stageHint_->setText(
            QStringLiteral("<span style='%1'>%2</span>").arg(active, core::Lang::s("sculpt_stage_smooth")));
    } else {
        // The four texts go into one arg call, which fills the slots in a single pass, so a
        // percent sign and digit inside a translation is not mistaken for another slot.
        stageHint_->setText(QStringLiteral("<span style='%1'>%2</span> &rarr; <span style='%3'>%4</span>")
                                .arg(painted ? inactive : active, core::Lang::s("sculpt_stage_paint"),
                                     painted ? active : inactive, core::Lang::s("sculpt_stage_shape")));
    }
    strengthCaption_->setStyleSheet(
        painted && !smooth ? QStringLiteral("QLabel { color: #0369a1; font-size: 12px; font-weight: 700; }")
                           : QLatin1String(kCaptionStyle));
}

// Shows between one and three rows and lets the list scroll beyond that. Five brushes with rows 22
// high give 3 * 22 + 6 = 72. If the list cannot tell a row height, 24 is used.
void SculptTool::fitBrushListHeight()
{
    const int rows = std::clamp(brushList_->count(), 1, 3);
    const int hinted = brushList_->count() > 0 ? brushList_->sizeHintForRow(0) : 0;
    const int rowHeight = hinted > 0 ? hinted : 24;
    brushList_->setFixedHeight(rows * rowHeight + 6);
    relayoutPanel();
}

// Lays the content out at once and again on the next event-loop turn, when size changes still
// waiting in the event queue have been dealt with. The timer is bound to this page, so it does not
// fire after the page is gone.
void SculptTool::relayoutPanel()
{
    if (!contentLayout_)
        return;
    contentLayout_->invalidate();
    contentLayout_->activate();
    updateGeometry();
    QTimer::singleShot(0, this, [this]() {
        contentLayout_->invalidate();
        contentLayout_->activate();
        updateGeometry();
    });
}

// The section is switched and laid out before the signal goes out, so a receiver finds the page
// already in its new mode.
void SculptTool::onModeChanged(int tab)
{
    regionGroup_->setVisible(tab == 1);
    paintSection_->setVisible(tab != 1);
    relayoutPanel();
    if (tab == 1)
        emit regionSelectModeActivated();
    else
        emit paintModeActivated();
}

// Asks for the tool on the next turn, after the show has finished. The visibility test drops the
// request if the page has been hidden again by then, as when pages are switched quickly.
void SculptTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this]() {
        if (isVisible())
            emit sculptActivateRequested();
    });
}

// Asks for the height of the scrolled content, so the page scrolls only when it gets less room
// than that. Wrapped labels grow taller as the page gets narrower, so the height at the current
// viewport width counts if it is larger.
QSize SculptTool::sizeHint() const
{
    QSize hint = scrollContent_->sizeHint();
    const int width = scrollArea_->viewport()->width();
    if (width > 0 && contentLayout_->hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), contentLayout_->heightForWidth(width)));
    return hint;
}

bool SculptTool::hasHeightForWidth() const
{
    return contentLayout_->hasHeightForWidth();
}

// The answer comes from the content's layout, since the scroll area around it does not pass on how
// its height depends on the width. A negative width is treated as 0.
int SculptTool::heightForWidth(int width) const
{
    if (!contentLayout_->hasHeightForWidth())
        return QWidget::heightForWidth(width);
    return contentLayout_->heightForWidth(std::max(width, 0));
}

} // namespace fendral::ui
