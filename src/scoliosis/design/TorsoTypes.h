#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace fendral::scoliosis {

// The torso records the brace workflow passes around: the centre line, the landmark set
// and the curve analysis. Millimetres, +x the patient's right, +y anterior, +z up.
// Plain copyable values.

using BraceTorsoPoint = std::array<double, 3>;

struct BraceTorsoAxis {
    struct Sample {
        double z = 0.0;
        double x = 0.0;
        double y = 0.0;
        double extra = 0.0; // the sample's half-width or other per-height value
    };
    std::vector<Sample> samples; // sorted by height

    // Centre at a height: linear between neighbours, clamped to the ends; (0, 0) without
    // samples.
    void centerAt(double z, double& x, double& y) const;
    // A copy whose sample centres move by the (dx, dy) that fn gives for their heights.
    BraceTorsoAxis displaced(const std::function<void(double z, double& dx, double& dy)>& fn) const;
};

// Landmark index: 0 C7, 1 ASIS left, 2 ASIS right, 3 pubis, 4/5 axilla left/right,
// 6/7 iliac crest left/right, 8/9 trochanter left/right. The first three are required.
inline constexpr int kBraceTorsoLandmarkCount = 10;

struct BraceTorsoLandmarks {
    std::array<BraceTorsoPoint, kBraceTorsoLandmarkCount> points{};
    std::array<bool, kBraceTorsoLandmarkCount> placed{};
    std::vector<BraceTorsoPoint> thoracicLevels; // T1 first
    std::vector<BraceTorsoPoint> lumbarLevels; // L1 first
    BraceTorsoPoint sacrum{};
    std::vector<BraceTorsoPoint> referencePoints; // further points mapped with the set

    // The point of a vertebra level (0 C7, 1-12 T1-T12, 13-17 L1-L5, 18 S1), falling back
    // to the last listed level, C7 or the sacrum when the lists are short.
    static BraceTorsoPoint levelPoint(const BraceTorsoLandmarks& landmarks, int level);
};

struct BraceRegionCurve {
    double cobb = 0.0;
    std::int32_t upper = 0;
    std::int32_t lower = 0;
    std::int32_t apex = 0;
    bool convexRight = true;
    std::uint8_t source = 0; // 0 none, 1 surface, 2 radiograph
};

struct BraceCurveAnalysis {
    enum Region { ProximalThoracic = 0, MainThoracic = 1, ThoracolumbarLumbar = 2 };
    std::array<BraceRegionCurve, 3> curves{};
    double kyphosis = 0.0;
    double lordosis = 0.0;
    double coronalBalance = 0.0;
    double sagittalVerticalAxis = 0.0;
    double trunkRotation = 0.0; // ATR, degrees
    double ribHump = 0.0;
    std::uint8_t sagittalClass = 1; // 0 hypokyphotic, 1 normal, 2 hyperkyphotic
    std::uint8_t lenkeType = 0;
    std::uint8_t lumbarModifier = 0;
    std::uint8_t sagittalModifier = 1;
    std::uint8_t rigoClass = 0; // 0 A1 ... 8 E2
    bool dModifier = false;
    bool radiographUsed = false;

    const BraceRegionCurve& mainThoracic() const { return curves[MainThoracic]; }
    const BraceRegionCurve& lumbar() const { return curves[ThoracolumbarLumbar]; }
};

} // namespace fendral::scoliosis
