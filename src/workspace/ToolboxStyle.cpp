/*
 * Builds the dark and light Qt style sheets for tool pages and puts them on existing widgets.
 * Small functions return sheet text with the colours filled in; stylePage applies it to a page
 * container and the tab widgets inside, stylePanel to the standard controls below a panel. Nothing
 * is kept between calls, so a change of mode takes another call with the new flag, which
 * overwrites the earlier sheets. What is read back is a push button's present sheet, which decides
 * whether that button follows the mode.
 */
#include "workspace/ToolboxStyle.h"

#include "ui/AccentColours.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>

namespace fendral::workspace {

namespace toolboxstyle {

namespace {

QString pick(bool dark, const char* darkValue, const char* lightValue)
{
    return QString::fromLatin1(dark ? darkValue : lightValue);
}

// The search is recursive and takes subclasses of W too, but not the panel itself. setStyleSheet
// replaces the whole sheet of a widget, so styling special to one control has to be applied after
// this has run.
template <typename W> void restyleAll(QWidget* panel, const QString& sheet)
{
    for (W* widget : panel->findChildren<W*>())
        widget->setStyleSheet(sheet);
}

// The two modes number their placeholders differently: the light template has its indicator
// background written in, so the accent is %4 in dark but %3 in light. A colour added to one
// template must not be copied by number into the other.
QString radioButtonStyle(bool dark)
{
    if (dark) {
        return QStringLiteral(
                   "QRadioButton { color: %1; background: transparent; spacing: 6px; }QRadioButton::indicator "
                   "{ width: 16px; height: 16px; border-radius: 8px; border: 2px solid %2; background: %3; }"
                   "QRadioButton::indicator:checked { background: %4; border-color: %4; }"
                   "QRadioButton::indicator:hover { border-color: %4; }QRadioButton:checked { color: %5; "
                   "font-weight: 600; }")
            .arg("#cbd5e1", "#404040", "#1e293b", "#3b82f6", "#e2e8f0");
    }
    return QStringLiteral("QRadioButton { color: %1; background: transparent; spacing: 6px; }QRadioButton::indicator "
                          "{ width: 16px; height: 16px; border-radius: 8px; border: 2px solid %2; background: white; }"
                          "QRadioButton::indicator:checked { background: %3; border-color: %3; }"
                          "QRadioButton::indicator:hover { border-color: %3; }QRadioButton:checked { color: %4; "
                          "font-weight: 600; }")
        .arg("#334155", "#cbd5e1", "#3b82f6", "#1e293b");
}

} // namespace

// The rules select by the object name toolPage, so a container without that name is left unpainted
// and the widgets inside do not pick up the background.
QString pageStyle(bool docked, bool dark)
{
    // Docked is tested first, so a docked page gets the same transparent sheet in both modes.
    if (docked)
        return QStringLiteral("QWidget#toolPage { background: transparent; }");
    if (dark)
        return QStringLiteral("QWidget#toolPage { background: %1; }").arg("#0f172a");
    return QStringLiteral("QWidget#toolPage { background-color: %1; }").arg("#ffffff");
}

QString tabWidgetStyle(bool dark)
{
    // The selected tab shares %1 with the pane, so the two read as one surface. Dark takes eight
    // colours because a hovered tab has a background of its own; light takes seven and reuses the
    // border colour %2 there, which moves the hover text from %8 to %7.
    if (dark) {
        return QStringLiteral(
                   "QTabWidget::pane { background: %1; border: 1px solid %2; }QTabBar::tab { background: %3; "
                   "color: %4; border: 1px solid %2;               padding: 6px 14px; margin-right: 2px; "
                   "border-radius: 4px 4px 0 0; }QTabBar::tab:selected { background: %1; color: %5; "
                   "border-bottom: 2px solid %6; }QTabBar::tab:hover:!selected { background: %7; color: %8; }")
            .arg("#0f172a", "#4a5568", "#1e293b", "#94a3b8", "#f8fafc", "#3b82f6", "#253347", "#cbd5e1");
    }
    return QStringLiteral("QTabWidget::pane { background: %1; border: 1px solid %2; }QTabBar::tab { background: %3; "
                          "color: %4; border: 1px solid %2;               padding: 6px 14px; margin-right: 2px; "
                          "border-radius: 4px 4px 0 0; }QTabBar::tab:selected { background: %1; color: %5; "
                          "border-bottom: 2px solid %6; }QTabBar::tab:hover:!selected { background: %2; color: %7; }")
        .arg("#ffffff", "#e2e8f0", "#f1f5f9", "#64748b", "#1e293b", "#3b82f6", "#475569");
}

// These are bare declarations without a selector, so Qt applies them to the tab page and to the
// widgets below it. A control with a sheet of its own, such as one set by stylePanel, still wins
// over them.
QString tabPageStyle(bool dark)
{
    return QStringLiteral("background: %1; color: %2;")
        .arg(pick(dark, "#0f172a", "#ffffff"), pick(dark, "#f8fafc", "#1e293b"));
}

// The text returned here also serves as a mark: followsToolboxButtonStyle compares a button's
// sheet with it character by character. The result must therefore depend on nothing but the mode,
// or buttons styled earlier would no longer be recognised.
QString pushButtonStyle(bool dark)
{
    if (dark) {
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                              "padding: 6px 12px; }QPushButton:hover { background: %4; border-color: %5; }"
                              "QPushButton:disabled { background: %6; color: %7; }")
            .arg("#1e293b", "#cbd5e1", "#404040", "#1f242a", "#3b82f6", "#0f172a", "#505050");
    }
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 6px 12px; }QPushButton:hover { background: %4; }QPushButton:disabled "
                          "{ background: %5; color: %6; }")
        .arg("#f5f5f5", "#475569", "#e0e0e0", "#e2e8f0", "#f1f5f9", "#94a3b8");
}

