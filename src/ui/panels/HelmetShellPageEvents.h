#pragma once

// Requests of the helmet zones and shell pages, as their wiring publishes them on the
// workspace bus for the helmet design pipeline. All lengths are millimetres.

#include <string>

namespace fendral::ui {

// The zone and clearance computation with the page's five values; requestId is
// "helmet-zones-<n>".
struct HelmetZonesApplyRequestedEvent {
    std::string requestId;
    double activeMinMm = 0.0;
    double activeMaxMm = 0.0;
    double passiveMinMm = 0.0;
    double passiveMaxMm = 0.0;
    double smoothSigmaMm = 0.0;
};

// The zone parameters in force; the zones page shows them.
struct ZoneClearanceParamsEvent {
    double activeMinMm = 0.0;
    double activeMaxMm = 0.0;
    double passiveMinMm = 0.0;
    double passiveMaxMm = 0.0;
    double smoothSigmaMm = 0.0;
};

// Whether the clearance colours are to be shown on the mesh.
struct HelmetZoneColorsToggleEvent {
    bool on = false;
};

// The liner offset: the foam contact surface and, linerMm outside it, the shell's inner
// surface. fromShellPage is true when the shell page asked.
struct InnerSurfaceApplyRequestedEvent {
    double linerMm = 0.0;
    bool fromShellPage = false;
};

// The solid shell with this crown wall thickness.
struct ShellBuildRequestedEvent {
    double wallMm = 0.0;
    bool buildFlag = false;
};

} // namespace fendral::ui
