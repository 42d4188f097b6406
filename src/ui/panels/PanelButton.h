#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace fendral::ui {

// A push button in the look shared by the tool pages: the panel button style (primary or
// secondary, light), an 18 x 18 tool icon in the given colour ("#rrggbb") and a pointing
// hand cursor. GUI thread only.
QPushButton* makePanelButton(QWidget* parent, const QString& text, const char* iconName, const char* iconColour,
                             bool primary);

} // namespace fendral::ui
