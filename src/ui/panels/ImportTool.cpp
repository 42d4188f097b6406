/*
 * Builds the scrollable import page and keeps its widgets in step with the state that callers
 * report through setters. buildUi creates the sections from top to bottom, then connectSignals
 * ties the controls to request signals; opening, scaling, densifying, hole filling and shell
 * repair are asked for here and carried out by whoever listens. The answers come back through the
 * setters, which store values such as the density level, mean edge, vertex count, unit factors and
 * shell state, and redraw from them. Because these values are kept, a display that was held back
 * during a run or a confirmation can be redrawn later by repeating the setter with them.
 */
#include "ui/panels/ImportTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/QmlBridge.h"
#include "ui/Theme.h"
#include "ui/components/BusyProgressBar.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PageScrollArea.h"
#include "ui/panels/LightingPopup.h"
#include "ui/panels/MeshEditComponents.h"
#include "ui/panels/PanelButtons.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMetaObject>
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

// One ready-made unit: its name for the caption, the factor that brings lengths in that unit to
// millimetres, and the decimals the caption shows of that factor.
struct UnitChoice {
    const char* unit;
    double factor;
    int decimals;
};

// The third entry needs one decimal, since 25.4 would otherwise be shown as 25. The number of
// entries must match unitButtons_ and the loop that fills the two-by-two grid.
const UnitChoice kUnits[4] = {{"mm", 1.0, 0}, {"cm", 10.0, 0}, {"in", 25.4, 1}, {"m", 1000.0, 0}};

// "×25.4 in" in English, "×25,4 in" in Turkish and Italian.
QString unitCaption(const UnitChoice& choice)
{
    return QStringLiteral("×%1 %2").arg(core::measure::number(choice.factor, choice.decimals),
                                        QLatin1String(choice.unit));
}

// Style of the densify button by density level: 1 is amber and bold, to draw the eye together with
// the warning and the badge; 3 is green; any other value keeps the neutral grey set up first.
QString densifyStyle(int level)
{
    QString weight = QStringLiteral("600");
    QString from = QStringLiteral("#f8fafc"), to = QStringLiteral("#e2e8f0"), text = QStringLiteral("#475569");
    QString border = QStringLiteral("1px solid #cbd5e1");
    QString hoverFrom = QStringLiteral("#ffffff"), hoverTo = QStringLiteral("#f1f5f9");
    QString hoverBorder = QStringLiteral("border:1px solid #94a3b8;");
    QString disabledText = text;
    if (level == 1) {
        weight = QStringLiteral("700");
        from = QStringLiteral("#fef3c7"), to = QStringLiteral("#fde68a"), text = QStringLiteral("#78350f");
        border = QStringLiteral("1.5px solid #f59e0b");
        // The coloured levels clear the hover border, so their own coloured border stays while the
        // mouse is over the button. The grey one darkens its border instead.
        hoverFrom = QStringLiteral("#fde68a"), hoverTo = QStringLiteral("#fcd34d"), hoverBorder.clear();
        disabledText = QStringLiteral("#a16207");
    } else if (level == 3) {
        from = QStringLiteral("#dcfce7"), to = QStringLiteral("#bbf7d0"), text = QStringLiteral("#14532d");
        border = QStringLiteral("1.5px solid #22c55e");
        hoverFrom = QStringLiteral("#bbf7d0"), hoverTo = QStringLiteral("#86efac"), hoverBorder.clear();
        disabledText = QStringLiteral("#166534");
    }
    // The nine strings are filled in with one arg call. Their order must follow the numbers %1 to
    // %9, so a new placeholder means changing both ends together.
    return QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,stop:1 %2);color:%3;"
                          "border:%4;border-radius:6px;font-weight:%5;font-size:13px;padding:6px 10px;min-height:"
                          "30px;}QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %6,stop:1 "
                          "%7);%8}QPushButton:disabled{color:%9;opacity:.6;}")
        .arg(from, to, text, border, weight, hoverFrom, hoverTo, hoverBorder, disabledText);
}

// Gradient button style with separate normal, hover and pressed colour pairs. The weight is the
// last argument and so is %7, although it stands before %3 to %6 in the text.
QString shellStyle(const QString& from, const QString& to, const QString& hoverFrom, const QString& hoverTo,
                   const QString& pressedFrom, const QString& pressedTo, const QString& weight)
{
    return QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,stop:1 %2);color:white;"
                          "border:none;border-radius:6px;font-weight:%7;font-size:13px;padding:6px 10px;min-height:"
                          "30px;}QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %3,stop:1 "
                          "%4);}QPushButton:pressed{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %5,stop:1 "
                          "%6);}")
        .arg(from, to, hoverFrom, hoverTo, pressedFrom, pressedTo, weight);
}

QString previewStyle(const char* colour, const char* hover)
{
    return QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;font-weight:600;"
                          "font-size:11px;padding:8px 12px;}QPushButton:hover{background:%2;}")
        .arg(QLatin1String(colour), QLatin1String(hover));
}

QString progressStyle()
{
    return QStringLiteral(
        "QProgressBar{border:none;border-radius:6px;background:#e2e8f0;height:8px;}QProgressBar::chunk{"
        "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #4f8cff,stop:1 #22c55e);border-radius:6px;}");
}

QLabel* sectionLabel(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

// Common maker of the page's standard buttons. A null icon gives a button without one, and
// iconColour is then not read.
QPushButton* panelButton(const char* key, const char* objectName, bool primary, const char* icon,
                         const char* iconColour, QWidget* parent)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setCursor(Qt::PointingHandCursor);
    if (icon) {
        button->setIcon(Theme::toolIcon(QLatin1String(icon), QColor(QLatin1String(iconColour)), 18));
        button->setIconSize(QSize(18, 18));
    }
    return button;
}

// A hidden status text with its hidden progress bar under it, added to the layout.
QLabel* progressLine(const char* labelName, QProgressBar* bar, const char* barName, QProgressBar** barOut,
                     QVBoxLayout* layout)
{
    // The label takes the bar's parent as its own, so the bar must be created with a parent before
    // it is passed in.
    auto* label = new QLabel(bar->parentWidget());
    label->setObjectName(QLatin1String(labelName));
    label->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    label->hide();
    layout->addWidget(label);
    bar->setObjectName(QLatin1String(barName));
    // A percentage range is set here, so callers can pass percent values directly. setLoadProgress
    // switches the load bar to another range for a while.
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->hide();
    layout->addWidget(bar);
    *barOut = bar;
    return label;
}

} // namespace

