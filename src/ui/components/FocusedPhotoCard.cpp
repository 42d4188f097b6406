#include "ui/components/FocusedPhotoCard.h"

#include "core/i18n/Lang.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// Drawn rather than a camera emoji, which the fonts the program ships do not have.
QPixmap emptyPicture()
{
    return Theme::toolIcon(QStringLiteral("camera"), QColor(QStringLiteral("#9ca3af")), 48).pixmap(48, 48);
}

} // namespace

FocusedPhotoCard::FocusedPhotoCard(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    picture_ = new QLabel(this);
    picture_->setPixmap(emptyPicture());
    picture_->setFixedSize(160, 160);
    picture_->setStyleSheet(
        QStringLiteral("border:1px solid #ddd; border-radius:4px; background:#f0f0f0; font-size:48px"));
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);

    title_ = new QLabel(this);
    title_->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:#0f172a"));
    title_->setWordWrap(true);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(title_);

    hint_ = new QLabel(this);
    hint_->setStyleSheet(QStringLiteral("font-size:10px; color:#666"));
    hint_->setWordWrap(true);
    hint_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(hint_);
    layout->addSpacing(8);
    layout->addStretch();

    positionButton_ = new QPushButton(core::Lang::s("hs_photo_position"), this);
    positionButton_->setObjectName(QStringLiteral("tutorial.cranialCapture.firstCardPoseBtn"));
    positionButton_->setToolTip(core::Lang::s("hs_photo_position_tip"));
    positionButton_->setStyleSheet(Theme::panelButtonStyle(false, false));
    positionButton_->setCursor(Qt::PointingHandCursor);
    // No height cap: the panel button style draws them taller, and a cap would make the card
    // ask for less room than its buttons take.
    layout->addWidget(positionButton_);

    captureButton_ = new QPushButton(this);
    captureButton_->setObjectName(QStringLiteral("tutorial.cranialCapture.firstCardCaptureBtn"));
    captureButton_->setStyleSheet(Theme::panelButtonStyle(false, true));
    captureButton_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(captureButton_);
    updateCaptureButton();

    connect(positionButton_, &QPushButton::clicked, this, [this]() { emit cameraPresetRequested(slotKey_); });
    connect(captureButton_, &QPushButton::clicked, this, [this]() { onCaptureClicked(); });
}

void FocusedPhotoCard::showSlot(const QString& slotKey, const QString& title, const QString& hint,
                                const QPixmap& picture)
{
    slotKey_ = slotKey;
    title_->setText(title);
    hint_->setText(hint);
    captured_ = !picture.isNull();
    if (picture.isNull()) {
        picture_->setPixmap(emptyPicture());
    } else {
        picture_->setPixmap(picture.scaled(156, 156, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    updateCaptureButton();
}

void FocusedPhotoCard::updateCaptureButton()
{
    captureButton_->setText(core::Lang::s(captured_ ? "hs_photo_retake" : "hs_photo_capture"));
    captureButton_->setIcon(Theme::toolIcon(QLatin1String(captured_ ? "retake" : "camera"), Qt::white, 16));
    captureButton_->setToolTip(core::Lang::s(captured_ ? "hs_photo_retake_tip" : "hs_photo_capture_tip"));
}

void FocusedPhotoCard::onCaptureClicked()
{
    if (slotKey_.isEmpty())
        return;
    if (captured_)
        emit retakeRequested(slotKey_);
    else
        emit captureRequested(slotKey_);
}

} // namespace fendral::ui
