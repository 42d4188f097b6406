#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/PanelControls.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

using namespace fendral;
using namespace fendral::scoliosis;
using fendral::scoliosis::ui::ScoliosisClinicalPanel;
namespace Lang = fendral::core::Lang;
namespace sui = fendral::scoliosis::ui;

namespace {

// Short intervals keep the timing tests fast; their order is the real one.
ScoliosisClinicalPanel::Intervals fastIntervals()
{
    ScoliosisClinicalPanel::Intervals i;
    i.previewMs = 70;
    i.commitMs = 250;
    i.clinicalMs = 120;
    i.busyMs = 40;
    return i;
}

ScoliosisClinicalPanel::DesignPayload validDesign(double thoracicShift = 10)
{
    ScoliosisClinicalPanel::DesignPayload p;
    p.design.valid = true;
    p.design.correction.thoracicShift = thoracicShift;
    return p;
}

struct PanelWithSpin {
    PanelWithSpin()
        : panel(nullptr, fastIntervals())
    {
        spin = sui::makeSpin(&panel, -40, 40, 0.5, 1, QStringLiteral(" °"));
        panel.bindSpin(spin, [](BraceDesign& d, double v) { d.correction.thoracicDerotation = v; });
        panel.setDesign(validDesign());
    }
    ScoliosisClinicalPanel panel;
    QDoubleSpinBox* spin = nullptr;
};

QList<bool> commitFlags(const QSignalSpy& spy)
{
    QList<bool> flags;
    for (const auto& call : spy)
        flags << call.at(1).toBool();
    return flags;
}

class ScoliosisClinicalPanelTest : public ::testing::Test {
protected:
    void SetUp() override { test::guiApp(); }
};

TEST_F(ScoliosisClinicalPanelTest, ABurstOfEditsGivesOnePreviewAndOneCommit)
{
    PanelWithSpin f;
    QSignalSpy edited(&f.panel, &ScoliosisClinicalPanel::designEdited);
    for (double v : {1.0, 2.0, 3.0}) {
        f.spin->setValue(v);
        QTest::qWait(25);
    }
    EXPECT_TRUE(edited.isEmpty()) << "a preview went out before the burst ended";
    ASSERT_TRUE(edited.wait(2000));
    ASSERT_EQ(commitFlags(edited), QList<bool>{false});
    EXPECT_EQ(edited.at(0).at(0).value<BraceDesign>().correction.thoracicDerotation, 3.0);
    ASSERT_TRUE(edited.wait(2000));
    EXPECT_EQ(commitFlags(edited), (QList<bool>{false, true}));
    QTest::qWait(300);
    EXPECT_EQ(edited.size(), 2);
}

TEST_F(ScoliosisClinicalPanelTest, IntervalsSetOnABuiltPanelShortenItsPausesInTheirOrder)
{
    ScoliosisClinicalPanel panel; // the program's own pauses: the commit after 800 ms
    QDoubleSpinBox* spin = sui::makeSpin(&panel, -40, 40, 0.5, 1, QStringLiteral(" °"));
    panel.bindSpin(spin, [](BraceDesign& d, double v) { d.correction.thoracicDerotation = v; });
    panel.setDesign(validDesign());
    // Pauses far below the program's, so that a loaded machine's late timers stay clear of
    // the 800 ms the old pause would take.
    ScoliosisClinicalPanel::Intervals shortPauses = fastIntervals();
    shortPauses.previewMs = 20;
    shortPauses.commitMs = 50;
    panel.setIntervals(shortPauses);
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    QElapsedTimer clock;
    clock.start();
    spin->setValue(2);
    ASSERT_TRUE(edited.wait(2000));
    ASSERT_TRUE(edited.size() == 2 || edited.wait(2000));
    const qint64 committedAfter = clock.elapsed();
    EXPECT_EQ(commitFlags(edited), (QList<bool>{false, true}));
    EXPECT_LT(committedAfter, 600) << "the commit still waited out the program's pause";
}

TEST_F(ScoliosisClinicalPanelTest, AnImmediateCommitCancelsThePendingTimers)
{
    PanelWithSpin f;
    QSignalSpy edited(&f.panel, &ScoliosisClinicalPanel::designEdited);
    f.spin->setValue(4);
    f.panel.editDesign([](BraceDesign& d) { d.correction.lockPelvis = false; }, true);
    ASSERT_EQ(commitFlags(edited), QList<bool>{true});
    QTest::qWait(400);
    EXPECT_EQ(edited.size(), 1);
}

TEST_F(ScoliosisClinicalPanelTest, AnAnswerDuringAPendingPreviewIsDropped)
{
    PanelWithSpin f;
    f.spin->setValue(5);
    f.panel.setDesign(validDesign(33));
    EXPECT_EQ(f.panel.design().correction.thoracicShift, 10);
    EXPECT_EQ(f.panel.design().correction.thoracicDerotation, 5);
    QSignalSpy edited(&f.panel, &ScoliosisClinicalPanel::designEdited);
    ASSERT_TRUE(edited.wait(2000)); // the preview
    f.panel.setDesign(validDesign(33));
    EXPECT_EQ(f.panel.design().correction.thoracicShift, 33);
}

TEST_F(ScoliosisClinicalPanelTest, NoDesignOrABusyShellRefusesEdits)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    panel.editDesign([](BraceDesign& d) { d.correction.thoracicShift = 1; }, true);
    panel.setDesign(validDesign());
    panel.setShellBusy(true);
    panel.editDesign([](BraceDesign& d) { d.correction.thoracicShift = 1; }, true);
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(panel.design().correction.thoracicShift, 10);
}

