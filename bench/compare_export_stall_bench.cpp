// The longest event-loop stall on the GUI thread while the compare screen exports the
// comparison report of two 1M-vertex heads (goal: at most 100 ms). The export is driven below
// its modal dialogs (patient record, save, pre-check), which only wait for the user: two heads
// are loaded into the screen's panels and measured by its own background jobs, then the report
// model and both PDFs are made as the export makes them once its dialogs are answered. A 1 ms
// timer on the GUI thread records the gaps between its turns; each phase prints its longest gap.
// Needs an X display (the panels' views) and Qt WebEngine (the PDFs).
// The views are drawn by VTK in the GUI thread's OpenGL context, one frame per report view, and
// here OpenGL is Mesa's software rasteriser: one frame of a 1M-vertex head took 200-300 ms on
// 2 cores, so a turn that draws one frame can never stay within 100 ms on this machine. The
// goal is therefore read beyond the one frame a turn may draw: each turn less the longest frame
// it drew itself, at most 100 ms. (A frame of a report view at its own size costs more than a
// redraw of a panel's view, so one redraw measured apart stood for it badly.) A turn that draws
// more than one frame (a repaint of both views after the measurements arrive, a view resized
// and drawn twice) still misses it. For each turn of a phase over that goal the bench lists the frames drawn and the
// views resized in it, and the events that took 5 ms or more (nested ones indented).
// The PDFs phase's first turn holds Qt WebEngine's start in the process: the first profile and
// page made cost about 170 ms on a loaded machine, the second 1 ms.
// The load phase lasts until both views have drawn their scans at the size they settle at: a
// loaded scan's first frame (its buffers made and drawn while both measurement jobs hold the
// cores) is part of loading it, not of the export.
#include "ScanCorpus.h"
#include "app/bootstrap/ReportHeadMeasures.h"
#include "mesh/DeepCopyPolyData.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/cranial/CranialReportExport.h"
#include "viewport/VtkOpenGLWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace fendral;
namespace cr = fendral::reports::cranialreport;

namespace {

// One clock for the stall monitor and the turn trace.
QElapsedTimer& benchClock()
{
    static QElapsedTimer clock;
    return clock;
}
double nowMs()
{
    return benchClock().nsecsElapsed() * 1e-6;
}

// What the GUI thread did in its turns: each event dispatched from the event loop itself (not
// from inside another event's handling), with its receiver and how long it took, each frame a
// view drew and each resize a view was given, stamped on the bench clock.
struct TurnTrace {
    struct Dispatch {
        double startMs;
        double ms;
        QString what;
    };
    struct Frame {
        int view;
        double startMs;
        double ms;
    };
    struct Resize {
        int view;
        double atMs;
        QSize size;
    };
    std::vector<Dispatch> dispatches;
    std::vector<Frame> frames;
    std::vector<Resize> resizes;
    std::vector<viewport::VtkOpenGLWidget*> views;
    std::vector<double> frameStarts;

    int viewIndex(const QObject* object) const
    {
        for (size_t i = 0; i < views.size(); ++i) {
            if (views[i] == object)
                return static_cast<int>(i);
        }
        return -1;
    }
    void watch(viewport::VtkOpenGLWidget* view)
    {
        views.push_back(view);
        frameStarts.push_back(0.0);
        const auto observe = [this, view](unsigned long eventId) {
            auto command = vtkSmartPointer<vtkCallbackCommand>::New();
            command->SetClientData(this);
            command->SetCallback(eventId == vtkCommand::StartEvent ? &TurnTrace::frameStarted : &TurnTrace::frameEnded);
            view->renderWindow()->AddObserver(eventId, command);
        };
        observe(vtkCommand::StartEvent);
        observe(vtkCommand::EndEvent);
    }
    // Every watched view has drawn a frame since `since` that started after its last resize.
    bool viewsDrawnSince(double since) const
    {
        for (size_t i = 0; i < views.size(); ++i) {
            if (!views[i]->isVisible())
                continue;
            double lastResize = since;
            for (const Resize& resize : resizes)
                lastResize = resize.view == static_cast<int>(i) ? std::max(lastResize, resize.atMs) : lastResize;
            const bool drawn = std::any_of(frames.begin(), frames.end(), [&](const Frame& frame) {
                return frame.view == static_cast<int>(i) && frame.startMs >= lastResize;
            });
            if (!drawn)
                return false;
        }
        return true;
    }
    static void frameStarted(vtkObject* caller, unsigned long, void* clientData, void*)
    {
        auto* trace = static_cast<TurnTrace*>(clientData);
        for (size_t i = 0; i < trace->views.size(); ++i) {
            if (trace->views[i]->renderWindow() == caller)
                trace->frameStarts[i] = nowMs();
        }
    }
    static void frameEnded(vtkObject* caller, unsigned long, void* clientData, void*)
    {
        auto* trace = static_cast<TurnTrace*>(clientData);
        for (size_t i = 0; i < trace->views.size(); ++i) {
            if (trace->views[i]->renderWindow() == caller)
                trace->frames.push_back({static_cast<int>(i), trace->frameStarts[i], nowMs() - trace->frameStarts[i]});
        }
    }
};

class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    TurnTrace trace;
    const QObject* ignored = nullptr; // the stall monitor's own timer

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            const int view = trace.viewIndex(receiver);
            if (view >= 0)
                trace.resizes.push_back({view, nowMs(), static_cast<QResizeEvent*>(event)->size()});
        }
        if (receiver == ignored || depth_ > 3) {
            ++depth_;
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        // Named before it runs: the receiver may be gone after.
        const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        const QString name = receiver->objectName();
        const QString what =
            QStringLiteral("%1 to %2%3")
                .arg(QString::fromLatin1(type ? type : "?"), QString::fromLatin1(receiver->metaObject()->className()),
                     name.isEmpty() ? QString() : QStringLiteral(" ") + name);
        const double start = nowMs();
        const int depth = depth_++;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double ms = nowMs() - start;
        if (ms >= 5.0)
            trace.dispatches.push_back({start, ms, QString(depth * 2, QLatin1Char(' ')) + what});
        return handled;
    }

