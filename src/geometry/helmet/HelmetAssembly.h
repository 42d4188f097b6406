#pragma once

// The shell step's assembly: strap slots and vents are planned on the helmet's inner liner
// and cut out of it, only the openings that came out as holes of their own are kept, and the
// solid shell is built from the perforated liner so that every opening passes through the
// wall; then the shell is checked and weighed. Every decision is a log line of the result.
// Runs on the calling thread; the inputs are only read.

#include "geometry/helmet/HelmetAssemblyResult.h"

#include <atomic>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::shell {

// headScan and foamContact (either may be null) are only handed to the solid builder's
// inner-volume gate (SolidHelmetBuilder::build). The result is valid only with a solid shell of
// one closed, manifold part (never with buildSolid off). cancel (may be null) is read between
// the stages; once set the assembly stops there with cancelled set and no shell.
HelmetAssemblyResult assembleLinerAndOpenings(vtkPolyData* innerSurface, const HelmetAssemblyParams& params,
                                              vtkPolyData* headScan, const std::atomic<bool>* cancel = nullptr,
                                              vtkPolyData* foamContact = nullptr);

// The requests generated when none are given: one per anchor point, or two at 8 % and 92 %
// of the liner's x extent, mid-height in y and at 35 % of its z extent.
std::vector<SlotSiteRequest> generatedSlotRequests(vtkPolyData* liner, const HelmetAssemblyParams& params);

} // namespace fendral::tools::helmet::shell
