/*
 * Supplies constants that widgets can take whole: strings for widget style sheets, and QColor
 * values for code that needs a colour object. Where rules in one sheet weigh the same, the later
 * one wins, so the order of the states inside a string matters.
 */
#pragma once

#include <QColor>
#include <QString>

namespace fendral::core {

// Style sheets and accent colours of the insoles, toe cap and mould panels.

} // namespace fendral::core

namespace fendral::core::constants {

// "placed" is a dynamic property; after changing it the widget has to be re-polished for the rule
// to apply. A chip both placed and checked keeps the bold weight but takes the blue text of the
// later rule.
inline const QString kInsolesLandmarkChipStyle = QStringLiteral(
    "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: 11px; "
    "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }QToolButton[placed=\"true\"] "
    "{ color: #0f172a; font-weight: 600; }QToolButton:checked { background: #dbeafe; border-color: #3b82f6; "
    "color: #1d4ed8; }");

inline const QString kArchFillChipStyle = QStringLiteral(
    "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: 11px; "
    "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }QToolButton:checked { "
    "background: #dbeafe; border-color: #3b82f6; color: #1d4ed8;  font-weight: 600; }");

inline const QString kInsolesFlatIconButtonStyle =
    QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; padding: 4px; }"
                   "QToolButton:hover { background: #e2e8f0; }");
// Inline variables are initialised in order of definition, so the source string must stay above
// its copy.
inline const QString kArchFillFlatIconButtonStyle = kInsolesFlatIconButtonStyle;

inline const QString kInsolesHintLabelStyle =
    QStringLiteral("QLabel { color: #64748b; font-size: 11px; background: transparent; border: none; }");
inline const QString kArchFillHintLabelStyle = kInsolesHintLabelStyle;

inline const QString kArchFillValueLabelStyle =
    QStringLiteral("QLabel { color: #1e293b; font-size: 12px; background: transparent; border: none; }");

// The corner rules match object names: a button called neither segLeft nor segRight stays square.
// Only outer corners are rounded, so two adjacent buttons look like one control.
inline const QString kInsolesSegmentedButtonStyle = QStringLiteral(
    "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; }"
    "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }"
    "QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
    "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }");

// The disabled rule follows the checked one, so a disabled checked button keeps its blue
// background but gets the pale text.
inline const QString kArchFillSegmentedButtonStyle = QStringLiteral(
    "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; }"
    "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }"
    "QToolButton:disabled { color: #cbd5e1; }"
    "QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
    "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }");

inline const QString kAutoFilledSpinBoxStyle = QStringLiteral("QDoubleSpinBox { color: #8b919a; font-style: italic; }");

// Repeats the hint label's text colour, as kPanelPrimaryColour repeats the checked segment's
// background; change them together.
inline const QColor kPanelMutedColour = QColor(QStringLiteral("#64748b"));
inline const QColor kPanelPrimaryColour = QColor(QStringLiteral("#3b82f6"));
inline const QColor kArchFillTealColour = QColor(QStringLiteral("#14b8a6"));
inline const QColor kArchFillAmberColour = QColor(QStringLiteral("#f59e0b"));

} // namespace fendral::core::constants