ImportTool::ImportTool(QWidget* parent)
    : QWidget(parent)
{
    // The widgets must exist before connectSignals, which uses their pointers without checking
    // them.
    buildUi();
    connectSignals();
    if (auto* notifier = core::measure::UnitNotifier::instance()) {
        // A change of the length unit alters no measurement, only how lengths are written. The
        // density texts are therefore redrawn from the stored values; the vertex count 0 tells
        // setMeshDensity to keep the one it knows.
        connect(notifier, &core::measure::UnitNotifier::unitChanged, this, [this]() {
            setMeshDensity(densityLevel_, meanEdge_, 0);
            updateTargetVertexLabel(densitySlider_->value());
        });
    }
}

ImportTool::~ImportTool() = default;

// Puts the sections into one scrolled column. The order of the calls is the order on the page, and
// some steps rely on earlier ones: buildHoleRepair styles the load bar that buildFileSection made,
// and the lighting popup needs the button from buildShellAndView.
void ImportTool::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scrollArea_ = new PageScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("import.scrollArea"));
    outer->addWidget(scrollArea_);
    auto* content = new QWidget(scrollArea_);
    content->setObjectName(QStringLiteral("import.pageContent"));
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    buildFileSection(layout);
    buildUnitSection(layout);
    buildMessage(layout);
    buildSurfacePreparation(layout);
    buildHoleRepair(layout);
    buildManualCleanup(layout);
    buildShellAndView(layout);
    layout->addStretch(1);
    // The sections create their widgets with the page as parent, but the column layout belongs to
    // content, so adding them there moves them under content and they scroll with it.
    scrollArea_->setWidget(content);

    QmlBridge* bridge = QmlBridge::instance();
    // The bridge may not exist, and the popup then gets a null settings service.
    lighting_ = new LightingPopup(lightingButton_, bridge ? bridge->settingsService() : nullptr, this);

    // Both buttons get their first look from the default state, before any setter has been called.
    updateDensifyButtonStyle();
    refreshShellButton();
}

// Open, with the load's and the upload's progress under it.
void ImportTool::buildFileSection(QVBoxLayout* layout)
{
    layout->addWidget(sectionLabel("file_operations", this));
    openButton_ = panelButton("open_model_file", "tutorial.import.openFileButton", true, "folder", "#3b82f6", this);
    layout->addWidget(openButton_);
    // The load's progress sits under the button that started it, where the user looks; the
    // loaded scan's copy going to the clinic server under the load it follows.
    loadStatus_ =
        progressLine("import.loadStatusLabel", new BusyProgressBar(this), "import.loadProgressBar", &loadBar_, layout);
    uploadStatus_ = progressLine("import.uploadStatusLabel", new QProgressBar(this), "import.uploadProgressBar",
                                 &uploadBar_, layout);
    // Wrapping lets a long file name or failure reason run over several lines, and
    // holdUploadLineRoom depends on it when it asks for the height at a given width.
    uploadStatus_->setWordWrap(true);
}

// The unit toggle and its box: the four units, a typed factor and a measured side, and undo.
void ImportTool::buildUnitSection(QVBoxLayout* layout)
{
    // The arrow is part of the text, so the toggled handler in connectSignals rewrites the whole
    // caption when the box opens or closes.
    unitToggle_ = new QPushButton(QStringLiteral("▶ ") + core::Lang::s("import_unit_toggle"), this);
    unitToggle_->setObjectName(QStringLiteral("tutorial.import.unitToggleButton"));
    unitToggle_->setToolTip(core::Lang::s("import_unit_tip"));
    unitToggle_->setFlat(true);
    unitToggle_->setCheckable(true);
    unitToggle_->setCursor(Qt::PointingHandCursor);
    unitToggle_->setStyleSheet(QStringLiteral("QPushButton{color:#64748b;font-size:12px;text-align:left;padding:2px "
                                              "4px;border:none;}QPushButton:hover{color:#475569;}"));
    layout->addWidget(unitToggle_);
    unitBox_ = new QWidget(this);
    auto* unitLayout = new QVBoxLayout(unitBox_);
    unitLayout->setContentsMargins(4, 0, 4, 4);
    unitLayout->setSpacing(4);
    unitInfo_ = new QLabel(unitBox_);
    unitInfo_->setWordWrap(true);
    unitInfo_->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    unitLayout->addWidget(unitInfo_);
    // Two by two: four in a row are wider than the side panel.
    auto* unitGrid = new QGridLayout();
    unitGrid->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        unitButtons_[i] = new QPushButton(unitCaption(kUnits[i]), unitBox_);
        unitButtons_[i]->setCheckable(true);
        // The factor travels with the button. The click handler sends it, and
        // updateUnitScaleDisplay compares it with the applied factor to choose the marked button.
        unitButtons_[i]->setProperty("unitFactor", kUnits[i].factor);
        unitButtons_[i]->setStyleSheet(Theme::panelButtonStyle(false, false));
        unitButtons_[i]->setCursor(Qt::PointingHandCursor);
        // Row i / 2 and column i % 2 fill the grid line by line: mm and cm on top, in and m below.
        // For i = 3 this gives row 1, column 1.
        unitGrid->addWidget(unitButtons_[i], i / 2, i % 2);
    }
    unitLayout->addLayout(unitGrid);
    // A scan in another unit than the four (a unit-size model of a head, a scanner's own scale):
    // any factor typed, or the factor that gives its longest side a length measured on the child.
    auto* typedGrid = new QGridLayout();
    typedGrid->setSpacing(4);
    unitFactorBox_ = new QDoubleSpinBox(unitBox_);
    unitFactorBox_->setObjectName(QStringLiteral("import.unitFactorBox"));
    // The decimals come before the range, because QDoubleSpinBox rounds its limits to the decimals
    // in force. With the default of two, the lower limit 0.0001 would become 0.
    unitFactorBox_->setDecimals(4);
    unitFactorBox_->setRange(0.0001, 100000.0);
    unitFactorBox_->setValue(1.0);
    unitFactorBox_->setPrefix(QStringLiteral("×"));
    unitFactorApply_ = new QPushButton(core::Lang::s("import_unit_factor_apply"), unitBox_);
    unitFactorApply_->setObjectName(QStringLiteral("import.unitFactorApply"));
    measuredSideBox_ = new LengthSpinBox(unitBox_);
    measuredSideBox_->setObjectName(QStringLiteral("import.measuredSideBox"));
    measuredSideBox_->setRange(1.0, 3000.0);
    measuredSideBox_->setValue(170.0);
    measuredSideBox_->setToolTip(core::Lang::s("import_unit_measured_side_tip"));
    measuredSideApply_ = new QPushButton(core::Lang::s("import_unit_measured_side_apply"), unitBox_);
    measuredSideApply_->setObjectName(QStringLiteral("import.measuredSideApply"));
    measuredSideApply_->setToolTip(core::Lang::s("import_unit_measured_side_tip"));
    for (QPushButton* button : {unitFactorApply_, measuredSideApply_}) {
        button->setStyleSheet(Theme::panelButtonStyle(false, false));
        button->setCursor(Qt::PointingHandCursor);
    }
    // Each field above its button: side by side they do not fit the page at 1280 x 720.
    typedGrid->addWidget(unitFactorBox_, 0, 0);
    typedGrid->addWidget(unitFactorApply_, 1, 0);
    typedGrid->addWidget(measuredSideBox_, 2, 0);
    typedGrid->addWidget(measuredSideApply_, 3, 0);
    unitLayout->addLayout(typedGrid);
    unitUndo_ = new QPushButton(core::Lang::s("import_unit_undo"), unitBox_);
    unitUndo_->setStyleSheet(Theme::panelButtonStyle(false, false));
    unitUndo_->setCursor(Qt::PointingHandCursor);
    // Hidden until updateUnitScaleDisplay finds an applied factor other than 1.
    unitUndo_->hide();
    unitLayout->addWidget(unitUndo_);
    unitBox_->hide();
    layout->addWidget(unitBox_);
}

