/*
 * Drives a real ScoliosisClinicalPanel as a user or its handler would, and checks the signals it
 * sends and the text, values and enabled states it shows. Widgets are found by tutorial id, form
 * label or translated text, edited through keys, clicks or setters, and watched with signal spies.
 * Data comes in through setters such as setAnalysis, setDesign and setValidation, which stand for
 * the handler's answers. Many cases depend on the panel's debounce timers, so their waits only
 * make sense against the shortened intervals from fastIntervals. Others check the text helpers and
 * the trend widget's static functions directly.
 */
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/SliceContourView.h"
#include "ui/panels/scoliosis/AnalysisTexts.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "ui/panels/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "ui/panels/scoliosis/VisitTrendWidget.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace fendral::scoliosis;
using fendral::scoliosis::ui::ScoliosisBraceMapWidget;
using fendral::scoliosis::ui::ScoliosisClinicalPanel;
namespace Lang = fendral::core::Lang;
namespace sui = fendral::scoliosis::ui;

namespace panel_pages {

// The waits in the tests are chosen against these values: 30 and 50 ms fall before a preview, 100
// ms falls between the preview and the commit, 200 ms is past the clinical delay, and 300 ms or
// more is past the commit. Changing one interval means checking each qWait again.
ScoliosisClinicalPanel::Intervals fastIntervals()
{
    ScoliosisClinicalPanel::Intervals i;
    i.previewMs = 70;
    i.commitMs = 250;
    i.clinicalMs = 120;
    i.busyMs = 40;
    return i;
}

// Searches the descendants of root, not root itself, and returns the first one that has both the
// type W and the id. An id set on a widget of another type therefore gives null, just like an
// unknown id.
template <typename W> W* byId(QWidget* root, const char* id)
{
    for (W* w : root->findChildren<W*>())
        if (w->property("tutorialId").toString() == QLatin1String(id))
            return w;
    return nullptr;
}

// The field of the form row labelled with the key's text.
template <typename W> W* field(QWidget* root, const char* labelKey)
{
    // The label is compared in the current language, so the lookup goes through the same
    // translation call as the rest of the tests instead of a fixed English string.
    const QString text = Lang::s(labelKey);
    for (QFormLayout* form : root->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* label = form->itemAt(row, QFormLayout::LabelRole);
            auto* value = form->itemAt(row, QFormLayout::FieldRole);
            // A row may have no label item, or a label item that holds no QLabel, so both are
            // checked before the text is read. The first row with the right text ends the search:
            // if its field is a layout or a widget of another type, the cast gives null and later
            // rows are not tried.
            if (label && value && qobject_cast<QLabel*>(label->widget()) &&
                static_cast<QLabel*>(label->widget())->text() == text)
                return qobject_cast<W*>(value->widget());
        }
    }
    return nullptr;
}

// Matches the text a widget has at the moment of the call. A widget whose text changes during a
// test must be looked up beforehand and its pointer kept.
template <typename W> W* withText(QWidget* root, const char* key)
{
    for (W* w : root->findChildren<W*>())
        if (w->text() == Lang::s(key))
            return w;
    return nullptr;
}

// Collects the second argument of each recorded designEdited signal: false for a preview, true for
// a commit. Comparing the whole list checks the number, kind and order of the signals at once, so
// {false, true} means one preview followed by one commit and nothing else.
QList<bool> commitFlags(const QSignalSpy& spy)
{
    QList<bool> flags;
    for (const auto& call : spy)
        flags << call.at(1).toBool();
    return flags;
}

// Unpacks the design carried by signal number i, counted from zero. It returns a copy, so the
// result does not depend on the spy being kept or cleared. The index must exist, which is why
// callers check the spy's size or flags first.
BraceDesign sentDesign(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(0).value<BraceDesign>();
}

// Builds the smallest payload the panel accepts as an existing design. Without a valid design the
// panel refuses to add pads, as the removal test shows with a fresh panel.
ScoliosisClinicalPanel::DesignPayload designWithPads(std::vector<BracePad> pads)
{
    ScoliosisClinicalPanel::DesignPayload p;
    p.design.valid = true;
    p.design.pads = std::move(pads);
    // Each pad gets one centre height, 1000, so the two lists stay the same length. The size is
    // read from the design because the parameter has already been moved from.
    p.padCentreZ = QVector<double>(int(p.design.pads.size()), 1000.0);
    return p;
}

// The default depth is negative, which is the pressing direction; expansion pads use positive
// depths.
BracePad padAt(double angle, double tilt = 0, double depth = -10)
{
    BracePad p;
    p.angle = angle;
    p.tilt = tilt;
    p.depth = depth;
    return p;
}

// Goes through the key events a user would cause instead of calling setValue. Selecting the old
// content first makes the typed text replace it, and Return finishes the edit.
void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// GoogleTest builds a new fixture for each test, so panel state never carries over from one to the
// next. Stored QSettings do outlive a fixture, and a test that relies on them has to clear its key
// itself.
class PanelPagesTest : public ::testing::Test {
protected:
    // The application comes before the panel's widgets.
    QCoreApplication* app_ = fendral::test::guiApp();
    // The panel has no parent widget, so the fixture owns it and destroys it after each test.
    ScoliosisClinicalPanel panel{nullptr, fastIntervals()};
};

// Follows one typed Cobb angle from the keyboard to the clinical record. The record must hold the
// typed value plus what the panel derives from the row: the end levels around the apex, the convex
// side, and -1 for the values nobody entered.
TEST_F(PanelPagesTest, ClinicalEditsGoOutOnceAfterTheLastKeyWithTheirDerivedLevels)
{
    panel.setCurrentStep(2);
    auto* mainCobb = byId<QDoubleSpinBox>(&panel, "tutorial.scoliosis.rxMainCobb");
    ASSERT_TRUE(mainCobb);
    QSignalSpy clinical(&panel, &ScoliosisClinicalPanel::clinicalDataChanged);
    typeInto(mainCobb, QStringLiteral("30"));
    EXPECT_EQ(clinical.size(), 0) << "debounced";
    ASSERT_TRUE(clinical.wait(1000));
    // The first signal has arrived; this further wait exceeds the 120 ms clinical delay, so a
    // second signal from the same typing would show up in the count.
    QTest::qWait(200);
    ASSERT_EQ(clinical.size(), 1);
    const auto data = clinical.at(0).at(0).value<ClinicalData>();
    ASSERT_EQ(data.radiographCurves.size(), 1u) << "typing a Cobb ticks its row";
    const RadiographCurve& mt = data.radiographCurves[0];
    EXPECT_EQ(mt.region, 1);
    EXPECT_DOUBLE_EQ(mt.cobb, 30.0);
    EXPECT_EQ(mt.apex, 8);
    // The ends lie three levels either side of the apex: 8 - 3 = 5 and 8 + 3 = 11.
    EXPECT_EQ(mt.upper, 5) << "T8 gives T5-T11";
    EXPECT_EQ(mt.lower, 11);
    EXPECT_TRUE(mt.convexRight);
    EXPECT_DOUBLE_EQ(data.kyphosis, -1.0) << "kyphosis 0 is sent as unknown";
    EXPECT_DOUBLE_EQ(data.lordosis, -1.0);
    EXPECT_EQ(data.risser, -1);
    EXPECT_EQ(data.rigoOverride, -1);
}

