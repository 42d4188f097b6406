/*
 * Builds the strap slot page and turns widget changes into signals, while answers come back
 * through setters such as addSlotItem and updateSlotItem. A user edit goes from a box or the
 * slider to slotEditRequested with the current row. Selecting a row just emits activeSlotChanged,
 * and the boxes keep their old values until updateSlotItem is called for that row. Values written
 * by updateSlotItem must not be taken for user edits, so it blocks signals and sets syncingSlot_,
 * which the edit paths check. The constructor builds the widgets before connecting them, so their
 * start values emit nothing.
 */
#include "ui/panels/StrapSlotTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "ui/Theme.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/panels/ToolPageStatus.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

// Item data roles that keep a row's length and width in millimetres beside its text, so the text
// can be formatted again after a unit change without parsing it.
constexpr int kLengthRole = Qt::UserRole + 41;
constexpr int kWidthRole = Qt::UserRole + 42;

// The first selector matches by object name, so it has no effect unless buildUi gives the
// container the same name.
const char* const kModeStyle =
    "QWidget#strapSlotModeContainer { background-color: #e2e8f0; border: 1px solid #cbd5e1; border-radius: 12px; }"
    "QTabBar::tab { color: #475569; font-size: 12px; font-weight: 600; min-height: 32px; padding: 0 12px;    "
    "margin: 0; border: none; background: transparent; border-radius: 10px; }"
    "QTabBar::tab:hover:!selected { color: #1e293b; background: rgba(255, 255, 255, 0.45); }"
    "QTabBar::tab:selected { color: #0f172a; background: #ffffff; }";

QPushButton* makeButton(QWidget* parent, const char* key, const char* tooltipKey, const QString& style,
                        bool checkable = false)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(core::Lang::s(tooltipKey));
    button->setCheckable(checkable);
    return button;
}

LengthSpinBox* makeLengthBox(QWidget* parent, double minimum, double maximum, double value, const char* tooltipKey)
{
    auto* box = new LengthSpinBox(parent);
    box->setUnitAware(true);
    box->setMetricDecimals(1);
    box->setMetricStep(0.5);
    // The range goes in before the value, because a spin box clamps what it holds to the range in
    // force. With 10 to 50 set first, a start value of 25 stays 25.
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setRangeTooltipKey(tooltipKey);
    return box;
}

QString slotText(int row, double lengthMm, double widthMm)
{
    // Rows count from 0 and labels from 1, so row 0 reads as slot 1. The two lengths go through
    // one arg call, which fills both places at once, so nothing in the first text can be taken for
    // the marker of the second.
    return core::Lang::s("strap_slot_slot_label_fmt")
        .arg(row + 1)
        .arg(core::measure::formatLengthFixed(lengthMm), core::measure::formatLengthFixed(widthMm));
}

} // namespace

StrapSlotTool::StrapSlotTool(QWidget* parent)
    : QWidget(parent)
{
    buildUi();
    connectSignals();
    // The list is still empty here, so this gives the group its title with a count of 0 and shows
    // the empty hint.
    refreshListState();
}

void StrapSlotTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);
    auto* subtitle = new QLabel(core::Lang::s("splint_tool_subtitle_strap_slot"), this);
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    auto* step1 = new QLabel(core::Lang::s("ort_splint_strap_step1_place"), this);
    Theme::styleSectionLabel(step1, false);
    layout->addWidget(step1);

    auto* modeContainer = new QWidget(this);
    modeContainer->setObjectName(QStringLiteral("strapSlotModeContainer"));
    modeContainer->setStyleSheet(QString::fromLatin1(kModeStyle));
    modeContainer->setToolTip(core::Lang::s("strap_slot_mode_tooltip"));
    auto* modeLayout = new QHBoxLayout(modeContainer);
    modeLayout->setContentsMargins(2, 2, 2, 2);
    modeLayout->setSpacing(0);
    modes_ = new QTabBar(modeContainer);
    modes_->setDrawBase(false);
    modes_->setExpanding(true);
    modes_->setUsesScrollButtons(false);
    modes_->setCursor(Qt::PointingHandCursor);
    // The tab order carries meaning: index 0 is cut and index 1 is add. The handlers in
    // connectSignals compare with 1, so moving or inserting a tab changes what modeChanged and
    // applyRequested report.
    modes_->addTab(core::Lang::s("strap_slot_mode_cut_tab"));
    modes_->addTab(core::Lang::s("strap_slot_mode_add_tab"));
    modeLayout->addWidget(modes_);
    layout->addWidget(modeContainer);
    warning_ = new QLabel(core::Lang::s("strap_slot_add_mode_warning"), this);
    warning_->setWordWrap(true);
    warning_->setStyleSheet(QStringLiteral("QLabel { color: #b45309; background: #fffbeb; border: 1px solid #fcd34d;  "
                                           "       border-radius: 8px; padding: 6px 8px; font-size: 12px; }"));
    // Matches the cut tab, which is current at the start; the tab handler takes over from there.
    warning_->hide();
    layout->addWidget(warning_);

    placement_ = new QGroupBox(this);
    placement_->setStyleSheet(Theme::groupBoxStyle());
    auto* placementLayout = new QVBoxLayout(placement_);
    placementLayout->setContentsMargins(4, 8, 4, 4);
    placementLayout->setSpacing(8);
    addSlot_ = makeButton(placement_, "strap_slot_add_btn", "strap_slot_add_tooltip", Theme::toggleButtonStyle(), true);
    placementLayout->addWidget(addSlot_);
    editMode_ = makeButton(placement_, "strap_slot_edit_mode_btn", "strap_slot_edit_mode_tooltip",
                           Theme::toggleButtonStyle(), true);
    placementLayout->addWidget(editMode_);
    auto* listHolder = new QWidget(placement_);
    auto* stack = new QStackedLayout(listHolder);
    // StackAll keeps both widgets visible at once, with the hint, added first, lying on top of the
    // list.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(core::Lang::s("strap_slot_list_empty"), listHolder);
    empty_->setStyleSheet(Theme::emptyStateLabelStyle());
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // The hint covers the list, so it has to let mouse events through for the list to receive
    // them.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    list_ = new QListWidget(listHolder);
    list_->setMinimumHeight(80);
    list_->setStyleSheet(Theme::listWidgetStyle());
    stack->addWidget(empty_);
    stack->addWidget(list_);
    placementLayout->addWidget(listHolder);
    remove_ =
        makeButton(placement_, "strap_slot_remove_btn", "strap_slot_remove_tooltip", Theme::secondaryButtonStyle());
    placementLayout->addWidget(remove_);
    clearAll_ = makeButton(placement_, "strap_slot_clear_all_btn", "strap_slot_clear_all_tooltip",
                           Theme::destructiveButtonStyle());
    placementLayout->addWidget(clearAll_);
    layout->addWidget(placement_);

    advanced_ = new QToolButton(this);
    advanced_->setText(core::Lang::s("common_advanced_toggle"));
    advanced_->setCheckable(true);
    advanced_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_->setArrowType(Qt::RightArrow);
    advanced_->setAutoRaise(true);
    advanced_->setCursor(Qt::PointingHandCursor);
    advanced_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    layout->addWidget(advanced_);
    parameters_ = new QGroupBox(core::Lang::s("strap_slot_params_group"), this);
    parameters_->setStyleSheet(Theme::groupBoxStyle());
    auto* parameterLayout = new QVBoxLayout(parameters_);
    parameterLayout->setContentsMargins(4, 8, 4, 4);
    parameterLayout->setSpacing(8);
    const auto caption = [this, parameterLayout](const char* key) {
        auto* label = new QLabel(core::Lang::s(key), parameters_);
        label->setWordWrap(true);
        parameterLayout->addWidget(label);
    };
    caption("strap_slot_length_label");
    // The limits of these boxes hold for values set in code as well as typed ones: a length of 60
    // would be held as 50.
    length_ = makeLengthBox(parameters_, 10.0, 50.0, 25.0, "strap_slot_length_tooltip_fmt");
    parameterLayout->addWidget(length_);
    caption("strap_slot_width_label");
    width_ = makeLengthBox(parameters_, 2.0, 10.0, 4.0, "strap_slot_width_tooltip_fmt");
    parameterLayout->addWidget(width_);
    caption("strap_slot_extrusion_label");
    extrusion_ = makeLengthBox(parameters_, 10.0, 25.0, 15.0, "strap_slot_extrusion_tooltip_fmt");
    parameterLayout->addWidget(extrusion_);
    rotationLabel_ = new QLabel(core::Lang::s("strap_slot_rotation_label_fmt").arg(0), parameters_);
    rotationLabel_->setWordWrap(true);
    parameterLayout->addWidget(rotationLabel_);
    rotation_ = new QSlider(Qt::Horizontal, parameters_);
    // The slider holds whole degrees, which is why updateSlotItem rounds the angle it is given.
    rotation_->setRange(-180, 180);
    rotation_->setValue(0);
    rotation_->setToolTip(core::Lang::s("strap_slot_rotation_tooltip"));
    parameterLayout->addWidget(rotation_);
    // Agrees with the unchecked advanced button and its right arrow. The toggled handler then
    // changes visibility and arrow together.
    parameters_->hide();
    layout->addWidget(parameters_);

    auto* step2 = new QLabel(core::Lang::s("ort_splint_step2_apply"), this);
    Theme::styleSectionLabel(step2, false);
    layout->addWidget(step2);
    apply_ = new QPushButton(core::Lang::s("strap_slot_apply_btn"), this);
    apply_->setStyleSheet(Theme::primaryButtonStyle());
    apply_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(apply_);
    status_ = new QLabel(core::Lang::s("strap_slot_status_fmt").arg(0), this);
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->hide();
    layout->addWidget(progress_);
    layout->addStretch(1);
}