// The page's error line.
void ImportTool::buildMessage(QVBoxLayout* layout)
{
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("import.messageLabel"));
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("background:#fef2f2;border-left:3px solid #ef4444;color:#b91c1c;"
                                           "font-size:12px;padding:6px 10px;border-radius:4px;"));
    // Shown by setImportMessage when there is a text; until then it takes up no room on the page.
    message_->hide();
    layout->addWidget(message_);
}

// Densify (target slider, Apply, status and the low density badge), uniform remesh and
// smoothing.
void ImportTool::buildSurfacePreparation(QVBoxLayout* layout)
{
    layout->addWidget(sectionLabel("surface_prep_section", this));
    auto* densityCaption = new QLabel(core::Lang::s("densify_section"), this);
    densityCaption->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;font-weight:600;padding:4px 0 0 0;"));
    layout->addWidget(densityCaption);
    lowDensityWarning_ = new QLabel(core::Lang::s("densify_low_warning"), this);
    lowDensityWarning_->setWordWrap(true);
    lowDensityWarning_->setStyleSheet(QStringLiteral("background:#fffbeb;border-left:3px solid #f59e0b;color:#b45309;"
                                                     "font-size:12px;padding:6px 10px;border-radius:4px;"));
    lowDensityWarning_->hide();
    layout->addWidget(lowDensityWarning_);
    currentVertices_ = new QLabel(this);
    currentVertices_->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    currentVertices_->hide();
    layout->addWidget(currentVertices_);
    targetVertices_ = new QLabel(this);
    targetVertices_->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    layout->addWidget(targetVertices_);
    densitySlider_ = new QSlider(Qt::Horizontal, this);
    densitySlider_->setObjectName(QStringLiteral("tutorial.import.densifyTargetSlider"));
    // Position 0 stands for the automatic target. Positions 1 to 100 are spread logarithmically
    // over the vertex counts, as worked out in updateTargetVertexLabel.
    densitySlider_->setRange(0, 100);
    densitySlider_->setValue(0);
    densitySlider_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(densitySlider_);
    densifyButton_ = new QPushButton(core::Lang::s("apply_densify"), this);
    densifyButton_->setObjectName(QStringLiteral("tutorial.import.densifyButton"));
    densifyButton_->setToolTip(core::Lang::s("densify_tooltip"));
    densifyButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(densifyButton_);
    densifyStatus_ = new QLabel(this);
    densifyStatus_->setObjectName(QStringLiteral("import.densifyStatusLabel"));
    densifyStatus_->setStyleSheet(QStringLiteral("color:#b45309;font-size:12px;"));
    densifyStatus_->setWordWrap(true);
    densifyStatus_->hide();
    layout->addWidget(densifyStatus_);
    // The badge is a child of the button and in no layout, so showing or hiding it does not shift
    // the controls.
    densityBadge_ = new QLabel(QStringLiteral("!"), densifyButton_);
    densityBadge_->setFixedSize(22, 22);
    densityBadge_->setAlignment(Qt::AlignCenter);
    densityBadge_->setStyleSheet(QStringLiteral("background:#f59e0b;color:white;border-radius:11px;font-weight:900;"
                                                "font-size:13px;border:2px solid white;"));
    densityBadge_->hide();
    keepBadgeAtRightEnd(densityBadge_, densifyButton_);
    // Called by hand because the slider is not connected yet and setting it to the 0 it already
    // has would emit nothing. Without this call the target label would start empty.
    updateTargetVertexLabel(0);

    remesh_ = new UniformRemeshComponent(this);
    remesh_->setObjectName(QStringLiteral("tutorial.import.uniformRemeshGroup"));
    layout->addWidget(remesh_);
    smoothing_ = new SmoothingComponent(this);
    smoothing_->setObjectName(QStringLiteral("tutorial.import.smoothingGroup"));
    layout->addWidget(smoothing_);
}