// The range of three levels either side of the apex is cut at levels 1 and 17. Apex 1 would give
// -2 to 4 and becomes 1 to 4; apex 17 would give 14 to 20 and becomes 14 to 17.
TEST_F(PanelPagesTest, AnApexAtEitherEndKeepsItsRangeInsideTheSpine)
{
    panel.setCurrentStep(2);
    auto* mainCobb = byId<QDoubleSpinBox>(&panel, "tutorial.scoliosis.rxMainCobb");
    QComboBox* apex = nullptr;
    // The apex box is recognised by what it holds: 17 levels, level 8 selected, and the same
    // parent widget as the Cobb box, which separates it from other level boxes in the panel.
    for (QComboBox* c : panel.findChildren<QComboBox*>())
        if (c->count() == 17 && c->currentData().toInt() == 8 && c->parentWidget() == mainCobb->parentWidget())
            apex = c;
    ASSERT_TRUE(apex);
    QSignalSpy clinical(&panel, &ScoliosisClinicalPanel::clinicalDataChanged);
    mainCobb->setValue(20);
    // Level 8 comes last because the box already shows it at the start. Coming from 17 it is a
    // real change, and a combo box reports an index change only when the index differs.
    const std::pair<int, std::pair<int, int>> cases[] = {{1, {1, 4}}, {17, {14, 17}}, {8, {5, 11}}};
    for (const auto& [level, range] : cases) {
        clinical.clear();
        sui::selectComboData(apex, level);
        ASSERT_TRUE(clinical.wait(1000));
        const auto data = clinical.last().at(0).value<ClinicalData>();
        ASSERT_EQ(data.radiographCurves.size(), 1u);
        EXPECT_EQ(data.radiographCurves[0].upper, range.first) << level;
        EXPECT_EQ(data.radiographCurves[0].lower, range.second) << level;
    }
}

// Covers the race between typing and the handler's answer. An analysis that arrives while an edit
// is still waiting in the debounce must neither overwrite the controls nor be lost: it is held,
// the edit goes out, and then the held results appear.
TEST_F(PanelPagesTest, AnAnalysisArrivingWhileTheUserTypesWaitsForTheirEdits)
{
    panel.setCurrentStep(2);
    auto* mainCobb = byId<QDoubleSpinBox>(&panel, "tutorial.scoliosis.rxMainCobb");
    auto* table = byId<QLabel>(&panel, "tutorial.scoliosis.surfaceTable");
    QSignalSpy clinical(&panel, &ScoliosisClinicalPanel::clinicalDataChanged);
    typeInto(mainCobb, QStringLiteral("30"));
    CurveAnalysis surface;
    surface.mt.cobb = 22;
    surface.mt.source = 1;
    // The empty clinical record stands for an answer computed before the user typed. Applied at
    // once, it would have no curve to match the row that now holds 30.
    panel.setAnalysis(ClinicalData{}, surface, surface, BraceIndication{});
    EXPECT_EQ(table->text(), Lang::s("scg_an_not_run")) << "the answer to older values waits";
    ASSERT_TRUE(clinical.wait(1000));
    const auto data = clinical.at(0).at(0).value<ClinicalData>();
    ASSERT_EQ(data.radiographCurves.size(), 1u) << "the row the user typed stays checked";
    EXPECT_DOUBLE_EQ(data.radiographCurves[0].cobb, 30.0);
    EXPECT_TRUE(table->text().contains(QStringLiteral("22.0°"))) << "then the waiting results are shown";
    EXPECT_DOUBLE_EQ(panel.effectiveAnalysis().mt.cobb, 22.0);

    // With no edit waiting, an analysis puts its clinical values into the controls silently.
    clinical.clear();
    ClinicalData received;
    received.kyphosis = -1;
    panel.setAnalysis(received, surface, surface, BraceIndication{});
    // Longer than the 120 ms clinical delay, so a refresh that had started the timer by mistake
    // would have sent its signal by now.
    QTest::qWait(200);
    EXPECT_EQ(clinical.size(), 0) << "a refresh from the handler sends nothing back";
    EXPECT_DOUBLE_EQ(mainCobb->value(), 30.0) << "a row without a received curve keeps its values";
}

