#pragma once

#include "tools/splint/StrapSlotGeometry.h"

#include <string>
#include <vector>

// What the splint grow and palmar cut handlers report, published on the GUI thread. Messages
// are already translated.

namespace fendral::tools::splint {

struct GrowStartedEvent { };

struct GrowProgressEvent {
    int percent = 0;
    std::string message;
};

// Exactly one per accepted request; success false also when the command was refused.
struct GrowFinishedEvent {
    bool success = false;
    std::string message;
};

// A field, loop or cut worker started, or a field recompute was queued.
struct PalmarCutStartedEvent { };

// A task ended or was refused; a non-empty message is shown (in red when success is false).
struct PalmarCutFinishedEvent {
    bool success = false;
    std::string message;
};

// Whether a distance field is ready for editing and cutting.
struct PalmarCutReadyEvent {
    bool ready = false;
};

// A status line; ok false marks an error.
struct PalmarCutStatusEvent {
    bool ok = true;
    std::string message;
};

// The depth was moved to the nearest depth that has a cut boundary.
struct PalmarCutDepthSnappedEvent {
    double depthMm = 0.0;
};

struct PalmarCutPreviewControlsVisibleEvent {
    bool visible = false;
};

// A confirmed cut was committed.
struct PalmarCutApplyFinishedEvent {
    bool success = true;
};

// The opening layout of the splint pattern tool. Messages are the tool's fixed status texts.
struct WholeObjectPatternStartedEvent { };

struct WholeObjectPatternProgressEvent {
    int percent = 0;
    std::string message;
};

// Exactly one per layout request that was not dropped as busy.
struct WholeObjectPatternFinishedEvent {
    bool success = false;
    int openingCount = 0;
    std::string message;
};

// The cut of the openings through the working mesh.
struct ApplyPatternStartedEvent { };

struct ApplyPatternProgressEvent {
    int percent = 0;
    std::string message;
};

// Exactly one per apply request that was not dropped as busy; false also when the command
// was refused.
struct ApplyPatternFinishedEvent {
    bool success = false;
    std::string message;
};

// The region curves of the pattern tool were rebuilt: one per rim, four rings on a closed shell.
struct RegionSplinesGeneratedEvent {
    int count = 0;
};

// The flare tool's segment list: a segment was created (with the defaults a new row takes),
// an endpoint of a new arc segment, the split mode.
struct FlareSegmentAddedEvent {
    int segmentId = -1;
    int ringIndex = -1;
    long long ringSize = 0;
    double colorR = 0.0;
    double colorG = 0.0;
    double colorB = 0.0;
    double defaultAngleDeg = 15.0;
    double defaultOffsetMm = 8.0;
};

// slot 0: start, 1: end.
struct FlareSegmentEndpointSetEvent {
    int segmentId = -1;
    int slot = 0;
    long long vertexIdxInRing = -1;
};

struct FlareSplitModeChangedEvent {
    bool active = false;
    int sourceSegmentId = -1;
    long long splitPointCount = 0;
};

// The flare run: started once a request found a mesh, progress 10 and 90, and exactly one
// completion per request that was not dropped as busy (false also for a refused command).
struct SplintFlareStartedEvent { };

struct SplintFlareProgressEvent {
    int percent = 0;
    std::string message;
};

struct SplintFlareCompletedEvent {
    bool success = false;
    std::string message;
};

// The strap slot list: a slot was appended (placed, restored or kept queued), moved, turned
// or made active; a restored list replaces the current one (the reset comes before its
// added events).
struct StrapSlotAddedEvent {
    int slotIndex = -1;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
};

struct StrapSlotUpdatedEvent {
    int slotIndex = -1;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double extrusionMm = 0.0;
    double rotationDeg = 0.0;
};

struct StrapSlotListResetEvent { };

// Undo and redo of an applied set of slots: the list as it was before, or as it was after.
struct StrapSlotRestoreListEvent {
    std::vector<StrapSlot> slotList;
};

// Add slots wait for the volume step; cutsApplied: the cut slots of the same apply went in.
struct StrapSlotAddRequiresVolumeEvent {
    bool cutsApplied = false;
};

struct StrapSlotApplyStartedEvent { };

struct StrapSlotApplyProgressEvent {
    int percent = 0;
    std::string text;
};

// Exactly one per apply that was not dropped as busy; false also for a refused command.
struct StrapSlotApplyFinishedEvent {
    bool success = false;
    int appliedCount = 0;
    std::string message;
};

// The bridge's arc selection: slot 0 after the second pick, 1 after the third (bothReady
// when every arc field is set), -1 when the selection was reset.
struct BridgeSegmentSelectedEvent {
    int slot = -1;
    bool bothReady = false;
};

// A preview or apply ended; statusText is the page's status line.
struct SplintBridgeCompletedEvent {
    bool success = false;
    std::string statusText;
};

} // namespace fendral::tools::splint
