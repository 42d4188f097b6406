#pragma once

namespace fendral::viewport {

// Sticky snapping of a dragged value: near a multiple of the step the value jumps onto it
// and stays there until it has moved farther than the release tolerance. A release keeps
// the shown value continuous through an offset, which then fades by the drift factor times
// each raw change, so the display catches up with the cursor instead of jumping. The step
// just released (and the one a drag starts on) is not captured again until the value has
// left its capture tolerance. Not thread-safe; one instance per drag owner.
class MagneticSnap {
public:
    // Step 30, capture tolerance 1, release tolerance 2, drift factor 0.5.
    MagneticSnap();
    MagneticSnap(double step, double captureTolerance, double releaseTolerance, double driftFactor);

    // Starts a drag at a value: nothing captured, no offset, and the step multiple nearest
    // the value held back from capture (0 without a step).
    void reset(double startValue);
    // The displayed value for a raw value; the raw value itself when the step or the
    // capture tolerance is not positive.
    double apply(double rawValue);
    double startSnap() const { return startSnap_; }

private:
    double nearestStep(double value) const;

    double step_ = 30.0;
    double capture_ = 1.0;
    double release_ = 2.0;
    double drift_ = 0.5;
    double startSnap_ = 0.0;
    double offset_ = 0.0;
    double lastRaw_ = 0.0;
    bool captured_ = false;
    double capturedValue_ = 0.0;
    bool suppressed_ = false;
    double suppressedValue_ = 0.0;
};

} // namespace fendral::viewport
