#include "ui/panels/MoldTool.h"

#include "core/i18n/Lang.h"
#include "ui/components/BusyProgressBar.h"
#include "ui/components/LengthSpinBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

constexpr const char* kPageStyle =
    "QLabel { font-size: 14px; }QGroupBox { font-size: 14px; font-weight: 600; margin-top: 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; }"
    "QPushButton { font-size: 14px; min-height: 36px; padding: 6px 12px; }"
    "QComboBox { font-size: 14px; min-height: 30px; padding: 2px 6px; }"
    "QDoubleSpinBox, QSpinBox { font-size: 14px; min-height: 28px; }QCheckBox { font-size: 14px; }";
constexpr const char* kHeaderStyle = "text-align:left; font-weight:600;";
constexpr const char* kSideStyle = "QPushButton:checked { background:#c62828; color:#ffffff; font-weight:700; }";
constexpr const char* kGreyPill = "padding:7px; border-radius:5px; font-weight:600; background:#6c757d; color:#ffffff;";
constexpr const char* kAmberPill =
    "padding:7px; border-radius:5px; font-weight:700; background:#e0a800; color:#212121;";
constexpr const char* kGreenPill =
    "padding:7px; border-radius:5px; font-weight:700; background:#2e7d32; color:#ffffff;";
constexpr const char* kProgressStyle =
    "QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
    "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}";

QWidget* section(QWidget* parent, QVBoxLayout*& layout)
{
    auto* widget = new QWidget(parent);
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(8);
    return widget;
}

QLabel* wrapped(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    label->setWordWrap(true);
    return label;
}

LengthSpinBox* lengthBox(QWidget* parent, double low, double high, double step, double value)
{
    auto* box = new LengthSpinBox(parent);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

void tagged(QWidget* widget, const char* objectName, const char* tutorialId)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setProperty("tutorialId", QLatin1String(tutorialId));
}

} // namespace

MoldTool::MoldTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
    refreshMode();
}

QPushButton* MoldTool::sectionHeader(const char* key, bool checked)
{
    auto* header = new QPushButton(this);
    header->setCheckable(true);
    header->setChecked(checked);
    header->setStyleSheet(QLatin1String(kHeaderStyle));
    refreshHeader(header, key);
    return header;
}

void MoldTool::refreshHeader(QPushButton* header, const char* key)
{
    header->setText(QString::fromUtf8(header->isChecked() ? "▼ " : "▶ ") + core::Lang::s(key));
}