// Fill Holes, its status and progress, and the preview's counter and Apply, Accept All and
// Skip.
void ImportTool::buildHoleRepair(QVBoxLayout* layout)
{
    layout->addWidget(sectionLabel("repair", this));
    fillHolesButton_ = panelButton("fill_holes", "tutorial.import.fillHolesButton", false, "repair", "#64748b", this);
    fillHolesButton_->setToolTip(core::Lang::s("fill_holes_tooltip"));
    layout->addWidget(fillHolesButton_);
    holeStatus_ = new QLabel(core::Lang::s("import_hole_fill_initial"), this);
    holeStatus_->setObjectName(QStringLiteral("import.holeStatusLabel"));
    holeStatus_->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    holeStatus_->setWordWrap(true);
    holeStatus_->hide();
    layout->addWidget(holeStatus_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setStyleSheet(progressStyle());
    // The load bar gets the same look as the hole bar here. It was created by buildFileSection,
    // which therefore has to run first.
    loadBar_->setStyleSheet(progressStyle());
    progressBar_->hide();
    layout->addWidget(progressBar_);
    previewControls_ = new QWidget(this);
    previewControls_->setObjectName(QStringLiteral("tutorial.import.fillHolesPreviewControls"));
    // The counter gets a line of its own: beside three buttons in a narrow panel it and the
    // button texts were cut off.
    auto* previewColumn = new QVBoxLayout(previewControls_);
    previewColumn->setContentsMargins(0, 8, 0, 8);
    previewColumn->setSpacing(6);
    holeCounter_ = new QLabel(core::Lang::s("import_hole_initial"), previewControls_);
    holeCounter_->setObjectName(QStringLiteral("import.holeCounterLabel"));
    holeCounter_->setStyleSheet(QStringLiteral("font-weight:600;color:#475569;"));
    holeCounter_->setWordWrap(true);
    previewColumn->addWidget(holeCounter_);
    auto* previewRow = new QHBoxLayout();
    previewRow->setSpacing(6);
    previewColumn->addLayout(previewRow);
    // One row of the table below: text key, object name, the two colours and the signal the button
    // sends. The member pointer lets a single loop connect the three buttons to three different
    // signals.
    struct PreviewButton {
        const char* key;
        const char* name;
        const char* colour;
        const char* hover;
        void (ImportTool::*signal)();
    };
    const PreviewButton previewButtons[3] = {
        {"apply_check", "tutorial.import.fillHolesApplyButton", "#22c55e", "#16a34a",
         &ImportTool::fillHolesApplyRequested},
        {"accept_all", "tutorial.import.fillHolesAcceptAllButton", "#3b82f6", "#2563eb",
         &ImportTool::fillHolesAcceptAllRequested},
        {"skip_arrow", "tutorial.import.fillHolesSkipButton", "#64748b", "#475569",
         &ImportTool::fillHolesSkipRequested},
    };
    for (const PreviewButton& preview : previewButtons) {
        auto* button = new QPushButton(core::Lang::s(preview.key), previewControls_);
        button->setObjectName(QLatin1String(preview.name));
        button->setStyleSheet(previewStyle(preview.colour, preview.hover));
        button->setCursor(Qt::PointingHandCursor);
        // A click is passed straight on as a signal. The page changes nothing itself and waits for
        // setHoleFillProgress and the visibility setters.
        connect(button, &QPushButton::clicked, this, preview.signal);
        previewRow->addWidget(button);
    }
    // Shown through setFillHolesPreviewControlsVisible, when there is a hole to decide about.
    previewControls_->hide();
    layout->addWidget(previewControls_);
}

// Manual cleanup and its box: brush size, smooth mode, Apply and Reset.
void ImportTool::buildManualCleanup(QVBoxLayout* layout)
{
    manualCleanup_ =
        panelButton("manual_cleanup", "tutorial.import.manualCleanupButton", false, "cleanup", "#64748b", this);
    manualCleanup_->setToolTip(core::Lang::s("manual_cleanup_tooltip"));
    // Being checkable makes the button a mode switch: its toggled signal opens the box below and
    // announces the mode.
    manualCleanup_->setCheckable(true);
    layout->addWidget(manualCleanup_);
    cleanupBox_ = new QWidget(this);
    cleanupBox_->setObjectName(QStringLiteral("import.cleanupBox"));
    auto* cleanupLayout = new QVBoxLayout(cleanupBox_);
    cleanupLayout->setContentsMargins(4, 0, 4, 4);
    // The 8 must equal the slider's start value below. The slider is set before its signal is
    // connected, so the label is not corrected by it at the start.
    auto* brushLabel = new QLabel(core::Lang::s("cleanup_brush_size_fmt").arg(8), cleanupBox_);
    brushLabel->setStyleSheet(QStringLiteral("color:#64748b;font-size:12px;"));
    auto* brushSlider = new QSlider(Qt::Horizontal, cleanupBox_);
    brushSlider->setRange(1, 50);
    brushSlider->setValue(8);
    auto* cleanupRow = new QHBoxLayout();
    auto* cleanupApply = new QPushButton(core::Lang::s("cleanup_apply"), cleanupBox_);
    cleanupApply->setObjectName(QStringLiteral("import.cleanupApplyButton"));
    cleanupApply->setStyleSheet(previewStyle("#ef4444", "#dc2626"));
    auto* cleanupReset = new QPushButton(core::Lang::s("cleanup_reset"), cleanupBox_);
    cleanupReset->setStyleSheet(previewStyle("#64748b", "#475569"));
    cleanupRow->addWidget(cleanupApply);
    cleanupRow->addWidget(cleanupReset);
    cleanupLayout->addWidget(new QLabel(core::Lang::s("cleanup_hint"), cleanupBox_));
    cleanupLayout->addWidget(brushLabel);
    cleanupLayout->addWidget(brushSlider);
    cleanupSmooth_ = new QCheckBox(core::Lang::s("cleanup_smooth_mode"), cleanupBox_);
    cleanupSmooth_->setObjectName(QStringLiteral("import.cleanupSmoothMode"));
    cleanupSmooth_->setToolTip(core::Lang::s("cleanup_smooth_mode_tip"));
    cleanupSmooth_->setStyleSheet(QStringLiteral("color:#475569;font-size:12px;"));
    cleanupLayout->addWidget(cleanupSmooth_);
    cleanupLayout->addLayout(cleanupRow);
    // Follows the checked state of the manual cleanup button, which starts unchecked.
    cleanupBox_->hide();
    layout->addWidget(cleanupBox_);
    // The label is captured by pointer. It lives as long as the slider does, since both are
    // children of cleanupBox_.
    connect(brushSlider, &QSlider::valueChanged, this, [this, brushLabel](int value) {
        brushLabel->setText(core::Lang::s("cleanup_brush_size_fmt").arg(value));
        emit cleanupBrushSizeChanged(value);
    });
    connect(cleanupSmooth_, &QCheckBox::toggled, this, &ImportTool::cleanupSmoothModeChanged);
    // Confirm and reset work on the painted mask, not in smooth mode.
    auto leaveSmoothMode = [this]() { cleanupSmooth_->setChecked(false); };
    // Qt calls the slots of one signal in the order they were connected. These two lines stand
    // before the request connections so that cleanupSmoothModeChanged(false) goes out before the
    // apply or reset request.
    connect(cleanupApply, &QPushButton::clicked, this, leaveSmoothMode);
    connect(cleanupReset, &QPushButton::clicked, this, leaveSmoothMode);
    connect(cleanupApply, &QPushButton::clicked, this, &ImportTool::cleanupApplyRequested);
    connect(cleanupReset, &QPushButton::clicked, this, &ImportTool::cleanupResetRequested);
}

// The shell analysis button, lighting and the contrast colour.
void ImportTool::buildShellAndView(QVBoxLayout* layout)
{
    layout->addWidget(sectionLabel("import_shell_repair_title", this));
    // Made without a text or style, because refreshShellButton sets both from the shell state at
    // the end of buildUi.
    shellButton_ = new QPushButton(this);
    shellButton_->setObjectName(QStringLiteral("tutorial.import.shellAnalysisButton"));
    shellButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(shellButton_);
    lightingButton_ =
        panelButton("lighting_settings_btn", "tutorial.import.lightingButton", false, "lighting", "#64748b", this);
    layout->addWidget(lightingButton_);
    contrastButton_ =
        panelButton("contrast_color_btn", "tutorial.import.contrastColorButton", false, "contrast", "#64748b", this);
    contrastButton_->setToolTip(core::Lang::s("contrast_color_tip"));
    contrastButton_->setCheckable(true);
    layout->addWidget(contrastButton_);
}

// Brings the button's mark in line with the state the caller reports. Signals are blocked
// meanwhile, so that setting the mark from code is not taken for a change made by the user.
void ImportTool::setContrastColorChecked(bool checked)
{
    const QSignalBlocker blocker(contrastButton_);
    contrastButton_->setChecked(checked);
}

// Connects the finished widgets once, from the constructor. The buttons inside the preview and
// cleanup boxes are connected where they are built, since most of them have no member pointer.
void ImportTool::connectSignals()
{
    connect(openButton_, &QPushButton::clicked, this, &ImportTool::openFileRequested);
    connect(fillHolesButton_, &QPushButton::clicked, this, &ImportTool::repairFillHolesSmoothRequested);
    // Listens to toggled, not clicked, so that unchecking the button from setImportControlsEnabled
    // also closes the box and reports the end of the mode.
    connect(manualCleanup_, &QPushButton::toggled, this, [this](bool enabled) {
        cleanupBox_->setVisible(enabled);
        emit manualCleanupToggled(enabled);
    });
    for (QPushButton* button : unitButtons_) {
        connect(button, &QPushButton::clicked, this,
                [this, button]() { emit unitScaleRequested(button->property("unitFactor").toDouble()); });
    }
    // The requested factors count from the scan's original size, not from its current one, so undo
    // is simply the factor 1.
    connect(unitUndo_, &QPushButton::clicked, this, [this]() { emit unitScaleRequested(1.0); });
    connect(unitFactorApply_, &QPushButton::clicked, this,
            [this]() { emit unitScaleRequested(unitFactorBox_->value()); });
    // The longest side is the scan's at the factor applied now: the new factor makes it the
    // length measured.
    connect(measuredSideApply_, &QPushButton::clicked, this, [this]() {
        // Example: factor 10 is applied, the longest side is 200 and 170 was measured. The new
        // factor is 10 * 170 / 200 = 8.5, which makes that side 170. Without a known side there is
        // nothing to divide by and the click does nothing.
        if (longestEdge_ > 0.0)
            emit unitScaleRequested(appliedFactor_ * measuredSideBox_->value() / longestEdge_);
    });
    // Runs for a click and also when setUnitScaleState checks the button, so the box and the arrow
    // stay together in both cases.
    connect(unitToggle_, &QPushButton::toggled, this, [this](bool checked) {
        unitBox_->setVisible(checked);
        unitToggle_->setText((checked ? QStringLiteral("▼ ") : QStringLiteral("▶ ")) +
                             core::Lang::s("import_unit_toggle"));
    });
    connect(densitySlider_, &QSlider::valueChanged, this, &ImportTool::updateTargetVertexLabel);
    connect(densifyButton_, &QPushButton::clicked, this, [this]() {
        // A second click that arrives before control is back in the event loop is dropped, so one
        // burst of clicks asks for one densify run.
        if (densifyClickPending_) {
            return;
        }
        densifyClickPending_ = true;
        // The queued call runs at the next turn of the event loop. It is posted before the signal
        // is emitted, so the lock is lifted again even when the run started by the signal takes
        // long.
        QMetaObject::invokeMethod(
            this, [this]() { densifyClickPending_ = false; }, Qt::QueuedConnection);
        // The count is the one updateTargetVertexLabel stored last; 0 asks for the automatic
        // target.
        emit densifyRequested(targetVertexCount_);
    });
    connect(shellButton_, &QPushButton::clicked, this, [this]() { emit shellRepairRequested(-1); });
    // The popup itself is the receiver here, so lighting_ has to exist by now; buildUi creates it
    // after the sections.
    connect(lightingButton_, &QPushButton::clicked, lighting_, &LightingPopup::toggle);
    // Uses clicked, which setContrastColorChecked does not cause. Reporting the state back
    // therefore cannot start a new request.
    connect(contrastButton_, &QPushButton::clicked, this, &ImportTool::contrastColorToggleRequested);
    connect(lighting_, &LightingPopup::renderSettingsChanged, this, &ImportTool::renderSettingsChanged);
}

void ImportTool::showLightingPopup()
{
    lighting_->show();
}

void ImportTool::hideLightingPopup()
{
    lighting_->hide();
}

// Leaving the page closes the lighting popup as well, so it does not stay open without the button
// that opens and closes it.
void ImportTool::hideEvent(QHideEvent* event)
{
    hideLightingPopup();
    QWidget::hideEvent(event);
}

void ImportTool::setDarkMode(bool dark)
{
    lighting_->setDarkMode(dark);
}

void ImportTool::setLoadProgress(bool active, int percent, const QString& text)
{
    // True just for the first active call after an inactive one. Later progress calls of the same
    // load leave the message line alone.
    if (active && !loadShown_) {
        // A new load: the previous load's failure no longer applies. A refusal shown while
        // this load runs stays.
        setImportMessage(QString());
    }
    // Must be worked out before loadShown_ is overwritten on the next line, otherwise the start of
    // a load could no longer be told from its progress.
    const bool starting = active && !loadShown_;
    loadShown_ = active;
    if (active) {
        // Before the first share of the file is read the bar runs as busy, not as an empty
        // (or, with some styles, falsely full) bar.
        if (percent <= 0) {
            // Minimum and maximum both 0 switch the bar to its moving busy display. The first
            // positive percentage sets the range back to 0..100.
            loadBar_->setRange(0, 0);
        } else {
            loadBar_->setRange(0, 100);
            // The value is above 0 in this branch, so only the upper end needs a limit.
            loadBar_->setValue(std::min(percent, 100));
        }
        loadStatus_->setText(text);
    }
    loadBar_->setVisible(active);
    loadStatus_->setVisible(active);
    // Scrolls to the bar once, after it has been made visible. Doing so at each progress call
    // would pull the page back while the user scrolls elsewhere.
    if (starting) {
        scrollArea_->ensureWidgetVisible(loadBar_);
    }
}

// Turns the slider position into the target vertex count for the next densify request and
// describes it in the label. It also runs after a change of the length unit, to write the lengths
// anew.
void ImportTool::updateTargetVertexLabel(int value)
{
    if (value <= 0) {
        // A count of 0 marks the automatic target, and the label then names the fixed edge length
        // 1.2 in the current unit.
        targetVertexCount_ = 0;
        targetVertices_->setText(
            core::Lang::s("import_target_vertex_auto") +
            core::Lang::s("import_target_vertex_mm_suffix").arg(core::measure::formatLengthFixed(1.2)));
        return;
    }
    // Runs from 1 at position 1 to 100 at position 100 in equal ratios, so one step changes the
    // count by about 5 percent anywhere on the slider. Few and many vertices can be set equally
    // finely.
    const double base = std::pow(100.0, (value - 1) / 99.0);
    // Rounds to whole thousands and keeps 10,000 to 1,000,000. Position 50 gives a base of about
    // 9.77, times 10 is 97.7, rounded 98, so 98,000 vertices.
    targetVertexCount_ = std::clamp<qint64>(static_cast<qint64>(std::round(base * 10.0)) * 1000, 10000, 1000000);
    QString text = core::Lang::s("import_target_vertex_fmt").arg(targetVertexCount_);
    if (meanEdge_ > 0.0 && vertexCount_ > 0) {
        // On the same surface the area per vertex falls as the count rises, and the edge length
        // goes with its square root. With 24,500 vertices, a mean edge of 2.0 and a target of
        // 98,000, the estimate is sqrt(0.25) * 2.0 = 1.0.
        const double expected = std::sqrt(static_cast<double>(vertexCount_) / targetVertexCount_) * meanEdge_;
        text += core::Lang::s("import_target_vertex_mm_suffix").arg(core::measure::formatLengthFixed(expected));
    }
    targetVertices_->setText(text);
}

// Shows what is known of the mesh: the count, with the mean edge if there is one; a dash in place
// of the count when only the edge is known; and no label at all when neither is.
void ImportTool::updateCurrentVertexLabel()
{
    QString text;
    if (vertexCount_ > 0) {
        text = core::Lang::s("import_current_vertex_fmt").arg(vertexCount_);
    } else if (meanEdge_ <= 0.0) {
        currentVertices_->hide();
        return;
    } else {
        text = core::Lang::s("import_current_vertex_fmt").arg(QStringLiteral("—"));
    }
    if (meanEdge_ > 0.0) {
        text += core::Lang::s("import_target_vertex_mm_suffix").arg(core::measure::formatLengthFixed(meanEdge_));
    }
    currentVertices_->setText(text);
    currentVertices_->show();
}

// Leaves the button alone while the "applied" confirmation is showing, because its green style
// would be replaced too early. The timer in showDensifyApplied brings the level's style back.
void ImportTool::updateDensifyButtonStyle()
{
    if (!showingApplied_) {
        densifyButton_->setStyleSheet(densifyStyle(densityLevel_));
    }
}

// Stores the mesh's density and redraws the warning, badge and button from it. Called with the
// stored values and a count of 0, it serves as a plain redraw after a run, a confirmation or a
// change of unit.
void ImportTool::setMeshDensity(int level, double meanEdge, qint64 vertexCount)
{
    densityLevel_ = level;
    meanEdge_ = meanEdge;
    // Zero or less means that the caller has no new count, so the last known one stays.
    if (vertexCount > 0) {
        vertexCount_ = vertexCount;
    }
    updateCurrentVertexLabel();
    // The values above are already stored, so a level reported during a run or the confirmation is
    // not lost. It appears with the redraw that follows.
    if (showingApplied_ || densifyBusy_) {
        return;
    }
    updateDensifyButtonStyle();
    lowDensityWarning_->setVisible(level == 1);
    // The text is rebuilt at each call, because it contains the mean edge, which depends on the
    // mesh and on the chosen unit.
    if (level == 1) {
        lowDensityWarning_->setText(core::Lang::s("densify_low_warning") +
                                    QStringLiteral(" (≈ %1)").arg(core::measure::formatLengthWithUnit(meanEdge)));
    }
    densityBadge_->setVisible(level == 1);
}

// Opens and closes a densify run on the page. While it runs, opening a file, filling holes and
// manual cleanup are locked along with the button itself; succeeded matters only when busy is
// false.
void ImportTool::setDensifyBusy(bool busy, bool succeeded, const QString& message)
{
    // Has to be set first: at the end of a failed run, setMeshDensity below would return early if
    // the flag were still true.
    densifyBusy_ = busy;
    densifyStatus_->setText(message);
    // The message belongs to the outcome, so it stays hidden during the run and also afterwards if
    // it is empty.
    densifyStatus_->setVisible(!busy && !message.isEmpty());
    densifyButton_->setEnabled(!busy);
    openButton_->setEnabled(!busy);
    fillHolesButton_->setEnabled(!busy);
    manualCleanup_->setEnabled(!busy);
    if (busy) {
        densifyButton_->setText(core::Lang::s("densify_busy"));
    } else if (succeeded) {
        // The normal caption and the density display come back by themselves after 2.5 seconds,
        // through the timer.
        showDensifyApplied(2500);
    } else {
        densifyButton_->setText(core::Lang::s("apply_densify"));
        // Catches up with a density that was reported during the run and only stored then.
        setMeshDensity(densityLevel_, meanEdge_, 0);
    }
}

// Shows the success look on the densify button for the given time. The badge and warning are
// hidden meanwhile, and showingApplied_ keeps setMeshDensity from bringing them back before the
// time is up.
void ImportTool::showDensifyApplied(int milliseconds)
{
    showingApplied_ = true;
    densifyButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #4ade80,stop:1 #22c55e);color:white;"
        "border:1.5px solid #15803d;border-radius:6px;font-weight:700;font-size:13px;padding:6px 10px;min-height:30px;}"
        "QPushButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #22c55e,stop:1 #16a34a);}"));
    densifyButton_->setText(core::Lang::s("densify_applied"));
    densityBadge_->hide();
    lowDensityWarning_->hide();
    smoothing_->holdHint(milliseconds);
    // The timer is created at the first use and then kept, so its timeout is connected once
    // however often densify succeeds.
    if (!appliedTimer_) {
        appliedTimer_ = new QTimer(this);
        appliedTimer_->setSingleShot(true);
        connect(appliedTimer_, &QTimer::timeout, this, [this]() {
            // The flag is cleared before the redraw, because setMeshDensity returns early as long
            // as it is set.
            showingApplied_ = false;
            densifyButton_->setText(core::Lang::s("apply_densify"));
            setMeshDensity(densityLevel_, meanEdge_, 0);
        });
    }
    // Starting a timer that is already running begins its time anew, so a second success gets the
    // full display time.
    appliedTimer_->start(milliseconds);
}

