#pragma once

// "Measure and check" of a finished helmet shell against the head: closed solid or not, its
// parts, volume and outer size, thinnest wall, fit on the head and whether it can be put on.
// Stateless; works on the meshes it is given (the caller's private copies) without changing
// them. The wall probes and the fit's rays run over vtkSMPTools' threads, the rest on the
// calling thread; the figures do not depend on the thread count.

#include "geometry/helmet/HelmetCheckRecords.h"
#include "geometry/helmet/LidSeatBox.h"

#include <cstdint>
#include <string>
#include <vector>

class vtkDataObject;
class vtkPolyData;

namespace fendral::tools::helmet::validation {

// The rail shell's wall check: 3.0 mm nominal, accepted from 0.1 mm below it (measurement
// tolerance), so the thinnest wall that passes is kRailAcceptedMinimumWallMm.
constexpr double kRailMinimumWallMm = 3.0;
constexpr double kRailWallToleranceMm = 0.1;
constexpr double kRailAcceptedMinimumWallMm = kRailMinimumWallMm - kRailWallToleranceMm;
// A helmet is made of two main parts, the shell and its lid; its locks come beside them.
constexpr std::int32_t kHelmetMainParts = 2;

struct RailShellMeasurement {
    bool measured = false; // also true for a shell that is not watertight
    std::string errorKey; // translation key of the reason when not measured
    ShellCheckFigures checks; // volumeChecked and volumeOk stay false
    HelmetFitReport fit;
    std::int32_t partCount = 0; // parts of the oriented shell; 0 when not watertight
    std::int32_t wallSampleCount = 0;
    std::vector<double> clearanceByPoint; // per head point, NaN where not measured; empty without a fit
};

// Errors: "hel_err_rail_no_mesh" (no shell, or nothing left of it after cleaning or
// orientation) and "hel_err_rail_no_scan" (no head points).
RailShellMeasurement measureRailShell(vtkDataObject* shell, vtkPolyData* head, const std::vector<LidSeatBox>& seats);

} // namespace fendral::tools::helmet::validation
