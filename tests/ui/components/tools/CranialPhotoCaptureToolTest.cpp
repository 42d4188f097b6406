#include "ui/components/tools/CranialPhotoCaptureTool.h"

#include "support/TestEnvironment.h"
#include "ui/QuickItemSearch.h"
#include "ui/components/FocusedPhotoCard.h"
#include "ui/components/PhotoListWidget.h"
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace fendral;
using namespace fendral::ui;

namespace {

QImage picture(int width, int height, Qt::GlobalColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

core::HeadSlicerSliceRow rowAt(double heightMm)
{
    core::HeadSlicerSliceRow row;
    row.heightAboveZMinMm = heightMm;
    row.nominalMm = static_cast<int>(heightMm);
    return row;
}

// Every signal of the page, in the order it came.
struct SignalLog {
    explicit SignalLog(CranialPhotoCaptureTool& page)
    {
        QObject::connect(&page, &CranialPhotoCaptureTool::captureRequested,
                         [this](const QString& key) { lines << "capture " + key; });
        QObject::connect(&page, &CranialPhotoCaptureTool::retakeRequested,
                         [this](const QString& key) { lines << "retake " + key; });
        QObject::connect(&page, &CranialPhotoCaptureTool::cameraPresetRequested,
                         [this](const QString& key) { lines << "preset " + key; });
        QObject::connect(&page, &CranialPhotoCaptureTool::customSliceConfigureRequested,
                         [this](double mm) { lines << "configure " + QString::number(mm); });
        QObject::connect(&page, &CranialPhotoCaptureTool::unfocusAfterCaptureRequested,
                         [this]() { lines << "unfocus"; });
        QObject::connect(&page, &CranialPhotoCaptureTool::customSliceListChanged, [this]() { lines << "slices"; });
        QObject::connect(&page, &CranialPhotoCaptureTool::customSliceAdded,
                         [this](int mm) { lines << "added " + QString::number(mm); });
        QObject::connect(&page, &CranialPhotoCaptureTool::customSliceDialogHidden, [this]() { lines << "hidden"; });
        QObject::connect(&page, &CranialPhotoCaptureTool::imageUpdated,
                         [this](const QString& key) { lines << "image " + key; });
    }
    QStringList take()
    {
        QStringList taken = lines;
        lines.clear();
        return taken;
    }
    QStringList lines;
};

// The application exists before the page member is made.
struct ApplicationBeforeCapturePage {
    ApplicationBeforeCapturePage() { test::guiApp(); }
};

struct CapturePageFixture : ::testing::Test, ApplicationBeforeCapturePage {
    CranialPhotoCaptureTool page;
};

// Two clicks through the window system, which turns the second press into a double click.
void doubleClickAt(QWidget* widget, QPoint position)
{
    QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       widget->mapTo(widget->window(), position));
}

// What the preview dialog that a call opens showed; `during` runs while it is open. A call
// that opens nothing leaves `opened` false.
struct SeenPreview {
    bool opened = false;
    QString title;
    QWidget* parent = nullptr;
    QSize photoSize;
};

SeenPreview previewOpenedBy(const std::function<void()>& call, const std::function<void()>& during = {})
{
    SeenPreview seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&seen, &closer, during]() {
        auto* dialog = qobject_cast<CranialPhotoPreviewDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        closer.stop();
        if (during)
            during();
        seen.opened = true;
        seen.title = dialog->title();
        seen.parent = dialog->parentWidget();
        QQuickItem* photo = test::findQuickItem(dialog->view()->rootObject(), QStringLiteral("photo"));
        test::waitUntil([photo] { return photo && photo->property("status").toInt() == 1; }, 30000);
        seen.photoSize = photo ? photo->property("sourceSize").toSize() : QSize();
        dialog->doClose();
    });
    closer.start();
    call();
    // A call that opened nothing returned at once; give a late dialog no chance to hang.
    QCoreApplication::processEvents();
    return seen;
}

} // namespace

