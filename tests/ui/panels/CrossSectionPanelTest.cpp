#include "ui/panels/CrossSectionPanel.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/CranialSymmetryControls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using ui::CrossSectionPanel;

namespace {

class CrossSectionPanelTest : public ::testing::Test {
protected:
    CrossSectionPanelTest()
    {
        test::guiApp();
        test::useFreshSettings();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
        panel = std::make_unique<CrossSectionPanel>();
        panel->resize(440, 900);
        panel->show();
    }
    ~CrossSectionPanelTest() override
    {
        panel.reset();
        core::Lang::clearPublishedLanguage();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }

    void makeReady() { panel->setPrepProgress(100, QString(), true, true); }

    // A drag of the slider's handle to that value, as the mouse does it.
    static void drag(QSlider* slider, int value)
    {
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }

    // On the box, not the middle of the row: only the box and its text take the click.
    static void clickCheck(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    static QString colourOf(const QLabel* label)
    {
        const QString style = label->styleSheet();
        const int at = style.indexOf(QStringLiteral("color:"));
        return at < 0 ? QString() : style.mid(at + 6, 7);
    }

    std::unique_ptr<CrossSectionPanel> panel;
};

QVector<QPointF> square(double side)
{
    return {QPointF(0, 0), QPointF(side, 0), QPointF(side, side), QPointF(0, side)};
}

} // namespace

TEST_F(CrossSectionPanelTest, ScanMetricsShowTheirLevelsAndSeedTheTargetSliders)
{
    struct Case {
        double cvai;
        double ci;
        int cvaiMaximum;
        int cvaiValue;
        int ciValue;
        int cvaiLevel;
        int ciLevel;
        bool suspect;
    };
    const Case cases[] = {
        {12.4, 80.0, 124, 74, 800, 3, 1, false},
        {6.0, 92.3, 60, 25, 900, 2, 2, false}, // the 2.5 % floor; CI capped at 90
        {2.0, 70.0, 20, 20, 750, 1, 2, false}, // never above the measured CVAI; CI raised to 75
        {31.0, 78.0, 250, 250, 780, 3, 1, true},
        {4.0, 0.0, 40, 25, 700, 2, 2, false}, // CI 0 is not raised to 75: the slider's minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cvai << " / " << c.ci);
        panel->setScanMetrics(0.0, 0.0, false);
        panel->setScanMetrics(c.cvai, c.ci, true);
        EXPECT_EQ(panel->targetCvaiSlider()->maximum(), c.cvaiMaximum);
        EXPECT_EQ(panel->targetCvaiSlider()->value(), c.cvaiValue);
        EXPECT_EQ(panel->targetCiSlider()->value(), c.ciValue);
        EXPECT_EQ(panel->cvaiLevel(), c.cvaiLevel);
        EXPECT_EQ(panel->ciLevel(), c.ciLevel);
        EXPECT_EQ(panel->metricsSuspect(), c.suspect);
        EXPECT_EQ(panel->targetCvaiValueLabel()->text(), QStringLiteral("%1 %").arg(c.cvaiValue / 10.0, 0, 'f', 1));
        EXPECT_EQ(panel->scanHintLabel()->text(),
                  core::Lang::s(c.suspect ? "hsd_scan_metrics_suspect" : "hsd_scan_metrics_hint"));
    }
    panel->setScanMetrics(12.4, 80.0, true);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("12.4 %"));
    EXPECT_EQ(panel->ciValueLabel()->text(), QStringLiteral("80.0 %"));
    panel->setScanMetrics(12.4, 80.0, false);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(panel->cvaiLevel(), 0);
}

TEST_F(CrossSectionPanelTest, ADraggedSliderIsNotReseededUntilTheMetricsAreReset)
{
    panel->setScanMetrics(12.4, 80.0, true);
    drag(panel->targetCvaiSlider(), 100);
    drag(panel->targetCiSlider(), 850);
    panel->setScanMetrics(8.0, 78.0, true);
    EXPECT_EQ(panel->targetCvaiSlider()->maximum(), 80);
    EXPECT_EQ(panel->targetCvaiSlider()->value(), 80) << "clipped by the new maximum, not seeded";
    EXPECT_EQ(panel->targetCvaiValueLabel()->text(), QStringLiteral("8.0 %"));
    EXPECT_EQ(panel->targetCiSlider()->value(), 850);
    panel->setScanMetrics(0.0, 0.0, false);
    panel->setScanMetrics(8.0, 78.0, true);
    EXPECT_EQ(panel->targetCvaiSlider()->value(), 30) << "seeded again";
    EXPECT_EQ(panel->targetCiSlider()->value(), 780);
}

