#include "ui/panels/HeadSlicerTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/panels/HeadPageEvents.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

class SlicerPage : public ::testing::Test {
protected:
    SlicerPage()
    {
        page.setEventBus(&bus);
        bus.subscribe<HeadSlicerSlicePreviewToggledEvent>(
            [this](HeadSlicerSlicePreviewToggledEvent& e) {
                order.push_back(e.shown ? "previewOn" : "previewOff");
                previewHeights.push_back(e.z);
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<HeadSlicerEditModeChangedEvent>(
            [this](HeadSlicerEditModeChangedEvent& e) { order.push_back(e.enabled ? "editOn" : "editOff"); },
            core::SubscriptionLifetime::Application);
        QObject::connect(&page, &HeadSlicerTool::focusSliceRequested, [this](double) { order.push_back("focus"); });
        QObject::connect(&page, &HeadSlicerTool::headSlicerEditModeToggled,
                         [this](bool on) { order.push_back(on ? "editSignalOn" : "editSignalOff"); });
    }

    void selectRow(int row) { page.sliceTable()->selectRow(row); }
    QString cell(int row, int column) const { return page.sliceModel()->item(row, column)->text(); }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    HeadSlicerTool page;
    std::vector<std::string> order;
    std::vector<double> previewHeights;
};

} // namespace

TEST(HeadSlicerToolFormat, SliceLengthsRoundToHundredthsThenShowOneDecimalOrNone)
{
    test::guiApp();
    const struct {
        double mm;
        const char* shown;
    } cases[] = {{123.456, "123"}, {12.04, "12"}, {12.06, "12.1"}, {99.996, "100"}, {0.0, "0"}, {7.25, "7.3"}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadSlicerTool::formatSliceLength(c.mm).replace(QLatin1Char(','), QLatin1Char('.')),
                  QString::fromLatin1(c.shown))
            << c.mm;
}

TEST_F(SlicerPage, RowsAreKeyedByHeightAndAShortPerimeterShowsTheError)
{
    page.addSliceRow(20.0);
    page.addSliceRow(20.0005);
    page.addSliceRow(10.0);
    ASSERT_EQ(page.sliceModel()->rowCount(), 2);
    EXPECT_EQ(page.sliceHeights(), (std::vector<double>{10.0, 20.0}));

    page.setSliceMetrics(20.0, 140.0, 120.0, 131.0, 131.0, 60.0, 70.0, 99.9);
    EXPECT_EQ(cell(0, 1), QStringLiteral("140"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("120"));
    EXPECT_EQ(cell(0, 7), core::Lang::s("hs_perimeter_error"));
    EXPECT_EQ(page.sliceModel()->item(0, 7)->toolTip(), core::Lang::s("hs_perimeter_error_tip"));
    EXPECT_FALSE(page.sliceModel()->item(0, 7)->data(HeadSlicerTool::kValueRole).isValid());

    page.setSliceMetrics(10.0, 100.0, 90.0, 95.0, 95.0, 40.0, 50.0, 100.0);
    EXPECT_EQ(cell(1, 7), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(page.sliceModel()->item(1, 7)->data(HeadSlicerTool::kValueRole).toDouble(), 100.0);

    page.setSliceMetrics(55.0, 1, 1, 1, 1, 1, 1, 500);
    EXPECT_EQ(page.sliceModel()->rowCount(), 2);
    page.removeSliceRow(20.0);
    EXPECT_EQ(page.sliceHeights(), (std::vector<double>{10.0}));
}

TEST_F(SlicerPage, TheVolumeTableNeedsOneVolumeFewerThanHeights)
{
    page.setMetricsTable({0, 10, 20}, {45678.0, 1000.0}, {1.0, 2.0}, {3.0}, {}, {4.0, 5.0});
    ASSERT_EQ(page.volumeModel()->rowCount(), 2);
    EXPECT_EQ(page.volumeModel()->item(0, 0)->text(), QStringLiteral("0–10"));
    EXPECT_EQ(page.volumeModel()->item(0, 1)->text().replace(QLatin1Char(','), QLatin1Char('.')),
              QStringLiteral("45.68"));
    EXPECT_EQ(page.volumeModel()->item(1, 3)->text(), QStringLiteral("-"));
    EXPECT_EQ(page.volumeModel()->item(0, 4)->text(), QStringLiteral("-"));

    page.setMetricsTable({0, 10, 20}, {1, 2, 3}, {}, {}, {}, {});
    EXPECT_EQ(page.volumeModel()->rowCount(), 0);
    page.setMetricsTable({0}, {}, {}, {}, {}, {});
    EXPECT_EQ(page.volumeModel()->rowCount(), 0);
}

TEST_F(SlicerPage, PreviewFollowsTheSelectionAndTogglesOff)
{
    page.addSliceRow(10.0);
    page.addSliceRow(30.0);
    EXPECT_FALSE(page.previewButton()->isEnabled());
    EXPECT_FALSE(page.deleteButton()->isEnabled());
    EXPECT_FALSE(page.editCheckBox()->isEnabled());

    QSignalSpy unfocus(&page, &HeadSlicerTool::unfocusSliceRequested);
    selectRow(0);
    EXPECT_TRUE(page.previewButton()->isEnabled());
    page.previewButton()->click();
    EXPECT_DOUBLE_EQ(page.focusedZ(), 10.0);
    EXPECT_TRUE(page.previewButton()->isChecked());

    selectRow(1);
    EXPECT_FALSE(page.previewButton()->isChecked());
    page.previewButton()->click();
    EXPECT_DOUBLE_EQ(page.focusedZ(), 30.0);
    page.previewButton()->click();
    EXPECT_DOUBLE_EQ(page.focusedZ(), -1.0);
    EXPECT_EQ(unfocus.count(), 1);
    EXPECT_EQ(previewHeights, (std::vector<double>{10.0, 30.0, -1.0}));
}

TEST_F(SlicerPage, EditingAnUnfocusedSlicePreviewsItFirstAndClearingDropsEditSilently)
{
    page.addSliceRow(10.0);
    selectRow(0);
    page.editCheckBox()->setChecked(true);
    EXPECT_EQ(order, (std::vector<std::string>{"focus", "previewOn", "editSignalOn", "editOn"}));

    order.clear();
    QSignalSpy focused(&page, &HeadSlicerTool::focusedZChanged);
    page.clearSlices();
    EXPECT_FALSE(page.editCheckBox()->isChecked());
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(focused.count(), 0);
    EXPECT_EQ(page.sliceModel()->rowCount(), 0);
}

TEST_F(SlicerPage, EditWithNothingSelectedOrFocusedIsUndone)
{
    page.editCheckBox()->setEnabled(true);
    page.editCheckBox()->setChecked(true);
    EXPECT_FALSE(page.editCheckBox()->isChecked());
    EXPECT_TRUE(order.empty());
}

TEST_F(SlicerPage, BusyTextShowsOnlyWhileNotEmpty)
{
    page.setInfoText(QStringLiteral("working"));
    EXPECT_FALSE(page.busyLabel()->isHidden());
    EXPECT_TRUE(page.busyLabel()->text().endsWith(QStringLiteral("working")));
    page.setInfoText(QString());
    EXPECT_TRUE(page.busyLabel()->isHidden());
}

TEST(HeadSlicerToolHeaders, NoHeaderIsCutInAnyLanguageAtTheDockWidthOrNarrower)
{
    test::guiApp();
    for (const char* language : {"en", "it", "tr"}) {
        core::Lang::setPublishedLanguage(QLatin1String(language));
        for (int width : {400, 260}) {
            HeadSlicerTool page;
            ASSERT_EQ(page.property("toolDockWidth").toInt(), 400);
            page.resize(width, 900);
            page.show();
            QCoreApplication::processEvents();
            for (QTableView* table : {page.sliceTable(), page.volumeTable()}) {
                // What a header needs: its text in the header style (11 px bold) and its padding.
                QFont font = table->font();
                font.setPixelSize(11);
                font.setBold(true);
                const QFontMetrics metrics(font);
                QHeaderView* header = table->horizontalHeader();
                for (int column = 0; column < table->model()->columnCount(); ++column) {
                    const QString text = table->model()->headerData(column, Qt::Horizontal).toString();
                    EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + 6)
                        << language << " " << width << " px: " << text.toStdString();
                    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
                              table->viewport()->width())
                        << language << " " << width << " px: " << text.toStdString() << " runs out of view";
                }
            }
        }
    }
    core::Lang::clearPublishedLanguage();
}

TEST_F(SlicerPage, TheIndicesShownAreThoseOfTheSelectedElseFocusedElseWidestSlice)
{
    const auto withRow = [this](double z, double perimeter, const HeadSliceIndices& indices) {
        page.addSliceRow(z);
        page.setSliceMetrics(z, 150.0, 120.0, 140.0, 130.0, 55.0, 75.0, perimeter);
        page.setSliceIndices(z, indices);
    };
    EXPECT_EQ(page.indicesSliceZ(), -1.0);
    EXPECT_EQ(page.indicesBox()->toolTip(), core::Lang::s("hs_indices_none"));
    withRow(40.0, 420.0, {true, 80.0, 10.0, 7.69, 2});
    withRow(80.0, 480.0, {true, 85.04, 3.0, 2.2, 0});
    withRow(120.0, 300.0, {});

    const struct {
        int selectRow; // -1: none
        double focused;
        double shownZ;
    } cases[] = {
        {-1, -1.0, 80.0}, // nothing chosen: the widest slice
        {0, -1.0, 40.0}, // the selected row
        {2, -1.0, 80.0}, // a selected slice without indices: the widest
        {-1, 40.0, 40.0}, // the previewed slice
        {1, 40.0, 80.0}, // the selection before the preview
    };
    for (const auto& c : cases) {
        page.sliceTable()->clearSelection();
        page.setFocusedZ(c.focused);
        if (c.selectRow >= 0)
            selectRow(c.selectRow);
        EXPECT_EQ(page.indicesSliceZ(), c.shownZ) << "row " << c.selectRow << ", focus " << c.focused;
    }

    page.sliceTable()->clearSelection();
    page.setFocusedZ(-1.0);
    EXPECT_EQ(page.cephalicIndexLabel()->text(), core::measure::number(85.0, 1) + QStringLiteral(" %"));
    EXPECT_EQ(page.cvaiClassLabel()->text(), core::Lang::s("hs_cvai_class_normal"));
    selectRow(0);
    EXPECT_EQ(page.cvaLabel()->text(),
              core::measure::formatLength(10.0, 1) + QLatin1Char(' ') + core::measure::lengthUnit());
    EXPECT_EQ(page.cvaiLabel()->text(), core::measure::number(7.7, 1) + QStringLiteral(" %"));
    EXPECT_EQ(page.cvaiClassLabel()->text(), core::Lang::s("hs_cvai_class_moderate"));
    EXPECT_TRUE(page.cvaiClassLabel()->styleSheet().contains(QStringLiteral("#ea580c")));
    EXPECT_EQ(page.indicesBox()->toolTip(),
              core::Lang::s("hs_indices_title").arg(QStringLiteral("40 ") + core::measure::lengthUnit()));

    // A re-measured slice without indices, and rows that go: the next candidate, then none.
    page.sliceTable()->clearSelection();
    page.setSliceIndices(80.0, {});
    EXPECT_EQ(page.indicesSliceZ(), 40.0);
    page.removeSliceRow(40.0);
    EXPECT_EQ(page.indicesSliceZ(), -1.0);
    EXPECT_EQ(page.cvaiLabel()->text(), QStringLiteral("-"));
    EXPECT_TRUE(page.cvaiClassLabel()->text().isEmpty());
}
