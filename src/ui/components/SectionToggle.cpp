#include "ui/components/SectionToggle.h"

#include <QString>
#include <QToolButton>

namespace fendral::ui {

QToolButton* makeSectionToggle(QWidget* parent, const QString& text)
{
    auto* toggle = new QToolButton(parent);
    toggle->setText(text);
    toggle->setCheckable(true);
    toggle->setChecked(false);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; font-size: 12px; font-weight: 600; color: #475569; padding: 3px 0; }"));
    return toggle;
}

} // namespace fendral::ui
