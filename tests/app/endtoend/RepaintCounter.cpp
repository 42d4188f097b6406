/*
 * Tallies a running Qt program's repaint activity and prints it as per-second rates at a fixed
 * interval. An event filter on the application counts update requests, paints and timer events
 * before they are delivered. The first paint seen for a 3D view also hooks its render window,
 * whose renders are then counted by a VTK callback. Both paths fill maps that the periodic report
 * prints and empties.
 */
#include "RepaintCounter.h"

#include "viewport/VtkOpenGLWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fendral::test {

namespace {

using Counts = std::map<std::string, long>;

class RepaintCounter : public QObject {
public:
    explicit RepaintCounter(int periodSeconds)
        : periodSeconds_(periodSeconds)
    {
        clock_.start();
        // This timer passes through the filter too: with a period of 5 it is counted as
        // "QObject/5000ms", because the class has no Q_OBJECT and so reports its base's name.
        auto* report = new QTimer(this);
        report->setInterval(periodSeconds * 1000);
        connect(report, &QTimer::timeout, this, &RepaintCounter::report);
        report->start();
        renderCounter_ = vtkSmartPointer<vtkCallbackCommand>::New();
        renderCounter_->SetClientData(this);
        renderCounter_->SetCallback([](vtkObject* caller, unsigned long, void* self, void*) {
            auto* counter = static_cast<RepaintCounter*>(self);
            // The name is found because observe() stores it before it attaches the callback.
            ++counter->renders_[counter->viewNames_[caller]];
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            ++updates_[watched->metaObject()->className()];
            break;
        case QEvent::Paint:
            ++paints_[watched->metaObject()->className()];
            if (auto* view = qobject_cast<viewport::VtkOpenGLWidget*>(watched)) {
                // Runs before the view handles the paint, so a render made during that first paint
                // is already counted.
                observe(view);
                ++viewPaints_[view->metaObject()->className()];
            }
            break;
        case QEvent::Timer: {
            auto* timer = qobject_cast<QTimer*>(watched);
            // Timers begun with startTimer() deliver to the object itself, which then counts under
            // its bare class name, without an interval.
            QObject* owner = timer && timer->parent() ? timer->parent() : watched;
            std::string key = owner->metaObject()->className();
            if (timer)
                key += "/" + std::to_string(timer->interval()) + "ms";
            ++timers_[key];
            break;
        }
        default:
            break;
        }
        // False lets the event go on to its receiver.
        return false;
    }

private:
    void observe(viewport::VtkOpenGLWidget* view)
    {
        vtkGenericOpenGLRenderWindow* window = view->renderWindow();
        // A second observer on the same window would count each render twice; a view without a
        // window yet is tried again at its next paint.
        if (!window || observed_.count(window))
            return;
        observed_.insert(window);
        viewNames_[window] = view->metaObject()->className();
        window->AddObserver(vtkCommand::StartEvent, renderCounter_);
    }

    // Counts of 30 for A and 10 for B over 5 s give "8.0 (A 6.0, B 2.0)". The total covers all
    // names, though at most six are listed; an empty map gives "0.0 ()".
    static std::string top(const Counts& counts, double seconds)
    {
        std::vector<std::pair<long, std::string>> sorted;
        long total = 0;
        for (const auto& [name, count] : counts) {
            sorted.emplace_back(count, name);
            total += count;
        }
        // Reverse iterators put the largest count first.
        std::sort(sorted.rbegin(), sorted.rend());
        std::ostringstream out;
        out.precision(1);
        out << std::fixed << double(total) / seconds << " (";
        for (std::size_t i = 0; i < sorted.size() && i < 6; ++i)
            out << (i ? ", " : "") << sorted[i].second << " " << double(sorted[i].first) / seconds;
        out << ")";
        return out.str();
    }

    void report()
    {
        const double seconds = periodSeconds_;
        std::cerr << "[repaints] at " << clock_.elapsed() / 1000 << " s, per second: updates " << top(updates_, seconds)
                  << "; paints " << top(paints_, seconds) << "; view paints " << top(viewPaints_, seconds)
                  << "; renders " << top(renders_, seconds) << "; timers " << top(timers_, seconds) << std::endl;
        // The observed windows and their names stay, as their observers remain attached.
        updates_.clear();
        paints_.clear();
        renders_.clear();
        viewPaints_.clear();
        timers_.clear();
    }

    int periodSeconds_;
    QElapsedTimer clock_;
    Counts updates_;
    Counts paints_;
    Counts renders_;
    Counts viewPaints_;
    Counts timers_;
    std::set<vtkObject*> observed_;
    std::map<vtkObject*, std::string> viewNames_;
    vtkSmartPointer<vtkCallbackCommand> renderCounter_;
};

} // namespace

void countRepaintsIfRequested()
{
    const char* period = std::getenv("FENDRAL_REPAINT_COUNTS");
    // Unset, non-numeric, zero or negative values all leave the counting off.
    const int seconds = period ? std::atoi(period) : 0;
    if (seconds <= 0 || !QCoreApplication::instance())
        return;
    // Never deleted: a render window that outlives the application still calls it.
    auto* counter = new RepaintCounter(seconds);
    QCoreApplication::instance()->installEventFilter(counter);
}

} // namespace fendral::test