// Checks the text helpers without the panel: the surface table's row for a missing, a surface and
// a radiograph curve, then the brace indication with its criteria line, and finally the fallbacks
// for unknown class numbers.
TEST_F(PanelPagesTest, SurfaceRowsAndTheBracingVerdictReadAsTheAnalysisSays)
{
    SpinalCurve none;
    SpinalCurve surface;
    surface.cobb = 18;
    surface.source = 1;
    surface.upper = 5;
    surface.lower = 11;
    surface.apex = 8;
    SpinalCurve xray = surface;
    xray.cobb = 27;
    xray.source = 2;
    EXPECT_EQ(sui::surfaceCurveRow(QStringLiteral("MT"), none, none),
              QStringLiteral("<tr><td>MT</td><td colspan='3'>—</td></tr>"));
    const QString fromSurface = sui::surfaceCurveRow(QStringLiteral("MT"), surface, surface);
    EXPECT_TRUE(fromSurface.contains(Lang::s("scg_src_surface")));
    EXPECT_TRUE(fromSurface.contains(QStringLiteral("T5–T11 · T8")));
    // When the radiograph decides, the row names it as the source and still quotes the surface
    // value it replaced, here 18.0 beside a radiograph value of 27.
    const QString fromXray = sui::surfaceCurveRow(QStringLiteral("MT"), xray, surface);
    EXPECT_TRUE(fromXray.contains(Lang::s("scg_src_rx")));
    EXPECT_TRUE(fromXray.contains(Lang::s("scg_an_surface_was").arg(18.0, 0, 'f', 1)));
    EXPECT_TRUE(fromXray.contains(QStringLiteral("T5–T11 · T8")));
    xray.endsKnown = false; // a radiograph Cobb entered without its end vertebrae
    const QString withoutEnds = sui::surfaceCurveRow(QStringLiteral("MT"), xray, surface);
    EXPECT_FALSE(withoutEnds.contains(QStringLiteral("T5"))) << withoutEnds.toStdString();
    // Matching from the closing bracket of the tag shows that the cell starts with the apex, so no
    // range or dash is left in front of it.
    EXPECT_TRUE(withoutEnds.contains(QStringLiteral(">T8 "))) << withoutEnds.toStdString();

    // A brace indication (level 3) names SRS in its headline only when the criteria line
    // says they are met; missing values make the line "incomplete", never "not met".
    struct Case {
        // The order is age, Risser, Cobb, treatment, menarche, with 0 for missing, 1 for met and 2
        // for not met. A missing value in one of the first four makes the verdict incomplete,
        // while a missing menarche does not. A failed criterion outranks a missing one: {1, 2, 0,
        // 1, 1} is not met, although its Cobb criterion is unknown.
        std::array<int, 5> criteria;
        bool met;
        const char* verdict;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 0}, true, "scg_ind_srs_met"},         {{1, 1, 1, 1, 2}, false, "scg_ind_srs_not_met"},
        {{0, 1, 1, 1, 1}, false, "scg_ind_srs_incomplete"}, {{1, 0, 1, 1, 1}, false, "scg_ind_srs_incomplete"},
        {{1, 2, 0, 1, 1}, false, "scg_ind_srs_not_met"},    {{1, 1, 1, 2, 1}, false, "scg_ind_srs_not_met"},
        {{1, 1, 1, 1, 1}, true, "scg_ind_srs_met"}};
    const QString srsHeadline = Lang::s("scg_ind_brace").arg(30.0, 0, 'f', 1);
    const QString plainHeadline = Lang::s("scg_ind_brace_outside_srs").arg(30.0, 0, 'f', 1);
    // The loop below expects exactly one of the two headlines in each text, which is only possible
    // if the translations differ.
    ASSERT_NE(srsHeadline, plainHeadline);
    for (const Case& c : cases) {
        BraceIndication i;
        i.level = 3;
        i.decisiveCobb = 30;
        i.ageCriterion = std::uint8_t(c.criteria[0]);
        i.risserCriterion = std::uint8_t(c.criteria[1]);
        i.cobbCriterion = std::uint8_t(c.criteria[2]);
        i.treatmentCriterion = std::uint8_t(c.criteria[3]);
        i.menarcheCriterion = std::uint8_t(c.criteria[4]);
        EXPECT_EQ(sui::srsCriteriaMet(i), c.met) << c.verdict;
        const QString text = sui::indicationText(i, true);
        EXPECT_TRUE(text.contains(Lang::s(c.verdict))) << text.toStdString();
        // Both directions are tested, so a text that carried both headlines, or neither, would
        // fail one of these two checks.
        EXPECT_EQ(text.contains(srsHeadline), c.met) << text.toStdString();
        EXPECT_EQ(text.contains(plainHeadline), !c.met) << text.toStdString();
    }
    EXPECT_EQ(sui::rigoClassText(9), QStringLiteral("Rigo ?"));
    EXPECT_EQ(sui::lenkeText(0), QStringLiteral("Unknown Lenke"));
}

TEST_F(PanelPagesTest, TheTrendScaleEndsAtTheNextTenAboveTheLargestValue)
{
    // The largest value is rounded up to a multiple of ten, and an exact multiple stays as it is:
    // 10.0 gives 10, 10.5 gives 20. The trunk rotation of 3 set below is smaller than each Cobb
    // value here, so it never decides the scale.
    const std::pair<double, double> cases[] = {{4.0, 10.0}, {10.0, 10.0}, {10.5, 20.0}, {37.0, 40.0}};
    for (const auto& [largest, top] : cases) {
        sui::VisitSummary v;
        v.mtCobb = largest;
        v.atr = 3;
        EXPECT_DOUBLE_EQ(sui::VisitTrendWidget::scaleTop({v}), top) << largest;
    }
    sui::VisitSummary a, b;
    // With two equal dates the time span is zero, so points cannot be placed in proportion to it.
    // They go to the middle instead: left edge 30 plus half of the width 200 is 130.
    a.date = b.date = QStringLiteral("2026-03-01T10:00:00");
    const QVector<double> xs = sui::VisitTrendWidget::pointX({a, b}, 30, 200);
    EXPECT_EQ(xs, (QVector<double>{130, 130})) << "equal times sit on the centre line";
}

TEST_F(PanelPagesTest, EachCaseKeepsItsOwnVisitKey)
{
    QSettings settings;
    // The settings store can still hold a key from earlier runs, which would make the check for an
    // absent key fail further down.
    settings.remove(QStringLiteral("scoliosis/visitKey"));
    panel.setCurrentStep(2);
    QSignalSpy listed(&panel, &ScoliosisClinicalPanel::visitListRequested);
    QSignalSpy saved(&panel, &ScoliosisClinicalPanel::visitSaveRequested);
    panel.setVisitKey(QStringLiteral("patient-1"));
    panel.setVisitKey(QStringLiteral("patient-2"));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(1).at(0).toString(), QStringLiteral("patient-2"));
    QTest::mouseClick(byId<QPushButton>(&panel, "tutorial.scoliosis.visitSaveButton"), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), QStringLiteral("patient-2")) << "the open case's key, not the last one";
    EXPECT_FALSE(settings.contains(QStringLiteral("scoliosis/visitKey"))) << "no key shared across patients";

    sui::VisitSummary visit;
    visit.id = QStringLiteral("v1");
    visit.date = QStringLiteral("2026-01-05T09:30:00");
    visit.mtCobb = 24;
    visit.radiograph = true;
    // The third argument names the visit being compared. Because it is set, the compare button
    // offers to switch the comparison off, and its click sends an empty visit id.
    panel.setVisitState(QStringLiteral("patient-2"), {visit}, QStringLiteral("v1"), QString());
    auto* compare = byId<QPushButton>(&panel, "tutorial.scoliosis.visitCompareButton");
    EXPECT_EQ(compare->text(), Lang::s("scg_visit_compare_off"));
    QSignalSpy compared(&panel, &ScoliosisClinicalPanel::visitCompareRequested);
    QTest::mouseClick(compare, Qt::LeftButton);
    ASSERT_EQ(compared.size(), 1);
    EXPECT_TRUE(compared.at(0).at(1).toString().isEmpty()) << "comparing: the button closes the comparison";
}

