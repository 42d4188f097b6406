#include "tools/overlays/LocalRemeshHeatmapOverlay.h"

namespace fendral {

namespace tools::overlays {

LocalRemeshHeatmapOverlay::LocalRemeshHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localRemeshCoverage", 0.85, &remeshHeatColour}, parent)
{ }

} // namespace tools::overlays

} // namespace fendral