void MoldTool::buildUi()
{
    setStyleSheet(QLatin1String(kPageStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    QLabel* subtitle = wrapped("ort_mold_subtitle", this);
    subtitle->setToolTip(core::Lang::s("ort_mold_subtitle_tip"));
    layout->addWidget(subtitle);

    buildAutomaticSection(layout);
    buildManualSection(layout);
    buildSideRowAndActions(layout);
    buildAdvancedSection(layout);
    buildPreviewAndComputingPanels(layout);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    layout->addStretch();
}

void MoldTool::buildAutomaticSection(QVBoxLayout* layout)
{
    autoHeader_ = sectionHeader("ort_mold_auto_header", true);
    layout->addWidget(autoHeader_);
    QVBoxLayout* autoLayout = nullptr;
    autoSection_ = section(this, autoLayout);
    trimHint_ = wrapped("ort_mold_trim_hint_afo", autoSection_);
    trimHint_->setToolTip(core::Lang::s("ort_mold_trim_hint_tip"));
    autoLayout->addWidget(trimHint_);
    afoTypeRow_ = new QWidget(autoSection_);
    auto* typeLayout = new QHBoxLayout(afoTypeRow_);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->addWidget(new QLabel(core::Lang::s("ort_mold_afo_type_label"), afoTypeRow_));
    afoType_ = new QComboBox(afoTypeRow_);
    afoType_->setObjectName(QStringLiteral("tutorial.mold.typeCombo"));
    afoType_->setToolTip(core::Lang::s("ort_mold_afo_type_tip"));
    afoType_->addItem(core::Lang::s("ort_mold_afo_type_solid"));
    afoType_->addItem(core::Lang::s("ort_mold_afo_type_pls"));
    typeLayout->addWidget(afoType_, 1);
    autoLayout->addWidget(afoTypeRow_);
    pick_ = new QPushButton(core::Lang::s("ort_mold_pick_landmarks"), autoSection_);
    tagged(pick_, "tutorial.mold.pickLandmarksButton", "tutorial.mold.pickRefButton");
    pick_->setToolTip(core::Lang::s("ort_mold_pick_landmarks_tip"));
    autoLayout->addWidget(pick_);
    points_ = new QLabel(core::Lang::s("ort_mold_no_points_yet"), autoSection_);
    points_->setAlignment(Qt::AlignCenter);
    points_->setStyleSheet(QLatin1String(kGreyPill));
    autoLayout->addWidget(points_);
    generate_ = new QPushButton(core::Lang::s("ort_mold_create_trimline"), autoSection_);
    tagged(generate_, "tutorial.mold.generateButton", "tutorial.mold.generateButton");
    generate_->setToolTip(core::Lang::s("ort_mold_create_trimline_tip"));
    generate_->setEnabled(false);
    autoLayout->addWidget(generate_);
    layout->addWidget(autoSection_);
}

void MoldTool::buildManualSection(QVBoxLayout* layout)
{
    manualHeader_ = sectionHeader("ort_mold_manual_header", false);
    layout->addWidget(manualHeader_);
    QVBoxLayout* manualLayout = nullptr;
    manualSection_ = section(this, manualLayout);
    manualLayout->addWidget(wrapped("ort_mold_manual_hint", manualSection_));
    activate_ = new QPushButton(core::Lang::s("ort_mold_activate_tool"), manualSection_);
    activate_->setToolTip(core::Lang::s("ort_mold_activate_tool_tip"));
    manualLayout->addWidget(activate_);
    layout->addWidget(manualSection_);
}

void MoldTool::buildSideRowAndActions(QVBoxLayout* layout)
{
    sideRow_ = new QWidget(this);
    tagged(sideRow_, "tutorial.mold.regionSideGroup", "tutorial.mold.otherSideCheck");
    sideRow_->setToolTip(core::Lang::s("ort_mold_raised_region_tip"));
    auto* sideLayout = new QHBoxLayout(sideRow_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(new QLabel(core::Lang::s("ort_mold_raised_region_label"), sideRow_));
    sideLayout->addSpacing(8);
    sideA_ = new QPushButton(core::Lang::s("ort_mold_side_a"), sideRow_);
    sideB_ = new QPushButton(core::Lang::s("ort_mold_side_b"), sideRow_);
    for (QPushButton* side : {sideA_, sideB_}) {
        side->setCheckable(true);
        side->setAutoExclusive(true);
        side->setMinimumWidth(72);
        side->setStyleSheet(QLatin1String(kSideStyle));
        sideLayout->addWidget(side);
    }
    sideA_->setChecked(true);
    sideLayout->addStretch();
    layout->addWidget(sideRow_);

    auto* actions = new QHBoxLayout();
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    clear_->setToolTip(core::Lang::s("ort_mold_clear_tip"));
    apply_ = new QPushButton(core::Lang::s("common_apply"), this);
    tagged(apply_, "tutorial.mold.applyButton", "tutorial.mold.applyButton");
    apply_->setToolTip(core::Lang::s("ort_mold_apply_tip"));
    apply_->setEnabled(false);
    actions->addWidget(clear_);
    actions->addWidget(apply_);
    layout->addLayout(actions);
}

void MoldTool::buildAdvancedSection(QVBoxLayout* layout)
{
    advancedHeader_ = sectionHeader("ort_mold_advanced_header", false);
    layout->addWidget(advancedHeader_);
    QVBoxLayout* advancedLayout = nullptr;
    advancedSection_ = section(this, advancedLayout);
    auto* params = new QGroupBox(core::Lang::s("ort_mold_params_group"), advancedSection_);
    auto* paramsForm = new QFormLayout(params);
    depth_ = lengthBox(params, 0.0, 50.0, 0.5, 5.0);
    depth_->setToolTip(core::Lang::s("ort_mold_depth_tip"));
    band_ = lengthBox(params, 0.0, 40.0, 0.5, 8.0);
    band_->setToolTip(core::Lang::s("ort_mold_band_tip"));
    smoothing_ = new QSpinBox(params);
    smoothing_->setRange(0, 30);
    smoothing_->setValue(8);
    smoothing_->setToolTip(core::Lang::s("ort_mold_smoothing_tip"));
    paramsForm->addRow(core::Lang::s("rp_depth"), depth_);
    paramsForm->addRow(core::Lang::s("ort_mold_band_label"), band_);
    paramsForm->addRow(core::Lang::s("smoothing"), smoothing_);
    advancedLayout->addWidget(params);

    auto* shape = new QGroupBox(core::Lang::s("ort_mold_leg_shape_group"), advancedSection_);
    legShape_ = shape;
    auto* shapeForm = new QFormLayout(shape);
    legOffset_ = new QDoubleSpinBox(shape);
    legOffset_->setRange(0.0, 40.0);
    legOffset_->setSingleStep(1.0);
    legOffset_->setValue(15.0);
    legOffset_->setSuffix(QStringLiteral(" %"));
    legOffset_->setToolTip(core::Lang::s("ort_mold_leg_offset_tip"));
    shapeForm->addRow(core::Lang::s("ort_mold_leg_offset"), legOffset_);
    struct LengthRow {
        const char* key;
        const char* tip;
        double low, high, value;
    };
    const std::array<LengthRow, 4> rows{{{"ort_mold_leg_front", "ort_mold_leg_front_tip", -60, 60, 0},
                                         {"ort_mold_leg_side", "ort_mold_leg_side_tip", 0, 90, 44},
                                         {"ort_mold_leg_back", "ort_mold_leg_back_tip", -60, 60, -38},
                                         {"ort_mold_leg_back_dip", "ort_mold_leg_back_dip_tip", 0, 40, 15}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        legLengths_[i] = lengthBox(shape, rows[i].low, rows[i].high, 1.0, rows[i].value);
        legLengths_[i]->setToolTip(core::Lang::s(rows[i].tip));
        shapeForm->addRow(core::Lang::s(rows[i].key), legLengths_[i]);
    }
    legSmooth_ = new QSpinBox(shape);
    legSmooth_->setRange(0, 20);
    legSmooth_->setValue(6);
    legSmooth_->setToolTip(core::Lang::s("ort_mold_leg_smooth_tip"));
    shapeForm->addRow(core::Lang::s("ort_mold_leg_smooth"), legSmooth_);
    shape->setVisible(false);
    advancedLayout->addWidget(shape);
    layout->addWidget(advancedSection_);
}

void MoldTool::buildPreviewAndComputingPanels(QVBoxLayout* layout)
{
    previewPanel_ = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewPanel_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(6);
    previewLayout->addWidget(wrapped("ort_mold_preview_panel_hint", previewPanel_));
    confirm_ = new QPushButton(core::Lang::s("confirm"), previewPanel_);
    tagged(confirm_, "tutorial.mold.confirmButton", "tutorial.mold.confirmButton");
    back_ = new QPushButton(core::Lang::s("ort_mold_back_to_drawing"), previewPanel_);
    previewLayout->addWidget(confirm_);
    previewLayout->addWidget(back_);
    layout->addWidget(previewPanel_);

    computingPanel_ = new QWidget(this);
    auto* computingLayout = new QVBoxLayout(computingPanel_);
    computingLayout->setContentsMargins(0, 0, 0, 0);
    computingLayout->setSpacing(6);
    computingLayout->addWidget(wrapped("ort_mold_computing", computingPanel_));
    progress_ = new BusyProgressBar(computingPanel_);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setStyleSheet(QLatin1String(kProgressStyle));
    computingLayout->addWidget(progress_);
    layout->addWidget(computingPanel_);
}

void MoldTool::connectSignals()
{
    connect(autoHeader_, &QPushButton::toggled, this, [this](bool checked) {
        if (checked && manualHeader_->isChecked()) {
            manualHeader_->setChecked(false);
        }
        refreshHeader(autoHeader_, "ort_mold_auto_header");
        refreshMode();
    });
    connect(manualHeader_, &QPushButton::toggled, this, [this](bool checked) {
        if (checked && autoHeader_->isChecked()) {
            autoHeader_->setChecked(false);
        }
        refreshHeader(manualHeader_, "ort_mold_manual_header");
        refreshMode();
    });
    connect(advancedHeader_, &QPushButton::toggled, this, [this](bool) {
        refreshHeader(advancedHeader_, "ort_mold_advanced_header");
        refreshMode();
    });
    connect(activate_, &QPushButton::clicked, this, [this]() { emit activateRequested(); });
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applyRequested(); });
    connect(clear_, &QPushButton::clicked, this, [this]() { confirmClear(); });
    connect(sideB_, &QPushButton::toggled, this, [this](bool checked) { emit regionSideToggled(checked); });
    connect(confirm_, &QPushButton::clicked, this, [this]() { emit confirmRequested(); });
    connect(back_, &QPushButton::clicked, this, [this]() { emit backToSplineRequested(); });
    connect(afoType_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { emit trimTypeChanged(index); });
    connect(pick_, &QPushButton::clicked, this, [this]() { emit trimPickRefRequested(); });
    connect(generate_, &QPushButton::clicked, this, [this]() { emit trimGenerateRequested(); });
    for (QDoubleSpinBox* box : {static_cast<QDoubleSpinBox*>(depth_), static_cast<QDoubleSpinBox*>(band_)}) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double) { emitParams(); });
    }
    connect(smoothing_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { emitParams(); });
    connect(legOffset_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double) { emitTrimParams(); });
    for (LengthSpinBox* box : legLengths_) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double) { emitTrimParams(); });
    }
    connect(legSmooth_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) { emitTrimParams(); });
}