bool followsToolboxButtonStyle(const QString& styleSheet)
{
    if (styleSheet.isEmpty())
        return true;
    // The match is a plain substring search, spacing included: "background-color: #f5f5f5" counts,
    // while "background-color:#f5f5f5" does not. The light sheet from pushButtonStyle writes
    // "background: #f5f5f5" and so is not caught here, which is why the comparison with the full
    // sheets below is needed.
    const QString plainBackground = QStringLiteral("background-color: %1");
    if (styleSheet.contains(QLatin1String("background-color: white")) ||
        styleSheet.contains(plainBackground.arg("#f8fafc")) || styleSheet.contains(plainBackground.arg("#f5f5f5"))) {
        return true;
    }
    // A button once given the toolbox's own style follows every later mode switch, whatever
    // accent it is shown in.
    const QString accent = ui::Theme::currentAccent();
    // Both modes are compared because, at a switch, the button still carries the sheet of the mode
    // being left. The comparison goes through inAccent with the current accent, as a plain
    // comparison would miss a sheet that has been recoloured.
    return styleSheet == ui::Theme::inAccent(pushButtonStyle(true), accent) ||
           styleSheet == ui::Theme::inAccent(pushButtonStyle(false), accent);
}

void stylePage(QWidget* page, bool docked, bool dark)
{
    if (!page)
        return;
    page->setStyleSheet(pageStyle(docked, dark));
    const QString tabSheet = tabWidgetStyle(dark);
    const QString pageSheet = tabPageStyle(dark);
    // Tab widgets nested inside other tab widgets are found as well, since the search is
    // recursive. Each tab page needs its own sheet because the QTabWidget rules name only the pane
    // and the tabs.
    for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
        tabs->setStyleSheet(tabSheet);
        for (int i = 0; i < tabs->count(); ++i) {
            if (QWidget* tabPage = tabs->widget(i))
                tabPage->setStyleSheet(pageSheet);
        }
    }
}

