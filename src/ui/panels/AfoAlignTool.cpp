/*
 * Builds the three-point foot alignment page and turns button clicks into signals; the alignment
 * itself is left to whoever listens. A click first settles which pick button is checked, then
 * emits its request. Feedback comes the other way: selectPendingPoint and clearPointSelection move
 * the check mark, while showPointsPicked updates the counter line and decides whether Align can be
 * pressed.
 */
#include "ui/panels/AfoAlignTool.h"

#include "core/i18n/Lang.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

QLabel* wrappedAfoLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Checkable so that the blue style can mark the pending point. The button joins no exclusive
// group: setCheckedPointButton keeps the choice single and can also leave none checked.
QPushButton* afoPickButton(const char* key, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setCheckable(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton:checked { background-color: #2d7ff9; color: white; font-weight: bold; }"));
    button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

AfoAlignTool::AfoAlignTool(QWidget* parent)
    : QWidget(parent)
{
    // connectSignals connects through the member pointers that buildUi fills, so this order must
    // stay.
    buildUi();
    connectSignals();
}

void AfoAlignTool::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(wrappedAfoLabel(core::Lang::s("ort_afo_align_subtitle"), this));

    auto* landmarks = new QGroupBox(core::Lang::s("ort_afo_align_landmarks_group"), this);
    auto* landmarksLayout = new QVBoxLayout(landmarks);
    firstMetatarsal_ = afoPickButton("ort_afo_pick_first_metatarsal", "tutorial.afoAlign.pickM1Button", landmarks);
    fifthMetatarsal_ = afoPickButton("ort_afo_pick_fifth_metatarsal", "tutorial.afoAlign.pickM5Button", landmarks);
    heel_ = afoPickButton("ort_afo_pick_heel", "tutorial.afoAlign.pickHeelButton", landmarks);
    landmarksLayout->addWidget(firstMetatarsal_);
    landmarksLayout->addWidget(fifthMetatarsal_);
    landmarksLayout->addWidget(heel_);
    layout->addWidget(landmarks);

    auto* actions = new QHBoxLayout();
    clear_ = new QPushButton(core::Lang::s("common_clear"), this);
    align_ = new QPushButton(core::Lang::s("align"), this);
    align_->setObjectName(QStringLiteral("tutorial.afoAlign.alignButton"));
    // Stays disabled until showPointsPicked is called with alignAllowed true.
    align_->setEnabled(false);
    actions->addWidget(clear_);
    actions->addWidget(align_);
    layout->addLayout(actions);

    pointsLabel_ = wrappedAfoLabel(core::Lang::s("ort_afo_align_points_picked").arg(0).arg(3), this);
    layout->addWidget(pointsLabel_);

    auto* fineTune = new QGroupBox(core::Lang::s("ort_afo_align_fine_tune_group"), this);
    auto* fineTuneLayout = new QVBoxLayout(fineTune);
    fineTuneLayout->addWidget(wrappedAfoLabel(core::Lang::s("ort_afo_align_gizmo_hint"), fineTune));
    auto* gizmoRow = new QHBoxLayout();
    openGizmo_ = new QPushButton(core::Lang::s("ort_afo_align_open_gizmo"), fineTune);
    gizmoFinish_ = new QPushButton(core::Lang::s("ort_afo_align_gizmo_finish"), fineTune);
    gizmoRow->addWidget(openGizmo_);
    gizmoRow->addWidget(gizmoFinish_);
    fineTuneLayout->addLayout(gizmoRow);
    layout->addWidget(fineTune);
    layout->addStretch(1);
}

void AfoAlignTool::connectSignals()
{
    auto pick = [this](QPushButton* button, void (AfoAlignTool::*signal)()) {
        connect(button, &QPushButton::clicked, this, [this, button, signal]() {
            // Qt has already toggled a checkable button when clicked arrives, so a second click on
            // the checked one has just unchecked it; this checks it again. Doing it before the
            // emit lets a listener that calls selectPendingPoint have the last word.
            setCheckedPointButton(button);
            emit(this->*signal)();
        });
    };
    pick(firstMetatarsal_, &AfoAlignTool::pickFirstMetatarsalRequested);
    pick(fifthMetatarsal_, &AfoAlignTool::pickFifthMetatarsalRequested);
    pick(heel_, &AfoAlignTool::pickHeelRequested);
    // Align, Clear and the gizmo button match none of the three pick buttons, so passing them
    // through the same helper unchecks all three before the request goes out.
    pick(align_, &AfoAlignTool::alignRequested);
    pick(clear_, &AfoAlignTool::clearRequested);
    pick(openGizmo_, &AfoAlignTool::gizmoActivateRequested);
    // Connected directly, so finishing the gizmo leaves the check marks as they are.
    connect(gizmoFinish_, &QPushButton::clicked, this, &AfoAlignTool::gizmoApplyRequested);
}

void AfoAlignTool::setCheckedPointButton(QPushButton* button)
{
    // setChecked emits toggled but not clicked, so moving the mark from code sends no pick
    // request.
    for (QPushButton* candidate : {firstMetatarsal_, fifthMetatarsal_, heel_}) {
        candidate->setChecked(candidate == button);
    }
}

void AfoAlignTool::clearPointSelection()
{
    setCheckedPointButton(nullptr);
}

void AfoAlignTool::selectPendingPoint(int index)
{
    QPushButton* const buttons[] = {firstMetatarsal_, fifthMetatarsal_, heel_};
    setCheckedPointButton(index >= 0 && index < 3 ? buttons[index] : nullptr);
}

void AfoAlignTool::showPointsPicked(int picked, int total, bool alignAllowed, const QString& note)
{
    align_->setEnabled(alignAllowed);
    QString text = core::Lang::s("ort_afo_align_points_picked").arg(picked).arg(total);
    if (!note.isEmpty()) {
        // Appended after both arg calls, so a percent sign in the note is never taken for a
        // placeholder.
        text += QStringLiteral("  ") + note;
    }
    pointsLabel_->setText(text);
}

} // namespace fendral::ui