void ImportTool::setImportControlsEnabled(bool enabled)
{
    openButton_->setEnabled(enabled);
    fillHolesButton_->setEnabled(enabled);
    // Manual cleanup is switched off before it is disabled. The toggled handler then closes its
    // box and tells the listeners that the mode has ended; enabling the controls later does not
    // switch it on again.
    if (!enabled && manualCleanup_->isChecked()) {
        manualCleanup_->setChecked(false);
    }
    manualCleanup_->setEnabled(enabled);
}

// Enters or leaves the hole filling preview. The other import controls are locked while it is
// active, and it starts with the status line alone; the counter and buttons follow through
// setFillHolesPreviewControlsVisible.
void ImportTool::setFillHolesPreviewMode(bool active)
{
    setImportControlsEnabled(!active);
    holeStatus_->setVisible(active);
    progressBar_->hide();
    previewControls_->hide();
}

// Composes the progress text: with a count it is the formatted "current of count" part, followed
// by " - " and the message if there is one. With a count of 0 or less the message stands alone. A
// negative current is shown as 0.
void ImportTool::setHoleFillProgress(int current, int count, const QString& message)
{
    QString text = message;
    if (count > 0) {
        text = core::Lang::s("import_hole_progress_fmt").arg(std::max(current, 0)).arg(count);
        if (!message.isEmpty()) {
            text += QStringLiteral(" - ") + message;
        }
    }
    // Both labels get the text, because the counter and the status line take turns being visible
    // and the one shown next must be up to date.
    holeCounter_->setText(text);
    holeStatus_->setText(text);
}

