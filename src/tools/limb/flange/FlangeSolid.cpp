/*
 * Thickens a flange sheet into a solid and joins flange pieces to a shell mesh. The full build
 * starts from the preview sheet, offsets it to two faces, rounds the tip between them and
 * triangulates the result; each step relies on the same row-major layout and column count as the
 * one before. Where thickening fails, the sheet stays as the surface. Separately, neighbouring
 * runs are paired, a strip can span the gap between two of them, and the merge appends pieces to
 * the shell while flagging which cells are flange.
 */
#include "tools/limb/flange/FlangeSolid.h"

#include "mesh/FlangePart.h"
#include "tools/limb/flange/FlangeVectorMath.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::flange {

namespace pipeline {

namespace {

// Needs one normal per grid point and one half thickness per column, since neither is checked
// here. Both faces use the same normal with opposite signs, so with unit normals they lie exactly
// the full thickness apart.
void offsetGridPoints(const RunGeometry& geometry, const std::vector<Vec3>& normals,
                      const std::vector<double>& halfThickness, OffsetSides& sides)
{
    const int cols = geometry.cols;
    sides.backSide.resize(geometry.grid.size());
    sides.frontSide.resize(geometry.grid.size());
    for (int r = 0; r < geometry.rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * cols + c);
            const double h = halfThickness[static_cast<std::size_t>(c)];
            sides.backSide[k] = geometry.grid[k] - h * normals[k];
            sides.frontSide[k] = geometry.grid[k] + h * normals[k];
        }
    }
}

// How far the root of a flange reaches back from the rim along the shell, and how far its
// cross-section there keeps off the shell's surface on the outer side: inside the wall that
// the volume step builds outwards from that surface, so that the wall and the flange cross
// rather than touch and unite into one solid.
constexpr double kRootDepthMm = 2.0;
constexpr double kRootClearanceMm = 0.4;

// The root row of one face: its base row carried back into the shell and lifted off it, the
// same shift for both faces of a column. Empty without a base frame per column.
std::vector<Vec3> flangeRoot(const RunGeometry& geometry, const std::vector<Vec3>& face, const OffsetSides& sides)
{
    const auto cols = static_cast<std::size_t>(sides.cols);
    // An empty root makes the assembly stop at an open mesh, so a missing base frame costs the
    // closed solid but not the faces.
    if (geometry.baseInward.size() != cols || geometry.baseOutward.size() != cols || face.size() < cols ||
        sides.backSide.size() < cols || sides.frontSide.size() < cols) {
        return {};
    }
    std::vector<Vec3> root(cols);
    for (std::size_t c = 0; c < cols; ++c) {
        const Vec3& base = geometry.grid[c];
        const Vec3& outward = geometry.baseOutward[c];
        // The signed height of the lower face above the base point, measured along the shell's
        // outer normal. Which face is lower depends on how the sheet's normals point, hence both
        // are tested.
        const double lowest = std::min(dot(sides.backSide[c] - base, outward), dot(sides.frontSide[c] - base, outward));
        // Example: faces at heights -1.5 and +1.5 give a lowest of -1.5 and a lift of 1.9, which
        // puts them at 0.4 and 3.4. When neither face dips below the base, the lift is just the
        // clearance.
        const double lift = kRootClearanceMm + std::max(0.0, -lowest);
        root[c] = face[c] + kRootDepthMm * geometry.baseInward[c] + lift * outward;
    }
    return root;
}

} // namespace

