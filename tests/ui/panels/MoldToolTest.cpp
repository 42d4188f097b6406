/*
 * Checks the mold page: which sections are visible in each mode, what its controls emit, how the
 * picked points are shown, and that clearing asks first. Visibility results from several states at
 * once, namely the open section, busy and preview, and the page has to remember each while another
 * covers it. Values leave the page as complete sets, so a listener need not combine single edits.
 */
#include "ui/panels/MoldTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace fendral;
using namespace fendral::ui;

// Walks one page through its states in sequence; the manual section opened near the start is what
// has to come back at the end.
TEST(MoldToolTest, ModesShowEditingBusyAndPreviewControls)
{
    test::guiApp();
    MoldTool page;
    page.show();
    EXPECT_TRUE(page.autoSection()->isVisible());
    EXPECT_FALSE(page.manualSection()->isVisible());
    EXPECT_FALSE(page.advancedSection()->isVisible());
    EXPECT_FALSE(page.applyButton()->isEnabled());
    EXPECT_FALSE(page.generateButton()->isEnabled());
    // The arrow in the header shows the state: down for open, right for closed.
    EXPECT_TRUE(page.autoHeader()->text().startsWith(QString::fromUtf8("▼ ")));

    // The automatic and manual sections exclude each other; advanced opens on its own.
    QTest::mouseClick(page.manualHeader(), Qt::LeftButton);
    EXPECT_TRUE(page.manualSection()->isVisible());
    EXPECT_FALSE(page.autoSection()->isVisible());
    EXPECT_TRUE(page.autoHeader()->text().startsWith(QString::fromUtf8("▶ ")));
    QTest::mouseClick(page.advancedHeader(), Qt::LeftButton);
    EXPECT_TRUE(page.advancedSection()->isVisible());
    EXPECT_TRUE(page.manualSection()->isVisible());

    // Busy hides the manual section without closing it, so the page must remember that it was
    // open.
    page.setBusy(true, QString());
    EXPECT_TRUE(page.computingPanel()->isVisible());
    EXPECT_FALSE(page.applyButton()->isVisible());
    EXPECT_FALSE(page.manualSection()->isVisible());
    // The request made during busy is kept and takes effect when busy ends; nobody asks for the
    // preview a second time below.
    page.setPreviewControlsVisible(true);
    EXPECT_FALSE(page.previewPanel()->isVisible()) << "busy wins over the preview";
    page.setBusy(false, QStringLiteral("done"));
    EXPECT_TRUE(page.previewPanel()->isVisible());
    EXPECT_FALSE(page.computingPanel()->isVisible());
    // The preview takes the place of the editing controls, so the side buttons stay hidden after
    // busy ends.
    EXPECT_FALSE(page.sideAButton()->isVisible());
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("done"));
    page.setPreviewControlsVisible(false);
    EXPECT_TRUE(page.manualSection()->isVisible());
    EXPECT_TRUE(page.applyButton()->isVisible());
}

