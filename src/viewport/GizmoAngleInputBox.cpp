/*
 * Shows a small angle field beside the active rotation gizmo and passes typed angles to it. The
 * registry names the target, and a poll timer then keeps label, value and position in step with
 * it. Focus drives an edit: gaining it starts one, typing previews after a short pause, Return or
 * losing focus commits, and Escape restores the start angle. The editing_ flag ties these paths
 * together, since it stops the poll from overwriting typed text and lets each edit end only once.
 */
#include "viewport/GizmoAngleInputBox.h"

#include "core/units/MeasurementFormat.h"
#include "viewport/GizmoAngleInputRules.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/IGizmoAngleTarget.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace fendral::viewport {

namespace {

struct BoxColours {
    const char* background;
    const char* border;
    const char* fieldBackground;
    const char* fieldBorder;
    const char* fieldText;
    const char* degreeSign;
};

BoxColours boxColours(bool dark)
{
    if (dark) {
        return {"#1e293b", "#334155", "#0f172a", "#475569", "#e2e8f0", "#94a3b8"};
    }
    return {"#ffffff", "#e2e8f0", "#f8fafc", "#d0d5dd", "#1e293b", "#64748b"};
}

} // namespace

GizmoAngleInputBox::GizmoAngleInputBox(QWidget* parent)
    : QWidget(parent)
{
    hide();
    setObjectName(QStringLiteral("gizmoAngleInputBox"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(6);
    axisLabel_ = new QLabel(this);
    axisLabel_->setFixedWidth(14);
    axisLabel_->setAlignment(Qt::AlignCenter);
    valueEdit_ = new QLineEdit(this);
    valueEdit_->setFixedWidth(64);
    valueEdit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Focus starts an edit, so it is taken by a click and not by tabbing through the window.
    valueEdit_->setFocusPolicy(Qt::ClickFocus);
    unitLabel_ = new QLabel(QStringLiteral("\u00B0"), this);
    layout->addWidget(axisLabel_);
    layout->addWidget(valueEdit_);
    layout->addWidget(unitLabel_);

    // This range only limits typing; the field's own minimum and maximum are applied when the text
    // is parsed.
    auto* validator = new QDoubleValidator(-360.0, 360.0, 2, valueEdit_);
    validator->setNotation(QDoubleValidator::StandardNotation);
    valueEdit_->setValidator(validator);
    valueEdit_->installEventFilter(this);

    applyTheme();

    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(60);
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    // textEdited fires for typing but not for setText, so values written by refresh start no
    // preview. Each keystroke restarts the 80 ms, so a quick run of digits gives one preview.
    connect(valueEdit_, &QLineEdit::textEdited, this, [this]() { previewTimer_->start(80); });
    connect(previewTimer_, &QTimer::timeout, this, &GizmoAngleInputBox::preview);
    connect(pollTimer_, &QTimer::timeout, this, &GizmoAngleInputBox::refresh);
    pollTimer_->start();

    GizmoAngleTargetRegistry& registry = GizmoAngleTargetRegistry::instance();
    listenerId_ = registry.addListener([this](IGizmoAngleTarget* target) { onTargetChanged(target); });
    // Picks up a target that was already active before this box began to listen.
    onTargetChanged(registry.activeTarget());
}

GizmoAngleInputBox::~GizmoAngleInputBox()
{
    // The listener captures this box, so it must not outlive it.
    GizmoAngleTargetRegistry::instance().removeListener(listenerId_);
}

void GizmoAngleInputBox::setDarkMode(bool dark)
{
    if (dark == darkMode_) {
        return;
    }
    darkMode_ = dark;
    // Forgetting the cached colour makes the next refresh that shows a field restyle the axis
    // label.
    labelColor_.clear();
    applyTheme();
}

void GizmoAngleInputBox::applyTheme()
{
    const BoxColours colours = boxColours(darkMode_);
    setStyleSheet(
        QStringLiteral("#gizmoAngleInputBox {  background-color: %1;  border: 1px solid %2;  border-radius: 8px;}")
            .arg(colours.background, colours.border));
    valueEdit_->setStyleSheet(
        QStringLiteral("QLineEdit {  background-color: %1;  border: 1px solid %2;  border-radius: 4px;"
                       "  color: %3;  font-size: 12px; font-weight: 600;  padding: 1px 4px;}"
                       "QLineEdit:focus { border: 1px solid %4; }")
            .arg(colours.fieldBackground, colours.fieldBorder, colours.fieldText, "#4a90e2"));
    unitLabel_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; background: transparent;").arg(colours.degreeSign));
}

void GizmoAngleInputBox::onTargetChanged(IGizmoAngleTarget* target)
{
    if (target == target_) {
        return;
    }
    // Cleared before clearFocus, whose FocusOut leads to commit: with no edit on, commit returns
    // and the typed text is not applied to the old target.
    editing_ = false;
    axis_ = -1;
    previewTimer_->stop();
    valueEdit_->clearFocus();
    target_ = target;
    refresh();
}

void GizmoAngleInputBox::refresh()
{
    if (!target_) {
        if (isVisible()) {
            hide();
        }
        return;
    }
    const std::vector<AngleField> fields = target_->angleFields();
    if (fields.empty()) {
        axis_ = -1;
        hide();
        return;
    }
    // The axis is frozen during an edit, so typed text cannot land on another one. Otherwise a
    // negative active axis keeps the last one, and the box stays up after the gizmo is let go.
    if (!editing_) {
        const int active = target_->activeAxis();
        if (active >= 0) {
            axis_ = active;
        }
    }
    const AngleField* field = nullptr;
    for (const AngleField& candidate : fields) {
        if (candidate.axis == axis_) {
            field = &candidate;
            break;
        }
    }
    if (axis_ < 0 || !field) {
        axis_ = -1;
        hide();
        return;
    }

    minimum_ = field->minimum;
    maximum_ = field->maximum;
    const QString colour = angleLabelColour(field->color, darkMode_);
    const QString label = QString::fromStdString(field->label);
    // Runs at every poll, so the style sheet is set only on a change; Qt would otherwise restyle
    // the label about 16 times a second.
    if (axisLabel_->text() != label || colour != labelColor_) {
        labelColor_ = colour;
        axisLabel_->setText(label);
        axisLabel_->setStyleSheet(
            QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent;").arg(colour));
    }
    if (!editing_) {
        const QString text = fendral::core::measure::formatDecimal(field->value);
        if (valueEdit_->text() != text) {
            valueEdit_->setText(text);
        }
    }
    placeOverAnchor();
}

// Needs a target: refresh calls it only after checking for one.
void GizmoAngleInputBox::placeOverAnchor()
{
    QWidget* parent = parentWidget();
    int x = 0;
    int y = 0;
    if (!parent || !target_->anchorDisplayPosition(x, y)) {
        hide();
        return;
    }
    // The size must be settled before the move, because the position is worked out from the box's
    // width and height.
    adjustSize();
    move(angleBoxPosition(x, y, parent->devicePixelRatioF(), parent->width(), parent->height(), width(), height()));
    // Raised only when it appears, so polling does not keep lifting the box above its siblings.
    if (isHidden()) {
        show();
        raise();
    }
}

double GizmoAngleInputBox::fieldValue(int axis) const
{
    for (const AngleField& field : target_->angleFields()) {
        if (field.axis == axis) {
            return field.value;
        }
    }
    return 0.0;
}

void GizmoAngleInputBox::beginEdit()
{
    if (!target_ || editing_ || axis_ < 0) {
        return;
    }
    // Read before the target hears of the edit and before any preview, since commit and cancel may
    // have to return to this angle.
    editStartValue_ = fieldValue(axis_);
    editing_ = true;
    target_->beginAngleEdit(axis_);
}

void GizmoAngleInputBox::preview()
{
    if (!target_ || !editing_ || axis_ < 0) {
        return;
    }
    // Text that does not parse, such as a half-typed number, leaves the gizmo at its last
    // previewed angle.
    if (const std::optional<double> value = parseAngleText(valueEdit_->text(), minimum_, maximum_)) {
        target_->setAngle(axis_, *value);
    }
}

void GizmoAngleInputBox::commit()
{
    if (!target_ || !editing_ || axis_ < 0) {
        return;
    }
    previewTimer_->stop();
    // Unparsable text falls back to the start angle, which also undoes previews: start 12.5,
    // preview 40, then "-" and Return gives 12.5 again.
    const double value = parseAngleText(valueEdit_->text(), minimum_, maximum_).value_or(editStartValue_);
    // Cleared before the target is called, so the FocusOut that follows Return finds no edit and
    // endAngleEdit is not sent twice.
    editing_ = false;
    target_->setAngle(axis_, value);
    target_->endAngleEdit(axis_, true);
    valueEdit_->setText(fendral::core::measure::formatDecimal(value));
}

void GizmoAngleInputBox::cancel()
{
    if (!target_ || !editing_ || axis_ < 0) {
        return;
    }
    previewTimer_->stop();
    editing_ = false;
    // Previews have already turned the gizmo, so the start angle must be set again before the edit
    // ends as not accepted.
    target_->setAngle(axis_, editStartValue_);
    target_->endAngleEdit(axis_, false);
    valueEdit_->setText(fendral::core::measure::formatDecimal(editStartValue_));
}

bool GizmoAngleInputBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == valueEdit_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            beginEdit();
            break;
        case QEvent::FocusOut:
            commit();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                // Must come before clearFocus: in the other order the FocusOut would commit the
                // typed text first.
                cancel();
                valueEdit_->clearFocus();
                return true;
            }
            // Handled here rather than through returnPressed, which the validator withholds
            // for unfinished text such as "-": Return must still commit (the start angle).
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commit();
                // An edit starts only on FocusIn. If the field kept focus after Return, further
                // typing would not reach the target.
                valueEdit_->clearFocus();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Focus events and other keys go on to the line edit, which still needs them; only Escape and
    // Return are consumed above.
    return QObject::eventFilter(watched, event);
}

} // namespace fendral::viewport
