#pragma once

// The hinge step's requests (from its page, through the tool wiring) and the hinge
// handler's answers. Points are in mesh coordinates (millimetres).

#include <cstdint>
#include <string>

namespace fendral::tools::shellfeatures {

struct HsdHingeAutoLineRequestedEvent {
    bool rightSide = false;
    int cutCount = 5;
    double midCutLengthMm = 30.0;
    double offsetMm = 10.0;
    double holeRadiusMm = 2.5;
    double lengthMm = 32.0;
    double shiftMm = 0.0;
    double angleDeg = 0.0;
};

struct HsdHingeApplyRequestedEvent { };
struct HsdHingeClearRequestedEvent { };

// After every line change, preview and failed automatic line.
struct HsdHingePreviewReadyEvent {
    bool ok = false;
    int cutLineCount = 0;
    int holeCount = 0;
    std::string statusKey;
};

struct HsdHingeApplyStartedEvent { };

struct HsdHingeApplyProgressEvent {
    int percent = 0;
};

// An apply waits behind another feature's job; busyOperation is that job's label key.
struct HsdHingeApplyBlockedEvent {
    std::string busyOperation;
};

struct HsdHingeApplyFinishedEvent {
    bool ok = false;
    std::string statusKey;
};

// Where the hinge was cut; published after a successful cut, before the finished event.
struct HsdHingeAppliedEvent {
    std::uint8_t rightSide = 0; // 0 left, 1 right
    double lineStart[3] = {0.0, 0.0, 0.0};
    double lineEnd[3] = {0.0, 0.0, 0.0};
};

} // namespace fendral::tools::shellfeatures