TEST_F(CapturePageFixture, SliceKeysAskTheSlicerFirstAndOtherKeysOnlyCapture)
{
    SignalLog log(page);
    page.requestCapture("slice120");
    EXPECT_EQ(log.take(), (QStringList{"configure 120", "capture slice120", "unfocus"}));
    for (const char* key : {"slice0", "sliceabc", "Slice120", "slice-5", "front"}) {
        page.requestCapture(key);
        EXPECT_EQ(log.take(), QStringList{QStringLiteral("capture ") + key}) << key;
    }
    page.requestCameraPreset("slice75");
    EXPECT_EQ(log.take(), QStringList{"configure 75"});
    page.requestCameraPreset("left");
    EXPECT_EQ(log.take(), QStringList{"preset left"});
    page.requestRetake("left");
    EXPECT_EQ(log.take(), QStringList{"retake left"});
}

TEST_F(CapturePageFixture, CustomSlicesKeepTheirBoundsAndAreNeverListedTwice)
{
    SignalLog log(page);
    page.confirmCustomSlice(0);
    page.confirmCustomSlice(301);
    EXPECT_TRUE(log.take().isEmpty());
    page.confirmCustomSlice(300);
    EXPECT_EQ(log.take(), (QStringList{"slices", "added 300", "hidden"}));
    page.confirmCustomSlice(300);
    EXPECT_TRUE(log.take().isEmpty());
    ASSERT_EQ(page.customSlices().size(), 1);
    EXPECT_EQ(page.customSlices()[0].key, "slice300");
    EXPECT_FALSE(page.customSlices()[0].fromSync);
    EXPECT_EQ(page.customSliceList().first().toMap().value("heightMm").toInt(), 300);

    page.setCapturedImage("slice300", picture(4, 4));
    EXPECT_EQ(page.imageVersion("slice300"), 1);
    page.removeCustomSlice("slice300");
    EXPECT_EQ(log.take(), (QStringList{"image slice300", "slices", "image slice300"}));
    EXPECT_FALSE(page.hasImage("slice300"));
    page.removeCustomSlice("slice300");
    EXPECT_TRUE(log.take().isEmpty());
    // The version never goes back, so a later picture gets a new address.
    page.setCapturedImage("slice300", picture(4, 4));
    EXPECT_EQ(page.imageSource("slice300"), "image://cranialphoto/slice300?v=2");
}

TEST_F(CapturePageFixture, SlicerRowsBecomeSliceSlotsRoundedToWholeMillimetres)
{
    page.confirmCustomSlice(120);
    page.setSyncedHeadSlicerSlices({rowAt(119.6), rowAt(0.4), rowAt(0.5), rowAt(62.5), rowAt(62.4), rowAt(-3.0)});
    QStringList keys;
    QList<bool> synced;
    for (const auto& entry : page.customSlices()) {
        keys << entry.key;
        synced << entry.fromSync;
    }
    // The user's 120 mm slot stays the user's; 0.4 mm and below are dropped; 62.4 and 62.5
    // fall on different whole millimetres.
    EXPECT_EQ(keys, (QStringList{"slice120", "slice1", "slice63", "slice62"}));
    EXPECT_EQ(synced, (QList<bool>{false, true, true, true}));

    page.setCapturedImage("slice63", picture(4, 4));
    page.setCapturedImage("slice120", picture(4, 4));
    SignalLog log(page);
    page.setSyncedHeadSlicerSlices({});
    EXPECT_EQ(log.take(), (QStringList{"image slice1", "image slice63", "image slice62", "slices"}));
    ASSERT_EQ(page.customSlices().size(), 1);
    EXPECT_EQ(page.customSlices()[0].key, "slice120");
    EXPECT_FALSE(page.hasImage("slice63"));
    EXPECT_TRUE(page.hasImage("slice120"));
}

TEST_F(CapturePageFixture, ShowingThePageRequestsEveryMissingViewAndASyncWhileShownItsNewSlices)
{
    page.setCapturedImage("back", picture(4, 4));
    page.confirmCustomSlice(80);
    SignalLog log(page);
    page.show();
    ASSERT_TRUE(test::waitUntil([&] { return log.lines.size() >= 7; }, 30000));
    EXPECT_EQ(log.take(), (QStringList{"capture front", "capture right", "capture left", "capture top", "configure 80",
                                       "capture slice80", "unfocus"}));
    page.setSyncedHeadSlicerSlices({rowAt(80.2), rowAt(95.0)});
    EXPECT_EQ(log.take(), (QStringList{"slices", "configure 95", "capture slice95", "unfocus"}));
    page.hide();
    page.setSyncedHeadSlicerSlices({rowAt(40.0)});
    EXPECT_EQ(log.take(), (QStringList{"image slice95", "slices"}));
}

