#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/analysis/ClinicalClassification.h"
#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fendral::scoliosis {

// The check of a brace design against clinical and manufacturing rules: an ordered list of
// findings and the two export blocks. Pure; never fails (missing results show as findings).

struct ValidationCheck {
    std::string id;
    std::uint8_t severity = 0; // 0 passed, 1 information, 2 warning, 3 error
    std::string messageKey; // "scv_" translation key
    std::vector<std::string> args; // formatted values for %1, %2, %3
};

struct ValidationReport {
    std::vector<ValidationCheck> checks;
    bool stlExportBlocked = false;
    bool mouldExportBlocked = false;

    void add(std::string id, std::uint8_t severity, std::string messageKey, std::vector<std::string> args = {});
    bool hasErrors() const;
    // (stlExportBlocked, mouldExportBlocked): the STL export needs a current shell and no
    // error; the mould export a computed design and no error other than the shell's.
    std::pair<bool, bool> blockFlags(bool shellIsCurrent, bool mouldOk) const;
};

struct ValidationInput {
    const BraceDesign* design = nullptr;
    const CurveAnalysis* analysis = nullptr;
    BraceIndication indication;
    bool mouldOk = false;
    double deepestPressure = 0.0; // mm
    double span = 0.0; // smallest upper - lower over the sectors when mouldOk, mm
    double openAreaFraction = 0.0;
    int slotCount = 0;
    bool shellIsWorkingMesh = false;
    bool shellDesignMatches = false;
    bool shellClosed = false;
};

// The smallest upper - lower over the eight sectors.
double shortestTrimSpan(const std::array<double, 8>& upper, const std::array<double, 8>& lower);

// The thinnest and the thickest wall the wall check accepts for the material (2 PA12, 3 PA11
// 2.5-4.5 mm, others 3.0-5.0 mm).
double minimumWallThickness(int material);
double maximumWallThickness(int material);

// The findings in rule order; the block flags are left for blockFlags.
ValidationReport validateBraceDesign(const ValidationInput& input);

} // namespace fendral::scoliosis
