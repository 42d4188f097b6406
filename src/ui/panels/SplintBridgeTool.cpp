/*
 * Builds the bridge page and turns its buttons into signals; no geometry is computed here. Picking
 * happens elsewhere and is reported back through onSegmentSelected, which keeps one flag per edge.
 * refreshEdgeState derives the edge label and the availability of Preview and Apply from those two
 * flags, so it has to run after every change to them. onCompleted shows the outcome of an
 * operation and leaves the edges as they are.
 */
#include "ui/panels/SplintBridgeTool.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

QLabel* wrapped(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* section(QWidget* parent, const char* key)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

QPushButton* button(QWidget* parent, const char* key, const QString& style)
{
    auto* b = new QPushButton(core::Lang::s(key), parent);
    b->setStyleSheet(style);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Gives a check mark for a picked edge and a bullet for an open one, followed by the letter, as in
// "✓ A" or "• B".
QString mark(bool selected, QChar letter)
{
    return QString(selected ? QChar(0x2713) : QChar(0x2022)) + QLatin1Char(' ') + letter;
}

} // namespace

SplintBridgeTool::SplintBridgeTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(8);
    auto* subtitle = wrapped(this, core::Lang::s("ort_splint_bridge_subtitle"));
    subtitle->setStyleSheet(Theme::hintLabelStyle());
    layout->addWidget(subtitle);
    layout->addWidget(section(this, "ort_splint_step1_pick_edge"));
    pick_ = button(this, "ort_splint_bridge_pick_btn", Theme::toggleButtonStyle());
    pick_->setCheckable(true);
    layout->addWidget(pick_);
    edgeState_ = wrapped(this, QString());
    layout->addWidget(edgeState_);
    layout->addWidget(section(this, "ort_splint_bridge_settings"));
    layout->addWidget(wrapped(this, core::Lang::s("ort_splint_bridge_resolution")));
    resolution_ = new QSpinBox(this);
    resolution_->setRange(0, 512);
    resolution_->setValue(0);
    // The special text replaces the number only at the minimum of the range, here 0; value() still
    // returns 0, and that is what the signals carry. Raising the minimum would attach the text to
    // another value.
    resolution_->setSpecialValueText(core::Lang::s("ort_splint_bridge_resolution_auto"));
    resolution_->setToolTip(core::Lang::s("ort_splint_bridge_resolution_tip"));
    layout->addWidget(resolution_);
    layout->addWidget(wrapped(this, core::Lang::s("ort_splint_bridge_lean")));
    lean_ = new QDoubleSpinBox(this);
    lean_->setRange(0.0, 1.0);
    // Two decimals are needed for the 0.55 set below; with one the box would round it.
    lean_->setDecimals(2);
    lean_->setSingleStep(0.1);
    lean_->setValue(0.55);
    lean_->setToolTip(core::Lang::s("ort_splint_bridge_lean_tip"));
    layout->addWidget(lean_);
    preview_ = button(this, "ort_splint_bridge_preview", Theme::toggleButtonStyle());
    layout->addWidget(preview_);
    layout->addWidget(section(this, "ort_splint_step2_apply"));
    apply_ = button(this, "common_apply", Theme::primaryButtonStyle());
    layout->addWidget(apply_);
    clear_ = button(this, "common_clear", Theme::destructiveButtonStyle());
    layout->addWidget(clear_);
    status_ = wrapped(this, QString());
    layout->addWidget(status_);
    layout->addStretch(1);

    // The button is checkable and clicked fires when it is switched on and when it is switched
    // off. The signal does not say which, so a receiver that cares has to look at pickButton().
    connect(pick_, &QPushButton::clicked, this, [this]() { emit pickEdgesRequested(); });
    connect(preview_, &QPushButton::clicked, this,
            [this]() { emit previewRequested(resolution_->value(), lean_->value()); });
    connect(apply_, &QPushButton::clicked, this,
            [this]() { emit applyRequested(resolution_->value(), lean_->value()); });
    // Clear only asks. The edge flags stay set until onSegmentSelected is called with a negative
    // slot.
    connect(clear_, &QPushButton::clicked, this, [this]() { emit clearRequested(); });
    // Fills the still empty edge label and disables Preview and Apply, as neither edge is picked
    // yet.
    refreshEdgeState();
}

void SplintBridgeTool::onSegmentSelected(int slot, bool)
{
    if (slot < 0) {
        edgeASelected_ = false;
        edgeBSelected_ = false;
    } else if (slot == 0) {
        edgeASelected_ = true;
    } else {
        edgeBSelected_ = true;
    }
    // After edge A the pick button stays down because edge B is still to come. Edge B or a clear
    // ends the picking, and the blocker keeps this release from sending toggled as if the user had
    // done it.
    if (slot != 0) {
        const QSignalBlocker blocker(pick_);
        pick_->setChecked(false);
    }
    refreshEdgeState();
}

void SplintBridgeTool::onCompleted(bool success, const QString& statusText)
{
    // The colour is set on each call, so a success after a failure does not stay red.
    status_->setStyleSheet(success ? QStringLiteral("QLabel { color: #047857; }")
                                   : QStringLiteral("QLabel { color: #b91c1c; }"));
    status_->setText(statusText);
}

void SplintBridgeTool::refreshEdgeState()
{
    edgeState_->setText(mark(edgeASelected_, QLatin1Char('A')) + QStringLiteral("    ") +
                        mark(edgeBSelected_, QLatin1Char('B')));
    // Both flags are needed, in whichever order they were set: slot 1 reported alone leaves the
    // two buttons disabled.
    const bool ready = edgeASelected_ && edgeBSelected_;
    preview_->setEnabled(ready);
    apply_->setEnabled(ready);
}

} // namespace fendral::ui
