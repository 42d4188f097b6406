// The compare screen's views are drawn in software here at hundreds of milliseconds a frame for
// a real head: a view resized and drawn more often than its layout changes freezes the screen.
// Two heads are loaded by clicks on the real screen; the views' resizes and paints are counted.
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPLYWriter.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace compare_timeline_redraw {

namespace test = fendral::test;
using fendral::reports::ModelCompareWorkspace;

struct CompareTimelineRedraw : ::testing::Test {
    CompareTimelineRedraw()
    {
        test::usePrivateXServer();
        test::guiApp(true);
        fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~CompareTimelineRedraw() override { fendral::core::Lang::clearPublishedLanguage(); }
};

QString writeHead(const QTemporaryDir& dir, const QString& name, double a)
{
    const QString path = dir.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(fendral::corpus::ellipsoid(a, 70.0, 65.0, 200, 300));
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

// Each view's resizes (the heights it was given) and renders, in order: 'r' a resize, 'd' a
// frame drawn.
struct ViewEvents : QObject {
    std::map<QObject*, std::vector<int>> heights;
    std::map<QObject*, std::string> sequence;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            heights[watched].push_back(static_cast<QResizeEvent*>(event)->size().height());
            sequence[watched] += 'r';
        }
        return false;
    }
    void watch(fendral::viewport::VtkOpenGLWidget* view)
    {
        view->installEventFilter(this);
        auto drawn = vtkSmartPointer<vtkCallbackCommand>::New();
        drawn->SetClientData(&sequence[view]);
        drawn->SetCallback(
            [](vtkObject*, unsigned long, void* clientData, void*) { *static_cast<std::string*>(clientData) += 'd'; });
        view->renderWindow()->AddObserver(vtkCommand::EndEvent, drawn);
    }
    // Every view of the screen, in panel order.
    std::vector<fendral::viewport::VtkOpenGLWidget*> watchAll(ModelCompareWorkspace& workspace)
    {
        std::vector<fendral::viewport::VtkOpenGLWidget*> views;
        for (auto* view : workspace.findChildren<fendral::viewport::VtkOpenGLWidget*>()) {
            watch(view);
            views.push_back(view);
        }
        return views;
    }
    void clear()
    {
        heights.clear();
        for (auto& [view, events] : sequence)
            events.clear();
    }
};

::testing::AssertionResult shownOnScreen(ModelCompareWorkspace& workspace)
{
    workspace.resize(1600, 900);
    workspace.show();
    if (QTest::qWaitForWindowExposed(&workspace))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen was never exposed";
}

void settle(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

TEST_F(CompareTimelineRedraw, TheViewsOnlyShrinkAsTheTimelineFillsAndTheReportViewsDrawEachViewSixTimes)
{
    QTemporaryDir dir;
    const QString current = writeHead(dir, "current.ply", 63.0);
    const QString previous = writeHead(dir, "previous.ply", 60.0);
    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(shownOnScreen(workspace));
    ViewEvents events;
    const std::vector<fendral::viewport::VtkOpenGLWidget*> views = events.watchAll(workspace);
    ASSERT_EQ(views.size(), 2u);

    workspace.setFileChooser([current]() { return current; });
    QTest::mouseClick(workspace.panelFileButton(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 1 && !workspace.isMeasuring(); }, 20000));
    settle(500);
    workspace.setFileChooser([previous]() { return previous; });
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return workspace.loadedScanCount() == 2 && !workspace.isMeasuring(); }, 20000));
    settle(1000);

    // The timeline appears under the views once both are measured: the views only ever get
    // shorter.
    for (auto* view : views) {
        const std::vector<int>& heights = events.heights[view];
        ASSERT_FALSE(heights.empty());
        for (std::size_t i = 1; i < heights.size(); ++i)
            EXPECT_LE(heights[i], heights[i - 1]) << "resized back to a height it had left, step " << i;
    }
    EXPECT_EQ(views[0]->height(), views[1]->height());

    // A click on a card's tag marks its panel and builds the cards anew with the same texts: the
    // new cards take the old ones' height at once, so no view grows for a moment and shrinks back.
    const int before = views[0]->height();
    events.clear();
    QWidget* strip = workspace.findChild<QWidget*>(QStringLiteral("compareTimelineStrip"));
    ASSERT_TRUE(strip);
    QPushButton* tag = nullptr;
    for (QPushButton* button : strip->findChildren<QPushButton*>(QStringLiteral("compareTimelineTag")))
        tag = button->isVisible() ? button : tag;
    ASSERT_TRUE(tag);
    QTest::mouseClick(tag, Qt::LeftButton);
    settle(1000);
    ASSERT_GE(workspace.activePanelIndex(), 0);
    for (auto* view : views) {
        const std::vector<int>& heights = events.heights[view];
        EXPECT_LE(heights.size(), 1u) << ::testing::PrintToString(heights);
        for (int height : heights)
            EXPECT_LE(height, before) << ::testing::PrintToString(heights);
    }

    // Drawing the report's views changes the cards' status ("views drawn on this screen"); the
    // timeline keeps its cards' height, so no view is resized, and each is drawn back once.
    events.clear();
    for (int panel = 0; panel < 2; ++panel)
        EXPECT_EQ(workspace.renderPanelViews(panel).size(), 5);
    settle(1000);
    for (auto* view : views) {
        EXPECT_TRUE(events.heights[view].empty()) << "resized to " << events.heights[view].front();
        EXPECT_EQ(std::count(events.sequence[view].begin(), events.sequence[view].end(), 'd'), 6)
            << "five report views and the view drawn back: " << events.sequence[view];
    }
}

