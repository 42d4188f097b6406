#pragma once

namespace fendral::geometry::toecap {

enum ToeShape : int { ToeShapeSquare = 0, ToeShapeRound = 1, ToeShapeAnatomic = 2 };

// The toe box as the toe cap page sets it, in millimetres. A dimension or edge radius of 0 (or
// less) asks for the automatic value.
struct ToeCapShapeParams {
    double clearanceMm = 3.0;
    double mtpAllowanceMm = 1.0;
    double mouthHeightMm = 0.0;
    double tipHeightMm = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double edgeRadiusMm = 0.0;
    int toeShape = ToeShapeSquare;
};

// The dimensions of the fitted toe box (all zero and not valid when there is none): mouth and
// tip height above the floor, length from the mouth to the front at the middle of the width,
// the width, the roof's front slope in degrees, and over the first metatarsal head the dorsum's
// and the roof's height above the floor. tooFarBack: the metatarsal points lie too far towards
// the heel for a toe box.
struct ToeCapBoxMetricsEvent {
    bool valid = false;
    double mouthHeightMm = 0.0;
    double tipHeightMm = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double frontSlopeDeg = 0.0;
    bool hasFirstMtp = false;
    double dorsumAtFirstMtpMm = 0.0;
    double roofAtFirstMtpMm = 0.0;
    bool tooFarBack = false;
};

} // namespace fendral::geometry::toecap
