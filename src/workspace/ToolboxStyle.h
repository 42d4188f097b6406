#pragma once

#include <QString>

class QWidget;

namespace fendral::workspace {

// The dark and light look that the toolbox gives every page it holds: the page background,
// tab widgets inside a page and the standard widgets inside a panel, so that panels only
// style what is special to them. GUI thread only.
namespace toolboxstyle {

// Page container background; transparent while the toolbox is docked over the 3D view.
QString pageStyle(bool docked, bool dark);
QString tabWidgetStyle(bool dark);
QString tabPageStyle(bool dark);
QString pushButtonStyle(bool dark);

// Restyles the page background and every tab widget (and its tab pages) inside the page.
void stylePage(QWidget* page, bool docked, bool dark);

// Gives labels, group boxes, number boxes, sliders, radio buttons, check boxes, combo boxes
// and progress bars below the panel the mode's style sheet. A push button is restyled only
// while its style is empty, names a plain light background, or is one of the two push-button
// styles given here, so coloured action buttons keep their own look.
void stylePanel(QWidget* panel, bool dark);

// Whether stylePanel restyles a push button with this style sheet.
bool followsToolboxButtonStyle(const QString& styleSheet);

} // namespace toolboxstyle

} // namespace fendral::workspace
