#pragma once

#include "core/geometry/Vec3.h"
#include "mesh/geom/ConvexEnvelope.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::insoles {

// Pure geometry of the insole steps: the anatomical foot frame from three landmarks, the
// clinical foot measurements from the landmarks and from cross-sections of the scan, and
// the insole dimensions suggested from them. Free functions without state, no Qt, no bus;
// callable from any thread on meshes nobody writes meanwhile. Lengths mm, angles degrees.

// Slots of the foot landmarks: 0-2 are required (they define the frame), 3-8 optional.
enum InsolesLandmark : int {
    LandmarkHeel = 0,
    LandmarkFirstMetatarsal = 1,
    LandmarkFifthMetatarsal = 2,
    LandmarkHeelPosterior = 3,
    LandmarkNavicular = 4,
    LandmarkFifthStyloid = 5,
    LandmarkLongestToe = 6,
    LandmarkMedialMalleolus = 7,
    LandmarkLateralMalleolus = 8,
};
constexpr int kLandmarkCount = 9;

// 0 right, 1 left.
enum InsolesFootSide : int { FootRight = 0, FootLeft = 1 };

// The translation key of a landmark's name; null outside 0..8.
const char* landmarkNameKey(int landmark);

struct FootLandmark {
    core::Vec3 position{};
    bool present = false;
};
using FootLandmarkSet = std::array<FootLandmark, kLandmarkCount>;

struct FootFrame {
    core::Vec3 origin{}; // the heel landmark
    core::Vec3 forward{}; // heel towards the middle of the metatarsal heads, in the plantar plane
    core::Vec3 up{}; // plantar normal, into the foot
    core::Vec3 medial{}; // in the plantar plane, fifth towards first metatarsal head

    // True for a left foot: (up x forward) . medial <= 0.
    bool isMirrored() const;
    // x for a right foot, -x for a left one.
    double sideSign(double x) const;
    // (forward, medial, up) coordinates of a world point; the last is its height.
    core::Vec3 toFrame(const core::Vec3& p) const;
    core::Vec3 toWorld(double along, double across, double height) const;
};

// No frame when the three points are (nearly) collinear or the heel projects onto the
// middle of the metatarsal heads. `reference` (a direction) turns `up` towards itself.
std::optional<FootFrame> computeFootFrame(const core::Vec3& heel, const core::Vec3& firstMetatarsal,
                                          const core::Vec3& fifthMetatarsal,
                                          const std::optional<core::Vec3>& reference);

// The widths are read from the foot's outline, as a foot gauge reads them: the scan's points up
// to kOutlineHeightMm above the plantar plane seen from above. The metatarsal (ball) width is
// the outline's extent along the line through the two metatarsal heads (the landmarks lie
// inside the outline, so their distance is shorter; it stands in only without a scan), the
// heel width the widest 2 mm band across the foot from its back to a sixth of its length.
struct FootMeasurements {
    std::optional<double> footLength;
    bool footLengthEstimated = false;
    std::optional<double> metatarsalWidth;
    std::optional<double> heelWidth;
    // Where the two widths were read: world points on the plantar plane, for drawing.
    std::optional<std::array<core::Vec3, 2>> metatarsalWidthLine;
    std::optional<std::array<core::Vec3, 2>> heelWidthLine;
    std::optional<double> archHeight;
    std::optional<double> medialMalleolusHeight;
    std::optional<double> lateralMalleolusHeight;
    std::optional<double> medialMalleolusGirth;
    std::optional<double> lateralMalleolusGirth;
    std::optional<double> ankleGirth;
    std::optional<double> ankleGirthHeight;
};

struct InsoleDimensions {
    std::optional<double> metatarsalPadPosition;
    std::optional<double> heelCupWidth;
    std::optional<double> insoleLength;
};

using Point2 = std::array<double, 2>;

// The foot's outline is the scan seen from above up to this height over the plantar plane
// (the ball and the heel are widest below it, the malleoli lie above it).
constexpr double kOutlineHeightMm = 50.0;

// The scan in one foot frame, ready for horizontal sections: per point its height and plane
// coordinates, the polygons as fan triangles, and the triangles binned by the 1 mm height
// bands they span, so one section visits only the triangles crossing its height.
// Building costs one pass over points and polygons; a section costs the triangles near its
// height. Empty (no triangles) for a null mesh, one without points or without polygons.
class FootSlicer {
public:
    FootSlicer(vtkPolyData* mesh, const FootFrame& frame);

    const FootFrame& frame() const { return frame_; }
    bool empty() const { return triangles_.empty(); }
    double maxHeight() const { return maxHeight_; }

    // Crossing points of the triangle edges with the plane at that height (a vertex exactly
    // on it counts as above); two per crossed triangle, not joined into segments.
    std::vector<Point2> sectionPoints(double height) const;
    // The convex hull of the section's loop that contains the point (else the one with the
    // nearest vertex), counter-clockwise; empty below 6 section points or without a loop.
    std::vector<Point2> sectionHullAround(double height, const core::Vec3& point) const;
    // The narrowest hull perimeter around the point from start + 10 mm up in 2 mm steps, at
    // most to start + 160 and never closer than 5 mm to the highest point.
    void narrowestGirthAbove(const core::Vec3& point, double startHeight, FootMeasurements& out) const;

private:
    FootFrame frame_;
    std::vector<double> heights_;
    std::vector<Point2> plane_;
    std::vector<std::array<std::int64_t, 3>> triangles_;
    double maxHeight_;
    double minHeight_ = 0.0;
    std::vector<std::vector<std::int32_t>> bands_;
};

std::optional<double> sectionGirth(const FootSlicer& slicer, double height, const core::Vec3& point);
// The section hull at that height as world points (for drawing).
std::vector<core::Vec3> sectionPolyline3D(const FootSlicer& slicer, double height, const core::Vec3& point);

// Single-link clusters (8 mm), each keeping its points in input order; deterministic order.
std::vector<std::vector<Point2>> clusterPoints2D(const std::vector<Point2>& points);
// The convex hull of a section (mesh/geom/ConvexEnvelope.h): counter-clockwise, collinear
// points dropped; its length, the girth, is mesh::geom::tapeCircumference.
using mesh::geom::convexHull2D;

std::optional<core::Vec3> ankleCentre(const FootLandmarkSet& landmarks);

// `slicer` may be null: one is then built from the mesh when girths are needed. The mesh may
// be null: the scan-based values stay absent.
FootMeasurements computeFootMeasurements(const FootLandmarkSet& landmarks, const FootFrame& frame, vtkPolyData* mesh,
                                         const FootSlicer* slicer = nullptr);
InsoleDimensions deriveInsoleDimensions(const FootLandmarkSet& landmarks, const FootFrame& frame,
                                        const FootMeasurements& measurements);

} // namespace fendral::geometry::insoles
