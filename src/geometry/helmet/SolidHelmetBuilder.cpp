#include "geometry/helmet/SolidHelmetBuilder.h"

#include "geometry/helmet/ShellSolidMeasures.h"
#include "geometry/helmet/TrimlineFlare.h"
#include "geometry/surface/CrossingRelaxation.h"
#include "geometry/volume/RimSolid.h"
#include "geometry/volume/VolumeBuilder.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/repair/MeshLoadService.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace fendral::tools::helmet::shell {

namespace {

constexpr double kSolidNoDistance = 1e30;
constexpr double kSolidTrimPointMm = 0.05;
constexpr double kSolidFoldNormalRadiusMm = 1.0;
constexpr int kSolidFoldRings = 12;
constexpr double kSolidFoldMoveMm = 1.0;

std::string solidNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// Distance field, trim and peak walls and gradient width of one build.
struct SolidWallProfile {
    std::shared_ptr<const SolidTrimlineField> field;
    double trimT = 0.0;
    double peakT = 0.0;
    double width = 0.001;

    double at(const double* p) const
    {
        const double d = field->distance(p);
        if (d >= kSolidNoDistance) {
            return peakT;
        }
        const double t = std::clamp(d / width, 0.0, 1.0);
        return trimT + (peakT - trimT) * (3.0 - 2.0 * t) * t * t;
    }
};

void measureSolidHelmetWalls(const geometry::volume::VolumeBuildOutput& skins, const SolidTrimlineField* field,
                             const SolidHelmetParams& params, SolidHelmetResult& result)
{
    vtkPolyData* base = skins.inner;
    vtkPolyData* offset = skins.outer;
    if (base->GetNumberOfPoints() != offset->GetNumberOfPoints()) {
        result.log.emplace_back("Ofset ızgaraları farklı topolojide; duvar ölçülemedi");
        return;
    }
    double minWall = 1e99;
    double maxWall = 0.0;
    double peakWall = 0.0;
    double farthest = -1.0;
    double trimSum = 0.0;
    std::int64_t trimCount = 0;
    for (vtkIdType j = 0; j < base->GetNumberOfPoints(); ++j) {
        double b[3];
        double o[3];
        base->GetPoint(j, b);
        offset->GetPoint(j, o);
        const double d =
            std::sqrt((o[0] - b[0]) * (o[0] - b[0]) + (o[1] - b[1]) * (o[1] - b[1]) + (o[2] - b[2]) * (o[2] - b[2]));
        minWall = std::min(minWall, d);
        maxWall = std::max(maxWall, d);
        if (field) {
            const double c = field->distance(b);
            if (c < kSolidTrimPointMm) {
                trimSum += d;
                ++trimCount;
            }
            if (c > farthest) {
                farthest = c;
                peakWall = d;
            }
        } else if (j == 0) {
            peakWall = d;
        }
    }
    result.minWallMm = minWall;
    result.maxWallMm = maxWall;
    result.peakWallMm = peakWall;
    result.trimWallMm = trimCount > 0 ? trimSum / static_cast<double>(trimCount) : minWall;
    result.wallOk = result.minWallMm + 0.1 >= params.targetMinWallMm;
    if (!result.wallOk) {
        result.log.push_back("Min duvar hedefin altında: " + solidNumber(result.minWallMm) + " mm < " +
                             solidNumber(params.targetMinWallMm) + " mm");
    }
}

void judgeSolidHelmetShell(const SolidHelmetParams& params, SolidHelmetResult& result)
{
    vtkPolyData* solid = result.solid;
    result.boundaryEdgeCount = countFeatureEdges(solid, FeatureEdgeKind::Boundary);
    result.nonManifoldEdgeCount = countFeatureEdges(solid, FeatureEdgeKind::NonManifold);
    result.watertight = result.boundaryEdgeCount == 0;
    result.manifold = result.nonManifoldEdgeCount == 0;
    result.partCount = 0;
    if (solid->GetNumberOfCells() > 0) {
        vtkNew<vtkPolyDataConnectivityFilter> regions;
        regions->SetInputData(solid);
        regions->SetExtractionModeToAllRegions();
        regions->Update();
        result.partCount = regions->GetNumberOfExtractedRegions();
    }
    if (result.partCount != 1) {
        result.log.push_back("Katı kabuk " + std::to_string(result.partCount) +
                             " bağlı parçadan oluşuyor (beklenen 1)");
    }
    if (!result.watertight) {
        result.log.push_back("Katı kabuk su geçirmez değil: " + std::to_string(result.boundaryEdgeCount) +
                             " sınır kenarı");
    }
    if (!result.manifold) {
        result.log.push_back("Katı kabuk manifold değil: " + std::to_string(result.nonManifoldEdgeCount) +
                             " non-manifold kenar");
    }
    bool intersecting = false;
    if (params.checkSelfIntersections) {
        const mesh::SelfIntersectionReport report = mesh::MeshLoadService().detectSelfIntersections(solid, {});
        result.selfIntersectionPairs = report.intersectingPairs;
        intersecting = report.hasIntersections;
        if (intersecting) {
            result.log.push_back("Katı kabukta self-intersection: " + std::to_string(report.intersectingPairs) +
                                 " üçgen çifti");
        }
    }
    result.valid = result.watertight && result.manifold && !intersecting;
}

// A surface with every border but its longest closed by fans: the room the head has, with the
// openings cut into the liner (vents, strap slots) closed and only its trim line left open, or
// the head scan with the small holes a scanner leaves closed and only its neck left open. The
// openings take nothing from the volume either measures, but left open they keep it from
// closing at the reference plane (a hole filter limited to a quarter of the trim line's radius
// left openings of the shell step's own layout open, so the check was never made on a shell
// with openings, nor on a scan with holes).
vtkSmartPointer<vtkPolyData> withOnlyLongestBorderOpen(vtkPolyData* skin)
{
    auto cavity = vtkSmartPointer<vtkPolyData>::New();
    cavity->DeepCopy(skin);
    const std::vector<mesh::geom::IdLoop> loops = mesh::geom::extractBoundaryLoops(cavity, true);
    std::size_t trim = loops.size();
    double longest = -1.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const double length = mesh::geom::polylineLength(cavity, loops[i].ids, loops[i].closed);
        if (loops[i].closed && length > longest) {
            longest = length;
            trim = i;
        }
    }
    vtkPoints* points = cavity->GetPoints();
    vtkCellArray* polys = cavity->GetPolys();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const mesh::geom::IdLoop& loop = loops[i];
        if (i == trim || !loop.closed || loop.ids.size() < 3) {
            continue;
        }
        double centre[3] = {0.0, 0.0, 0.0};
        for (const mesh::geom::PointId id : loop.ids) {
            double p[3];
            points->GetPoint(id, p);
            for (int k = 0; k < 3; ++k) {
                centre[k] += p[k] / static_cast<double>(loop.ids.size());
            }
        }
        const vtkIdType c = points->InsertNextPoint(centre);
        // Each boundary edge runs a -> b as its face has it; the cap's triangle runs b -> a.
        for (std::size_t k = 0; k < loop.ids.size(); ++k) {
            const vtkIdType a = loop.ids[k];
            const vtkIdType b = loop.ids[(k + 1) % loop.ids.size()];
            const vtkIdType triangle[3] = {b, a, c};
            polys->InsertNextCell(3, triangle);
        }
    }
    cavity->DeleteCells();
    cavity->Modified();
    return cavity;
}

