/*
 * Checks the hinge and flatten pages together with their connection binders. The first tests work
 * a page's widgets and read the recorded requests, or publish handler answers by hand and read the
 * page. The last group puts the real flatten handler on the same bus, so that a click runs through
 * binder, handler and background task and comes back to the page through a dispatcher. In that
 * group the end of a run reaches the page when the test asks for it, which keeps the states in
 * between open to checks. Measurement unit, global bus and published language are shared beyond a
 * single test and have to be put back.
 */
#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "app/connections/HsdFlattenConnectionBinder.h"
#include "app/connections/HsdHingeConnectionBinder.h"
#include "core/commands/CommandEvents.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/flatten/FlattenEvents.h"
#include "tools/shellfeatures/flatten/FlattenPattern.h"
#include "tools/shellfeatures/flatten/HsdFlattenHandler.h"
#include "tools/shellfeatures/hinge/HingeEvents.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"
#include "ui/UiTestSupport.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/HsdFlattenTool.h"
#include "ui/panels/HsdHingeTool.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
namespace shell = fendral::tools::shellfeatures;

namespace {

// Event cannot be deduced from the bus argument, so callers name it. The returned vector is shared
// with the subscribed handler and collects copies from this call on, in the order of publishing.
template <typename Event> std::shared_ptr<std::vector<Event>> recordOn(core::EventBus& bus)
{
    auto seen = std::make_shared<std::vector<Event>>();
    bus.subscribe<Event>([seen](Event& e) { seen->push_back(e); }, core::SubscriptionLifetime::Application);
    return seen;
}

// The second page is on the heap so that a test can destroy it while the binder is still at work.
// The bus is declared before both pages and outlives them.
class HsdHingeWiringTest : public ::testing::Test {
protected:
    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    ui::HsdHingeTool page;
    std::unique_ptr<ui::HsdHingeTool> copy = std::make_unique<ui::HsdHingeTool>();
};

class HsdFlattenWiringTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshSettings(); }
    // One test switches the unit to inches. Putting millimetres back here and not at the end of
    // that test also covers a test that stops at a failed ASSERT. The notification comes after the
    // setting so that listeners see the restored unit.
    void TearDown() override
    {
        core::setGlobalEventBus(nullptr);
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::measure::notifyUnitChanged();
    }

    void bind(QString answer)
    {
        app::HsdFlattenConnectionBinder::bind(&page, &bus, &dialogParent, nullptr, [this, answer](QWidget* parent) {
            askedWith.push_back(parent);
            return answer;
        });
    }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    QWidget dialogParent;
    ui::HsdFlattenTool page;
    std::vector<QWidget*> askedWith;
};

} // namespace

TEST_F(HsdHingeWiringTest, PageRequestsBecomeHingeEventsWithTheirParameters)
{
    // The null entry has to be skipped and the repeated page wired once; the copy is a separate
    // page with its own parameters.
    app::HsdHingeConnectionBinder::bind({&page, nullptr, &page, copy.get()}, &bus, nullptr);
    auto lines = recordOn<shell::HsdHingeAutoLineRequestedEvent>(bus);
    auto applies = recordOn<shell::HsdHingeApplyRequestedEvent>(bus);
    auto clears = recordOn<shell::HsdHingeClearRequestedEvent>(bus);

    page.sideBox()->setCurrentIndex(1);
    // One event is expected after two changes, and it holds both the new side and the count of 7.
    // It was therefore built at this second change; picking the side sent nothing by itself.
    page.cutCountBox()->setValue(7);
    ASSERT_EQ(lines->size(), 1u) << "a page listed twice is wired once";
    // The reference points into the recorder's vector. It is read before the slider moves, because
    // that pushes another event and may move the storage.
    const shell::HsdHingeAutoLineRequestedEvent& line = lines->back();
    EXPECT_TRUE(line.rightSide);
    EXPECT_EQ(line.cutCount, 7);
    EXPECT_DOUBLE_EQ(line.midCutLengthMm, 30.0);
    EXPECT_DOUBLE_EQ(line.offsetMm, 10.0);
    EXPECT_DOUBLE_EQ(line.holeRadiusMm, 2.5);
    EXPECT_DOUBLE_EQ(line.lengthMm, 32.0);
    EXPECT_DOUBLE_EQ(line.shiftMm, 0.0);
    EXPECT_DOUBLE_EQ(line.angleDeg, -6.0);

    // The slider's whole number -20 arrives as -20.0 mm. The side is still the copy's own, which
    // shows that the right side chosen on the first page did not leak into it.
    copy->shiftSlider()->setValue(-20);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_FALSE(lines->back().rightSide);
    EXPECT_DOUBLE_EQ(lines->back().shiftMm, -20.0);

    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    QTest::mouseClick(copy->clearButton(), Qt::LeftButton);
    EXPECT_EQ(applies->size(), 1u);
    EXPECT_EQ(clears->size(), 1u);
}

