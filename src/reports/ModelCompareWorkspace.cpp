#include "reports/ModelCompareWorkspace.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::reports {

ModelCompareWorkspace::ModelCompareWorkspace(core::EventBus* /*bus*/, const QString& patientId, QWidget* parent)
    : QWidget(parent)
    , patientId_(patientId)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    message_ = new QLabel(core::Lang::s("cmp_not_available"), this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(message_);
    back_ = new QPushButton(core::Lang::s("cmp_back_to_welcome"), this);
    back_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(back_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(back_, &QPushButton::clicked, this, &ModelCompareWorkspace::backRequested);
    setDarkMode(false);
}

void ModelCompareWorkspace::setDarkMode(bool enabled)
{
    setStyleSheet(ui::Theme::mainWindowStyle(enabled));
}

} // namespace fendral::reports