// Each kind of control is handled in its own pass, and all but the push buttons are restyled
// unconditionally. Only descendants existing at the time of the call are reached, so controls
// added to the panel later need another call.
void stylePanel(QWidget* panel, bool dark)
{
    if (!panel)
        return;
    restyleAll<QLabel>(panel,
                       QStringLiteral("color: %1; background: transparent;").arg(pick(dark, "#cbd5e1", "#475569")));
    restyleAll<QGroupBox>(
        panel, QStringLiteral("QGroupBox { color: %1; border: 1px solid %2; border-radius: 6px; margin-top: 8px; "
                              "padding-top: 4px; }QGroupBox::title { color: %1; subcontrol-origin: margin; "
                              "left: 8px; padding: 0 4px; }")
                   .arg(pick(dark, "#94a3b8", "#64748b"), pick(dark, "#404040", "#e2e8f0")));
    // Selecting by the base class covers whole-number, decimal and date or time boxes with one
    // sheet.
    restyleAll<QAbstractSpinBox>(panel,
                                 QStringLiteral("QAbstractSpinBox { background: %1; color: %2; border: 1px solid %3; "
                                                "border-radius: 4px; padding: 2px 4px; }QAbstractSpinBox::up-button, "
                                                "QAbstractSpinBox::down-button { background: %4; border: none; }")
                                     .arg(pick(dark, "#1e293b", "#ffffff"), pick(dark, "#e2e8f0", "#334155"),
                                          pick(dark, "#404040", "#e2e8f0"), pick(dark, "#1f242a", "#f5f5f5")));
    // The negative margin lets the handle stand out of the groove: 4 px of groove plus 6 px above
    // and below gives the 16 px handle height, and a radius of 8 px makes it round. These numbers
    // have to change together. The rules name horizontal sliders only.
    restyleAll<QSlider>(panel,
                        QStringLiteral("QSlider::groove:horizontal { background: %1; height: 4px; border-radius: 2px; }"
                                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                       "QSlider::handle:horizontal { background: %2; width: 16px; height: 16px; "
                                       "margin: -6px 0; border-radius: 8px; border: none; }")
                            .arg(pick(dark, "#404040", "#e2e8f0"), QStringLiteral("#3b82f6")));
    restyleAll<QRadioButton>(panel, radioButtonStyle(dark));
    restyleAll<QCheckBox>(panel, QStringLiteral("QCheckBox { color: %1; background: transparent; spacing: 6px; }"
                                                "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 3px; "
                                                "border: 1px solid %2; background: %3; }QCheckBox::indicator:checked "
                                                "{ background: %4; border-color: %4; }")
                                     .arg(pick(dark, "#cbd5e1", "#475569"), pick(dark, "#404040", "#cbd5e1"),
                                          pick(dark, "#1e293b", "#ffffff"), QStringLiteral("#3b82f6")));
    // The drop-down list is styled through the QAbstractItemView rule, because the combo box's own
    // rule does not set the colours of its popup.
    restyleAll<QComboBox>(
        panel, QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                              "padding: 2px 8px; }QComboBox::drop-down { border: none; }QComboBox "
                              "QAbstractItemView { background: %4; color: %2; selection-background-color: %5; "
                              "border: 1px solid %3; }")
                   .arg(pick(dark, "#1e293b", "#ffffff"), pick(dark, "#e2e8f0", "#334155"),
                        pick(dark, "#404040", "#e2e8f0"), pick(dark, "#1f242a", "#ffffff"), QStringLiteral("#3b82f6")));
    // The border is passed as a complete value, since light mode has no border at all and a colour
    // alone could not express that.
    const QString progressBorder = dark ? QStringLiteral("1px solid %1").arg("#404040") : QStringLiteral("none");
    restyleAll<QProgressBar>(
        panel, QStringLiteral("QProgressBar { background: %1; border: %2; border-radius: 4px; color: %3; "
                              "text-align: center; }QProgressBar::chunk { background: "
                              "qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 %4, stop:1 %5); border-radius: 4px; }")
                   .arg(pick(dark, "#1e293b", "#e2e8f0"), progressBorder, pick(dark, "#e2e8f0", "#475569"),
                        QStringLiteral("#3b82f6"), QStringLiteral("#22c55e")));
    const QString buttonSheet = pushButtonStyle(dark);
    // Buttons do not go through restyleAll because each one's present sheet must be checked before
    // it is overwritten. A button styled in dark mode matches the dark sheet, receives the light
    // one, and matches again at the next switch.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (followsToolboxButtonStyle(button->styleSheet()))
            button->setStyleSheet(buttonSheet);
    }
}

} // namespace toolboxstyle

} // namespace fendral::workspace