// Takes each normal from the cross product of the differences along the row and the column,
// one-sided at the grid's edges. The cross product alone may point to either side; the stored grid
// normals, if wanted and complete, settle which one.
std::vector<Vec3> orientedGridNormals(const RunGeometry& geometry, bool useReference)
{
    const int rows = geometry.rows;
    const int cols = geometry.cols;
    const bool haveReference = useReference && geometry.gridNormals.size() == geometry.grid.size();
    std::vector<Vec3> normals(geometry.grid.size(), kUp);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * cols + c);
            const Vec3 du = geometry.at(r, std::min(c + 1, cols - 1)) - geometry.at(r, std::max(c - 1, 0));
            const Vec3 dv = geometry.at(std::min(r + 1, rows - 1), c) - geometry.at(std::max(r - 1, 0), c);
            const Vec3 reference = haveReference ? geometry.gridNormals[k] : Vec3{0.0, 0.0, 0.0};
            // A reference that is not finite or is nearly zero cannot decide a side, so the cross
            // product then keeps its own sign.
            const bool referenceUsable = haveReference && isFinite(reference) && norm(reference) > 1e-9;
            // Used where the cross product vanishes, for example where neighbouring grid points
            // coincide.
            const Vec3 fallback = haveReference && isFinite(reference) ? normalizedOr(reference, kUp, 1e-12) : kUp;
            Vec3 n = normalizedOr(cross(du, dv), fallback, 1e-12);
            if (referenceUsable && dot(n, reference) < 0.0) {
                n = -1.0 * n;
            }
            normals[k] = isFinite(n) ? n : fallback;
        }
    }
    return normals;
}

void boxSmoothNormals(std::vector<Vec3>& normals, int rows, int cols, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads only this copy. Smoothing in place would mix old and new normals and
        // make the result depend on the order of the loops.
        const std::vector<Vec3> previous = normals;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                Vec3 sum{0.0, 0.0, 0.0};
                // The 3 x 3 window is cropped at the edges, so a corner averages 4 normals and an
                // inner point 9. The sum needs no division because it is normalised afterwards; if
                // the normals cancel out, the old one is kept.
                for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr) {
                    for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cols - 1); ++cc) {
                        const Vec3& n = previous[static_cast<std::size_t>(rr * cols + cc)];
                        if (isFinite(n)) {
                            sum = sum + n;
                        }
                    }
                }
                const std::size_t k = static_cast<std::size_t>(r * cols + c);
                normals[k] = normalizedOr(sum, previous[k], 1e-12);
            }
        }
    }
}

// Returns empty sides with zero rows and columns when the grid is too small or its size disagrees
// with its dimensions. Callers test those counts.
OffsetSides buildOffsetSides(const RunGeometry& geometry, double thickness, const TaperedSetting& thicknessSetting,
                             int smoothingPasses, bool useReferenceNormals)
{
    OffsetSides sides;
    if (geometry.rows < 2 || geometry.cols < 2 ||
        geometry.grid.size() != static_cast<std::size_t>(geometry.rows * geometry.cols)) {
        return sides;
    }
    std::vector<Vec3> normals = orientedGridNormals(geometry, useReferenceNormals);
    // The number of passes is limited to 0 to 4.
    boxSmoothNormals(normals, geometry.rows, geometry.cols, smoothingPasses < 1 ? 0 : std::min(smoothingPasses, 4));
    std::vector<double> halfThickness(static_cast<std::size_t>(geometry.cols), std::max(thickness, 0.0) / 2.0);
    // A varying thickness needs a run parameter for each column; without them the constant applies
    // everywhere. With a constant of 3 and a fade weight of 0.5 the column's half thickness is
    // 0.75.
    if (thicknessSetting.varies() && geometry.columnParams.size() == static_cast<std::size_t>(geometry.cols)) {
        for (int c = 0; c < geometry.cols; ++c) {
            halfThickness[static_cast<std::size_t>(c)] =
                thicknessSetting.at(geometry.columnParams[static_cast<std::size_t>(c)]) / 2.0;
        }
    }
    sides.rows = geometry.rows;
    sides.cols = geometry.cols;
    offsetGridPoints(geometry, normals, halfThickness, sides);
    return sides;
}

