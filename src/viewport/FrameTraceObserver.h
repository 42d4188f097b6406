#pragma once

#include <vtkCommand.h>

#include <cstdint>
#include <functional>
#include <string>

class vtkRenderWindow;

namespace fendral::viewport {

// Optional frame tracing of the 3D view, switched on by FENDRAL_FRAME_TRACE: observes the
// render window's start and end events, warns about every frame slower than the threshold
// (FENDRAL_FRAME_TRACE_MS, default 16 ms) and writes a summary once per second. Messages
// go to the Qt warning log. Runs inside VTK's render on the GUI thread.
class FrameTraceObserver : public vtkCommand {
public:
    using ClockNs = std::function<std::int64_t()>;
    using MessageSink = std::function<void(const std::string&)>;

    static constexpr int kDefaultThresholdMs = 16;

    static FrameTraceObserver* New();
    vtkTypeMacro(FrameTraceObserver, vtkCommand);

    // A base-10 integer above 0, else 16.
    static int parseThresholdMs(const char* text);
    static bool tracingRequested();
    // Observes the window's start and end events when tracing is requested; the window keeps
    // the observer alive. Returns the observer, or null when tracing is off.
    static FrameTraceObserver* attachIfRequested(vtkRenderWindow* window);

    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    void setThresholdMs(int thresholdMs) { thresholdMs_ = thresholdMs; }
    int thresholdMs() const { return thresholdMs_; }
    // For tests: a clock and a message sink of their own; the window start restarts now.
    void setClock(ClockNs clock);
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

protected:
    FrameTraceObserver();
    ~FrameTraceObserver() override = default;

private:
    std::int64_t now() const;
    void emitMessage(const std::string& message) const;

    int thresholdMs_ = kDefaultThresholdMs;
    std::int64_t frameStartNs_ = 0;
    std::int64_t windowStartNs_ = 0;
    int renderCount_ = 0;
    double slowestMs_ = 0.0;
    ClockNs clock_;
    MessageSink sink_;
};

} // namespace fendral::viewport
