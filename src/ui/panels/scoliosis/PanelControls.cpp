/*
 * Builds the controls shared by the panel's pages and lets a spin box be changed by dragging
 * across its text. The builders return widgets parented to what the caller passes, so Qt deletes
 * them with that parent, and some are tagged with object names or properties for the style sheet.
 * For the dragging, attachSpinScrubber puts a SpinScrubber as event filter on the box's inner line
 * edit; the filter notes the value at the press and works out each new value from that start. The
 * attach functions work on the boxes that exist when they are called, so they belong after a page
 * is built.
 */
#include "ui/panels/scoliosis/PanelControls.h"

#include "core/i18n/Lang.h"
#include "ui/components/LengthSpinBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace fendral::scoliosis::ui {

namespace Lang = core::Lang;

QDoubleSpinBox* makeSpin(QWidget* parent, double minimum, double maximum, double step, int decimals,
                         const QString& suffix)
{
    QDoubleSpinBox* box = nullptr;
    if (suffix.trimmed() == QLatin1String("mm")) {
        auto* length = new fendral::ui::LengthSpinBox(parent);
        length->setRange(minimum, maximum);
        length->setMetricStep(step);
        length->setMetricDecimals(decimals);
        box = length;
    } else {
        box = new QDoubleSpinBox(parent);
        // QDoubleSpinBox rounds its limits to the decimals in force, so the decimals come before
        // the range: a limit of 0.126 set while the default two decimals applied would become
        // 0.13.
        box->setDecimals(decimals);
        box->setRange(minimum, maximum);
        box->setSingleStep(step);
        box->setSuffix(suffix);
    }
    // Typing then reports one value when it is finished by Enter or by leaving the box; with
    // tracking on, typing 120 would send 1, 12 and 120 to whatever listens.
    box->setKeyboardTracking(false);
    return box;
}

QLabel* makeHint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("scoliosisHint"));
    return label;
}