TipCap buildTipCap(const std::vector<Vec3>& centres, const std::vector<Vec3>& backTips,
                   const std::vector<Vec3>& frontTips, const std::vector<Vec3>& outward,
                   const std::vector<double>& params, int capSegments, const TaperedSetting& thickness,
                   const TaperedSetting& chamfer)
{
    TipCap cap;
    const std::size_t cols = centres.size();
    if (cols < 2 || backTips.size() != cols || frontTips.size() != cols || outward.size() != cols) {
        return cap;
    }
    // At least two segments, so that there is always a row between the two face tips to give the
    // cap its bulge.
    const int segments = std::max(capSegments, 2);
    const bool perColumn = params.size() == cols;
    cap.rows = segments + 1;
    cap.cols = static_cast<int>(cols);
    cap.points.resize(static_cast<std::size_t>(cap.rows) * cols);
    for (std::size_t i = 0; i < cols; ++i) {
        const double width =
            thickness.varies() && perColumn ? thickness.at(params[i]) : std::max(thickness.constant, 0.0);
        const double reach = chamfer.varies() && perColumn ? chamfer.at(params[i]) : std::max(chamfer.constant, 0.0);
        // Where the thickness has faded to zero the tips coincide and the fallback direction is
        // taken. It has no effect on the points, as it is multiplied by a width of zero.
        const Vec3 across = normalizedOr(frontTips[i] - backTips[i], kUp);
        const Vec3 out = normalizedOr(outward[i], {1.0, 0.0, 0.0});
        for (int j = 0; j <= segments; ++j) {
            // Runs from -90 to +90 degrees and traces half an ellipse from back to front. With 4
            // segments, width 3 and reach 1, row 2 lies 1 beyond the centre, and row 3, at 45
            // degrees, lies 1.06 towards the front and 0.71 out.
            const double alpha = (static_cast<double>(j) / segments - 0.5) * kPi;
            cap.points[static_cast<std::size_t>(j) * cols + i] =
                centres[i] + (std::sin(alpha) * width / 2.0) * across + (std::cos(alpha) * reach) * out;
        }
        // The end rows are overwritten with the faces' own tip points. Computed values could
        // differ in the last digits, and points that are not identical would stay apart when the
        // merge joins coincident ones.
        cap.points[i] = backTips[i];
        cap.points[static_cast<std::size_t>(segments) * cols + i] = frontTips[i];
    }
    return cap;
}

