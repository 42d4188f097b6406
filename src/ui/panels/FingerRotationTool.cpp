/*
 * Shows segments and their pieces as rows of one list, and turns clicks on rows and page buttons
 * into signals. Rows are found by the ids stored on the list items, while jointButtons_ and
 * contentIds_ keep per-segment state beside the list. The current row decides the rotation target;
 * the rotation toggle, the lasso group and the add-joint mode then decide which buttons can be
 * pressed. Setters that mirror a toggle state decided elsewhere block that toggle's signals, so
 * the change is not sent back as a new request.
 */
#include "ui/panels/FingerRotationTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// Each item carries its segment id and, one role higher, its parent's id, with -1 for a top-level
// segment. Lookups go through these because row numbers shift as rows come and go.
constexpr int kIdRole = Qt::UserRole;
constexpr int kParentRole = Qt::UserRole + 1;

QPushButton* pageButton(const char* key, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* rowToolButton(QWidget* parent, const char* tooltipKey)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(core::Lang::s(tooltipKey));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

FingerRotationTool::FingerRotationTool(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorial.workspace.toolbox.fingerRotationPage"));
    // The calls below use widgets that buildUi creates, so it has to run first.
    buildUi();
    connectSignals();
    updateSegmentsTitle();
    emptyLabel_->setVisible(true);
}

void FingerRotationTool::setSubtitle(const QString& text)
{
    subtitle_->setText(text);
}

void FingerRotationTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);

    subtitle_ = new QLabel(core::Lang::s("splint_tool_subtitle_finger_rotation"), this);
    subtitle_->setStyleSheet(Theme::hintLabelStyle());
    subtitle_->setWordWrap(true);
    layout->addWidget(subtitle_);
    layout->addWidget(new QLabel(core::Lang::s("ort_splint_finger_step1_pick"), this));
    auto* hint = new QLabel(core::Lang::s("ort_splint_finger_hint"), this);
    hint->setStyleSheet(QStringLiteral("QLabel { color:#64748b; font-size:12px; padding:2px 4px; }"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    segmentsGroup_ = new QGroupBox(this);
    segmentsGroup_->setStyleSheet(Theme::groupBoxStyle());
    auto* groupLayout = new QVBoxLayout(segmentsGroup_);
    groupLayout->setSpacing(8);
    auto* stackHolder = new QWidget(segmentsGroup_);
    auto* stack = new QStackedLayout(stackHolder);
    // StackAll keeps the list and the empty-state label in the same area at once, so the label can
    // be toggled without switching pages and hiding the list.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget(stackHolder);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(140);
    list_->setStyleSheet(Theme::listWidgetStyle());
    emptyLabel_ = new QLabel(core::Lang::s("finger_rotation_segments_empty"), stackHolder);
    emptyLabel_->setStyleSheet(Theme::emptyStateLabelStyle());
    emptyLabel_->setAlignment(Qt::AlignCenter);
    // The label shares the list's area, so it must not take mouse events meant for the list.
    emptyLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(list_);
    stack->addWidget(emptyLabel_);
    groupLayout->addWidget(stackHolder);
    layout->addWidget(segmentsGroup_);

    addRegionButton_ = pageButton("finger_rotation_add_region_btn", Theme::secondaryButtonStyle(), this);
    addRegionButton_->setToolTip(core::Lang::s("finger_rotation_add_region_tooltip"));
    layout->addWidget(addRegionButton_);
    rotationToggle_ = pageButton("finger_rotation_activate_rotation_btn", Theme::toggleButtonStyle(), this);
    rotationToggle_->setCheckable(true);
    rotationToggle_->setToolTip(core::Lang::s("finger_rotation_activate_rotation_tooltip"));
    // No row is current yet; onCurrentRowChanged enables the switch once one is.
    rotationToggle_->setEnabled(false);
    layout->addWidget(rotationToggle_);
    applyButton_ = pageButton("finger_rotation_apply_btn", Theme::primaryButtonStyle(), this);
    applyButton_->setToolTip(core::Lang::s("finger_rotation_apply_tooltip"));
    applyButton_->setEnabled(false);
    layout->addWidget(applyButton_);

    lassoGroup_ = new QGroupBox(core::Lang::s("finger_rotation_lasso_edit_group"), this);
    lassoGroup_->setStyleSheet(Theme::groupBoxStyle());
    auto* lassoLayout = new QHBoxLayout(lassoGroup_);
    lassoLayout->setSpacing(8);
    cancelButton_ = pageButton("finger_rotation_lasso_cancel_btn", Theme::destructiveButtonStyle(), lassoGroup_);
    confirmButton_ = pageButton("finger_rotation_lasso_confirm_btn", Theme::primaryButtonStyle(), lassoGroup_);
    lassoLayout->addWidget(cancelButton_);
    lassoLayout->addWidget(confirmButton_);
    lassoGroup_->setVisible(false);
    layout->addWidget(lassoGroup_);

    statusLabel_ = new QLabel(this);
    statusLabel_->setStyleSheet(Theme::noteLabelStyle());
    statusLabel_->setWordWrap(true);
    statusLabel_->setVisible(false);
    layout->addWidget(statusLabel_);

    layout->addStretch();
    resetButton_ = pageButton("finger_rotation_reset_btn", Theme::destructiveButtonStyle(), this);
    resetButton_->setToolTip(core::Lang::s("finger_rotation_reset_tooltip"));
    layout->addWidget(resetButton_);
}

void FingerRotationTool::connectSignals()
{
    connect(addRegionButton_, &QPushButton::clicked, this, &FingerRotationTool::addRegionRequested);
    // Slots run in the order they were connected, so listeners of rotationActivated go first. If
    // one of them turns the toggle back off through setRotationChecked, the apply button is still
    // refreshed from the final state.
    connect(rotationToggle_, &QPushButton::toggled, this, &FingerRotationTool::rotationActivated);
    connect(rotationToggle_, &QPushButton::toggled, this, &FingerRotationTool::updateApplyButton);
    connect(applyButton_, &QPushButton::clicked, this, &FingerRotationTool::applyRequested);
    connect(confirmButton_, &QPushButton::clicked, this, &FingerRotationTool::lassoEditConfirmRequested);
    connect(cancelButton_, &QPushButton::clicked, this, &FingerRotationTool::lassoEditCancelRequested);
    connect(resetButton_, &QPushButton::clicked, this, &FingerRotationTool::confirmReset);
    connect(list_, &QListWidget::currentRowChanged, this, &FingerRotationTool::onCurrentRowChanged);
}

// Counts rows, pieces included: two segments with one piece each show 4. Call it after the list
// has changed, since the title does not follow the list by itself.
void FingerRotationTool::updateSegmentsTitle()
{
    segmentsGroup_->setTitle(
        core::Lang::s("finger_rotation_segments_group_fmt").replace("%1", QString::number(list_->count())));
}

// Compares stored ids from the top down. The result holds only until the next insertion or
// removal, so look it up again rather than keeping it.
int FingerRotationTool::rowOf(int id) const
{
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->data(kIdRole).toInt() == id) {
            return row;
        }
    }
    return -1;
}