// Adds pads for a curve on either side, then duplicates pads to check the mirroring. Each round
// uses its own panel so that pads and selection start empty.
TEST_F(PanelPagesTest, NewPadsFaceTheConvexSideAndMirrorCopiesSwapSides)
{
    for (bool convexRight : {true, false}) {
        ScoliosisClinicalPanel p(nullptr, fastIntervals());
        CurveAnalysis a;
        a.mt.convexRight = convexRight;
        // The levels run from 1 to 17, so 20 is out of range on purpose and shows the limit
        // applied to the new pad's level.
        a.mt.apex = 20;
        a.mt.source = 1;
        p.setAnalysis(ClinicalData{}, a, a, BraceIndication{});
        p.setDesign(designWithPads({}));
        QTest::mouseClick(byId<QPushButton>(&p, "tutorial.scoliosis.addPressureButton"), Qt::LeftButton);
        QTest::mouseClick(byId<QPushButton>(&p, "tutorial.scoliosis.addExpansionButton"), Qt::LeftButton);
        ASSERT_EQ(p.design().pads.size(), 2u);
        // The pressure pad goes to the convex side and the expansion pad to the mirrored angle
        // opposite it. For a right convex curve that is -45 and -135, and for a left one the two
        // swap.
        EXPECT_DOUBLE_EQ(p.design().pads[0].angle, convexRight ? -45.0 : -135.0);
        EXPECT_DOUBLE_EQ(p.design().pads[1].angle, convexRight ? -135.0 : -45.0);
        EXPECT_EQ(p.design().pads[0].level, 17) << "an apex beyond L5 is held at L5";
        EXPECT_EQ(p.selectedPad(), 1);
    }

    // Each entry is angle, tilt, mirrored angle, mirrored tilt. The mirrored angle is 180 minus
    // the angle, brought back into the range above -180 up to 180: 180 - (-40) = 220 becomes -140,
    // and 180 - 180 = 0. The tilt changes its sign.
    const std::tuple<double, double, double, double> mirrors[] = {{-40, 15, -140, -15}, {0, 0, 180, 0}, {180, 0, 0, 0}};
    for (const auto& [angle, tilt, mirroredAngle, mirroredTilt] : mirrors) {
        ScoliosisClinicalPanel p(nullptr, fastIntervals());
        p.setDesign(designWithPads({padAt(angle, tilt)}));
        p.selectPad(0);
        QTest::mouseClick(withText<QPushButton>(&p, "scg_pad_duplicate"), Qt::LeftButton);
        ASSERT_EQ(p.design().pads.size(), 2u);
        EXPECT_DOUBLE_EQ(p.design().pads[1].angle, mirroredAngle) << angle;
        EXPECT_DOUBLE_EQ(p.design().pads[1].tilt, mirroredTilt) << angle;
        EXPECT_EQ(p.selectedPad(), 1);
    }
}

// Removing a pad must leave an index that is valid for the shorter list. Removing index 2 of three
// pads selects index 1; removing the only pad left gives -1 and disables the editor.
TEST_F(PanelPagesTest, RemovingPadsKeepsTheSelectionOnTheList)
{
    panel.setDesign(designWithPads({padAt(-40), padAt(40), padAt(100)}));
    auto* remove = withText<QPushButton>(&panel, "scg_pad_remove");
    auto* editor = byId<QWidget>(&panel, "tutorial.scoliosis.padEditor");
    panel.selectPad(2);
    remove->click();
    EXPECT_EQ(panel.selectedPad(), 1) << "the new last pad";
    panel.selectPad(0);
    remove->click();
    remove->click();
    EXPECT_TRUE(panel.design().pads.empty());
    EXPECT_EQ(panel.selectedPad(), -1);
    EXPECT_FALSE(editor->isEnabled());

    ScoliosisClinicalPanel fresh(nullptr, fastIntervals());
    QSignalSpy edited(&fresh, &ScoliosisClinicalPanel::designEdited);
    QTest::mouseClick(byId<QPushButton>(&fresh, "tutorial.scoliosis.addPressureButton"), Qt::LeftButton);
    EXPECT_EQ(edited.size(), 0) << "no design yet";
    bool told = false;
    // The message may stand behind a prefix in its label, so only the end of the text is compared.
    for (QLabel* label : fresh.findChildren<QLabel*>())
        told = told || label->text().endsWith(Lang::s("scs_design_needs_analysis"));
    EXPECT_TRUE(told) << "the pads page says why";
}

TEST_F(PanelPagesTest, TheTemplateListKeepsItsSelectionAndOnlyClinicTemplatesCanBeDeleted)
{
    auto* combo = byId<QComboBox>(&panel, "tutorial.scoliosis.templateCombo");
    auto* remove = withText<QPushButton>(&panel, "scg_tpl_delete");
    ASSERT_TRUE(combo && remove);
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("rigo_cheneau"));
    EXPECT_FALSE(remove->isEnabled());
    panel.setTemplateList({QStringLiteral("Clinic A"), QStringLiteral("Clinic B")});
    // The four built-in templates fill indexes 0 to 3 and the clinic's own follow, so 5 is the
    // second of them, Clinic B.
    combo->setCurrentIndex(5);
    EXPECT_TRUE(remove->isEnabled());
    QSignalSpy deleted(&panel, &ScoliosisClinicalPanel::templateDeleteRequested);
    QSignalSpy generated(&panel, &ScoliosisClinicalPanel::autoDesignRequested);
    remove->click();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toString(), QStringLiteral("Clinic B"));
    byId<QPushButton>(&panel, "tutorial.scoliosis.generateButton")->click();
    // The combo stores a clinic template with the prefix "user:", which keeps it apart from
    // built-in ids when a design is generated. The delete signal carries the bare name.
    EXPECT_EQ(generated.at(0).at(0).toString(), QStringLiteral("user:Clinic B"));

    QSignalSpy changed(combo, &QComboBox::currentIndexChanged);
    // The refill drops the selected Clinic B, so the selection falls back to the built-in default.
    // The spy sits on the combo itself because even a brief index change during the refill would
    // count.
    panel.setTemplateList({QStringLiteral("Clinic A")});
    EXPECT_EQ(changed.size(), 0) << "a refill emits no index change";
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("rigo_cheneau")) << "the deleted one is gone";
    EXPECT_FALSE(remove->isEnabled());

    QSignalSpy saved(&panel, &ScoliosisClinicalPanel::templateSaveRequested);
    byId<QLineEdit>(&panel, "tutorial.scoliosis.templateName")->setText(QStringLiteral("   "));
    byId<QPushButton>(&panel, "tutorial.scoliosis.templateSaveButton")->click();
    EXPECT_EQ(saved.size(), 0) << "a name of blanks is refused";
}