TEST_F(CrossSectionPanelTest, TheConfirmedDeformityGroupChoosesWhichCorrectionsTheSlidersAreSeededWith)
{
    // A head with both faults: CVAI 12.4 % (seed 7.4 %) and CI 93 % (seed 90 %).
    struct Case {
        int group;
        int cvaiValue;
        int ciValue;
    };
    const Case cases[] = {
        {1, 74, 930}, // asymmetry only: the head keeps its ratio
        {2, 124, 900}, // ratio only: the asymmetry stays as measured
        {3, 74, 900}, // both
        {4, 124, 930}, // a local deformity: neither
        {0, 124, 930}, {-1, 74, 900}, // no group: both, as before any choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group);
        panel->setScanMetrics(0.0, 0.0, false);
        panel->setCorrectionGroup(c.group);
        panel->setScanMetrics(12.4, 93.0, true);
        EXPECT_EQ(panel->targetCvaiSlider()->value(), c.cvaiValue) << "chosen before the head is measured";
        EXPECT_EQ(panel->targetCiSlider()->value(), c.ciValue);
        panel->setCorrectionGroup(3);
        drag(panel->targetCvaiSlider(), 50);
        panel->setCorrectionGroup(c.group);
        EXPECT_EQ(panel->targetCvaiSlider()->value(), c.cvaiValue) << "a new choice seeds a dragged slider again";
        EXPECT_EQ(panel->targetCiSlider()->value(), c.ciValue);
        EXPECT_EQ(panel->targetCvaiValueLabel()->text(), QStringLiteral("%1 %").arg(c.cvaiValue / 10.0, 0, 'f', 1));
    }
}

TEST_F(CrossSectionPanelTest, WhileBusyTheMetricsLeaveTheSlidersAlone)
{
    makeReady();
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(panel->busy());
    panel->setScanMetrics(12.4, 80.0, true);
    EXPECT_EQ(panel->cvaiValueLabel()->text(), QStringLiteral("12.4 %"));
    EXPECT_EQ(panel->targetCvaiSlider()->maximum(), 250);
    EXPECT_EQ(panel->targetCvaiSlider()->value(), 35);
    EXPECT_EQ(panel->targetCiSlider()->value(), 820);
}