TEST_F(HsdHingeWiringTest, HandlerAnswersReachEveryLivePage)
{
    app::HsdHingeConnectionBinder::bind({&page, copy.get()}, &bus, nullptr);
    const std::vector<ui::HsdHingeTool*> both = {&page, copy.get()};

    bus.publish(shell::HsdHingePreviewReadyEvent{true, 5, 4, "hsd_hinge_status_preview_ready"});
    for (ui::HsdHingeTool* p : both)
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hinge_status_preview_ready"));

    bus.publish(shell::HsdHingeApplyBlockedEvent{"hsd_op_lid"});
    const QString queued = core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s("hsd_op_lid"));
    // If the text had no place marker, arg() would return it unchanged and the comparisons below
    // would pass without the name of the blocking operation. This rules that out.
    EXPECT_NE(queued, core::Lang::s("mesh_busy_queued_fmt"));
    for (ui::HsdHingeTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), queued);
        EXPECT_FALSE(p->applyButton()->isEnabled());
        // The bar is at 100 while the apply waits; the first real progress event then sets it back
        // to 37.
        EXPECT_EQ(p->progressBar()->value(), 100);
    }

    bus.publish(shell::HsdHingeApplyStartedEvent{});
    bus.publish(shell::HsdHingeApplyProgressEvent{37});
    for (ui::HsdHingeTool* p : both) {
        EXPECT_EQ(p->statusLabel()->text(), core::Lang::s("hsd_hinge_status_applying"));
        EXPECT_FALSE(p->previewButton()->isEnabled());
        EXPECT_FALSE(p->progressBar()->isHidden());
        EXPECT_EQ(p->progressBar()->value(), 37);
    }

    // The copy is destroyed in the middle of the run, and the finish event must then reach the
    // remaining page alone.
    copy.reset();
    bus.publish(shell::HsdHingeApplyFinishedEvent{true, "hsd_hinge_status_applied"});
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_hinge_status_applied"));
    EXPECT_TRUE(page.applyButton()->isEnabled());
    EXPECT_TRUE(page.progressBar()->isHidden());
}

TEST_F(HsdFlattenWiringTest, GeneratePublishesThePageRequestAndSaveOnlyAChosenPath)
{
    bind(QString());
    auto generated = recordOn<shell::HsdFlattenGenerateRequestedEvent>(bus);
    auto saves = recordOn<shell::HsdFlattenSaveRequestedEvent>(bus);
    page.marginBox()->setValue(12.0);
    page.iterationsBox()->setValue(60);
    QTest::mouseClick(page.generateButton(), Qt::LeftButton);
    ASSERT_EQ(generated->size(), 1u);
    // Margin and iterations are the values just set; line width and contour smoothing were left
    // alone and come with the page's own 0.4.
    EXPECT_DOUBLE_EQ(generated->front().marginMm, 12.0);
    EXPECT_DOUBLE_EQ(generated->front().lineWidthMm, 0.4);
    EXPECT_DOUBLE_EQ(generated->front().contourSmoothMm, 0.4);
    EXPECT_EQ(generated->front().unwrapIterations, 60);
    // The caption text is looked up in the current language when the request is made and travels
    // with it as UTF-8.
    EXPECT_EQ(generated->front().captionFormat, core::Lang::s("hsd_flatten_caption_fmt").toStdString());

    // A cancelled dialog sends nothing.
    page.setPreview(QImage(10, 10, QImage::Format_RGB32), QString());
    // The page was given a small image first because Save is disabled without a template. The
    // dialog is asked once, with the parent handed to bind, and its empty answer must stop the
    // request.
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(saves->empty());
    ASSERT_EQ(askedWith.size(), 1u);
    EXPECT_EQ(askedWith.front(), &dialogParent);
}

