#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace fendral::ui {

// A tool page button in the shared look: the panel button style (primary or secondary), an
// 18 px tool icon in the given colour and the pointing-hand cursor. GUI thread only.
QPushButton* makePanelButton(QWidget* parent, const QString& text, const char* iconName, const char* iconColour,
                             bool primary);

inline constexpr const char* kPanelIconGrey = "#64748b";
inline constexpr const char* kPanelIconBlue = "#3b82f6";

} // namespace fendral::ui

namespace fendral::ui {

// Fills an empty page with the one-button layout (margins 2, spacing 2): a primary button
// with a blue tool icon above a stretch. Returns the button.
QPushButton* buildSingleButtonPage(QWidget* page, const QString& text, const char* iconName);

} // namespace fendral::ui
