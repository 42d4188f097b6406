#pragma once

#include "mesh/NeighbourEvents.h"

#include <string>
#include <vector>

// Events between the ring page, its binder and the ring tool. The page subscribes to the
// state the ring tool reports; the binder turns the page's requests into the requests below.

namespace fendral::ui {

// One constriction ring as the page lists it.
struct RingUiRow {
    int ringId = 0;
    double initialPerimeterMm = 0.0;
    double constrictionPercent = 0.0;
    double finalPerimeterMm = 0.0;
    bool selected = false;
};

// The ring tool's answer to RingUiStateRequestedEvent and its report after every change.
struct RingUiStateChangedEvent {
    std::vector<RingUiRow> rows;
};

// The page asks the ring tool for its rings.
struct RingUiStateRequestedEvent { };

// The ring tool asks the page to show this percentage (the selected ring's).
struct LoadRingConstrictionPercentageEvent {
    double percentage = 0.0;
};

// A constriction ended: on success ringCount rings were applied, else messageKey names why.
struct ConstrictionCompletedEvent {
    bool success = false;
    int ringCount = 0;
    std::string messageKey;
};

struct RingToolActivateRequestedEvent { };
struct RingSingleAddRequestedEvent { };
// ringId -1 is the selected ring.
struct RingDeleteRequestedEvent {
    int ringId = -1;
};
struct RingSelectRequestedEvent {
    int ringId = -1;
};
struct ApplyConstrictionRequestedEvent { };
// The ring store keeps the value on the selected ring, so it is the mesh model's event.
using mesh::RingConstrictionValueChangedEvent;
// Millimetres.
struct RingEntryTransitionDistanceChangedEvent {
    int value = 0;
};
// Passes of surface smoothing after a constriction.
struct RingSmoothingIterationsChangedEvent {
    int value = 0;
};
// 0 linear, 1 smooth, 2 very smooth, 3 sharp.
struct RingFalloffTypeChangedEvent {
    int index = 1;
};
// Percent, 0..100.
struct RingFalloffSoftnessChangedEvent {
    int value = 50;
};

} // namespace fendral::ui