// The cavity on the dome side of a plane just beyond the trim line must hold the head there
// plus three weeks of growth. The cavity is the room the head has: inside the foam where the
// helmet is lined (the foam takes its thickness from the shell's room), inside the shell's own
// inner skin otherwise.
void checkSolidHelmetVolumeGate(vtkPolyData* liner, vtkPolyData* innerSkin, vtkPolyData* foamContact,
                                vtkPolyData* headScan, const TrimlineLoop& loop, const SolidHelmetParams& params,
                                SolidHelmetResult& result)
{
    const std::string unchecked = "Hacim kapısı denetlenmedi: ";
    if (loop.ids.size() < 3) {
        result.log.push_back(unchecked + "trimline yok");
        return;
    }
    const TrimlinePoint o = loopCentroid(loop.points);
    const std::array<double, 3> s = surfaceCentroid(liner);
    std::array<double, 3> n{s[0] - o[0], s[1] - o[1], s[2] - o[2]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    n = length < 1e-12 ? std::array<double, 3>{0.0, 0.0, 0.0}
                       : std::array<double, 3>{n[0] / length, n[1] / length, n[2] / length};
    if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 0.5) {
        result.log.push_back(unchecked + "referans düzlemi belirlenemedi");
        return;
    }
    double h = -1e99;
    for (const TrimlinePoint& p : loop.points) {
        h = std::max(h, (p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]);
    }
    // The foam's rim lies on the head side of the shell's, and where the wall slopes in towards
    // the neck it lies higher; a head scan may stop at the neck above either. The plane lies
    // beyond all three, or the room or the head would not close at it.
    const bool lined = foamContact && foamContact->GetNumberOfCells() > 0;
    for (vtkPolyData* other : {lined ? foamContact : nullptr, headScan}) {
        if (!other || other->GetNumberOfCells() == 0) {
            continue;
        }
        for (const TrimlinePoint& p : extractTrimlineLoop(other).points) {
            h = std::max(h, (p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2]);
        }
    }
    if (params.referencePlaneOffsetMm > 0.0) {
        h += params.referencePlaneOffsetMm;
    }
    const std::array<double, 3> origin{o[0] + h * n[0], o[1] + h * n[1], o[2] + h * n[2]};
    result.referencePlaneOrigin = origin;
    result.referencePlaneNormal = n;

    const vtkSmartPointer<vtkPolyData> cavity = lined ? withOnlyLongestBorderOpen(foamContact)
                                                : result.boundaryLoopCount > 1
                                                    ? withOnlyLongestBorderOpen(innerSkin)
                                                    : vtkSmartPointer<vtkPolyData>(innerSkin);
    int open = 0;
    result.cavityVolumeCc = planeClosedVolumeCc(cavity, origin, n, open);
    if (open != 0 || result.cavityVolumeCc <= 0.0) {
        result.log.push_back(unchecked + "kavite referans düzlemde kapanmadı (" + std::to_string(open) +
                             " sınır kenarı)");
        return;
    }
    if (!headScan || headScan->GetNumberOfPoints() == 0) {
        result.log.push_back(unchecked + "kafa taraması yok");
        return;
    }
    result.headVolumeCc = planeClosedVolumeCc(withOnlyLongestBorderOpen(headScan), origin, n, open);
    if (open != 0 || result.headVolumeCc <= 0.0) {
        result.log.push_back(unchecked + "kafa taraması referans düzlemde kapanmadı (" + std::to_string(open) +
                             " sınır kenarı)");
        return;
    }
    double allowance = 0.0;
    if (params.threeWeekGrowthCc >= 0.0) {
        allowance = params.threeWeekGrowthCc;
        result.growthEstimated = false;
    } else if (params.headCircumferenceCm > 0.0) {
        // 21/30.4375 cm of circumference growth; volume grows with its cube.
        allowance = (21.0 / 30.4375 / params.headCircumferenceCm) * (result.headVolumeCc * 3.0);
        result.growthEstimated = true;
    } else {
        result.log.push_back(unchecked + "ΔV_3hafta verilmedi (threeWeekGrowthCc < 0, headCircumferenceCm = 0)");
        return;
    }
    result.growthAllowanceCc = allowance;
    result.requiredVolumeCc = result.headVolumeCc + allowance;
    result.volumeGateChecked = true;
    result.volumeGatePassed = result.cavityVolumeCc + 1e-6 >= result.requiredVolumeCc;
    if (!result.volumeGatePassed) {
        result.log.push_back("İç hacim kuralı ihlali: V_kask_iç " + solidNumber(result.cavityVolumeCc) +
                             " cc < V_kafa + ΔV_3hafta " + solidNumber(result.requiredVolumeCc) + " cc");
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> prepareLinerSurface(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(surface);
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    clean->PointMergingOn();
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOn();
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputConnection(clean->GetOutputPort());
    triangulate->PassLinesOff();
    triangulate->Update();
    auto liner = vtkSmartPointer<vtkPolyData>::New();
    liner->DeepCopy(triangulate->GetOutput());
    return liner;
}

SolidHelmetResult SolidHelmetBuilder::build(vtkPolyData* innerLinerMesh, vtkPolyData* headScan,
                                            const SolidHelmetParams& params, const std::atomic<bool>* cancel,
                                            vtkPolyData* foamContact)
{
    SolidHelmetResult result;
    const auto stopped = [cancel, &result]() {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            result.valid = false;
        }
        return result.cancelled;
    };
    if (!innerLinerMesh || innerLinerMesh->GetNumberOfPoints() == 0) {
        result.log.emplace_back("Boş innerLinerMesh");
        return result;
    }
    vtkSmartPointer<vtkPolyData> liner = prepareLinerSurface(innerLinerMesh);
    if (!liner || liner->GetNumberOfCells() == 0) {
        result.log.emplace_back("innerLinerMesh üçgen içermiyor");
        return result;
    }

    if (stopped()) {
        return result;
    }
    TrimlineLoop loop = extractTrimlineLoop(liner);
    result.trimlinePerimeterMm = loop.perimeterMm;
    result.boundaryLoopCount = loop.loopCount;
    const bool hasTrimline = loop.ids.size() >= 3;
    if (!hasTrimline) {
        result.log.emplace_back("Trimline döngüsü bulunamadı (kapalı ya da bozuk giriş): flare atlandı, kalınlık sabit "
                                "tepe değeri");
    }

    if (hasTrimline && params.flareAngleDeg > 0.0 && params.flareLengthMm + params.flareBendMm > 0.0) {
        const FlareResult flare = applyTrimlineFlare(
            liner, loop, FlareParams{params.flareAngleDeg, params.flareLengthMm, params.flareBendMm});
        if (flare.ok && flare.mesh) {
            liner = flare.mesh;
            result.flareApplied = true;
            result.flareAngleDeg = params.flareAngleDeg;
            result.flareBandMm = flare.flareBandMm;
            result.flareRimOffsetMm = flare.flareRimOffsetMm;
            for (std::size_t i = 0; i < loop.ids.size(); ++i) {
                liner->GetPoint(loop.ids[i], loop.points[i].data());
            }
        } else {
            result.log.push_back(flare.error.empty() ? std::string("Flare uygulanamadı") : flare.error);
        }
    }

    if (stopped()) {
        return result;
    }
    SolidWallProfile profile;
    if (hasTrimline) {
        const double radius = std::max(params.flareLengthMm + params.flareBendMm, params.gradientWidthMm) + 2.0;
        auto field = std::make_shared<const SolidTrimlineField>(loop.points, radius);
        if (field->polyline && field->polyline->GetNumberOfCells() > 0) {
            profile.field = field;
        }
    }
    profile.trimT = params.trimThicknessMm > 0.0 ? params.trimThicknessMm : 0.0;
    profile.peakT = params.peakThicknessMm > profile.trimT ? params.peakThicknessMm : profile.trimT;
    profile.width = params.gradientWidthMm > 0.001 ? params.gradientWidthMm : 0.001;

    geometry::volume::VolumeBuildInput input;
    input.surface = liner;
    input.thickness = profile.peakT;
    if (profile.field) {
        input.thicknessField = [profile](const double* p) { return profile.at(p); };
    }
    // Normals averaged over about the wall's reach: each point's own normal on a noisy liner,
    // and most where its triangles meet in a fan at a scanned crown, folds the outer skin
    // through itself.
    input.normals = geometry::volume::WallNormals::neighbourhood;
    input.cancel = cancel;
    const geometry::volume::VolumeBuildOutput skins = geometry::volume::VolumeBuilder::build(input);
    if (stopped()) {
        return result;
    }
    if (!skins.inner || !skins.outer || skins.inner->GetNumberOfPoints() == 0 ||
        skins.outer->GetNumberOfPoints() == 0) {
        result.log.emplace_back("Değişken kalınlık ofseti başarısız");
        return result;
    }
    result.linerSurface = liner;
    result.outerSurface = skins.outer;
    measureSolidHelmetWalls(skins, profile.field.get(), params, result);

    result.solid =
        geometry::volume::buildRimSolid(skins.inner, skins.outer, params.rimBulge >= 0.0 ? params.rimBulge : 0.55,
                                        params.rimResolution > 1 ? params.rimResolution : 1, params.rimMode == 1);
    if (!result.solid || result.solid->GetNumberOfPoints() == 0) {
        result.solid = nullptr;
        result.log.emplace_back("Kapalı katı kabuk üretilemedi");
        return result;
    }
    // Where the rim strip still crosses a skin's last rows (a few pairs on a scan-like head), those
    // points are relaxed across the surface, on normals averaged within less than the wall, and
    // the rest of the solid stays as built. The relaxation stays near them and moves no point by
    // more than a third of the thinnest wall: grown without bound it smoothed the ear pockets'
    // corners of a cropped shell tens of millimetres away and crossed them.
    geometry::surface::CrossingRelaxationParams relaxation;
    relaxation.normalRadiusMm = kSolidFoldNormalRadiusMm;
    relaxation.maxRegionRings = kSolidFoldRings;
    relaxation.maxMoveMm = kSolidFoldMoveMm;
    geometry::surface::relaxCrossingFolds(result.solid, relaxation, cancel);
    if (stopped()) {
        return result;
    }
    judgeSolidHelmetShell(params, result);
    if (stopped()) {
        return result;
    }

    if (result.watertight && result.manifold) {
        const TrimlineLoop baseLoop = extractTrimlineLoop(skins.inner);
        if (baseLoop.ids.size() >= 3) {
            const TrimlineWall wall = measureTrimlineWall(result.solid, skins.inner, skins.outer, baseLoop.ids);
            if (wall.medianMm > 0.0) {
                result.finalTrimWallMedianMm = wall.medianMm;
                result.finalTrimWallMinMm = wall.minMm;
                if (params.targetMinWallMm > wall.medianMm + 0.1) {
                    result.log.push_back(
                        "Trimline duvarı hedefin altında (nihai katıda ölçüldü): " + solidNumber(wall.medianMm) +
                        " mm < " + solidNumber(params.targetMinWallMm) + " mm");
                }
            }
        }
    }

    if (stopped()) {
        return result;
    }
    checkSolidHelmetVolumeGate(liner, skins.inner, foamContact, headScan, loop, params, result);
    stopped();
    return result;
}

} // namespace fendral::tools::helmet::shell
