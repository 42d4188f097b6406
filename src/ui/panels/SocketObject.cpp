/*
 * Builds the row for one socket: a margin-free layout with a single captioned button, whose clicks
 * the owner connects through button().
 */
#include "ui/panels/SocketObject.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

SocketObject::SocketObject(QWidget* parent, const std::string& text)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    button_ = new QPushButton(QString::fromStdString(text), this);
    button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button_, 0);
}

} // namespace fendral::ui
