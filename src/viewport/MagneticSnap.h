#pragma once

// Sticky snapping of a dragged value: near a multiple of the step the value jumps onto it
// and stays there until the raw value has moved farther than the release tolerance.
class MagneticSnap {
public:
    MagneticSnap(double step, double captureTolerance, double releaseTolerance);

    // Starts a drag: forgets any capture; the start snap is the step multiple nearest the
    // start value (0 without a step).
    void reset(double startValue);
    double apply(double rawValue);
    double startSnap() const { return startSnap_; }

private:
    double step_;
    double capture_;
    double release_;
    double startSnap_ = 0.0;
    bool captured_ = false;
    double capturedValue_ = 0.0;
};
