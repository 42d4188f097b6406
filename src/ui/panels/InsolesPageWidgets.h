#pragma once

class QLabel;
class QPushButton;
class QWidget;

namespace fendral::ui {

// Controls the insole pages share: a panel button (primary or secondary look, its line icon
// at 18 px in the action colour, pointing-hand cursor) and a section caption, both from a
// translation key.
QPushButton* insolesPanelButton(const char* key, bool primary, const char* icon, QWidget* parent);
QLabel* insolesSectionCaption(const char* key, QWidget* parent);

} // namespace fendral::ui
