#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace fendral;
using namespace fendral::ui;

namespace {

QImage previewPhoto(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class PreviewDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
        QmlBridge::instance()->settingsService()->setDarkMode(false);
    }

    static QQuickItem* item(CranialPhotoPreviewDialog& dialog, const char* name)
    {
        return fendral::test::findQuickItem(dialog.view()->rootObject(), QLatin1String(name));
    }

    static constexpr int kStillOpen = 99;

    // Runs exec() with `act` applied to the open dialog; returns exec's result, kStillOpen
    // when the dialog was still open three seconds after `act`.
    static int runModal(CranialPhotoPreviewDialog& dialog, std::function<void(CranialPhotoPreviewDialog&)> act)
    {
        QTimer::singleShot(0, &dialog, [&dialog, act]() {
            fendral::test::waitUntil([&dialog] { return dialog.isVisible(); }, 30000);
            act(dialog);
            QTimer::singleShot(3000, &dialog, [&dialog]() { dialog.done(kStillOpen); });
        });
        return dialog.exec();
    }

    static QPoint centreOf(QQuickItem* quickItem)
    {
        return quickItem->mapToScene(QPointF(quickItem->width() / 2, quickItem->height() / 2)).toPoint();
    }
};

} // namespace

TEST(PreviewImageProvider, ServesTheWholePictureForAnyAddressOrSize)
{
    const QImage photo = previewPhoto(64, 48, Qt::darkYellow);
    PreviewImageProvider provider(photo);
    EXPECT_EQ(provider.imageType(), QQmlImageProviderBase::Image);
    for (const auto& [id, requested] :
         std::vector<std::pair<QString, QSize>>{{"img", QSize()}, {"other", QSize(8, 8)}, {"", QSize(500, 10)}}) {
        QSize size(-7, -7);
        const QImage served = provider.requestImage(id, &size, requested);
        EXPECT_EQ(served.size(), photo.size()) << id.toStdString();
        EXPECT_EQ(served.pixel(10, 10), photo.pixel(10, 10));
        EXPECT_EQ(size, QSize(-7, -7)) << "the size is not reported";
    }
}

TEST_F(PreviewDialogTest, ShowsThePhotoUnderItsTitleWithoutTheTranslationTable)
{
    CranialPhotoPreviewDialog dialog(previewPhoto(300, 200, Qt::blue), "Front view", nullptr);
    ASSERT_NE(dialog.view()->rootObject(), nullptr);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(item(dialog, "title")->property("text").toString(), "Front view");
    QQuickItem* photo = item(dialog, "photo");
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(fendral::test::waitUntil([photo] { return photo->property("status").toInt() == 1; }, 30000))
        << "the image is Ready";
    EXPECT_EQ(photo->property("sourceSize").toSize(), QSize(300, 200));
    EXPECT_FALSE(dialog.view()->rootContext()->contextProperty("translationsData").isValid());
    EXPECT_TRUE(dialog.view()->rootContext()->contextProperty("_langBridge").isValid());
}

TEST_F(PreviewDialogTest, ASecondPreviewShowsItsOwnPhotoNotTheFirstOne)
{
    {
        CranialPhotoPreviewDialog first(previewPhoto(300, 200, Qt::blue), "Front", nullptr);
        QQuickItem* photo = item(first, "photo");
        fendral::test::waitUntil([photo] { return photo->property("status").toInt() == 1; }, 30000);
    }
    CranialPhotoPreviewDialog second(previewPhoto(120, 160, Qt::red), "Top", nullptr);
    QQuickItem* photo = item(second, "photo");
    ASSERT_TRUE(fendral::test::waitUntil([photo] { return photo->property("status").toInt() == 1; }, 30000));
    EXPECT_EQ(photo->property("sourceSize").toSize(), QSize(120, 160));
}