TEST_F(CapturePageFixture, ACapturedViewFillsItsRowAndTheFocusedCard)
{
    FocusedPhotoCard* card = page.focusedCard();
    EXPECT_EQ(card->slotKey(), "front");
    EXPECT_FALSE(card->isCaptured());
    EXPECT_FALSE(page.hasUnsavedChanges());
    page.setCapturedImage("left", picture(300, 150));
    EXPECT_FALSE(card->isCaptured()); // another pose only updates its row
    page.setCapturedImage("front", picture(300, 150));
    EXPECT_TRUE(card->isCaptured());
    page.setCapturedImage("front", QImage());
    EXPECT_EQ(page.imageVersion("front"), 1);
    EXPECT_TRUE(page.hasUnsavedChanges());

    // The card's button now retakes the view as the user left it.
    QSignalSpy retakes(&page, &CranialPhotoCaptureTool::retakeRequested);
    QSignalSpy captures(&page, &CranialPhotoCaptureTool::captureRequested);
    card->captureButton()->click();
    ASSERT_EQ(retakes.size(), 1);
    EXPECT_EQ(retakes[0][0].toString(), "front");
    EXPECT_TRUE(captures.isEmpty());

    page.focusSlot("slice70", 7); // not a pose: only the focus key moves
    EXPECT_EQ(page.focusedSlotKey(), "slice70");
    EXPECT_EQ(card->slotKey(), "front");

    page.markAllImagesSaved();
    EXPECT_FALSE(page.hasUnsavedChanges());
    EXPECT_EQ(page.collectPhotos().keys(), (QStringList{"front", "left"}));
}

TEST_F(CapturePageFixture, ManualPhotosAreListedByNameAndANewScanEmptiesThePage)
{
    QListWidget* list = page.manualList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags); // the empty row
    page.addManualPhoto("  ", picture(8, 8));
    page.addManualPhoto("Side", QImage());
    EXPECT_TRUE(page.manualPhotos().isEmpty());

    page.addManualPhoto(" Side ", picture(8, 8, Qt::red));
    page.addManualPhoto("Crown", picture(8, 8, Qt::green));
    page.addManualPhoto("Side", picture(8, 8, Qt::blue));
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString(), "manual_2");
    const QMap<QString, QImage> photos = page.manualPhotos();
    EXPECT_EQ(photos.keys(), (QStringList{"Crown", "Side"}));
    EXPECT_EQ(photos.value("Side").pixelColor(0, 0), QColor(Qt::blue)); // the later one
    EXPECT_EQ(page.manualImageSource("manual_3"), "image://cranialphoto/manual_3?v=1");

    page.removeManualPhoto("manual_1");
    page.removeManualPhoto("manual_9");
    EXPECT_EQ(list->count(), 2);

    page.setCapturedImage("top", picture(4, 4));
    page.confirmCustomSlice(50);
    QSignalSpy updated(&page, &CranialPhotoCaptureTool::imageUpdated);
    page.refreshPhotoCards();
    EXPECT_EQ(updated.size(), 1);
    EXPECT_TRUE(page.collectPhotos().isEmpty());
    EXPECT_TRUE(page.manualPhotos().isEmpty());
    EXPECT_FALSE(page.hasUnsavedChanges());
    EXPECT_EQ(page.customSlices().size(), 1);
    EXPECT_EQ(page.imageVersion("top"), 0);
    // Keys are never given twice.
    page.addManualPhoto("After", picture(8, 8));
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "manual_4");
}

TEST_F(CapturePageFixture, PreviewsShowACopyOfThePhotoOverThePagesWindow)
{
    QWidget window;
    auto* hosted = new CranialPhotoCaptureTool(&window);
    EXPECT_FALSE(previewOpenedBy([&] { hosted->showPreview("front", "Front"); }).opened);
    EXPECT_FALSE(previewOpenedBy([&] { hosted->showManualPreview("manual_1", "Side"); }).opened);

    hosted->setCapturedImage("front", picture(90, 60));
    // A new capture arriving while the preview is open does not change what it shows.
    const SeenPreview front = previewOpenedBy([&] { hosted->showPreview("front", "Front view"); },
                                              [&] { hosted->setCapturedImage("front", picture(30, 40)); });
    EXPECT_TRUE(front.opened);
    EXPECT_EQ(front.title, "Front view");
    EXPECT_EQ(front.parent, &window);
    EXPECT_EQ(front.photoSize, QSize(90, 60));
    EXPECT_FALSE(previewOpenedBy([&] { hosted->showPreview("manual_1", "x"); }).opened);

    hosted->addManualPhoto("Crown", picture(70, 20));
    const SeenPreview manual = previewOpenedBy([&] { hosted->showManualPreview("manual_1", "Crown shot"); });
    EXPECT_EQ(manual.title, "Crown shot");
    EXPECT_EQ(manual.photoSize, QSize(70, 20));
}

