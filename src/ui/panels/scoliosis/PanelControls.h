#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <string>

class QAbstractSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace fendral::scoliosis::ui {

// The small factories every page of the clinical panel builds its controls with, so that
// all pages look and behave alike (their look comes from the panel's style sheet), and the
// drag-to-change behaviour of the panel's spin boxes. GUI thread only.

// A " mm" suffix (blanks trimmed) gives a length box in the user's unit holding
// millimetres; any other suffix a plain box. Keyboard tracking is off.
QDoubleSpinBox* makeSpin(QWidget* parent, double minimum, double maximum, double step, int decimals,
                         const QString& suffix);
QLabel* makeHint(const QString& text, QWidget* parent);
QLabel* makeStatusLabel(QWidget* parent);
QPushButton* makeSecondaryButton(const QString& text, QWidget* parent);
// A collapsible rich-text help block behind a small toggle.
QWidget* makeHelpToggle(const QString& text, QWidget* parent);
QScrollArea* wrapInScroll(QWidget* page, QWidget* panel);
template <typename W> W* setTutorialId(W* widget, const char* id)
{
    if (widget)
        widget->setProperty("tutorialId", QLatin1String(id));
    return widget;
}
void attachSpinScrubbers(QWidget* root, const QString& tip);
// Every combo box under root as narrow as a few letters need, whatever its longest choice;
// its open list stays as wide as its choices.
void letCombosNarrow(QWidget* root);
void attachSpinScrubber(QAbstractSpinBox* box, const QString& tip);
// A pad's name as the lists show it: a built-in pad's ("scp_" key) translated, a named one as
// it was named.
QString padDisplayName(const std::string& name);
// A validation message: the key's text with each argument filled in turn, a pad's name by its
// display name.
QString validationMessageText(const QString& key, const QStringList& args);
// Makes current the first item whose data equals value; no match keeps the current item.
void selectComboData(QComboBox* combo, int value);

// Drag on a spin box's text to change its value: one step per 6 pixels once the drag has
// gone 4 pixels sideways; Shift a tenth of a step, Ctrl ten steps. Owned by its spin box.
class SpinScrubber : public QObject {
public:
    explicit SpinScrubber(QAbstractSpinBox* target);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endDrag();

    QAbstractSpinBox* target_;
    QPoint pressPoint_;
    double startValue_ = 0.0;
    bool pressed_ = false;
    bool dragging_ = false;
};

} // namespace fendral::scoliosis::ui
