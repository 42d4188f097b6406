#pragma once

#include "tools/overlays/HeatmapOverlay.h"

namespace fendral::tools::overlays {

// Heat map of the local inflate tool's raised height ("localInflateHeight").
class LocalInflateHeatmapOverlay : public HeatmapOverlay {
    Q_OBJECT

public:
    explicit LocalInflateHeatmapOverlay(QObject* parent = nullptr);
};

} // namespace fendral::tools::overlays