TEST_F(HsdFlattenWiringTest, ChosenPathIsSentAsUtf8)
{
    // The path has a space and letters outside ASCII, which take more than one byte in UTF-8.
    // Decoding the event's bytes as UTF-8 gives the same text back just when they were written
    // that way. No handler listens here, so no file is saved.
    const QString path = QStringLiteral("/tmp/kask şablonu/iç_yüzey.png");
    bind(path);
    auto saves = recordOn<shell::HsdFlattenSaveRequestedEvent>(bus);
    page.setPreview(QImage(10, 10, QImage::Format_RGB32), QString());
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    ASSERT_EQ(saves->size(), 1u);
    EXPECT_EQ(QString::fromUtf8(saves->front().path.c_str()), path);
}

TEST_F(HsdFlattenWiringTest, StartedReadyAndSavedDriveThePageAndTheBusyIndicator)
{
    auto global = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(global);
    auto started = recordOn<core::BackgroundTaskStartedEvent>(*global);
    auto finished = recordOn<core::BackgroundTaskFinishedEvent>(*global);
    bind(QString());

    bus.publish(shell::HsdFlattenStartedEvent{});
    ASSERT_EQ(started->size(), 1u);
    EXPECT_EQ(QString::fromStdString(started->front().message), core::Lang::s("hsd_flatten_busy"));
    EXPECT_FALSE(page.generateButton()->isEnabled());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_busy"));

    shell::HsdFlattenReadyEvent ready;
    ready.ok = true;
    ready.preview = QImage(620, 310, QImage::Format_RGB32);
    ready.preview.fill(Qt::white);
    // The figures have more decimals than the summary shows, so rounding is tested too: 1.24
    // becomes 1.2 and 3.46 becomes 3.5, while the lengths go through the unit formatter with one
    // decimal.
    ready.widthMm = 212.04;
    ready.heightMm = 148.46;
    ready.meanDistortionPercent = 1.24;
    ready.peakDistortionPercent = 3.46;
    ready.holeCount = 2;
    ready.statusKey = "hsd_flatten_status_ready";
    bus.publish(ready);
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->front().succeeded);
    EXPECT_TRUE(page.generateButton()->isEnabled());
    EXPECT_TRUE(page.saveButton()->isEnabled());
    EXPECT_FALSE(page.previewLabel()->pixmap().isNull());
    EXPECT_EQ(page.patternImage().size(), QSize(620, 310));
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_status_ready"));
    const QString summary = page.summaryLabel()->text();
    // The arg() call with several strings fills the markers in one pass, so a value that is
    // already inserted is not searched for markers again.
    EXPECT_EQ(summary, core::Lang::s("hsd_flatten_info_fmt")
                           .arg(core::measure::formatLength(212.04, 1), core::measure::formatLength(148.46, 1),
                                QStringLiteral("1.2"), QStringLiteral("3.5"), QStringLiteral("2")));
    EXPECT_TRUE(summary.contains(core::measure::formatLength(212.04, 1))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("%1"))) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral(" · 2 hole contours"))) << summary.toStdString();
    // The copy differs in the hole count alone: 2 ends in the plural and 1 in the singular.
    // summaryOf is static and needs neither a page nor a bus.
    shell::HsdFlattenReadyEvent oneHole = ready;
    oneHole.holeCount = 1;
    const QString one = app::HsdFlattenConnectionBinder::summaryOf(oneHole);
    EXPECT_TRUE(one.endsWith(QStringLiteral(" · 1 hole contour"))) << one.toStdString();

    bus.publish(shell::HsdFlattenSavedEvent{true, "/tmp/x.png", "hsd_flatten_status_saved"});
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_status_saved"));

    // A run that made no template still ends the busy indicator and empties the preview.
    bus.publish(shell::HsdFlattenStartedEvent{});
    // The values follow the event's field order: failure, a null image, five zero figures, then
    // the status key. A field added ahead of the key would shift them.
    bus.publish(shell::HsdFlattenReadyEvent{false, QImage(), 0, 0, 0, 0, 0, "hsd_flatten_err_closed"});
    // The second start is matched by a second finish, so a failed run does not leave the indicator
    // on.
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_FALSE(finished->back().succeeded);
    EXPECT_TRUE(page.generateButton()->isEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    EXPECT_TRUE(page.previewLabel()->pixmap().isNull());
    EXPECT_TRUE(page.summaryLabel()->isHidden());
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_err_closed"));
}