void MoldTool::confirmClear()
{
    if (QMessageBox::question(window(), core::Lang::s("common_clear"), core::Lang::s("ort_mold_clear_confirm"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
        emit clearRequested();
    }
}

void MoldTool::emitParams()
{
    emit paramsChanged(depth_->value(), band_->value(), smoothing_->value());
}

void MoldTool::emitTrimParams()
{
    QList<double> values{legOffset_->value()};
    for (LengthSpinBox* box : legLengths_) {
        values.append(box->value());
    }
    values.append(static_cast<double>(legSmooth_->value()));
    emit trimParamsChanged(values);
}

void MoldTool::refreshMode()
{
    const bool editing = !busy_ && !previewControlsVisible_;
    const bool preview = !busy_ && previewControlsVisible_;
    for (QWidget* widget : {static_cast<QWidget*>(autoHeader_), static_cast<QWidget*>(manualHeader_),
                            static_cast<QWidget*>(advancedHeader_), sideRow_, static_cast<QWidget*>(clear_),
                            static_cast<QWidget*>(apply_)}) {
        widget->setVisible(editing);
    }
    autoSection_->setVisible(editing && autoHeader_->isChecked());
    manualSection_->setVisible(editing && manualHeader_->isChecked());
    advancedSection_->setVisible(editing && advancedHeader_->isChecked());
    previewPanel_->setVisible(preview);
    computingPanel_->setVisible(busy_);
}

void MoldTool::setBusy(bool busy, const QString& text)
{
    busy_ = busy;
    if (busy) {
        progress_->setRange(0, 0);
    } else if (!text.isEmpty()) {
        status_->setText(text);
    }
    refreshMode();
}

void MoldTool::setApplyEnabled(bool enabled)
{
    apply_->setEnabled(enabled);
}

void MoldTool::setPreviewControlsVisible(bool visible)
{
    previewControlsVisible_ = visible;
    refreshMode();
}

void MoldTool::setTrimLineKind(int legMode)
{
    legMode_ = legMode;
    const bool leg = legMode == 1;
    afoTypeRow_->setVisible(!leg);
    legShape_->setVisible(leg);
    trimHint_->setText(core::Lang::s(leg ? "ort_mold_trim_hint_leg" : "ort_mold_trim_hint_afo"));
    pick_->setText(core::Lang::s(leg ? "leg_lines_pick_ref" : "ort_mold_pick_landmarks"));
}

void MoldTool::setTrimLineReady(const QString& status, int picked, int required, bool canGenerate)
{
    status_->setText(status);
    generate_->setEnabled(canGenerate);
    if (required <= 0) {
        points_->setText(core::Lang::s("ort_mold_no_points_yet"));
        points_->setStyleSheet(QLatin1String(kGreyPill));
    } else if (picked < required) {
        points_->setText(core::Lang::s("ort_mold_points_picked").arg(std::max(picked, 0)).arg(required));
        points_->setStyleSheet(QLatin1String(picked > 0 ? kAmberPill : kGreyPill));
    } else {
        points_->setText(core::Lang::s("ort_mold_points_picked_ready").arg(picked).arg(required));
        points_->setStyleSheet(QLatin1String(kGreenPill));
    }
}

} // namespace fendral::ui