vtkSmartPointer<vtkPolyData> assembleFlangeSolid(const RunGeometry& geometry, const OffsetSides& sides,
                                                 const TipCap& cap)
{
    const int cols = sides.cols;
    const std::vector<Vec3> backRoot = flangeRoot(geometry, sides.backSide, sides);
    const std::vector<Vec3> frontRoot = flangeRoot(geometry, sides.frontSide, sides);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // The order of these lists fixes the id ranges computed below; changing one without the other
    // would connect the wrong points. The cap's end rows repeat the face tips under new ids, so
    // those seams match by position, not by id.
    for (const auto* list : {&sides.backSide, &sides.frontSide, &cap.points, &backRoot, &frontRoot}) {
        for (const Vec3& p : *list) {
            points->InsertNextPoint(p.data());
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto triangle = [&polys](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType ids[3] = {a, b, c};
        polys->InsertNextCell(3, ids);
    };
    const vtkIdType frontStart = static_cast<vtkIdType>(sides.backSide.size());
    const vtkIdType capStart = frontStart + static_cast<vtkIdType>(sides.frontSide.size());
    const vtkIdType backRootStart = capStart + static_cast<vtkIdType>(cap.points.size());
    const vtkIdType frontRootStart = backRootStart + static_cast<vtkIdType>(backRoot.size());
    // A closed run gets one more cell that joins the last column to the first: 5 columns make 5
    // cells when closed and 4 when open. The modulo below wraps only in that extra cell.
    const int cellColumns = geometry.closed && cols >= 3 ? cols : cols - 1;
    // The cells between two rows of cols points starting at ids lower and upper.
    const auto addBand = [&](vtkIdType lower, vtkIdType upper, bool reversed) {
        // Both branches split a cell along the same diagonal and differ only in the direction of
        // winding.
        for (int c = 0; c < cellColumns; ++c) {
            const vtkIdType c0 = c;
            const vtkIdType c1 = (c + 1) % cols;
            if (reversed) {
                triangle(upper + c0, lower + c1, lower + c0);
                triangle(upper + c1, lower + c1, upper + c0);
            } else {
                triangle(lower + c0, lower + c1, upper + c0);
                triangle(upper + c0, lower + c1, upper + c1);
            }
        }
    };
    const auto addGrid = [&](vtkIdType start, int rows, bool reversed) {
        for (int r = 0; r + 1 < rows; ++r) {
            addBand(start + static_cast<vtkIdType>(r * cols), start + static_cast<vtkIdType>((r + 1) * cols), reversed);
        }
    };
    // The back face and the cap are wound opposite to the front face. Neighbouring bands then run
    // along their shared edge in opposite directions, which keeps the orientation the same all
    // round the solid.
    addGrid(0, sides.rows, true);
    addGrid(frontStart, sides.rows, false);
    const bool capped = cap.rows >= 2 && cap.cols == cols;
    if (capped) {
        addGrid(capStart, cap.rows, true);
    }
    // Without a root or a cap the faces cannot be closed, so what has been built so far is
    // returned as an open mesh.
    if (backRoot.empty() || !capped) {
        auto open = vtkSmartPointer<vtkPolyData>::New();
        open->SetPoints(points);
        open->SetPolys(polys);
        return open;
    }
    // The root: each face carried on into it, and its far edge closed across.
    addBand(backRootStart, 0, true);
    // These bands reuse the ids of the base rows, so the root shares its points with the faces.
    // The last band spans the two root rows.
    addBand(frontRootStart, frontStart, false);
    addBand(backRootStart, frontRootStart, false);
    if (!geometry.closed) {
        // An open run's end columns: its cross-section from the root over the tip, unless the
        // run fades out to a line there (the faces then meet already).
        const int tipRow = sides.rows - 1;
        for (const int c : {0, cols - 1}) {
            const auto back = [&](int r) { return static_cast<vtkIdType>(r * cols + c); };
            const auto front = [&](int r) { return frontStart + static_cast<vtkIdType>(r * cols + c); };
            // The widest gap over all rows decides, so an end with thickness in even one row still
            // gets closed.
            double width = 0.0;
            for (int r = 0; r < sides.rows; ++r) {
                width = std::max(width, norm(sides.frontSide[static_cast<std::size_t>(back(r))] -
                                             sides.backSide[static_cast<std::size_t>(back(r))]));
            }
            if (width < 1e-9) {
                continue;
            }
            // The two ends look in opposite directions along the run, so the first one swaps two
            // corners to keep the solid's orientation.
            const bool first = c == 0;
            const auto face = [&](vtkIdType a, vtkIdType b, vtkIdType d) {
                first ? triangle(a, d, b) : triangle(a, b, d);
            };
            const vtkIdType rootBack = backRootStart + c;
            const vtkIdType rootFront = frontRootStart + c;
            face(rootBack, back(0), rootFront);
            face(rootFront, back(0), front(0));
            for (int r = 0; r < tipRow; ++r) {
                face(back(r), back(r + 1), front(r));
                face(front(r), back(r + 1), front(r + 1));
            }
            const auto capAt = [&](int j) { return capStart + static_cast<vtkIdType>(j * cols + c); };
            // The cap's outline is closed by a fan from the back tip. The cap's first and last
            // rows are skipped as they repeat the face tips: 5 rows give the triangles (back, 1,
            // 2) and (back, 2, 3), and the line after the loop adds (back, 3, front).
            for (int j = 1; j + 1 < cap.rows - 1; ++j) {
                face(back(tipRow), capAt(j), capAt(j + 1));
            }
            face(back(tipRow), capAt(cap.rows - 2), front(tipRow));
        }
    }
    auto solid = vtkSmartPointer<vtkPolyData>::New();
    solid->SetPoints(points);
    solid->SetPolys(polys);
    return solid;
}

vtkSmartPointer<vtkPolyData> buildJunctionStrip(const RunGeometry& a, const RunGeometry& b)
{
    // Rows are joined one to one, so both runs must have the same number of them.
    if (a.rows < 2 || a.cols < 2 || b.rows < 2 || b.cols < 2 || a.rows != b.rows) {
        return nullptr;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    // Points alternate between the last column of the first run and the first column of the
    // second. Row r has ids 2r and 2r + 1, so the first cell becomes (0, 1, 2) and (2, 1, 3). The
    // strip is a single layer between the two mid-surface grids.
    for (int r = 0; r < a.rows; ++r) {
        points->InsertNextPoint(a.at(r, a.cols - 1).data());
        points->InsertNextPoint(b.at(r, 0).data());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType r = 0; r + 1 < a.rows; ++r) {
        const vtkIdType first[3] = {2 * r, 2 * r + 1, 2 * r + 2};
        const vtkIdType second[3] = {2 * r + 2, 2 * r + 1, 2 * r + 3};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    return strip;
}

RunGeometry FlangePipeline::buildFull(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
                                      const workspace::FlangeProfileConfig& config, const FlangeProfileFields& fields,
                                      bool closed)
{
    RunGeometry geometry = buildPreview(points, normals, config, fields, closed);
    if (geometry.rows <= 1 || geometry.cols <= 1) {
        return geometry;
    }
    // The same thickness setting goes to the offset and to the cap, so the cap's width follows the
    // faces at every column, fades included.
    const TaperedSetting thickness = taperedSetting(config.wallThicknessMm, fields.wallThickness, fields, closed);
    geometry.sides = buildOffsetSides(geometry, config.wallThicknessMm, thickness, 1, true);
    // The surface is still the preview sheet at this point, and the caller receives that.
    if (geometry.sides.rows < 2 || geometry.sides.cols < 2) {
        return geometry;
    }
    const TaperedSetting chamfer = taperedSetting(config.filletRadiusMm, fields.chamferRadius, fields, closed);
    const int cols = geometry.cols;
    // Index of the first tip point: 10 rows of 50 columns put it at 450, and the tip row runs from
    // there to the end of the grid.
    const std::size_t tipRow = static_cast<std::size_t>(geometry.rows - 1) * static_cast<std::size_t>(cols);
    const auto tipOf = [&](const std::vector<Vec3>& grid) {
        return std::vector<Vec3>(grid.begin() + static_cast<std::ptrdiff_t>(tipRow), grid.end());
    };
    geometry.cap = buildTipCap(tipOf(geometry.grid), tipOf(geometry.sides.backSide), tipOf(geometry.sides.frontSide),
                               geometry.tipDirections, geometry.columnParams, config.shellDetail, thickness, chamfer);
    geometry.surface = assembleFlangeSolid(geometry, geometry.sides, geometry.cap);
    return geometry;
}

} // namespace pipeline

// The order within a pair matters to a strip built from it: the end of the first run meets the
// start of the second. Runs must be listed in order along the rim, and the pointers must not be
// null.
std::vector<std::pair<std::size_t, std::size_t>> junctionPairs(const std::vector<const RunExtraction*>& runs)
{
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    const auto joins = [](const RunExtraction& a, const RunExtraction& b) {
        return !a.transition && !b.transition && (a.fillTransition || b.fillTransition);
    };
    for (std::size_t k = 1; k < runs.size(); ++k) {
        if (joins(*runs[k - 1], *runs[k])) {
            pairs.emplace_back(k - 1, k);
        }
    }
    // The last run joins the first only if it does not fade out at its end. Three runs that all
    // join give (0, 1), (1, 2) and (2, 0); a single run is never paired with itself.
    if (runs.size() >= 2 && !runs.back()->taperEnd && joins(*runs.back(), *runs.front())) {
        pairs.emplace_back(runs.size() - 1, 0);
    }
    return pairs;
}

// Null pieces are skipped, and a null shell gives a mesh of the pieces alone, without colours.
// Colours are kept only if the shell's active point scalars are three-component unsigned chars.
vtkSmartPointer<vtkPolyData> mergeFlangeIntoShell(vtkPolyData* shell,
                                                  const std::vector<vtkSmartPointer<vtkPolyData>>& pieces)
{
    auto colours = vtkUnsignedCharArray::SafeDownCast(shell ? shell->GetPointData()->GetScalars() : nullptr);
    const bool colourMode = colours && colours->GetNumberOfComponents() == 3;
    unsigned char pieceColour[3] = {220, 220, 220};
    // Pieces take the shell's mean colour, cut down to whole numbers, so a mean of 200.7 becomes
    // 200. Colours painted on a piece itself are not read.
    if (colourMode && colours->GetNumberOfTuples() > 0) {
        for (int channel = 0; channel < 3; ++channel) {
            double sum = 0.0;
            for (vtkIdType i = 0; i < colours->GetNumberOfTuples(); ++i) {
                sum += colours->GetValue(i * 3 + channel);
            }
            const double mean = sum / static_cast<double>(colours->GetNumberOfTuples());
            pieceColour[channel] = static_cast<unsigned char>(std::clamp(static_cast<int>(mean), 0, 255));
        }
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto mergedColours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    mergedColours->SetName("Colors");
    mergedColours->SetNumberOfComponents(3);
    // A flange merged earlier keeps its flags; the shell's own cells are flagged 0.
    auto shellFlags =
        vtkUnsignedCharArray::SafeDownCast(shell ? shell->GetCellData()->GetArray(mesh::kFlangePartArray) : nullptr);
    auto flags = vtkSmartPointer<vtkUnsignedCharArray>::New();
    flags->SetName(mesh::kFlangePartArray);
    flags->SetNumberOfComponents(1);
    auto cell = vtkSmartPointer<vtkIdList>::New();
    const auto append = [&](vtkPolyData* part, bool isShell) {
        if (!part || !part->GetPoints()) {
            return;
        }
        // Ids of a part are shifted by the points already added: after a shell of 1000 points,
        // point 5 of the first piece becomes 1005.
        const vtkIdType offset = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
            points->InsertNextPoint(part->GetPoint(i));
            if (colourMode) {
                if (isShell && i < colours->GetNumberOfTuples()) {
                    mergedColours->InsertNextTypedTuple(colours->GetPointer(i * 3));
                } else {
                    mergedColours->InsertNextTypedTuple(pieceColour);
                }
            }
        }
        vtkCellArray* partPolys = part->GetPolys();
        if (!partPolys) {
            return;
        }
        partPolys->InitTraversal();
        vtkIdType polyIndex = 0;
        // Cell data in a polydata counts vertices and lines before polygons. With 2 vertex cells
        // and 3 lines the first polygon's flag is at index 5; starting at 0 would read the wrong
        // flags. Only polygons are copied to the merged mesh.
        const vtkIdType leadingCells = part->GetNumberOfVerts() + part->GetNumberOfLines();
        while (partPolys->GetNextCell(cell)) {
            unsigned char flag = isShell ? 0 : 1;
            const vtkIdType cellId = leadingCells + polyIndex++;
            if (isShell && shellFlags && cellId < shellFlags->GetNumberOfTuples()) {
                flag = shellFlags->GetValue(cellId);
            }
            flags->InsertNextValue(flag);
            polys->InsertNextCell(cell->GetNumberOfIds());
            for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k) {
                polys->InsertCellPoint(cell->GetId(k) + offset);
            }
        }
    };
    append(shell, true);
    for (const auto& piece : pieces) {
        append(piece, false);
    }
    auto combined = vtkSmartPointer<vtkPolyData>::New();
    combined->SetPoints(points);
    combined->SetPolys(polys);
    combined->GetCellData()->AddArray(flags);
    if (colourMode) {
        combined->GetPointData()->SetScalars(mergedColours);
    }
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(combined);
    // Joins points at the same position, such as the doubled rows where the cap meets the faces.
    clean->PointMergingOn();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    // Merging can collapse a triangle to an edge, which the cleaning filter turns into a line by
    // default; such lines are dropped here.
    triangles->PassLinesOff();
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(triangles->GetOutputPort());
    useConsistentPointNormals(*normals);
    normals->Update();
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    // The copy gives the caller a mesh that shares no data with the filters.
    merged->DeepCopy(normals->GetOutput());
    return merged;
}

} // namespace fendral::tools::flange