TEST_F(PanelPagesTest, ASectionAnswerSelectsItsLevelWithoutAskingAgain)
{
    auto* level = byId<QComboBox>(&panel, "tutorial.scoliosis.sectionLevel");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->currentData().toInt(), 8);
    QSignalSpy requested(&panel, &ScoliosisClinicalPanel::sectionRequested);
    // The handler's answer moves the level box from 8 to 12. If that change were reported like a
    // user's choice, the panel would request the section it has just received.
    panel.setSection(12, 1040, {}, {{{0, 0}, {10, 0}, {10, 10}}}, 4.2);
    EXPECT_EQ(level->currentData().toInt(), 12);
    EXPECT_EQ(requested.size(), 0);
    bool emptyShown = false;
    for (QLabel* label : panel.findChildren<QLabel*>())
        emptyShown = emptyShown || label->text() == Lang::s("scg_section_empty");
    EXPECT_TRUE(emptyShown);
    // Changing the box directly takes the same path as a user's choice, so this time a request
    // goes out. Index 0 holds level 1.
    level->setCurrentIndex(0);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).toInt(), 1);

    // The wear mode commits at once.
    panel.setDesign(designWithPads({}));
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    field<QComboBox>(&panel, "scg_wear_mode")->setCurrentIndex(1);
    ASSERT_EQ(commitFlags(edited), (QList<bool>{true}));
    EXPECT_EQ(sentDesign(edited, 0).wearMode, 1);
}

// The design page's section drawing follows the panel's theme both ways.
TEST_F(PanelPagesTest, ThePanelsDarkFlagReachesTheSectionView)
{
    auto* section = byId<fendral::ui::SliceContourView>(&panel, "tutorial.scoliosis.sectionView");
    ASSERT_TRUE(section);
    panel.setDarkMode(true);
    EXPECT_TRUE(section->darkMode());
    panel.setDarkMode(false);
    EXPECT_FALSE(section->darkMode());
}

// Feeds one design answer through the panel and reads back the lines made from it, then changes
// single fields to reach the singular wording and the failed mould. The guide's apex levels come
// from the analysis, not from the design.
TEST_F(PanelPagesTest, ADesignAnswerFillsTheSummaryTheVentilationLineAndTheCorrectionGuide)
{
    CurveAnalysis analysis;
    analysis.mt.apex = 9;
    analysis.tl.apex = 15;
    analysis.mt.source = 1;
    panel.setAnalysis(ClinicalData{}, analysis, analysis, BraceIndication{});
    ScoliosisClinicalPanel::DesignPayload payload = designWithPads({padAt(-40), padAt(40)});
    // 12.25 lies exactly between two one-decimal values and is shown as 12.3, so the summary
    // rounds a tie upwards.
    payload.deepestPressureMm = 12.25;
    payload.widestReliefMm = 8;
    payload.ventilationHoles = 40;
    payload.strapSlots = 6;
    payload.openAreaFraction = 0.125;
    payload.shellStale = true;
    panel.setDesign(payload);
    const auto labelWith = [&](const QString& text) {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text() == text)
                return true;
        return false;
    };
    const QString summary =
        Lang::s("scg_design_summary").arg(QStringLiteral("12.3"), QStringLiteral("8.0"), QStringLiteral("2")) +
        QStringLiteral("<br/><span style='color:#f59e0b'>") + Lang::s("scg_shell_stale") + QStringLiteral("</span>");
    EXPECT_TRUE(labelWith(summary));
    EXPECT_TRUE(labelWith(QStringLiteral("40 holes · 6 strap slots · open area 12.5 %")));
    payload.ventilationHoles = 1;
    payload.strapSlots = 1;
    panel.setDesign(payload);
    EXPECT_TRUE(labelWith(QStringLiteral("1 hole · 1 strap slot · open area 12.5 %")));
    payload.mouldOk = false;
    panel.setDesign(payload);
    EXPECT_TRUE(labelWith(Lang::s("scg_design_mould_failed")));

    auto* guide = byId<sui::ScoliosisTorsoGuideWidget>(&panel, "tutorial.scoliosis.derotationGuide");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->thoracicApexLevel(), 9);
    // Levels 1 to 12 are thoracic and the lumbar count starts after them: 15 - 12 = 3.
    EXPECT_EQ(guide->lumbarApexLevel(), 3) << "L3 is the third lumbar level";
}

TEST_F(PanelPagesTest, TheSlotLengthIsEditableOnlyForVerticalSlots)
{
    ScoliosisClinicalPanel::DesignPayload payload = designWithPads({});
    auto* slotLength = field<QDoubleSpinBox>(&panel, "scg_perf_slot_length");
    ASSERT_TRUE(slotLength);
    for (int pattern : {0, 1, 2}) {
        payload.design.perforation.pattern = std::uint8_t(pattern);
        panel.setDesign(payload);
        EXPECT_EQ(slotLength->isEnabled(), pattern == 2) << pattern;
    }
}

// A pad can be selected by the handler through selectPad or by the user in the list or on a map.
// Only the second way may emit padSelectionChanged; otherwise the handler would be told its own
// choice.
TEST_F(PanelPagesTest, OnlyTheUsersPadChoiceIsReportedAndTheBackgroundChangesEveryMap)
{
    panel.setDesign(designWithPads({padAt(-40), padAt(40)}));
    QSignalSpy chosen(&panel, &ScoliosisClinicalPanel::padSelectionChanged);
    panel.selectPad(1);
    EXPECT_EQ(chosen.size(), 0) << "the handler's selection is not echoed";
    EXPECT_EQ(panel.padsMap()->selectedPad(), 1);
    panel.selectPad(5);
    EXPECT_EQ(panel.selectedPad(), -1) << "an index beyond the list selects nothing";
    byId<QListWidget>(&panel, "tutorial.scoliosis.padList")->setCurrentRow(0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);
    EXPECT_EQ(panel.padsMap()->selectedPad(), 0);

    QComboBox* background = nullptr;
    // The box is recognised by having the anatomy entry at index 1, the same index chosen below.
    // One box has to switch all three maps.
    for (QComboBox* c : panel.findChildren<QComboBox*>())
        if (c->findText(Lang::s("scg_map_bg_anatomy")) == 1)
            background = c;
    ASSERT_TRUE(background);
    background->setCurrentIndex(1);
    for (ScoliosisBraceMapWidget* map : {panel.padsMap(), panel.trimMap(), panel.featureMap()})
        EXPECT_EQ(map->backgroundMode(), ScoliosisBraceMapWidget::Anatomy);
}