// Swaps the status line for the box with the counter and the buttons, or back, so the same
// progress text is not shown twice.
void ImportTool::setFillHolesPreviewControlsVisible(bool visible)
{
    previewControls_->setVisible(visible);
    holeStatus_->setVisible(!visible);
}

// Takes over the factor in use, the factor recognised for the scan, and its longest side at the
// factor in use. These three drive the info text, the marked unit, undo and the measured side
// calculation.
void ImportTool::setUnitScaleState(double appliedFactor, double detectedFactor, double longestEdge)
{
    appliedFactor_ = appliedFactor;
    detectedFactor_ = detectedFactor;
    longestEdge_ = longestEdge;
    updateUnitScaleDisplay();
    // A recognised factor other than 1 opens the unit box, so the user sees that the scan was
    // taken to be in another unit. The box is only opened here and not closed, which leaves the
    // user's own choice alone.
    if (detectedFactor != 1.0 && !unitToggle_->isChecked()) {
        unitToggle_->setChecked(true);
    }
}

void ImportTool::updateUnitScaleDisplay()
{
    QString info;
    if (longestEdge_ > 0.0) {
        info = core::Lang::s("import_unit_edge_fmt").arg(core::measure::formatLengthWithUnit(longestEdge_));
    }
    if (detectedFactor_ != 1.0) {
        // Four significant digits without trailing zeros: 25.4 stays 25.4 and 10 is written as 10.
        info +=
            QStringLiteral("\n") + core::Lang::s("import_unit_auto_fmt").arg(QString::number(detectedFactor_, 'g', 4));
    }
    unitInfo_->setText(info);
    // The four buttons are not an exclusive group, so each is set or cleared here. A typed factor
    // such as 8.5 matches none of them and leaves them all unmarked.
    for (QPushButton* button : unitButtons_) {
        const QSignalBlocker blocker(button);
        // The small tolerance absorbs floating-point rounding, so a factor that was calculated
        // still marks its unit.
        button->setChecked(std::abs(button->property("unitFactor").toDouble() - appliedFactor_) < 1e-9);
    }
    unitUndo_->setVisible(appliedFactor_ != 1.0);
    // The box follows the applied factor, so typing starts from the current value. Its signals are
    // blocked so that this is not reported as an entry by the user.
    const QSignalBlocker blocker(unitFactorBox_);
    unitFactorBox_->setValue(appliedFactor_);
    // Disabled under the same condition in which the click handler would do nothing.
    measuredSideApply_->setEnabled(longestEdge_ > 0.0);
}

