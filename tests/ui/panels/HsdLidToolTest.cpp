/*
 * Drives one HsdLidTool page with simulated mouse and key input and checks what it shows and which
 * signals it sends. A click on Create Locks or Apply Cut only emits a request, so the tests play
 * the rest of the program and call setPreviewRunning, setPreviewResult, setBusy, setBlocked and
 * setSeamResult themselves. After a step they compare the three buttons, the status text and the
 * progress bar with the expected state. Order carries the meaning: a preview has to succeed, with
 * no box changed since it started, before the cut is enabled.
 */
#include "ui/panels/HsdLidTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fendral;

namespace {

// Compared with the page's style sheet as an exact string, so a change to the page's bar style,
// even in spacing, has to be repeated here.
const QString kLidTestNormalBar =
    QStringLiteral("QProgressBar{background:#e2e8f0;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#3b82f6;border-radius:5px;}");
// Differs from the normal bar in its two colours alone, so string equality tells the two states
// apart.
const QString kLidTestBlockedBar =
    QStringLiteral("QProgressBar{background:#fee2e2;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
                   "QProgressBar::chunk{background:#ef4444;border-radius:5px;}");

// Which of Create Locks, Apply Cut and Clear are enabled.
struct LidButtons {
    bool preview;
    bool apply;
    bool clear;
    bool operator==(const LidButtons& o) const { return preview == o.preview && apply == o.apply && clear == o.clear; }
};

// GoogleTest prints a failed comparison through this operator; without it the failure would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LidButtons& b)
{
    return out << "{preview " << b.preview << ", apply " << b.apply << ", clear " << b.clear << "}";
}

// GoogleTest builds a new fixture for each TEST_F, so a test starts from an idle page and can't
// inherit a preview or a block from the one before.
class HsdLidToolTest : public ::testing::Test {
protected:
    HsdLidToolTest()
    {
        // Fresh settings come before the page, so that anything it reads while being built comes
        // from them.
        test::useFreshSettings();
        page = std::make_unique<ui::HsdLidTool>();
        page->show();
    }
    // The page goes first, so it no longer exists when the unit notification is sent. Setting mm
    // again matters because one test switches the unit to inches and the fixture's own members
    // don't hold that setting.
    ~HsdLidToolTest() override
    {
        page.reset();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }

    LidButtons buttons() const
    {
        return {page->previewButton()->isEnabled(), page->applyButton()->isEnabled(), page->clearButton()->isEnabled()};
    }
    // Asks whether the bar would show if the page does, so the answer doesn't depend on the page's
    // window being on screen.
    bool barShown() const { return page->progressBar()->isVisibleTo(page.get()); }
    QString status() const { return page->statusLabel()->text(); }