// Kind 0 is pressure, 1 counter and 2 expansion. Pressure and counter pads have negative depths
// and expansion pads positive ones, so a change of kind keeps the amount and turns the sign where
// needed.
TEST_F(PanelPagesTest, AKindChangeTurnsTheDepthSignAndTheEditorShowsTheHeldValues)
{
    BracePad night = padAt(-40, 0, 32.5);
    night.kind = 2;
    panel.setDesign(designWithPads({padAt(-40, 0, -10), night}));
    panel.selectPad(1);
    auto* depth = byId<QDoubleSpinBox>(&panel, "tutorial.scoliosis.padDepth");
    EXPECT_DOUBLE_EQ(depth->value(), 32.5) << "the night template's pads are shown as deep as they are held";
    panel.selectPad(0);
    auto* kind = field<QComboBox>(&panel, "scg_pad_kind");
    ASSERT_TRUE(kind);
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    kind->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(panel.design().pads[0].depth, 10.0) << "pressure to expansion";
    kind->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(panel.design().pads[0].depth, -10.0) << "back to counter";
    EXPECT_EQ(commitFlags(edited), (QList<bool>{true, true}));
    EXPECT_DOUBLE_EQ(depth->value(), -10.0);
    // Longer than the 250 ms commit delay, so an edit started by refilling the editor's boxes
    // would have been sent by now.
    QTest::qWait(300);
    EXPECT_EQ(edited.size(), 2) << "refreshing the editor sent nothing more";

    // An expansion deeper than a pressure pad may press stays inside the record's range.
    panel.selectPad(1);
    kind->setCurrentIndex(0);
    // 32.5 turned to pressure would be -32.5, which is beyond the pressure limit, so it is held at
    // -30. The box and the design must agree on the held value.
    EXPECT_DOUBLE_EQ(panel.design().pads[1].depth, -30.0);
    EXPECT_DOUBLE_EQ(depth->value(), -30.0);

    // Loaded values inside the record's ranges are shown as held.
    ScoliosisClinicalPanel::DesignPayload loaded = designWithPads({});
    loaded.design.correction.thoracicShift = -5;
    loaded.design.trim.flare = 45;
    panel.setDesign(loaded);
    EXPECT_DOUBLE_EQ(byId<QDoubleSpinBox>(&panel, "tutorial.scoliosis.thoracicShift")->value(), -5.0);
    EXPECT_DOUBLE_EQ(field<QDoubleSpinBox>(&panel, "scg_trim_flare")->value(), 45.0);
}

// Follows a drag on the pads map: the press selects the pad, the moves change it and the release
// commits it. The moves follow each other without a wait, so the release comes before the 70 ms
// preview is due.
TEST_F(PanelPagesTest, APadDraggedOnTheMapPreviewsAndCommitsOnceOnRelease)
{
    auto data = std::make_shared<BraceMapData>();
    data->valid = true;
    data->deviation.columns = 36;
    data->deviation.rows = 30;
    data->deviation.zMin = 700;
    data->deviation.zMax = 1300;
    // The grid holds one value for each cell, 36 columns times 30 rows, and the radius list below
    // has one entry for each row. Changing the rows or columns means changing these sizes too.
    data->deviation.values.assign(36 * 30, 0.0f);
    data->rowRadius.assign(30, 150.0);
    panel.setMapData(data);
    panel.setDesign(designWithPads({padAt(-90)}));
    ScoliosisBraceMapWidget* map = panel.padsMap();
    map->resize(400, 500);
    map->show();
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    QSignalSpy selection(&panel, &ScoliosisClinicalPanel::padSelectionChanged);
    // The pad at -90 degrees is grabbed at horizontal position 0, so the map's horizontal
    // coordinate is not the pad angle itself. The height 1000 is the centre that designWithPads
    // gives each pad.
    const QPoint start = map->mapToPixel(0, 1000).toPoint();
    QTest::mousePress(map, Qt::LeftButton, {}, start);
    for (int dx = 5; dx <= 30; dx += 5)
        QTest::mouseMove(map, start + QPoint(dx, -dx));
    // Screen y grows downwards, so the drag goes right and up. That is why both the angle and the
    // height offset are expected to increase.
    QTest::mouseRelease(map, Qt::LeftButton, {}, start + QPoint(30, -30));
    EXPECT_EQ(selection.size(), 1);
    ASSERT_EQ(commitFlags(edited), (QList<bool>{true})) << "one commit on release, no preview sent yet";
    // The pad has to be copied: sentDesign returns a temporary design, and a reference to an
    // element of its pad list would dangle after this statement.
    const BracePad moved = sentDesign(edited, 0).pads[0];
    EXPECT_GT(moved.angle, -90.0);
    EXPECT_GT(moved.offsetZ, 0.0);
    QTest::qWait(400);
    EXPECT_EQ(edited.size(), 1) << "the commit cancelled the pending preview";
}

// The second value follows 30 ms after the first, before the 70 ms preview is due, so both edits
// share one preview and one commit, each carrying 10. Values have to differ from the starting 8,
// because a spin box reports only real changes.
TEST_F(PanelPagesTest, BurstsOfBoxEditsGiveOnePreviewAndOneCommitWithTheLastValue)
{
    panel.setDesign(designWithPads({}));
    auto* gap = field<QDoubleSpinBox>(&panel, "scg_opening_gap");
    ASSERT_TRUE(gap);
    EXPECT_DOUBLE_EQ(gap->value(), 8.0);
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    gap->setValue(9);
    QTest::qWait(30);
    gap->setValue(10);
    QTest::qWait(500);
    ASSERT_EQ(commitFlags(edited), (QList<bool>{false, true}));
    EXPECT_DOUBLE_EQ(sentDesign(edited, 0).opening.gap, 10.0);
    EXPECT_DOUBLE_EQ(sentDesign(edited, 1).opening.gap, 10.0);

    edited.clear();
    auto* trochanterLeft = withText<QCheckBox>(&panel, "scg_trim_troch_left");
    // A check box has no burst of intermediate values, so its click commits at once and no preview
    // goes out.
    trochanterLeft->click();
    ASSERT_EQ(commitFlags(edited), (QList<bool>{true}));
    EXPECT_TRUE(sentDesign(edited, 0).trim.trochanterExtLeft);
}

