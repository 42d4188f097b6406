/*
 * Bends the shell's edge outwards along chosen rim pieces and then smooths the result. Each
 * segment measures the points against the unmoved shell and records its proposal in a shared
 * accumulator; the shell copy moves only after the last segment, so overlapping segments do not
 * build on each other. Flared rims are then smoothed along their loops, and last the band between
 * rim and hinge is smoothed over the mesh. Segments name loops by their index in the list from
 * extractRimLoops, and the point ids of those loops must stay valid in the copy.
 */
#include "geometry/splint/RimFlare.h"

#include "geometry/splint/RimLoops.h"

#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace fendral::geometry::splint {

namespace {

constexpr double kRimFlarePi = 3.14159265358979323846;

// The displacement of every shell point by one segment, kept where it is the largest so far.
struct FlareAccumulator {
    // The winning displacement of each point, zero where no segment moves it.
    std::vector<RimVector> displacement;
    // Length of the stored displacement; zero also tells the final move to skip the point.
    std::vector<double> magnitude;
    // 1 at the rim falling to 0 at the hinge, the largest over the segments and tracked apart from
    // the displacement. It later serves as the weight in smoothFlareBand.
    std::vector<double> closeness;

    explicit FlareAccumulator(vtkIdType n)
        : displacement(static_cast<std::size_t>(n), RimVector{0.0, 0.0, 0.0})
        , magnitude(static_cast<std::size_t>(n), 0.0)
        , closeness(static_cast<std::size_t>(n), 0.0)
    { }
};

// False when the segment covers fewer than 2 rim vertices (nothing moved).
bool flareOneSegment(vtkPoints* points, const RimLoop& loop, const RimFrames& frames,
                     const splintFlare::FlareSegment& segment, double depth, double k, FlareAccumulator& acc)
{
    const auto m = static_cast<vtkIdType>(loop.points.size());
    const std::vector<bool> mask =
        segmentVertexMask(m, segment.startVertexInRing, segment.endVertexInRing, segment.arcShortWay);
    // The locator numbers its points by insertion, so seeds maps those numbers back to vertices of
    // the loop.
    std::vector<vtkIdType> seeds;
    auto seedPoints = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType i = 0; i < m; ++i) {
        if (mask[static_cast<std::size_t>(i)]) {
            seeds.push_back(i);
            seedPoints->InsertNextPoint(loop.points[i].data());
        }
    }
    if (seeds.size() < 2) {
        return false;
    }
    auto seedSet = vtkSmartPointer<vtkPolyData>::New();
    seedSet->SetPoints(seedPoints);
    auto locator = vtkSmartPointer<vtkKdTreePointLocator>::New();
    locator->SetDataSet(seedSet);
    locator->BuildLocator();
    // Blending up to four rim vertices keeps the direction from jumping where the nearest vertex
    // changes; a short segment has fewer to offer.
    const int K = static_cast<int>(std::min<std::size_t>(seeds.size(), 4));
    const double theta = std::clamp(segment.angleDeg, 0.0, 60.0) * kRimFlarePi / 180.0;
    const double sinT = std::sin(theta);
    const double oneMinusCos = 1.0 - std::cos(theta);
    auto found = vtkSmartPointer<vtkIdList>::New();
    const vtkIdType n = points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        locator->FindClosestNPoints(K, p, found);
        if (found->GetNumberOfIds() == 0) {
            continue;
        }
        double nearest = 0.0;
        RimVector normal{0.0, 0.0, 0.0};
        RimVector outward{0.0, 0.0, 0.0};
        double weightSum = 0.0;
        for (vtkIdType j = 0; j < found->GetNumberOfIds(); ++j) {
            const vtkIdType seed = seeds[static_cast<std::size_t>(found->GetId(j))];
            const RimVector& s = loop.points[seed];
            const double d2 =
                (p[0] - s[0]) * (p[0] - s[0]) + (p[1] - s[1]) * (p[1] - s[1]) + (p[2] - s[2]) * (p[2] - s[2]);
            // The locator returns neighbours nearest first, so the first one gives the distance to
            // the rim and settles whether the point lies in the band. The break leaves weightSum
            // at zero, and the check after the loop then skips the point.
            if (j == 0) {
                nearest = std::sqrt(d2);
                if (!(nearest < depth)) {
                    break;
                }
            }
            // Inverse squared distance. The small term avoids division by zero on a rim vertex and
            // gives that vertex a weight near 1e9, so it takes practically its own frame.
            const double w = 1.0 / (d2 + 1e-9);
            weightSum += w;
            for (int a = 0; a < 3; ++a) {
                normal[a] += w * frames.normals[seed][a];
                outward[a] += w * frames.outwards[seed][a];
            }
        }
        if (!(nearest < depth) || !(weightSum > 0.0)) {
            continue;
        }
        normal = unitRimVector(normal);
        outward = unitRimVector(outward);
        // Length of the arm from the hinge to the point: the full depth at the rim, nothing at the
        // hinge.
        const double lever = depth - nearest;
        const double t = lever / depth;
        // The falloff expects 0 at the rim, hence 1 - t. Halfway in, with k = 1, it gives 0.5.
        const double f = flareFalloff(1.0 - t, 0.0, 1.0, k);
        RimVector c;
        double size = 0.0;
        for (int a = 0; a < 3; ++a) {
            // End point of the arm after turning by theta, minus its start: up the normal by the
            // sine and back inwards by one minus the cosine. At the rim with depth 8 and 15
            // degrees that is about 2.07 up and 0.27 inwards; at distance 4, with arm 4 and
            // falloff 0.5, about 0.52 up.
            c[a] = (normal[a] * sinT - outward[a] * oneMinusCos) * f * lever;
            size += c[a] * c[a];
        }
        size = std::sqrt(size);
        const auto at = static_cast<std::size_t>(i);
        // Overlapping segments compete and are not summed, so two flares meeting at a point do not
        // double its height. On a tie the earlier segment stays.
        if (size > acc.magnitude[at]) {
            acc.displacement[at] = c;
            acc.magnitude[at] = size;
        }
        // Set for an angle of zero as well, so such a segment still has its band smoothed.
        if (t > acc.closeness[at]) {
            acc.closeness[at] = t;
        }
    }
    return true;
}

