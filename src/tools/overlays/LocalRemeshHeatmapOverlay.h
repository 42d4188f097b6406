#pragma once

#include "tools/overlays/HeatmapOverlay.h"

namespace fendral::tools::overlays {

// Heat map of the local remesh brush's coverage ("localRemeshCoverage").
class LocalRemeshHeatmapOverlay : public HeatmapOverlay {
    Q_OBJECT

public:
    explicit LocalRemeshHeatmapOverlay(QObject* parent = nullptr);
};

} // namespace fendral::tools::overlays