TEST_F(PanelPagesTest, DraggingOneTrimSectorChangesOnlyThatOffset)
{
    auto data = std::make_shared<BraceMapData>();
    data->valid = true;
    data->deviation.columns = 8;
    data->deviation.rows = 8;
    data->deviation.zMin = 700;
    data->deviation.zMax = 1300;
    data->deviation.values.assign(64, 0.0f);
    data->baseTrim.upper.fill(1200);
    data->baseTrim.lower.fill(800);
    panel.setMapData(data);
    panel.setDesign(designWithPads({}));
    ScoliosisBraceMapWidget* map = panel.trimMap();
    map->resize(400, 500);
    map->show();
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    // Takes a point of the lower trim line, sector 6 of the eight; the second argument chooses the
    // lower line over the upper one.
    const QPoint back = map->trimPoint(6, false).toPoint();
    QTest::mousePress(map, Qt::LeftButton, {}, back);
    QTest::mouseMove(map, back + QPoint(0, -40));
    QTest::mouseRelease(map, Qt::LeftButton, {}, back + QPoint(0, -40));
    ASSERT_FALSE(edited.isEmpty());
    // The last signal is the one that reflects the release, whether or not a preview came before
    // it. Binding a reference to a member of the returned design keeps that whole temporary alive
    // until the end of the scope.
    const BraceTrim& trim = sentDesign(edited, edited.size() - 1).trim;
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(trim.upperOffsets[std::size_t(k)], 0.0) << k;
        if (k != 6)
            EXPECT_DOUBLE_EQ(trim.lowerOffsets[std::size_t(k)], 0.0) << k;
    }
    EXPECT_GT(trim.lowerOffsets[6], 40.0);
}

TEST_F(PanelPagesTest, TheEmbossFieldAndTheAngleBoxesKeepTheRecordsLimits)
{
    panel.setDesign(designWithPads({}));
    auto* text = field<QLineEdit>(&panel, "scg_emboss_text");
    ASSERT_TRUE(text);
    QTest::keyClicks(text, QString(41, QLatin1Char('A')));
    EXPECT_EQ(text->text().size(), 40) << "a 41st character is refused";

    auto* angle = field<QDoubleSpinBox>(&panel, "scg_emboss_angle");
    ASSERT_TRUE(angle);
    // One step is 5 degrees and the range runs from above -180 up to 180. So 180 + 5 = 185 becomes
    // -175, and -175 - 5 = -180 becomes 180, which gives each direction a single value.
    angle->setValue(180);
    angle->stepBy(1);
    EXPECT_DOUBLE_EQ(angle->value(), -175.0) << "stepping past 180 continues around the torso";
    angle->setValue(-175);
    angle->stepBy(-1);
    EXPECT_DOUBLE_EQ(angle->value(), 180.0) << "-180 is kept as 180";
    EXPECT_DOUBLE_EQ(angle->valueFromText(QStringLiteral("-180")), 180.0);
}

// The colour button names its colour and keeps its label readable on it: white on the
// default blue, dark on white, by the weighted luminance.
TEST_F(PanelPagesTest, TheBraceColourButtonTextContrastsWithItsColour)
{
    auto* colour = byId<QPushButton>(&panel, "tutorial.scoliosis.lookColor");
    ASSERT_TRUE(colour);
    struct Case {
        std::array<std::int32_t, 3> rgb;
        const char* text;
    };
    const Case cases[] = {{{74, 144, 226}, "#ffffff"},
                          {{255, 255, 255}, "#0f172a"},
                          {{0, 0, 0}, "#ffffff"},
                          {{200, 200, 120}, "#0f172a"}};
    for (const Case& c : cases) {
        auto payload = designWithPads({});
        payload.design.appearance.rgb = c.rgb;
        panel.setDesign(payload);
        EXPECT_EQ(colour->text(), QStringLiteral("  RGB %1, %2, %3").arg(c.rgb[0]).arg(c.rgb[1]).arg(c.rgb[2]));
        // A style sheet's colours reach the palette only when the widget is polished. This panel
        // is never shown here, so polishing is requested before the text colour is read.
        colour->ensurePolished();
        const QColor label = colour->palette().color(QPalette::ButtonText);
        EXPECT_EQ(label.name(), QLatin1String(c.text)) << colour->styleSheet().toStdString();
    }
}