// Starts the display of a new shell state. The percentage goes back to -1, meaning not known, so a
// new analysis does not begin with the last number of an earlier one.
void ImportTool::setShellAnalysisState(int state, int recommendation)
{
    shellState_ = state;
    shellRecommendation_ = recommendation;
    shellPercent_ = -1;
    refreshShellButton();
}

void ImportTool::setShellAnalysisProgress(int percent)
{
    // Progress counts only during an analysis, state 1. A late report that arrives after the
    // result is ignored and cannot disturb the button.
    if (shellState_ != 1) {
        return;
    }
    shellPercent_ = std::clamp(percent, 0, 100);
    refreshShellButton();
}

// Draws the shell button from the stored state: 0 is idle and 1 analysing, both grey and disabled;
// 2 is purple and 3 red, both ready to be clicked. An unknown state leaves the button as it was.
void ImportTool::refreshShellButton()
{
    if (!shellButton_) {
        return;
    }
    const QString grey = QStringLiteral("QPushButton{background:#cbd5e1;color:#64748b;border:none;border-radius:6px;"
                                        "font-weight:600;font-size:13px;padding:6px 10px;min-height:30px;}");
    const QString purple = shellStyle(QStringLiteral("#8b5cf6"), QStringLiteral("#7c3aed"), QStringLiteral("#9b6cff"),
                                      QStringLiteral("#8c4dfd"), QStringLiteral("#7c3aed"), QStringLiteral("#6d28d9"),
                                      QStringLiteral("600"));
    const QString red = shellStyle(QStringLiteral("#ef4444"), QStringLiteral("#b91c1c"), QStringLiteral("#f87171"),
                                   QStringLiteral("#dc2626"), QStringLiteral("#b91c1c"), QStringLiteral("#991b1b"),
                                   QStringLiteral("700"));
    switch (shellState_) {
    case 0:
        // Qt reads a single & in a button text as the mark of a shortcut letter and does not show
        // it. Doubling it makes the character visible.
        shellButton_->setText(
            core::Lang::s("import_shell_analyze_repair").replace(QLatin1Char('&'), QStringLiteral("&&")));
        shellButton_->setStyleSheet(grey);
        shellButton_->setEnabled(false);
        shellButton_->setToolTip(core::Lang::s("import_shell_idle_tooltip"));
        break;
    case 1:
        // Until the first progress report the text has no number; from then on it carries the
        // clamped percentage.
        shellButton_->setText(shellPercent_ < 0 ? core::Lang::s("import_shell_analyzing")
                                                : core::Lang::s("import_shell_analyzing_pct_fmt").arg(shellPercent_));
        shellButton_->setStyleSheet(grey);
        shellButton_->setEnabled(false);
        shellButton_->setToolTip(core::Lang::s("import_shell_loading_tooltip"));
        break;
    case 2:
        shellButton_->setText(
            core::Lang::s("import_shell_analyze_repair").replace(QLatin1Char('&'), QStringLiteral("&&")));
        shellButton_->setStyleSheet(purple);
        shellButton_->setEnabled(true);
        shellButton_->setToolTip(core::Lang::s("import_shell_clean_tooltip"));
        break;
    case 3:
        shellButton_->setStyleSheet(red);
        shellButton_->setEnabled(true);
        // Recommendation -2 has its own text and tooltip, for self-intersections. Of the others, 0
        // and 1 add a matching line to the general tooltip, and any other value adds an empty one.
        if (shellRecommendation_ == -2) {
            shellButton_->setText(core::Lang::s("import_shell_self_intersection_btn"));
            shellButton_->setToolTip(core::Lang::s("import_shell_self_intersection_tooltip"));
        } else {
            shellButton_->setText(core::Lang::s("import_shell_error_btn"));
            const QString line = shellRecommendation_ == 0   ? core::Lang::s("import_shell_recommend_a")
                                 : shellRecommendation_ == 1 ? core::Lang::s("import_shell_recommend_b")
                                                             : QString();
            shellButton_->setToolTip(core::Lang::s("import_shell_dirty_tooltip_fmt").arg(line));
        }
        break;
    default:
        break;
    }
}

