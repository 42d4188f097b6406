#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/MouldJob.h"

#include <array>
#include <cstdint>
#include <vector>

class vtkAbstractCellLocator;
class vtkPolyData;

namespace fendral::scoliosis {

// Where the strap slots beside the opening and the ventilation holes or slots go on the
// trimmed brace surface; pads, trim and opening edges, strap slots and the text area stay
// solid. Pure. Costs one cell locator over the surface plus one ray per candidate.

struct BraceFeature {
    std::uint8_t kind = 1; // 0 round hole (never laid out here), 1 hexagonal hole, 2 slot
    std::array<double, 3> centre{};
    std::array<double, 3> normal{}; // outward unit normal of the triangle hit
    std::array<double, 3> up{}; // +Z projected onto the surface plane
    double halfLength = 0.0; // along up
    double halfWidth = 0.0;
    bool strap = false;
};

inline constexpr int kMaxVentilationHoles = 1500;

struct BraceFeatureLayout {
    std::vector<BraceFeature> features; // strap slots first, then the holes row by row
    int holeCount = 0;
    int slotCount = 0;
    double openArea = 0.0; // mm^2 of the ventilation features
};

// Strap heights: pelvic (mean ASIS + 10), thoracic apex, lumbar apex, below the axillae and
// 40 under them; the first count (0..5), ascending, at least 45 apart, plus the offsets.
std::vector<double> strapLevels(const TorsoLandmarks& landmarks, const CurveAnalysis& analysis,
                                const BraceStraps& straps);

// The strap heights on the brace as its slots are cut: strapLevels, each moved where its slots
// beside the opening would leave the trimmed band (half the slot length plus 6 mm inside it) to
// the nearest height inside, still at least 45 apart, or spread evenly over the band where it is
// too short for that. As strapLevels without an opening or where no height fits. Linear in the
// band's height in mm.
std::vector<double> strapLevelsOnBrace(const MouldResult& mould, const CurveAnalysis& analysis,
                                       const BraceDesign& design);

BraceFeature makeBraceFeature(std::uint8_t kind, const Vec3& centre, const Vec3& normal, double halfLength,
                              double halfWidth, bool strap);

// A horizontal ray from the axis centre at the height, three section radii long; the first
// hit and the outward unit normal of the hit triangle. False when nothing is hit.
bool probeTorsoSurface(vtkAbstractCellLocator* locator, vtkPolyData* surface, const TorsoAxis& axis, double angleDeg,
                       double height, Vec3& hit, Vec3& normal);

// The angle moved just out of the opening when a feature of that half width would overlap it.
double angleClearOfOpening(double angleDeg, double halfWidth, double radius, const BraceOpening& opening);

// Empty for a missing surface, a surface without cells or a mould axis without samples.
BraceFeatureLayout layoutBraceFeatures(vtkPolyData* trimmedSurface, const MouldResult& mould,
                                       const CurveAnalysis& analysis, const BraceDesign& design);

} // namespace fendral::scoliosis
