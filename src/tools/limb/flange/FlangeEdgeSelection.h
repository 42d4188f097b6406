#pragma once

#include "ui/BendingCurve.h"
#include "workspace/piechart/EdgeRegion.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class vtkDataArray;
class vtkPolyData;
class vtkPolyDataNormals;

namespace fendral::tools::flange {

// Angles here are degrees in the XY plane seen from +Z: 0 points to +Y and angles grow
// towards +X (clockwise), as on the flange page's pie chart.

using Vec3 = std::array<double, 3>;

// Finds the open boundary loop a flange grows on: the top-most one, or, with regions, the
// one nearest a point above the model pushed towards the first region. Costs one boundary
// extraction and one point locator over the mesh. Reads the mesh only; GUI thread or any
// single thread.
class FlangeEdgeSelector {
public:
    vtkSmartPointer<vtkPolyData> mesh;
    // Only the first region steers the search.
    std::vector<workspace::EdgeRegion> regions;
    // The chosen loop in order, first id not repeated: empty or at least 3 ids.
    std::vector<vtkIdType> loopPointIds;
    // Empty, or one map from polar angle about the loop's centre to point id.
    std::vector<std::map<double, vtkIdType>> angleMaps;

    void selectLoop();
    // The point the chosen loop must be nearest to.
    Vec3 referencePoint() const;
    void buildAngleMap();
    void clearSelection();
};

// One stretch of the loop that shares one region's settings, or a blended transition
// across a gap between regions.
struct RunExtraction {
    // Index into the region list; -1 for no region and for transitions.
    int regionIndex = -1;
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    std::array<std::uint8_t, 3> color{{80, 160, 255}};
    // The run is the whole loop, without start or end.
    bool closedLoop = false;
    bool transition = false;
    double flareAngle = 30.0;
    double curveAngle = 0.0;
    double extensionLength = 6.0;
    double wallThickness = 1.2;
    double chamferRadius = 0.6;
    // Transitions only: flare, curve, extension, thickness and chamfer over t in [0, 1].
    std::array<std::function<double(double)>, 5> fields;
    ui::BendingCurve bendingCurve;
    bool taperStart = true;
    bool taperEnd = true;
    // A junction sheet joins this run to its neighbour.
    bool fillTransition = false;
};

// Whether region contains the angle (degrees, any value); a span of 360 or more contains all.
bool regionContains(const workspace::EdgeRegion& region, double angleDeg);

// Point normals only, unsplit, consistent and auto-oriented: how every flange surface gets
// its normals.
void useConsistentPointNormals(vtkPolyDataNormals& filter);

// Per-point normals of the mesh (consistent, auto-oriented), as extractRuns reads them.
// Null for a mesh without points. Costs one normal computation over the whole mesh.
vtkSmartPointer<vtkDataArray> flangeSurfaceNormals(vtkPolyData* mesh);

// Cuts the loop into runs by region, with transitions across the gaps and taper flags at
// open ends. The loop is walked so that the mesh lies behind it (the side opposite to
// normal x tangent), which lets the flange leave the shell outwards. pointNormals may be
// given (from flangeSurfaceNormals of the same mesh) to spare recomputing them. Empty
// without points, with fewer than 3 loop ids, or with regions but no angle map.
std::vector<RunExtraction> extractRuns(vtkPolyData* mesh, const std::vector<vtkIdType>& loopPointIds,
                                       const std::vector<std::map<double, vtkIdType>>& angleMaps,
                                       const std::vector<workspace::EdgeRegion>& regions,
                                       vtkDataArray* pointNormals = nullptr);

} // namespace fendral::tools::flange