TEST_F(CapturePageFixture, DoubleClickingAManualPhotoPreviewsItUnderItsName)
{
    page.resize(420, 600);
    page.show();
    page.tabs()->setCurrentIndex(1);
    page.addManualPhoto("Left ear", picture(50, 80));
    page.addManualPhoto("Crown", picture(64, 30));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, 30000));
    QListWidget* list = page.manualList();
    ASSERT_TRUE(test::waitUntil([list] { return list->visualItemRect(list->item(1)).isValid(); }, 30000));
    const QRect second = list->visualItemRect(list->item(1));
    const SeenPreview seen = previewOpenedBy([&] { doubleClickAt(list->viewport(), second.center()); });
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, "Crown");
    EXPECT_EQ(seen.photoSize, QSize(64, 30));

    page.removeManualPhoto("manual_1");
    page.removeManualPhoto("manual_2");
    const QRect empty = list->visualItemRect(list->item(0));
    EXPECT_FALSE(previewOpenedBy([&] { doubleClickAt(list->viewport(), empty.center()); }).opened)
        << "the empty row opens nothing";
}

TEST_F(CapturePageFixture, InANarrowPanelTheListGoesBelowTheCardAndKeepsItsRowsWhole)
{
    auto* splitter = page.findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    page.resize(360, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, 30000));
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_GE(page.photoList()->width(), 300) << "the list takes the page's width";
    EXPECT_GT(page.photoList()->geometry().top(), page.focusedCard()->geometry().bottom() - 1);
    QPushButton* capture = page.focusedCard()->captureButton();
    EXPECT_LE(capture->geometry().bottom(), page.focusedCard()->height() - 1) << "the card's buttons show whole";

    page.resize(700, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_GE(page.photoList()->width(), 230) << "beside the card only where a row fits";
}

TEST_F(CapturePageFixture, TheTabsReportWhichIsShown)
{
    QSignalSpy tabs(&page, &CranialPhotoCaptureTool::tabChanged);
    page.tabs()->setCurrentIndex(1);
    page.tabs()->setCurrentIndex(0);
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0][0].toInt(), 1);
    EXPECT_EQ(tabs[1][0].toInt(), 0);
}

TEST(FocusedPhotoCard, AnEmptyCardOnlyPositionsAndAWidePictureIsNotStretched)
{
    test::guiApp();
    FocusedPhotoCard card;
    QSignalSpy presets(&card, &FocusedPhotoCard::cameraPresetRequested);
    QSignalSpy captures(&card, &FocusedPhotoCard::captureRequested);
    card.captureButton()->click();
    card.positionButton()->click();
    EXPECT_TRUE(captures.isEmpty());
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0][0].toString(), "");

    card.showSlot("back", "Back", "hint", QPixmap::fromImage(picture(312, 100)));
    QLabel* shown = nullptr;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pixmap().size(), QSize(156, 50));
    card.showSlot("back", "Back", "hint", QPixmap());
    card.captureButton()->click();
    ASSERT_EQ(captures.size(), 1);
    EXPECT_EQ(captures[0][0].toString(), "back");
}

TEST(PhotoListWidget, RowsAnswerForTheirKeysOnly)
{
    test::guiApp();
    PhotoListWidget list;
    list.setSlots({});
    list.highlightRow(0);
    EXPECT_EQ(list.rowCount(), 0);
    list.setSlots({{"front", "Front", "Front view", ""}, {"top", "Top", "Top view", "tip"}});
    EXPECT_EQ(list.rowCount(), 2);
    list.setSlotCaptured("slice40", true); // no row: nothing
    QSignalSpy picked(&list, &PhotoListWidget::itemSelected);
    emit list.list()->clicked(list.list()->model()->index(1, 0));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].toString(), "top");
    EXPECT_EQ(picked[0][1].toInt(), 1);
}