TEST_F(CrossSectionPanelTest, SectionMeasuresAndContours)
{
    const CrossSectionPanel::SectionMeasure sq = CrossSectionPanel::measureSection(square(10.0));
    EXPECT_DOUBLE_EQ(sq.perimeterMm, 40.0) << "the closing side counts";
    EXPECT_DOUBLE_EQ(sq.widthMm, 10.0);
    EXPECT_DOUBLE_EQ(sq.depthMm, 10.0);
    const CrossSectionPanel::SectionMeasure one = CrossSectionPanel::measureSection({QPointF(3, 4)});
    EXPECT_DOUBLE_EQ(one.perimeterMm, 0.0);
    EXPECT_DOUBLE_EQ(one.widthMm, 0.0);

    panel->setSectionContours(
        2, {{1, square(10.0)}, {90, square(12.0)}, {0, square(5.0)}, {-2, square(5.0)}, {3, square(8.0)}, {90, {}}});
    const auto& drawn = panel->sectionView()->contours();
    ASSERT_EQ(drawn.size(), 3) << "kinds 0 and -2 and empty curves are not drawn";
    EXPECT_EQ(drawn[0].color, QColor("#16a34a"));
    EXPECT_FALSE(drawn[0].dashed);
    EXPECT_EQ(drawn[1].color, QColor("#ea580c"));
    EXPECT_FALSE(drawn[1].dashed);
    EXPECT_EQ(drawn[2].color, QColor("#64748b"));
    EXPECT_TRUE(drawn[2].dashed);
    EXPECT_EQ(panel->circumferenceLabel()->text(), core::measure::formatLengthWithUnit(40.0));
    EXPECT_EQ(panel->widthLabel()->text(), core::measure::formatLengthWithUnit(10.0));
    EXPECT_EQ(panel->depthLabel()->text(), core::measure::formatLengthWithUnit(10.0));
    EXPECT_TRUE(panel->circumferenceLabel()->text().startsWith(QStringLiteral("40.00")));

    panel->setSectionContours(0, {{1, square(50.0)}});
    panel->setSectionContours(1, {{1, square(50.0)}});
    EXPECT_DOUBLE_EQ(panel->sectionMeasure().perimeterMm, 40.0) << "only the horizontal section has a view";
    panel->setSectionContours(2, {});
    EXPECT_TRUE(panel->sectionView()->contours().isEmpty());
    EXPECT_EQ(panel->circumferenceLabel()->text(), core::measure::formatLengthWithUnit(0.0));

    // A unit change rewrites the stored measures.
    panel->setSectionContours(2, {{1, square(25.4)}});
    test::setMeasurementUnit(QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    EXPECT_EQ(panel->widthLabel()->text(), core::measure::formatLengthWithUnit(25.4));
    EXPECT_NE(panel->widthLabel()->text(), QStringLiteral("25.40 mm"));
}

TEST_F(CrossSectionPanelTest, TheHeightSliderFollowsAndMovesTheSlice)
{
    QSignalSpy moved(panel.get(), &CrossSectionPanel::planePositionChanged);
    panel->heightSlider()->setValue(300);
    EXPECT_EQ(moved.count(), 0) << "no slice state yet";
    panel->setSliceState(0, -50, 50, 0, -60, 60, 75.0, 50.0, 150.0);
    EXPECT_EQ(panel->heightSlider()->value(), 250);
    EXPECT_EQ(moved.count(), 0) << "following the handler reports nothing";
    panel->heightSlider()->setValue(600);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 2);
    EXPECT_DOUBLE_EQ(moved.at(0).at(1).toDouble(), 110.0);
    panel->setSliceState(0, -50, 50, 0, -60, 60, 10.0, 50.0, 150.0);
    EXPECT_EQ(panel->heightSlider()->value(), 0) << "below the lowest plane";
    panel->setSliceState(0, -50, 50, 0, -60, 60, 80.0, 80.0, 80.0);
    EXPECT_EQ(panel->heightSlider()->value(), 0) << "no range: the slider stays";
    moved.clear();
    panel->heightSlider()->setValue(400);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(CrossSectionPanelTest, BumpRegionList)
{
    panel->setBumpRegionList(3, 1);
    QListWidget* list = panel->regionList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Bump 1"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Bump 2 \u2014 editing"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("Bump 3"));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(panel->clearButton()->text(), QStringLiteral("Clear (3)"));
    EXPECT_TRUE(panel->clearButton()->isEnabled());
    EXPECT_TRUE(panel->editButton()->isEnabled());

    QSignalSpy edit(panel.get(), &CrossSectionPanel::bumpRegionEditRequested);
    QSignalSpy remove(panel.get(), &CrossSectionPanel::bumpRegionDeleteRequested);
    QSignalSpy clear(panel.get(), &CrossSectionPanel::bumpRegionsClearRequested);
    panel->setBumpRegionList(3, -1);
    EXPECT_EQ(list->currentRow(), 1) << "the remembered row stays current";
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    ASSERT_TRUE(panel->regionBox()->isVisible());
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(remove.at(0).at(0).toInt(), 1);
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clear.count(), 1);

    panel->setBumpRegionList(0, -1);
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(panel->clearButton()->isEnabled());
    EXPECT_EQ(panel->clearButton()->text(), QStringLiteral("Clear"));
    EXPECT_FALSE(panel->editButton()->isEnabled());
    EXPECT_FALSE(panel->deleteButton()->isEnabled());
    QTest::mouseClick(panel->editButton(), Qt::LeftButton);
    EXPECT_EQ(edit.count(), 0) << "no current row, nothing to edit";
}