// Smooths the whole loop, also the stretches outside the flared segments. Positions are gathered
// in loop order because the smoothing takes list neighbours as rim neighbours.
void smoothFlaredRim(vtkPoints* points, const RimLoop& loop, int passes)
{
    std::vector<RimVector> rim;
    rim.reserve(loop.meshPointIds.size());
    for (const vtkIdType id : loop.meshPointIds) {
        double p[3];
        points->GetPoint(id, p);
        rim.push_back({p[0], p[1], p[2]});
    }
    smoothClosedVectors(rim, passes);
    for (std::size_t i = 0; i < rim.size(); ++i) {
        points->SetPoint(loop.meshPointIds[i], rim[i].data());
    }
}

} // namespace

// Walks the ring one vertex at a time and wraps at its end: with n = 10, 8 to 1 marks 8, 9, 0, 1
// forwards and 8 down to 1 backwards. Equal ends mark a single vertex, which flareOneSegment
// rejects as too few.
std::vector<bool> segmentVertexMask(vtkIdType n, vtkIdType start, vtkIdType end, bool forward)
{
    std::vector<bool> mask(static_cast<std::size_t>(std::max<vtkIdType>(n, 0)), false);
    if (n <= 0) {
        return mask;
    }
    if (start < 0 || end < 0 || start >= n || end >= n) {
        mask.assign(static_cast<std::size_t>(n), true);
        return mask;
    }
    // Adding n before the remainder keeps the backward step from 0 at n - 1; in C++ -1 % n is
    // negative.
    for (vtkIdType i = start;; i = forward ? (i + 1) % n : (i - 1 + n) % n) {
        mask[static_cast<std::size_t>(i)] = true;
        if (i == end) {
            break;
        }
    }
    return mask;
}