TEST_F(HsdFlattenWiringTest, SummaryGivesTheSizeInTheShownUnit)
{
    shell::HsdFlattenReadyEvent ready;
    // 254 mm is 10 inches and 127 mm is 5 inches, so the same size reads quite differently in the
    // two units. The distortions test rounding at both ends: 0.04 shows as 0.0% and 12.36 as
    // 12.4%.
    ready.widthMm = 254.0;
    ready.heightMm = 127.0;
    ready.meanDistortionPercent = 0.04;
    ready.peakDistortionPercent = 12.36;
    ready.holeCount = 14;
    const QString inMm = app::HsdFlattenConnectionBinder::summaryOf(ready);
    EXPECT_TRUE(inMm.contains(QStringLiteral("254")) && inMm.contains(QStringLiteral("127"))) << inMm.toStdString();
    EXPECT_TRUE(inMm.contains(QStringLiteral(" mm"))) << inMm.toStdString();
    EXPECT_TRUE(inMm.contains(QStringLiteral("0.0%")) && inMm.contains(QStringLiteral("12.4%"))) << inMm.toStdString();
    EXPECT_TRUE(inMm.contains(QStringLiteral("14"))) << inMm.toStdString();

    // The unit is set first and announced second. The next summaryOf call has to follow the change
    // although the event is the same object with its sizes in millimetres.
    test::setMeasurementUnit(QStringLiteral("in"));
    core::measure::notifyUnitChanged();
    const QString inInches = app::HsdFlattenConnectionBinder::summaryOf(ready);
    EXPECT_TRUE(inInches.contains(core::measure::formatLength(254.0, 1))) << inInches.toStdString();
    EXPECT_TRUE(inInches.contains(QStringLiteral(" in "))) << inInches.toStdString();
    // The number 254 must be gone, since finding it would mean a millimetre value under an inch
    // label.
    EXPECT_FALSE(inInches.contains(QStringLiteral("254"))) << inInches.toStdString();
}

namespace {

// The flatten page, its wiring and the real flatten handler on one bus; the handler's
// results come back when the test runs the dispatcher.
class HsdFlattenRoadTest : public ::testing::Test {
protected:
    HsdFlattenRoadTest()
    {
        test::useFreshSettings();
        app::HsdFlattenConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr,
                                              [](QWidget*) { return QString(); });
        handler.subscribeToEvents();
        // valueChanged fires when the value differs from the one before, so the list holds the
        // steps the bar went through and not each progress event.
        QObject::connect(page.progressBar(), &QProgressBar::valueChanged,
                         [this](int value) { progressShown.push_back(value); });
    }

    // Static, because the workspace member's initialiser calls it while the fixture is still being
    // built. Rings and segments set the mesh density and with it the length of a run.
    static vtkSmartPointer<vtkPolyData> helmet(int rings, int segments)
    {
        auto shell = corpus::helmetShell(100.0, 94.0, rings, segments);
        corpus::addScanNoise(shell, 0.2, 0.2, 71u);
        return shell;
    }

    // Ends a run in two steps whose order matters. First the background task is waited for, then
    // the calls it left with the dispatcher run on the test's thread and update the page. The
    // other way round, the final result could still be missing when runAll looks.
    void finishRun()
    {
        handler.waitForTask();
        dispatcher.runAll();
    }

    QCoreApplication* app = test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace{helmet(12, 48), events.bus.get()};
    test::ManualDispatcher dispatcher;
    // The handler holds pointers to the bus, the workspace's module and the dispatcher. They are
    // declared above it, so they are built earlier and destroyed later.
    shell::HsdFlattenHandler handler{shell::HsdFlattenHandlerDeps{events.bus.get(), &workspace.module, &dispatcher, {}}};
    ui::HsdFlattenTool page;
    std::vector<int> progressShown;
};

} // namespace