// The measurements are held back until the test lets them go, so the screen is seen both while
// its scans are measured and after.
struct HeldMeasurements {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool open = false;
    fendral::reports::cranialreport::HeadMeasures measures()
    {
        fendral::reports::cranialreport::HeadMeasures measures;
        measures.sliceAt = [released = released](const vtkSmartPointer<vtkPolyData>&, int) {
            released.wait();
            // valid, at z 0: perimeter 400, AP 140, ML 120, diagonals 120 and 114 mm
            return fendral::reports::cranialreport::MeasuredSlice{true, 0.0, 400.0, 140.0, 120.0, 120.0, 114.0, {}};
        };
        return measures;
    }
    void letGo()
    {
        if (!open)
            release.set_value();
        open = true;
    }
    ~HeldMeasurements()
    {
        letGo();
        QThreadPool::globalInstance()->waitForDone();
    }
};

QList<QWidget*> shownCards(QWidget* strip)
{
    QList<QWidget*> cards;
    for (QWidget* card : strip->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^compareTimelineCard"))))
        if (card->isVisible())
            cards << card;
    return cards;
}

TEST_F(CompareTimelineRedraw, TheStripKeepsItsHeightWhenTheMeasurementsArriveSoNoViewIsResizedOrDrawnAgain)
{
    QTemporaryDir dir;
    const QString current = writeHead(dir, "current.ply", 63.0);
    const QString previous = writeHead(dir, "previous.ply", 60.0);
    HeldMeasurements held;
    ModelCompareWorkspace workspace(nullptr, "p-1");
    workspace.setHeadMeasures(held.measures());
    ASSERT_TRUE(shownOnScreen(workspace));
    ViewEvents events;
    const std::vector<fendral::viewport::VtkOpenGLWidget*> views = events.watchAll(workspace);
    ASSERT_EQ(views.size(), 2u);
    QWidget* strip = workspace.timelineStrip();
    ASSERT_TRUE(strip);

    workspace.setFileChooser([current]() { return current; });
    QTest::mouseClick(workspace.panelFileButton(0), Qt::LeftButton);
    settle(300);
    workspace.setFileChooser([previous]() { return previous; });
    events.clear();
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    // The cards are on screen as the second scan arrives, before the event loop turns: shown a
    // turn later, they grew the strip after both views had been drawn at the height without them.
    ASSERT_EQ(workspace.loadedScanCount(), 2);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(shownCards(strip).size(), 2);
    // The strip appears with its cards: the first scan's view is resized once for the new panel's
    // contents and once for the strip, only ever shorter, and drawn at most once per resize.
    const std::string& firstView = events.sequence[views[0]];
    const std::vector<int>& firstHeights = events.heights[views[0]];
    EXPECT_LE(std::count(firstView.begin(), firstView.end(), 'r'), 2) << ::testing::PrintToString(firstHeights);
    EXPECT_LE(std::count(firstView.begin(), firstView.end(), 'd'), std::count(firstView.begin(), firstView.end(), 'r'))
        << firstView;
    EXPECT_TRUE(std::is_sorted(firstHeights.rbegin(), firstHeights.rend())) << ::testing::PrintToString(firstHeights);
    settle(500);
    EXPECT_LE(std::count(firstView.begin(), firstView.end(), 'd'), std::count(firstView.begin(), firstView.end(), 'r'))
        << firstView;
    const std::size_t lastDrawn = firstView.rfind('d');
    EXPECT_TRUE(lastDrawn != std::string::npos && lastDrawn > firstView.rfind('r'))
        << "drawn after its last resize: " << firstView;
    ASSERT_TRUE(workspace.isMeasuring());
    const QList<QWidget*> measuringCards = shownCards(strip);
    ASSERT_EQ(measuringCards.size(), 2);
    auto* measuringStatus = measuringCards[0]->findChild<QLabel*>(QStringLiteral("compareTimelineStatus"));
    ASSERT_TRUE(measuringStatus);
    EXPECT_EQ(measuringStatus->text(), fendral::core::Lang::s("cmp_status_computing"));
    const int stripHeight = strip->height();
    const int cardHeight = measuringCards[0]->height();

    events.clear();
    held.letGo();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.isMeasuring(); }, 20000));
    settle(1000);
    const QList<QWidget*> measuredCards = shownCards(strip);
    ASSERT_EQ(measuredCards.size(), 2);
    auto* measuredStatus = measuredCards[0]->findChild<QLabel*>(QStringLiteral("compareTimelineStatus"));
    ASSERT_TRUE(measuredStatus);
    // The measured status is longer than "Measuring…" and wraps onto more lines at the card's width.
    EXPECT_TRUE(measuredStatus->text().contains(fendral::core::Lang::s("cmp_src_local")))
        << measuredStatus->text().toStdString();
    EXPECT_GT(measuredStatus->heightForWidth(measuredStatus->width()), measuredStatus->fontMetrics().height() + 4)
        << "the case needs a status of more than one line";
    EXPECT_EQ(strip->height(), stripHeight);
    EXPECT_EQ(measuredCards[0]->height(), cardHeight);
    EXPECT_GE(measuredStatus->height(), measuredStatus->heightForWidth(measuredStatus->width()))
        << "the measured status is cut";
    for (auto* view : views) {
        EXPECT_TRUE(events.heights[view].empty()) << ::testing::PrintToString(events.heights[view]);
        EXPECT_EQ(std::count(events.sequence[view].begin(), events.sequence[view].end(), 'd'), 0)
            << "drawn again with an unchanged scene: " << events.sequence[view];
    }
}

