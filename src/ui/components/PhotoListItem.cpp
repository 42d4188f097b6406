#include "ui/components/PhotoListItem.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// Drawn rather than a camera emoji, which the fonts the program ships do not have.
QPixmap emptyThumbnail()
{
    return Theme::toolIcon(QStringLiteral("camera"), QColor(QStringLiteral("#9ca3af")), 20).pixmap(20, 20);
}
const char* const kBadgeStyle = "background:#f0f0f0; border-radius:4px; font-weight:bold; font-size:10px; color:#666";
const char* const kSelectedBadgeStyle =
    "background:#2563eb; border-radius:4px; font-weight:bold; font-size:10px; color:#fff";
// Scoped to the row itself: a bare QWidget selector would frame every label inside it too.
const char* const kRowStyle = "QWidget#photoListRow { border:1px solid #ddd; border-radius:6px; background:#fff }";
const char* const kSelectedRowStyle =
    "QWidget#photoListRow { border:1px solid #2563eb; border-radius:6px; background:#eff6ff }";
constexpr int kThumbnailWidth = 40;

} // namespace

PhotoListItem::PhotoListItem(int number, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
    , number_(number)
    , title_(title)
    , subtitle_(subtitle)
{
    buildUi();
}

void PhotoListItem::buildUi()
{
    setObjectName(QStringLiteral("photoListRow"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    badge_ = new QLabel(QString::number(number_), this);
    badge_->setFixedSize(24, 24);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setStyleSheet(QLatin1String(kBadgeStyle));
    layout->addWidget(badge_, 0, Qt::AlignTop);

    thumbnail_ = new QLabel(this);
    thumbnail_->setPixmap(emptyThumbnail());
    thumbnail_->setFixedSize(42, 42);
    thumbnail_->setAlignment(Qt::AlignCenter);
    thumbnail_->setStyleSheet(QStringLiteral("background:#f0f0f0; border-radius:4px; font-size:18px"));
    layout->addWidget(thumbnail_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    titleLabel_ = new QLabel(title_, this);
    titleLabel_->setStyleSheet(QStringLiteral("font-weight:bold; font-size:11px; color:#0f172a"));
    subtitleLabel_ = new QLabel(subtitle_, this);
    subtitleLabel_->setStyleSheet(QStringLiteral("font-size:9px; color:#666"));
    for (QLabel* label : {titleLabel_, subtitleLabel_}) {
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);

    statusDot_ = new QLabel(this);
    statusDot_->setFixedSize(6, 6);
    statusDot_->setStyleSheet(QStringLiteral("border-radius:3px"));
    refreshStatusDot();
    layout->addWidget(statusDot_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void PhotoListItem::setSelected(bool selected)
{
    setStyleSheet(QLatin1String(selected ? kSelectedRowStyle : kRowStyle));
    badge_->setStyleSheet(QLatin1String(selected ? kSelectedBadgeStyle : kBadgeStyle));
}

void PhotoListItem::setCaptured(bool captured)
{
    captured_ = captured;
    refreshStatusDot();
}

void PhotoListItem::setThumbnail(const QPixmap& pixmap)
{
    if (pixmap.isNull()) {
        thumbnail_->setPixmap(emptyThumbnail());
        return;
    }
    thumbnail_->setPixmap(pixmap.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation));
}

void PhotoListItem::refreshStatusDot()
{
    statusDot_->setStyleSheet(captured_ ? QStringLiteral("background:#22c55e; border-radius:3px")
                                        : QStringLiteral("background:#ddd; border-radius:3px"));
}

} // namespace fendral::ui
