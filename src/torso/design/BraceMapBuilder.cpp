/*
 * Unrolls the mould's untrimmed surface and the scan into two angle-by-height grids, then adds the
 * heights, apex levels and convex sides that are drawn with them. Both grids take their height
 * range from the mould surface, so their rows line up, while each is measured about its own axis.
 * The result starts invalid and is marked valid only at the end.
 */
#include "torso/design/BraceMapBuilder.h"

#include "torso/design/UnrolledTorso.h"

#include <vtkPolyData.h>

namespace fendral::scoliosis {

BraceMapDataPtr buildBraceMapData(const MouldResult& mould, vtkPolyData* scan, const TorsoAxis& scanAxis,
                                  const BraceDesign& design, const CurveAnalysis& analysis)
{
    auto map = std::make_shared<BraceMapData>();
    if (!mould.ok() || mould.fullSurface == nullptr || scan == nullptr)
        return map;
    double bounds[6];
    mould.fullSurface->GetBounds(bounds);
    // bounds[4] and bounds[5] are the lowest and highest z of the untrimmed surface.
    map->deviation = sampleUnrolledGrid(mould.fullSurface, mould.axis, kDeviationArray, kBraceMapColumns,
                                        kBraceMapRowHeight, bounds[4], bounds[5]);
    map->anatomy =
        sampleUnrolledGrid(scan, scanAxis, nullptr, kBraceMapColumns, kBraceMapRowHeight, bounds[4], bounds[5]);
    // Sampled at the row's middle, so with zMin = -100 row 0 is taken at -97.5.
    for (int i = 0; i < map->deviation.rows; ++i)
        map->rowRadius.push_back(mould.axis.radiusAt(map->deviation.zMin + (i + 0.5) * kBraceMapRowHeight));
    const TorsoLandmarks& l = mould.landmarks;
    for (int j = 0; j < kBraceMapLevelCount; ++j)
        map->levelHeights[std::size_t(j)] = TorsoLandmarks::levelPoint(l, j)[2];
    map->landmarkHeights = {l.axillaLeft[2],
                            l.axillaRight[2],
                            (l.asisLeft[2] + l.asisRight[2]) / 2.0,
                            l.pubis[2],
                            l.xiphoid[2],
                            l.crestLeft[2],
                            l.crestRight[2],
                            l.trochanterLeft[2],
                            l.trochanterRight[2],
                            (l.scapulaLeft[2] + l.scapulaRight[2]) / 2.0};
    map->baseTrim = baseTrimHeights(l, design.trim);
    map->thoracicApexLevel = analysis.mt.apex;
    map->lumbarApexLevel = analysis.tl.apex;
    map->thoracicConvexRight = analysis.mt.convexRight;
    map->lumbarConvexRight = analysis.tl.convexRight;
    // With no deviation row the heights are still filled in, but the map stays invalid.
    map->valid = map->deviation.rows >= 1;
    return map;
}

} // namespace fendral::scoliosis