// Larger k keeps the flare strong further from the rim: at x = 0.5 between 0 and 1, k = 1 gives
// 0.5, k = 2 about 0.90 and k = 0.5 about 0.15. The quintic has zero slope at both ends, so with k
// = 1 the band joins the still shell without a crease.
double flareFalloff(double x, double lo, double hi, double k)
{
    if (x <= lo) {
        return 1.0;
    }
    if (x >= hi || std::abs(hi - lo) < 1e-9) {
        return 0.0;
    }
    double s = (x - lo) / (hi - lo);
    if (k != 1.0) {
        s = std::pow(s, k);
    }
    return 1.0 - s * s * s * (s * (6.0 * s - 15.0) + 10.0);
}

void smoothFlareBand(vtkPolyData* mesh, const std::vector<double>& weights, int passes)
{
    if (!mesh || passes <= 0 || mesh->GetNumberOfPoints() == 0) {
        return;
    }
    // GetPointCells below needs the links from points to cells.
    mesh->BuildLinks();
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> moving;
    std::vector<std::vector<vtkIdType>> neighbours;
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < n && static_cast<std::size_t>(i) < weights.size(); ++i) {
        const double w = weights[static_cast<std::size_t>(i)];
        // Weights close to 1 belong to the rim itself, which holds its flared place, and zero
        // weights lie outside the band. Both still count as neighbours and so anchor the points
        // that move.
        if (!(w > 0.0) || w >= 0.999) {
            continue;
        }
        // Neighbours share a cell with the point; the set drops those met through two cells, which
        // would otherwise weigh double. The lists are built once because the passes change
        // positions only.
        std::set<vtkIdType> around;
        mesh->GetPointCells(i, cells);
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            mesh->GetCellPoints(cells->GetId(c), cellPoints);
            for (vtkIdType j = 0; j < cellPoints->GetNumberOfIds(); ++j) {
                if (cellPoints->GetId(j) != i) {
                    around.insert(cellPoints->GetId(j));
                }
            }
        }
        moving.push_back(i);
        neighbours.emplace_back(around.begin(), around.end());
    }
    std::vector<RimVector> snapshot(static_cast<std::size_t>(n));
    for (int pass = 0; pass < passes; ++pass) {
        // Every pass reads from this snapshot, so the result does not depend on the order in which
        // points move.
        for (vtkIdType i = 0; i < n; ++i) {
            points->GetPoint(i, snapshot[static_cast<std::size_t>(i)].data());
        }
        for (std::size_t m = 0; m < moving.size(); ++m) {
            if (neighbours[m].empty()) {
                continue;
            }
            const vtkIdType i = moving[m];
            // With weight 0.5 a point covers 0.175 of the way to the mean of its neighbours in one
            // pass.
            const double alpha = std::clamp(0.35 * weights[static_cast<std::size_t>(i)], 0.0, 1.0);
            RimVector mean{0.0, 0.0, 0.0};
            for (const vtkIdType j : neighbours[m]) {
                for (int a = 0; a < 3; ++a) {
                    mean[a] += snapshot[static_cast<std::size_t>(j)][a];
                }
            }
            const RimVector& self = snapshot[static_cast<std::size_t>(i)];
            double moved[3];
            for (int a = 0; a < 3; ++a) {
                moved[a] = (1.0 - alpha) * self[a] + alpha * mean[a] / static_cast<double>(neighbours[m].size());
            }
            points->SetPoint(i, moved);
        }
    }
    points->Modified();
}

