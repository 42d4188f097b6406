#include "tools/overlays/LocalInflateHeatmapOverlay.h"

namespace fendral {

namespace tools::overlays {

LocalInflateHeatmapOverlay::LocalInflateHeatmapOverlay(QObject* parent)
    : HeatmapOverlay(HeatmapStyle{"localInflateHeight", 0.9, &inflateHeatColour}, parent)
{ }

} // namespace tools::overlays

} // namespace fendral
