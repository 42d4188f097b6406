#include "ui/components/tools/CranialSaveToServerDialog.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QBuffer>
#include <QQuickWidget>

namespace fendral::ui {

namespace {

struct CameraSlot {
    const char* key;
    const char* labelKey;
};

constexpr CameraSlot kCameraSlots[] = {
    {"front", "hel_photo_dir_front"},  {"back", "hel_photo_dir_back"}, {"left", "hsd_hinge_side_left"},
    {"right", "hsd_hinge_side_right"}, {"top", "hel_photo_dir_top"},
};

QVariantList cardMaps(const QList<SaveDialogCard>& cards)
{
    QVariantList maps;
    for (const SaveDialogCard& card : cards) {
        maps.append(QVariantMap{{QStringLiteral("key"), card.key},
                                {QStringLiteral("label"), card.label},
                                {QStringLiteral("imageData"), CranialSaveToServerDialog::thumbnailDataUrl(card.image)},
                                {QStringLiteral("hasImage"), !card.image.isNull()},
                                {QStringLiteral("saveStatus"), card.saveStatus}});
    }
    return maps;
}

} // namespace

CranialSaveToServerDialog::CranialSaveToServerDialog(const QMap<QString, QImage>& presetImages,
                                                     const QList<core::HeadSlicerSliceRow>& rows,
                                                     const QMap<QString, QImage>& manualImages, QWidget* parent)
    : AppDialog(parent)
    , metrics_(rows)
{
    for (const CameraSlot& slot : kCameraSlots) {
        const QString key = QString::fromLatin1(slot.key);
        presetCards_.append(SaveDialogCard{key, core::Lang::s(slot.labelKey), presetImages.value(key), false, {}});
    }
    for (auto it = presetImages.cbegin(); it != presetImages.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("slice"))) {
            continue;
        }
        bool isNumber = false;
        const int millimetres = it.key().mid(5).toInt(&isNumber);
        if (!isNumber) {
            continue;
        }
        presetCards_.append(
            SaveDialogCard{it.key(),
                           core::Lang::s("hel_photo_slice_title_fmt").arg(core::measure::formatLength(millimetres, 0)),
                           it.value(),
                           false,
                           {}});
    }
    for (auto it = manualImages.cbegin(); it != manualImages.cend(); ++it) {
        manualCards_.append(SaveDialogCard{it.key(), it.key(), it.value(), true, {}});
    }

    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/components/tools/CranialSaveToServerDialog.qml"),
                       QQuickWidget::SizeViewToRootObject);
    adjustSize();
    centreOnParentOrScreen();
}

QString CranialSaveToServerDialog::thumbnailDataUrl(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.scaled(140, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QVariantList CranialSaveToServerDialog::photoCards() const
{
    return cardMaps(presetCards_);
}

QVariantList CranialSaveToServerDialog::manualCards() const
{
    return cardMaps(manualCards_);
}

QVariantList CranialSaveToServerDialog::localMetrics() const
{
    QVariantList metrics;
    for (const core::HeadSlicerSliceRow& row : metrics_) {
        metrics.append(QVariantMap{{QStringLiteral("mm"), row.nominalMm}, {QStringLiteral("available"), true}});
    }
    return metrics;
}

int CranialSaveToServerDialog::manualCount() const
{
    int count = 0;
    for (const SaveDialogCard& card : manualCards_) {
        count += card.image.isNull() ? 0 : 1;
    }
    return count;
}

void CranialSaveToServerDialog::requestUpload()
{
    pendingCount_ = 0;
    anyFailed_ = false;
    uploadStatus_ = QStringLiteral("uploading");
    emit uploadStatusChanged();
    const auto collect = [this](QList<SaveDialogCard>& cards, QMap<QString, QImage>& into) {
        for (SaveDialogCard& card : cards) {
            if (card.image.isNull() || card.saveStatus == QLatin1String("success")) {
                continue;
            }
            into.insert(card.key, card.image);
            card.saveStatus = QStringLiteral("saving");
            ++pendingCount_;
        }
    };
    QMap<QString, QImage> preset;
    QMap<QString, QImage> manual;
    collect(presetCards_, preset);
    collect(manualCards_, manual);
    emit photoCardsChanged();
    emit uploadRequested(preset, manual, metrics_);
}

void CranialSaveToServerDialog::requestClose()
{
    reject();
}

void CranialSaveToServerDialog::markUploadResult(const QString& key, bool success)
{
    SaveDialogCard* found = nullptr;
    for (QList<SaveDialogCard>* cards : {&presetCards_, &manualCards_}) {
        for (SaveDialogCard& card : *cards) {
            if (!found && card.key == key) {
                found = &card;
            }
        }
    }
    if (found) {
        found->saveStatus = success ? QStringLiteral("success") : QStringLiteral("error");
        anyFailed_ = anyFailed_ || !success;
    }
    emit photoCardsChanged();
    --pendingCount_;
    if (pendingCount_ > 0) {
        return;
    }
    uploadStatus_ = anyFailed_ ? QStringLiteral("error") : QStringLiteral("success");
    emit uploadStatusChanged();
}

bool CranialSaveToServerDialog::closesOnOutsideClick() const
{
    return uploadStatus_ != QLatin1String("uploading");
}

} // namespace fendral::ui
