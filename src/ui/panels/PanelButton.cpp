/*
 * Builds a tool page button whose parent owns it, styled through Theme; the icon is requested with
 * 18 and shown at 18 x 18, so those numbers belong together.
 */
#include "ui/panels/PanelButton.h"

#include "ui/Theme.h"

#include <QColor>
#include <QPushButton>

namespace fendral::ui {

QPushButton* makePanelButton(QWidget* parent, const QString& text, const char* iconName, const char* iconColour,
                             bool primary)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setIcon(Theme::toolIcon(QLatin1String(iconName), QColor(QLatin1String(iconColour)), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace fendral::ui