    // Enters text as a person would. Selecting everything first makes the new text replace the old
    // number and its suffix, and Return commits it, which is needed because the boxes don't report
    // values while keys are pressed. The ASSERT leaves this helper only, not the calling test.
    void typeInto(QDoubleSpinBox* box, const QString& text)
    {
        QLineEdit* editor = box->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Brings the page to "preview ready" from idle or from an outdated preview. The click has no
    // receiver here, so the two setters after it are what change the state.
    void makePreviewReady()
    {
        QTest::mouseClick(page->previewButton(), Qt::LeftButton);
        page->setPreviewRunning();
        page->setPreviewResult(true, QStringLiteral("locks placed"));
    }

    // Initialised before the constructor body runs, so the application exists by the time the page
    // widget is created. The fixture doesn't own it and doesn't delete it.
    QCoreApplication* app = test::guiApp();
    std::unique_ptr<ui::HsdLidTool> page;
};

} // namespace

TEST_F(HsdLidToolTest, BoxesAreFixedMillimetreAndDegreeBoxesWithTheirTips)
{
    // One limit stands for a symmetric range: 40 means the box runs from -40 to 40.
    struct Box {
        const char* name;
        QDoubleSpinBox* box;
        double limit;
        const char* suffix;
        const char* tip;
        const char* tutorialId;
    };
    const Box boxes[] = {
        {"horizontal", page->horizontalBox(), 40, " mm", "hsd_lid_h_pos_tip", "tutorial.hsd.lid.hPos"},
        {"vertical", page->verticalBox(), 25, " mm", "hsd_lid_v_pos_tip", ""},
        {"angle", page->angleBox(), 45, " °", "hsd_lid_angle_tip", "tutorial.hsd.lid.angle"},
    };
    for (const Box& b : boxes) {
        EXPECT_DOUBLE_EQ(b.box->minimum(), -b.limit) << b.name;
        EXPECT_DOUBLE_EQ(b.box->maximum(), b.limit) << b.name;
        EXPECT_DOUBLE_EQ(b.box->value(), 0.0) << b.name;
        EXPECT_DOUBLE_EQ(b.box->singleStep(), 1.0) << b.name;
        EXPECT_EQ(b.box->decimals(), 1) << b.name;
        // The degree sign isn't ASCII, so the suffix is decoded as UTF-8.
        EXPECT_EQ(b.box->suffix(), QString::fromUtf8(b.suffix)) << b.name;
        EXPECT_FALSE(b.box->keyboardTracking()) << b.name;
        EXPECT_GE(b.box->minimumWidth(), 96) << b.name;
        EXPECT_EQ(b.box->toolTip(), core::Lang::s(b.tip)) << b.name;
        EXPECT_EQ(b.box->property("tutorialId").toString(), QString::fromLatin1(b.tutorialId)) << b.name;
    }
    EXPECT_EQ(page->previewButton()->text(), QStringLiteral("2. ") + core::Lang::s("hsd_lid_auto_preview"));
    EXPECT_EQ(page->applyButton()->text(), QStringLiteral("3. ") + core::Lang::s("hsd_lid_apply_cut"));
    EXPECT_EQ(page->previewButton()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.lid.preview"));
    EXPECT_EQ(page->applyButton()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.lid.apply"));
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_auto_hint"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons());
    EXPECT_FALSE(barShown());

    // The unit setting does not touch them: a typed 12 stays 12 mm.
    test::setMeasurementUnit(QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    EXPECT_EQ(page->horizontalBox()->suffix(), QStringLiteral(" mm"));
    // If the box followed the inch setting, 12 would mean 304.8 mm, far above its limit of 40.
    typeInto(page->horizontalBox(), QStringLiteral("12"));
    EXPECT_DOUBLE_EQ(page->horizontalBox()->value(), 12.0);
}

TEST_F(HsdLidToolTest, CreateLocksSendsThePositionsWithTheFixedClearanceAndWidth)
{
    // Each box gets a different value, so two offsets swapped in the event would be noticed.
    // Clearance and width are not set here; the page fills them in.
    page->angleBox()->setValue(-12.5);
    page->horizontalBox()->setValue(7.0);
    page->verticalBox()->setValue(-3.0);
    QSignalSpy previews(page.get(), &ui::HsdLidTool::autoGenerateRequested);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    ASSERT_EQ(previews.count(), 1);
    // The value comes back default-constructed if the signal's argument has another type, so the
    // checks below also cover the type.
    const auto sent = previews.takeFirst().at(0).value<ui::HsdLidAutoPreviewRequestedEvent>();
    EXPECT_DOUBLE_EQ(sent.hingeClearanceMm, 10.0);
    EXPECT_DOUBLE_EQ(sent.angleDeg, -12.5);
    EXPECT_DOUBLE_EQ(sent.horizontalOffsetMm, 7.0);
    EXPECT_DOUBLE_EQ(sent.verticalOffsetMm, -3.0);
    EXPECT_DOUBLE_EQ(sent.cutWidthMm, 0.8);
}

TEST_F(HsdLidToolTest, ButtonsFollowTheStateTable)
{
    QSignalSpy previews(page.get(), &ui::HsdLidTool::autoGenerateRequested);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    EXPECT_EQ(previews.count(), 1);
    EXPECT_EQ((LidButtons{true, false, true}), buttons()) << "the wiring, not the click, starts the run";

    page->setPreviewRunning();
    EXPECT_EQ((LidButtons{false, false, true}), buttons()) << "preview running";
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_computing"));
    EXPECT_TRUE(barShown());
    // Qt draws a moving busy bar when minimum and maximum are both 0.
    EXPECT_EQ(page->progressBar()->maximum(), 0) << "busy indicator";
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    EXPECT_EQ(previews.count(), 1) << "no request while running";

    page->setPreviewResult(true, QStringLiteral("locks placed"));
    EXPECT_EQ((LidButtons{true, true, true}), buttons()) << "preview ready";
    EXPECT_EQ(status(), QStringLiteral("locks placed"));
    EXPECT_FALSE(barShown());
    // The range has to return to 100, or later percentages would have no scale.
    EXPECT_EQ(page->progressBar()->maximum(), 100);

    page->setBusy(true);
    EXPECT_EQ((LidButtons{false, false, false}), buttons()) << "cut running";
    EXPECT_TRUE(barShown());
    EXPECT_EQ(page->progressBar()->styleSheet(), kLidTestNormalBar);
    // QProgressBar ignores a value outside its range, so the page has to clamp. Passed on as it
    // is, 150 would leave the bar at 40 and -5 would leave it at the previous value.
    const struct {
        int given;
        int shownValue;
    } progress[] = {{40, 40}, {150, 100}, {-5, 0}};
    for (const auto& p : progress) {
        page->setProgress(p.given);
        EXPECT_EQ(page->progressBar()->value(), p.shownValue) << p.given;
    }

    page->setSeamResult(true, QStringLiteral("cut done"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons()) << "the preview is used up by the cut";
    EXPECT_EQ(status(), QStringLiteral("cut done"));
    EXPECT_FALSE(barShown());
}

TEST_F(HsdLidToolTest, AFailedPreviewOrCutKeepsWhatWasReady)
{
    // Nothing was ready before this failure, so Apply Cut stays off; in the second half the same
    // kind of failure comes after a good preview and Apply Cut stays on.
    page->setPreviewRunning();
    page->setPreviewResult(false, QStringLiteral("no band"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons());
    EXPECT_EQ(status(), QStringLiteral("no band"));

    makePreviewReady();
    page->setBusy(true);
    page->setSeamResult(false, QStringLiteral("cut failed"));
    EXPECT_EQ((LidButtons{true, true, true}), buttons()) << "a failed cut leaves the preview usable";
}

TEST_F(HsdLidToolTest, ChangesOutdateOnlyAPreview)
{
    QSignalSpy previews(page.get(), &ui::HsdLidTool::autoGenerateRequested);
    // Idle: a change does nothing.
    typeInto(page->angleBox(), QStringLiteral("5"));
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_auto_hint"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons());
    EXPECT_EQ(previews.count(), 0) << "a box change sends no request";

    // While a preview runs: dirty, status unchanged; its result then reads "changed".
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    page->setPreviewRunning();
    // The run isn't interrupted by the change. It is only remembered, and the successful result
    // below then shows the "changed" text in place of its own message.
    typeInto(page->horizontalBox(), QStringLiteral("9"));
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_computing"));
    page->setPreviewResult(true, QStringLiteral("locks placed"));
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_dirty"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons()) << "ready but outdated";

    // A new preview clears dirty.
    makePreviewReady();
    EXPECT_EQ((LidButtons{true, true, true}), buttons());
    typeInto(page->verticalBox(), QStringLiteral("-4"));
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_dirty"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons());
}

TEST_F(HsdLidToolTest, BlockedShowsARedBarUntilClearOrTheNextRun)
{
    makePreviewReady();
    QSignalSpy applies(page.get(), &ui::HsdLidTool::autoApplyRequested);
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(applies.count(), 1);

    const QString queued = QStringLiteral("Hinge in progress — queued");
    page->setBlocked(queued);
    EXPECT_EQ((LidButtons{false, false, true}), buttons());
    EXPECT_EQ(status(), queued);
    EXPECT_TRUE(barShown());
    // The bar is filled completely, so the red covers its whole length and doesn't read as
    // progress.
    EXPECT_EQ(page->progressBar()->value(), 100);
    EXPECT_EQ(page->progressBar()->styleSheet(), kLidTestBlockedBar);
    // Created after makePreviewReady, whose own click would otherwise be counted.
    QSignalSpy previews(page.get(), &ui::HsdLidTool::autoGenerateRequested);
    QTest::mouseClick(page->previewButton(), Qt::LeftButton);
    EXPECT_EQ(previews.count(), 0);

    // Blocked while a cut runs keeps Clear off.
    page->setBusy(true);
    page->setBlocked(queued);
    EXPECT_EQ((LidButtons{false, false, false}), buttons());
    page->setBusy(false);
    // All three come back, which shows that the ready preview survived both the block and the busy
    // phase.
    EXPECT_EQ((LidButtons{true, true, true}), buttons()) << "the block ends with the next setBusy";

    page->setBlocked(queued);
    QSignalSpy clears(page.get(), &ui::HsdLidTool::clearRequested);
    // The page resets itself on this click, with no call from outside. The preview is dropped too,
    // so Apply Cut goes off although it was ready before the block.
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears.count(), 1);
    EXPECT_FALSE(barShown());
    EXPECT_EQ(status(), core::Lang::s("hsd_lid_status_auto_hint"));
    EXPECT_EQ((LidButtons{true, false, true}), buttons()) << "clear returns to idle";
}

TEST_F(HsdLidToolTest, ACutStartedDuringAPreviewShowsItsProgress)
{
    page->setPreviewRunning();
    // The running preview has left the bar with a maximum of 0. Starting the cut has to restore
    // 100, or the 60 below would not show as a share.
    page->setBusy(true);
    page->setProgress(60);
    EXPECT_EQ(page->progressBar()->maximum(), 100);
    EXPECT_EQ(page->progressBar()->value(), 60);
}
