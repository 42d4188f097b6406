#include "ui/components/tools/CranialSaveToServerDialog.h"

#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>

using namespace fendral;
using namespace fendral::ui;

namespace {

QImage filled(QRgb colour)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QStringList keysOf(const QVariantList& cards)
{
    QStringList keys;
    for (const QVariant& card : cards) {
        keys.append(card.toMap().value("key").toString());
    }
    return keys;
}

class CranialSaveToServerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
    }
};

TEST_F(CranialSaveToServerDialogTest, TilesFollowTheFixedSlotsThenTheSlices)
{
    const QMap<QString, QImage> preset{{"front", filled(qRgb(1, 1, 1))},
                                       {"slice100", filled(qRgb(2, 2, 2))},
                                       {"slice60", filled(qRgb(3, 3, 3))},
                                       {"sliceX", filled(qRgb(4, 4, 4))},
                                       {"profile", filled(qRgb(5, 5, 5))}};
    core::HeadSlicerSliceRow row;
    row.nominalMm = 40;
    CranialSaveToServerDialog dialog(preset, {row}, {{"extra", filled(0)}, {"blank", QImage()}}, nullptr);
    const QVariantList cards = dialog.photoCards();
    EXPECT_EQ(keysOf(cards), (QStringList{"front", "back", "left", "right", "top", "slice100", "slice60"}));
    EXPECT_EQ(cards.at(0).toMap().value("label").toString(), QStringLiteral("Front"));
    EXPECT_FALSE(cards.at(1).toMap().value("hasImage").toBool());
    EXPECT_TRUE(cards.at(0).toMap().value("imageData").toString().startsWith("data:image/png;base64,"));
    EXPECT_EQ(cards.at(5).toMap().value("label").toString(), QStringLiteral("100 mm section"));
    EXPECT_EQ(dialog.manualCount(), 1);
    EXPECT_EQ(dialog.localMetrics().at(0).toMap().value("mm").toInt(), 40);

    const QImage thumbnail =
        QImage::fromData(QByteArray::fromBase64(CranialSaveToServerDialog::thumbnailDataUrl(filled(0))
                                                    .mid(QStringLiteral("data:image/png;base64,").size())
                                                    .toLatin1()));
    EXPECT_EQ(thumbnail.size(), QSize(140, 70));
    EXPECT_TRUE(CranialSaveToServerDialog::thumbnailDataUrl(QImage()).isEmpty());
    ASSERT_NE(dialog.view()->rootObject(), nullptr);
}

TEST_F(CranialSaveToServerDialogTest, ASecondSaveSendsOnlyWhatFailed)
{
    CranialSaveToServerDialog dialog({{"front", filled(1)}, {"left", filled(2)}}, {}, {{"extra", filled(3)}}, nullptr);
    QList<QStringList> requested;
    QObject::connect(
        &dialog, &CranialSaveToServerDialog::uploadRequested,
        [&requested](const QMap<QString, QImage>& preset, const QMap<QString, QImage>& manual,
                     const QList<core::HeadSlicerSliceRow>&) { requested.append(preset.keys() + manual.keys()); });
    dialog.requestUpload();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0), (QStringList{"front", "left", "extra"}));
    EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("uploading"));
    EXPECT_FALSE(dialog.closesOnOutsideClick());

    dialog.markUploadResult("front", true);
    dialog.markUploadResult("nobody", true); // counts down, changes no tile
    EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("uploading"));
    dialog.markUploadResult("left", false);
    EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("error"));
    EXPECT_TRUE(dialog.closesOnOutsideClick());

    dialog.requestUpload();
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested.at(1), (QStringList{"left", "extra"}));
    EXPECT_EQ(dialog.photoCards().at(0).toMap().value("saveStatus").toString(), QStringLiteral("success"));
    dialog.markUploadResult("left", true);
    dialog.markUploadResult("extra", true);
    EXPECT_EQ(dialog.uploadStatus(), QStringLiteral("success"));
}

} // namespace