void StrapSlotTool::connectSignals()
{
    connect(addSlot_, &QPushButton::clicked, this, [this]() { emit pickSlotRequested(); });
    // toggled fires on setChecked too, not just on a click, which is why setEditMode blocks the
    // button's signals.
    connect(editMode_, &QPushButton::toggled, this, [this](bool on) { emit editModeToggled(on); });
    // This also fires for changes made in code, such as addSlotItem selecting its new row. A row
    // of -1 means that no slot is current.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { emit activeSlotChanged(row); });
    connect(modes_, &QTabBar::currentChanged, this, [this](int index) {
        warning_->setVisible(index == 1);
        emit modeChanged(index == 1);
    });
    // The mode is read from the tabs at the click, so it is right even if modeChanged was never
    // emitted because the page stayed on its first tab.
    connect(apply_, &QPushButton::clicked, this, [this]() { emit applyRequested(modes_->currentIndex() == 1); });
    connect(remove_, &QPushButton::clicked, this, [this]() {
        // The handler answers with its renumbered list; removing the row here would leave
        // rows and slot indices apart whenever it refuses or reorders.
        const int row = list_->currentRow();
        if (row >= 0) {
            emit slotRemoveRequested(row);
        }
    });
    connect(clearAll_, &QPushButton::clicked, this, [this]() {
        // The question is asked when there are rows to lose, with No as the default button. With
        // an empty list the condition stops at the count and the request goes out at once. Any
        // answer other than Yes leaves everything as it was.
        if (list_->count() > 0 &&
            QMessageBox::question(window(), core::Lang::s("common_clear_all_confirm_title"),
                                  core::Lang::s("strap_slot_clear_all_confirm_msg"), QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        // The signal goes out before the rows go, so a directly connected receiver still finds
        // them. The page then empties its list without waiting for an answer.
        emit clearAllRequested();
        clearSlotList();
    });
    connect(advanced_, &QToolButton::toggled, this, [this](bool on) {
        parameters_->setVisible(on);
        advanced_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    for (LengthSpinBox* box : {length_, width_, extrusion_}) {
        connect(box, qOverload<double>(&LengthSpinBox::valueChanged), this, [this](double) {
            // Without a current row there is no slot to edit or relabel, and a value being written
            // by updateSlotItem is not an edit.
            if (syncingSlot_ || list_->currentRow() < 0) {
                return;
            }
            emitSlotEdit();
            // The current row is asked for again because a directly connected receiver may have
            // changed the list during the emit. If no row is left it is -1, and relabelRow does
            // nothing.
            relabelRow(list_->currentRow(), length_->value(), width_->value());
        });
    }
    connect(rotation_, &QSlider::valueChanged, this, [this](int value) {
        // The caption follows the slider even when no slot is selected; emitSlotEdit makes its own
        // check. The row needs no new text, since it shows no angle.
        rotationLabel_->setText(core::Lang::s("strap_slot_rotation_label_fmt").arg(value));
        emitSlotEdit();
    });
    // Rebuilds the row texts from the stored millimetres, so switching units back and forth adds
    // no rounding error.
    connect(core::measure::UnitNotifier::instance(), &core::measure::UnitNotifier::unitChanged, this,
            [this](const QString&) {
                for (int row = 0; row < list_->count(); ++row) {
                    QListWidgetItem* item = list_->item(row);
                    item->setText(slotText(row, item->data(kLengthRole).toDouble(), item->data(kWidthRole).toDouble()));
                }
            });
}

// Sends all four values and not just the changed one. With the others at their start values,
// changing the width of row 2 from 4 to 5 emits 2, 25, 5, 15, 0.
void StrapSlotTool::emitSlotEdit()
{
    if (syncingSlot_ || list_->currentRow() < 0) {
        return;
    }
    emit slotEditRequested(list_->currentRow(), length_->value(), width_->value(), extrusion_->value(),
                           rotation_->value());
}

void StrapSlotTool::relabelRow(int row, double lengthMm, double widthMm)
{
    QListWidgetItem* item = list_->item(row);
    // item() returns null for a row outside the list, -1 included.
    if (!item) {
        return;
    }
    item->setText(slotText(row, lengthMm, widthMm));
    // Text and stored lengths must change together, or the next unit change would bring the old
    // numbers back.
    item->setData(kLengthRole, lengthMm);
    item->setData(kWidthRole, widthMm);
}

// Has to follow each change in the number of rows, because no signal of the list is connected to
// it.
void StrapSlotTool::refreshListState()
{
    placement_->setTitle(core::Lang::s("strap_slot_placement_group_fmt").arg(list_->count()));
    empty_->setVisible(list_->count() == 0);
}

// The centre coordinates are accepted but not used by the page. slotIndex numbers the label while
// the row goes to the end, so slots must be added in index order: with two rows present the next
// index is 2, shown as slot 3.
void StrapSlotTool::addSlotItem(int slotIndex, double, double, double, double lengthMm, double widthMm)
{
    auto* item = new QListWidgetItem(slotText(slotIndex, lengthMm, widthMm));
    item->setData(kLengthRole, lengthMm);
    item->setData(kWidthRole, widthMm);
    list_->addItem(item);
    // Selecting the new row emits activeSlotChanged. The boxes are not filled here; that takes a
    // call to updateSlotItem.
    list_->setCurrentRow(list_->count() - 1);
    refreshListState();
    // One placement ends the pick, so the button is released. The blocker keeps this from being
    // signalled as a toggle.
    if (addSlot_->isChecked()) {
        const QSignalBlocker blocker(addSlot_);
        addSlot_->setChecked(false);
    }
}

void StrapSlotTool::updateSlotItem(int slotIndex, double, double, double, double lengthMm, double widthMm,
                                   double extrusionMm, double rotationDeg)
{
    if (slotIndex < 0 || slotIndex >= list_->count()) {
        return;
    }
    relabelRow(slotIndex, lengthMm, widthMm);
    // The boxes show the current slot, so for another row the text is all there is to update.
    if (slotIndex != list_->currentRow()) {
        return;
    }
    // Without these guards the first setValue would send an edit made of one new value and three
    // old ones. The blockers silence the four controls, and the flag makes the edit handlers
    // return if they are reached anyway.
    syncingSlot_ = true;
    // Halves round away from zero: 44.5 gives 45 and -44.5 gives -45.
    const int degrees = static_cast<int>(std::lround(rotationDeg));
    {
        const QSignalBlocker blockLength(length_);
        const QSignalBlocker blockWidth(width_);
        const QSignalBlocker blockExtrusion(extrusion_);
        const QSignalBlocker blockRotation(rotation_);
        length_->setValue(lengthMm);
        width_->setValue(widthMm);
        extrusion_->setValue(extrusionMm);
        rotation_->setValue(degrees);
    }
    // The slider's own handler, which normally writes this caption, did not run because its signal
    // was blocked.
    rotationLabel_->setText(core::Lang::s("strap_slot_rotation_label_fmt").arg(degrees));
    syncingSlot_ = false;
}

// If a row was current, clearing also emits activeSlotChanged(-1). The boxes keep their last
// values, but changing them sends nothing until a row is current again.
void StrapSlotTool::clearSlotList()
{
    list_->clear();
    refreshListState();
}

void StrapSlotTool::setEditMode(bool enabled)
{
    // Without the blocker, a mode set from outside would be sent straight back as editModeToggled.
    const QSignalBlocker blocker(editMode_);
    editMode_->setChecked(enabled);
}

void StrapSlotTool::setBusy(bool busy)
{
    // The slot list and the advanced toggle are not in the set handed over here.
    statusLine().setBusy(
        busy, {modes_, addSlot_, editMode_, remove_, clearAll_, apply_, length_, width_, extrusion_, rotation_});
}

void StrapSlotTool::setProgress(int percent, const QString& text)
{
    statusLine().setProgress(percent, text);
}

void StrapSlotTool::setError(const QString& text)
{
    statusLine().setError(text);
}

void StrapSlotTool::showAddNotice(bool deferred)
{
    // The flag picks title and message as a pair, so both choices here must test it the same way.
    AppAlertDialog::showAlert(
        this, core::Lang::s(deferred ? "strap_slot_add_deferred_title" : "strap_slot_add_requires_volume_title"),
        core::Lang::s(deferred ? "strap_slot_add_deferred_msg" : "strap_slot_add_requires_volume_msg"), 1);
}

void StrapSlotTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Deferred to the event loop, so receivers run after the show event has been handled and not
    // in the middle of it. With the page as context the call is dropped if the page is destroyed
    // first. It is sent on each show, so receivers must cope with repeats.
    QTimer::singleShot(0, this, [this]() { emit activateRequested(); });
}

// Made anew on each call around the same label and bar, so the returned object itself carries
// nothing from one call to the next.
ToolPageStatus StrapSlotTool::statusLine() const
{
    return ToolPageStatus(status_, progress_, "strap_slot_status_fmt");
}

} // namespace fendral::ui