TEST_F(CrossSectionPanelTest, ApplyWaitsForThePreparationAndSaysWhy)
{
    EXPECT_FALSE(panel->applyButton()->isEnabled());
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hsd_apply_target_disabled_prep"));
    EXPECT_EQ(panel->applyButton()->toolTip(), core::Lang::s("hsd_apply_target_disabled_prep"));
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_FALSE(panel->prepLabel()->isVisible());

    panel->setPrepProgress(40, QString(), false, false);
    EXPECT_EQ(panel->prepLabel()->text(), QStringLiteral("Preparing… 40%"));
    EXPECT_TRUE(panel->prepBar()->isVisible());
    panel->setPrepProgress(140, QStringLiteral("Section"), false, false);
    EXPECT_EQ(panel->prepLabel()->text(), QStringLiteral("Section  (140%)"));
    EXPECT_EQ(panel->prepBar()->value(), 100);

    panel->setPrepProgress(0, QString(), true, false);
    EXPECT_EQ(panel->prepLabel()->text(), QStringLiteral("Preparation failed"));
    EXPECT_TRUE(panel->prepFailed());
    EXPECT_FALSE(panel->heightSlider()->isEnabled());
    EXPECT_EQ(panel->applyButton()->toolTip(), core::Lang::s("hsd_apply_target_disabled_failed"));
    EXPECT_EQ(colourOf(panel->prepLabel()), QStringLiteral("#b91c1c"));

    makeReady();
    EXPECT_TRUE(panel->applyButton()->isEnabled());
    EXPECT_EQ(panel->applyButton()->toolTip(), core::Lang::s("hsd_apply_target_tip"));
    EXPECT_TRUE(panel->statusLabel()->text().isEmpty());
    EXPECT_FALSE(panel->statusLabel()->isVisible());
    EXPECT_TRUE(panel->heightSlider()->isEnabled());
    EXPECT_FALSE(panel->prepBar()->isVisible());

    // Another text set after the reason stays when the button becomes enabled.
    panel->setPrepProgress(10, QString(), false, true);
    panel->setStatusText(QStringLiteral("kept"));
    makeReady();
    EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("kept"));
}

