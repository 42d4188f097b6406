/*
 * Hands the shared heat map its array name, full opacity of 0.9 and colour function.
 */
#include "tools/overlays/LocalInflateHeatmapOverlay.h"

namespace fendral::tools::overlays {

LocalInflateHeatmapOverlay::LocalInflateHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localInflateHeight", 0.9, &inflateHeatColour}, parent)
{ }

} // namespace fendral::tools::overlays
