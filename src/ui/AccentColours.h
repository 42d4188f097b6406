#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace fendral::ui::Theme {

// The widget side's share of the accent the user chose. Style sheets and icons are written in
// the default blue; while another accent is chosen, every blue shade of a widget's style
// sheet is shown as the same shade of that accent, and accent icons are painted in it.
// Widgets that carry colours of their own meaning (a comparison panel's colour, an axis)
// set the property "keepsOwnColours" and are left alone.

// The accent names the settings accept; anything else is "blue".
QString normalizedAccent(const QString& name);

// Text with every blue shade of the palette (the theme's blue scale and the older widget
// blues) replaced by the same shade of the named accent; unchanged for "blue". Pure.
QString inAccent(const QString& text, const QString& accentName);
QColor inAccent(const QColor& colour, const QString& accentName);

// The accent the widgets show now ("blue" until set).
QString currentAccent();

// Sets the widgets' accent: restyles every existing widget and, from then on, every style
// sheet a widget is given. GUI thread only; needs a QApplication.
void setAccent(const QString& name);

} // namespace fendral::ui::Theme
