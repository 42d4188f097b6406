#pragma once

class QString;
class QToolButton;
class QWidget;

namespace fendral::ui {

// The caption of a fold-out section on a tool page: a checkable, unchecked, auto-raised
// text button with a right arrow, in the pages' caption style. GUI thread.
QToolButton* makeSectionToggle(QWidget* parent, const QString& text);

} // namespace fendral::ui