TEST_F(ScoliosisClinicalPanelTest, PendingEditsAreCommittedOnFlushStepChangeAndClose)
{
    {
        PanelWithSpin f;
        QSignalSpy edited(&f.panel, &ScoliosisClinicalPanel::designEdited);
        f.spin->setValue(6);
        QTest::qWait(100); // past the preview, before the commit
        f.panel.flushPendingCommit();
        EXPECT_EQ(commitFlags(edited), (QList<bool>{false, true}));
        f.panel.flushPendingCommit();
        EXPECT_EQ(edited.size(), 2) << "nothing pending, nothing emitted";
    }
    {
        PanelWithSpin f;
        QSignalSpy edited(&f.panel, &ScoliosisClinicalPanel::designEdited);
        f.spin->setValue(7);
        f.panel.setCurrentStep(3);
        EXPECT_EQ(commitFlags(edited), QList<bool>{true});
    }
    auto* f = new PanelWithSpin;
    QList<double> committed;
    QObject receiver;
    QObject::connect(&f->panel, &ScoliosisClinicalPanel::designEdited, &receiver,
                     [&](const BraceDesign& d, bool commit) {
                         if (commit)
                             committed << d.correction.thoracicDerotation;
                     });
    f->spin->setValue(8);
    delete f;
    EXPECT_EQ(committed, QList<double>{8.0});
}

TEST_F(ScoliosisClinicalPanelTest, StepsStatusLinesAndBusyRow)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    auto* stack = panel.findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->count(), 8);
    panel.setCurrentStep(1);
    EXPECT_EQ(stack->currentIndex(), 1);
    panel.setCurrentStep(9);
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_EQ(panel.currentStep(), 9);
    EXPECT_EQ(panel.property("tutorialId").toString(), "tutorial.scoliosis.panel");

    panel.appendStatus(3, false, QStringLiteral("saved?"));
    QLabel* status = nullptr;
    for (QLabel* label : stack->widget(3)->findChildren<QLabel*>())
        if (label->objectName() == "scoliosisStatus")
            status = label;
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().contains(QRegularExpression(R"(^\d\d:\d\d:\d\d · saved\?$)")))
        << status->text().toStdString();
    EXPECT_TRUE(status->property("error").toBool());
    // Later lines follow it; a repeated line only takes its time; the last four stay.
    panel.appendStatus(3, true, QStringLiteral("STL saved: brace.stl (closed, 1 piece)"));
    panel.appendStatus(3, true, QStringLiteral("report saved"));
    panel.appendStatus(3, true, QStringLiteral("report saved"));
    const auto textsOf = [&status]() {
        QStringList texts;
        for (const QString& line : status->text().split(QLatin1Char('\n')))
            texts << line.section(QStringLiteral(" · "), 1);
        return texts;
    };
    EXPECT_EQ(textsOf(), (QStringList{"saved?", "STL saved: brace.stl (closed, 1 piece)", "report saved"}));
    EXPECT_FALSE(status->property("error").toBool()) << "the last line succeeded";
    panel.appendStatus(3, true, QStringLiteral("four"));
    panel.appendStatus(3, true, QStringLiteral("five"));
    EXPECT_EQ(textsOf(), (QStringList{"STL saved: brace.stl (closed, 1 piece)", "report saved", "four", "five"}));
    panel.appendStatus(3, true, QString());
    EXPECT_TRUE(status->text().isEmpty());
    panel.appendStatus(8, false, QStringLiteral("ignored"));

    panel.show();
    QWidget* busyRow = panel.findChild<QProgressBar*>()->parentWidget();
    panel.setDesignBusy(true);
    panel.setDesignBusy(false);
    QTest::qWait(100);
    EXPECT_FALSE(busyRow->isVisible()) << "a short job showed the busy row";
    panel.setDesignBusy(true);
    QTest::qWait(150);
    EXPECT_TRUE(busyRow->isVisible());
}

