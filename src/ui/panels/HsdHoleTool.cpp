#include "ui/panels/HsdHoleTool.h"

#include "core/i18n/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/SectionToggle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

void selectItemWithData(QComboBox* box, int data)
{
    const int index = box->findData(data);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

HsdHoleTool::HsdHoleTool(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
    connectControls();
}

void HsdHoleTool::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    regionToggle_ = new QPushButton(core::Lang::s("hsd_hole_region_draw"), this);
    regionToggle_->setCheckable(true);
    regionToggle_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.region"));
    layout->addWidget(regionToggle_);

    regionPanel_ = new QWidget(this);
    auto* regionLayout = new QVBoxLayout(regionPanel_);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    regionLayout->setSpacing(6);
    finishRegion_ = new QPushButton(core::Lang::s("hsd_hole_region_finish"), regionPanel_);
    finishRegion_->setEnabled(false);
    regionLayout->addWidget(finishRegion_);
    regionList_ = new QListWidget(regionPanel_);
    regionList_->setMaximumHeight(96);
    regionList_->setToolTip(core::Lang::s("hsd_hole_region_list_tip"));
    regionLayout->addWidget(regionList_);
    auto* regionButtons = new QHBoxLayout();
    regionButtons->setContentsMargins(0, 0, 0, 0);
    edit_ = new QPushButton(core::Lang::s("hsd_hole_region_edit"), regionPanel_);
    edit_->setEnabled(false);
    delete_ = new QPushButton(core::Lang::s("hsd_hole_region_delete"), regionPanel_);
    delete_->setEnabled(false);
    regionButtons->addWidget(edit_);
    regionButtons->addWidget(delete_);
    regionLayout->addLayout(regionButtons);
    regionPanel_->setVisible(false);
    layout->addWidget(regionPanel_);

    generate_ = new QPushButton(core::Lang::s("hsd_hole_generate"), this);
    generate_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.generate"));
    layout->addWidget(generate_);
    apply_ = new QPushButton(core::Lang::s("common_apply"), this);
    apply_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.hole.apply"));
    layout->addWidget(apply_);
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    layout->addWidget(clear_);
    cancel_ = new QPushButton(core::Lang::s("common_cancel"), this);
    cancel_->setVisible(false);
    layout->addWidget(cancel_);

    status_ = new QLabel(readyText(), this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    advancedToggle_ = makeSectionToggle(this, core::Lang::s("common_advanced_toggle"));
    advancedToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    layout->addWidget(advancedToggle_);

    advanced_ = new QWidget(this);
    auto* form = new QFormLayout(advanced_);
    form->setContentsMargins(0, 0, 0, 0);
    minRadius_ = makeLengthSpinBox(advanced_, 0.1, 20.0, 0.1, 1, 1.0);
    maxRadius_ = makeLengthSpinBox(advanced_, 0.1, 30.0, 0.1, 1, 2.0);
    minRadius_->setMaximum(maxRadius_->value());
    maxRadius_->setMinimum(minRadius_->value());
    falloff_ = makeLengthSpinBox(advanced_, 1.0, 300.0, 1.0, 1, 28.0);
    bridgeGap_ = makeLengthSpinBox(advanced_, 0.1, 20.0, 0.1, 1, 2.0);
    borderOffset_ = makeLengthSpinBox(advanced_, 0.0, 50.0, 0.5, 1, 4.0);
    shape_ = new QComboBox(advanced_);
    shape_->addItem(core::Lang::s("hsd_hole_shape_circle"), 1);
    shape_->addItem(core::Lang::s("hsd_hole_shape_square"), 4);
    shape_->addItem(core::Lang::s("hsd_hole_shape_hexagon"), 6);
    pattern_ = new QComboBox(advanced_);
    pattern_->addItem(core::Lang::s("hsd_hole_pattern_lattice"), 0);
    pattern_->addItem(core::Lang::s("hsd_hole_pattern_spiral"), 1);
    form->addRow(core::Lang::s("hsd_hole_min_radius"), minRadius_);
    form->addRow(core::Lang::s("hsd_hole_max_radius"), maxRadius_);
    form->addRow(core::Lang::s("hsd_hole_falloff"), falloff_);
    form->addRow(core::Lang::s("hsd_hole_bridge_gap"), bridgeGap_);
    form->addRow(core::Lang::s("hsd_hole_border"), borderOffset_);
    form->addRow(core::Lang::s("hsd_hole_shape"), shape_);
    form->addRow(core::Lang::s("hsd_hole_pattern"), pattern_);
    advanced_->setVisible(false);
    layout->addWidget(advanced_);
    layout->addStretch();
}

void HsdHoleTool::connectControls()
{
    connect(advancedToggle_, &QToolButton::toggled, this, [this](bool on) {
        advanced_->setVisible(on);
        advancedToggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(minRadius_, &QDoubleSpinBox::valueChanged, this, [this](double mm) { maxRadius_->setMinimum(mm); });
    connect(maxRadius_, &QDoubleSpinBox::valueChanged, this, [this](double mm) { minRadius_->setMaximum(mm); });

    connect(regionToggle_, &QPushButton::toggled, this, [this](bool on) {
        regionToggle_->setText(core::Lang::s(on ? "hsd_hole_region_drawing" : "hsd_hole_region_draw"));
        if (!on)
            finishRegion_->setEnabled(false);
        updateRegionPanelVisibility();
        emit regionModeToggled(on);
    });
    connect(finishRegion_, &QPushButton::clicked, this, &HsdHoleTool::regionFinishRequested);
    connect(regionList_, &QListWidget::currentRowChanged, this, [this](int) { updateRegionButtons(); });
    const auto editCurrent = [this]() {
        const int row = regionList_->currentRow();
        if (row >= 0)
            emit regionEditRequested(row);
    };
    connect(edit_, &QPushButton::clicked, this, editCurrent);
    connect(regionList_, &QListWidget::itemDoubleClicked, this, editCurrent);
    connect(delete_, &QPushButton::clicked, this, [this]() {
        const int row = regionList_->currentRow();
        if (row >= 0)
            emit regionDeleteRequested(row);
    });

    connect(generate_, &QPushButton::clicked, this, &HsdHoleTool::emitGenerate);
    connect(apply_, &QPushButton::clicked, this, &HsdHoleTool::applyRequested);
    connect(clear_, &QPushButton::clicked, this, &HsdHoleTool::clearRequested);
    connect(cancel_, &QPushButton::clicked, this, [this]() {
        cancel_->setEnabled(false);
        emit cancelRequested();
    });
}

void HsdHoleTool::emitGenerate()
{
    const int shapeSides = shape_ ? shape_->currentData().toInt() : 1;
    const int patternMode = pattern_ ? pattern_->currentData().toInt() : 0;
    emit generateRequested(minRadius_->value(), maxRadius_->value(), falloff_->value(), bridgeGap_->value(),
                           borderOffset_->value(), shapeSides, patternMode);
}

void HsdHoleTool::setBusy(bool busy)
{
    for (QPushButton* button : {generate_, apply_, clear_})
        button->setEnabled(!busy);
}

void HsdHoleTool::setCutRunning(bool running)
{
    cancel_->setVisible(running);
    cancel_->setEnabled(running);
}

void HsdHoleTool::resetDefaults()
{
    const QSignalBlocker quietMin(minRadius_);
    const QSignalBlocker quietMax(maxRadius_);
    // Open both radius limits first, so the new pair is never clamped by the old one.
    minRadius_->setMaximum(20.0);
    maxRadius_->setMinimum(0.1);
    minRadius_->setValue(0.7);
    maxRadius_->setValue(1.7);
    minRadius_->setMaximum(maxRadius_->value());
    maxRadius_->setMinimum(minRadius_->value());
    falloff_->setValue(25.0);
    bridgeGap_->setValue(0.8);
    borderOffset_->setValue(7.5);
    selectItemWithData(shape_, 1);
    selectItemWithData(pattern_, 1);
}

void HsdHoleTool::setRegionList(int count, int editingIndex)
{
    const int remembered = regionList_->currentRow();
    {
        const QSignalBlocker quiet(regionList_);
        regionList_->clear();
        for (int i = 0; i < count; ++i) {
            QString text = QStringLiteral("%1 %2").arg(core::Lang::s("hsd_hole_region_item")).arg(i + 1);
            if (i == editingIndex)
                text += QStringLiteral(" — %1").arg(core::Lang::s("hsd_hole_region_editing"));
            regionList_->addItem(text);
        }
        int current = -1;
        if (editingIndex >= 0 && editingIndex < count)
            current = editingIndex;
        else if (remembered >= 0 && remembered < count)
            current = remembered;
        regionList_->setCurrentRow(current);
    }
    updateRegionButtons();
}

void HsdHoleTool::setRegionLoopState(bool closed)
{
    finishRegion_->setEnabled(closed && regionToggle_->isChecked());
    status_->setText(core::Lang::s(closed ? "hsd_hole_status_region_closed" : "hsd_hole_status_region_draw"));
}

void HsdHoleTool::setStatusText(const QString& text)
{
    status_->setText(text);
}

void HsdHoleTool::setReadyTextKey(const char* key)
{
    const bool showingReady = status_->text() == readyText();
    readyTextKey_ = key;
    if (showingReady)
        status_->setText(readyText());
}

QString HsdHoleTool::readyText() const
{
    return core::Lang::s(readyTextKey_);
}

void HsdHoleTool::updateRegionButtons()
{
    const bool hasCurrent = regionList_->currentRow() >= 0;
    edit_->setEnabled(hasCurrent);
    delete_->setEnabled(hasCurrent);
    updateRegionPanelVisibility();
}

void HsdHoleTool::updateRegionPanelVisibility()
{
    regionPanel_->setVisible(regionToggle_->isChecked() || regionList_->count() > 0);
}

} // namespace fendral::ui