TEST_F(CrossSectionPanelTest, ApplySwitchesDrawingOffFirstThenRequestsTheTarget)
{
    makeReady();
    panel->setScanMetrics(12.4, 80.0, true);
    std::vector<std::string> order;
    QObject::connect(panel.get(), &CrossSectionPanel::bumpRegionModeToggled, panel.get(),
                     [&](bool on) { order.push_back(on ? "draw on" : "draw off"); });
    QSignalSpy apply(panel.get(), &CrossSectionPanel::applyTargetRequested);
    QObject::connect(
        panel.get(), &CrossSectionPanel::applyTargetRequested, panel.get(),
        [&](double, double, double, double, double, double, bool live) { order.push_back(live ? "live" : "apply"); });
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"draw on", "draw off", "apply"}));
    ASSERT_EQ(apply.count(), 1);
    const QList<QVariant> args = apply.at(0);
    EXPECT_DOUBLE_EQ(args.at(0).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(args.at(1).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(args.at(2).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(args.at(3).toDouble(), 80.0);
    EXPECT_DOUBLE_EQ(args.at(4).toDouble(), 7.4);
    EXPECT_DOUBLE_EQ(args.at(5).toDouble(), 0.0);
    EXPECT_TRUE(panel->busy());
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hsd_target_busy"));
    EXPECT_EQ(panel->applyButton()->toolTip(), core::Lang::s("hsd_apply_target_disabled_busy"));
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    EXPECT_EQ(apply.count(), 1) << "a second click while busy does nothing";
    panel->setBusy(false);
    EXPECT_TRUE(panel->applyButton()->isEnabled());
}

TEST_F(CrossSectionPanelTest, SliderChangesPreviewOnlyWhenReadyAndShown)
{
    QSignalSpy apply(panel.get(), &CrossSectionPanel::applyTargetRequested);
    panel->growthSlider()->setValue(5);
    EXPECT_FALSE(panel->previewTimer()->isActive()) << "not prepared yet";
    makeReady();
    panel->hide();
    panel->growthSlider()->setValue(6);
    EXPECT_FALSE(panel->previewTimer()->isActive()) << "hidden";
    panel->show();
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(panel->busy());
    apply.clear();
    panel->growthSlider()->setValue(7);
    panel->targetCiSlider()->setValue(850);
    EXPECT_TRUE(panel->previewTimer()->isActive()) << "changes while busy do preview";
    EXPECT_EQ(panel->previewTimer()->interval(), 140);
    ASSERT_TRUE(apply.wait(1000));
    ASSERT_EQ(apply.count(), 1) << "one preview for the burst";
    EXPECT_TRUE(apply.at(0).at(6).toBool()) << "live";
    EXPECT_DOUBLE_EQ(apply.at(0).at(3).toDouble(), 85.0);
    EXPECT_DOUBLE_EQ(apply.at(0).at(5).toDouble(), 7.0);
    EXPECT_EQ(panel->statusLabel()->text(), core::Lang::s("hsd_target_busy")) << "a preview leaves the status";
    EXPECT_EQ(panel->growthValueLabel()->text(), QStringLiteral("7 mm"));
}

TEST_F(CrossSectionPanelTest, ConfirmOnceUntilTheWiringEnablesItAgain)
{
    QSignalSpy commit(panel.get(), &CrossSectionPanel::commitTargetRequested);
    panel->setCommitTargetEnabled(true);
    EXPECT_EQ(panel->commitButton()->toolTip(), core::Lang::s("hsd_commit_target_tip"));
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    QTest::mouseClick(panel->commitButton(), Qt::LeftButton);
    EXPECT_EQ(commit.count(), 1);
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    EXPECT_EQ(panel->commitButton()->toolTip(),
              core::Lang::s("hsd_commit_target_disabled_tip").arg(core::Lang::s("hsd_apply_target")));
}

TEST_F(CrossSectionPanelTest, HidingWhileDrawingSwitchesDrawingOffSilently)
{
    QSignalSpy toggled(panel.get(), &CrossSectionPanel::bumpRegionModeToggled);
    QTest::mouseClick(panel->drawRegionButton(), Qt::LeftButton);
    EXPECT_EQ(panel->drawRegionButton()->text(), core::Lang::s("hsd_bump_region_drawing"));
    panel->setBumpFinishEnabled(true);
    EXPECT_TRUE(panel->finishButton()->isEnabled());
    panel->hide();
    EXPECT_EQ(toggled.count(), 1) << "only the click";
    EXPECT_FALSE(panel->drawRegionButton()->isChecked());
    EXPECT_EQ(panel->drawRegionButton()->text(), core::Lang::s("hsd_bump_region_draw"));
    EXPECT_FALSE(panel->finishButton()->isEnabled());
    EXPECT_FALSE(panel->regionBox()->isVisibleTo(panel.get()));
    panel->setBumpFinishEnabled(true);
    EXPECT_FALSE(panel->finishButton()->isEnabled()) << "finish needs drawing mode";
}

TEST_F(CrossSectionPanelTest, TheClearanceLegendShowsOnlyWithTheMapOn)
{
    QSignalSpy toggled(panel.get(), &CrossSectionPanel::clearanceMapToggled);
    clickCheck(panel->clearanceCheck());
    ASSERT_FALSE(panel->clearanceCheck()->isChecked());
    panel->setClearanceLegend(true, 1.25, 3.0);
    EXPECT_FALSE(panel->legendBox()->isVisible());
    clickCheck(panel->clearanceCheck());
    EXPECT_TRUE(panel->legendBox()->isVisible());
    EXPECT_EQ(panel->pressureLabel()->text(), QStringLiteral("Pressure · 1.3 mm"));
    EXPECT_EQ(panel->gapLabel()->text(), QStringLiteral("Gap · 3.0 mm"));
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(1).at(0).toBool());
    EXPECT_EQ(panel->gradientBar()->styleSheet(),
              QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0.00 #b35806,stop:0.20 "
                             "#e08214,stop:0.40 #fdb863,stop:0.60 #92c5de,stop:0.80 #4393c3,stop:1.00 "
                             "#2166ac);border:none;border-radius:5px;"));
    panel->setClearanceLegend(false, 0.0, 0.0);
    EXPECT_FALSE(panel->legendBox()->isVisible());
}