TEST_F(PanelPagesTest, ChecksAreListedBySeverityAndTheExportsSayWhyNot)
{
    auto* list = byId<QListWidget>(&panel, "tutorial.scoliosis.checkList");
    auto* stl = byId<QPushButton>(&panel, "tutorial.scoliosis.exportStlButton");
    ASSERT_TRUE(list && stl);
    EXPECT_FALSE(stl->isEnabled());
    EXPECT_EQ(stl->toolTip(), Lang::s("scg_export_reason_design"));

    panel.setDesign(designWithPads({}));
    // The second field is the severity, from 0 for passed to 3 for an error. The entries are out
    // of order on purpose: the list must sort them downwards and keep the two of severity 2 in the
    // order they came.
    const QVector<sui::ValidationItem> checks = {{QStringLiteral("wall"), 2, QStringLiteral("test_w1"), {}},
                                                 {QStringLiteral("span"), 0, QStringLiteral("test_pass"), {}},
                                                 {QStringLiteral("shell"), 3, QStringLiteral("test_error"), {}},
                                                 {QStringLiteral("axilla"), 2, QStringLiteral("test_w2"), {}}};
    panel.setValidation(checks, true, false);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("×  test_error"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("▲  test_w1"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("▲  test_w2"));
    EXPECT_EQ(list->item(3)->text(), QStringLiteral("✓  test_pass"));
    EXPECT_EQ(list->item(0)->foreground().color(), QColor(220, 38, 38));
    EXPECT_EQ(stl->toolTip(), Lang::s("scg_export_reason_errors")) << "a stale shell is an error finding too";

    // With no findings left, the true flag alone blocks the export, and the tooltip now asks for
    // the shell to be built. In the call above the same flag was set, but the error finding took
    // precedence.
    panel.setValidation({}, true, false);
    EXPECT_EQ(stl->toolTip(), Lang::s("scg_export_reason_shell").arg(Lang::s("scg_build_shell")));
    panel.setShellBusy(true);
    panel.setValidation({}, false, false);
    EXPECT_FALSE(stl->isEnabled()) << "not while a shell is being built";
    panel.setShellBusy(false);
    EXPECT_TRUE(stl->isEnabled());

    EXPECT_EQ(sui::validationMessageText(QStringLiteral("%1 of %2"), {QStringLiteral("3"), QStringLiteral("5")}),
              QStringLiteral("3 of 5"));
}

// The line under the build button follows the build while it runs, beside its Cancel, then
// shows the built shell's figures; a stopped build leaves what the line said before it.
TEST_F(PanelPagesTest, TheLineUnderTheBuildButtonFollowsTheBuildAndThenShowsTheShell)
{
    panel.setDesign(designWithPads({}));
    // Looked up while it still shows the empty text; the pointer is kept because the line's text
    // changes in each step below.
    QLabel* line = withText<QLabel>(&panel, "scg_metrics_empty");
    ASSERT_TRUE(line);
    const QString progress = Lang::s("scs_shell_progress").arg(41).arg(Lang::s("scs_shell_stage_offset"));

    panel.setShellBusy(true);
    panel.appendStatus(7, true, progress);
    EXPECT_EQ(line->text(), progress.toHtmlEscaped());
    // The first argument is the step a status belongs to. Only step 7, the one that started the
    // build, may write to this line, so a message of step 3 leaves it alone.
    panel.appendStatus(3, false, QStringLiteral("another step's line"));
    EXPECT_EQ(line->text(), progress.toHtmlEscaped());
    // Ending the busy state restores the earlier text, and the cancel message that arrives
    // afterwards must not replace it again.
    panel.setShellBusy(false);
    panel.appendStatus(7, false, Lang::s("scs_shell_cancelled"));
    EXPECT_EQ(line->text(), Lang::s("scg_metrics_empty")) << "a cancelled first build built nothing";

    panel.setShellBusy(true);
    panel.appendStatus(7, true, progress);
    panel.setShellBusy(false);
    // A closed shell in several pieces is counted, never called one watertight surface.
    const struct {
        bool closed;
        int pieces;
        QString said;
    } surfaces[] = {{true, 1, Lang::s("scg_watertight_yes")},
                    {true, 14, Lang::s("scg_watertight_pieces_fmt").arg(14)},
                    {false, 1, Lang::s("scg_watertight_no")},
                    {false, 3, Lang::s("scg_watertight_no")}};
    for (const auto& surface : surfaces) {
        panel.setBraceMetrics(1234.5, 812.4, 402, 781.6, surface.closed, surface.pieces);
        const QString shown = line->text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" · ") + surface.said)) << shown.toStdString();
        // A positive check alone would miss a translation of another verdict that happens to end
        // with the same words, so the single watertight wording is also required to be absent in
        // the other three cases.
        EXPECT_EQ(shown.endsWith(Lang::s("scg_watertight_yes")), surface.closed && surface.pieces == 1)
            << shown.toStdString();
    }
    EXPECT_TRUE(Lang::s("scg_watertight_pieces_fmt").arg(14).contains(QStringLiteral("14 separate closed pieces")));
    panel.setBraceMetrics(1234.5, 812.4, 402, 781.6, true, 1);
    const QString figures = line->text();
    EXPECT_TRUE(figures.contains(QStringLiteral("812"))) << figures.toStdString();

    // A mould export's lines stay in the page's status line.
    panel.setMouldBusy(true);
    // Both jobs are marked busy, and the step 7 line is taken as the mould's. Once the mould is
    // done, the same call reports the shell build again.
    panel.setShellBusy(true);
    panel.appendStatus(7, true, QStringLiteral("mould 40%"));
    EXPECT_EQ(line->text(), figures);
    panel.setMouldBusy(false);
    panel.appendStatus(7, true, progress);
    panel.setShellBusy(false);
    EXPECT_EQ(line->text(), figures) << "a stopped rebuild leaves the figures of the shell there is";
}

TEST_F(PanelPagesTest, PrintingMethodsHideTheMouldBlock)
{
    panel.setDesign(designWithPads({}));
    panel.resize(460, 900);
    // The buttons are on this step's page, and visibility relative to the panel is only meaningful
    // while that page is the current one.
    panel.setCurrentStep(7);
    panel.show();
    auto* method = byId<QComboBox>(&panel, "tutorial.scoliosis.methodCombo");
    auto* mould = byId<QPushButton>(&panel, "tutorial.scoliosis.exportMouldButton");
    auto* stl = byId<QPushButton>(&panel, "tutorial.scoliosis.exportStlButton");
    EXPECT_TRUE(mould->isVisibleTo(&panel));
    method->setCurrentIndex(2);
    EXPECT_FALSE(mould->isVisibleTo(&panel)) << "MJF needs no mould";
    EXPECT_EQ(stl->text(), Lang::s("scg_export_stl_print"));
    method->setCurrentIndex(0);
    EXPECT_TRUE(mould->isVisibleTo(&panel));
    EXPECT_EQ(stl->text(), Lang::s("scg_export_stl"));
}

// An action on the design must not overtake an edit that still waits in the debounce. The click
// therefore commits the edit first and then sends its own request, so the receiver works with the
// values on the screen.
TEST_F(PanelPagesTest, BuildShellAndStlExportSendAPendingEditFirst)
{
    panel.setDesign(designWithPads({}));
    // No findings and no shell flag leave the STL button enabled; click does nothing on a disabled
    // button.
    panel.setValidation({}, false, false);
    auto* wall = field<QDoubleSpinBox>(&panel, "scg_wall_thickness");
    auto* build = byId<QPushButton>(&panel, "tutorial.scoliosis.buildShellButton");
    auto* stl = byId<QPushButton>(&panel, "tutorial.scoliosis.exportStlButton");
    ASSERT_TRUE(wall && build && stl);
    // All three signals write to one list because separate spies would count them but not show
    // their order relative to each other. An entry such as "edit 1 4.5" holds the commit flag,
    // then the wall thickness.
    QStringList order;
    QObject::connect(&panel, &ScoliosisClinicalPanel::designEdited, [&](const BraceDesign& d, bool commit) {
        order << QStringLiteral("edit %1 %2").arg(commit).arg(d.shell.wall);
    });
    QObject::connect(&panel, &ScoliosisClinicalPanel::buildShellRequested, [&] { order << QStringLiteral("build"); });
    QObject::connect(&panel, &ScoliosisClinicalPanel::exportStlRequested, [&] { order << QStringLiteral("stl"); });
    wall->setValue(4.0);
    // 100 ms lies after the 70 ms preview and before the 250 ms commit. The preview has gone out
    // by itself, and the commit still waiting is what the click brings forward.
    QTest::qWait(100);
    build->click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("edit 0 4"), QStringLiteral("edit 1 4"), QStringLiteral("build")}));

    order.clear();
    wall->setValue(4.5);
    // 50 ms is shorter than the preview delay, so neither signal has gone out yet. The click sends
    // only the commit and drops the preview.
    QTest::qWait(50);
    stl->click();
    EXPECT_EQ(order, (QStringList{QStringLiteral("edit 1 4.5"), QStringLiteral("stl")}))
        << "the export writes the design on the screen";
    // Both delays have passed by now, so a timer left running after the click would have added a
    // third entry.
    QTest::qWait(400);
    EXPECT_EQ(order.size(), 2) << "nothing left pending";
}

} // namespace panel_pages