// Each frame of the screen's views, noted with the paint of the screen's window (an update
// request or an expose) it was drawn in.
struct WindowPaintFrames : QObject {
    QWidget* window = nullptr;
    int windowPaints = 0;
    std::vector<std::pair<int, int>> frames; // (view, window paint)
    struct Noted {
        WindowPaintFrames* owner;
        int view;
    };
    std::vector<std::unique_ptr<Noted>> noted;

    explicit WindowPaintFrames(QWidget* top)
        : window(top)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowPaintFrames() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose) &&
            (watched == window || watched == window->windowHandle()))
            ++windowPaints;
        return false;
    }
    void watch(fendral::viewport::VtkOpenGLWidget* view, int index)
    {
        noted.push_back(std::make_unique<Noted>(Noted{this, index}));
        auto drawn = vtkSmartPointer<vtkCallbackCommand>::New();
        drawn->SetClientData(noted.back().get());
        drawn->SetCallback([](vtkObject*, unsigned long, void* clientData, void*) {
            const Noted& at = *static_cast<Noted*>(clientData);
            at.owner->frames.emplace_back(at.view, at.owner->windowPaints);
        });
        view->renderWindow()->AddObserver(vtkCommand::StartEvent, drawn);
    }
    std::string describe() const
    {
        std::string text;
        for (const auto& [view, paint] : frames)
            text += "view " + std::to_string(view) + " in paint " + std::to_string(paint) + "; ";
        return text;
    }
};

// A change that both views must draw (the window resized: both views are) draws them in turns
// of the event loop of their own, so the screen answers between the two software frames; both
// show their heads at the new size.
TEST_F(CompareTimelineRedraw, BothViewsResizedAreDrawnInTurnsOfTheirOwn)
{
    QTemporaryDir dir;
    const QString current = writeHead(dir, "current.ply", 63.0);
    const QString previous = writeHead(dir, "previous.ply", 60.0);
    ModelCompareWorkspace workspace(nullptr, "p-1");
    ASSERT_TRUE(shownOnScreen(workspace));
    workspace.setFileChooser([current]() { return current; });
    QTest::mouseClick(workspace.panelFileButton(0), Qt::LeftButton);
    workspace.setFileChooser([previous]() { return previous; });
    QTest::mouseClick(workspace.panelFileButton(1), Qt::LeftButton);
    ASSERT_EQ(workspace.loadedScanCount(), 2);
    settle(1000);
    const QList<fendral::viewport::VtkOpenGLWidget*> views =
        workspace.findChildren<fendral::viewport::VtkOpenGLWidget*>();
    ASSERT_EQ(views.size(), 2);
    WindowPaintFrames paints(&workspace);
    for (int i = 0; i < 2; ++i)
        paints.watch(views[i], i);

    const QSize before = views[0]->size();
    workspace.resize(1300, 800);
    settle(1500);
    ASSERT_NE(views[0]->size(), before);
    std::map<int, int> perPaint;
    std::map<int, int> perView;
    for (const auto& [view, paint] : paints.frames) {
        ++perPaint[paint];
        ++perView[view];
    }
    EXPECT_EQ(perView[0], 1) << paints.describe();
    EXPECT_EQ(perView[1], 1) << paints.describe();
    for (const auto& [paint, count] : perPaint)
        EXPECT_EQ(count, 1) << "two frames in one paint of the window: " << paints.describe();

    const QImage shown = test::settledScreenPictureOf(&workspace, QStringLiteral("compare_both_views_resized"));
    for (auto* view : views) {
        const QRect area = test::deviceRectIn(shown, view).intersected(shown.rect());
        ASSERT_FALSE(area.isEmpty());
        const QRgb background = shown.pixel(area.topLeft() + QPoint(4, 4));
        int head = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2)
                head += test::pixelDistance(shown.pixel(x, y), background) > 20.0 ? 1 : 0;
        const double share = 4.0 * head / (area.width() * area.height());
        EXPECT_GT(share, 0.05) << "the head is shown over the background";
        EXPECT_LT(share, 0.5) << "the head is shown over the background";
    }
}

} // namespace compare_timeline_redraw