TEST_F(PreviewDialogTest, CoversTheParentsTopLevelWindowOrTheScreen)
{
    QWidget window;
    window.setGeometry(130, 90, 1000, 760);
    auto* panel = new QWidget(&window);
    panel->setGeometry(700, 0, 300, 760);
    window.show();
    CranialPhotoPreviewDialog onWindow(previewPhoto(10, 10, Qt::gray), "t", panel);
    EXPECT_EQ(onWindow.geometry(), window.geometry());

    CranialPhotoPreviewDialog alone(previewPhoto(10, 10, Qt::gray), "t", nullptr);
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(alone.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
}

TEST_F(PreviewDialogTest, TheCardNeverExceedsNineHundredBySevenHundredAndKeepsTheAspect)
{
    QWidget window;
    for (const QSize& windowSize : {QSize(1900, 1060), QSize(800, 500)}) {
        window.setGeometry(QRect(QPoint(20, 20), windowSize));
        CranialPhotoPreviewDialog dialog(previewPhoto(400, 100, Qt::green), "t", &window);
        dialog.show();
        QQuickItem* card = item(dialog, "card");
        ASSERT_NE(card, nullptr);
        EXPECT_DOUBLE_EQ(card->width(), std::min(0.85 * windowSize.width(), 900.0)) << windowSize.width();
        EXPECT_DOUBLE_EQ(card->height(), std::min(0.85 * windowSize.height(), 700.0)) << windowSize.height();
        QQuickItem* photo = item(dialog, "photo");
        fendral::test::waitUntil([photo] { return photo->property("paintedWidth").toDouble() > 0; }, 30000);
        const double painted = photo->property("paintedWidth").toDouble();
        EXPECT_NEAR(painted / photo->property("paintedHeight").toDouble(), 4.0, 0.05);
        EXPECT_LE(painted, photo->width() + 0.5);
        dialog.doClose();
    }
}

TEST_F(PreviewDialogTest, CloseButtonBackdropAndEscapeRejectButAClickOnThePhotoDoesNot)
{
    QWidget window;
    window.setGeometry(50, 50, 1000, 800);
    window.show();

    CranialPhotoPreviewDialog byDoClose(previewPhoto(40, 40, Qt::cyan), "t", &window);
    EXPECT_EQ(runModal(byDoClose, [](CranialPhotoPreviewDialog& d) { QMetaObject::invokeMethod(&d, "doClose"); }),
              QDialog::Rejected);

    bool openAfterPhotoClick = false;
    CranialPhotoPreviewDialog byBackdrop(previewPhoto(40, 40, Qt::cyan), "t", &window);
    const int backdropResult = runModal(byBackdrop, [&](CranialPhotoPreviewDialog& d) {
        QTest::mouseClick(d.view(), Qt::LeftButton, Qt::NoModifier, centreOf(item(d, "photo")));
        QApplication::processEvents();
        openAfterPhotoClick = d.isVisible() && d.result() == 0;
        QTest::mouseClick(d.view(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    });
    EXPECT_TRUE(openAfterPhotoClick) << "a click on the picture is swallowed by the card";
    EXPECT_EQ(backdropResult, QDialog::Rejected);

    CranialPhotoPreviewDialog byButton(previewPhoto(40, 40, Qt::cyan), "t", &window);
    EXPECT_EQ(runModal(byButton,
                       [](CranialPhotoPreviewDialog& d) {
                           QTest::mouseClick(d.view(), Qt::LeftButton, Qt::NoModifier,
                                             centreOf(item(d, "closeButton")));
                       }),
              QDialog::Rejected);

    CranialPhotoPreviewDialog byEscape(previewPhoto(40, 40, Qt::cyan), "t", &window);
    EXPECT_EQ(runModal(byEscape,
                       [](CranialPhotoPreviewDialog& d) {
                           // The window manager activates the opened dialog; the key goes where the focus is.
                           d.activateWindow();
                           fendral::test::waitUntil([&d] { return QApplication::activeWindow() == &d; }, 30000);
                           QWidget* focused = QApplication::focusWidget();
                           QTest::keyClick(focused ? focused : static_cast<QWidget*>(&d), Qt::Key_Escape);
                       }),
              QDialog::Rejected);
}