// Keeps the pieces of a segment in one block right under it, in the order they were added. With
// rows 10, 11 (a piece of 10) and 20, adding 12 under 10 starts at row 1, steps over 11 and
// inserts at row 2, ahead of 20. A parent that is not listed sends the row to the end, still drawn
// as a piece.
void FingerRotationTool::addSegmentItem(int id, const QString& label, const QColor& colour, int parentId)
{
    auto* item = new QListWidgetItem();
    item->setData(kIdRole, id);
    item->setData(kParentRole, parentId);
    int position = list_->count();
    if (parentId != -1) {
        const int parentRow = rowOf(parentId);
        if (parentRow >= 0) {
            position = parentRow + 1;
            while (position < list_->count() && list_->item(position)->data(kParentRole).toInt() == parentId) {
                ++position;
            }
        }
    }
    // The item must be in the list before a widget can be set on it. It has no text of its own, so
    // the row widget's size hint gives it its height.
    list_->insertItem(position, item);
    QWidget* row = buildSegmentRow(id, label, colour, parentId);
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    updateSegmentsTitle();
    emptyLabel_->setVisible(list_->count() == 0);
}

// The parent id alone picks the look: a top-level row is larger and gets a joint button, a piece
// is indented and gets none, so jointButton() returns null for it. The click handlers capture the
// segment id, not the row number, and stay right when rows move.
QWidget* FingerRotationTool::buildSegmentRow(int id, const QString& label, const QColor& colour, int parentId)
{
    const bool top = parentId == -1;
    auto* row = new QWidget(list_);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    if (top) {
        layout->setContentsMargins(8, 4, 8, 4);
    } else {
        layout->setContentsMargins(24, 2, 8, 2);
    }
    auto* dot = new QFrame(row);
    dot->setFixedSize(top ? 10 : 8, top ? 10 : 8);
    // The radius is half the dot's side, 5 for 10 and 4 for 8, which makes a circle. colour.name()
    // has the form #rrggbb, so an alpha value is dropped.
    dot->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: %2px; }").arg(colour.name()).arg(top ? 5 : 4));
    layout->addWidget(dot);
    auto* text = new QLabel(label, row);
    text->setStyleSheet(top ? QStringLiteral("QLabel { font-size: 13px; color: #1e293b; }")
                            : QStringLiteral("QLabel { font-size: 12px; color: #475569; }"));
    // Ignored takes the text out of the row's width hint: a long label is cut off instead of
    // pushing the tool buttons out of the list.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setWordWrap(false);
    layout->addWidget(text, 1);
    if (top) {
        auto* joint = rowToolButton(row, "finger_rotation_row_add_joint_tooltip");
        joint->setObjectName(QStringLiteral("fingerRotationJointBtn"));
        joint->setCheckable(true);
        joint->setText(QStringLiteral("+"));
        joint->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; padding: 1px 6px; border-radius: 3px; }"
                                            "QToolButton:checked { background-color: #facc15; color: #1e293b; }"));
        jointButtons_.insert(id, joint);
        layout->addWidget(joint);
        // Joint placing starts with rotation off. Unchecking the toggle here emits
        // rotationActivated(false) before addJointModeToggled(true, id) goes out, so listeners see
        // the old mode end before the new one begins.
        connect(joint, &QToolButton::toggled, this, [this, id](bool checked) {
            if (checked && rotationToggle_->isChecked()) {
                rotationToggle_->setChecked(false);
            }
            emit addJointModeToggled(checked, id);
        });
    }
    auto* focus = rowToolButton(row, "common_focus_tooltip");
    focus->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    layout->addWidget(focus);
    connect(focus, &QToolButton::clicked, this, [this, id]() { emit selectionFocusRequested(id); });
    auto* remove = rowToolButton(row, "common_delete_tooltip");
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    layout->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, [this, id]() { emit selectionDeleteRequested(id); });
    return row;
}