// Shows or updates the upload line. The same clamped percentage goes into the text and the bar, so
// the two cannot disagree.
void ImportTool::showUploadProgress(const QString& fileName, int percent)
{
    const int shown = std::clamp(percent, 0, 100);
    uploadStatus_->setText(core::Lang::s("import_upload_progress").arg(fileName).arg(shown));
    uploadBar_->setValue(shown);
    uploadStatus_->show();
    uploadBar_->show();
    holdUploadLineRoom();
}

// Replaces the progress by the outcome: stored, failed, or failed with a reason when one is given.
// The bar goes, while the text stays visible so that it can still be read later.
void ImportTool::showUploadFinished(const QString& fileName, bool stored, const QString& reason)
{
    uploadBar_->hide();
    if (stored) {
        uploadStatus_->setText(core::Lang::s("import_upload_done").arg(fileName));
    } else if (reason.isEmpty()) {
        uploadStatus_->setText(core::Lang::s("import_upload_failed_plain").arg(fileName));
    } else {
        uploadStatus_->setText(core::Lang::s("import_upload_failed").arg(fileName, reason));
    }
    uploadStatus_->show();
    holdUploadLineRoom();
}

void ImportTool::holdUploadLineRoom()
{
    // The upload runs on its own after a load, while the person may already aim at the
    // controls below: once the line has appeared it keeps its room, the bar's too when it
    // hides, and its text only ever grows it (two lines are held from the start).
    QSizePolicy barPolicy = uploadBar_->sizePolicy();
    // A widget that retains its size keeps its place in the layout when hidden. That way the
    // controls below do not jump up when showUploadFinished hides the bar.
    barPolicy.setRetainSizeWhenHidden(true);
    uploadBar_->setSizePolicy(barPolicy);
    // The wrapped height depends on the width, so the scroll area's visible width stands in when
    // the label has none.
    const int width = uploadStatus_->width() > 0 ? uploadStatus_->width() : scrollArea_->viewport()->width();
    // At least two lines are reserved, even for a short text. This lower bound also applies if the
    // label reports no height for that width.
    const int needed = std::max(uploadStatus_->heightForWidth(width), 2 * uploadStatus_->fontMetrics().lineSpacing());
    // Comparing with the present minimum means the height can grow but not shrink: after a text
    // that needed three lines, a one-line text still keeps the room of three.
    uploadStatus_->setMinimumHeight(std::max(uploadStatus_->minimumHeight(), needed));
}

// An empty text clears and hides the line. setLoadProgress uses this at the start of a load.
void ImportTool::setImportMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

} // namespace fendral::ui