private:
    int depth_ = 0;
};

// The longest time between two turns of the GUI thread's event loop while it runs, and every
// gap over a threshold.
class StallMonitor {
public:
    struct Gap {
        double startMs;
        double endMs;
    };
    StallMonitor()
    {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this]() { tick(); });
    }
    const QObject* timer() const { return &ticker_; }
    void start()
    {
        longestMs_ = 0.0;
        gaps_.clear();
        last_ = nowMs();
        ticker_.start();
    }
    // Stops and gives the longest gap, counting the one up to now.
    double stop()
    {
        tick();
        ticker_.stop();
        return longestMs_;
    }
    const std::vector<Gap>& gaps() const { return gaps_; }

private:
    void tick()
    {
        const double now = nowMs();
        longestMs_ = std::max(longestMs_, now - last_);
        if (now - last_ >= 50.0)
            gaps_.push_back({last_, now});
        last_ = now;
    }
    QTimer ticker_;
    double last_ = 0;
    double longestMs_ = 0.0;
    std::vector<Gap> gaps_;
};

// The longest frame a view started within the gap (0 when none did).
double longestFrameIn(const StallMonitor::Gap& gap, const TurnTrace& trace)
{
    double longest = 0.0;
    for (const TurnTrace::Frame& frame : trace.frames) {
        if (frame.startMs >= gap.startMs && frame.startMs <= gap.endMs)
            longest = std::max(longest, frame.ms);
    }
    return longest;
}

// The phase's longest stall beyond the one frame a turn may draw: each recorded gap less the
// longest frame drawn in it. Gaps under 50 ms are not recorded, so a phase without one stays
// at its longest stall.
double stallBeyondOneFrame(double stall, const std::vector<StallMonitor::Gap>& gaps, const TurnTrace& trace)
{
    if (gaps.empty())
        return stall;
    double beyond = 0.0;
    for (const StallMonitor::Gap& gap : gaps)
        beyond = std::max(beyond, gap.endMs - gap.startMs - longestFrameIn(gap, trace));
    return beyond;
}

// Each gap of the phase over the goal beyond its own longest frame: what was dispatched in it,
// which views drew how many frames and which were resized.
void printLongTurns(const char* phase, const std::vector<StallMonitor::Gap>& gaps, const TurnTrace& trace)
{
    int over = 0;
    for (const StallMonitor::Gap& gap : gaps) {
        if (gap.endMs - gap.startMs - longestFrameIn(gap, trace) <= 100.0)
            continue;
        ++over;
        const auto inside = [&gap](double at) { return at >= gap.startMs && at <= gap.endMs; };
        std::printf("    %s turn of %.0f ms at %.0f ms:", phase, gap.endMs - gap.startMs, gap.startMs);
        for (const TurnTrace::Frame& frame : trace.frames) {
            if (inside(frame.startMs))
                std::printf(" frame of view %d %.0f ms;", frame.view, frame.ms);
        }
        for (const TurnTrace::Resize& resize : trace.resizes) {
            if (inside(resize.atMs))
                std::printf(" view %d resized to %dx%d;", resize.view, resize.size.width(), resize.size.height());
        }
        std::printf("\n");
        std::vector<TurnTrace::Dispatch> dispatches = trace.dispatches;
        std::stable_sort(
            dispatches.begin(), dispatches.end(),
            [](const TurnTrace::Dispatch& a, const TurnTrace::Dispatch& b) { return a.startMs < b.startMs; });
        for (const TurnTrace::Dispatch& dispatch : dispatches) {
            if (inside(dispatch.startMs))
                std::printf("      %.0f ms %s\n", dispatch.ms, qPrintable(dispatch.what));
        }
    }
    std::printf("    %s: %d turn(s) over the goal beyond one frame\n", phase, over);
}