// Removes one row and its bookkeeping; an unknown id changes nothing. Rows of its pieces stay
// until they are removed under their own ids.
void FingerRotationTool::removeSegmentItem(int id)
{
    for (int row = list_->count() - 1; row >= 0; --row) {
        if (list_->item(row)->data(kIdRole).toInt() != id) {
            continue;
        }
        // The row widget goes away with the item, so a pointer left in this map would dangle and
        // setAddJointMode or setLassoEditMode would later use it.
        jointButtons_.remove(id);
        contentIds_.remove(id);
        // takeItem hands ownership to the caller, hence the delete.
        delete list_->takeItem(row);
        updateSegmentsTitle();
        emptyLabel_->setVisible(list_->count() == 0);
        return;
    }
}

// Only records the flag. It takes effect at the next change of the current row, when
// onCurrentRowChanged decides whether rotation may stay on.
void FingerRotationTool::setSelectionContent(int id, bool hasContent)
{
    if (hasContent) {
        contentIds_.insert(id);
    } else {
        contentIds_.remove(id);
    }
}

// Brings the joint buttons in line with the mode. While it is active, just the target's button
// stays enabled, so the mode can be left from there; when it ends, the joint buttons are all
// enabled and show a plus again.
void FingerRotationTool::setAddJointMode(bool active, int targetId)
{
    addJointTarget_ = active ? targetId : -1;
    for (auto it = jointButtons_.begin(); it != jointButtons_.end(); ++it) {
        QToolButton* button = it.value();
        // Without the blocker, setChecked would emit toggled and come back out as
        // addJointModeToggled.
        const QSignalBlocker blocker(button);
        const bool checked = active && it.key() == targetId;
        button->setChecked(checked);
        button->setText(checked ? QStringLiteral("✓") : QStringLiteral("+"));
        button->setEnabled(!active || it.key() == targetId);
    }
}

void FingerRotationTool::setLassoEditMode(bool on)
{
    lassoGroup_->setVisible(on);
    // Leaving the lasso edit must not enable rotation by itself; a row has to be current as well.
    rotationToggle_->setEnabled(!on && hasValidRow_);
    addRegionButton_->setEnabled(!on);
    resetButton_->setEnabled(!on);
    list_->setEnabled(!on);
    for (QToolButton* button : std::as_const(jointButtons_)) {
        button->setEnabled(!on);
    }
    updateApplyButton();
}

// The blocked signal also skips the toggled connection to updateApplyButton, so that is called
// directly afterwards.
void FingerRotationTool::setRotationChecked(bool checked)
{
    if (rotationToggle_->isChecked() != checked) {
        const QSignalBlocker blocker(rotationToggle_);
        rotationToggle_->setChecked(checked);
    }
    updateApplyButton();
}

// The handler makes a pose permanent only while it rotates, and a lasso edit holds the page.
void FingerRotationTool::updateApplyButton()
{
    // isHidden tells whether the group itself was hidden, whereas isVisible would also be false
    // whenever the page is not on screen.
    applyButton_->setEnabled(rotationToggle_->isChecked() && lassoGroup_->isHidden());
}

void FingerRotationTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}

// Row -1 means no current row and yields id -1 with the switch disabled. Rotation stays on only if
// the new segment is in contentIds_. With the toggle on, moving to 7 without content emits
// rotationActivated(false) and then rotationTargetChanged(7, false); with content only
// rotationTargetChanged(7, true) is sent.
void FingerRotationTool::onCurrentRowChanged(int row)
{
    QListWidgetItem* item = row >= 0 ? list_->item(row) : nullptr;
    hasValidRow_ = item != nullptr;
    const int id = item ? item->data(kIdRole).toInt() : -1;
    rotationToggle_->setEnabled(hasValidRow_);
    if (rotationToggle_->isChecked() && !contentIds_.contains(id)) {
        rotationToggle_->setChecked(false);
    }
    emit rotationTargetChanged(id, rotationToggle_->isChecked());
}

// The question box blocks until it is answered and has No as its default button, so pressing Enter
// at once keeps the deformation.
void FingerRotationTool::confirmReset()
{
    const auto answer = QMessageBox::question(window(), core::Lang::s("finger_rotation_reset_btn"),
                                              core::Lang::s("finger_rotation_reset_tooltip"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        emit deformationResetRequested();
    }
}

} // namespace fendral::ui
