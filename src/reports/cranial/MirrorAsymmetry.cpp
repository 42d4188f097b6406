/*
 * Measures how unequal a head contour is by casting paired rays, mirrored about x = 0, from one
 * point on the midline, keeping the pair that differs most; sideName turns its direction into
 * words.
 */
#include "reports/cranial/MirrorAsymmetry.h"

#include <cmath>

namespace fendral::reports::cranialreport::internal {

MirrorAsymmetry mirrorAsymmetry(const Contour2& contour)
{
    MirrorAsymmetry result;
    if (contour.size() < 8)
        return result;
    double meanY = 0.0;
    for (const QPointF& p : contour)
        meanY += p.y();
    meanY /= static_cast<double>(contour.size());
    double largest = 0.0;
    for (int i = 0; i < 180; ++i) {
        const double a = i * 2.0 * M_PI / 180.0;
        // Mirroring negates the cosine and keeps the sine: i = 15 gives 30 degrees and its mirror
        // 150.
        const double mirrored = M_PI - a;
        const double r1 = rayHitDistance(contour, 0.0, meanY, a);
        const double r2 = rayHitDistance(contour, 0.0, meanY, mirrored);
        if (r1 <= 0.0 || r2 <= 0.0)
            continue;
        result.valid = true;
        const double diff = r1 - r2;
        if (std::abs(diff) > largest) {
            largest = std::abs(diff);
            result.maxDiffMm = largest;
            // The shorter ray marks the flattened side: r1 = 70 and r2 = 74 give diff = -4, so a
            // is kept. With no difference at all the angle stays 0, and sideName names no side.
            result.angle = diff < 0.0 ? a : mirrored;
        }
    }
    if (!result.valid)
        return MirrorAsymmetry{};
    result.rightSide = std::cos(result.angle) > 0.0;
    result.frontSide = std::sin(result.angle) > 0.0;
    return result;
}

QString sideName(const MirrorAsymmetry& asymmetry, Lang lang)
{
    if (!asymmetry.valid || asymmetry.maxDiffMm < kSmallestFlatteningMm)
        return reportText(lang, "crg_side_none");
    return QStringLiteral("%1-%2").arg(reportText(lang, asymmetry.rightSide ? "crg_side_right" : "crg_side_left"),
                                       reportText(lang, asymmetry.frontSide ? "crg_side_front" : "crg_side_back"));
}

} // namespace fendral::reports::cranialreport::internal
