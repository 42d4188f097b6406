#pragma once

// Sticky snapping of a dragged value: near a multiple of the step the value jumps onto it
// and stays there until the raw value has moved farther than the release tolerance.
// Drift: a release leaves the displayed value where it was held (raw + an offset of at most
// the release tolerance), and the offset then fades by the drift factor times each raw
// change, so the display catches up with the cursor instead of jumping. Not thread-safe;
// one instance per drag owner.
class MagneticSnap {
public:
    // Step 30, capture tolerance 1, release tolerance 2, drift factor 0.5.
    MagneticSnap();
    MagneticSnap(double step, double captureTolerance, double releaseTolerance, double driftFactor);

    // Starts a drag: forgets any capture and offset; the start snap is the step multiple
    // nearest the start value (0 without a step).
    void reset(double startValue);
    // The displayed value for a raw value; the raw value itself when the step or the
    // capture tolerance is not positive.
    double apply(double rawValue);
    double startSnap() const { return startSnap_; }

private:
    void bleedOffset(double rawValue);

    double step_ = 30.0;
    double capture_ = 1.0;
    double release_ = 2.0;
    double drift_ = 0.5;
    double startSnap_ = 0.0;
    double offset_ = 0.0;
    double lastRaw_ = 0.0;
    bool captured_ = false;
    double capturedValue_ = 0.0;
    bool startOfDrag_ = true;
    // The step just released is not captured again until the drifted value has left its
    // capture tolerance; the kept offset would otherwise pull it straight back.
    bool releasedGuard_ = false;
    double releasedValue_ = 0.0;
};