TEST_F(HsdFlattenRoadTest, ProgressReachesThePageAndItsCancelStopsTheRunKeepingTheTemplate)
{
    // The page itself is not shown in the test, so isVisible() would be false throughout.
    // isVisibleTo(&page) asks whether the bar would show if the page did.
    EXPECT_FALSE(page.progressBar()->isVisibleTo(&page));
    QTest::mouseClick(page.generateButton(), Qt::LeftButton);
    EXPECT_TRUE(page.progressBar()->isVisibleTo(&page));
    EXPECT_TRUE(page.cancelButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.cancelButton()->isEnabled());
    finishRun();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_status_ready"));
    // At least five steps, in rising order and ending at 100, show that progress came through
    // during the run and did not jump straight to the end or go back.
    ASSERT_GE(progressShown.size(), 5u);
    EXPECT_EQ(progressShown.back(), 100);
    EXPECT_TRUE(std::is_sorted(progressShown.begin(), progressShown.end()));
    EXPECT_EQ(page.progressBar()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(page.progressBar()->isVisibleTo(&page)) << "the progress goes with the run";
    // QImage shares its data until one side is written to, so this copy keeps the first template
    // whatever the page shows later.
    const QImage earlier = page.patternImage();
    ASSERT_FALSE(earlier.isNull());

    // A long run on a larger shell, stopped from the page.
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(helmet(120, 480)));
    // Taken after the larger mesh is set and before the run, to prove at the end that a stopped
    // run leaves the model's points alone. The new mesh has 120 by 480 divisions against 12 by 48,
    // a hundred times as many.
    const std::vector<double> model = workspace.workingPoints();
    page.iterationsBox()->setValue(200);
    QTest::mouseClick(page.generateButton(), Qt::LeftButton);
    // The run must still be going here, otherwise the click below would not test a cancel.
    ASSERT_TRUE(handler.busy());
    QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(page.cancelButton()->isEnabled()) << "one cancel per run";
    // This text appears although the dispatcher has not run since the click, so the page does not
    // wait for the task to confirm the stop.
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_cancelling"));
    finishRun();
    EXPECT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_err_cancelled"));
    EXPECT_TRUE(page.generateButton()->isEnabled());
    // A cancelled run differs from a failed one: the failure in the wiring test above empties the
    // preview and disables Save, whereas here the earlier template stays and can be saved.
    EXPECT_EQ(page.patternImage(), earlier) << "the template shown before stays";
    EXPECT_FALSE(page.previewLabel()->pixmap().isNull());
    EXPECT_TRUE(page.saveButton()->isEnabled());
    EXPECT_EQ(workspace.workingPoints(), model);
}

TEST_F(HsdFlattenRoadTest, ARefusedShellNamesItsPieceCountOnThePage)
{
    auto pieces = corpus::twoShells(helmet(12, 48), helmet(12, 48));
    vtkPoints* points = pieces->GetPoints();
    // Moves the second helmet by 350 along y so that the two no longer lie on top of each other.
    // The loop relies on the second shell's points following the first's, and on both having the
    // same number, so that the second starts at exactly half.
    for (vtkIdType i = points->GetNumberOfPoints() / 2; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1] + 350.0, p[2]);
    }
    // The small sphere is joined on as one more separate piece, which makes 2 + 1 = 3, the count
    // the message has to name.
    pieces = corpus::twoShells(pieces, corpus::sphere(5.0, 6, 8));
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(pieces));
    QTest::mouseClick(page.generateButton(), Qt::LeftButton);
    finishRun();
    const QString shown = page.statusLabel()->text();
    EXPECT_EQ(shown, core::Lang::s("hsd_flatten_err_pieces").arg(3));
    EXPECT_TRUE(shown.contains(QStringLiteral(" 3 "))) << shown.toStdString();
    // A marker still in the text would mean that the key was shown without its count.
    EXPECT_FALSE(shown.contains(QStringLiteral("%1"))) << shown.toStdString();
}

