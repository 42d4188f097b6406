/*
 * Sets up the shared heat map for remesh coverage, with 0.85 as full opacity.
 */
#include "tools/overlays/LocalRemeshHeatmapOverlay.h"

namespace fendral::tools::overlays {

LocalRemeshHeatmapOverlay::LocalRemeshHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localRemeshCoverage", 0.85, &remeshHeatColour}, parent)
{ }

} // namespace fendral::tools::overlays
