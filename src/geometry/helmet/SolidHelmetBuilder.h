#pragma once

// The printable solid shell of a cranial helmet from its inner liner surface: the liner's
// trim line is flared outward, the liner is offset by a wall that grows from the trim line to
// the crown, the two skins are closed by a rim, and the solid is judged (parts, open and
// non-manifold edges, optional self-intersections, wall at the rim, the inner-volume gate
// against the head plus three weeks of growth). Pure geometry on the calling thread; the
// inputs are only read.

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::shell {

// Filled in full by the caller; lengths in millimetres.
struct SolidHelmetParams {
    double peakThicknessMm; // wall away from the trim line
    double trimThicknessMm; // wall at the trim line
    double gradientWidthMm; // distance over which the wall grows from trim to peak
    double targetMinWallMm; // minimum wall the checks demand
    double flareAngleDeg; // <= 0: no flare
    double flareLengthMm; // straight lip at full angle
    double flareBendMm; // bend leading into the lip
    double rimBulge; // negative: 0.55
    std::int32_t rimResolution; // below 2: 1
    std::int32_t rimMode; // 1: tapered rim, otherwise rounded
    double threeWeekGrowthCc; // negative: estimated from headCircumferenceCm
    double headCircumferenceCm; // 0: unavailable
    double referencePlaneOffsetMm; // beyond the highest trim-line point; <= 0 means 0
    bool checkSelfIntersections;
};

struct SolidHelmetResult {
    vtkSmartPointer<vtkPolyData> linerSurface; // cleaned, triangulated and (when flared) flared
    vtkSmartPointer<vtkPolyData> outerSurface; // offset skin
    vtkSmartPointer<vtkPolyData> solid; // closed shell
    double peakWallMm = 0.0;
    double trimWallMm = 0.0;
    double minWallMm = 0.0;
    double maxWallMm = 0.0;
    bool wallOk = false;
    double finalTrimWallMedianMm = -1.0;
    double finalTrimWallMinMm = -1.0;
    bool flareApplied = false;
    double flareAngleDeg = 0.0;
    double flareBandMm = 0.0;
    double flareRimOffsetMm = 0.0;
    double trimlinePerimeterMm = 0.0;
    std::int32_t boundaryLoopCount = 0;
    std::int32_t boundaryEdgeCount = -1;
    std::int32_t nonManifoldEdgeCount = -1;
    bool watertight = false;
    bool manifold = false;
    std::int32_t partCount = 0;
    std::int64_t selfIntersectionPairs = -1;
    bool volumeGateChecked = false;
    bool volumeGatePassed = false;
    double cavityVolumeCc = 0.0;
    double headVolumeCc = 0.0;
    double growthAllowanceCc = 0.0;
    bool growthEstimated = false;
    double requiredVolumeCc = 0.0;
    std::array<double, 3> referencePlaneOrigin{0.0, 0.0, 0.0};
    std::array<double, 3> referencePlaneNormal{0.0, 0.0, 0.0}; // unit, toward the dome
    bool valid = false; // watertight, manifold and no self-intersection found
    bool cancelled = false; // stopped by the cancel flag: nothing after the stage it stopped at
    std::vector<std::string> log; // Turkish diagnostic lines, in order
};

class SolidHelmetBuilder {
public:
    // headScan may be null (the volume gate then says so). Every failure is a log line; the
    // fields reached so far keep their values. cancel (may be null) is read between the stages
    // (flare, offset, rim, checks, volume gate): once set, the build stops there, not valid.
    // foamContact (may be null) is the head side of the foam that lines the shell, in the same
    // frame: the volume gate then measures the cavity inside it, the room the head has, rather
    // than inside the liner surface the shell is built on. Its openings other than its longest
    // border are closed for the measure, as the liner's are.
    static SolidHelmetResult build(vtkPolyData* innerLinerMesh, vtkPolyData* headScan, const SolidHelmetParams& params,
                                   const std::atomic<bool>* cancel = nullptr, vtkPolyData* foamContact = nullptr);
};

// Merges points within 1e-6 of the bounding-box diagonal and triangulates (strips become
// polygons, lines and vertices are dropped). Null for a null surface.
vtkSmartPointer<vtkPolyData> prepareLinerSurface(vtkPolyData* surface);

} // namespace fendral::tools::helmet::shell
