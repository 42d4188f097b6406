/*
 * Sets up the shared heat map for smoothing displacement, with 0.55 as full opacity.
 */
#include "tools/overlays/LocalSmoothHeatmapOverlay.h"

namespace fendral::tools::overlays {

LocalSmoothHeatmapOverlay::LocalSmoothHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localSmoothDisplacement", 0.55, &smoothHeatColour}, parent)
{ }

} // namespace fendral::tools::overlays
