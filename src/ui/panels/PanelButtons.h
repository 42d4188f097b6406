#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace fendral::ui {

class LengthSpinBox;

// A tool page button in the shared look: the panel button style (primary or secondary), an
// 18 px tool icon in the given colour and the pointing-hand cursor. GUI thread only.
QPushButton* makePanelButton(QWidget* parent, const QString& text, const char* iconName, const char* iconColour,
                             bool primary);
// The same button with its text broken between words onto more lines where the page is too
// narrow for it on one (WrappingPushButton).
QPushButton* makeWrappingPanelButton(QWidget* parent, const QString& text, const char* iconName,
                                     const char* iconColour, bool primary);

inline constexpr const char* kPanelIconGrey = "#64748b";
inline constexpr const char* kPanelIconBlue = "#3b82f6";

// A length box in the tool page look (the spin box style): range, step and value in
// millimetres, shown with that many decimals in millimetres. GUI thread only.
LengthSpinBox* makePanelLengthBox(QWidget* parent, double minimumMm, double maximumMm, double stepMm, int decimals,
                                  double valueMm);

// The status line of a tool page: an empty text hides it, any other shows it in the info or
// warning callout. GUI thread only.
void showPanelStatus(QLabel* label, const QString& text, bool warning);

// Keeps a small badge, a child of host, inside host's right end, vertically centred, as host
// is resized: a child drawn past its parent's edge is cut off. GUI thread only.
void keepBadgeAtRightEnd(QWidget* badge, QWidget* host);

} // namespace fendral::ui

namespace fendral::ui {

// Fills an empty page with the one-button layout (margins 2, spacing 2): a primary button
// with a blue tool icon above a stretch. Returns the button.
QPushButton* buildSingleButtonPage(QWidget* page, const QString& text, const char* iconName);

} // namespace fendral::ui
