// The compare screen's views are drawn in software here at hundreds of milliseconds a frame for
// a real head: a view resized and drawn more often than its layout changes freezes the screen.
// Two heads are loaded by clicks on the real screen; the views' resizes and paints are counted.
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "viewport/VtkOpenGLWidget.h"

#include <gtest/gtest.h>

#include <QOpenGLWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPLYWriter.h>

#include <algorithm>
#include <map>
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
    void clear()
    {
        heights.clear();
        for (auto& [view, events] : sequence)
            events.clear();
    }
};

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
    workspace.resize(1600, 900);
    workspace.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    ViewEvents events;
    std::vector<fendral::viewport::VtkOpenGLWidget*> views;
    for (auto* view : workspace.findChildren<fendral::viewport::VtkOpenGLWidget*>()) {
        events.watch(view);
        views.push_back(view);
    }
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

} // namespace compare_timeline_redraw
