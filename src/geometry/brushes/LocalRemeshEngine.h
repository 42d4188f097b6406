#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class vtkIdList;
class vtkPolyData;
class vtkStaticPointLocator;
class vtkUnsignedCharArray;

namespace fendral::geometry::sculpt {
struct Brush;
} // namespace fendral::geometry::sculpt

namespace fendral::geometry::brushes {

// The changes of one remesh dab, to be applied by id to a surface that received every
// earlier diff of the same stroke (applyRemeshDiff). Removed triangles are rewritten as
// (v, v, v); colours travel as 4 bytes of which the first colorComponents are used.
struct RemeshDiff {
    struct VertexMove {
        std::int64_t id = -1;
        std::array<double, 3> position{};
    };
    struct TriangleRewrite {
        std::int64_t id = -1;
        std::array<std::int64_t, 3> vertices{};
    };
    struct CoverageAdd {
        std::int64_t id = -1;
        float value = 0.0f;
    };
    struct ColourChange {
        std::int64_t id = -1;
        std::array<std::uint8_t, 4> colour{};
    };

    std::vector<std::array<double, 3>> newPoints;
    std::vector<std::array<double, 3>> newNormals;
    std::vector<VertexMove> movedVertices;
    std::vector<TriangleRewrite> replacedTriangles;
    std::vector<std::array<std::int64_t, 3>> addedTriangles;
    std::vector<CoverageAdd> coverage;
    std::int32_t colorComponents = 0;
    std::vector<std::array<std::uint8_t, 4>> newColors;
    std::vector<ColourChange> colorChanges;

    void clear();
    // Normals and colours alone do not count.
    bool isEmpty() const;
};

// The working copy of a triangle surface during one remesh stroke. Ids are never renumbered
// during the stroke; removed triangles stay as dead entries.
struct LocalRemeshState {
    const geometry::sculpt::Brush* brush = nullptr;
    bool built = false;
    bool unsupported = false;
    bool topologyChanged = false;
    std::array<double, 3> lastDabCentre{};
    bool hasLastDab = false;
    std::vector<std::array<double, 3>> points;
    std::vector<float> coverage;
    double maxCoverage = 0.0;
    std::vector<std::uint8_t> colors;
    std::int32_t colorComponents = 0;
    bool colorIsActiveScalars = false;
    std::string colorArrayName;
    std::vector<std::array<std::int64_t, 3>> triangles;
    std::vector<std::uint8_t> triangleAlive;
    std::vector<std::vector<std::int32_t>> vertexTriangles;
    bool hasNormals = false;
    const vtkPolyData* sourcePolyData = nullptr;
    std::vector<std::int32_t> vertexStamp;
    std::int32_t dabStamp = 0;
    std::vector<std::int32_t> triangleStamp;
    std::int32_t patchStamp = 0;
    vtkSmartPointer<vtkStaticPointLocator> locator;
    vtkSmartPointer<vtkPolyData> locatorPoints;
    vtkSmartPointer<vtkIdList> queryIds;
    std::vector<std::int64_t> addedVertices;

    LocalRemeshState();
    ~LocalRemeshState();

    void reset(const geometry::sculpt::Brush* strokeBrush);
    void rebuild(vtkPolyData* polyData);
    // The compacted surface of the stroke (unused vertices dropped, normals and the
    // "localRemeshCoverage" and colour arrays carried); null unless a split or collapse
    // happened.
    vtkSmartPointer<vtkPolyData> buildResultMesh() const;
    void release(const geometry::sculpt::Brush* strokeBrush);
    std::array<double, 3> vertexNormal(std::int64_t vertex) const;
};

// The colour array of a surface: the active point scalars when they are unsigned chars with
// 3 or 4 components, else the first such point array, else null.
vtkUnsignedCharArray* findColorArray(vtkPolyData* polyData, bool* isActiveScalars);

constexpr double kDefaultTargetEdgeLength = 0.7;

// One remesh dab at a surface point: splits edges longer than 4/3 of their target and
// collapses edges shorter than 0.8 of it, the target blending from targetEdgeLength at the
// centre to the patch's mean edge length at the rim. The patch border never changes.
void localRemeshDab(LocalRemeshState& state, RemeshDiff& out, vtkPolyData* polyData,
                    const geometry::sculpt::Brush* brush, double targetEdgeLength, const double centre[3]);

// Applies a diff to the displayed surface in place (points, normals, colours, triangles and
// the "localRemeshCoverage" array when present).
void applyRemeshDiff(vtkPolyData* surface, const RemeshDiff& diff);

} // namespace fendral::geometry::brushes
