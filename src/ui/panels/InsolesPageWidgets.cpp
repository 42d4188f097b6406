/*
 * Builds the buttons and captions of the insole pages from translation keys, so that their look is
 * set in one place.
 */
#include "ui/panels/InsolesPageWidgets.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>

namespace fendral::ui {

// The primary flag selects both the button style and the icon colour, blue or grey, so the two
// cannot disagree. Passing parent to the button hands its ownership to Qt.
QPushButton* insolesPanelButton(const char* key, bool primary, const char* icon, QWidget* parent)
{
    auto* button = new QPushButton(core::Lang::s(key), parent);
    button->setStyleSheet(Theme::panelButtonStyle(false, primary));
    button->setIcon(Theme::toolIcon(QLatin1String(icon), QColor(primary ? "#3b82f6" : "#64748b"), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* insolesSectionCaption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(core::Lang::s(key), parent);
    Theme::styleSectionLabel(label, false);
    return label;
}

} // namespace fendral::ui
