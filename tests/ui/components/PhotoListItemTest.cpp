#include "ui/components/PhotoListItem.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

using namespace fendral;
using namespace fendral::ui;

namespace {

class PhotoListItemTest : public ::testing::Test {
protected:
    void SetUp() override { fendral::test::guiApp(); }

    static QLabel* dot(PhotoListItem& item)
    {
        for (QLabel* label : item.findChildren<QLabel*>()) {
            if (label->size() == QSize(6, 6))
                return label;
        }
        return nullptr;
    }

    static QLabel* thumbnail(PhotoListItem& item)
    {
        for (QLabel* label : item.findChildren<QLabel*>()) {
            if (label->size() == QSize(42, 42))
                return label;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(PhotoListItemTest, StatusDotFollowsCapturedBothWays)
{
    PhotoListItem item(3, "Top", "From above", nullptr);
    QLabel* status = dot(item);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->styleSheet().contains("#ddd"));
    item.setCaptured(true);
    EXPECT_TRUE(status->styleSheet().contains("#22c55e"));
    item.setCaptured(false);
    EXPECT_TRUE(status->styleSheet().contains("#ddd"));
}

TEST_F(PhotoListItemTest, ANullThumbnailBringsTheCameraBack)
{
    PhotoListItem item(1, "Front", "", nullptr);
    QLabel* thumb = thumbnail(item);
    ASSERT_NE(thumb, nullptr);
    // The drawn camera: no text, whose glyph the shipped fonts lack.
    const QSizeF camera(20, 20);
    EXPECT_TRUE(thumb->text().isEmpty());
    EXPECT_EQ(thumb->pixmap().deviceIndependentSize(), camera);

    QPixmap photo(200, 100);
    photo.fill(Qt::red);
    item.setThumbnail(photo);
    EXPECT_EQ(thumb->pixmap().size(), QSize(40, 20)) << "scaled to 40 px wide, aspect kept";

    item.setThumbnail(QPixmap());
    EXPECT_TRUE(thumb->text().isEmpty());
    EXPECT_EQ(thumb->pixmap().deviceIndependentSize(), camera);
}

TEST_F(PhotoListItemTest, SelectionRestylesRowAndBadge)
{
    PhotoListItem item(2, "Left", "", nullptr);
    QLabel* badge = item.findChildren<QLabel*>().value(0);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "2");
    EXPECT_TRUE(item.styleSheet().isEmpty()) << "no row style until first selected";
    EXPECT_TRUE(badge->styleSheet().contains("#f0f0f0"));

    item.setSelected(true);
    EXPECT_TRUE(item.styleSheet().contains("#2563eb"));
    EXPECT_TRUE(badge->styleSheet().contains("background:#2563eb"));
    item.setSelected(false);
    EXPECT_TRUE(item.styleSheet().contains("#ddd"));
    EXPECT_TRUE(badge->styleSheet().contains("#f0f0f0"));
}

TEST_F(PhotoListItemTest, ALongTitleIsCutNotWrappedAndDoesNotWidenTheRow)
{
    const QString longTitle(400, QLatin1Char('W'));
    PhotoListItem shortRow(1, "A", "b", nullptr);
    PhotoListItem longRow(1, longTitle, longTitle, nullptr);
    EXPECT_EQ(longRow.sizeHint().width(), shortRow.sizeHint().width());
    EXPECT_EQ(longRow.minimumSizeHint().width(), shortRow.minimumSizeHint().width());
    longRow.resize(240, 60);
    longRow.show();
    QCoreApplication::processEvents();
    EXPECT_LE(longRow.width(), 240);
    for (QLabel* label : longRow.findChildren<QLabel*>()) {
        if (label->text() == longTitle) {
            EXPECT_FALSE(label->wordWrap());
        }
    }
}

TEST_F(PhotoListItemTest, TheSelectedRowIsFramedButNotItsTexts)
{
    PhotoListItem item(1, "Front", "Front view", nullptr);
    item.resize(260, 58);
    item.setSelected(true);
    QImage shown(item.size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    item.render(&shown);
    const QColor frame("#2563eb");
    const auto isFrame = [&](int x, int y) {
        const QColor c = shown.pixelColor(x, y);
        return std::abs(c.red() - frame.red()) + std::abs(c.green() - frame.green()) +
                   std::abs(c.blue() - frame.blue()) <
               60;
    };
    EXPECT_TRUE(isFrame(item.width() / 2, 0)) << "the row's own frame";
    QLabel* title = item.findChildren<QLabel*>().value(2);
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->text(), "Front");
    const QRect box = title->geometry();
    for (int x = box.left() + 2; x < box.right() - 2; ++x)
        EXPECT_FALSE(isFrame(x, box.top())) << "no frame around the title at x " << x;
}
