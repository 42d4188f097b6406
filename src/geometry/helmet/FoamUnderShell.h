#pragma once

// The foam contact surface is made whole from the helmet target, while the shell it lines may
// since have been cropped: foam only exists under the shell that is left. Pure VTK, any thread;
// the inputs are only read. Cost: a cell locator and a point locator over the shell's inner
// surface per thread (at most eight) and one nearest-corner query within reachMm per contact
// point, followed by a closest-point query over the cells only where no corner is within
// reach; the queries spread over vtkSMPTools' threads.

#include <vtkSmartPointer.h>

#include <atomic>

class vtkPolyData;

namespace fendral::tools::helmet {

// A copy of the contact surface (same points, cells and arrays) whose "helmetZoneType" is 255
// (not zoned, so the fit and the seating check leave it out) at every point farther than
// reachMm from the shell's inner surface; the other points keep their zone, or get 1 (a zone
// that does not hold) when the contact had no zone array. Null for a missing or empty contact;
// the contact's copy unchanged for a missing or empty inner surface. Null as well once cancel
// (may be null) is set.
vtkSmartPointer<vtkPolyData> foamUnderShell(vtkPolyData* contact, vtkPolyData* innerShell, double reachMm,
                                            const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::tools::helmet
