/*
 * Builds a page with a translated step name above a "soon" badge. The constructor lays out both
 * labels empty, and retranslate() then fills them, first from the constructor and again on each
 * language change.
 */
#include "ui/components/SoonWidget.h"

#include "core/i18n/Lang.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace fendral::ui {

SoonWidget::SoonWidget(const QString& stepKey, QWidget* parent)
    : QWidget(parent)
    , stepKey_(stepKey)
{
    setStyleSheet(Theme::pageBackgroundStyle(false));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("soonTitle"));
    titleLabel_->setStyleSheet(Theme::panelTitleStyle(false));
    titleLabel_->setAlignment(Qt::AlignCenter);

    // The holder is a widget of its own, so the badge is centred inside it.
    auto* badgeHolder = new QWidget(this);
    badgeHolder->setObjectName(QStringLiteral("noCard"));
    auto* holderLayout = new QVBoxLayout(badgeHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    holderLayout->setAlignment(Qt::AlignCenter);
    badge_ = new QLabel(badgeHolder);
    badge_->setObjectName(QStringLiteral("soonBadge"));
    badge_->setStyleSheet(Theme::comingSoonBadgeStyle(false));
    badge_->setAlignment(Qt::AlignCenter);
    holderLayout->addWidget(badge_);

    layout->addWidget(titleLabel_);
    layout->addWidget(badgeHolder);
    // The stretch takes the spare height below the badge.
    layout->addStretch();

    retranslate();
    // With this as the context object the connection ends with the widget, so the lambda cannot
    // run on a destroyed page.
    connect(QmlBridge::instance()->settingsService(), &QmlSettingsService::languageChanged, this,
            [this] { retranslate(); });
}

QString SoonWidget::stepTitle(const QString& stepKey)
{
    // The lookup gives the key back when there is no text. For "crop", getting "tool_crop" back
    // means no name, and the result is "crop".
    const QString key = QStringLiteral("tool_") + stepKey;
    const QString title = core::Lang::s(key);
    return title == key ? stepKey : title;
}

void SoonWidget::retranslate()
{
    titleLabel_->setText(stepTitle(stepKey_));
    badge_->setText(core::Lang::s("toolbox_soon_badge"));
}

} // namespace fendral::ui
