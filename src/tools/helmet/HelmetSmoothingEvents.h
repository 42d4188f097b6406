#pragma once

#include <cstdint>

// Events of the helmet smoothing tool and the deformity prediction handler.

namespace fendral::tools {

// {true, false} when a helmet smoothing starts; {false, whether the result was applied}
// when it ends.
struct HelmetSmoothBusyEvent {
    bool busy = false;
    bool succeeded = false;
};

// The head's slice asymmetry and width-to-length ratio, both in percent, the group they
// put the head in (predictDeformityGroup) and whether the measurement was valid. An
// invalid prediction is all zero.
struct HsdDeformityPredictionReadyEvent {
    double cvai = 0.0;
    double ci = 0.0;
    std::int32_t predictedGroup = 0;
    bool valid = false;
};

// Events these handlers receive from subsystems whose own event headers do not exist yet.
// Each is owned by its publisher and moves to that publisher's events header when the
// publisher is built.

// Crop panel: the helmet smoothing control asks for one smoothing of the working surface.
struct HelmetSmoothRequestedEvent { };

// Deformity card: its refresh asks for a new measurement of the head.
struct HsdDeformityMeasureRequestedEvent { };

// Deformity card: the user picked a group.
struct HsdDeformityGroupSelectedEvent {
    std::int32_t group = 0;
};

} // namespace fendral::tools
