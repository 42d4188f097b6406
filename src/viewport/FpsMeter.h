#pragma once

#include <cstdint>

namespace fendral::viewport {

// Frames per second of the performance display: counts renders and, at each update
// (every 500 ms), turns the count since the last update into a rate. Updates less than
// 400 ms apart are skipped; an interval without renders keeps the previous rate.
class FpsMeter {
public:
    explicit FpsMeter(std::int64_t nowNs = 0)
        : lastUpdateNs_(nowNs)
    { }

    void countFrame() { ++frames_; }
    // Restarts counting at nowNs.
    void restart(std::int64_t nowNs);
    // True when the update was taken (the interval was long enough).
    bool update(std::int64_t nowNs);

    double fps() const { return fps_; }
    int pendingFrames() const { return frames_; }

private:
    int frames_ = 0;
    std::int64_t lastUpdateNs_ = 0;
    double fps_ = 60.0;
};

} // namespace fendral::viewport