TEST_F(ScoliosisClinicalPanelTest, LandmarkButtonsAndState)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    QSignalSpy picks(&panel, &ScoliosisClinicalPanel::pickLandmarkRequested);
    QPushButton* axilla = nullptr;
    QPushButton* align = nullptr;
    for (QPushButton* b : panel.findChildren<QPushButton*>()) {
        if (b->property("tutorialId") == "tutorial.scoliosis.lmAxillaL")
            axilla = b;
        if (b->property("tutorialId") == "tutorial.scoliosis.alignButton")
            align = b;
    }
    ASSERT_TRUE(axilla && align);
    axilla->click();
    axilla->click();
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 4);
    EXPECT_EQ(picks.at(1).at(0).toInt(), -1);
    panel.setActiveLandmark(12);
    EXPECT_EQ(panel.activeLandmark(), -1);
    panel.setActiveLandmark(4);
    EXPECT_TRUE(axilla->isChecked());
    EXPECT_EQ(picks.size(), 2) << "a programmatic change sent a request";

    panel.setLandmarkState({true, false, false, true}, false, false, false, QString());
    EXPECT_FALSE(align->isEnabled());
    bool found = false;
    for (QLabel* l : panel.findChildren<QLabel*>())
        found = found || l->text() == Lang::s("scg_lm_required_count").arg(1);
    EXPECT_TRUE(found) << "C7 and pubis placed count as one required point";
    panel.setLandmarkState({true, true, true}, true, true, false, QString());
    EXPECT_TRUE(align->isEnabled());
    EXPECT_FALSE(axilla->property("placed").toBool());

    // Without a landmark set or design, clear asks nothing.
    QSignalSpy cleared(&panel, &ScoliosisClinicalPanel::clearLandmarksRequested);
    for (QPushButton* b : panel.findChildren<QPushButton*>())
        if (b->property("tutorialId") == "tutorial.scoliosis.clearLandmarksButton")
            b->click();
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(panel.activeLandmark(), -1);
}

bool showsLabel(const QWidget& root, const QString& text)
{
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->text() == text && !l->isHidden())
            return true;
    return false;
}

