#pragma once

#include "tools/overlays/HeatmapOverlay.h"

namespace fendral::tools::overlays {

// Heat map of the local smoothing brush's displacement ("localSmoothDisplacement").
class LocalSmoothHeatmapOverlay : public HeatmapOverlay {
    Q_OBJECT

public:
    explicit LocalSmoothHeatmapOverlay(QObject* parent = nullptr);
};

} // namespace fendral::tools::overlays