QString writeHead(const QTemporaryDir& folder, const QString& name, double a)
{
    // 1000 rings x 1000 segments: about 1,000,000 vertices, a noisy a/70/65 mm head.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(a, 70.0, 65.0, 1000, 1000);
    corpus::addScanNoise(head, 0.1, 0.2, 5);
    const QString path = folder.filePath(name);
    auto writer = vtkSmartPointer<vtkPLYWriter>::New();
    writer->SetInputData(head);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.toStdString().c_str());
    writer->Write();
    return path;
}

// Runs the step while the monitor watches the event loop; the step may spin the loop itself.
double watched(StallMonitor& monitor, const std::function<void()>& step, double* elapsedMs)
{
    QElapsedTimer clock;
    monitor.start();
    clock.start();
    step();
    *elapsedMs = clock.nsecsElapsed() * 1e-6;
    return monitor.stop();
}

void spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void spinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TracingApplication app(argc, argv);
    benchClock().start();
    QTemporaryDir folder;
    const QString previousPath = writeHead(folder, QStringLiteral("head_t1.ply"), 60.0);
    const QString currentPath = writeHead(folder, QStringLiteral("head_t2.ply"), 63.0);

    reports::ModelCompareWorkspace compare(nullptr, QStringLiteral("bench"));
    const cr::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    compare.setHeadMeasures(measures);
    compare.resize(1600, 900);
    compare.show();
    QApplication::processEvents();

    StallMonitor monitor;
    app.ignored = monitor.timer();
    for (viewport::VtkOpenGLWidget* view : compare.findChildren<viewport::VtkOpenGLWidget*>())
        app.trace.watch(view);
    double loadMs = 0.0;
    const double loadStall = watched(
        monitor,
        [&]() {
            const double start = nowMs();
            compare.loadIntoPanel(0, currentPath);
            compare.loadIntoPanel(1, previousPath);
            // Until both views have drawn their scans at the size they settle at (the timeline
            // appears under them): the first frame of a loaded scan is part of its load.
            spinUntil([&]() { return app.trace.viewsDrawnSince(start); }, 120000);
            spinFor(300);
        },
        &loadMs);
    const bool measuringAfterLoad = compare.isMeasuring();
    double measureMs = 0.0;
    const double measureStall = watched(
        monitor,
        [&]() {
            spinUntil([&]() { return !compare.isMeasuring(); }, 600000);
            // What the measurements' arrival redraws (the timeline's cards and their status) is
            // drawn before the export starts: its dialogs wait for the user first.
            spinFor(1500);
        },
        &measureMs);
    const std::vector<StallMonitor::Gap> measureGaps = monitor.gaps();

    // The report's views of both scans, rendered in their panels as the export does.
    double viewsMs = 0.0;
    QMap<QString, QImage> views[2];
    const double viewsStall = watched(
        monitor,
        [&]() {
            for (int panel = 0; panel < 2; ++panel)
                views[panel] = compare.renderPanelViews(
                    panel, []() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
        },
        &viewsMs);
    const std::vector<StallMonitor::Gap> viewsGaps = monitor.gaps();
    // What the export hands the report once its dialogs are answered: both scans as shown.
    const auto inputOf = [&compare, &views](int panel) {
        const reports::ModelCompareWorkspace::LoadedScan& scan = compare.loadedScans()[static_cast<size_t>(panel)];
        cr::ScanInput input;
        input.mesh = scan.mesh;
        input.label = scan.label;
        input.scanDate = scan.scanDate;
        input.slices = compare.scanData().find(scan.scanId)->sliceRows;
        input.views = views[panel];
        return input;
    };
    cr::Demographics demographics;
    cr::ScanReportModel model;
    double modelMs = 0.0;
    // As the export makes it: on a worker, the GUI thread waiting in event-loop slices.
    const double modelStall = watched(
        monitor,
        [&]() {
            QFuture<cr::ScanReportModel> future =
                cr::startComparisonReportModel(measures, demographics, inputOf(1), inputOf(0));
            spinUntil([&future]() { return future.isFinished(); }, 600000);
            model = future.result();
        },
        &modelMs);
    const std::vector<StallMonitor::Gap> modelGaps = monitor.gaps();
    // What the GUI thread spends of that on copying both scans for the worker.
    QElapsedTimer copyClock;
    copyClock.start();
    for (int panel = 0; panel < 2; ++panel)
        mesh::copySharingCells(compare.loadedScans()[static_cast<size_t>(panel)].mesh);
    const double copyMs = copyClock.nsecsElapsed() * 1e-6;
    // And one redraw of both panels' views (software OpenGL here), which a change of both
    // panels costs. Marked modified first: a view whose scene did not change shows its last
    // frame again. The views take turns, one frame a turn of the event loop, so a view asked
    // in the turn another drew in draws on a later one: the loop runs until each has drawn,
    // and the frames are read from the trace. Otherwise the last view's frame would be drawn
    // in the PDFs' first turn and counted against them.
    const double redrawStart = nowMs();
    for (viewport::VtkOpenGLWidget* view : compare.findChildren<viewport::VtkOpenGLWidget*>()) {
        if (!view->isVisible())
            continue;
        view->renderWindow()->Modified();
        view->update();
    }
    spinUntil([&]() { return app.trace.viewsDrawnSince(redrawStart); }, 60000);
    double drawMs = 0.0;
    int drawnViews = 0;
    for (const TurnTrace::Frame& frame : app.trace.frames) {
        if (frame.startMs >= redrawStart) {
            drawMs += frame.ms;
            ++drawnViews;
        }
    }
    const double frameMs = drawnViews > 0 ? drawMs / drawnViews : 0.0;
    const QList<cr::ReportOutput> outputs =
        cr::reportOutputPaths(folder.filePath(QStringLiteral("comparison.pdf")), cr::currentLang());
    QString error;
    bool written = false;
    double pdfMs = 0.0;
    const double pdfStall = watched(
        monitor, [&]() { written = cr::writeCranialReportPdfs(model, outputs, &error); }, &pdfMs);
    const std::vector<StallMonitor::Gap> pdfGaps = monitor.gaps();
    if (!written)
        std::fprintf(stderr, "the PDFs were not written: %s\n", qPrintable(error));

    const auto points = [&compare](int panel) {
        const auto& mesh = compare.loadedScans()[static_cast<size_t>(panel)].mesh;
        return mesh ? static_cast<long long>(mesh->GetNumberOfPoints()) : 0LL;
    };
    std::printf("threads: GUI thread 1 (loading, the panels' views, copying the scans for the model, the PDF "
                "pages' layout); measurement and the report model on the global pool of %d threads (one job per "
                "scan, one for the model); PDF printing in Qt WebEngine's own processes\n",
                QThreadPool::globalInstance()->maxThreadCount());
    std::printf("two heads of %lld and %lld points; longest event-loop stall per phase (the goal is read beyond one "
                "frame, below):\n",
                points(0), points(1));
    std::printf("  load into the panels (read, align, first frame of each view): stall %.0f ms over %.0f ms; the "
                "measurement %s\n",
                loadStall, loadMs, measuringAfterLoad ? "still ran after it" : "had ended within it");
    std::printf("  background measurement of both scans: stall %.0f ms over %.0f ms\n", measureStall, measureMs);
    std::printf("  the report's five views of both scans: stall %.0f ms over %.0f ms\n", viewsStall, viewsMs);
    std::printf("  comparison report model: stall %.0f ms over %.0f ms\n", modelStall, modelMs);
    std::printf("  clinician's and parents' PDFs: stall %.0f ms over %.0f ms\n", pdfStall, pdfMs);
    std::printf("  of these, copying both scans for the model worker takes %.0f ms and one redraw of both views "
                "%.0f ms (%d frames) on the GUI thread\n",
                copyMs, drawMs, drawnViews);
    const double longest = std::max({measureStall, viewsStall, modelStall, pdfStall});
    std::printf("  export after its dialogs (measurement, views, model, PDFs): longest stall %.0f ms\n", longest);
    const double measureBeyond = stallBeyondOneFrame(measureStall, measureGaps, app.trace);
    const double viewsBeyond = stallBeyondOneFrame(viewsStall, viewsGaps, app.trace);
    const double modelBeyond = stallBeyondOneFrame(modelStall, modelGaps, app.trace);
    const double pdfBeyond = stallBeyondOneFrame(pdfStall, pdfGaps, app.trace);
    std::printf("  one software redraw of one panel's view %.0f ms; beyond the longest frame drawn in a turn, per "
                "phase (goal <= 100 ms): measurement %.0f, views %.0f, model %.0f, PDFs %.0f; longest %.0f ms\n",
                frameMs, measureBeyond, viewsBeyond, modelBeyond, pdfBeyond,
                std::max({measureBeyond, viewsBeyond, modelBeyond, pdfBeyond}));
    std::printf("  the turns over the goal per phase (frames, resizes, events of 5 ms or more):\n");
    printLongTurns("measurement", measureGaps, app.trace);
    printLongTurns("views", viewsGaps, app.trace);
    printLongTurns("model", modelGaps, app.trace);
    printLongTurns("PDFs", pdfGaps, app.trace);
    return written ? 0 : 1;
}