// On the later steps the hint over the pages names the real reason the landmark set is
// missing; the estimate button is offered without the three points and says on hover what it
// needs; the trunk tilt reads "corrected" only for a lean the alignment turned away.
TEST_F(ScoliosisClinicalPanelTest, TheMissingLandmarkSetIsExplainedByItsRealCause)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    QPushButton* estimate = nullptr;
    for (QPushButton* b : panel.findChildren<QPushButton*>())
        if (b->property("tutorialId") == "tutorial.scoliosis.autoEstimateButton")
            estimate = b;
    ASSERT_NE(estimate, nullptr);
    EXPECT_TRUE(estimate->isEnabled()) << "a click says what is missing";
    EXPECT_EQ(estimate->toolTip(), Lang::s("scs_estimate_needs_triplet"));
    panel.setCurrentStep(2);
    struct Case {
        QVector<bool> placed;
        bool ready, aligned, setReady;
        const char* hint; // nullptr: no hint shown
    };
    const Case cases[] = {
        {{}, false, false, false, "scg_need_landmarks_hint"},
        {{true, true, false}, false, false, false, "scg_need_landmarks_hint"},
        {{true, true, true}, true, false, false, "scg_need_alignment_hint"},
        {{true, true, true}, true, true, false, "scg_need_estimate_hint"},
        {{true, true, true}, true, true, true, nullptr},
    };
    for (const Case& c : cases) {
        panel.setLandmarkState(c.placed, c.ready, c.aligned, c.setReady, QString());
        for (const char* key : {"scg_need_landmarks_hint", "scg_need_alignment_hint", "scg_need_estimate_hint"})
            EXPECT_EQ(showsLabel(panel, Lang::s(key)), c.hint != nullptr && std::string(c.hint) == key)
                << key << " with " << c.placed.count(true) << " placed";
        EXPECT_TRUE(estimate->isEnabled());
        EXPECT_EQ(estimate->toolTip().isEmpty(), c.ready);
    }

    panel.setAligned(true, 2.0, 2.0, true);
    EXPECT_TRUE(showsLabel(panel, Lang::s("scg_trunk_tilt_corrected").arg(QStringLiteral("2.0"))));
    panel.setAligned(true, 0.3, 9.8, false);
    EXPECT_TRUE(showsLabel(panel, Lang::s("scg_trunk_tilt_measured").arg(QStringLiteral("9.8"))));
    EXPECT_FALSE(showsLabel(panel, Lang::s("scg_trunk_tilt_corrected").arg(QStringLiteral("9.8"))));
}

// Drives a scrubber through real mouse events on the box's line edit.
struct Scrub {
    QAbstractSpinBox* box;
    QLineEdit* edit;
    void send(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons held, Qt::KeyboardModifiers mods = {})
    {
        const QPointF local(10, 5);
        QMouseEvent e(type, local, edit->mapToGlobal(local) + QPointF(x, 0), button, held, mods);
        QApplication::sendEvent(edit, &e);
    }
    void press() { send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton); }
    void move(int x, Qt::KeyboardModifiers mods = {})
    {
        send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton, mods);
    }
    void release(int x) { send(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton); }
};

TEST_F(ScoliosisClinicalPanelTest, ScrubberStepsBySixPixelsWithModifiers)
{
    QWidget root;
    auto* box = sui::makeSpin(&root, -100, 100, 0.5, 1, QStringLiteral(" °"));
    sui::attachSpinScrubbers(&root, QStringLiteral("drag me"));
    sui::attachSpinScrubber(box, QStringLiteral("drag me"));
    EXPECT_EQ(box->toolTip(), "drag me");
    Scrub s{box, box->findChild<QLineEdit*>()};
    ASSERT_TRUE(s.edit);
    struct Case {
        Qt::KeyboardModifiers mods;
        int further;
        double change;
    };
    for (const Case& c : {Case{{}, 13, 1.0}, Case{Qt::ShiftModifier, 13, 0.2}, Case{Qt::ControlModifier, 13, 10.0},
                          Case{{}, -5, 0.0}, Case{Qt::ControlModifier | Qt::ShiftModifier, 6, 5.0}}) {
        box->setValue(0);
        s.press();
        s.move(5); // starts the drag; never changes the value
        EXPECT_EQ(box->value(), 0);
        s.move(5 + c.further, c.mods);
        EXPECT_NEAR(box->value(), c.change, 1e-9) << c.further;
        s.release(5 + c.further);
    }
    box->setValue(0);
    s.press();
    QMouseEvent vertical(QEvent::MouseMove, QPointF(10, 5), s.edit->mapToGlobal(QPointF(15, 25)), Qt::NoButton,
                         Qt::LeftButton, {});
    QApplication::sendEvent(s.edit, &vertical);
    s.move(40);
    s.release(40);
    EXPECT_EQ(box->value(), 0) << "a mostly vertical move started a drag";

    auto* whole = new QSpinBox(&root);
    sui::attachSpinScrubber(whole, QString());
    Scrub w{whole, whole->findChild<QLineEdit*>()};
    w.press();
    w.move(5);
    w.move(5 + 12, Qt::ShiftModifier);
    EXPECT_EQ(whole->value(), 2);
    w.release(17);

    auto* length = sui::makeSpin(&root, 0, 100, 1, 1, QStringLiteral("mm"));
    EXPECT_TRUE(qobject_cast<fendral::ui::LengthSpinBox*>(length));
    EXPECT_FALSE(qobject_cast<fendral::ui::LengthSpinBox*>(sui::makeSpin(&root, 0, 1, 1, 1, QStringLiteral("mm²"))));
}