vtkSmartPointer<vtkPolyData> flareRimSegments(vtkPolyData* shell,
                                              const std::vector<splintFlare::FlareSegment>& segments,
                                              const splintFlare::GlobalFlareParams& params, double lengthScale)
{
    if (!shell || shell->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    // Tested before the rims are looked up, so a closed shell without segments is copied.
    // flareWholeRim relies on this for closed shells.
    if (segments.empty()) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(shell);
        return copy;
    }
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    if (loops.empty()) {
        return nullptr;
    }
    // Rim ids come from the input shell but are used on this result, which works because no points
    // are split or renumbered while normals are computed.
    vtkSmartPointer<vtkPolyData> withNormals = computeRimPointNormals(shell);
    if (!withNormals || !withNormals->GetPointData()->GetNormals()) {
        return nullptr;
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(withNormals);
    vtkPoints* points = out->GetPoints();
    vtkDataArray* normals = out->GetPointData()->GetNormals();
    if (!points || !normals) {
        return nullptr;
    }
    // computeRimFrames asks for the cells around each rim vertex and needs these links.
    out->BuildLinks();
    const double scale = lengthScale > 0.0 ? lengthScale : 1.0;
    const double k = std::clamp(params.falloffK, 0.5, 3.0);
    FlareAccumulator acc(out->GetNumberOfPoints());
    std::set<int> flaredLoops;
    std::map<int, RimFrames> frameCache;
    for (const splintFlare::FlareSegment& segment : segments) {
        if (segment.ringIndex < 0 || segment.ringIndex >= static_cast<int>(loops.size())) {
            continue;
        }
        const RimLoop& loop = loops[static_cast<std::size_t>(segment.ringIndex)];
        if (loop.points.size() <= 2) {
            continue;
        }
        // The clamp acts on millimetres before scaling: an offset of 25 with scale 0.1 becomes 20
        // and then a depth of 2.
        const double depth = std::clamp(segment.offsetMm, 3.0, 20.0) * scale;
        if (!(depth > 0.0)) {
            continue;
        }
        // Segments on one loop share its frames. Points have not moved yet, so the cached frames
        // fit later segments too.
        auto cached = frameCache.find(segment.ringIndex);
        if (cached == frameCache.end()) {
            cached = frameCache.emplace(segment.ringIndex, computeRimFrames(loop, out, normals)).first;
        }
        if (flareOneSegment(points, loop, cached->second, segment, depth, k, acc)) {
            flaredLoops.insert(segment.ringIndex);
        }
    }
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (acc.magnitude[at] > 0.0) {
            double p[3];
            points->GetPoint(i, p);
            for (int a = 0; a < 3; ++a) {
                p[a] += acc.displacement[at][a];
            }
            points->SetPoint(i, p);
        }
    }
    points->Modified();
    const int rimPasses = std::clamp(params.rimSmoothingPasses, 0, 8);
    if (rimPasses > 0) {
        // The set holds each loop once, so a rim with several segments gets its passes a single
        // time.
        for (const int index : flaredLoops) {
            smoothFlaredRim(points, loops[static_cast<std::size_t>(index)], rimPasses);
        }
        points->Modified();
    }
    // Comes last, so the band settles against the rim in its final position.
    smoothFlareBand(out, acc.closeness, std::clamp(params.smoothingPasses, 0, 6));
    out->Modified();
    return out;
}

vtkSmartPointer<vtkPolyData> flareWholeRim(vtkPolyData* shell, const splintFlare::SplintFlareParameters& params,
                                           double lengthScale)
{
    std::vector<splintFlare::FlareSegment> segments;
    const std::vector<RimLoop> loops = extractRimLoops(shell);
    // Start and end vertices keep the defaults of the record; segmentVertexMask marks the whole
    // loop when these lie outside it.
    for (std::size_t i = 0; i < loops.size(); ++i) {
        splintFlare::FlareSegment segment;
        segment.segmentId = static_cast<int>(i);
        segment.ringIndex = static_cast<int>(i);
        segment.angleDeg = params.angleDeg;
        segment.offsetMm = params.offsetMm;
        segment.colorR = 0.23;
        segment.colorG = 0.51;
        segment.colorB = 0.96;
        segments.push_back(segment);
    }
    return flareRimSegments(shell, segments, {params.falloffK, params.smoothingPasses, 3}, lengthScale);
}

} // namespace fendral::geometry::splint