TEST(MoldToolTest, ValuesSideAndTrimLineControlsEmitAtOnce)
{
    test::guiApp();
    MoldTool page;
    std::vector<std::tuple<double, double, int>> params;
    std::vector<bool> sides;
    std::vector<QList<double>> trims;
    std::vector<int> types;
    // Connected lambdas store typed values, which can be compared as whole tuples and lists.
    QObject::connect(&page, &MoldTool::paramsChanged, &page,
                     [&](double d, double b, int s) { params.emplace_back(d, b, s); });
    QObject::connect(&page, &MoldTool::regionSideToggled, &page, [&](bool other) { sides.push_back(other); });
    QObject::connect(&page, &MoldTool::trimParamsChanged, &page, [&](QList<double> v) { trims.push_back(v); });
    QObject::connect(&page, &MoldTool::trimTypeChanged, &page, [&](int i) { types.push_back(i); });

    page.depthBox()->setValue(7.5);
    page.smoothingBox()->setValue(3);
    ASSERT_EQ(params.size(), 2u);
    // Each edit sends all three values. The 8.0 was not set here: it is the page's starting value,
    // sent along with the edited depth and smoothing.
    EXPECT_EQ(params.back(), std::make_tuple(7.5, 8.0, 3));
    page.show();
    QTest::mouseClick(page.sideBButton(), Qt::LeftButton);
    QTest::mouseClick(page.sideAButton(), Qt::LeftButton);
    // True stands for side B. Clicking B first makes both clicks real changes, so each one emits.
    EXPECT_EQ(sides, (std::vector<bool>{true, false}));
    page.afoTypeCombo()->setCurrentIndex(1);
    EXPECT_EQ(types, std::vector<int>{1});

    // Kind 1 swaps in the leg controls and texts, and kind 0 below brings back the landmark ones.
    page.setTrimLineKind(1);
    EXPECT_FALSE(page.legShapeGroup()->isHidden());
    EXPECT_TRUE(page.afoTypeRow()->isHidden());
    EXPECT_EQ(page.pickButton()->text(), core::Lang::s("leg_lines_pick_ref"));
    EXPECT_EQ(page.trimHintLabel()->text(), core::Lang::s("ort_mold_trim_hint_leg"));
    // Takes the last QSpinBox among the page's children, so a spin box added after it would be
    // picked instead. QDoubleSpinBox is a separate class and is not found here.
    page.findChildren<QSpinBox*>().back()->setValue(9); // the line smoothing
    ASSERT_EQ(trims.size(), 1u);
    // The edit sends the full list of six: the five untouched starting values and the new 9 at the
    // end, as a double.
    EXPECT_EQ(trims.back(), (QList<double>{15.0, 0.0, 44.0, -38.0, 15.0, 9.0}));
    page.setTrimLineKind(0);
    EXPECT_TRUE(page.legShapeGroup()->isHidden());
    EXPECT_EQ(page.pickButton()->text(), core::Lang::s("ort_mold_pick_landmarks"));
}

TEST(MoldToolTest, PointsPillFollowsThePickedCount)
{
    test::guiApp();
    MoldTool page;
    struct Case {
        int picked, required;
        bool canGenerate;
        QString text;
        const char* background;
    };
    // With nothing required the text says that there are no points yet, and a count of -2 is shown
    // as 0. The colour separates none, some (3 of 5) and ready (5 of 5).
    const std::vector<Case> cases{
        {0, 0, false, core::Lang::s("ort_mold_no_points_yet"), "#6c757d"},
        {0, 5, false, core::Lang::s("ort_mold_points_picked").arg(0).arg(5), "#6c757d"},
        {-2, 5, false, core::Lang::s("ort_mold_points_picked").arg(0).arg(5), "#6c757d"},
        {3, 5, false, core::Lang::s("ort_mold_points_picked").arg(3).arg(5), "#e0a800"},
        {5, 5, true, core::Lang::s("ort_mold_points_picked_ready").arg(5).arg(5), "#2e7d32"},
    };
    for (const Case& c : cases) {
        // One page serves all cases, so each call has to replace the text, colour and button state
        // of the one before.
        page.setTrimLineReady(QStringLiteral("status"), c.picked, c.required, c.canGenerate);
        EXPECT_EQ(page.pointsLabel()->text(), c.text);
        EXPECT_TRUE(page.pointsLabel()->styleSheet().contains(QLatin1String(c.background))) << c.picked;
        EXPECT_EQ(page.generateButton()->isEnabled(), c.canGenerate);
        EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("status"));
    }
}

TEST(MoldToolTest, ClearAsksFirstAndOnlyYesClears)
{
    test::guiApp();
    MoldTool page;
    page.show();
    int clears = 0;
    QObject::connect(&page, &MoldTool::clearRequested, &page, [&]() { ++clears; });
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        // The click on clear does not return until the question is answered, so the answer is
        // scheduled beforehand and runs inside the box's own event loop. It is captured by value
        // because the lambda runs later.
        QTimer::singleShot(50, [answer]() {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->button(answer)->click();
            }
        });
        QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    }
    // One counter covers both answers: No and then Yes may add only one clear between them.
    EXPECT_EQ(clears, 1);
}
