/*
 * Checks the exchange between a StrapSlotTool page and the handler that owns the slots. User
 * actions leave the page as requests; the list changes when the handler calls addSlotItem(),
 * updateSlotItem() or clearSlotList(). The tests play both parts, counting signals to see that
 * edits go out for the current row and that updates are not echoed.
 */
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/StrapSlotTool.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTest>

using namespace fendral;

namespace {

void addSlots(ui::StrapSlotTool& page, int count)
{
    for (int i = 0; i < count; ++i) {
        page.addSlotItem(i, 0.0, 0.0, 0.0, 20.0 + i, 4.0);
    }
}

} // namespace

TEST(StrapSlotPage, RemoveAsksAndTheRowsFollowTheHandlersList)
{
    test::guiApp();
    ui::StrapSlotTool page;
    addSlots(page, 4);
    QSignalSpy removed(&page, &ui::StrapSlotTool::slotRemoveRequested);
    page.slotList()->setCurrentRow(1);
    QTest::mouseClick(page.removeButton(), Qt::LeftButton);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(page.slotList()->count(), 4) << "row i stands for slot i until the handler answers";

    // The handler's renumbered list: three slots, labelled 1..3.
    page.clearSlotList();
    // The slot of length 21 is gone, and the indexes close up to 0..2 while the other lengths
    // stay.
    page.addSlotItem(0, 0, 0, 0, 20.0, 4.0);
    page.addSlotItem(1, 0, 0, 0, 22.0, 4.0);
    page.addSlotItem(2, 0, 0, 0, 23.0, 4.0);
    ASSERT_EQ(page.slotList()->count(), 3);
    for (int row = 0; row < 3; ++row) {
        // section() cuts the label format at its first percent sign, so the text before the number
        // is compared in whatever language is loaded.
        EXPECT_TRUE(page.slotList()->item(row)->text().startsWith(
            core::Lang::s("strap_slot_slot_label_fmt").section(QLatin1Char('%'), 0, 0) + QString::number(row + 1)));
    }
    EXPECT_EQ(page.placementGroup()->title(), core::Lang::s("strap_slot_placement_group_fmt").arg(3));

    // Without a current row Remove does nothing.
    page.slotList()->setCurrentRow(-1);
    QTest::mouseClick(page.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed.count(), 0);
}

TEST(StrapSlotPage, EditsGoOutForTheCurrentRowOnlyAndHandlerUpdatesAreNotSentBack)
{
    test::guiApp();
    ui::StrapSlotTool page;
    QSignalSpy edits(&page, &ui::StrapSlotTool::slotEditRequested);
    page.widthBox()->setValue(6.0);
    EXPECT_EQ(edits.count(), 0) << "no current row: nothing is sent";

    addSlots(page, 2);
    // Adding a slot makes it current, so the last of the two is selected.
    ASSERT_EQ(page.slotList()->currentRow(), 1);
    // For the current row the update fills the controls too; 44.6 degrees shows as 45 on the
    // whole-number slider.
    page.updateSlotItem(1, 0, 0, 0, 30.0, 5.0, 12.0, 44.6);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_DOUBLE_EQ(page.lengthBox()->value(), 30.0);
    EXPECT_EQ(page.rotationSlider()->value(), 45);
    EXPECT_EQ(page.rotationLabel()->text(), core::Lang::s("strap_slot_rotation_label_fmt").arg(45));
    page.updateSlotItem(0, 0, 0, 0, 40.0, 8.0, 12.0, 0.0);
    EXPECT_DOUBLE_EQ(page.lengthBox()->value(), 30.0) << "another row is only relabelled";
    // Row 0 keeps its new length in the item's data even though the boxes still show row 1.
    EXPECT_DOUBLE_EQ(page.slotList()->item(0)->data(Qt::UserRole + 41).toDouble(), 40.0);

    page.widthBox()->setValue(7.0);
    // One change sends the whole slot: row, length, width, the 12.0 given by the update, and the
    // rotation. The rotation goes out as the slider's 45, not the 44.6 received.
    ASSERT_EQ(edits.count(), 1);
    const QList<QVariant> args = edits.takeFirst();
    EXPECT_EQ(args[0].toInt(), 1);
    EXPECT_DOUBLE_EQ(args[1].toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(args[2].toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(args[3].toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(args[4].toDouble(), 45.0);
}

TEST(StrapSlotPage, TheAddTabWarnsAndApplySendsItsMode)
{
    test::guiApp();
    ui::StrapSlotTool page;
    // isVisible() is false for every child of a hidden window, so the page has to be shown before
    // the warning can be tested.
    page.show();
    QSignalSpy mode(&page, &ui::StrapSlotTool::modeChanged);
    QSignalSpy apply(&page, &ui::StrapSlotTool::applyRequested);
    QSignalSpy cleared(&page, &ui::StrapSlotTool::clearAllRequested);
    EXPECT_FALSE(page.addModeWarning()->isVisible());
    page.modeTabs()->setCurrentIndex(1);
    ASSERT_EQ(mode.count(), 1);
    EXPECT_TRUE(mode.takeFirst().at(0).toBool());
    EXPECT_TRUE(page.addModeWarning()->isVisible());
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    ASSERT_EQ(apply.count(), 1);
    EXPECT_TRUE(apply.takeFirst().at(0).toBool());
    QTest::mouseClick(page.clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(cleared.count(), 1) << "an empty list is cleared without a question";
}