// A shell with one vent through its wall unrolls to a template with one hole: the page's
// summary and the caption drawn on the template take the singular in every language. The
// caption is checked on the template itself: it is the one drawn from the singular text alone.
TEST_F(HsdFlattenRoadTest, AShellWithOneVentIsSummedUpAndCaptionedInTheSingular)
{
    const vtkSmartPointer<vtkPolyData> dome =
        shell::triangulateWithNormals(test::thickDomeShell(72.0, 3.5, 90.0, 60, 200));
    tools::PatternPoint vent;
    // The vent sits 40 degrees from the z axis in the xz plane, at a distance of 75.5, which is
    // the dome's 72.0 plus 3.5. That gives about x = 48.5 and z = 57.8; the normal points the same
    // way with length 1, as the squares of sine and cosine add up to 1.
    const double polar = 40.0 * M_PI / 180.0;
    vent.position[0] = 75.5 * std::sin(polar);
    vent.position[2] = 75.5 * std::cos(polar);
    vent.normal[0] = std::sin(polar);
    vent.normal[2] = std::cos(polar);
    const shell::SolidVentCut cut = shell::cutVentsThroughSolid(dome, {vent}, 4.0, 0.25, 1, 10.0, {}, nullptr);
    ASSERT_TRUE(cut.solid);
    ASSERT_EQ(cut.ventsCut, 1);
    // No boundary edges means that the cut surface is closed again, wall of the vent included; the
    // Euler check below counts on that.
    ASSERT_EQ(corpus::countEdges(cut.solid).boundary, 0);
    // For a closed connected surface the characteristic is 2 - 2g, with g the number of tunnels.
    // One vent right through gives 0, while a dent that stops inside the wall would leave it at 2.
    ASSERT_EQ(corpus::eulerCharacteristic(cut.solid), 0) << "one opening through the wall";
    workspace.module.meshHandler()->setMesh("default", mesh::Mesh(cut.solid));

    // Draws the template a second time straight from the cut solid, with the page's current
    // parameters and the given caption. As the rest of the request matches what the click sends, a
    // difference between the images comes from the caption. Both sides are converted to RGB32 so
    // that equal pictures compare equal.
    const auto drawnWith = [&](const QString& format) {
        shell::FlattenPatternRequest request;
        request.marginMm = page.marginBox()->value();
        request.lineWidthMm = page.lineWidthBox()->value();
        request.contourSmoothMm = page.contourSmoothBox()->value();
        request.unwrapIterations = page.iterationsBox()->value();
        request.captionFormat = format.toStdString();
        return shell::buildFlattenPattern(cut.solid, request, nullptr).image.convertToFormat(QImage::Format_RGB32);
    };
    // The language is set before the click because the caption text goes out with the request;
    // each pass is a complete run.
    for (const char* language : {"en", "it", "tr"}) {
        core::Lang::setPublishedLanguage(QString::fromLatin1(language));
        QTest::mouseClick(page.generateButton(), Qt::LeftButton);
        finishRun();
        ASSERT_EQ(page.statusLabel()->text(), core::Lang::s("hsd_flatten_status_ready")) << language;
        // The expected ending is cut from the translation itself: the part from the last %5 on,
        // with 1 put in. In English that gives "1 hole contour". The sizes and distortions before
        // it are left out of the comparison.
        const QString contours = core::Lang::s("hsd_flatten_info_fmt_one");
        const QString summary = page.summaryLabel()->text();
        EXPECT_TRUE(summary.endsWith(contours.mid(contours.lastIndexOf(QStringLiteral("%5")))
                                         .replace(QStringLiteral("%5"), QStringLiteral("1"))))
            << language << ": " << summary.toStdString();
        const QImage drawn = handler.lastImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(drawn.isNull());
        EXPECT_TRUE(drawn == drawnWith(core::Lang::s("hsd_flatten_caption_fmt_one")))
            << language << ": the caption is not the singular text";
        // Shows that the image comparison can tell captions apart at all; without it, the check
        // above would also pass if the caption were not drawn.
        if (QLatin1String(language) == QLatin1String("en"))
            EXPECT_FALSE(drawn == drawnWith(core::Lang::s("hsd_flatten_caption_fmt"))) << "the plural would show";
    }
    // The language was published through a static call and would outlast this fixture, so it is
    // taken back for the tests that follow.
    core::Lang::clearPublishedLanguage();
}