TEST_F(ScoliosisClinicalPanelTest, ABoxDisabledMidDragStillRestoresTheCursor)
{
    QWidget root;
    auto* box = sui::makeSpin(&root, -100, 100, 0.5, 1, QString());
    sui::attachSpinScrubber(box, QString());
    Scrub s{box, box->findChild<QLineEdit*>()};
    const int before = QApplication::overrideCursor() ? 1 : 0;
    s.press();
    s.move(5);
    ASSERT_TRUE(QApplication::overrideCursor());
    box->setEnabled(false);
    s.release(5);
    EXPECT_EQ(QApplication::overrideCursor() ? 1 : 0, before);
    s.move(30);
    EXPECT_EQ(box->value(), 0);
}

} // namespace

// The final page's checks name a built-in pad as the pads page lists it, never by its id; a
// pad the clinician named keeps its name.
TEST_F(ScoliosisClinicalPanelTest, TheChecksNameAPadByItsDisplayName)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    panel.setValidation({{QStringLiteral("pad_side"), 3, QStringLiteral("scv_pad_wrong_side"), {"scp_pad_custom"}},
                         {QStringLiteral("pad_side"), 3, QStringLiteral("scv_pad_wrong_side"), {"Rib left"}}},
                        true, true);
    QStringList rows;
    for (QListWidget* list : panel.findChildren<QListWidget*>())
        for (int row = 0; row < list->count(); ++row)
            rows << list->item(row)->text();
    const QString custom = Lang::s("scv_pad_wrong_side").arg(Lang::s("scp_pad_custom"));
    const QString named = Lang::s("scv_pad_wrong_side").arg(QStringLiteral("Rib left"));
    EXPECT_TRUE(rows.filter(custom).size() == 1 && rows.filter(named).size() == 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("scp_")).isEmpty()) << rows.join('\n').toStdString();
}

// The gap and the strap controls are offered only with an opening: a brace without one has
// nothing for them to change. Choosing an opening by a key offers them at once.
TEST_F(ScoliosisClinicalPanelTest, TheStrapControlsAreOfferedOnlyWithAnOpening)
{
    ScoliosisClinicalPanel panel(nullptr, fastIntervals());
    ScoliosisClinicalPanel::DesignPayload closed = validDesign();
    closed.design.opening.type = 0;
    panel.setDesign(closed);
    QSpinBox* straps = nullptr;
    QComboBox* opening = nullptr;
    for (QWidget* w : panel.findChildren<QWidget*>()) {
        if (w->property("tutorialId") == "tutorial.scoliosis.strapCount")
            straps = qobject_cast<QSpinBox*>(w);
        if (w->property("tutorialId") == "tutorial.scoliosis.openingType")
            opening = qobject_cast<QComboBox*>(w);
    }
    ASSERT_TRUE(straps && opening);
    EXPECT_FALSE(straps->isEnabled());
    QSignalSpy edited(&panel, &ScoliosisClinicalPanel::designEdited);
    QTest::keyClick(opening, Qt::Key_Down);
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).value<BraceDesign>().opening.type, 1);
    EXPECT_TRUE(straps->isEnabled()) << "an anterior opening offers its straps";
    ScoliosisClinicalPanel::DesignPayload open = validDesign();
    open.design.opening.type = 2;
    panel.setDesign(open);
    EXPECT_TRUE(straps->isEnabled());
    panel.setDesign(closed);
    EXPECT_FALSE(straps->isEnabled()) << "a design without an opening takes them back";
}
