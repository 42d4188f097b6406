/*
 * Times each render between the window's start and end events and reports through the sink or the
 * Qt log. Execute does all the measuring: a start event stores a time, an end event closes the
 * frame, updates the running window's count and slowest frame, and may write two messages.
 */
#include "viewport/FrameTraceObserver.h"

#include <QtGlobal>

#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace fendral::viewport {

FrameTraceObserver* FrameTraceObserver::New()
{
    auto* observer = new FrameTraceObserver;
    // VTK expects this call from a New that creates the object with plain new.
    observer->InitializeObjectBase();
    return observer;
}

FrameTraceObserver::FrameTraceObserver()
{
    windowStartNs_ = now();
}

int FrameTraceObserver::parseThresholdMs(const char* text)
{
    if (!text || !*text) {
        return kDefaultThresholdMs;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 1000000: "25" gives 25, while "25ms", "0" and an
    // empty text give the default.
    if (end == text || *end != '\0' || value <= 0 || value > 1000000) {
        return kDefaultThresholdMs;
    }
    return int(value);
}

bool FrameTraceObserver::tracingRequested()
{
    const char* flag = std::getenv("FENDRAL_FRAME_TRACE");
    return flag && *flag;
}

FrameTraceObserver* FrameTraceObserver::attachIfRequested(vtkRenderWindow* window)
{
    if (!window || !tracingRequested()) {
        return nullptr;
    }
    auto* observer = FrameTraceObserver::New();
    observer->setThresholdMs(parseThresholdMs(std::getenv("FENDRAL_FRAME_TRACE_MS")));
    window->AddObserver(vtkCommand::StartEvent, observer);
    window->AddObserver(vtkCommand::EndEvent, observer);
    // Drops the creation reference; the window's two observer registrations hold the rest. The
    // returned pointer is therefore borrowed and valid only while they last.
    observer->Delete();
    return observer;
}

void FrameTraceObserver::setClock(ClockNs clock)
{
    clock_ = std::move(clock);
    // A new clock may count from another origin, so the old window start cannot be compared with
    // it.
    windowStartNs_ = now();
}

std::int64_t FrameTraceObserver::now() const
{
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameTraceObserver::emitMessage(const std::string& message) const
{
    if (sink_) {
        sink_(message);
    } else {
        qWarning("%s", message.c_str());
    }
}

void FrameTraceObserver::Execute(vtkObject*, unsigned long eventId, void*)
{
    if (eventId == vtkCommand::StartEvent) {
        frameStartNs_ = now();
        return;
    }
    if (eventId != vtkCommand::EndEvent) {
        return;
    }
    const std::int64_t end = now();
    ++renderCount_;
    const double frameMs = (end - frameStartNs_) / 1e6;
    slowestMs_ = std::max(slowestMs_, frameMs);
    char buffer[160];
    if (frameMs > thresholdMs_) {
        std::snprintf(buffer, sizeof buffer, "[FrameTrace] yavas kare: %.1f ms", frameMs);
        emitMessage(buffer);
    }
    const double windowMs = (end - windowStartNs_) / 1e6;
    // Checked only at a frame's end, so an idle view writes nothing and a window may exceed one
    // second: 30 renders in 1500 ms are reported as 20 per second.
    if (windowMs >= 1000.0) {
        std::snprintf(buffer, sizeof buffer,
                      "[FrameTrace] %.0f ms icinde %d render (%.0f render/sn), en yavas kare %.1f ms", windowMs,
                      renderCount_, renderCount_ * 1000.0 / windowMs, slowestMs_);
        emitMessage(buffer);
        windowStartNs_ = end;
        renderCount_ = 0;
        slowestMs_ = 0.0;
    }
}

} // namespace fendral::viewport