QLabel* makeStatusLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("scoliosisStatus"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* makeSecondaryButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setProperty("secondary", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* makeHelpToggle(const QString& text, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* toggle = new QToolButton(block);
    toggle->setObjectName(QStringLiteral("scoliosisHelpToggle"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setText(Lang::s("scg_help_toggle_closed"));
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    auto* help = new QLabel(text, block);
    help->setObjectName(QStringLiteral("scoliosisHelp"));
    help->setWordWrap(true);
    help->setTextFormat(Qt::RichText);
    help->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden to match the unchecked toggle and its closed text; the handler below runs on a
    // change, so the three must agree at the start.
    help->hide();
    layout->addWidget(help);
    QObject::connect(toggle, &QToolButton::toggled, help, [toggle, help](bool open) {
        help->setVisible(open);
        toggle->setText(Lang::s(open ? "scg_help_toggle_open" : "scg_help_toggle_closed"));
    });
    return block;
}

QScrollArea* wrapInScroll(QWidget* page, QWidget* panel)
{
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, a page whose minimum width exceeds the viewport is cut off at its
    // right edge, so pages must be able to shrink.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("scoliosisPageScroll"));
    scroll->setWidget(page);
    return scroll;
}

void attachSpinScrubbers(QWidget* root, const QString& tip)
{
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) {
        // Other kinds of QAbstractSpinBox, such as date edits, are passed over because eventFilter
        // reads and writes values through these two classes.
        if (qobject_cast<QSpinBox*>(box) || qobject_cast<QDoubleSpinBox*>(box))
            attachSpinScrubber(box, tip);
    }
}

void letCombosNarrow(QWidget* root)
{
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(8);
        combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
    }
}

void attachSpinScrubber(QAbstractSpinBox* box, const QString& tip)
{
    // The property marks a box that has its filter, so a second call on the same box adds neither
    // another filter nor the tip again.
    if (!box || box->property("spinScrubber").toBool())
        return;
    auto* edit = box->findChild<QLineEdit*>();
    if (!edit)
        return;
    box->setProperty("spinScrubber", true);
    edit->installEventFilter(new SpinScrubber(box));
    edit->setCursor(Qt::SizeHorCursor);
    if (!tip.isEmpty())
        box->setToolTip(box->toolTip().isEmpty() ? tip : box->toolTip() + QLatin1Char('\n') + tip);
}

void selectComboData(QComboBox* combo, int value)
{
    if (!combo)
        return;
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

SpinScrubber::SpinScrubber(QAbstractSpinBox* target)
    : QObject(target)
    , target_(target)
{ }

// Qt stacks override cursors, so this must run once for each drag started; eventFilter calls it
// only while dragging_ is set.
void SpinScrubber::endDrag()
{
    dragging_ = false;
    QApplication::restoreOverrideCursor();
    if (auto* edit = target_->findChild<QLineEdit*>())
        edit->deselect();
}

bool SpinScrubber::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A drag ends on release even when the box was disabled or made read-only meanwhile:
    // the override cursor set at its start must not stay behind.
    if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        pressed_ = false;
        if (dragging_) {
            endDrag();
            return true;
        }
    }
    if (!target_ || !target_->isEnabled() || target_->isReadOnly())
        return QObject::eventFilter(watched, event);

    auto* doubleBox = qobject_cast<QDoubleSpinBox*>(target_);
    auto* intBox = qobject_cast<QSpinBox*>(target_);
    if (type == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pressed_ = true;
            dragging_ = false;
            pressPoint_ = mouse->globalPosition().toPoint();
            startValue_ = doubleBox ? doubleBox->value() : intBox ? intBox->value() : 0.0;
        }
        // The press still goes on to the line edit, so a plain click places the text cursor as
        // usual.
        return false;
    }
    if (type != QEvent::MouseMove || !pressed_)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPoint at = mouse->globalPosition().toPoint();
    if (!dragging_) {
        const int dx = std::abs(at.x() - pressPoint_.x());
        const int dy = std::abs(at.y() - pressPoint_.y());
        if (dx < 4 || dx < dy)
            return false;
        dragging_ = true;
        QApplication::setOverrideCursor(Qt::SizeHorCursor);
        // Counting restarts here so the pixels spent reaching the threshold change nothing: press
        // at 100, drag recognised at 104, and the first step comes at 110.
        pressPoint_ = at;
    }
    if (auto* edit = target_->findChild<QLineEdit*>())
        edit->deselect();
    const Qt::KeyboardModifiers mods = mouse->modifiers();
    const double factor = (mods & Qt::ControlModifier) ? 10.0 : (mods & Qt::ShiftModifier) ? 0.1 : 1.0;
    // Integer division drops the rest in both directions: 5 pixels give 0 steps and -13 give -2.
    const int steps = (at.x() - pressPoint_.x()) / 6;
    if (doubleBox) {
        // A length box keeps extra decimals internally; its shown millimetre decimals count.
        auto* length = qobject_cast<fendral::ui::LengthSpinBox*>(doubleBox);
        const int decimals = length && length->isUnitAware() ? length->metricDecimals() : doubleBox->decimals();
        // The step is never finer than the last shown decimal: with a step of 1, Shift asks for
        // 0.1, but a box without decimals still moves by 1 instead of appearing stuck.
        const double step = std::max(doubleBox->singleStep() * factor, std::pow(10.0, -decimals));
        doubleBox->setValue(startValue_ + steps * step);
    } else if (intBox) {
        const int step = std::max(1, int(std::lround(intBox->singleStep() * factor)));
        intBox->setValue(int(std::lround(startValue_ + steps * step)));
    }
    return true;
}

QString padDisplayName(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    if (text.size() > 3 && text.startsWith(QLatin1String("scp_")))
        return core::Lang::s(text);
    return text;
}

QString validationMessageText(const QString& key, const QStringList& args)
{
    QString text = core::Lang::s(key);
    // Each arg() call fills the lowest-numbered marker left in the text, so the order of args is
    // the order of %1, %2 and so on.
    for (const QString& arg : args)
        text = text.arg(padDisplayName(arg.toStdString()));
    return text;
}

} // namespace fendral::scoliosis::ui
