#pragma once

#include "geometry/helmet/OpeningPlanner.h"
#include "geometry/helmet/SolidHelmetBuilder.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fendral::tools::helmet {

// What the shell step's assembly produced: the perforated liner, the solid shell, the
// openings that really opened and the checks of both surfaces. Counts of -1 were not measured.
struct HelmetAssemblyResult {
    vtkSmartPointer<vtkPolyData> perforatedLiner;
    vtkSmartPointer<vtkPolyData> shell;
    shell::StrapSlotPlanResult slotPlan; // slots reduced to those that opened
    shell::VentPlanResult ventPlan; // vents reduced to those that opened
    std::int32_t keptSlotCount = 0;
    std::int32_t keptVentCount = 0;
    std::int32_t inputHoleCount = 0;
    std::int32_t newHoleCount = 0;
    std::int32_t linerNonManifoldEdges = -1;
    std::int32_t linerPinchVertices = -1;
    double linerAreaMm2 = 0.0;
    double removedAreaMm2 = 0.0;
    double slotOpenAreaMm2 = 0.0;
    double ventOpenAreaMm2 = 0.0;
    double ventOpenAreaRatio = 0.0;
    shell::SolidHelmetResult solidResult;
    std::int32_t shellBoundaryEdges = -1;
    std::int32_t shellNonManifoldEdges = -1;
    std::int32_t shellPinchVertices = -1;
    double shellVolumeCc = 0.0;
    double shellMassG = 0.0;
    bool watertight = false;
    bool manifold = false;
    bool valid = false;
    bool cancelled = false; // stopped by its cancel flag before it finished
    std::vector<std::string> log; // Turkish lines in the order they arose
};

} // namespace fendral::tools::helmet
