#include "tools/overlays/LocalSmoothHeatmapOverlay.h"

namespace fendral {

namespace tools::overlays {

LocalSmoothHeatmapOverlay::LocalSmoothHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localSmoothDisplacement", 0.55, &smoothHeatColour}, parent)
{ }

} // namespace tools::overlays

} // namespace fendral