TEST_F(CrossSectionPanelTest, ReadOutColoursFollowTheLevelsInBothVariants)
{
    struct Case {
        double cvai;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {{7.0, "#b91c1c", "#f87171"}, {4.0, "#b45309", "#fbbf24"}, {2.0, "#0f172a", "#f1f5f9"}};
    for (const Case& c : cases) {
        panel->setDarkMode(false);
        panel->setScanMetrics(c.cvai, 95.0, true);
        EXPECT_EQ(colourOf(panel->cvaiValueLabel()), QLatin1String(c.light)) << c.cvai;
        EXPECT_EQ(colourOf(panel->ciValueLabel()), QStringLiteral("#b45309")) << "warning, never danger";
        panel->setDarkMode(true);
        EXPECT_EQ(colourOf(panel->cvaiValueLabel()), QLatin1String(c.dark)) << c.cvai;
    }
    panel->setScanMetrics(0.0, 0.0, false);
    EXPECT_EQ(colourOf(panel->cvaiValueLabel()), QStringLiteral("#64748b"));
    panel->setDarkMode(false);
    EXPECT_EQ(colourOf(panel->cvaiValueLabel()), QStringLiteral("#cbd5e1"));
}

TEST_F(CrossSectionPanelTest, SwitchingTheVariantTwiceRestoresEveryStyle)
{
    const auto styles = [this]() {
        QStringList all;
        all << panel->styleSheet();
        for (QWidget* w : panel->findChildren<QWidget*>())
            all << w->styleSheet();
        return all;
    };
    const QStringList light = styles();
    const int paints = panel->sectionView()->paintRequests();
    panel->setDarkMode(true);
    EXPECT_NE(styles(), light);
    EXPECT_TRUE(panel->sectionView()->darkMode());
    panel->setDarkMode(true);
    EXPECT_EQ(panel->sectionView()->paintRequests(), paints + 1) << "the same value does not restyle";
    panel->setDarkMode(false);
    EXPECT_EQ(styles(), light);
    EXPECT_TRUE(panel->drawRegionButton()->styleSheet().contains(
        QStringLiteral("QPushButton:checked{background:#7c3aed;border-color:#7c3aed;color:#ffffff;}")));
}

TEST_F(CrossSectionPanelTest, TheSymmetryButtonsAnswerOnlyWhileTheMapIsOnAndTheWeightsLeaveWhenLetGo)
{
    ui::CranialSymmetryControls* symmetry = panel->symmetryControls();
    ASSERT_NE(symmetry, nullptr);
    std::vector<std::string> asked;
    QObject::connect(panel.get(), &CrossSectionPanel::symmetryAutoFillRequested, [&] { asked.push_back("fill"); });
    QObject::connect(panel.get(), &CrossSectionPanel::symmetryCommitRequested, [&] { asked.push_back("commit"); });
    QObject::connect(panel.get(), &CrossSectionPanel::symmetryResetRequested, [&] { asked.push_back("reset"); });
    QPushButton* const buttons[] = {symmetry->autoFillButton(), symmetry->commitButton(), symmetry->resetButton()};
    for (QPushButton* button : buttons) {
        EXPECT_FALSE(button->isEnabled()) << "the map is off";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(asked.empty());

    symmetry->setSymmetryOn(true);
    for (QPushButton* button : buttons)
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<std::string>{"fill", "commit", "reset"}));

    symmetry->setStatusText(QStringLiteral("busy"));
    EXPECT_TRUE(symmetry->statusLabel()->isVisibleTo(panel.get()));
    symmetry->setSymmetryOn(false);
    EXPECT_FALSE(symmetry->statusLabel()->isVisibleTo(panel.get())) << "switching off clears the message";
    EXPECT_FALSE(symmetry->commitButton()->isEnabled());

    // A weight is sent once, when the handle is let go, not on every step of the drag.
    QSignalSpy shapes(panel.get(), &CrossSectionPanel::shapeParamsChanged);
    symmetry->symmetrySlider()->setSliderDown(true);
    for (int position : {90, 75, 60})
        symmetry->symmetrySlider()->setSliderPosition(position);
    EXPECT_EQ(shapes.count(), 0) << "still dragging";
    symmetry->symmetrySlider()->setSliderDown(false);
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_DOUBLE_EQ(shapes[0][0].toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(shapes[0][1].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(shapes[0][2].toDouble(), 0.0);
    symmetry->ratioSlider()->setFocus();
    QTest::keyClick(symmetry->ratioSlider(), Qt::Key_PageUp);
    ASSERT_EQ(shapes.count(), 2) << "a key step leaves at once";
    EXPECT_DOUBLE_EQ(shapes[1][0].toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(shapes[1][1].toDouble(), symmetry->ratioSlider()->pageStep() / 100.0);
    EXPECT_GT(shapes[1][1].toDouble(), 0.0);
}
