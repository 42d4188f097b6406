/*
 * Checks how a ButtonRow places two buttons: beside each other when the width holds both,
 * otherwise stacked at full width. Each test first builds a wide page just to measure the width
 * the buttons need, then builds pages at or near that limit. The expected sizes come from the
 * buttons' own hints, so they follow the font in use.
 */
#include "ui/components/ButtonRow.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

using namespace fendral;
using namespace fendral::ui;

namespace {

// A row of a short and a long button in a page of a given width.
struct RowOnAPage {
    QWidget page;
    ButtonRow* row = nullptr;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;

    explicit RowOnAPage(int width)
    {
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        row = new ButtonRow(&page, 6);
        first = new QPushButton(QStringLiteral("Aggiungi anello"));
        second = new QPushButton(QStringLiteral("Rimuovi selezionato"));
        row->addWidget(first);
        row->addWidget(second);
        layout->addWidget(row);
        // Takes up the rest of the page's 300 pixel height, so the row is not stretched beyond the
        // height it asks for.
        layout->addStretch();
        page.resize(width, 300);
        page.show();
        // Layout changes are settled through posted events; without this the geometry read by the
        // tests could still be out of date.
        QCoreApplication::processEvents();
    }

    int bothSideBySide() const { return first->sizeHint().width() + 6 + second->sizeHint().width(); }
};

} // namespace

TEST(ButtonRow, SideBySideWhereBothFitAndSharingTheSpareWidth)
{
    test::guiApp();
    const int needed = RowOnAPage(1000).bothSideBySide();
    // An exact fit, then odd amounts that cannot be halved: 41 spare pixels go 20 to one button
    // and 21 to the other, hence the allowed difference of 1.
    for (int spare : {0, 1, 41}) {
        RowOnAPage fixture(needed + spare);
        EXPECT_FALSE(fixture.row->stacked()) << "spare " << spare;
        EXPECT_EQ(fixture.first->y(), fixture.second->y());
        EXPECT_LT(fixture.first->x(), fixture.second->x()) << "the order they were added in";
        EXPECT_GE(fixture.first->width(), fixture.first->sizeHint().width());
        EXPECT_GE(fixture.second->width(), fixture.second->sizeHint().width());
        EXPECT_EQ(fixture.second->geometry().right(), fixture.row->width() - 1) << "the row's width is used up";
        EXPECT_LE(std::abs((fixture.first->width() - fixture.first->sizeHint().width()) -
                           (fixture.second->width() - fixture.second->sizeHint().width())),
                  1)
            << "the spare width is shared equally";
    }
}

TEST(ButtonRow, OneUnderTheOtherAtFullWidthWhereTheyDoNotFit)
{
    test::guiApp();
    const int needed = RowOnAPage(1000).bothSideBySide();
    // One pixel short of the exact fit that still stays in one row, so the two tests together pin
    // down the switching point.
    RowOnAPage fixture(needed - 1);
    EXPECT_TRUE(fixture.row->stacked());
    EXPECT_LT(fixture.first->y(), fixture.second->y()) << "the first stays first";
    EXPECT_EQ(fixture.first->width(), fixture.row->width());
    EXPECT_EQ(fixture.second->width(), fixture.row->width());
    EXPECT_GE(fixture.row->height(), fixture.second->geometry().bottom() + 1) << "the page gave it the height it asked";
    EXPECT_EQ(fixture.row->heightForWidth(needed - 1),
              fixture.first->sizeHint().height() + 6 + fixture.second->sizeHint().height());
    EXPECT_EQ(fixture.row->minimumSizeHint().width(),
              std::max(fixture.first->sizeHint().width(), fixture.second->sizeHint().width()))
        << "the page may shrink to the widest button";

    // A shorter text makes room again.
    fixture.second->setText(QStringLiteral("X"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.row->stacked());
    EXPECT_EQ(fixture.first->y(), fixture.second->y());
}
