#include "ui/components/SoonWidget.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace fendral {

SoonWidget::SoonWidget(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(Theme::pageBackgroundStyle(false));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setStyleSheet(Theme::panelTitleStyle(false));
    titleLabel->setAlignment(Qt::AlignCenter);

    auto* badgeHolder = new QWidget(this);
    badgeHolder->setObjectName(QStringLiteral("noCard"));
    auto* holderLayout = new QVBoxLayout(badgeHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    holderLayout->setAlignment(Qt::AlignCenter);
    auto* badge = new QLabel(QStringLiteral("SOON"), badgeHolder);
    badge->setStyleSheet(Theme::comingSoonBadgeStyle(false));
    badge->setAlignment(Qt::AlignCenter);
    holderLayout->addWidget(badge);

    layout->addWidget(titleLabel);
    layout->addWidget(badgeHolder);
    layout->addStretch();
}

} // namespace fendral
