#include "ui/panels/HsdCranialTool.h"

#include <QSizePolicy>
#include <QVBoxLayout>

namespace fendral::ui {

HsdCranialTool::HsdCranialTool(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialTool"));
    // The toolbox's page frame gives a compact page no inner margins.
    setProperty("toolPageCompact", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumHeight(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

} // namespace fendral::ui
